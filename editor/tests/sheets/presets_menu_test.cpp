/*
 * Drives the presets list, menu, save and rename sheets, and chooser export and import, against
 * folders in a temporary directory. The folder choice is tested by direct calls and the menu's
 * labels by drawing it alone with made-up entries; the other tests work the whole editor through
 * commands, clicks and frames. Those share one editor and its presets state: an action changes the
 * state or the folder, and a frame has to be drawn before its new look can be found or clicked.
 * Work that answers later, such as the folder watch and the choosers, is awaited by counting
 * editor wakes, so the count must be read before the action starts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "editor/src/commands/guard.h"
#include "editor/src/sheets/presets_menu.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/sheets/sheet_fixture.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/toast.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using presets_ui::PresetEntry;
using presets_ui::PresetsUi;

TEST(PresetsFolder, TheChosenFolderOrTheStandardOneWithANotice) {
  TempDir dir("presets-folder");
  const fs::path standard = dir / "standard";
  const fs::path file = dir / "a file";
  std::ofstream(file) << "in the way";  // the test runs as root too: a file blocks where rights would not

  // With no folder chosen there is neither a folder nor a notice; the standard one isn't put in
  // its place here.
  EXPECT_EQ(presets::folder_or_standard(std::nullopt, standard), (std::pair<std::optional<fs::path>, std::optional<std::string>>{}));

  fs::create_directories(dir / "chosen");
  auto [used, notice] = presets::folder_or_standard(dir / "chosen", standard);
  EXPECT_EQ(used, dir / "chosen");
  EXPECT_FALSE(notice);
  EXPECT_FALSE(fs::exists(standard));  // nothing made when the chosen one works

  // The parent of this path is a regular file, so the folder can't be created and the standard one
  // is used instead.
  auto [fallback, why] = presets::folder_or_standard(file / "presets", standard);
  EXPECT_EQ(fallback, standard);
  ASSERT_TRUE(why);
  // rfind from position 0 matches only at the very start, so this is a prefix test. The reason
  // inside the brackets is left out of the comparison, and the next check picks up again at the
  // closing bracket.
  EXPECT_EQ(why->rfind("The presets folder " + (file / "presets").string() + " isn\u2019t available (creating ", 0), 0u)
      << *why;
  EXPECT_NE(why->find("). Using the standard presets folder."), std::string::npos);

  // The same folder, spelled with a trailing separator, or a standard one that fails too: nothing.
  EXPECT_EQ(presets::folder_or_standard(file / "p", (file / "p").string() + "/").first, std::nullopt);
  // Two different folders this time, both under the same plain file, so the fallback fails for the
  // same reason as the first choice.
  EXPECT_EQ(presets::folder_or_standard(file / "p", file / "q").first, std::nullopt);
}

// Fixture for the menu tests. Both the chosen and the standard folder lie inside the test's own
// directory, so saved presets land in "presets" there and can be looked at on disk.
class PresetsMenu : public SheetFixture {
 protected:
  void SetUp() override {
    open_recording_project();
    // Both folder functions are replaced before the frame below, because a frame that finds no
    // watcher starts one on the folder in use.
    presets().chosen_folder = [this] { return std::optional<fs::path>(dir / "presets"); };
    presets().standard_folder = [this] { return std::optional<fs::path>(dir / "standard presets"); };
    frame();
  }
  // Gives the editor's live state, so a test that writes save_name or rename through it changes
  // what the next frame draws.
  PresetsUi& presets() { return sheets::sheets_of(editor).presets; }
  // Looks through the access nodes of the last drawn frame, so the menu must already be open and
  // drawn. The label has to match whole, and "B" doesn't find "B  · default". It returns straight
  // after the click, since the click draws the editor again and the list being walked belongs to
  // the frame before.
  bool click_item(const std::string& label) {
    for (const ui_kit::AccessNode& n : script.host.access_nodes()) {
      if ((n.role != ui_kit::Role::MenuItem && n.role != ui_kit::Role::MenuItemCheckBox) || n.label != label) continue;
      script.click(n.rect.center(), [&](ui_kit::Ui& ui) { ui::draw_editor(editor, ui, window); });
      return true;
    }
    return false;
  }
  std::uint64_t wakes_now() {
    std::lock_guard lock(mutex);
    return wakes;
  }
  // Pass the count read before the action. Comparing with it, rather than waiting for a fresh
  // signal, also catches a wake that came before the wait began: with 3 seen and the count already
  // at 4 it returns true at once. It gives false after ten seconds without a wake.
  bool wait_for_wake(std::uint64_t seen) {
    std::unique_lock lock(mutex);
    return woken.wait_for(lock, std::chrono::seconds(10), [&] { return wakes != seen; });
  }
  // Marks follow the name: "*" for the current preset, then "!" for the default one, so a preset
  // that is both reads "A*!".
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const PresetEntry& e : presets().presets) out.push_back(e.name + (e.current ? "*" : "") + (e.is_default ? "!" : ""));
    return out;
  }
  // Opens the sheet by its command, writes the name straight into its state and presses the
  // button. The caller names the button because it reads "Save" for a new name and "Update" for a
  // listed one. A failed ASSERT in here ends only this helper, not the test that called it.
  void save_as(const std::string& typed, const std::string& button) {
    workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::SavePreset));
    ASSERT_TRUE(presets().save_name);
    *presets().save_name = typed;
    ASSERT_TRUE(click_button(button));
  }
};

TEST_F(PresetsMenu, SavingUpdatingAndRenamingFollowTheNamesRules) {
  // The spaces around the typed name are dropped on saving, and the saved preset becomes the
  // current one.
  save_as("  Intro look  ", "Save");
  EXPECT_FALSE(presets().save_name);  // closed after the save
  EXPECT_EQ(names(), std::vector<std::string>{"Intro look*"});

  // Another capitalisation of a listed name updates that preset.
  workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::SavePreset));
  EXPECT_EQ(presets().save_name, "Intro look");  // the current preset's name
  *presets().save_name = "intro LOOK";
  frame();
  frame();
  EXPECT_TRUE(has_text("A preset with this name exists; saving updates it."));
  picture("save-preset");
  ASSERT_TRUE(click_button("Update"));
  // Still one preset, so "intro LOOK" was taken as the listed "Intro look" and not added beside
  // it.
  EXPECT_EQ(presets().presets.size(), 1u);

  save_as("Outro", "Save");
  ASSERT_EQ(presets().presets.size(), 2u);

  // Renaming onto another preset's name is refused; another capitalisation of its own is fine.
  presets().rename = presets_ui::RenameState{"Outro", "INTRO look", false};
  frame();
  frame();
  EXPECT_TRUE(has_text("Another preset has this name."));
  picture("rename-preset");
  ASSERT_TRUE(click_button("Rename"));
  // A refused rename leaves the sheet open with its state, which is why the name can be corrected
  // in place and the same button pressed again.
  EXPECT_TRUE(presets().rename);
  // Covers two rules at once: the outer spaces are dropped, and "outro" is allowed although it
  // equals the preset's own old name "Outro" but for a capital.
  presets().rename->new_name = " outro ";
  ASSERT_TRUE(click_button("Rename"));
  EXPECT_FALSE(presets().rename);
  // Collected without names(), whose marks would turn a current "outro" into "outro*" and miss the
  // match.
  std::vector<std::string> listed;
  for (const PresetEntry& e : presets().presets) listed.push_back(e.name);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "outro"), listed.end());
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Renamed to \u201coutro\u201d"), titles.end());

  // The same name closes the sheet and touches nothing.
  const auto stamp = presets::folder_stamp(dir / "presets");
  presets().rename = presets_ui::RenameState{"outro", "outro", false};
  ASSERT_TRUE(click_button("Rename"));
  EXPECT_FALSE(presets().rename);
  // An equal stamp before and after shows that the folder was left as it was.
  EXPECT_EQ(presets::folder_stamp(dir / "presets"), stamp);
}

TEST_F(PresetsMenu, ApplyingIsOneUndoStepAndTheMenuFollowsTheFolder) {
  // A look with another background, saved, then the project changed back.
  const Style before = editor.project->style;
  Style other = before;
  // Adding to the project's own radius makes the two looks differ whatever it starts from, so the
  // apply and the undo can both be seen in this one value.
  other.corner_radius = before.corner_radius + 12;
  editor.project->set_style(other, "test look");
  save_as("Rounded", "Save");
  editor.project->set_style(before, "back");
  // Closes off the edits made so far, so that the single undo below takes back the applied preset
  // alone and lands on this look.
  editor.project->seal();

  // Picked from the title bar's menu (named "Presets": the project's look is
  // no longer the one saved).
  ASSERT_TRUE(click_button("Presets"));
  frame();
  const bool picked = click_item("Rounded");
  ASSERT_TRUE(picked);
  frame();
  EXPECT_EQ(editor.project->style.corner_radius, other.corner_radius);
  EXPECT_TRUE(has_text("Applied \u201cRounded\u201d"));
  ASSERT_TRUE(editor.project->undo());
  EXPECT_EQ(editor.project->style.corner_radius, before.corner_radius);

  // A preset added by another window shows up through the watch.
  count_editor_wakes();
  presets().watcher.reset();  // the next frame watches with this wake
  frame();
  ASSERT_TRUE(presets().watcher);
  // Read before the save; a wake arriving between the save and a later reading would be counted as
  // already seen, and the wait would run out.
  const std::uint64_t seen = wakes_now();
  // Written straight to the folder, past the editor, as another window would do it. The list can
  // therefore grow from one to two only by reading the folder again.
  ASSERT_TRUE(presets::save(dir / "presets", "From elsewhere", before.to_value(), std::nullopt));
  ASSERT_TRUE(wait_for_wake(seen));
  frame();
  EXPECT_EQ(presets().presets.size(), 2u);
}

TEST_F(PresetsMenu, PicturesGoneFromAPresetAreLeftOutWithAWarning) {
  // A look with its own background and camera background pictures, saved.
  auto picture_file = [&](const std::string& name) {
    // The bytes are no real picture, which is enough here because the checks look at the style's
    // choices and not at pixels. The stream is a temporary, so the file is closed before its path
    // is returned.
    std::ofstream(dir / name, std::ios::binary) << "not empty";
    return dir / name;
  };
  Style pictured = editor.project->style;
  pictured.background.choice = Background::Image{picture_file("wall.png")};
  pictured.camera.background.choice = CameraBackground::Image{picture_file("desk.png")};
  editor.project->set_style(pictured, "test look");
  save_as("Pictures", "Save");
  editor.project->set_style(Style::defaults(), "back");
  editor.project->seal();
  // Every copy of a picture named `name` gone, the preset's own included.
  auto remove_everywhere = [&](const std::string& name) {
    // Paths are gathered first and removed afterwards, because deleting entries during a recursive
    // directory walk leaves it unspecified what the iterator still visits.
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      if (e.path().filename() == name) found.push_back(e.path());
    // Without this, a name that matches no file would remove nothing and the checks after it would
    // be testing an untouched preset.
    ASSERT_FALSE(found.empty());
    for (const fs::path& f : found) fs::remove(f);
  };
  // Gives the detail line of the first toast with this title. The result is empty when there is no
  // such toast and also when the toast has no detail.
  auto toasts_of = [&](const std::string& title) {
    for (const auto& e : script.host.get<ui_kit::feedback::ToastQueue>(ui_kit::make_id("ui_kit::toasts"))->entries)
      if (e.toast.title == title) return e.toast.detail;
    return std::optional<std::string>{};
  };

  // All there: applied whole, no warning.
  presets_ui::apply(presets(), "Pictures", editor);
  frame();
  EXPECT_TRUE(std::holds_alternative<Background::Image>(editor.project->style.background.choice));
  for (const std::string& t : toast_titles()) EXPECT_EQ(t.find("is missing its"), std::string::npos) << t;

  remove_everywhere("wall.png");
  presets_ui::apply(presets(), "Pictures", editor);
  frame();
  EXPECT_FALSE(std::holds_alternative<Background::Image>(editor.project->style.background.choice));
  // Only the missing picture is dropped; the camera background, whose file is still there, is
  // applied as saved.
  EXPECT_TRUE(std::holds_alternative<CameraBackground::Image>(editor.project->style.camera.background.choice));
  EXPECT_EQ(toasts_of("\u201cPictures\u201d is missing its background picture"),
            std::optional<std::string>("It's left out until you choose another."));

  // wall.png stays gone from the step before, so now both are missing and the warning has to join
  // the two in one title.
  remove_everywhere("desk.png");
  presets_ui::apply(presets(), "Pictures", editor);
  frame();
  EXPECT_FALSE(std::holds_alternative<CameraBackground::Image>(editor.project->style.camera.background.choice));
  EXPECT_TRUE(toasts_of("\u201cPictures\u201d is missing its background picture and camera background picture"));
}

TEST_F(PresetsMenu, TheMenuOffersWhatTheCurrentPresetAllows) {
  struct Case {
    std::vector<PresetEntry> presets;
    std::vector<std::string> expect;
  };
  // An entry is its name, whether it is the default, and whether it is current: {"B", true, false}
  // gets the default mark but no Update, Rename, Export or Delete rows, which need a current
  // preset. When the current one is already the default, "Clear default" takes the place of "Make
  // … the default".
  const Case cases[] = {
      {{}, {"No presets yet", "Save current style\u2026", "Import\u2026"}},
      {{{"A", false, false}, {"B", true, false}}, {"A", "B  \u00b7 default", "Save current style\u2026", "Import\u2026"}},
      {{{"A", false, true}, {"B", true, false}},
       {"A", "B  \u00b7 default", "Save current style\u2026", "Update \u201cA\u201d", "Make \u201cA\u201d the default",
        "Rename \u201cA\u201d\u2026", "Export \u201cA\u201d\u2026", "Delete \u201cA\u201d", "Import\u2026"}},
      {{{"B", true, true}}, {"B  \u00b7 default", "Save current style\u2026", "Update \u201cB\u201d", "Clear default",
                             "Rename \u201cB\u201d\u2026", "Export \u201cB\u201d\u2026", "Delete \u201cB\u201d", "Import\u2026"}},
  };
  for (const Case& c : cases) {
    presets_ui::MenuOutputs out;
    // Only the menu is drawn in this frame, not the editor, so the menu items collected below are
    // its own.
    script.frame([&](ui_kit::Ui& ui) { (void)presets_ui::presets_menu(ui, c.presets, out); });
    std::vector<std::string> labels;
    for (const ui_kit::AccessNode& n : script.host.access_nodes())
      if (n.role == ui_kit::Role::MenuItem || n.role == ui_kit::Role::MenuItemCheckBox) labels.push_back(n.label);
    // Comparing whole lists checks the order of the rows as well, and that no extra row is
    // offered.
    EXPECT_EQ(labels, c.expect);
  }
}

// The library's current preset is the last one used anywhere; the button
// and the tick name it only while this project's look is still that preset.
TEST_F(PresetsMenu, OnlyTheProjectsOwnLookShowsAsItsPreset) {
  save_as("Intro look", "Save");
  frame();
  ASSERT_TRUE(click_button("Intro look"));
  frame();
  // Gives false for an unticked row and for a label that has no row alike.
  const auto ticked = [&](const std::string& label) {
    for (const ui_kit::AccessNode& n : script.host.access_nodes())
      if (n.role == ui_kit::Role::MenuItemCheckBox && n.label == label) return n.checked;
    return false;
  };
  EXPECT_TRUE(ticked("Intro look"));
  ASSERT_TRUE(click_button("Intro look"));  // closes the menu again
  frame();

  Style changed = editor.project->style;
  // A slight change of one value is enough for the look to stop counting as the preset's.
  changed.padding = changed.padding + 0.02f;
  editor.project->set_style(changed, "Padding");
  frame();
  EXPECT_FALSE(click_button("Intro look")) << "the button still names a look the project left";
  ASSERT_TRUE(click_button("Presets"));
  frame();
  EXPECT_FALSE(ticked("Intro look"));
}

TEST_F(PresetsMenu, TheTitleBarButtonOpensTheMenuAndExportAsksWhere) {
  save_as("Intro look", "Save");
  ASSERT_TRUE(click_button("Intro look"));  // the button carries the current preset's name
  frame();
  EXPECT_TRUE(presets().menu_open);
  EXPECT_TRUE(has_text("Save current style\u2026"));
  picture("presets-menu");

  std::vector<choosers::ChooserRequest> asked;
  // Stands in for the system's chooser: it notes the request and answers with a fixed path. It
  // refers to the local list, so it is taken out again below before that list goes away.
  choosers::set_backend([&](const choosers::ChooserRequest& r, const std::atomic<bool>&) -> choosers::ChosenPaths {
    asked.push_back(r);
    return std::vector<fs::path>{dir / "shared" / "Intro look.palvoropreset"};
  });
  fs::create_directories(dir / "shared");
  count_editor_wakes();
  const std::uint64_t seen = wakes_now();
  ASSERT_TRUE(click_item("Export \u201cIntro look\u201d\u2026"));
  ASSERT_TRUE(wait_for_wake(seen));  // the chooser answered
  frame();
  choosers::close_all();
  choosers::set_backend({});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Export the preset to\u2026");
  // An exported preset is a folder with its description inside, not a single file.
  EXPECT_TRUE(fs::exists(dir / "shared" / "Intro look.palvoropreset" / "preset.json"));

  // The menu's Import… asks for the package folder itself and brings it in.
  asked.clear();
  ASSERT_TRUE(click_button("Intro look"));
  frame();
  choosers::set_backend([&](const choosers::ChooserRequest& r, const std::atomic<bool>&) -> choosers::ChosenPaths {
    asked.push_back(r);
    return std::vector<fs::path>{dir / "shared" / "Intro look.palvoropreset"};
  });
  const std::uint64_t before_import = wakes_now();
  ASSERT_TRUE(click_item("Import\u2026"));
  ASSERT_TRUE(wait_for_wake(before_import));
  frame();
  choosers::close_all();
  choosers::set_backend({});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, choosers::ChooserKind::Folder);
  EXPECT_EQ(asked[0].title, "Import a Palvoro preset");
  {
    const auto titles = toast_titles();
    // "Intro look" is still in the library, so the imported copy gets the next free number instead
    // of replacing it.
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Imported \u201cIntro look 2\u201d"), titles.end());
  }

  // Importing it back, and importing something that is no preset.
  struct Case {
    fs::path from;
    std::string title;
  } cases[] = {
      {dir / "shared" / "Intro look.palvoropreset", "Imported \u201cIntro look 3\u201d"},
      {dir / "no such preset", "Couldn\u2019t import that preset"},
  };
  // The order counts: the first row expects 3 because the library already holds "Intro look" and
  // "Intro look 2". As each title is different, a toast left from an earlier import can't pass for
  // this one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.string());
    editor.effects.clear();
    presets_ui::import_file(presets(), c.from, editor);
    frame();
    const auto titles = toast_titles();
    // The failure message shows the last toast; the check for an empty list comes first because
    // back() on an empty vector is undefined.
    EXPECT_NE(std::find(titles.begin(), titles.end(), c.title), titles.end()) << (titles.empty() ? "" : titles.back());
  }
}

}  // namespace
}  // namespace palvoro::test
