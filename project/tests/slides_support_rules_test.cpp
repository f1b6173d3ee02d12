/*
 * Checks the text rules for saved templates: which names are accepted and in what cleaned form,
 * which words count as keywords, and how SaveOptions is read from and written to JSON. Refusals
 * are compared by their full message, so a change of wording fails here.
 */
#include "project/src/slides/support_rules.h"

#include <gtest/gtest.h>

#include "base/src/json/record.h"

namespace palvoro {
namespace {

// Copies the pieces during the call, while the temporary strings behind the views still exist.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out.append(p);
  return out;
}

TEST(SlideRules, TemplateNames) {
  const std::string refused = "Use a template name of 1\u201380 characters";
  struct Case {
    std::string in;
    std::string out;  // the name, or the refusal
  } cases[] = {
      {"  Big \t  title  ", "Big title"},
      {std::string(80, 'x'), std::string(80, 'x')},
      {std::string(81, 'x'), refused},
      {cat({std::string(40, 'x'), "  ", std::string(39, 'y')}), cat({std::string(40, 'x'), " ", std::string(39, 'y')})},
      {cat({std::string(80, 'x'), "\u00e9"}), refused},  // characters, not bytes, are counted
      {cat({std::string(79, 'x'), "\u00e9"}), cat({std::string(79, 'x'), "\u00e9"})},
      {"", refused},
      {"   ", refused},
      {"ring\a", refused},
      {"a\u0080b", refused},
  };
  // Spaces are trimmed and collapsed before counting: 40 letters, two spaces and 39 letters are 81
  // characters, then 80, and pass.
  for (const auto& c : cases) {
    auto r = slide_rules::template_name(c.in);
    EXPECT_EQ(r ? *r : r.error().to_string(), c.out) << c.in;
  }
}

TEST(SlideRules, Keywords) {
  struct Case {
    const char* word;
    bool keyword;
  } cases[] = {
      {"3d", true}, {"on", false}, {"the", false}, {"The", true},   {"x", false},
      {"get", false}, {"export", true}, {"día", true}, {"im", false}, {"thats", false},
  };
  // Case matters: "the" is filtered out but "The" is not, so callers have to lower-case words
  // first.
  for (const auto& c : cases) EXPECT_EQ(slide_rules::is_keyword(c.word), c.keyword) << c.word;
}

TEST(SlideRules, SaveOptionsRefuseUnknownKeys) {
  auto good = json::from_text<SaveOptions>(R"({"keep_text": true})");
  ASSERT_TRUE(good);
  // Keys left out read as false.
  EXPECT_EQ(*good, (SaveOptions{true, false, false}));
  auto bad = json::from_value<SaveOptions>(*json::parse(R"({"keep_logo": true})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(),
            "unknown field `keep_logo`, expected one of `keep_text`, `keep_pictures`, `keep_custom_logo`");
  // A repeated key is an error; the last value does not simply win.
  EXPECT_FALSE(json::from_text<SaveOptions>(R"({"keep_text": true, "keep_text": false})"));
  EXPECT_EQ(json::to_compact(SaveOptions{false, true, false}),
            R"({"keep_text":false,"keep_pictures":true,"keep_custom_logo":false})");
}

}  // namespace
}  // namespace palvoro
