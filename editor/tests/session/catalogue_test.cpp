// The command catalogue read the way the palette, menus and agents read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "editor/src/common/icon_catalogue.h"
#include "editor/src/session/catalogue.h"
#include "base/src/ascii_case.h"
#include "base/src/unicode.h"
#include "editor/src/session/settings_search.h"
#include "ui-kit/src/widgets/command_palette.h"

namespace palvoro {
namespace {

using ui_kit::Key;

std::string id_of(EditorCommand c) { return commands::describe(c).id; }

// Every command's icon is a glyph the icon font has, and what the Add menu
// lists shows one of its own kind, not its group's.
TEST(Catalogue, IconsAreTheFontsAndTheAddMenuEntriesDiffer) {
  const auto font = pieces::icon_catalogue();
  // Without the font package there is nothing to compare against, so the test is skipped rather
  // than failed.
  if (font.empty()) GTEST_SKIP() << "the build found no icon font package";
  std::set<char32_t> glyphs;
  for (const pieces::IconName& n : font) glyphs.insert(n.glyph);
  for (EditorCommand c : commands::all(true)) {
    const CommandInfo info = commands::describe(c);
    std::size_t at = 0;
    // The icon is UTF-8 text; decoding its first code point gives a value that can be looked up
    // among the font's glyphs.
    const char32_t g = unicode::next_code_point(info.icon, at);
    EXPECT_TRUE(glyphs.count(g)) << info.id << " has an icon the font lacks: U+" << std::hex << std::uint32_t(g);
  }
  // The set holds views, so the icon text must outlive the temporary CommandInfo it is read from.
  std::set<std::string_view> seen;
  for (const char* id : {"add-zoom", "add-note", "add-callouts", "add-loupe", "record-yourself", "present-deck",
                         "add-mask", "add-highlight", "add-slide", "add-video", "add-hold", "add-marker", "tidy-up"}) {
    const auto c = commands::find(id, true);
    ASSERT_TRUE(c) << id;
    // insert reports false when an earlier command in the list already brought the same glyph.
    EXPECT_TRUE(seen.insert(commands::describe(*c).icon).second) << id << " shares its icon";
  }
}

TEST(Catalogue, ListsEveryCommandOnceWithItsOwnIdAndTitle) {
  const auto with_demos = commands::all(true);
  const auto without = commands::all(false);
  // The two lists differ by a single entry, export-demo. A new command changes both counts, and
  // the palette's count further down as well.
  EXPECT_EQ(with_demos.size(), 169u);
  EXPECT_EQ(without.size(), 168u);
  std::set<std::string> ids;
  for (EditorCommand c : with_demos) {
    const CommandInfo info = commands::describe(c);
    EXPECT_FALSE(info.id.empty());
    EXPECT_FALSE(info.title.empty()) << info.id;
    EXPECT_FALSE(info.group.empty()) << info.id;
    // Three bytes are one UTF-8 code point between U+0800 and U+FFFF, so an empty icon or one of
    // plain ASCII letters fails here.
    EXPECT_EQ(info.icon.size(), 3u) << info.id;
    EXPECT_TRUE(ids.insert(info.id).second) << "twice: " << info.id;
    // The packed value comes back as the same command.
    EXPECT_EQ(EditorCommand::from_value(c.value()), c);
  }
  EXPECT_EQ(id_of(with_demos.front()), "play");
  EXPECT_EQ(id_of(with_demos.back()), "connect-agent");
  // Index 169 - 26 = 143. This pins where the last 26 entries begin, so a command inserted after
  // blade shows up as a failure here.
  EXPECT_EQ(id_of(with_demos[with_demos.size() - 26]), "blade");
  // Without demos the entry stays described but leaves the list.
  EXPECT_FALSE(commands::find("export-demo", false));
  EXPECT_TRUE(commands::find("export-demo", true));
  // Describing a command takes no demo flag, unlike finding it by id.
  EXPECT_EQ(id_of(EditorCommand::of(CommandTag::ExportDemo)), "export-demo");
  // A number that no command packs to gives an empty result and not some default command.
  EXPECT_FALSE(EditorCommand::from_value(144));
}

TEST(Catalogue, DescribesEntriesAndParametricCommands) {
  struct Case {
    EditorCommand command;
    std::string id, title, group;
    std::optional<ui_kit::Shortcut> shortcut;
  };
  // The flags come in the order command, shift, alt, so chord(Key::Z, true, true) is command and
  // shift with Z.
  auto chord = [](Key k, bool command = false, bool shift = false, bool alt = false) {
    ui_kit::Shortcut s;
    s.key = k;
    s.command = command;
    s.shift = shift;
    s.alt = alt;
    return s;
  };
  // The listed zoom amounts grow by 0.2 a level: 1.4 at 3, 2.0 at 6 and 2.6 at the top, 9. Level 0
  // shows 2.0 as level 6 does. An empty last field means the command has no shortcut.
  const Case cases[] = {
      {EditorCommand::of(CommandTag::Play), "play", "Play / Pause", "Playback", chord(Key::Space)},
      {EditorCommand::of(CommandTag::Redo), "redo", "Redo", "Edit", chord(Key::Z, true, true)},
      {EditorCommand::of(CommandTag::SaveAs), "save-as", "Save project as…", "File", chord(Key::S, true, true, true)},
      {EditorCommand::of(CommandTag::ZoomLevel, 0), "zoom-level-0", "Zoom level 2.0×", "Zoom", chord(Key::Num0)},
      {EditorCommand::of(CommandTag::ZoomLevel, 3), "zoom-level-3", "Zoom level 1.4×", "Zoom", chord(Key::Num3)},
      {EditorCommand::of(CommandTag::ZoomLevel, 6), "zoom-level-6", "Zoom level 2.0×", "Zoom", chord(Key::Num6)},
      // Past the range: the id keeps the payload, the amount and key the top.
      {EditorCommand::of(CommandTag::ZoomLevel, 12), "zoom-level-12", "Zoom level 2.6×", "Zoom", chord(Key::Num9)},
      {EditorCommand::of(CommandTag::CameraLayout, 2), "layout-split-screen", "Camera layout: Side by side", "Camera", {}},
      {EditorCommand::of(CommandTag::CameraLayout, 7), "layout-camera-only", "Camera layout: Full screen", "Camera", {}},
      {EditorCommand::of(CommandTag::PreviewResolution, 1), "preview-half", "Preview resolution: Half", "Timeline", {}},
      {EditorCommand::of(CommandTag::InspectorTab, 0), "tab-parts", "Show Parts", "Inspector", chord(Key::Num1, true)},
      {EditorCommand::of(CommandTag::InspectorTab, 12), "tab-callouts", "Show Callouts", "Inspector",
       chord(Key::Num9, true)},
      {EditorCommand::menu(MenuCommand::PreviewSize, 7), "preview-size-50", "Preview size: 50 %", "Playback", {}},
      {EditorCommand::menu(MenuCommand::DeleteProject), "delete-project", "Move project to Trash…", "File",
       chord(Key::Backspace, true)},
      {EditorCommand::menu(MenuCommand::ConnectAgent), "connect-agent", "Connect Agent…", "Window", {}},
  };
  for (const Case& c : cases) {
    const CommandInfo info = commands::describe(c.command);
    EXPECT_EQ(info.id, c.id);
    EXPECT_EQ(info.title, c.title) << c.id;
    EXPECT_EQ(info.group, c.group) << c.id;
    // The whole shortcut is compared, so a missing or an extra modifier fails as much as a wrong
    // key.
    EXPECT_EQ(info.shortcut, c.shortcut) << c.id;
  }
  // The file manager wording replaces the other platform's.
  EXPECT_EQ(commands::describe(EditorCommand::of(CommandTag::RevealProject)).title.find("Finder"), std::string::npos);
}

TEST(Catalogue, PlainShortcutsAreBareKeysWithShiftOrAltAtMost) {
  // For example, play is the bare space key and counts as plain, while delete-project is backspace
  // with command and does not.
  const std::pair<std::string, bool> cases[] = {
      {"play", true},         {"second-back", true},      {"clear-marks", true},   {"blade", true},
      {"volume-lines", true}, {"place-zoom", true},       {"crop-mode", true},     {"preview-bigger", true},
      {"preview-sharper", true}, {"undo", false},         {"copy-callout-style", false}, {"loop", false},
      {"delete-project", false}, {"open-last-project", false}, {"shortcuts-guide", false},
      {"editor-settings", false},
  };
  for (const auto& [id, plain] : cases) {
    // Each id must resolve first, so a renamed command fails with its id instead of passing as
    // "not plain".
    const auto c = commands::find(id, true);
    ASSERT_TRUE(c) << id;
    EXPECT_EQ(commands::has_plain_shortcut(*c), plain) << id;
  }
}

TEST(Catalogue, PaletteHoldsTheCommandsThenTheSettingsAndAnswersChoices) {
  auto palette = ui_kit::command_palette::make();
  // An entry from before the fill; the check that the first entry is "play" shows that filling
  // replaces the list and does not add to it.
  ui_kit::command_palette::push(palette, {"stale", "Stale", {}, {}, {}, {}, {}});
  commands::fill_palette(palette, false);
  // 166 is the 168 commands without demos less two merged rows, one for the parts list and one for
  // the 2.0× zoom. The settings follow, so the first of them sits at index 166.
  ASSERT_EQ(palette.entries.size(), 166u + settings_search::table().size());
  EXPECT_EQ(palette.entries.front().id, "play");
  EXPECT_EQ(palette.entries[166].id, "setting:0");
  // The field says that settings are found here too.
  EXPECT_EQ(palette.placeholder, "Search actions and settings\u2026");
  // No title is listed twice, whatever its case: the parts list and the
  // inspector's Parts tab are one row, found by either's words, with the
  // tab's shortcut (and the two keys that both zoom to 2.0× are one row).
  std::set<std::string> titles;
  // Only the command rows are compared. Lower case makes "Show Parts" and "Show parts" count as
  // the same title.
  for (std::size_t i = 0; i < 166; ++i)
    EXPECT_TRUE(titles.insert(unicode::ascii_lower(palette.entries[i].title)).second) << palette.entries[i].title;
  // One word belongs to the parts list and the other to the inspector tab; both must lead to the
  // merged row.
  for (const char* words : {"retake", "inspector"}) {
    const auto parts = ui_kit::command_palette::filter(words, palette.entries);
    ASSERT_FALSE(parts.empty()) << words;
    const bool listed = std::any_of(parts.begin(), parts.end(), [&](const auto& r) {
      // A filter result carries an index into palette.entries, not the entry itself.
      return palette.entries[r.entry].title == "Show parts";
    });
    EXPECT_TRUE(listed) << words;
  }
  const auto parts_row = std::find_if(palette.entries.begin(), palette.entries.end(),
                                      [](const auto& e) { return e.title == "Show parts"; });
  ASSERT_NE(parts_row, palette.entries.end());
  ASSERT_TRUE(parts_row->shortcut);
  // Command with 1 is the shortcut of inspector tab 0 in the table of the test above.
  EXPECT_EQ(parts_row->shortcut->key, Key::Num1);
  EXPECT_TRUE(parts_row->shortcut->command);
  // The merged row borrows the tab's shortcut but runs the parts list's command, Takes.
  EXPECT_EQ(commands::palette_choice(parts_row->id, false).command, EditorCommand::of(CommandTag::Takes));
  // "zip" finds the project ZIP through its search words.
  const auto found = ui_kit::command_palette::filter("zip", palette.entries);
  ASSERT_FALSE(found.empty());
  // The first result is checked, so the ranking matters here and not just the match.
  EXPECT_EQ(palette.entries[found.front().entry].title, "Copy project as ZIP");

  // Rows 0 to 67 are valid and 68 is one past the end. A single leading plus is accepted, as in
  // "+5" for row 5, but a minus sign, a second plus, letters or no digits at all give no row.
  const std::pair<std::string, std::optional<std::size_t>> settings[] = {
      {"setting:0", 0}, {"setting:67", 67}, {"setting:+5", 5}, {"setting:68", {}}, {"setting:-1", {}},
      {"setting:+", {}}, {"setting:x", {}}, {"setting:", {}},  {"setting:++5", {}}, {"nonsense", {}},
  };
  for (const auto& [id, row] : settings) {
    const auto choice = commands::palette_choice(id, false);
    EXPECT_EQ(choice.setting_row, row) << id;
    // A settings id, valid or not, must never be taken for a command as well.
    EXPECT_FALSE(choice.command) << id;
  }
  EXPECT_EQ(commands::palette_choice("split", false).command, EditorCommand::of(CommandTag::Split));
  EXPECT_FALSE(commands::palette_choice("Split", false).command);  // case matters
}

}  // namespace
}  // namespace palvoro
