// editor-preferences.json: read straight from the file's text; any failure
// gives the default record.

#include "editor/src/session/editor_prefs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/testing/testing.h"

namespace palvoro::editor {
namespace {

using test::ok_or_error;

// Covers what the reader takes and the exact error for what it refuses. Records may be objects or
// arrays read by position, and unknown keys are skipped.
TEST(EditorPrefs, ReadingFromText) {
  struct Case {
    const char* name;
    const char* text;
    // Either "ok" or the whole error text with its position. Columns count from 1: in the case of
    // the window cut short, column 39 is the brace that closes the window object, where the
    // missing height is noticed.
    const char* expected;
  } cases[] = {
      {"empty object", "{}", "ok"},
      {"empty array", "[]", "ok"},
      {"unknown key", R"({"theme": {"a": [1, {"b": null}]}})", "ok"},
      {"window null", R"({"window": null})", "ok"},
      {"window cut short", R"({"window": {"x": 1, "y": 2, "width": 3}})", "missing field `height` at line 1 column 39"},
      {"window array of three", R"({"window": [1, 2, 3]})",
       "invalid length 3, expected struct WindowBounds with 5 elements at line 1 column 20"},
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

  // Keys or elements that are absent take their defaults, so both empty forms equal a default
  // record.
  EXPECT_EQ(*EditorPrefs::deserialize("{}"), EditorPrefs{});
  EXPECT_EQ(*EditorPrefs::deserialize("[]"), EditorPrefs{});
  // Mixes the accepted forms: an enum written as an object with a null value, and a window as an
  // array of four numbers without the flag.
  auto p = EditorPrefs::deserialize(R"({"autosave": false, "defaultZoomLevel": 3, "previewQuality": {"half": null},
                                        "window": [10, 20, 800.5, 600]})");
  PV_ASSERT_OK(p);
  EXPECT_FALSE(p->autosave);
  EXPECT_EQ(p->default_zoom_level, 3.0);
  EXPECT_EQ(p->preview_quality, Quality::Half);
  // Not named in the text, so it keeps its default.
  EXPECT_TRUE(p->quicklook_preview);
  EXPECT_EQ(p->window, (WindowBounds{10, 20, 800.5f, 600}));

  EXPECT_EQ(EditorPrefs::deserialize(R"({"window": null})")->window, std::nullopt);
  // The fields are checked in their own order, so x is named first although width and height are
  // missing too.
  EXPECT_EQ(ok_or_error(EditorPrefs::deserialize(R"({"window": {"y": 1}})")), "missing field `x` at line 1 column 19");
  EXPECT_EQ(label(Quality::Quarter), "Quarter resolution");
}

TEST(EditorPrefs, WrittenFormReadsBack) {
  EditorPrefs p;
  const std::string plain = p.serialize();
  // An unset window is written as null; the key isn't left out.
  EXPECT_NE(plain.find("\"window\": null"), std::string::npos);
  EXPECT_LT(plain.find("autosave"), plain.find("presentWith"));
  p.preview_quality = Quality::Quarter;
  p.preview_size = PreviewSize::Medium;
  p.energy_mode = EnergyMode::EnergySaver;
  p.present_with = PresentWith::Voice;
  // These fractions are exact in binary floating point, so comparing the records for equality
  // after the round trip is sound.
  p.window = WindowBounds{-5.5f, 0, 1280, 720.25f};
  p.default_zoom_level = 1.75;
  EXPECT_EQ(*EditorPrefs::deserialize(p.serialize()), p);
  // A window that is not maximised is written with its four numbers alone;
  // a maximised one adds the flag, and both read back.
  EXPECT_EQ(p.serialize().find("maximized"), std::string::npos);
  p.window->maximized = true;
  EXPECT_NE(p.serialize().find("\"maximized\": true"), std::string::npos);
  EXPECT_EQ(*EditorPrefs::deserialize(p.serialize()), p);
  // The flag may follow as a fifth element, while the array of four above is accepted without it.
  EXPECT_EQ(EditorPrefs::deserialize(R"({"window": [1, 2, 3, 4, true]})")->window, (WindowBounds{1, 2, 3, 4, true}));
}

class EditorPrefsFile : public test::TempDirTest {};

TEST_F(EditorPrefsFile, AnythingUnreadableGivesTheDefaults) {
  const auto file = path("data/editor-preferences.json");
  // Nothing has been written yet, so this is the case of a missing file.
  EXPECT_EQ(load_prefs(file), EditorPrefs{});
  EditorPrefs p;
  p.shortcuts_lane = false;
  PV_ASSERT_OK(save_prefs(file, p));
  EXPECT_EQ(load_prefs(file), p);
  // A partly valid file gives no partial result.
  test::write_text(file, R"({"shortcutsLane": false, "window": {"x": 1, "y": 2, "width": 3}})");
  // The lane setting before the broken window was valid by itself, but it is dropped with the
  // rest.
  EXPECT_EQ(load_prefs(file), EditorPrefs{});
  // A complete object followed by more text is refused as a whole; its autosave value isn't used.
  test::write_text(file, "{\"autosave\": false} trailing");
  EXPECT_EQ(load_prefs(file), EditorPrefs{});
}

}  // namespace
}  // namespace palvoro::editor

