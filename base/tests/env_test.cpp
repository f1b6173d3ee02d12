#include "base/src/env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

// The current name wins; a setup that still holds the former name is read
// under it; neither set is none.
TEST(EnvValue, ReadsTheCurrentNameFirstThenTheFormerOne) {
  struct Case {
    std::string name;
    std::optional<std::string> now, before, expected;
  };
  const std::vector<Case> cases = {
      {"neither", std::nullopt, std::nullopt, std::nullopt},
      {"the former name alone", std::nullopt, "old", "old"},
      {"the current name alone", "new", std::nullopt, "new"},
      {"both: the current one", "new", "old", "new"},
      {"the current name set empty still counts", "", "old", ""},
  };
  test::for_each_case(cases, [](const Case& c) {
    test::ScopedEnv now("PALVORO_TEST_ENV_NOW", c.now);
    test::ScopedEnv before("PALVORO_TEST_ENV_BEFORE", c.before);
    const char* got = env_value("PALVORO_TEST_ENV_NOW", "PALVORO_TEST_ENV_BEFORE");
    EXPECT_EQ(got ? std::optional<std::string>(got) : std::nullopt, c.expected);
  });
  EXPECT_EQ(env_value("PALVORO_TEST_ENV_NOW", nullptr), nullptr);
}

}  // namespace
}  // namespace palvoro
