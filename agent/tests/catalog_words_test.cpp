// The agents' words for the system's values, and JSON merge patches.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/src/catalog/words.h"
#include "base/src/json/json.h"

namespace palvoro::catalog {
namespace {

// Runs tables of loosely written words through the catalog's parsers and compares the results with
// the system's spellings, then does the same for merge patches on JSON text. The layout and audio
// parsers hand back a word even for input they have no alias for, while the section parser returns
// an empty optional. A null expected pointer stands for that empty result, and only the section
// test uses it.
struct Case {
  const char* word;
  const char* expected;
};

TEST(Words, CamelCase) {
  // Spaces, hyphens and underscores separate words, as do U+00A0 and U+2003, and runs of them
  // count once. "fullScreen" is kept, but "SideBySide" has no separators and starts with a
  // capital, so it is lowered to "sidebyside".
  const Case cases[] = {
      {"full screen", "fullScreen"},
      {"FULL-SCREEN", "fullScreen"},
      {"fullScreen", "fullScreen"},
      {"side by side", "sideBySide"},
      {"Side-By-Side", "sideBySide"},
      {"SIDE_BY_SIDE", "sideBySide"},
      {"sideBySide", "sideBySide"},
      {"side  by   side", "sideBySide"},
      {"SideBySide", "sidebyside"},
      {"", ""},
      {" -_ ", ""},
      {"\u00a0picture\u2003in\tpicture\n", "pictureInPicture"},
      // Only ASCII letters change case.
      {"ÉCRAN plein", "ÉcranPlein"},
      {"mic 2", "mic2"},
  };
  for (const auto& c : cases) EXPECT_EQ(camel_case_word(c.word), c.expected) << c.word;
}

TEST(Words, CameraLayouts) {
  // Words without an alias still come back in camel case: "Floating Card" gives "floatingCard".
  const Case cases[] = {
      {"Picture in picture", "bubble"}, {"picture-in-picture", "bubble"}, {"PiP", "bubble"},
      {"corner", "bubble"},             {"side by side", "sideBySide"},   {"Side_By_Side", "sideBySide"},
      {"split", "sideBySide"},          {"Full Screen", "fullscreen"},    {"camera only", "fullscreen"},
      {"cut out", "cutout"},            {"screen only", "hidden"},        {"off", "hidden"},
      {"floating", "floating"},         {"Floating Card", "floatingCard"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_camera_layout_word(c.word), c.expected) << c.word;
}

TEST(Words, AudioSources) {
  // The exact spelling "iPhone" passes through unchanged, while "IPHONE" and "iphone" become
  // "externalDevice", so case must not be folded before that check.
  const Case cases[] = {
      {"MIC", "microphone"},         {"Mic", "microphone"},         {"voice", "microphone"},
      {"system audio", "system"},    {"apps", "system"},            {"Computer", "system"},
      {"iPhone", "iPhone"},          {"IPHONE", "externalDevice"},  {"iphone", "externalDevice"},
      {"external device", "externalDevice"}, {"speakers", "speakers"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_audio_source_word(c.word), c.expected) << c.word;
}

TEST(Words, TimelineSections) {
  // Whitespace at the ends is trimmed, but a doubled space inside is not collapsed, so "camera
  // takes" finds nothing.
  const Case cases[] = {
      {"Camera Layouts", "camera_layouts"},
      {"camera-layouts", "camera_layouts"},
      {"Loupes", "lenses"},
      {"script", "narration"},
      {"  Narration Lines\t", "narration"},
      {"slices", "clips"},
      {"tracks", "audio_tracks"},
      {"Volume", "volume_lines"},
      {"camera take", "camera_takes"},
      {"camera  takes", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"camera_layouts ", "camera_layouts"},
      {"zoomz", nullptr},
  };
  for (const auto& c : cases) {
    auto got = parse_timeline_section(c.word);
    if (c.expected) {
      // The placeholder makes a missing result fail as an ordinary mismatch instead of reading an
      // empty optional.
      EXPECT_EQ(got.value_or("(none)"), c.expected) << c.word;
    } else {
      EXPECT_FALSE(got) << c.word;
    }
  }
}

TEST(Words, MergePatch) {
  struct Patch {
    const char* target;
    const char* patch;
    const char* expected;
  };
  // Null removes a member, objects merge level by level, and any other patch replaces the target.
  // A target that is not an object counts as empty: 5 patched with x and a null y gives {"x":1}.
  const Patch cases[] = {
      {R"({"a":1,"b":2})", R"({"b":null,"c":{"d":3}})", R"({"a":1,"c":{"d":3}})"},
      {R"({"a":{"b":1,"c":2}})", R"({"a":{"c":null,"d":[1]}})", R"({"a":{"b":1,"d":[1]}})"},
      {R"({"a":1})", "[1,2]", "[1,2]"},
      {R"({"a":1})", "null", "null"},
      {"5", R"({"x":1,"y":null})", R"({"x":1})"},
      {R"({"a":[1,2]})", R"({"a":{"b":null}})", R"({"a":{}})"},
      {R"({"a":1})", "{}", R"({"a":1})"},
  };
  for (const auto& c : cases) {
    auto target = json::parse(c.target);
    auto patch = json::parse(c.patch);
    ASSERT_TRUE(target && patch);
    // Changes the target in place, so the failure message uses the original text from the table.
    merge_patch(*target, *patch);
    EXPECT_EQ(json::dump_compact(*target), c.expected) << c.target << " + " << c.patch;
  }
}

}  // namespace
}  // namespace palvoro::catalog
