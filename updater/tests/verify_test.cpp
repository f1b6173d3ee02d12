#include "updater/src/client/verify.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "updater_fixtures.h"

namespace palvoro::updater {
namespace {

using fixtures::SigningKey;

TEST(UpdateSignature, Checks) {
  SigningKey key;
  SigningKey other;
  const std::string data = "installer bytes";
  const std::string good = key.sign_b64(data);
  const std::string by_other = other.sign_b64(data);
  const std::string high_y = fixtures::b64(std::vector<unsigned char>(32, 0xFF).data(), 32);  // y above the field

  struct Case {
    const char* name;
    std::string signature;
    std::string key;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"good, with white space around", "  " + good + "\n", " " + key.public_b64() + " ", ""},
      {"signed by another key", by_other, key.public_b64(), "the download isn't signed by Palvoro"},
      {"key not base64", good, "not-a-key!", "the app's update key isn't a 32-byte EdDSA key"},
      {"key of 16 bytes", good, fixtures::b64(reinterpret_cast<const unsigned char*>("0123456789abcdef"), 16),
       "the app's update key isn't a 32-byte EdDSA key"},
      {"key not on the curve", good, high_y, "the app's update key isn't a valid key"},
      {"signature not base64", "@@@@", key.public_b64(), "the download's signature is malformed"},
      {"signature of 48 bytes", fixtures::b64(std::vector<unsigned char>(48, 1).data(), 48), key.public_b64(),
       "the download's signature is malformed"},
      {"signature of other bytes", fixtures::b64(std::vector<unsigned char>(64, 7).data(), 64), key.public_b64(),
       "the download isn't signed by Palvoro"},
  };
  test::for_each_case(cases, [&](const Case& c) {
    auto st = verify_signature(data, c.signature, c.key);
    EXPECT_EQ(test::error_text(st), c.error);
  });
  EXPECT_FALSE(verify_signature(data + "x", good, key.public_b64()).has_value());
}

TEST(UpdateSignature, DownloadSizeThenSignature) {
  SigningKey key;
  test::TempDir dir;
  const std::string data = "package";
  test::write_text(dir / "p", data);
  Offer o;
  o.size = data.size();
  o.signature = key.sign_b64(data);
  PV_EXPECT_OK(verify_download(dir / "p", o, key.public_b64()));
  o.size = 9;
  EXPECT_EQ(test::error_text(verify_download(dir / "p", o, key.public_b64())), "the download is 7 bytes, not the 9 the feed said");
  EXPECT_TRUE(test::error_text(verify_download(dir / "missing", o, key.public_b64())).starts_with("couldn't read the download: "));
}

}  // namespace
}  // namespace palvoro::updater
