// The camera switch menu drawn headless in the editor frame's place: the
// layout cards, what the menu works on (an item, a slide, a point of the
// recording), the undo step and notice a chosen card gives, and closing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "base/testing/testing.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/edits/camera_layout_edits.h"
#include "editor/src/camera/camera_switch.h"
#include "editor/tests/takes/clicks.h"
#include "project/src/document.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::takes_ui {
namespace {

// Draws the camera switch menu frame by frame without a window and works it as a user would. A
// test opens the menu through one of the open calls, runs `frame()` to have it drawn, and then
// finds cards by label among the accessibility nodes of that frame. What a choice did is read from
// the project, the undo journal and the editor's effects. The order matters: before a frame has
// run there are no nodes to find or click.
class CameraSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    // 0–3 s of recording, a 2 s points slide, then 3–6 s of recording.
    Project p = Project::create("/nonexistent/recording", 6000, {});
    Slice slide;
    slide.slide = SlideRef{7, 2000, false};
    // The slide takes output 3–5 s, so source 3–6 s plays at output 5–8 s. A menu opened at 4000
    // is therefore on the slide, and one at 1250 is on the recording.
    p.slices = {Slice::source(0, 3000), slide, Slice::source(3000, 6000)};
    p.slides = {SlideItem::new_default(SlideStartKind::Points, 7)};
    // Covers source 3.5–5 s only, so the first stretch of the recording has no layout item and
    // shows the style's default.
    p.camera_layouts = {{1, 3500, 5000, CameraLayout::Bubble, false}};
    CameraTake take;
    take.id = 1;
    take.folder = "take-1";
    // The menu closes itself in a project without a camera take, so the other tests depend on this
    // one being here.
    p.camera_takes = {take};
    LoadedRecording r;
    r.duration_s = 6;
    editor.project.emplace(EditorState::make(std::move(p), std::move(r), Style::defaults(), dir / "demo.palvoro"));
    ui_kit::install(host);
  }

  // Runs one whole frame with the menu in it. Time and screen size are set here over whatever the
  // caller passed, so an input needs only its keys and pointer. The clock moves on by a sixtieth
  // of a second per call.
  void frame(ui_kit::FrameInput in = {}) {
    in.time = time;
    in.screen = {1000, 700};
    ui_kit::Ui root = host.begin_frame(in);
    camera_switch_menu(editor, root);
    host.end_frame();
    time += 1.0 / 60;
  }
  // Looks through the nodes of the last drawn frame for an exact label and takes the first match;
  // nothing is returned when the label was not drawn.
  std::optional<ui_kit::Vec2> centre_of(const std::string& label) const {
    for (const auto& n : host.access_nodes())
      if (n.label == label) return ui_kit::Vec2{(n.rect.min.x + n.rect.max.x) / 2, (n.rect.min.y + n.rect.max.y) / 2};
    return std::nullopt;
  }
  std::optional<std::string> checked_card() const {
    for (const auto& n : host.access_nodes())
      if (n.role == ui_kit::Role::RadioButton && n.checked) return n.label;
    return std::nullopt;
  }
  // Draws first, so the card's place is current even right after the menu was opened, then clicks
  // its centre. The assertion ends only this helper: the calling test goes on after a missing
  // card.
  void choose(const std::string& card) {
    frame();
    auto at = centre_of(card);
    ASSERT_TRUE(at) << card;
    test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, *at);
  }
  bool open() { return gui_memory::is_camera_switch_menu_open(host); }
  // The journal gives a null pointer when there is no step to name; that becomes an empty string
  // so tests can compare directly.
  std::string head_label() const {
    const std::string* l = editor.project->journal.head_label();
    return l ? *l : std::string();
  }
  // Effects are not cleared here, so the list covers all notices still held by the editor, not
  // only those of the last choice.
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& fx : editor.effects)
      if (fx.kind == EffectKind::EditNotice) out.push_back(fx.title);
    return out;
  }
  EditorState& s() { return *editor.project; }

  test::TempDir dir{"camera-switch"};
  ui_kit::Host host;
  Editor editor{EditorOptions{}};
  double time = 1;
};

TEST_F(CameraSwitch, TheCardsComeInTheirOrderWithTheirHoverTexts) {
  std::vector<std::string> names;
  for (const auto& c : layout_cards()) names.push_back(c.name);
  // The tests below choose cards by these names, and "Corner" is the card of
  // `CameraLayout::Bubble`.
  EXPECT_EQ(names, (std::vector<std::string>{"Hidden", "Corner", "Side by side", "Cutout", "Full screen"}));
  EXPECT_EQ(layout_cards()[3].layout, CameraLayout::Cutout);
  EXPECT_STREQ(layout_cards()[4].description, "Only you, filling the frame");
}

