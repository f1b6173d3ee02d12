/*
 * Checks the parts of sharing that need no server: reading JSON records, validating addresses,
 * keys, ids and buttons, writing request bodies, and wording messages. Most expectations compare
 * exact text, so changing a message or the order of JSON fields breaks them. Parser errors are
 * matched by their opening words only, which leaves the rest of the text free to change.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/testing.h"
#include "share/src/checks.h"
#include "share/src/client.h"
#include "share/src/details.h"
#include "share/src/records.h"

namespace palvoro::share {
namespace {

// Folds success and failure into one string, so a single comparison covers both. T must be named
// at the call, as it can't be deduced from the body.
template <class T>
std::string read_error(std::string_view body) {
  auto r = read_share_record<T>(body);
  return r ? std::string("ok") : r.error().to_string();
}
bool starts(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

// Holds every required field but leaves the object open: each use appends optional fields and the
// closing brace. Wrap it in std::string first, since two char pointers can't be added.
const char* kVideo = R"({"id":"v1","slug":"s","title":"T","version":1,"ready":true,"url":"https://x/s","embed_url":"https://x/e")";

TEST(ShareRecords, VideosAndListsReadStrictly) {
  // A whole number is accepted for a fractional field, an unknown field is skipped however deeply
  // it nests, and a trailing newline is allowed.
  auto v = read_share_record<Video>(std::string(kVideo) + R"(,"duration":12,"new":{"a":[1,{}]}})" + "\n");
  PV_ASSERT_OK(v);
  EXPECT_TRUE(v->chapters.empty());
  EXPECT_FALSE(v->cta);
  EXPECT_EQ(*v->duration, 12.0);
  EXPECT_TRUE(starts(read_error<List>("{}"), "missing field `videos`"));
  EXPECT_EQ(read_error<List>(R"({"videos":[]})"), "ok");
  // Leaving chapters out gives an empty list, but an explicit null is an error. An optional field
  // such as cta does accept null, though not twice.
  EXPECT_TRUE(starts(read_error<Video>(std::string(kVideo) + R"(,"chapters":null})"), "invalid type: null, expected a sequence"));
  EXPECT_TRUE(starts(read_error<Video>(std::string(kVideo) + R"(,"cta":{"label":"x"}})"), "missing field `url`"));
  EXPECT_TRUE(starts(read_error<Video>(R"({"slug":"s"})"), "missing field `id`"));
  EXPECT_TRUE(starts(read_error<Video>(std::string(kVideo) + R"(,"cta":null,"cta":null})"), "duplicate field `cta`"));
  // A size must be written as an integer: 1000.0 and 1e3 are refused although their values are
  // whole. -1 has the right type but is out of range, hence the different message.
  EXPECT_TRUE(starts(read_error<Video>(std::string(kVideo) + R"(,"size":1000.0})"), "invalid type"));
  EXPECT_TRUE(starts(read_error<Video>(std::string(kVideo) + R"(,"size":1e3})"), "invalid type"));
  EXPECT_TRUE(starts(read_error<Video>(std::string(kVideo) + R"(,"size":-1})"), "invalid value"));
  // 4294967296 is 2^32, one more than a 32-bit version can hold; 4294967295 still fits.
  EXPECT_TRUE(starts(read_error<UploadState>(R"({"upload_id":"u","video_id":"v","version":4294967296,"size":1,"part_size":1,"part_count":1})"),
                     "invalid value"));
  EXPECT_EQ(read_error<UploadState>(R"({"upload_id":"u","video_id":"v","version":4294967295,"size":1,"part_size":1,"part_count":1})"), "ok");
  EXPECT_TRUE(starts(read_error<UploadState>(R"({"upload_id":"u","video_id":"v","version":1,"size":1,"part_size":1,"part_count":1,"parts":null})"),
                     "invalid type: null"));
  EXPECT_EQ(read_error<Me>(R"({"owner":"o","key_id":"k","videos":0,"max_video_bytes":null,"storage":null})"), "ok");
  // A record may also come as an array with its values in field order. All eight must be there, so
  // the same array without its last value fails.
  EXPECT_EQ(read_error<Stats>(R"([1,2,3,50.5,0.5,4,[],10])"), "ok");
  EXPECT_TRUE(starts(read_error<Stats>(R"([1,2,3,50.5,0.5,4,[]])"), "invalid length 7, expected struct Stats with 8 elements"));
  EXPECT_TRUE(starts(read_error<Stats>(R"({"loads":1})"), "missing field"));
  EXPECT_TRUE(starts(read_error<List>(R"({"videos":[]} {})"), "trailing characters"));
  EXPECT_EQ(read_share_record<ShareSettings>("{}")->server, "");
  EXPECT_TRUE(starts(read_error<ShareSettings>(R"({"server":null})"), "invalid type: null, expected a string"));
}

TEST(ShareRecords, PartRangesAndMissingParts) {
  UploadState s;
  s.size = 10'000'000;
  s.part_size = 4'194'304;
  s.part_count = 3;
  // Parts count from 1, so part 3 starts at 2 * 4,194,304 = 8,388,608. A full part would end at
  // 12,582,912, so the end is cut to the file's size.
  EXPECT_EQ(s.part_range(3).start, 8'388'608u);
  EXPECT_EQ(s.part_range(3).end, 10'000'000u);
  // Held parts may be listed in any order, and only their numbers matter here: a size of 1 still
  // counts as held.
  s.parts = {{3, 1}, {1, 1}};
  EXPECT_EQ(s.missing_parts(), std::vector<std::uint32_t>{2});
}

TEST(ShareChecks, ServerAddresses) {
  struct Case {
    std::string name, in, want;
  };
  // Scheme and host become lower case, and path and query are dropped, while the port stays. A
  // missing scheme means https, but an empty one ("://a.b") is an error. Plain http passes for
  // localhost and [::1], not for an address on the local network.
  const Case cases[] = {
      {"full", "  HTTPS://Share.Example.COM:8443/path/x?q=1  ", "https://share.example.com:8443"},
      {"bare host", "share.example.com", "https://share.example.com"},
      {"slashes", "https://a.b///", "https://a.b"},
      {"only slashes", "///", "enter the share server’s address"},
      {"local http", "http://localhost:8080", "http://localhost:8080"},
      {"loopback v6", "http://[::1]:9", "http://[::1]:9"},
      {"local network", "http://192.168.1.2", "use https:// so the key is sent encrypted"},
      {"ftp", "ftp://a.b", "the address should start with https://"},
      {"no scheme", "://a.b", "the address should start with https://"},
      {"user info", "https://me@a.b", "that doesn’t look like a web address"},
      {"space in host", "https://a b.c", "that doesn’t look like a web address"},
      {"empty host", "https://:80", "that doesn’t look like a web address"},
      {"other v6", "https://[::2]", "that doesn’t look like a web address"},
      {"colon no digits", "https://a.b:", "that doesn’t look like a web address"},
  };
  test::for_each_case(cases, [](const Case& c) {
    auto r = normalize_server(c.in);
    EXPECT_EQ(r ? *r : r.error().to_string(), c.want);
  });
}

TEST(ShareChecks, KeysIdsAndButtons) {
  const std::string a8 = "abcd1234", a32(32, 'Z');
  EXPECT_TRUE(looks_like_share_key("pvr_" + a8 + "_" + a32));
  EXPECT_FALSE(looks_like_share_key("pvr_" + a8 + "9_" + a32));
  EXPECT_FALSE(looks_like_share_key("pvr_" + a8 + "_" + a32 + "_x"));
  EXPECT_FALSE(looks_like_share_key("pvx_" + a8 + "_" + a32));
  // The é makes this 8 characters but 9 bytes in UTF-8, and it is refused.
  EXPECT_FALSE(looks_like_share_key("pvr_abcd123é_" + a32));
  EXPECT_EQ(test::error_text(check_share_id("a-b")), "“a-b” isn’t a share id");
  EXPECT_EQ(test::error_text(check_share_id("")), "“” isn’t a share id");
  PV_EXPECT_OK(check_share_id("_"));

  // There are two layers: the result says whether the input was valid, and the optional inside
  // says whether there is a button. Two blank fields are valid and mean no button.
  EXPECT_FALSE(*check_cta("", " "));
  auto cta = check_cta("  Book   a  demo ", "Example.com/Demo");
  PV_ASSERT_OK(cta);
  EXPECT_EQ(**cta, (Cta{"Book a demo", "https://Example.com/Demo"}));
  EXPECT_EQ((*check_cta("x", "HTTPS://A.B"))->url, "HTTPS://A.B");
  EXPECT_EQ(test::error_text(check_cta("", "a.b")), "give the button a label, like “Book a demo”");
  EXPECT_EQ(test::error_text(check_cta("x", "")), "add the web address the button opens");
  PV_EXPECT_OK(check_cta(std::string(40, 'e'), "a.b"));
  EXPECT_EQ(test::error_text(check_cta(std::string(41, 'e'), "a.b")), "keep the button label to 40 characters");
  // 40 characters but 80 bytes: the label limit counts characters.
  std::string forty_wide;
  for (int i = 0; i < 40; ++i) forty_wide += "é";
  PV_EXPECT_OK(check_cta(forty_wide, "a.b"));
  EXPECT_EQ(test::error_text(check_cta("x", "mailto:a@b.c")), "the button’s address should start with https://");
  EXPECT_EQ(test::error_text(check_cta("x", "word")), "the button’s address should start with https://");
  EXPECT_EQ(test::error_text(check_cta("x", "https://a b")), "the button’s address doesn’t look like a web address");
  EXPECT_EQ(test::error_text(check_cta("x", "https://" + std::string(2041, 'a'))),
            "the button’s address doesn’t look like a web address");
}

TEST(ShareDetails, BodiesAreCompactAndOrdered) {
  VideoDetails d;
  // Chapters and cta are written even when empty, while an unset duration, width or height is left
  // out.
  EXPECT_EQ(create_body(d), R"({"title":"","chapters":[],"cta":null})");
  d.title = "A \"quote\" \\ and\nline é";
  // JSON has no NaN, so an unknown time is written as null.
  d.chapters = {{std::nan(""), "Intro"}, {1.5, "Next"}};
  d.cta = Cta{"Go", "https://a.b"};
  d.duration = 12.0;
  d.width = 1920;
  d.height = 1080;
  EXPECT_EQ(create_body(d),
            R"({"title":"A \"quote\" \\ and\nline é","chapters":[{"t":null,"title":"Intro"},{"t":1.5,"title":"Next"}],)"
            R"("cta":{"label":"Go","url":"https://a.b"},"duration":12.0,"width":1920,"height":1080})");
  SharedDemo demo;
  demo.outro = "Bye";
  demo.accent = "#112233";
  // The empty second value and the final false leave no trace in the step's JSON, whereas the
  // demo's own audio flag is written even when false.
  demo.steps = {{1.0, std::nullopt, 0.5, 0.5, 2.0, "Click", false}};
  demo.feel = DemoFeel::Off;
  d.demo = demo;
  // The same details still carry a duration and a width, yet an update leaves them out.
  const std::string update = update_body(d);
  EXPECT_EQ(update.find("duration"), std::string::npos);
  EXPECT_EQ(update.find("width"), std::string::npos);
  EXPECT_NE(update.find(R"("demo":{"outro":"Bye","accent":"#112233","audio":false,"steps":[{"t":1.0,"x":0.5,"y":0.5,"d":2.0,"caption":"Click"}],"feel":"off"})"),
            std::string::npos)
      << update;
  // The two kinds of unknown differ: a NaN duration becomes null, an unset height disappears.
  EXPECT_EQ(upload_body(MediaInfo{100, std::nan(""), 640, std::nullopt}),
            R"({"content_type":"video/mp4","size":100,"duration":null,"width":640})");
}

TEST(ShareTexts, SummaryPercentAndRetries) {
  EXPECT_EQ(account_summary(Me{"Ann", "k", 0, {}, {}}), "Connected as Ann · nothing shared yet");
  EXPECT_EQ(account_summary(Me{"Ann", "k", 1, {}, {}}), "Connected as Ann · 1 shared video");
  EXPECT_EQ(account_summary(Me{"Ann", "k", 12, {}, {}}), "Connected as Ann · 12 shared videos");
  // Fractions are clamped to 0 through 1 and rounded: 0.456 is 45.6, shown as 46%.
  EXPECT_EQ(percent_label(-0.2), "0%");
  EXPECT_EQ(percent_label(0.456), "46%");
  EXPECT_EQ(percent_label(0.5), "50%");
  EXPECT_EQ(percent_label(1.7), "100%");
  auto with_status = [](std::optional<std::uint16_t> s) { return ShareError{"x", ApiError{s, "http", "x"}, false}; };
  // No status means that no answer came, which is worth another try. Of the statuses, 408, 429 and
  // the 5xx ones pass with time, while 404 and 413 would only repeat.
  EXPECT_TRUE(is_retryable(with_status(std::nullopt)));
  for (std::uint16_t s : {408, 429, 500, 503}) EXPECT_TRUE(is_retryable(with_status(s))) << s;
  for (std::uint16_t s : {404, 413}) EXPECT_FALSE(is_retryable(with_status(s))) << s;
  EXPECT_FALSE(is_retryable(ShareError::plain("bad id")));

  auto keyed = ApiError::from_answer(403, R"({"error":{"code":"revoked","message":"  Key revoked.  "}})");
  EXPECT_EQ(keyed.code, "revoked");
  EXPECT_EQ(keyed.message, "Key revoked.");
  EXPECT_EQ(*keyed.status, 403);
  // A message that is blank after trimming counts as none, so the text for the status takes its
  // place, as it does for a body that isn't JSON.
  EXPECT_EQ(ApiError::from_answer(403, R"({"error":{"code":"x","message":"  "}})").message,
            "The share server didn’t accept the key.");
  EXPECT_EQ(ApiError::from_answer(422, "not json").message, "The share server answered HTTP 422.");
  EXPECT_EQ(ApiError::from_answer(503, "").message, "The share server had a problem (HTTP 503). Try again in a minute.");
  EXPECT_EQ(ApiError::from_answer(413, "").message, "That’s larger than the share server accepts.");
}

}  // namespace
}  // namespace palvoro::share
