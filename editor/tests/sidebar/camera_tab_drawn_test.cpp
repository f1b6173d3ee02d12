// The Camera tab drawn in the editor window: the card offered without any
// camera, the strip of where you appear, and a layout picked for a camera
// take under the playhead as one undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "editor/src/camera/camera_switch.h"
#include "editor/src/state/edits/camera_edits.h"
#include "editor/src/state/edits/camera_layout_edits.h"
#include "editor/src/takes/camera_placement.h"
#include "editor/src/sidebar/camera_tab.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"
#include "editor/src/camera/camera_scope.h"

namespace palvoro::test {
namespace {

using CameraTabDrawn = PanelFixture;

TEST_F(CameraTabDrawn, WithoutACameraOnlyTheWaysToAddYourselfShow) {
  open_project();
  editor.tab = InspectorTab::Camera;
  frame();
  frame();
  EXPECT_TRUE(node("Add yourself to the video"));
  EXPECT_TRUE(node("Record yourself"));
  EXPECT_TRUE(node("Use an AI presenter"));
  EXPECT_FALSE(node("How you appear"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "camera-tab-add-yourself.png").string()));
  // This button only leads to another tab. It makes no step, so the journal's head label stays
  // empty.
  click_control("Record a voiceover in Sound");
  frame();
  EXPECT_EQ(editor.tab, InspectorTab::Sound);
  EXPECT_EQ(head(), "") << "nothing in the project changed";
}

TEST_F(CameraTabDrawn, ALayoutPickedOverATakeIsOneStepAndTheStripSeeks) {
  Project p = Project::create("/nonexistent/recording", 20000, {});
  CameraTake take;
  take.id = 5;
  take.folder = "take-5";
  take.file_ms = 60000;
  // The piece starts at 4000 and lasts 8000, which gives the 0:04 – 0:12 in the labels below. The
  // file's 60 s don't matter for that span.
  take.pieces = {CameraPiece{4000, 0, 8000, 1.0, std::nullopt}};
  p.camera_takes = {take};
  // A full screen stretch from 14 s to the end, clear of the take. It is what the tab must switch
  // to once the strip has moved the playhead.
  p.camera_layouts = {{1, 14000, 20000, CameraLayout::Fullscreen, false}};
  open_project_with(p);
  editor.project->recording.cameras = {CameraSource{}};
  // At 6 s the playhead is inside the take, and this decides what a pick applies to: the take's
  // span instead of the whole video.
  editor.project->playhead_ms = 6000;
  editor.tab = InspectorTab::Camera;
  frame();
  frame();
  EXPECT_TRUE(node("For 0:04 – 0:12 (Take 1)"));
  EXPECT_TRUE(node("Size")) << "the corner's rows";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "camera-tab-take.png").string()));

  const std::size_t before = editor.project->journal.entries.size();
  click_control("Cutout");
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(head(), "Take 1: Cutout");
  EXPECT_TRUE(node("Stand on")) << "the cutout's rows follow the pick";
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Cutout from 0:04 to 0:12"), titles.end());
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "camera-tab-take-cutout.png").string()));

  // A click at the strip's right end puts the playhead at the end.
  const auto* strip = in_view("Where you appear in the video");
  ASSERT_TRUE(strip);
  // The click lands one unit inside the strip's edge, so that it still hits. The playhead must
  // reach the very end within 1 ms all the same.
  click({strip->rect.max.x - 1, strip->rect.center().y});
  frame();
  EXPECT_NEAR(editor.project->playhead_ms, 20000, 1);
  // At the end of the video the playhead lies in the full screen stretch, so the tab's scope has
  // followed the seek from the take to 14 – 20 s.
  EXPECT_TRUE(node("For 0:14 – 0:20"));
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

