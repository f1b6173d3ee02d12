// Saved looks from the editor: the save and rename sheets' names, importing
// a package (chosen or dropped), and the look previewed from a cache.

#include "editor/src/presets_menu/presets_menu.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "base/testing/testing.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

// Gives each test a library of its own under a temporary directory, with a state already pointed
// at it. The constructor body runs after the member initialisers below, so folder is set by the
// time it is created and handed to the state.
class PresetsMenuTest : public ::testing::Test {
 protected:
  PresetsMenuTest() {
    fs::create_directories(folder);
    state.folder = folder;
  }
  // A failed ASSERT returns only from this helper, so the test that called it is marked failed but
  // runs on.
  void add(const std::string& name) {
    auto saved = presets::save(folder, name, json::Value::object(), std::nullopt);
    ASSERT_TRUE(saved) << saved.error().to_string();
  }
  std::vector<std::string> titles(const presets_menu::Toasts& toasts) {
    std::vector<std::string> out;
    for (const auto& t : toasts) out.push_back(t.title);
    return out;
  }

  // Must stay above folder, whose initialiser reads it: members are initialised in the order they
  // are declared.
  TempDir dir{"presets-menu"};
  fs::path folder = dir / "Presets";
  PresetsMenuState state;
};

TEST_F(PresetsMenuTest, TheSheetsStartFromTheSelectedPreset) {
  add("Warm");
  add("Cool");
  // Nothing marked: the save sheet suggests "My style", renaming has nothing.
  presets_menu::reread_list(state);
  state.error = "an old error";
  presets_menu::begin_save_preset(state);
  EXPECT_EQ(state.save_name, "My style");
  EXPECT_TRUE(state.save_sheet_open);
  EXPECT_FALSE(state.error);
  EXPECT_FALSE(presets_menu::begin_rename(state));
  EXPECT_FALSE(state.rename_sheet_open);
  EXPECT_FALSE(state.rename);

  // "Warm" marked in the library; renaming reads the list first.
  ASSERT_TRUE(presets::mark_used(folder, "Warm"));
  // The state was read before "Warm" was marked on disk, so it still has nothing marked. Clearing
  // loaded makes begin_rename read the folder again and find the mark.
  state.loaded = false;
  ASSERT_TRUE(presets_menu::begin_rename(state));
  EXPECT_EQ(state.rename, (std::pair<std::string, std::string>{"Warm", "Warm"}));
  EXPECT_TRUE(state.rename_sheet_open);
  presets_menu::begin_save_preset(state);
  EXPECT_EQ(state.save_name, "Warm");
}

TEST_F(PresetsMenuTest, ImportsAreToldAndTheListIsReadAgainEitherWay) {
  auto written = presets::write_preset(dir / "in" / "Bright.palvoropreset", "Bright", json::Value::object(), std::nullopt);
  ASSERT_TRUE(written) << written.error().to_string();
  // An unclosed brace is invalid JSON, so this package exists as a folder but can't be read.
  test::write_text(dir / "in" / "Broken.palvoropreset" / "preset.json", "{");

  presets_menu::Toasts toasts;
  presets_menu::import_preset(state, dir / "in" / "Bright.palvoropreset", toasts);
  ASSERT_EQ(titles(toasts), std::vector<std::string>{"Imported \u201cBright\u201d"});
  EXPECT_EQ(toasts[0].duration, 4.5);
  ASSERT_EQ(state.presets.size(), 1u);
  EXPECT_EQ(state.presets[0].name, "Bright");

  toasts.clear();
  // Planted by hand: a failed import adds no preset, so the list alone couldn't show that it was
  // read again. An emptied cache can.
  state.preview_cache["Bright"] = LoadedPreset{};
  presets_menu::import_preset(state, dir / "in" / "Broken.palvoropreset", toasts);
  ASSERT_EQ(titles(toasts), std::vector<std::string>{"Couldn\u2019t import that preset"});
  EXPECT_EQ(toasts[0].tone, ui_kit::feedback::Tone::Danger);
  EXPECT_EQ(toasts[0].duration, 8.0);
  ASSERT_TRUE(toasts[0].detail);
  EXPECT_FALSE(toasts[0].detail->empty());
  EXPECT_TRUE(state.loaded);
  EXPECT_TRUE(state.preview_cache.empty()) << "the list was read again";
  EXPECT_EQ(state.presets.size(), 1u);
}

