/*
 * Checks the tray's menu, tooltip, timer label, icon and click handling, mostly as results
 * computed from a NativeStatus. app_menu::build turns the status into a tree of MenuEntry values,
 * which rows() flattens to text for whole-menu comparisons; other tests open the tree to look at
 * actions and shortcuts. status_menu::to_popup then converts that tree into popup rows and
 * collects the actions that their ids stand for. The click test goes through on_notify and reads
 * the posted action from a capture.
 */
#include "app/src/native/menu_model.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/src/native/tray.h"

namespace palvoro {
namespace {

// The menu flattened to one line per row: "label", "-" for a separator,
// "(label)" for a greyed item, "[x] label" checked, "label >" a submenu
// whose rows follow indented.
void flatten(const std::vector<MenuEntry>& entries, const std::string& indent, std::vector<std::string>& out) {
  // Rows are added depth first, so a submenu's rows stand directly below its heading and a
  // comparison also checks where they belong.
  for (const MenuEntry& e : entries) {
    if (std::holds_alternative<MenuEntry::Separator>(e.entry)) {
      out.push_back(indent + "-");
    } else if (const auto* s = std::get_if<MenuEntry::Submenu>(&e.entry)) {
      out.push_back(indent + s->label + " >");
      flatten(s->entries, indent + "  ", out);
    } else {
      const auto& it = std::get<MenuEntry::Item>(e.entry);
      // An item without an action is what makes a row greyed; there is no separate enabled flag to
      // read here.
      std::string row = it.action ? it.label : "(" + it.label + ")";
      if (it.checked) row = "[x] " + row;
      out.push_back(indent + row);
    }
  }
}

std::vector<std::string> rows(const NativeStatus& s) {
  std::vector<std::string> out;
  flatten(app_menu::build(s), "", out);
  return out;
}

TEST(TrayMenu, IdleWithNothingOptional) {
  // The Recent Projects submenu stays even when there is nothing to list: a greyed placeholder
  // takes the place of the projects, and Show All Projects… remains usable.
  const std::vector<std::string> want = {
      "New Recording…", "Speaker Notes", "-", "Projects…", "Recent Projects >", "  (No Recent Projects)", "  -",
      "  Show All Projects…", "Open Project…", "-", "Connect an Agent…", "-", "Settings…", "Permissions…",
      "Palvoro Help", "Send Feedback…", "-", "Quit Palvoro"};
  EXPECT_EQ(rows(NativeStatus{}), want);
}

TEST(TrayMenu, RecordingPausedHidesUpdatesAndGreysMarker) {
  NativeStatus s;
  s.recording = true;
  s.paused = true;
  // The update fields are filled in although no update row is expected, which shows that recording
  // hides them whatever they hold.
  s.update_version = "2.1";
  s.update_check_shown = true;
  s.update_check_enabled = true;
  s.speaker_notes = true;
  // Has three states: true gives "Resume Agents", false gives "Pause Agents", and left unset, as
  // in the idle test, there is no row at all.
  s.agents_paused = true;
  s.agent_status = "Claude is connected";
  const std::vector<std::string> want = {
      "(Recording paused)", "Stop Recording", "Resume", "(Add Marker)", "Restart Take", "Discard Recording…",
      "[x] Speaker Notes", "-", "Projects…", "Recent Projects >", "  (No Recent Projects)", "  -",
      "  Show All Projects…", "Open Project…", "-", "(Claude is connected)", "Resume Agents", "Connect an Agent…",
      "-", "Settings…", "Permissions…", "Palvoro Help", "Send Feedback…", "-", "Quit Palvoro"};
  EXPECT_EQ(rows(s), want);
}

TEST(TrayMenu, ActionsShortcutsAndOptionalRows) {
  NativeStatus s;
  s.recording = true;
  s.film_self = true;
  // Even a default Shortcut counts as set, and it must turn up on the Stop Recording row.
  s.record_shortcut = settings::Shortcut{};
  s.agents_paused = false;
  s.recent = {{"Demo & Co", "/p/Demo & Co", 2}, {"/", "/", 1}};
  const auto menu = app_menu::build(s);
  // The lookups below go by position, so a row added near the top of the recording menu shifts
  // them. std::get throws if the entry at that place is not an Item.
  const auto& title = std::get<MenuEntry::Item>(menu[0].entry);
  EXPECT_EQ(title.label, "Recording…");
  EXPECT_FALSE(title.action);
  const auto& stop = std::get<MenuEntry::Item>(menu[1].entry);
  EXPECT_EQ(stop.shortcut, settings::Shortcut{});
  // film_self adds New Recording… while a recording runs. It takes index 5, where Discard
  // Recording… stands in the paused menu above, and pushes that row to 6.
  EXPECT_EQ(std::get<MenuEntry::Item>(menu[5].entry).label, "New Recording…");
  const auto& discard = std::get<MenuEntry::Item>(menu[6].entry);
  // Discarding is sent as a shortcut press with code 3, not as an action type of its own.
  EXPECT_EQ(discard.action, Action(actions::ShortcutPressed{3}));
  const auto r = rows(s);
  EXPECT_NE(std::find(r.begin(), r.end(), "Pause Agents"), r.end());
  // Recent projects carry their path and kind; "&" stays a plain character.
  for (const MenuEntry& e : menu)
    if (const auto* sub = std::get_if<MenuEntry::Submenu>(&e.entry)) {
      const auto& first = std::get<MenuEntry::Item>(sub->entries[0].entry);
      EXPECT_EQ(first.label, "Demo & Co");
      EXPECT_EQ(first.action, Action(actions::OpenRecent{"/p/Demo & Co", 2}));
      EXPECT_EQ(std::get<MenuEntry::Item>(sub->entries[1].entry).label, "/");
    }
}

TEST(TrayMenu, UpdateRowsWhenIdle) {
  NativeStatus s;
  s.update_check_shown = true;
  s.update_version = "3.0";
  const auto r = rows(s);
  EXPECT_NE(std::find(r.begin(), r.end(), "(Check for Updates…)"), r.end());
  EXPECT_NE(std::find(r.begin(), r.end(), "Restart to Update (3.0)"), r.end());
  // The same status is reused with recording switched on, so the update row that was just found
  // must now vanish although update_version is still set.
  s.recording = true;
  s.film_self = false;
  const auto rec = rows(s);
  EXPECT_EQ(std::find(rec.begin(), rec.end(), "New Recording…"), rec.end());
  EXPECT_EQ(std::find(rec.begin(), rec.end(), "Restart to Update (3.0)"), rec.end());
}

TEST(TrayTooltip, TextAndIconState) {
  struct Case {
    bool recording;
    bool paused;
    double elapsed;
    const char* text;
    std::uint8_t icon;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Elapsed time is cut down to whole seconds (59.9 gives 0:59), and hours appear from 3600 on:
  // 7329 = 2 × 3600 + 2 × 60 + 9 gives 2:02:09. Negative and NaN values count as 0. 1e30 is held
  // at the largest unsigned 64-bit number, 18446744073709551615 seconds, which is 5124095576030431
  // hours and 15 seconds. When idle the time is ignored.
  const Case cases[] = {
      {false, false, 99, "Palvoro", status_menu::kIdle},
      {true, false, 59.9, "Palvoro: recording 0:59", status_menu::kRecording},
      {true, false, 65, "Palvoro: recording 1:05", status_menu::kRecording},
      {true, false, 3599, "Palvoro: recording 59:59", status_menu::kRecording},
      {true, false, 3600, "Palvoro: recording 1:00:00", status_menu::kRecording},
      {true, true, 65, "Palvoro: paused at 1:05", status_menu::kPaused},
      {true, true, 7329, "Palvoro: paused at 2:02:09", status_menu::kPaused},
      {true, false, -4, "Palvoro: recording 0:00", status_menu::kRecording},
      {true, false, nan, "Palvoro: recording 0:00", status_menu::kRecording},
      {true, false, 1e30, "Palvoro: recording 5124095576030431:00:15", status_menu::kRecording},
  };
  for (const Case& c : cases) {
    // menu_bar_timer keeps its default here; the expected texts rely on that being on.
    NativeStatus s;
    s.recording = c.recording;
    s.paused = c.paused;
    s.elapsed = c.elapsed;
    const auto [text, icon] = status_menu::tooltip_for(s);
    EXPECT_EQ(text, c.text) << c.elapsed;
    EXPECT_EQ(icon, c.icon) << c.elapsed;
  }
}

TEST(TrayTooltip, TheTimerFollowsItsSettingInTheTooltipAndTheLabel) {
  struct Case {
    bool recording, paused, timer;
    const char* tooltip;
    const char* label;
  };
  // Switching the timer off removes the time but keeps the state in the tooltip. The label holds
  // nothing except the time, so it is empty then, and also when idle.
  const Case cases[] = {
      {false, false, true, "Palvoro", ""},
      {true, false, true, "Palvoro: recording 1:05", "1:05"},
      {true, true, true, "Palvoro: paused at 1:05", "1:05"},
      {true, false, false, "Palvoro: recording", ""},
      {true, true, false, "Palvoro: paused", ""},
  };
  for (const Case& c : cases) {
    NativeStatus s;
    s.recording = c.recording;
    s.paused = c.paused;
    s.menu_bar_timer = c.timer;
    s.elapsed = 65;
    EXPECT_EQ(status_menu::tooltip_for(s).first, c.tooltip);
    EXPECT_EQ(status_menu::label_for(s), c.label);
  }
}

TEST(TrayTooltip, CutAt127Utf16Units) {
  EXPECT_EQ(status_menu::cut_utf16(std::string(200, 'a'), 127), std::string(127, 'a'));
  // "é" is one unit in two bytes; an emoji is two units (a surrogate pair)
  // and is left out whole when only one unit is left.
  std::string accents;
  for (int i = 0; i < 130; ++i) accents += "é";
  // size() counts bytes: 127 characters of two bytes each make 254, so a cut by bytes would fail
  // here.
  EXPECT_EQ(status_menu::cut_utf16(accents, 127).size(), 127u * 2);
  const std::string emoji = "😀";
  EXPECT_EQ(status_menu::cut_utf16(std::string(126, 'a') + emoji, 127), std::string(126, 'a'));
  // 125 letters plus the pair fill exactly 127 units, so the emoji stays and only the "b" is
  // dropped.
  EXPECT_EQ(status_menu::cut_utf16(std::string(125, 'a') + emoji + "b", 127), std::string(125, 'a') + emoji);
  EXPECT_EQ(status_menu::cut_utf16("short", 127), "short");
}

TEST(TrayIconPixels, DrawnAtEachSizeOnItsSixteenUnitSquare) {
  // Sizes below 16 and above 256 are clamped; the glyph's square spans
  // units 1 to 15, so the corner pixel stays clear at every size and the
  // middle is solid.
  for (const std::uint32_t asked : {8u, 16u, 20u, 22u, 48u, 300u}) {
    SCOPED_TRACE(asked);
    // Repeats the expected clamping to know the real side length: 8 becomes 16 and 300 becomes
    // 256.
    const std::uint32_t size = std::clamp(asked, 16u, 256u);
    const auto px = status_menu::icon_pixels(0, asked);
    // Must stop the test on failure, because the offsets below would read past a shorter buffer.
    // Each pixel takes four bytes, with red first and alpha last.
    ASSERT_EQ(px.size(), std::size_t(size) * size * 4);
    EXPECT_EQ(px[3], 0) << "corner";
    // Halfway down and a quarter across, which is inside the square but left of the triangle. At
    // size 16 that is (8 × 16 + 4) × 4 = byte 528.
    const std::size_t mid = (std::size_t(size / 2) * size + size / 4) * 4;
    EXPECT_EQ(px[mid + 3], 255) << "inside the rounded square";
    EXPECT_EQ(px[mid], 0xFF) << "the square is orange";
    // The mark's dark play triangle sits on the middle of the square.
    const std::size_t centre = (std::size_t(size / 2) * size + size / 2) * 4;
    // A low red value tells the dark triangle from the orange around it, whose red is 0xFF.
    EXPECT_LT(px[centre], 0x40) << "the triangle";
    EXPECT_EQ(px[centre + 3], 255);
  }
}

TEST(TrayMenuRows, GreyedItemsGetNoIdAndIdsRunAcrossSubmenus) {
  NativeStatus s;
  s.recent = {{"a", "/a", 0}};
  std::vector<Action> chosen;
  // Fills `chosen` with the actions in the order ids are given out. Ids start at 1 because 0 marks
  // a row that cannot be chosen, so id n belongs to chosen[n - 1].
  const auto rows = status_menu::to_popup(app_menu::build(s), chosen);
  EXPECT_EQ(rows[0].label, "New Recording…");
  EXPECT_EQ(rows[0].id, 1u);
  EXPECT_EQ(chosen[0], Action(actions::NewRecording{}));
  // Index 4 counts the separator after Speaker Notes, which takes a place among the rows but uses
  // up no id.
  const auto& recent = rows[4];
  // Stops the test if the row is not a submenu, since children[0] would then not exist.
  ASSERT_EQ(recent.kind, popup_menu::Entry::Kind::Submenu);
  EXPECT_EQ(recent.children[0].id, 4u);  // after New Recording, Speaker Notes, Projects
  EXPECT_EQ(chosen[3], Action(actions::OpenRecent{"/a", 0}));
  for (const auto& r : rows) {
    if (r.kind == popup_menu::Entry::Kind::Item) {
      EXPECT_EQ(r.enabled, r.id != 0) << r.label;
    }
  }
}

TEST(TrayClicks, IdleClickPostsNewRecordingWithoutMenu) {
  // Has to exist before on_notify runs, so that the posted action lands in it.
  actions::Capture capture;
  status_menu::on_notify(1, status_menu::pack_point(10, 10));
  EXPECT_EQ(capture.take(), std::vector<Action>{actions::NewRecording{}});
  // The click acts directly, so no popup may be left open by it.
  EXPECT_FALSE(popup_menu::is_open());
}

}  // namespace
}  // namespace palvoro
