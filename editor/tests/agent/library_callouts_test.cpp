// The callout vocabulary agents read before dressing callouts.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "editor/src/agent/library.h"
#include "editor/src/agent/library_callouts.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::agents {
namespace {

// Most checks here compare dump() text, where object keys come out in alphabetical order, so a
// renamed, added or dropped key breaks them even when the values stay right.
TEST(CalloutVocabulary, LooksFamiliesAndOptions) {
  const json::Value data = callout_vocabulary({}, nullptr);
  const auto& looks = data.at("looks");
  ASSERT_EQ(looks.size(), 16u);  // the numbered pill is the pill
  // Adding a bool counts 1 for a match, so two entries that both wrote "pill" would give 2 and
  // fail.
  std::size_t pills = 0;
  for (const auto& l : looks) pills += l.at("look") == "pill";
  EXPECT_EQ(pills, 1u);
  EXPECT_EQ(looks[0].dump(),
            R"({"about":"A pill with a small point toward the click","comes_in":"pop","default_line":"nub",)"
            R"("detail_line":true,"family":"words","good_for":"Most clicks","has_words":true,"look":"pill",)"
            R"("marks":true,"name":"Pill","needs_words":true,"picks_line":true})");
  // Only ring shows no words; only banner marks no spot.
  for (const auto& l : looks) {
    EXPECT_EQ(l.at("has_words"), l.at("look") != "ring");
    EXPECT_EQ(l.at("marks"), l.at("look") != "banner");
  }
  // The families hold 8, 4 and 4 looks, which adds up to the 16 counted above. A new look
  // therefore has to change both checks.
  EXPECT_EQ(data.at("families").dump(),
            R"([{"about":"Say what is happening","family":"words","looks":["pill","tooltip","tag","bubble","glass",)"
            R"("sticky","leader","banner"]},{"about":"Show where, with few or no words","family":"marks","looks":)"
            R"(["ring","spotlight","frame","beacon"]},{"about":"Marker strokes that draw themselves on","family":)"
            R"("drawn","looks":["circle","arrow","underline","marker"]}])");
  // The four named sizes run from 0.8 to 1.7 and sit inside the 0.5 to 2.5 range checked next.
  EXPECT_EQ(data.at("sizes").dump(),
            R"([{"scale":0.8,"size":"S"},{"scale":1.0,"size":"M"},{"scale":1.3,"size":"L"},{"scale":1.7,"size":"XL"}])");
  EXPECT_EQ(data.at("size_range").dump(), "[0.5,2.5]");
  // The comparison works both ways: auto must have a null hex, and a color with any other name
  // must not.
  for (const auto& c : data.at("colors")) EXPECT_EQ(c.at("hex").is_null(), c.at("color") == "auto");
  // The value itself contains quote marks, so dump() escapes them inside the outer pair.
  EXPECT_EQ(data.at("any_color").dump(), R"("\"#RRGGBB\"")");
  EXPECT_EQ(data.at("motions").back().dump(), R"({"about":"At once","motion":"cut"})");
  // With no styles passed in, the key stays and holds an empty array, while a null state leaves
  // "video" out altogether.
  EXPECT_EQ(data.at("saved_styles").dump(), "[]");
  EXPECT_FALSE(data.contains("video"));
}

TEST(CalloutVocabulary, SavedStylesWriteOnlyWhatTheySet) {
  CalloutStyle plain;
  plain.name = "Plain";
  // Steps is written as "pill", the same folding that keeps the look count at 16.
  plain.look = CalloutLook::Steps;
  plain.size = 1.3;
  // The digits come out in upper case behind a hash, so 0x12ab34 reads "#12AB34".
  plain.color = {CalloutColorKind::Custom, 0x12ab34};
  CalloutStyle dressed;
  dressed.name = "Dressed";
  dressed.look = CalloutLook::Arrow;
  dressed.line = CalloutLine::Elbow;
  // LineEnd::Plain goes out as "none", not under its enum name.
  dressed.line_end = LineEnd::Plain;
  dressed.motion = CalloutMotion::Type;
  const json::Value got = callout_vocabulary({plain, dressed}, nullptr).at("saved_styles");
  // Line, line end and motion were never set on this style, so their keys are absent. Color and
  // size are written regardless, as the second style shows with "auto" and 1.0.
  EXPECT_EQ(got[0].dump(), R"({"color":"#12AB34","look":"pill","name":"Plain","size":1.3})");
  EXPECT_EQ(got[1].dump(),
            R"({"color":"auto","line":"elbow","line_end":"none","look":"arrow","motion":"type","name":"Dressed",)"
            R"("size":1.0})");
}

TEST(CalloutVocabulary, TheVideoStyleComesWithAnOpenProjectAndBothKindsAnswerAlike) {
  EditorState s;
  EXPECT_TRUE(callout_vocabulary({}, &s).contains("video"));
  const auto looks = std::get<Reply>(list_library(json::Value::parse(R"({"kind":"callout_looks"})"), &s));
  const auto styles = std::get<Reply>(list_library(json::Value::parse(R"({"kind":"callout_styles"})"), &s));
  EXPECT_TRUE(looks.ok);
  // Whole serialized replies are compared, so neither may echo the kind that was asked for.
  EXPECT_EQ(looks.to_line(), styles.to_line());
  EXPECT_EQ(looks.text, kCalloutLooksText);
}

}  // namespace
}  // namespace palvoro::agents