TEST_F(CameraTabDrawn, HidingEverywhereAndTheSideBySideGapAreOneStepEach) {
  open_project();
  editor.project->recording.cameras = {CameraSource{}};
  editor.tab = InspectorTab::Camera;
  frame();
  // "Shape and place" lies inside "More settings", so the outer section has to be opened first.
  click_control("More settings");
  click_control("Shape and place");
  frame();
  const std::size_t before = editor.project->journal.entries.size();
  // The switch on the row of that name.
  const auto* gap = in_view("Gap");
  ASSERT_TRUE(gap);
  const ui_kit::AccessNode* toggle = nullptr;
  // The switch is found by its place: a toggle whose centre is less than 6 away in height from the
  // centre of the "Gap" label. If several fit, the last one drawn is taken.
  for (const auto& a : host.access_nodes())
    if (a.role == ui_kit::Role::Toggle && std::abs(a.rect.center().y - gap->rect.center().y) < 6) toggle = &a;
  ASSERT_TRUE(toggle);
  click(toggle->rect.center());
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(head(), "Side by side gap");
  EXPECT_FALSE(editor.project->style.camera.split.padding);
  // With the gap off, the row for its corners is no longer offered.
  EXPECT_FALSE(node("Corners"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "camera-tab-more.png").string()));
  click_control("Shape and place");
  frame();
  // The section was just folded and the rows under it move up. These frames let them come to rest,
  // so the next click hits the switch where it stays.
  for (int i = 0; i < 30; ++i) frame();
  // The switch works the other way round from the setting: turning "Hide everywhere" on sets
  // camera.enabled to false.
  click_control("Enable Hide everywhere");
  EXPECT_EQ(head(), "Hide the camera");
  EXPECT_FALSE(editor.project->style.camera.enabled);
  EXPECT_TRUE(in_view("You're hidden in the whole video."));
  click_control("Show me");
  frame();
  EXPECT_EQ(head(), "Show the camera");
  EXPECT_TRUE(editor.project->style.camera.enabled);
}

TEST_F(CameraTabDrawn, TheCropPadCropsTheCameraInOneStepAndResetCropPutsItBack) {
  open_project();
  editor.project->recording.cameras = {CameraSource{}};
  editor.tab = InspectorTab::Camera;
  frame();
  click_control("More settings");
  click_control("Shape and place");
  frame();
  const auto* heading = scrolled_to("Crop the camera");
  ASSERT_TRUE(heading);
  // The pad's corner handles: small white squares below the heading.
  std::vector<ui_kit::Vec2> handles;
  // The handles have no names to look up, so they are recognised as drawn: white squares 7 wide
  // below the heading. The width is compared with a small tolerance because it comes from float
  // coordinates.
  for (const auto& sh : host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Rect && sh.fill == ui_kit::Color{255, 255, 255, 255} &&
        std::abs(sh.rect.width() - 7) < 0.01f && sh.rect.min.y > heading->rect.max.y)
      handles.push_back(sh.rect.center());
  ASSERT_GE(handles.size(), 4u);
  const std::size_t before = editor.project->journal.entries.size();
  // The first handle found is a left one: pulling it right moves the crop's left edge inwards, so
  // crop.x grows from 0. The drag takes 6 moves and must still end as one step.
  drag(handles[0], {handles[0].x + 60, handles[0].y + 20}, 6);
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(head(), "Camera crop");
  EXPECT_GT(editor.project->style.camera.crop.x, 0.05);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "camera-crop-pad.png").string()));
  click_control("Reset crop");
  // The drag and the reset share this label, so it can't tell them apart; is_whole() below is what
  // shows that the crop is gone.
  EXPECT_EQ(head(), "Camera crop");
  EXPECT_TRUE(editor.project->style.camera.crop.is_whole());
}

class PlacementCardDrawn : public PanelFixture {
 protected:
  // One frame of the card alone, 360 wide.
  void card_frame(placement_card::CardState& card, ui_kit::FrameInput in = {}) {
    // The card is drawn alone in the fixture's host, on the fixture's own clock. input_time moves
    // on after each frame, so no two frames share a time.
    in.time = input_time;
    in.screen = {400, 400};
    ui_kit::Ui ui = host.begin_frame(in);
    ui_kit::Ui area = ui.child(ui_kit::Rect::from_size({20, 20}, {360, 360}));
    placement_card::show(area, card);
    host.end_frame();
    input_time += 1.0 / 60;
  }
  void card_click(placement_card::CardState& card, std::string_view label) {
    const ui_kit::AccessNode* n = nullptr;
    // A control's caption can appear as a Label node with the same name, so those are passed over
    // and the control itself is found.
    for (const auto& a : host.access_nodes())
      if (a.label == label && a.role != ui_kit::Role::Label) n = &a;
    // A failed ASSERT returns from this helper only; the test that called it carries on.
    ASSERT_TRUE(n) << label;
    const ui_kit::Vec2 at = n->rect.center();
    // Press and release need a frame each, as a click is made of both. The third frame, without a
    // pointer, redraws the card, so the next lookup finds the nodes as they are after the click.
    ui_kit::FrameInput down;
    down.pointer = at;
    down.primary_down = true;
    card_frame(card, down);
    ui_kit::FrameInput up;
    up.pointer = at;
    card_frame(card, up);
    card_frame(card);
  }
};