TEST_F(CameraSwitch, AnItemTakesTheChosenLayoutAsOneStep) {
  open_camera_switch_for_item(host, 1, 1000, {{400, 500}, {460, 520}});
  frame();
  EXPECT_EQ(checked_card(), "Corner");
  choose("Side by side");
  EXPECT_EQ(s().project.camera_layouts[0].layout, CameraLayout::SideBySide);
  EXPECT_EQ(head_label(), "Camera layout");
  // A choice closes the menu by itself. For an item there is no notice, unlike for a slide or a
  // point of the recording.
  EXPECT_FALSE(open());
  EXPECT_TRUE(notices().empty());

  // Its own layout again changes nothing; an item that is gone closes the menu.
  const std::size_t steps = s().journal.entries.size();
  open_camera_switch_for_item(host, 1, 1000, {{400, 500}, {460, 520}});
  choose("Side by side");
  EXPECT_EQ(s().journal.entries.size(), steps);
  // No item has the id 99. The menu can be opened for it, but the next frame finds no target and
  // closes it.
  open_camera_switch_for_item(host, 99, 1000, {{400, 500}, {460, 520}});
  frame();
  EXPECT_FALSE(open());
}

TEST_F(CameraSwitch, ASlideGetsItsOwnLayoutWithANotice) {
  open_camera_switch_at(host, 4000);  // inside the slide
  frame();
  ASSERT_TRUE(open());
  choose("Full screen");
  ASSERT_EQ(s().project.slides.size(), 1u);
  EXPECT_EQ(s().project.slides[0].camera, CameraLayout::Fullscreen);
  EXPECT_EQ(head_label(), "You on this slide");
  EXPECT_EQ(notices(), (std::vector<std::string>{"Full screen on this slide"}));
  // Opened anew so that the checked card comes from the slide's stored layout and not from the
  // earlier menu.
  open_camera_switch_at(host, 4000);
  frame();
  EXPECT_EQ(checked_card(), "Full screen");
}

TEST_F(CameraSwitch, APointOfTheRecordingPaintsFromThereOn) {
  open_camera_switch_at(host, 1250);
  frame();
  EXPECT_EQ(checked_card(), "Corner");  // the style's default where no item covers
  choose("Side by side");
  EXPECT_EQ(head_label(), "Camera: Side by side");
  EXPECT_EQ(notices(), (std::vector<std::string>{"Side by side from 0:01.25"}));
  // 750 ms after the chosen point the layout still holds, so the choice covers a stretch and not
  // just one moment.
  EXPECT_EQ(edits::camera_layout_at_output(s(), 2000), CameraLayout::SideBySide);
}

TEST_F(CameraSwitch, TheHeaderSaysWhatTheMenuChanges) {
  CameraSwitchTarget item{CameraSwitchTarget::Kind::Item, 1};
  CameraSwitchTarget quiet_slide{CameraSwitchTarget::Kind::Slide, 7};
  CameraSwitchTarget live_slide = quiet_slide;
  live_slide.camera_plays = true;
  CameraSwitchTarget point{CameraSwitchTarget::Kind::Time};
  // 83456 ms is 1:23.456, and the header shows 1:23.45: hundredths are cut off, not rounded.
  point.from_ms = 83456;
  CameraSwitchTarget moved = point;
  moved.from_ms = 6000;
  struct Case {
    const char* name;
    CameraSwitchTarget target;
    double asked;
    const char* title;
    const char* text;
  };
  // `asked` is the time the menu was opened at, and for a point it is compared with `from_ms`.
  // 83455.6 is 0.4 ms off and counts as the same moment; 4000 against 6000 means the change starts
  // later than asked, so the text explains the slide in between.
  const Case cases[] = {
      {"item", item, 100, "Camera for this stretch", "Pick how the camera shows here"},
      {"slide with a camera", live_slide, 4000, "Camera on this slide", "How you show while this slide plays"},
      {"slide without", quiet_slide, 4000, "Camera on this slide",
       "Shows when you record yourself or the AI presenter speaks here"},
      {"point", point, 83456, "Camera from 1:23.45", "It stays this way until the next change"},
      {"point within half a ms", point, 83455.6, "Camera from 1:23.45", "It stays this way until the next change"},
      {"point past a slide", moved, 4000, "Camera from 0:06.00",
       "Slides show no camera: it changes where the video carries on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MenuHeader h = menu_header(c.target, c.asked);
    EXPECT_EQ(h.title, c.title);
    EXPECT_EQ(h.text, c.text);
  }

  // The fixture's take plays nowhere near the slide; the header is drawn.
  gui_memory::CameraSwitchMenu at_slide;
  at_slide.time_ms = 4000;
  const auto t = camera_switch_target(editor, at_slide);
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->camera_plays);
  open_camera_switch_at(host, 4000);
  frame();
  EXPECT_TRUE(centre_of("Camera on this slide"));
  EXPECT_TRUE(centre_of("Shows when you record yourself or the AI presenter speaks here"));
}

