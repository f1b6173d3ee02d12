/*
 * Drives the settings screen and its row and section widgets without a window, and checks what
 * came out of it. A test sets input, settings or the page on a Screen (or on the smaller Card for
 * bare widgets), draws frames, then reads back the drawn shapes and the described nodes. Lookups
 * answer from the last frame drawn, so a frame has to come before a lookup, and a position or id
 * is taken out before the next frame. Input stays set until the test clears it, which is why keys
 * and scrolling are emptied after the frame that uses them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/src/ui/settings_view/rows.h"
#include "app/src/ui/settings_view/settings_view.h"
#include "app/tests/ui/settings_view/screen_fixture.h"
#include "base/testing/testing.h"
#include "platform/src/screen/screen_grabber.h"

namespace palvoro::settings_view {
namespace {

using testing::Screen;
using ui_kit::Role;

TEST(SettingsScreen, OpensAtAGivenPageAndSwitchesInTheSameFrame) {
  EXPECT_EQ(SettingsView::create().page, SettingsPage::General);
  EXPECT_EQ(SettingsView::create(SettingsPage::Storage).page, SettingsPage::Storage);
  Screen sc;
  sc.frame();
  // The page's subtitle stands in for the whole page: it is matched as one exact text, so a
  // changed wording fails here too.
  EXPECT_TRUE(sc.shows("How Palvoro starts, and the look new projects begin with."));
  // Eight pages in order; the shown one is selected.
  std::vector<std::string> names;
  for (const auto& n : sc.s.host.access_nodes())
    if (n.role == Role::Tab) names.push_back(n.label);
  EXPECT_EQ(names, (std::vector<std::string>{"General", "Recording", "AI voice", "Agents", "Sharing", "Shortcuts", "Storage",
                                             "About"}));
  EXPECT_TRUE(sc.node("General", Role::Tab)->selected);
  // Clicking the page already shown changes nothing; another page shows at once.
  sc.click(sc.node("General", Role::Tab)->rect.center());
  EXPECT_EQ(sc.view.page, SettingsPage::General);
  // The position is copied because the next frames describe the screen anew.
  ui_kit::Vec2 at = sc.node("Storage", Role::Tab)->rect.center();
  // Done by hand instead of with click(), which would draw a frame between moving and pressing;
  // here the pointer arrives and presses in the same frame.
  sc.s.in.pointer = at;
  sc.s.in.primary_down = true;
  sc.frame();
  sc.s.in.primary_down = false;
  sc.frame();  // the release frame already draws the new page
  EXPECT_EQ(sc.view.page, SettingsPage::Storage);
  EXPECT_TRUE(sc.shows("Where your recordings are saved, and the room they take."));
  EXPECT_TRUE(sc.shows("Recordings folder"));
  // The last frame is the release that switched the page, so switching by itself asks nothing of
  // the application, not even a save.
  EXPECT_TRUE(sc.last.empty());
}

TEST(SettingsScreen, SidebarSeparatorStandsBeforeAboutAndTheVersionSitsAtTheBottom) {
  // Two heights show that the version follows the bottom edge (its centre is expected near 558 and
  // 878) while the gap before About stays the same.
  for (float height : {580.0f, 900.0f}) {
    Screen sc({780, height});
    sc.frame();
    const ui_kit::Shape* version = sc.text("Version 0.3.3");
    ASSERT_NE(version, nullptr);
    EXPECT_NEAR(version->rect.center().y, height - 22, 1.5);
    float storage = sc.node("Storage", Role::Tab)->rect.max.y, about = sc.node("About", Role::Tab)->rect.min.y;
    int lines = 0;
    // A line counts when it lies wholly between the bottom of Storage and the top of About, which
    // leaves out dividers elsewhere unless they fall in that band.
    for (const auto& sh : sc.s.host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Line && sh.rect.min.y > storage && sh.rect.max.y < about) ++lines;
    EXPECT_EQ(lines, 1);
    // The gap comes to exactly 19 points, whatever the height of the window.
    EXPECT_EQ(about - storage, 2 + 8 + 1 + 8);
  }
}

// Tab through a page taller than the window: each control the focus moves
// to is scrolled into sight, the way down and back up with Shift+Tab.
TEST(SettingsScreen, TabScrollsTheFocusedRowIntoView) {
  Screen sc({780, 580});
  sc.view.page = SettingsPage::Recording;
  sc.frame();
  // Counts focused controls that start below the window's bottom edge, over both passes.
  int below_the_fold = 0;
  for (bool back : {false, true}) {
    for (int i = 0; i < 40; ++i) {
      // The second field is Shift, so the first pass goes forward and the second back.
      sc.s.in.keys.push_back({ui_kit::Key::Tab, back});
      sc.frame();
      // Without clearing the key, the next two frames would move the focus again; they are there
      // to let the scroll catch up with the focus.
      sc.s.in.keys.clear();
      sc.frame();
      sc.frame();
      const ui_kit::AccessNode* focused = nullptr;
      for (const auto& n : sc.s.host.access_nodes())
        if (n.focused) focused = &n;
      // The sidebar's pages and the header's Back stay where they are.
      if (!focused || focused->rect.center().x < 220 || focused->label == "Back") continue;
      SCOPED_TRACE(focused->label);
      below_the_fold += focused->rect.min.y > 580;
      // The page area starts at 78, under the header, so a control scrolled too far up would be
      // hidden behind it.
      EXPECT_GE(focused->rect.min.y, 78) << "above the page";
      EXPECT_LE(focused->rect.max.y, 580) << "below the window";
    }
  }
  EXPECT_EQ(below_the_fold, 0);
}

TEST(SettingsScreen, EachPageKeepsItsOwnScroll) {
  // How far a page's rows have moved up from where they stand unscrolled.
  const auto top = [](const Screen& sc, std::string_view row) {
    // nodes() leaves out a title that labels another node, so the first hit is the row's control.
    // A missing row gives NaN, which equals nothing and so cannot pass an equality check.
    const auto found = sc.nodes(row);
    return found.empty() ? std::nanf("") : found.front()->rect.min.y;
  };
  Screen sc({780, 580});
  sc.view.page = SettingsPage::Recording;
  sc.frame();
  const float countdown = top(sc, "Countdown");
  sc.view.page = SettingsPage::General;
  sc.frame();
  const float cursor = top(sc, "Cursor");
  ASSERT_FALSE(std::isnan(cursor) || std::isnan(countdown));
  // Positive when the rows have moved up: a control that stood at 400 and now stands at 160 gives
  // 240.
  const auto scrolled = [&] { return cursor - top(sc, "Cursor"); };
  // Over the page, to the right of the sidebar and below the header, so that the page is what
  // scrolls.
  sc.s.in.pointer = {500, 400};
  sc.s.in.scroll = {0, -300};
  sc.frame();
  sc.s.in.scroll = {};
  sc.frame();
  const float general = scrolled();
  EXPECT_GT(general, 100);
  // The header stays put while the page scrolls under it.
  const ui_kit::Shape* title = nullptr;
  // "General" is also the name of a tab, so the bold face is asked for as well; if several texts
  // match, the last one drawn is taken.
  for (const auto& sh : sc.s.host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Text && sh.text == "General" && sh.font.family == ui_kit::FontFamily::Bold) title = &sh;
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(title->rect.center().y, 32, 2);
  sc.view.page = SettingsPage::Recording;
  sc.frame();
  // Recording was never scrolled, so its row must stand exactly where it first did, although
  // General has moved in between.
  EXPECT_EQ(top(sc, "Countdown"), countdown);
  sc.view.page = SettingsPage::General;
  sc.frame();
  EXPECT_EQ(scrolled(), general);
  // Scrolling far past the end stops at the end.
  sc.s.in.scroll = {0, -100000};
  sc.frame();
  sc.s.in.scroll = {};
  sc.frame();
  const float end = scrolled();
  // Of the 100000 points asked for, fewer than 2000 are taken; the next check shows that the page
  // did move on from its earlier place.
  EXPECT_LT(end, 2000);
  EXPECT_GT(end, general);
}

TEST(SettingsScreen, ManyChangesInOneFrameAskForOneSave) {
  Screen sc;
  sc.view.page = SettingsPage::Recording;
  sc.frame();
  // Focus one switch with the keyboard, then in one frame toggle it with
  // Space and click another one.
  const ui_kit::AccessNode* icons = sc.node("Hide desktop icons", Role::Toggle);
  const ui_kit::AccessNode* warn = sc.node("Warn about a large pointer", Role::Toggle);
  ASSERT_TRUE(icons && warn);
  // The focus is asked for before a frame is drawn, so that it is in place when Space arrives two
  // frames later.
  sc.s.host.request_focus(icons->id);
  ui_kit::Vec2 at = warn->rect.center();
  sc.frame();
  sc.s.in.pointer = at;
  sc.s.in.primary_down = true;
  sc.frame();
  sc.s.in.primary_down = false;
  // Space comes in the same frame as the pointer's release, so both switches change within one
  // draw.
  sc.s.in.keys.push_back({ui_kit::Key::Space});
  sc.frame();
  EXPECT_TRUE(sc.settings.hide_desktop_icons);
  EXPECT_FALSE(sc.settings.warn_cursor_size);
  // One request covers both changes, since the settings record already holds the two new values.
  EXPECT_EQ(sc.count(sc.last, RequestKind::SettingsChanged), 1);
  // Requests with a payload stay apart when they differ.
  RequestList list;
  add_once(list, SettingsRequest::of(RequestKind::SettingsChanged));
  add_once(list, SettingsRequest::of(RequestKind::SettingsChanged));
  // The links are pushed straight on, while add_once dropped the second SettingsChanged: 1 + 2 =
  // 3.
  list.push_back(SettingsRequest::open_link("https://a"));
  list.push_back(SettingsRequest::open_link("https://b"));
  EXPECT_EQ(list.size(), 3u);
}

// Where the desktop draws its icons into the pictures it hands over
// (Wayland), the switch's hint says they cannot be hidden there.
TEST(SettingsScreen, HideDesktopIconsSaysWhereTheDesktopKeepsThem) {
  for (const bool wayland : {false, true}) {
    SCOPED_TRACE(wayland ? "Wayland" : "X");
    test::ScopedEnv session("XDG_SESSION_TYPE", std::string(wayland ? "wayland" : "x11"));
    // Unset, so that the session type above decides and a Wayland display on the machine running
    // the test does not.
    test::ScopedEnv display("WAYLAND_DISPLAY", std::nullopt);
    Screen sc;
    sc.view.page = SettingsPage::Recording;
    sc.frame();
    ASSERT_TRUE(sc.node("Hide desktop icons", Role::Toggle));
    std::string hint;
    // A wrapped hint is drawn as several texts. Collecting starts at the one that opens the
    // sentence and joins those after it with single spaces until the full length is reached; if no
    // text opens it, the hint stays empty, as expected under X.
    for (const ui_kit::Shape& sh : sc.s.host.shapes()) {
      if (sh.kind == ui_kit::ShapeKind::Text && (sh.text.rfind("Not on this desktop", 0) == 0 || !hint.empty()) &&
          hint.size() < platform::screen::kDesktopIconsStayHere.size()) {
        hint += (hint.empty() ? "" : " ") + sh.text;
      }
    }
    EXPECT_EQ(hint, wayland ? std::string(platform::screen::kDesktopIconsStayHere) : std::string());
    EXPECT_EQ(sc.shows("A clean desktop while you record."), !wayland);
  }
}

TEST(SettingsScreen, ValuesOutOfRangeAreRepairedBeforeDrawing) {
  Screen sc;
  sc.view.page = SettingsPage::Recording;
  sc.settings.speaker_notes = true;
  // NaN needs a case of its own, because comparing it with a lower or an upper limit is false both
  // times.
  sc.settings.prompter.voice_wpm = std::nan("");
  sc.settings.prompter.follow_voice = true;
  sc.settings.prompter.font_size = 1e9;
  sc.settings.countdown_secs = 0;
  sc.settings.fps = 0;
  sc.frame();
  // Repairing the drawn settings once more must change nothing, which shows that drawing wrote the
  // repaired values back into the caller's record.
  settings::Settings fixed = settings::Settings::repair(sc.settings);
  EXPECT_EQ(fixed, sc.settings);
  EXPECT_TRUE(std::isfinite(sc.settings.prompter.voice_wpm));
  EXPECT_LE(sc.settings.prompter.font_size, 56);
  // A page index from nowhere shows General.
  sc.view.page = SettingsPage(200);
  sc.frame();
  // The view itself is corrected, not just what is drawn, so later frames start from a real page.
  EXPECT_EQ(sc.view.page, SettingsPage::General);
}

// Rows and sections, measured in a bare card body.
struct Card {
  ui_kit::testing::HostScript s;
  Card() { ui_kit::install_with(s.host, ui_kit::Theme{}, true); }
  template <class F>
  void frame(F&& body) {
    s.frame([&](ui_kit::Ui& ui) {
      // The body spans x from 100 to 632 and y from 50 to 1050; the positions expected in the
      // tests below are counted from these edges.
      ui_kit::Ui col = ui.child(ui_kit::Rect::from_size({100, 50}, {532, 1000}));
      body(col);
    });
  }
};

TEST(SettingRows, DividersHeightsAndIndents) {
  Card c;
  bool a = false, b = true;
  std::vector<ui_kit::Rect> lines;
  c.frame([&](ui_kit::Ui& ui) {
    RowList rows = begin_rows(ui);
    toggle_row(rows, "First", std::nullopt, a);
    toggle_row(rows, "Second", "A hint that is long enough to wrap onto a second line in the label column, and then some more.", b);
    indented_toggle_row(rows, "Third", std::nullopt, a);
  });
  for (const auto& sh : c.s.host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Line) lines.push_back(sh.rect);
  // Three rows give two dividers, each belonging to the row beneath it.
  ASSERT_EQ(lines.size(), 2u);  // none above the first row
  EXPECT_EQ(lines[0].min.x, 100 + 16);
  // The divider above an indented row is indented with it: 16 + 18 = 34.
  EXPECT_EQ(lines[1].min.x, 100 + 34);
  EXPECT_EQ(lines[0].max.x, 632);
  // The first row is 50 high; a two-line hint makes the second taller.
  EXPECT_EQ(lines[0].min.y, 50 + 50 + 0.5f);
  // From one divider to the next is the row plus the divider's own point, so dividers at 100.5 and
  // 171.5 would mean a row 70 high.
  float second = lines[1].min.y - lines[0].min.y - 1;
  EXPECT_GT(second, 50);
  // Controls of plain and indented rows line up at the right edge.
  const ui_kit::AccessNode* first = c.s.host.find_access("First");
  const ui_kit::AccessNode* third = c.s.host.find_access("Third");
  ASSERT_TRUE(first && third);
  EXPECT_EQ(first->rect.max.x, 632 - 16);
  // Indenting moves the title but not the switch, which ends at 616 in both rows.
  EXPECT_EQ(third->rect.max.x, first->rect.max.x);
  EXPECT_EQ(first->role, Role::Toggle);
}

TEST(SettingRows, AnIndentedTitleWrapsEighteenPointsEarlier) {
  Card c;
  std::string title = "A title long enough that it wraps inside the label column of the row";
  bool v = false;
  float plain_w = 0, indented_w = 0;
  c.frame([&](ui_kit::Ui& ui) {
    RowList rows = begin_rows(ui);
    toggle_row(rows, title, std::nullopt, v);
    indented_toggle_row(rows, title, std::nullopt, v);
  });
  std::vector<const ui_kit::Shape*> texts;
  for (const auto& sh : c.s.host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Text && sh.text.find("A title") == 0) texts.push_back(&sh);
  ASSERT_EQ(texts.size(), 2u);
  plain_w = texts[0]->rect.width();
  indented_w = texts[1]->rect.width();
  // The label column is 54 % of the width inside the 16 point margins: 500 * 0.54 = 270, which
  // leaves 252 for the indented title.
  float L = std::floor((532 - 32) * 0.54f);
  EXPECT_LE(plain_w, L);
  EXPECT_LE(indented_w, L - 18);
  EXPECT_EQ(texts[1]->rect.min.x - texts[0]->rect.min.x, 18);
}

TEST(Sections, HeadingHintAndCard) {
  Card c;
  ui_kit::Rect title, hint, card;
  c.frame([&](ui_kit::Ui& ui) {
    // Set explicitly because the gaps expected below are worked out from the vertical spacing of
    // 6.
    ui.set_spacing({8, 6});
    section(ui, "With hint", "The hint", [](ui_kit::Ui& b) { b.allocate({10, 30}); });
    section(ui, "Bare", std::nullopt, [](ui_kit::Ui& b) { b.allocate({10, 30}); });
  });
  std::vector<ui_kit::Rect> cards;
  for (const auto& sh : c.s.host.shapes()) {
    if (sh.kind == ui_kit::ShapeKind::Text && sh.text == "With hint") title = sh.rect;
    if (sh.kind == ui_kit::ShapeKind::Text && sh.text == "The hint") hint = sh.rect;
    // Cards are recognised by their corner rounding of 10, so a different rounding would make the
    // count below fail.
    if (sh.kind == ui_kit::ShapeKind::Rect && sh.rounding == 10) cards.push_back(sh.rect);
  }
  ASSERT_EQ(cards.size(), 2u);
  // The hint is pulled 4 points up into the item gap, so it stands 2 below its heading.
  EXPECT_EQ(hint.min.y - title.max.y, 6 - 4);
  // The card fills the column although its body asked for a width of 10.
  EXPECT_EQ(cards[0].width(), 532);
  float bare_title = 0;
  for (const auto& sh : c.s.host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Text && sh.text == "Bare") bare_title = sh.rect.max.y;
  EXPECT_EQ(cards[1].min.y - bare_title, 8 + 6);  // the space and the item gap
}

}  // namespace
}  // namespace palvoro::settings_view

namespace palvoro::settings_view {
namespace {

TEST(SettingsScreen, AsksForNoRepaintOnceAnimationsEnd) {
  for (SettingsPage page : {SettingsPage::General, SettingsPage::Recording, SettingsPage::Shortcuts, SettingsPage::Storage}) {
    testing::Screen sc({1280, 820});
    sc.status.disk_usage = storage::DiskUsage{1, 10, 10, 100};
    sc.view.page = page;
    // At one second a frame this gives animations five seconds to finish. A repaint still asked
    // for after that would keep an idle screen drawing.
    for (int i = 0; i < 5; ++i) sc.frame();
    EXPECT_FALSE(sc.s.host.repaint_requested()) << page_info(page).name;
  }
}

}  // namespace
}  // namespace palvoro::settings_view