TEST_F(PlacementCardDrawn, EachChoiceIsItsOwnStepAndDoneClosesIt) {
  open_project_with(with_take(0, 9000));
  EditorState& s = *editor.project;
  Style corner = s.style;
  corner.camera.default_layout = CameraLayout::Bubble;
  // A place of its own, away from any corner, gives "Stay out of the way" something to clear.
  corner.camera.position = Pair64{0.3, 0.3};
  s.set_style(corner, "Camera layout");
  s.seal();
  placement_card::CardState card;
  card.width = 388;
  card.state = &s;
  card.take = 5;
  // Differs from what the style holds by itself: it is where the corner goes when "Stay out of the
  // way" is switched off again.
  card.return_corner = Corner::TopLeft;
  card_frame(card);
  card_frame(card);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 400, 400, (gallery() / "camera-placement-card.png").string()));
  std::size_t steps = s.journal.entries.size();
  const auto* away = host.find_access("Stay out of the way");
  ASSERT_TRUE(away);
  card_click(card, "Corner");
  EXPECT_EQ(s.journal.entries.size(), steps) << "the tile already chosen commits nothing";

  card_click(card, "Stay out of the way");
  EXPECT_EQ(s.journal.entries.size(), ++steps);
  EXPECT_EQ(*s.journal.head_label(), "Camera corner");
  EXPECT_FALSE(s.style.camera.position) << "the place of its own goes";
  EXPECT_EQ(s.style.camera.corner, camera_edits::take_free_corner(s, 5));
  // The second click switches it off. The camera goes to return_corner, and the free position of
  // 0.3, 0.3 does not come back.
  card_click(card, "Stay out of the way");
  EXPECT_EQ(s.journal.entries.size(), ++steps);
  EXPECT_EQ(s.style.camera.corner, Corner::TopLeft) << "back to the corner the sheet handed in";

  card_click(card, "Big at start and end");
  EXPECT_EQ(s.journal.entries.size(), ++steps);
  EXPECT_EQ(*s.journal.head_label(), "Big at start and end");
  ASSERT_EQ(card.added.size(), 2u) << "a 9 s take is big at both ends";
  // card.added remembers the two stretches the first click made, so the second can take out just
  // those. Both the list and the project's layouts end up empty.
  card_click(card, "Big at start and end");
  EXPECT_EQ(s.journal.entries.size(), ++steps);
  EXPECT_EQ(*s.journal.head_label(), "Not big at start and end");
  EXPECT_TRUE(card.added.empty());
  EXPECT_TRUE(s.project.camera_layouts.empty());

  card_click(card, "Side by side");
  EXPECT_EQ(s.journal.entries.size(), ++steps);
  EXPECT_EQ(*s.journal.head_label(), "Camera layout");
  EXPECT_EQ(s.style.camera.default_layout, CameraLayout::SideBySide);
  EXPECT_FALSE(host.find_access("Stay out of the way")) << "only for a corner";
  card_click(card, "Done");
  EXPECT_TRUE(card.done);
}

