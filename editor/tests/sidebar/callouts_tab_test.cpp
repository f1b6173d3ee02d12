// The Callouts tab: what "In this video" lists and in which order, and the
// tab used in the editor window, each change one step under its label.
#include <gtest/gtest.h>

#include <chrono>

#include "editor/src/common/callout_fonts.h"

#include "editor/src/sidebar/callouts_tab.h"
#include "editor/src/state/edits/callout_edits.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

// Builds a callout 1500 ms long in the middle of the picture. With click set it also carries the
// moment it answers, as a callout made from a click would; without it the callout keeps what
// new_note gave it.
Callout at(std::uint64_t id, double start_ms, std::string text, bool click) {
  Callout c = Callout::new_note(id, start_ms, start_ms + 1500, {0.5, 0.5});
  c.text = std::move(text);
  // The comma joins both assignments under the one if, so a plain note keeps its pin and gets no
  // click time.
  if (click) c.click_ms = start_ms, c.pinned.reset();
  return c;
}
// Masks here last 1000 ms. A disabled one still belongs to the project, which lets the tests check
// that it is listed and marked as off.
Mask mask(std::uint64_t id, double start_ms, MaskKind kind, bool off) {
  Mask m;
  m.id = id;
  m.source_start_ms = start_ms;
  m.source_end_ms = start_ms + 1000;
  m.kind = kind;
  m.disabled = off;
  return m;
}

// The items are stored out of time order on purpose: callout 1 starts at 4000 but comes before
// callout 2 at 1000. Callout 2 and mask 3 share the start 1000 to test the tie, and the ids 1 to 5
// are unique across the kinds so that a mixed-up row shows. Other tests count on these numbers, so
// a new item here changes their headings and totals.
Project project_with_items() {
  Project p = Project::create("/nonexistent/recording", 10000, {});
  p.callouts = {at(1, 4000, "Click *Publish*", true), at(2, 1000, "   ", true)};
  p.callouts[1].look = CalloutLook::Ring;
  p.masks = {mask(3, 1000, MaskKind::Blur, true), mask(4, 6000, MaskKind::Highlight, false)};
  MagnifierItem g;
  g.id = 5;
  g.source_start_ms = 500;
  g.source_end_ms = 1500;
  g.magnification = 2.5;
  p.magnifiers = {g};
  return p;
}

TEST(CalloutsTabRows, ListedByStartWithTheirNames) {
  EditorState s;
  Project p = project_with_items();
  s.project = p;
  // The rows come from the editor state alone, so the order and the names are checked without
  // opening a window.
  const auto rows = callouts_tab::rows(s);
  struct Want {
    SelectionKind kind;
    std::uint64_t id;
    std::string_view label;
    double start;
    bool off;
  };
  // Equal starts keep the order callouts, masks, loupes; blank words show
  // the look's name, stars are not shown.
  const Want want[] = {{SelectionKind::Loupe, 5, "Loupe 2.5×", 500, false},
                       {SelectionKind::Callout, 2, "Ring", 1000, false},
                       {SelectionKind::Mask, 3, "Blur", 1000, true},
                       {SelectionKind::Callout, 1, "Click Publish", 4000, false},
                       {SelectionKind::Mask, 4, "Highlight", 6000, false}};
  // This has to stop the test on a mismatch, because the loop and the fixed indexes below would
  // otherwise read past the end.
  ASSERT_EQ(rows.size(), std::size(want));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].kind, want[i].kind) << i;
    EXPECT_EQ(rows[i].id, want[i].id) << i;
    EXPECT_EQ(rows[i].label, want[i].label) << i;
    EXPECT_DOUBLE_EQ(rows[i].start_ms, want[i].start) << i;
    EXPECT_EQ(rows[i].off, want[i].off) << i;
  }
  EXPECT_TRUE(rows[1].numbered);  // a wordless ring counts its step
  // A callout's tile pictures its own look over the shared one; masks and
  // loupes show a glyph instead.
  ASSERT_TRUE(rows[1].look && rows[3].look);
  EXPECT_EQ(rows[1].look->look, CalloutLook::Ring);
  // Callout 1 has no look of its own, so its row falls back to the shared card style.
  EXPECT_EQ(rows[3].look->look, s.style.cards.look);
  EXPECT_FALSE(rows[0].look || rows[2].look || rows[4].look);

  // Going to a row puts the playhead 400 ms after its start, held between 0 and the total. So 1000
  // gives 1400, 9800 would give 10200 and stops at 10000, and -900 would give -500 and stops at 0.
  // A start that is not a number gives 0 too; it needs its own case because ordinary comparisons
  // with it are false.
  for (auto [start, total, want_ms] : {std::tuple{1000.0, 10000.0, 1400.0}, std::tuple{9800.0, 10000.0, 10000.0},
                                       std::tuple{-900.0, 10000.0, 0.0}, std::tuple{std::nan(""), 10000.0, 0.0}})
    EXPECT_DOUBLE_EQ(callouts_tab::row_playhead_ms(start, total), want_ms) << start;
  EXPECT_EQ(callouts_tab::callout_count("Removed", 1), "Removed 1 callout");
  EXPECT_EQ(callouts_tab::callout_count("Added", 3), "Added 3 callouts");
}