namespace palvoro::editor {
namespace {

class PrefsHandle : public test::TempDirTest {};

// A zoom out of range is repaired, while a file that can't be read as a record is refused
// entirely.
TEST_F(PrefsHandle, LoadingRepairsOrRefusesWholeFiles) {
  const auto file = path("editor-preferences.json");
  struct Case {
    const char* name;
    const char* text;
    double zoom;
    // Shows whether the rest of the file survived. A zoom of 12 becomes 8 and 0.5 becomes 1 with
    // autosave still false, but an unknown size brings autosave back to its default, true.
    bool autosave;
  } cases[] = {
      {"empty object", "{}", 2.0, true},
      {"zoom above", R"({"defaultZoomLevel": 12, "autosave": false})", 8.0, false},
      {"zoom below", R"({"defaultZoomLevel": 0.5, "autosave": false})", 1.0, false},
      {"unknown size", R"({"previewSize": "small", "autosave": false})", 2.0, true},
      {"window without height", R"({"autosave": false, "window": {"x": 1, "y": 2, "width": 3}})", 2.0, true},
      {"extra key", R"({"autosave": false, "theme": "dark"})", 2.0, false},
      {"not JSON", "autosave = false", 2.0, true},
  };
  test::for_each_case(cases, [&](const Case& c) {
    test::write_text(file, c.text);
    auto h = EditorPrefsHandle::load_from(file);
    EXPECT_EQ(h.default_zoom_level, c.zoom);
    EXPECT_EQ(h.autosave, c.autosave);
    // Holds for a clamped zoom too: the repaired value is the starting point for comparison, so
    // loading alone never causes a write.
    EXPECT_FALSE(h.differs()) << "a fresh handle counts as changed";
    // Nothing changed: nothing is written, a damaged file stays as it is.
    PV_EXPECT_OK(h.save_if_changed());
    EXPECT_EQ(test::read_text(file), c.text);
  });
}

TEST_F(PrefsHandle, SavesOnlyChangesInTheOrderOfTheFileAndDropsUnknownKeys) {
  const auto file = path("data/editor-preferences.json");
  test::write_text(file, R"({"theme": "dark"})");
  auto h = EditorPrefsHandle::load_from(file);
  h.autosave = false;
  h.autosave = true;  // changed and changed back
  // The values are compared with those loaded; assigning to a field doesn't mark the handle as
  // changed.
  EXPECT_FALSE(h.differs());
  h.window = WindowBounds{100, 80, 1400, 900};
  ASSERT_TRUE(h.differs());
  PV_ASSERT_OK(h.save_if_changed());
  EXPECT_FALSE(h.differs());
  // The file is rebuilt from the known fields, so "theme" is gone. Whole numbers keep a ".0", and
  // the window has no maximized key because its flag is off.
  EXPECT_EQ(test::read_text(file),
            "{\n"
            "  \"autosave\": true,\n"
            "  \"defaultZoomLevel\": 2.0,\n"
            "  \"previewQuality\": \"full\",\n"
            "  \"previewSize\": \"fit\",\n"
            "  \"energyMode\": \"automatic\",\n"
            "  \"cacheInProject\": false,\n"
            "  \"quicklookPreview\": true,\n"
            "  \"shortcutsLane\": true,\n"
            "  \"timelineAllTracks\": false,\n"
            "  \"window\": {\n"
            "    \"x\": 100.0,\n"
            "    \"y\": 80.0,\n"
            "    \"width\": 1400.0,\n"
            "    \"height\": 900.0\n"
            "  },\n"
            "  \"presentWith\": \"camera\"\n"
            "}");
}

// The window's save hands the write over: a failure wakes the window and is
// told once, and the next save writes the values again though they did not
// change; a save made at once never has an older handed-over write land
// over it.
TEST_F(PrefsHandle, TheWindowsSaveWritesElsewhereTellsAFailureOnceAndTriesAgain) {
  const auto file = path("data/editor-preferences.json");
  // A plain file stands where the folder should be, so the write has to fail.
  test::write_text(path("data"), "in the way");
  auto h = EditorPrefsHandle::load_from(file);
  h.cache_in_project = true;
  std::mutex mutex;
  std::condition_variable cv;
  bool woken = false;
  h.save_if_changed_later([&] {
    // The callback may run on another thread, so the flag is guarded. Notifying under the lock
    // keeps the test from moving on and destroying cv before the call has returned.
    std::lock_guard lock(mutex);
    woken = true;
    cv.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    // The predicate also covers a callback that ran before the wait began; a bare wait would miss
    // it and run into the time limit.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return woken; })) << "the failure woke nobody";
  }
  const auto failed = h.take_later_failure();
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->to_string().find("data"), std::string::npos) << failed->to_string();
  EXPECT_FALSE(h.take_later_failure()) << "told twice";
  // Unlike a failed save made at once, a failed handed-over write leaves the handle equal to its
  // baseline. The need to try again is remembered separately, as the next save shows.
  EXPECT_FALSE(h.differs());

  std::filesystem::remove(path("data"));
  h.save_if_changed_later();
  // Checked before waiting for the writer, so it must hold whether or not the file is on disk yet.
  EXPECT_TRUE(load_prefs(file).cache_in_project) << "a read meanwhile has the values handed over";
  // The file is read directly next, so the handed-over write has to be finished first.
  wait_for_prefs_writes();
  EXPECT_NE(test::read_text(file).find("\"cacheInProject\": true"), std::string::npos)
      << "the values that failed were not written again";
  EXPECT_FALSE(h.take_later_failure());

  h.autosave = false;
  // Hands over autosave as false. The direct save below must leave true in the file even if this
  // write is still under way when it starts.
  h.save_if_changed_later();
  h.autosave = true;
  PV_ASSERT_OK(h.save_if_changed());
  EXPECT_NE(test::read_text(file).find("\"autosave\": true"), std::string::npos) << test::read_text(file);
  EXPECT_TRUE(load_prefs(file).autosave);
}

TEST_F(PrefsHandle, AFailedSaveKeepsTheValuesAndTriesAgainLater) {
  // The folder the file belongs in is a file.
  test::write_text(path("data"), "in the way");
  auto h = EditorPrefsHandle::load_from(path("data/editor-preferences.json"));
  h.cache_in_project = true;
  EXPECT_FALSE(h.save_if_changed().has_value());
  EXPECT_TRUE(h.cache_in_project);
  // The baseline moves only when the write succeeds, so the later save still finds something to
  // do.
  EXPECT_TRUE(h.differs()) << "the failed save counted as written";
  std::filesystem::remove(path("data"));
  // No field is touched in between; the difference that remained is enough to cause the write.
  PV_ASSERT_OK(h.save_if_changed());
  EXPECT_TRUE(load_prefs(path("data/editor-preferences.json")).cache_in_project);

  // Without a home folder nothing is ever written and the handle settles.
  EditorPrefsHandle none = EditorPrefsHandle::load_from(std::nullopt);
  none.autosave = false;
  // With no path the save succeeds and takes the current values as its baseline, so the handle
  // doesn't stay changed for good.
  PV_ASSERT_OK(none.save_if_changed());
  EXPECT_FALSE(none.differs());
  {
    test::ScopedEnv no_profile("USERPROFILE", std::nullopt);
    test::ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(EditorPrefsHandle::file_path(), std::nullopt);
  }
  // The workers' cache flag follows what was loaded.
  test::write_text(path("cache.json"), R"({"cacheInProject": true})");
  (void)EditorPrefsHandle::load_from(path("cache.json"));
  EXPECT_TRUE(cache_in_project_flag().load());
  (void)EditorPrefsHandle::load_from(std::nullopt);
  // Loading without a file gives the defaults and resets the shared flag too, so it follows the
  // latest load and not the first.
  EXPECT_FALSE(cache_in_project_flag().load());
}

}  // namespace
}  // namespace palvoro::editor