TEST_F(PresetsMenuTest, AChosenPackageIsImportedAndACancelDoesNothing) {
  auto written = presets::write_preset(dir / "in" / "Bright.palvoropreset", "Bright", json::Value::object(), std::nullopt);
  ASSERT_TRUE(written);
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  // Taken from the front, one for each request: first a cancel, then the package. front() needs an
  // answer to be there, so this test may ask only twice.
  std::vector<choosers::ChosenPaths> answers{std::nullopt, std::vector<fs::path>{dir / "in" / "Bright.palvoropreset"}};
  std::vector<choosers::ChooserRequest> asked;
  choosers::set_backend([&](const choosers::ChooserRequest& r, const std::atomic<bool>&) -> choosers::ChosenPaths {
    std::lock_guard lock(mutex);
    asked.push_back(r);
    auto a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  // Counts wakes instead of waiting for a signal, so a wake that comes before the wait starts
  // isn't missed: the predicate is checked first. Gives false after 20 seconds.
  const auto answered = [&](int n) {
    std::unique_lock lock(mutex);
    return woken.wait_for(lock, std::chrono::seconds(20), [&] { return wakes >= n; });
  };
  const choosers::Waker waker = [&] {
    std::lock_guard lock(mutex);
    ++wakes;
    woken.notify_all();
  };

  presets_menu::Toasts toasts;
  presets_menu::choose_preset_file(state, waker);
  ASSERT_TRUE(answered(1));
  presets_menu::poll_chooser(state, toasts);
  EXPECT_TRUE(toasts.empty()) << "cancelled";
  EXPECT_FALSE(state.package_chooser);

  presets_menu::choose_preset_file(state, waker);
  ASSERT_TRUE(answered(2));
  presets_menu::poll_chooser(state, toasts);
  EXPECT_EQ(titles(toasts), std::vector<std::string>{"Imported \u201cBright\u201d"});
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title, "Import a Palvoro preset");
  EXPECT_EQ(asked[0].kind, choosers::ChooserKind::Folder);
  // The backend holds references to this test's mutex, answers and requests, so an empty one takes
  // its place before the next test.
  choosers::close_all();
  choosers::set_backend({});
}

TEST_F(PresetsMenuTest, ThePreviewLoadsEachPresetOnceAndClearsWhenThePointerLeaves) {
  add("Warm");
  add("Cool");
  presets_menu::reread_list(state);
  EditorState editor;

  presets_menu::preview(state, "Warm", &editor);
  ASSERT_TRUE(editor.preview_style);
  EXPECT_EQ(state.previewed, "Warm");
  // Kept for two checks: the same entry again must leave it alone, and clearing the preview later
  // must raise it.
  const auto revision = editor.edit_revision;
  presets_menu::preview(state, "Warm", &editor);  // the next frames over the same entry
  EXPECT_EQ(editor.edit_revision, revision);

  // Gone from disk, the presets still show from the cache.
  presets_menu::preview(state, "Cool", &editor);
  // By now "Cool" has replaced "Warm" as the preview, so showing "Warm" again is a real switch
  // that has only the cache to draw on.
  fs::remove_all(folder / "Warm.palvoropreset");
  fs::remove_all(folder / "Cool.palvoropreset");
  presets_menu::preview(state, "Warm", &editor);
  EXPECT_TRUE(editor.preview_style);
  EXPECT_EQ(state.preview_cache.size(), 2u);

  presets_menu::preview(state, std::nullopt, &editor);
  EXPECT_FALSE(editor.preview_style);
  EXPECT_FALSE(state.previewed);
  EXPECT_GT(editor.edit_revision, revision);

  // A preset that cannot be loaded shows no preview.
  presets_menu::reread_list(state);
  // Reading the list again dropped the cache and the folders are gone, so the load fails.
  // previewed still takes the name, while preview_style stays empty.
  presets_menu::preview(state, "Warm", &editor);
  EXPECT_FALSE(editor.preview_style);
  EXPECT_EQ(state.previewed, "Warm");
}

}  // namespace
}  // namespace palvoro::test