TEST_F(CameraSwitch, ClosesOnEscapeAndOnAPressOutsideButNotOnTheAnchor) {
  const ui_kit::Rect anchor{{400, 500}, {460, 520}};
  struct Case {
    const char* name;
    ui_kit::FrameInput press;
    bool stays;
  };
  ui_kit::FrameInput escape;
  escape.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Escape});
  ui_kit::FrameInput far;
  far.pointer = {990, 690};
  far.primary_down = true;
  ui_kit::FrameInput on_anchor;
  on_anchor.pointer = {430, 510};
  on_anchor.primary_down = true;
  ui_kit::FrameInput unknown;
  unknown.primary_down = true;
  // The pointer at (990, 690) is clear of both menu and anchor. A press with no known position
  // cannot be judged to be outside, so the menu stays.
  const std::vector<Case> cases = {
      {"escape", escape, false}, {"outside", far, false}, {"on the anchor", on_anchor, true}, {"no pointer", unknown, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_camera_switch_for_item(host, 1, 1000, anchor);
    // The menu must have been drawn once before the press, so that there is something to press
    // outside of.
    frame();
    frame(c.press);
    frame();
    EXPECT_EQ(open(), c.stays);
    // Two of the cases leave the menu open; removing it keeps one case from leaking into the next.
    gui_memory::remove_camera_switch_menu(host);
  }
}

TEST_F(CameraSwitch, NoCameraAtAllClosesTheMenu) {
  s().project.camera_takes.clear();
  // Opening is not refused; it is the next frame that finds no camera and closes the menu.
  open_camera_switch_at(host, 1000);
  frame();
  EXPECT_FALSE(open());
}

TEST_F(CameraSwitch, DrawsThePicture) {
  open_camera_switch_for_item(host, 1, 1000, {{400, 500}, {460, 520}});
  frame();
  frame();
  // With this variable set the picture is kept in that folder; otherwise it goes to the test's
  // temporary one. Only the writing is checked, not the pixels.
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const std::filesystem::path out = gallery ? std::filesystem::path(gallery) : dir.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1000, 700, (out / "camera-switch.png").string()));
}

TEST(CameraSwitchPosition, AnchoredAboveItsBlockWithinTheWindowElseCentred) {
  const ui_kit::Rect window{{0, 0}, {1000, 700}};
  struct Case {
    ui_kit::Rect anchor;
    bool anchored;
    float height;
    ui_kit::Vec2 at;
  };
  // The card is 340 wide and centred on its anchor: the first anchor's middle is 430, less 170
  // gives 260, and its top 500 less the height 138 gives 362. In the third row the same sums give
  // -160 and -98, and both are held at 8. In the fourth, 800 is pulled back to 628 to stay inside
  // the window. Without an anchor x is (1000 - 340) / 2 = 330.
  const Case cases[] = {
      {{{400, 500}, {460, 520}}, true, 138, {260, 362}},
      {{{400, 500}, {460, 520}}, true, 148, {260, 352}},  // a two-line header: it rises with its height
      {{{0, 50}, {20, 60}}, true, 148, {8, 8}},          // the left and top edges
      {{{950, 500}, {990, 520}}, true, 148, {628, 352}},  // the right edge
      {{}, false, 148, {330, 286}},
  };
  for (const Case& c : cases) {
    gui_memory::CameraSwitchMenu m;
    m.anchor = c.anchor;
    m.anchored = c.anchored;
    const ui_kit::Vec2 at = camera_switch_position(m, window, c.height);
    EXPECT_FLOAT_EQ(at.x, c.at.x);
    EXPECT_FLOAT_EQ(at.y, c.at.y);
  }
}

TEST_F(CameraSwitch, AnAnchoredMenuEndsAboveItsBlockWhateverItsHeader) {
  const ui_kit::Rect block{{400, 500}, {460, 520}};
  open_camera_switch_for_item(host, 1, 1000, block);
  for (int i = 0; i < 3; ++i) frame();
  // The menu's card: the 340-point-wide rounded panel.
  std::optional<ui_kit::Rect> card;
  // The card is recognised by its width alone, so a change of the menu's width must be made here
  // too. If several shapes match, the last one drawn is taken.
  for (const ui_kit::Shape& sh : host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Rect && std::abs(sh.rect.width() - 340) < 0.5f) card = sh.rect;
  ASSERT_TRUE(card) << "no menu card";
  EXPECT_NEAR(card->max.y, block.min.y, 0.5f) << "the card meets the block's top, neither over it nor apart";
  // The panel ending in the right place is not enough: its contents could still run out below it,
  // so the layout cards are checked against the block as well.
  for (const auto& n : host.access_nodes()) {
    if (n.role == ui_kit::Role::RadioButton) {
      EXPECT_LE(n.rect.max.y, block.min.y) << n.label;
    }
  }
}

}  // namespace
}  // namespace palvoro::takes_ui
