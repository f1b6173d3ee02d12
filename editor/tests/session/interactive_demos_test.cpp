// The interactive-demos switch.

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/testing.h"
#include "editor/src/session/interactive_demos.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

TEST(InteractiveDemos, OfferedUnlessZeroOrFalseInAnyCase) {
  // The whole value is compared, so "false " with a trailing space still leaves the demos on, as
  // an empty value does.
  const std::pair<std::optional<std::string_view>, bool> cases[] = {
      {std::nullopt, true}, {"", true},      {"1", true},      {"true", true},    {"yes", true},
      {"0", false},         {"false", false}, {"FALSE", false}, {"False", false}, {"false ", true},
  };
  // Unset is an empty optional, shown as "(unset)" when a case fails.
  for (const auto& [value, on] : cases) EXPECT_EQ(interactive_demos_from(value), on) << value.value_or("(unset)");
}

}  // namespace
}  // namespace palvoro::test
