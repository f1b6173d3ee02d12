/*
 * Checks how a crash record is stored and worded. The file tests write last-problem.json into the
 * fixture's folder, read it back through Problem, and then change or remove it, so the steps
 * within a test depend on their order. The text tests call the truncation, date and banner helpers
 * directly and touch no files.
 */
#include "app/src/app/problem.h"

#include <gtest/gtest.h>

#include "app/src/app/app_log.h"
#include "base/testing/testing.h"

namespace palvoro::app {
namespace {

using test::read_text;
using test::write_text;

class ProblemFile : public test::TempDirTest {};

TEST_F(ProblemFile, WritesThePrettyRecordAndReadsItBack) {
  const Problem p{86400, "0.3.3", "950", "export", "src/x:10", "index out of range"};
  ASSERT_TRUE(Problem::write(dir(), p));
  // The comparison is byte for byte, so key order, two-space indent and the absence of a final
  // newline are all part of the format. A change to any of them fails here even if reading still
  // works.
  EXPECT_EQ(read_text(dir() / "last-problem.json"),
            "{\n  \"when\": 86400,\n  \"version\": \"0.3.3\",\n  \"build\": \"950\",\n  \"thread\": \"export\",\n"
            "  \"place\": \"src/x:10\",\n  \"message\": \"index out of range\",\n  \"told\": false\n}");
  EXPECT_EQ(Problem::read(dir()), p);
  EXPECT_EQ(Problem::read_untold(dir()), p);
  EXPECT_EQ(Problem::summary(p),
            "index out of range (thread 'export', src/x:10; Palvoro 0.3.3 (950), 1970-01-02 00:00:00 UTC)");

  // Marking keeps the record: read_untold then yields nothing, while read still returns it with
  // told set.
  Problem::mark_told(dir());
  EXPECT_FALSE(Problem::read_untold(dir()));
  ASSERT_TRUE(Problem::read(dir()));
  EXPECT_TRUE(Problem::read(dir())->told);
}

TEST_F(ProblemFile, ReadingRules) {
  // Holds each required key except `place`, so that a case can add it, repeat it or leave it out.
  const std::string base = R"("when": 1, "version": "v", "build": "b", "thread": "t", "message": "m")";
  struct Case {
    std::string text;
    bool readable;
    bool told;
  };
  const Case cases[] = {
      {"{" + base + R"(, "place": "p"})", true, false},                 // no `told`: not told
      {"{" + base + R"(, "place": "p", "told": true, "x": 3})", true, true},  // unknown key ignored
      {"{" + base + "}", false, false},                                  // `place` missing
      {"{" + base + R"(, "place": "p", "place": "q"})", false, false},   // duplicate key
      {"{" + base, false, false},                                        // cut short
      {"[]", false, false},
  };
  for (const Case& c : cases) {
    write_text(dir() / "last-problem.json", c.text);
    auto p = Problem::read(dir());
    EXPECT_EQ(p.has_value(), c.readable) << c.text;
    if (p) {
      EXPECT_EQ(p->told, c.told) << c.text;
    }
  }
  std::filesystem::remove(dir() / "last-problem.json");
  EXPECT_FALSE(Problem::read(dir()));
  Problem::mark_told(dir());  // nothing to mark: nothing written
  EXPECT_FALSE(std::filesystem::exists(dir() / "last-problem.json"));
}

TEST(ProblemText, TruncationCountsCharactersNotBytes) {
  EXPECT_EQ(truncate_chars("\u00e9\u00e9\u00e9", 3), "\u00e9\u00e9\u00e9");
  // The ellipsis counts towards the limit: four characters cut to 3 give two letters plus the
  // ellipsis.
  EXPECT_EQ(truncate_chars("\u00e9\u00e9\u00e9\u00e9", 3), "\u00e9\u00e9\u2026");
  EXPECT_EQ(truncate_chars("abc", 1), "\u2026");
  const std::string text(100, 't');
  // A prefix of 4961 leaves 39 of 5000 characters and the text is dropped whole; 4960 leaves 40,
  // filled by 39 letters and the ellipsis.
  EXPECT_EQ(prefix_then_truncated(std::string(4961, 'p'), text, 5000), std::string(4961, 'p'));
  EXPECT_EQ(prefix_then_truncated(std::string(4960, 'p'), text, 5000),
            std::string(4960, 'p') + std::string(39, 't') + "\u2026");
  // The prefix is never cut, so the result may exceed the limit.
  EXPECT_EQ(prefix_then_truncated(std::string(6000, 'p'), text, 5000), std::string(6000, 'p'));
}

TEST(ProblemText, UtcDates) {
  EXPECT_EQ(utc_date_time(0), "1970-01-01 00:00:00");
  EXPECT_EQ(utc_date_time(951782400), "2000-02-29 00:00:00");  // a leap day
  EXPECT_EQ(utc_date_time(1798193045), "2026-12-25 10:04:05");
  EXPECT_EQ(start_banner("0.3.3", "950", 0), "--- Palvoro 0.3.3 (950) started 1970-01-01 00:00:00 UTC ---\n");
}

}  // namespace
}  // namespace palvoro::app
