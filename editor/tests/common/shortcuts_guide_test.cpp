/*
 * Builds a small guide of sections with add_entry and runs queries through filtered, checking how
 * many sections and entries are left. It also checks the message for a query that finds nothing.
 */
#include <gtest/gtest.h>

#include "editor/tests/common/guide_entry.h"

#include <cstdlib>

#include "editor/src/common/shortcuts_guide.h"

namespace palvoro {
namespace {

using shortcuts_guide::Entry;

using testing::guide_entry;

TEST(ShortcutsGuide, GroupsEntriesAndMatchesEveryWord) {
  std::vector<shortcuts_guide::Section> all;
  // An entry whose section title is already there joins that section even when another was added
  // in between, so three entries make two sections.
  shortcuts_guide::add_entry(all, "Timeline", guide_entry("Zoom in", "Ctrl+="));
  shortcuts_guide::add_entry(all, "Editing", guide_entry("Split at playhead", "S"));
  shortcuts_guide::add_entry(all, "Timeline", guide_entry("Zoom out", "Ctrl+-", {"shrink"}));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].entries.size(), 2u);
  EXPECT_EQ(all[0].entries[1].label, "Zoom out");

  struct Case {
    const char* query;
    std::size_t sections;
    std::size_t entries;
  };
  // All words must match the same entry: "split zoom" finds nothing although each word matches
  // some entry. The section title and the extra words count too, so "zoom timeline" finds two
  // entries and "shrink" finds one.
  const Case cases[] = {
      {"", 2, 3}, {"zoom timeline", 1, 2}, {"ZOOM Timeline", 1, 2}, {"shrink", 1, 1}, {"split zoom", 0, 0},
  };
  for (const auto& c : cases) {
    const auto got = shortcuts_guide::filtered(all, c.query);
    std::size_t n = 0;
    for (const auto& s : got) n += s.entries.size();
    EXPECT_EQ(got.size(), c.sections) << c.query;
    EXPECT_EQ(n, c.entries) << c.query;
  }
  EXPECT_EQ(shortcuts_guide::empty_message("  split zoom "), "Nothing matches “split zoom”");
}

}  // namespace
}  // namespace palvoro
