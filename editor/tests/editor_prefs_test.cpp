// editor-preferences.json: read straight from the file's text; any failure
// gives the default record.

#include "editor/src/editor_prefs.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro::editor {
namespace {

using test::ok_or_error;

// The record and its window can be written as an object or as an array in field order. Fields left
// out of the record take their defaults, but a window needs all four of its numbers. A choice may
// be a name or an object with that name as its single key and null as its value.
TEST(EditorPrefs, ReadingFromText) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      {"empty object", "{}", "ok"},
      {"empty array", "[]", "ok"},
      {"unknown key", R"({"theme": {"a": [1, {"b": null}]}})", "ok"},
      {"window null", R"({"window": null})", "ok"},
      {"window cut short", R"({"window": {"x": 1, "y": 2, "width": 3}})", "missing field `height` at line 1 column 39"},
      {"window array of three", R"({"window": [1, 2, 3]})",
       "invalid length 3, expected struct WindowBounds with 4 elements at line 1 column 20"},
      {"quality as object", R"({"previewQuality": {"half": null}})", "ok"},
      {"quality wrong case", R"({"previewQuality": "Half"})",
       "unknown variant `Half`, expected one of `full`, `half`, `quarter` at line 1 column 25"},
      {"energy unknown", R"({"energyMode": "low"})",
       "unknown variant `low`, expected one of `automatic`, `highPerformance`, `energySaver` at line 1 column 20"},
      {"size not a name", R"({"previewSize": 1})", "expected value at line 1 column 17"},
      {"enum object with two keys", R"({"presentWith": {"voice": null, "camera": null}})",
       "expected value at line 1 column 17"},
      {"repeated autosave", "{\"autosave\": true,\n \"autosave\": false}", "duplicate field `autosave` at line 2 column 11"},
      {"bool as number", R"({"autosave": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 14"},
      {"second value", R"({} {})", "trailing characters at line 1 column 4"},
      {"array too long", R"([true, 2, "full", "fit", "automatic", false, true, true, false, null, "camera", 1])",
       "trailing characters at line 1 column 81"},
      {"trailing comma in array", R"([true, 2,])", "trailing comma at line 1 column 10"},
      {"string", R"("x")", R"(invalid type: string "x", expected struct EditorPrefs at line 1 column 3)"},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(ok_or_error(EditorPrefs::deserialize(c.text)), c.expected); });

  // The cases above only show that the empty forms are accepted; these two compare the values they
  // give.
  EXPECT_EQ(*EditorPrefs::deserialize("{}"), EditorPrefs{});
  EXPECT_EQ(*EditorPrefs::deserialize("[]"), EditorPrefs{});
  auto p = EditorPrefs::deserialize(R"({"autosave": false, "defaultZoomLevel": 3, "previewQuality": {"half": null},
                                        "window": [10, 20, 800.5, 600]})");
  PV_ASSERT_OK(p);
  EXPECT_FALSE(p->autosave);
  EXPECT_EQ(p->default_zoom_level, 3.0);
  EXPECT_EQ(p->preview_quality, Quality::Half);
  // This field is not in the text, so it shows a default kept beside the fields that were read.
  EXPECT_TRUE(p->quicklook_preview);
  EXPECT_EQ(p->window, (WindowBounds{10, 20, 800.5f, 600}));

  EXPECT_EQ(*window_from_text("null"), std::nullopt);
  // The first missing field is the one named, at the closing brace in column 8.
  EXPECT_EQ(ok_or_error(window_from_text(R"({"y": 1})")), "missing field `x` at line 1 column 8");
  EXPECT_EQ(label(Quality::Quarter), "Quarter resolution");
}

TEST(EditorPrefs, WrittenFormReadsBack) {
  EditorPrefs p;
  const std::string plain = p.serialize();
  // A window that is not set is written as null, not left out.
  EXPECT_NE(plain.find("\"window\": null"), std::string::npos);
  EXPECT_LT(plain.find("autosave"), plain.find("presentWith"));
  p.preview_quality = Quality::Quarter;
  p.preview_size = PreviewSize::Medium;
  p.energy_mode = EnergyMode::EnergySaver;
  p.present_with = PresentWith::Voice;
  // The fractions here have exact binary forms, so comparing the records for equality after the
  // round trip needs no tolerance.
  p.window = WindowBounds{-5.5f, 0, 1280, 720.25f};
  p.default_zoom_level = 1.75;
  EXPECT_EQ(*EditorPrefs::deserialize(p.serialize()), p);
}

class EditorPrefsFile : public test::TempDirTest {};

TEST_F(EditorPrefsFile, AnythingUnreadableGivesTheDefaults) {
  const auto file = path("data/editor-preferences.json");
  // Nothing has been written yet: a missing file gives the defaults, not an error.
  EXPECT_EQ(load_prefs(file), EditorPrefs{});
  EditorPrefs p;
  p.shortcuts_lane = false;
  PV_ASSERT_OK(save_prefs(file, p));
  EXPECT_EQ(load_prefs(file), p);
  // A partly valid file gives no partial result.
  test::write_text(file, R"({"shortcutsLane": false, "window": {"x": 1, "y": 2, "width": 3}})");
  EXPECT_EQ(load_prefs(file), EditorPrefs{});
  // The object before the stray text is valid by itself, yet none of it is used.
  test::write_text(file, "{\"autosave\": false} trailing");
  EXPECT_EQ(load_prefs(file), EditorPrefs{});
}

}  // namespace
}  // namespace palvoro::editor
