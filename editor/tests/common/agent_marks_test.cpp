// The waiting mark of an agent's step and the initials on its badge.

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/testing.h"
#include "editor/src/common/agent_marks.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

// Initials are counted in characters, not bytes: "élan vital" gives "ÉV" although é takes two
// bytes in UTF-8. Several words give the capitalised first letter of two of them, while a single
// word gives its first two characters with their case kept.
TEST(AgentMarks, InitialsInCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"Claude Code", "CC"}, {"codex", "co"}, {"   ", "?"},        {"", "?"},
      {"x", "x"},           {"élan vital", "ÉV"}, {"ñu", "ñu"}, {"  open\tcode  agent ", "OC"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(agent_marks::initials(name), want) << name;
}

TEST(AgentMarks, TheWaitingMarkFillsFromLeftToRight) {
  // Each step lasts 0.45 s and four steps make a round, so 0.91 falls in step 2 and 1.8 wraps to
  // 0. NaN gives step 0.
  const std::pair<double, int> cases[] = {{0.0, 0},  {0.44, 0}, {0.45, 1}, {0.91, 2},
                                          {1.35, 3}, {1.8, 0},  {std::nan(""), 0}};
  for (const auto& [t, step] : cases) EXPECT_EQ(agent_marks::waiting_step(t), step) << t;
}

}  // namespace
}  // namespace palvoro::test