class CalloutsTabDrawn : public PanelFixture {
 protected:
  void open(Project p) {
    appdata = std::make_unique<ScopedEnv>("APPDATA", (dir / "appdata").string());
    std::filesystem::create_directories(dir / "appdata");
    open_project_with(p);
    editor.tab = InspectorTab::Callouts;
    // The tests look up and click controls straight after open, so the tab must already have been
    // laid out by these frames.
    for (int i = 0; i < 4; ++i) frame();
  }
  // Counts the journal's entries. Tests take it before and after an action to show that the action
  // made exactly one step, however many items it touched.
  std::size_t steps() { return editor.project->journal.entries.size(); }
  std::unique_ptr<ScopedEnv> appdata;
};

TEST_F(CalloutsTabDrawn, VideoStyleRowsAreStepsUnderTheirLabels) {
  open(project_with_items());
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "callouts-tab.png").string()));
  EXPECT_TRUE(node("Add at the playhead"));
  EXPECT_TRUE(node("Write callouts from my clicks"));
  // Two callouts, two masks and one loupe make 5; the mask that is off counts as well.
  EXPECT_TRUE(node("In this video · 5"));
  EXPECT_TRUE(node("Blur · off"));
  struct Step {
    std::string_view control, label;
  };
  for (const Step& s : {Step{"Tooltip", "Callout style"}, Step{"XL", "Callout size"}, Step{"Ink", "Callout colour"},
                        Step{"Stage", "Theme"}}) {
    const std::size_t before = steps();
    click_control(s.control);
    // The click's change is drawn before the next control is looked up, so each click meets
    // controls that show the current style.
    frame();
    EXPECT_EQ(steps(), before + 1) << s.control;
    EXPECT_EQ(head(), s.label) << s.control;
  }
  // Read once after all four clicks, so it also shows that no later choice reset an earlier one.
  const CardStyle& cards = editor.project->style.cards;
  EXPECT_EQ(cards.look, CalloutLook::Tooltip);
  EXPECT_DOUBLE_EQ(cards.size, 1.7);
  EXPECT_EQ(cards.color.kind, CalloutColorKind::Ink);
  EXPECT_EQ(cards.palette, SlideTheme::Stage);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "callouts-tab-styled.png").string()));

  // Numbering the steps numbers the click callouts; off takes every number off.
  click_control("Number the steps");
  EXPECT_EQ(head(), "Number the steps");
  // Both callouts of the shared project carry a click time, so the check can cover the whole list.
  for (const Callout& c : editor.project->project.callouts) EXPECT_EQ(c.number, true) << c.id;
  // The same button does the opposite the second time, so it has to be drawn again with the
  // numbered state before it is clicked. Only the step's label tells the two directions apart.
  frame();
  click_control("Number the steps");
  EXPECT_EQ(head(), "Take the numbers off");
  for (const Callout& c : editor.project->project.callouts) EXPECT_EQ(c.number, false) << c.id;
}

