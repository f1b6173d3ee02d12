// The card theme and the callout weight as the editor reads and writes them
// in the style's JSON value: one lower-case word each, a weight also as a
// one-key object whose value is null.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compositor/src/style/style.h"
#include "compositor/testing/style_test_util.h"

namespace palvoro {
namespace {

using style_test::read;
using style_test::value_error;

TEST(CardWords, EachValueWritesItsWordAndReadsBack) {
  const std::vector<std::pair<CalloutWeight, const char*>> weights = {
      {CalloutWeight::Regular, "regular"}, {CalloutWeight::Medium, "medium"},
      {CalloutWeight::Semibold, "semibold"}, {CalloutWeight::Bold, "bold"}};
  for (const auto& [w, word] : weights) {
    CardStyle c;
    c.weight = w;
    EXPECT_EQ(json::to_value(c)["weight"], word);
    EXPECT_EQ(read<CardStyle>(std::string(R"({"weight": ")") + word + "\"}").weight, w);
  }
  const std::vector<std::pair<CardTheme, const char*>> themes = {
      {CardTheme::Auto, "auto"}, {CardTheme::Light, "light"}, {CardTheme::Dark, "dark"}};
  for (const auto& [t, word] : themes) {
    CardStyle c;
    c.theme = t;
    EXPECT_EQ(json::to_value(c)["theme"], word);
    EXPECT_EQ(read<CardStyle>(std::string(R"({"theme": ")") + word + "\"}").theme, t);
  }
}

TEST(CardWords, AWeightReadsFromAWordOrAOneKeyObjectOfNull) {
  EXPECT_EQ(read<CardStyle>(R"({"weight": {"medium": null}})").weight, CalloutWeight::Medium);
  const std::string unknown = "expected one of `regular`, `medium`, `semibold`, `bold`";
  for (const char* bad : {R"({"weight": "Medium"})", R"({"weight": "heavy"})", R"({"weight": ""})"})
    EXPECT_NE(value_error<CardStyle>(bad).find(unknown), std::string::npos) << bad;
  for (const char* bad : {R"({"weight": {"medium": 0}})", R"({"weight": {"medium": {}}})"})
    EXPECT_NE(value_error<CardStyle>(bad), "ok") << bad;
}

}  // namespace
}  // namespace palvoro
