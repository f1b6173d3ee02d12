// The interactive-demos switch.

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/testing.h"
#include "editor/src/session/interactive_demos.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

TEST(InteractiveDemos, OnlyOneOrTrueInAnyCase) {
  const std::pair<std::optional<std::string_view>, bool> cases[] = {
      {std::nullopt, false}, {"", false},    {"1", true},     {"true", true}, {"TRUE", true},
      {"True", true},        {"yes", false}, {"0", false},    {"2", false},   {"true ", false},
  };
  for (const auto& [value, on] : cases) EXPECT_EQ(interactive_demos_from(value), on) << value.value_or("(unset)");
}

}  // namespace
}  // namespace palvoro::test