TEST_F(CameraTabDrawn, ALayoutPickedOnTheVideoSaysWhereItWent) {
  open_project_with(with_take(4000, 8000));
  EditorState& s = *editor.project;
  s.recording.cameras = {CameraSource{}};
  Style off = s.style;
  off.camera.enabled = false;
  s.set_style(off, "Hide the camera");
  s.seal();
  std::vector<EditorEffect> out;
  // The take runs from 4 s to 12 s, so at 16 s the playhead is outside it and the layout becomes
  // the default for the whole video. At 6 s, further down, the same call changes the take's span
  // instead.
  s.playhead_ms = 16000;
  EXPECT_EQ(camera_scope::apply_stage_layout(s, CameraLayout::Cutout, out), "Cutout for the whole video");
  EXPECT_EQ(s.style.camera.default_layout, CameraLayout::Cutout);
  EXPECT_TRUE(s.style.camera.enabled) << "picking a layout shows the camera";
  ASSERT_FALSE(out.empty());
  // The effects are added to the same list on each call, so the newest message is at the back.
  EXPECT_EQ(out.back().title, "Cutout for the whole video");
  s.playhead_ms = 6000;
  EXPECT_EQ(camera_scope::apply_stage_layout(s, CameraLayout::SideBySide, out), "Side by side from 0:04 to 0:12");
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// A tile picked for the whole video while the playhead is well into it
// offers "Change from … instead": the pick then runs from the playhead on,
// the time before it keeps its layout, and undo takes both back at once.
TEST_F(CameraTabDrawn, ATilePickCanRunFromThePlayheadInstead) {
  Project p = Project::create("/nonexistent/recording", 20000, {});
  open_project_with(p);
  EditorState& s = *editor.project;
  s.recording.cameras = {CameraSource{}};
  const CameraLayout before = s.style.camera.default_layout;
  // If the default were already side by side, the pick below would change nothing and the button
  // would never be offered.
  ASSERT_NE(before, CameraLayout::SideBySide);
  s.playhead_ms = 8000;
  editor.tab = InspectorTab::Camera;
  frame();
  frame();
  ASSERT_TRUE(node("For the whole video"));
  EXPECT_FALSE(node("Change from 0:08 instead")) << "nothing picked yet";
  click_control("Side by side");
  frame();
  EXPECT_EQ(s.style.camera.default_layout, CameraLayout::SideBySide);
  ASSERT_TRUE(node("Change from 0:08 instead"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "camera-tab-change-from.png").string()));
  // Counted after the first pick, so the one extra step is the button's alone, although it changes
  // both the default and the stretches.
  const std::size_t steps = s.journal.entries.size();
  click_control("Change from 0:08 instead");
  frame();
  EXPECT_EQ(s.journal.entries.size(), steps + 1) << "one undo step";
  EXPECT_EQ(s.style.camera.default_layout, before);
  // One moment on each side of the playhead's 8 s: at 4 s the old layout holds, at 12 s the picked
  // one.
  EXPECT_EQ(edits::camera_layout_at_output(s, 4000), before);
  EXPECT_EQ(edits::camera_layout_at_output(s, 12000), CameraLayout::SideBySide);
  EXPECT_FALSE(node("Change from 0:08 instead")) << "done once";
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Side by side from 0:08"), titles.end());
  ASSERT_TRUE(s.undo());
  // Undo goes back to the state just after the pick, with side by side for the whole video, and
  // not to the layout before it.
  EXPECT_EQ(s.style.camera.default_layout, CameraLayout::SideBySide);
  EXPECT_TRUE(s.project.camera_layouts.empty());

  // With the playhead at the stretch's start there is nothing to offer.
  s.playhead_ms = 200;
  frame();
  click_control("Corner");
  frame();
  EXPECT_FALSE(node("Change from 0:00 instead"));
}

TEST(CameraScopeWords, TheChangeFromButtonNamesThePlayheadAndShowsPast250ms) {
  camera_scope::Scope scope;
  scope.start = 5000;
  // Part seconds are dropped, so 65400 ms reads 1:05. Hours appear once needed: 3725000 ms is 3600
  // + 120 + 5 s, or 1:02:05. A time below zero is shown as 0:00.
  EXPECT_EQ(camera_scope::change_from_text(65400), "Change from 1:05 instead");
  EXPECT_EQ(camera_scope::change_from_text(3725000), "Change from 1:02:05 instead");
  EXPECT_EQ(camera_scope::change_from_text(-40), "Change from 0:00 instead");
  // The distance must be more than 250 ms, on either side of the start at 5000: 5250 is not away,
  // 5251 is, and so is 4749, which is 251 before it. A playhead that is not a number counts as not
  // away, so no button shows.
  for (const auto& [t, away] : {std::pair{5250.0, false}, {5251.0, true}, {4749.0, true}, {std::nan(""), false}})
    EXPECT_EQ(camera_scope::away_from_start(scope, t), away) << t;
}

}  // namespace
}  // namespace palvoro::test
