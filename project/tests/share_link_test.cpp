/*
 * Checks how a share link is read from JSON and written back, by converting each input to the
 * record and comparing one string: the compact JSON of the record, or the error text when
 * conversion fails. The comparison is of whole text, so key order, defaults and left-out keys all
 * count.
 */
#include "project/src/share_link.h"

#include <gtest/gtest.h>

#include "base/src/json/record.h"

namespace palvoro {
namespace {

TEST(ShareLink, JsonForm) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"server": "s", "videoId": "v", "slug": "g", "url": "u"})",
       R"({"server":"s","videoId":"v","slug":"g","url":"u","version":0,"updatedUnixMs":0.0,"title":""})"},
      {R"({"server": "s", "videoId": "v", "slug": "g", "url": "u", "version": 7, "updatedUnixMs": 1.5,
           "title": "T", "ctaLabel": "Go", "ctaUrl": ""})",
       R"({"server":"s","videoId":"v","slug":"g","url":"u","version":7,"updatedUnixMs":1.5,"title":"T","ctaLabel":"Go"})"},
      {R"({"server": "", "videoId": "v", "slug": "g", "url": ""})",
       R"({"server":"","videoId":"v","slug":"g","url":"","version":0,"updatedUnixMs":0.0,"title":""})"},
      {R"({"server": "s", "videoId": "v", "slug": "g", "url": "u", "version": 4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"server": "s", "videoId": "v", "slug": "g", "url": "u", "version": 1.5})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"server": "s", "videoId": "v", "url": "u"})", "missing field `slug`"},
      {R"({"server": "s", "videoId": 5, "slug": "g", "url": "u"})", "invalid type: integer `5`, expected a string"},
  };
  // 4294967296 is one more than a u32 can hold, so it is refused, not wrapped to 0. An empty
  // `ctaUrl` is dropped on writing, while an empty `server` stays.
  for (const auto& c : cases) {
    auto r = json::from_value<ShareLink>(*json::parse(c.in));
    EXPECT_EQ(r ? json::to_compact(*r) : r.error().to_string(), c.out) << c.in;
  }
}

}  // namespace
}  // namespace palvoro
