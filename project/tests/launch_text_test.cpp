/*
 * Checks the text helpers that prepare strings for published pages: escaping Markdown,
 * percent-encoding link targets and formatting chapter times. Each helper takes a value and
 * returns a string, so the tests are tables of inputs and exact outputs with no shared state. File
 * names and full addresses go through different encoders, because `?` and `#` are part of a name
 * in one and separators in the other.
 */
#include "project/src/launch/text.h"

#include <gtest/gtest.h>

#include <limits>

namespace palvoro {
namespace {

// Line breaks and tabs become a single space, other control characters vanish, and `<`, `>` and
// `&` become entities instead of getting a backslash. Accented letters and symbols pass through.
TEST(LaunchText, EscapeMarkdown) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a_b [c]\n", "a\\_b \\[c\\] "},
      {"x<y & z", "x&lt;y &amp; z"},
      {"#*\\`|~", "\\#\\*\\\\\\`\\|\\~"},
      {"tab\there\rx", "tab here x"},
      {std::string("bell\x07") + "\u0085end", "bellend"},
      {"caf\u00e9 \u2713", "caf\u00e9 \u2713"},
  };
  for (const auto& c : cases) EXPECT_EQ(launch::escape_markdown(c.in), c.out) << c.in;
}

TEST(LaunchText, LinkTargetsKeepPointingAtTheirFile) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"My shot (1).png", "My%20shot%20%281%29.png"},
      {"images/step-01.png", "images/step-01.png"},
      // Characters that would end the path or start an escape are encoded.
      {"100%.png", "100%25.png"},
      {"a#b?c.png", "a%23b%3Fc.png"},
      {"<x>.png", "%3Cx%3E.png"},
      {"c:evil.png", "c%3Aevil.png"},
      {"caf\u00e9.png", "caf%C3%A9.png"},
      {"it's+a,b;c=d@e!$&*~_.png", "it's+a,b;c=d@e!$&*~_.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(launch::encode_link_target(c.in), c.out) << c.in;
  // Full addresses keep their scheme, query and fragment.
  EXPECT_EQ(launch::encode_link_address("https://x.com/a (b)?q=1#top"), "https://x.com/a%20%28b%29?q=1#top");
}

TEST(LaunchText, ChapterLines) {
  EXPECT_EQ(launch::chapter_line(75000, "Intro", false), "01:15 Intro\n");
  EXPECT_EQ(launch::chapter_line(3725000, "End", true), "1:02:05 End\n");
  // Without the hours form, minutes run past 59: 3725 s is 62 minutes and 5 seconds.
  EXPECT_EQ(launch::chapter_line(3725000, "End", false), "62:05 End\n");
  EXPECT_EQ(launch::chapter_line(-500, "A", false), "00:00 A\n");
  EXPECT_EQ(launch::chapter_line(std::numeric_limits<double>::quiet_NaN(), "A", false), "00:00 A\n");
  // The seconds stop at the largest unsigned 64-bit value, 18446744073709551615, which is
  // 5124095576030431 hours and 15 seconds.
  EXPECT_EQ(launch::chapter_stamp(1e300, true), "5124095576030431:00:15");
}

}  // namespace
}  // namespace palvoro
