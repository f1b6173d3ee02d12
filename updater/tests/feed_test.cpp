/*
 * Tests the feed client: the address it asks, the download addresses it accepts, how it reads
 * replies, and how builds, system versions and the settings file are parsed. Most tests are tables
 * of input and expected result. The installed build is 950 throughout, so a reply offering 960 is
 * an update and one naming 950 is not.
 */
#include "updater/src/client/feed.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "updater/src/client/config.h"

namespace palvoro::updater {
namespace {

Environment env(std::optional<std::string> device = std::nullopt) {
  Environment e;
  e.build = "950";
  e.version = "0.3.3";
  e.os = "10.0.22631.3880";
  e.device = std::move(device);
  return e;
}

TEST(UpdateFeed, RequestAddress) {
  // The part every address ends with on the stable channel. The cases below vary what comes before
  // it: "?" is added when the address has no query, "&" when it has one, and neither is doubled
  // when already there.
  const std::string q = "build=950&version=0.3.3&channel=stable&os=10.0.22631.3880&arch=x86_64";
  EXPECT_EQ(feed_url("https://b.example/functions/v1/appcast", env(), false),
            "https://b.example/functions/v1/appcast?" + q);
  EXPECT_EQ(feed_url("https://b.example/feed?", env(), false), "https://b.example/feed?" + q);
  EXPECT_EQ(feed_url("https://b.example/feed?x=1", env(), false), "https://b.example/feed?x=1&" + q);
  EXPECT_EQ(feed_url("https://b.example/feed?x=1&", env(), false), "https://b.example/feed?x=1&" + q);
  // The device comes first and is percent-encoded byte by byte, so "é" becomes its two UTF-8
  // bytes, %C3%A9. The last argument chooses the beta channel.
  EXPECT_EQ(feed_url("https://b.example/f", env("my pc/é"), true),
            "https://b.example/f?device=my%20pc%2F%C3%A9&build=950&version=0.3.3&channel=beta&os=10.0.22631.3880&arch=x86_64");
  EXPECT_EQ(feed_url("https://b.example/f", env(""), false), "https://b.example/f?" + q);  // an empty device is left out
}

TEST(UpdateFeed, DownloadAddresses) {
  struct Case {
    const char* name;
    std::string url;
    bool allowed;
  };
  // Plain http is accepted only for this computer, and only when a port or path follows the host.
  // "localhost.evil.example" begins with "localhost", so comparing the start of the address alone
  // would wrongly let it through.
  const std::vector<Case> cases = {
      {"https", "https://cdn.example/palvoro.deb", true},
      {"loopback name with port", "http://localhost:8080/p", true},
      {"loopback address with path", "http://127.0.0.1/p", true},
      {"loopback name alone", "http://localhost", false},
      {"loopback as a prefix of another host", "http://localhost.evil.example/p", false},
      {"other http host", "http://cdn.example/p", false},
      {"other scheme", "ftp://cdn.example/p", false},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(is_allowed_download_url(c.url), c.allowed); });
}

TEST(UpdateFeed, ReadingReplies) {
  struct Case {
    const char* name;
    std::string body;
    FeedOutcome expected;
  };
  const std::string ok_update =
      R"({"kind":"install","version":"0.4.0","build":960,"url":"https://cdn.example/p","size":10,"ed_signature":"c2ln"})";
  Offer offer;
  offer.version = "0.4.0";
  offer.url = "https://cdn.example/p";
  offer.signature = "c2ln";
  offer.build = 960;
  offer.size = 10;
  // A version with a letter, "0.4.0b", isn't shown as it came: the build number takes its place.
  Offer odd_version = offer;
  odd_version.version = "960";
  // 2147483648 is 2 x 1024 x 1024 x 1024, the largest size accepted; one byte more is an error in
  // the cases below.
  Offer max_size = offer;
  max_size.size = 2147483648ull;
  // A reply without an offer, an old XML appcast and an offer of the installed build all mean no
  // update. The build is compared before the kind: "weird" with build 950 is no update, while
  // "message" with 960 is an error.
  const std::vector<Case> cases = {
      {"offer", R"({"update":)" + ok_update + "}", offer},
      {"array form", R"({"update":["install","0.4.0",960,null,"https://cdn.example/p",10,"c2ln",false]})", offer},
      {"unknown keys ignored", R"({"extra":1,"update":)" + ok_update + "}", offer},
      {"no update", "{}", NoUpdate{}},
      {"null update", R"({"update":null})", NoUpdate{}},
      {"old appcast", "  \n<?xml?><rss xmlns:sparkle=\"x\"></rss>", NoUpdate{}},
      {"same build, unknown kind", R"({"update":{"kind":"weird","version":"1","build":950}})", NoUpdate{}},
      {"version with a letter", R"({"update":{"kind":"install","version":"0.4.0b","build":960,"url":"https://cdn.example/p","size":10,"ed_signature":"c2ln"}})",
       odd_version},
      {"size of 2 GiB", R"({"update":{"kind":"install","version":"0.4.0","build":960,"url":"https://cdn.example/p","size":2147483648,"ed_signature":"c2ln"}})",
       max_size},
      {"size 0", R"({"update":{"kind":"install","version":"0.4.0","build":960,"url":"https://cdn.example/p","size":0,"ed_signature":"c2ln"}})",
       FeedError{"the download's size can't be right (0 bytes)"}},
      {"size above 2 GiB", R"({"update":{"kind":"install","version":"0.4.0","build":960,"url":"https://cdn.example/p","size":2147483649,"ed_signature":"c2ln"}})",
       FeedError{"the download's size can't be right (2147483649 bytes)"}},
      {"no download", R"({"update":{"kind":"install","version":"0.4.0","build":960}})", FeedError{"the feed named no download"}},
      {"not https", R"({"update":{"kind":"install","version":"0.4.0","build":960,"url":"http://cdn.example/p","size":1,"ed_signature":"c2ln"}})",
       FeedError{"the download isn't https: http://cdn.example/p"}},
      {"other kind", R"({"update":{"kind":"message","version":"0.4.0","build":960}})",
       FeedError{"the feed offered an update of kind \"message\""}},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(parse_feed(c.body, 950), c.expected); });
}

// Text that isn't JSON, an offer lacking its version and build, a key given twice and a page of
// HTML must all be errors, never taken for "no update".
TEST(UpdateFeed, UnreadableRepliesAreErrors) {
  for (std::string body : {std::string("not json"), std::string(R"({"update":{"kind":"install"}})"),
                           std::string(R"({"update":1,"update":2})"), std::string("<html>no feed</html>")}) {
    auto out = parse_feed(body, 950);
    // Must stop the test on failure, since std::get below throws when the reply was read as
    // something else.
    ASSERT_TRUE(std::holds_alternative<FeedError>(out)) << body;
    // Only the start is compared; the detail in the brackets differs from case to case.
    EXPECT_TRUE(std::get<FeedError>(out).text.starts_with("the feed couldn't be read (")) << std::get<FeedError>(out).text;
  }
}

// Text that can't be a build gives "0", also when it has too many digits. System versions get at
// least three parts: "5.10" becomes "5.10.0", and the "18" of "6.1.0-18-amd64" becomes a fourth.
TEST(UpdateConfigTest, VersionsAndBuilds) {
  EXPECT_EQ(build_text(" 950 "), "950");
  EXPECT_EQ(build_text("1234567890"), "0");
  EXPECT_EQ(build_text("95a"), "0");
  EXPECT_EQ(build_text(""), "0");
  EXPECT_EQ(os_version_from_release("6.1.0-18-amd64"), "6.1.0.18");
  EXPECT_EQ(os_version_from_release("6.5.7"), "6.5.7");
  EXPECT_EQ(os_version_from_release("5.10"), "5.10.0");
  EXPECT_EQ(os_version_from_release("weird"), "");
  EXPECT_EQ(parse_u64("+12"), 12u);
  // This is 2 to the power of 64, one more than 64 bits can hold.
  EXPECT_EQ(parse_u64("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parse_u64("+"), std::nullopt);
}

TEST(UpdateConfigTest, SettingsFile) {
  test::TempDir dir;
  const auto file = dir.path() / "update-settings.json";
  // The base address ends in "/", which must not be doubled in the addresses made from it.
  test::write_text(file, R"({"base_url":"https://b.example/","update_key":"KEY","access_token":"TOKEN"})");
  auto c = load_config(file);
  PV_ASSERT_OK(c);
  EXPECT_EQ(c->feed_url, "https://b.example/functions/v1/appcast");
  EXPECT_EQ(c->events_url, "https://b.example/functions/v1/update-events");
  EXPECT_EQ(c->access_token, "TOKEN");
  // Takes the folder and finds the file by its name, so this must come before the file is
  // overwritten below.
  EXPECT_TRUE(built_in_config(dir.path()).has_value());
  // Without a base address the settings are refused, even though the key is there.
  test::write_text(file, R"({"update_key":"KEY"})");
  EXPECT_FALSE(load_config(file).has_value());
  EXPECT_FALSE(built_in_config(dir.path() / "none").has_value());
}

}  // namespace
}  // namespace palvoro::updater