TEST_F(CalloutsTabDrawn, RowsSelectAndRemovingKeepsMasks) {
  open(project_with_items());
  ASSERT_TRUE(scrolled_to("Click Publish"));
  // Each callout row's tile is a picture of its look, painted as the
  // window's picture of the tile's size beside the row's label.
  ASSERT_TRUE(pieces::wait_for_callout_fonts(std::chrono::seconds(60)));
  // The extra frames give the tile pictures time to reach the window once the fonts are in.
  for (int i = 0; i < 8; ++i) frame();
  // Looked up after the last of those frames, since the row's position is compared with shapes
  // from that same drawing.
  const ui_kit::AccessNode* row = node("Click Publish");
  ASSERT_TRUE(row);
  // A match must be a callout tile picture, about 33 by 22 with less than 2 of slack each way, and
  // have its centre within 12 of the label's centre in height. The height check keeps another
  // row's tile from passing for this one.
  const bool pictured = std::any_of(host.shapes().begin(), host.shapes().end(), [&](const ui_kit::Shape& sh) {
    return sh.kind == ui_kit::ShapeKind::Picture && sh.text.starts_with("callout-tile-") &&
           std::abs(sh.rect.center().y - row->rect.center().y) < 12 &&
           std::abs(sh.rect.width() - 33) < 2 && std::abs(sh.rect.height() - 22) < 2;
  });
  EXPECT_TRUE(pictured) << "no look picture beside the row";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "callouts-tab-looks.png").string()));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "callouts-tab-list.png").string()));
  click_control("Click Publish");
  ASSERT_EQ(editor.project->selection_list().size(), 1u);
  EXPECT_EQ(editor.project->selection_list().front(), (SelectedItem{SelectionKind::Callout, 1}));
  // Clicking a row also moves the playhead: the callout starts at 4000, and 400 more gives 4400.
  EXPECT_DOUBLE_EQ(editor.project->playhead_ms, 4400);
  // Clears the selection made by the row click and returns to the tab, so that its whole-list
  // buttons can be found again.
  editor.project->select_item(SelectionKind::None, 0);
  frame();
  editor.tab = InspectorTab::Callouts;
  frame();

  const std::size_t before = steps();
  click_control("Remove every callout");
  // Two callouts go in a single step, so one undo would bring both back.
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(head(), "Remove all callouts");
  EXPECT_TRUE(editor.project->project.callouts.empty());
  EXPECT_EQ(editor.project->project.masks.size(), 2u);
  EXPECT_EQ(editor.project->project.magnifiers.size(), 1u);
  frame();
  EXPECT_TRUE(node("Removed 2 callouts"));
  EXPECT_FALSE(node("Remove every callout"));
  EXPECT_FALSE(node("Number the steps"));
  // The two masks and the loupe remain, which makes 3.
  EXPECT_TRUE(scrolled_to("In this video · 3"));
}

TEST_F(CalloutsTabDrawn, EmptyAndLongLists) {
  open(Project::create("/nonexistent/recording", 10000, {}));
  EXPECT_TRUE(node("Nothing yet. Add one above, or drag on the timeline's Callouts row."));
  EXPECT_FALSE(node("Number the steps"));
  EXPECT_FALSE(node("Remove every callout"));

  Project p = Project::create("/nonexistent/recording", 10000, {});
  // Starts run from 200 to 8200, so the last callout ends at 9700, inside the 10000 ms video. They
  // have distinct starts, which makes "Step 41" the last row for certain.
  for (std::uint64_t i = 1; i <= 41; ++i) p.callouts.push_back(at(i, double(i) * 200, fmt::format("Step {}", i), false));
  open(p);
  EXPECT_TRUE(node("In this video · 41"));
  // The heading counts all 41, but the list stops at 40 rows and sums up the rest in this line: 41
  // - 40 = 1.
  EXPECT_TRUE(scrolled_to("And 1 more on the timeline."));
  EXPECT_TRUE(node("Step 40"));
  EXPECT_FALSE(node("Step 41"));
}

TEST_F(CalloutsTabDrawn, AddTilesAskForTheirCommands) {
  open(Project::create("/nonexistent/recording", 10000, {}));
  const std::size_t masks = editor.project->project.masks.size();
  click_control("Highlight");
  frame();
  ASSERT_EQ(editor.project->project.masks.size(), masks + 1);
  EXPECT_EQ(editor.project->project.masks.back().kind, MaskKind::Highlight);
  // The new highlight is selected; the callout tile is back with none.
  open(Project::create("/nonexistent/recording", 10000, {}));
  click_control("Callout");
  frame();
  ASSERT_EQ(editor.project->project.callouts.size(), 1u);
  EXPECT_EQ(head(), "Add callout");
  EXPECT_TRUE(node("Callout added"));
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

TEST_F(CalloutsTabDrawn, FineTuneRowsFollowTheLook) {
  Project p = Project::create("/nonexistent/recording", 10000, {});
  // This callout has no look of its own, so at first only the shared look decides which rows
  // appear.
  p.callouts = {at(1, 1000, "Open", true)};
  open(p);
  // Only a request; the frame that follows carries it out, and "Fine-tune callouts" can then be
  // clicked.
  inspector::request_open_more(host, InspectorTab::Callouts);
  frame();
  click_control("Fine-tune callouts");
  frame();
  ASSERT_TRUE(scrolled_to("Exact size"));
  EXPECT_TRUE(scrolled_to("Speed"));
  EXPECT_FALSE(node("Spotlight dim"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "callouts-fine-tune.png").string()));
  // "Cut" is stored fourth but shown last; it hides the speed, which stays.
  const double speed = editor.project->style.cards.motion_speed;
  click_control("Cut");
  frame();
  EXPECT_EQ(head(), "Comes in");
  EXPECT_EQ(editor.project->style.cards.motion, CalloutMotion::Cut);
  EXPECT_FALSE(node("Speed"));
  click_control("Type");
  frame();
  EXPECT_EQ(editor.project->style.cards.motion, CalloutMotion::Type);
  EXPECT_TRUE(node("Speed"));
  EXPECT_DOUBLE_EQ(editor.project->style.cards.motion_speed, speed);
  // A callout of its own spotlight look brings the dim row.
  edits::set_callout_style(*editor.project, 1, "Callout style", CalloutLook::Spotlight);
  frame();
  EXPECT_TRUE(scrolled_to("Spotlight dim"));
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// Two clicks on named buttons and one on nothing named: three callouts can
// be written from them (the last a numbered ring).
void give_clicks(LoadedRecording& rec) {
  const std::pair<double, const char*> clicks[] = {{1.0, "Save"}, {3.0, "Publish"}, {5.0, ""}};
  for (const auto& [t, name] : clicks) {
    // The click is recorded before the name is checked, so the third one stays in the list without
    // a target.
    rec.clicks.push_back({0.5, 0.5, t});
    if (*name == 0) continue;
    ClickTarget target;
    // The target carries the same time as its click, which is what pairs the two.
    target.t = t;
    target.label = name;
    target.role = "AXButton";
    rec.pointer.click_targets.push_back(target);
  }
}

TEST_F(CalloutsTabDrawn, ReadyCardAddsTheSuggestionsOrPutsThemAway) {
  open(Project::create("/nonexistent/recording", 10000, {}));
  give_clicks(editor.project->recording);
  ASSERT_TRUE(editor.project->style.cards.suggest);
  // Counted from the recording directly, before a frame has drawn the card.
  EXPECT_EQ(callouts_tab::suggestion_count(*editor.project), 3u);
  frame();
  EXPECT_TRUE(node("3 callouts ready"));
  EXPECT_FALSE(node("Write callouts from my clicks"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "callouts-ready.png").string()));

  const std::size_t before = steps();
  click_control("Add all");
  frame();
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(head(), "Add 3 callouts");
  EXPECT_EQ(editor.project->project.callouts.size(), 3u);
  EXPECT_TRUE(node("Added 3 callouts"));
  EXPECT_FALSE(node("3 callouts ready"));
  EXPECT_TRUE(node("Write callouts from my clicks"));

  // Undone, the suggestions are ready again; "Not now" puts them away as a
  // look change of its own.
  ASSERT_TRUE(editor.project->undo());
  frame();
  EXPECT_TRUE(node("3 callouts ready"));
  click_control("Not now");
  frame();
  EXPECT_EQ(head(), "Hide callout suggestions");
  EXPECT_FALSE(editor.project->style.cards.suggest);
  // Putting the card away brings the count to 0 although the three clicks are still in the
  // recording.
  EXPECT_EQ(callouts_tab::suggestion_count(*editor.project), 0u);
  EXPECT_FALSE(node("3 callouts ready"));
  EXPECT_TRUE(editor.project->project.callouts.empty());

  // The button asks for the same callouts through the editor's command.
  click_control("Write callouts from my clicks");
  frame();
  EXPECT_EQ(head(), "Add 3 callouts");
  EXPECT_EQ(editor.project->project.callouts.size(), 3u);
  // Asking again finds each click already answered, so nothing is added twice and the count stays
  // at 3.
  click_control("Write callouts from my clicks");
  frame();
  EXPECT_TRUE(node("No new callouts to add"));
  EXPECT_EQ(editor.project->project.callouts.size(), 3u);
}

// A take over a program no element names come from (no accessibility bus):
// every click still gets its callout, a numbered ring where it was clicked.
TEST_F(CalloutsTabDrawn, ClicksWithoutElementNamesGetNumberedRings) {
  open(Project::create("/nonexistent/recording", 10000, {}));
  LoadedRecording& rec = editor.project->recording;
  // The rings move to the right with time, from x 0.25 at 1.0 to 0.55 at 7.0, so they can be told
  // apart in the picture. No click targets are added, so no click has a name.
  for (double t : {1.0, 2.5, 4.0, 5.5, 7.0}) rec.clicks.push_back({0.2 + t / 20, 0.4, t});
  frame();
  EXPECT_TRUE(node("5 callouts ready"));
  click_control("Add all");
  frame();
  EXPECT_EQ(head(), "Add 5 callouts");
  const auto& callouts = editor.project->project.callouts;
  ASSERT_EQ(callouts.size(), 5u);
  for (const Callout& c : callouts) {
    // The ring is stored on each callout itself, so it does not depend on the shared look.
    EXPECT_EQ(c.look, std::optional(CalloutLook::Ring));
    EXPECT_TRUE(Callout::is_numbered(c, editor.project->style.cards.look));
    EXPECT_TRUE(c.text.empty());
  }
  // Puts the playhead just after the second click, at 2.5, so that its ring is the one in the
  // picture.
  editor.project->set_playhead_clamped(2600);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "click-rings.png").string()));
}

}  // namespace
}  // namespace palvoro::test
