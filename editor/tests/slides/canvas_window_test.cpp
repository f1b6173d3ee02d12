// The slide canvas in a real window over the stage's own preview (Xvfb):
// an element added to a slide, selected, dragged and undone, the window's
// picture read back after each step.

#include <gtest/gtest.h>

#include <utility>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "base/testing/testing.h"
#include "compositor/src/export/stills.h"
#include "compositor/testing/scene_recording.h"
#include "editor/src/stage/stage.h"
#include "editor/src/state/edits/slide_clip_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/slides/placement.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/install.h"
#include "editor/src/frame/hosted_bodies.h"

namespace palvoro::slide_elements {
namespace {

TEST(SlideCanvasWindow, AnElementAddedDraggedAndUndoneOnTheStage) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  constexpr std::uint32_t kW = 640, kH = 360;
  test::TempDir dir{"slide-canvas-window"};
  auto scene = test::write_scene_recording(dir.path(), kW, kH, 30, 60);
  ASSERT_TRUE(scene) << scene.error().to_string();
  auto opened = EditorState::open(dir.path());
  ASSERT_TRUE(opened) << opened.error().to_string();
  EditorState s = std::move(*opened);
  s.style.width = kW;
  s.style.height = kH;
  s.style.fps = 30;

  // A title slide after the recording, with a text box added to it.
  SlideItem slide = SlideItem::new_default(SlideStartKind::Title, 50);
  slide.title = "Quarterly review";
  const double end = timeline::total_ms(s.project.slices);
  auto placed = slides::insert_slide_at(s.project.slices, 50, end, 4000);
  edits::add_slide(s, slide, placed.slices, placed.index);
  auto added = edits::add_slide_element(s, 50, ElementText{"Drag me"});
  ASSERT_TRUE(added) << added.error().to_string();
  edits::edit_slide_element(s, 50, *added, "Element colour", [](SlideElement& e) {
    e.look.color = ElementColor::Accent;
    e.look.backdrop = TextBox::Card;
  });
  s.selected_elements.clear();
  s.playhead_ms = end + 2000;

  ui_kit::Host host;
  ui_kit::install(host);
  auto win = ui_kit::Window::open(host, "Slide canvas", {900, 620});
  ASSERT_TRUE(win) << win.error().to_string();
  preview::PreviewSlot slot;
  const auto [display, context] = (*win)->egl_share_group();
  if (display && context) slot.gpu = preview::PreviewGpu::sharing({display, context});
  slot.synchronous = true;
  stage::StageState stage_state;
  editor::Quality quality = editor::Quality::Full;
  bool place_zoom = false;

  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const std::filesystem::path shots = gallery ? std::filesystem::path(gallery) : dir.path();
  ui_kit::Vec2 pointer{10, 10};
  bool down = false;
  bool double_click = false;
  std::string typed;
  std::vector<ui_kit::KeyPress> keys;
  auto frame = [&](const std::string& shot = {}) {
    ui_kit::FrameInput in = (*win)->poll();
    in.screen = {900, 620};
    in.pointer = pointer;
    in.primary_down = down;
    in.double_click = std::exchange(double_click, false);
    in.text = std::exchange(typed, {});
    in.keys = std::exchange(keys, {});
    // The editor frame's edit group while the button is held.
    if (down && !s.journal.group_open()) s.begin_edit_group();
    ui_kit::Ui ui = host.begin_frame(in);
    stage::StageInput si;
    const HostedBodies hosted = frame::hosted_bodies();
    si.hosted = &hosted;
    si.preview = &slot;
    si.editor = &s;
    si.quality = &quality;
    si.place_zoom = &place_zoom;
    (void)stage::draw_stage(stage_state, ui, ui_kit::Rect::from_size({0, 0}, {900, 620}), si);
    host.end_frame();
    if (!down && s.journal.group_open()) {
      s.flush_pending_edit();
      s.journal.group_depth = 1;
      s.end_edit_group();
    }
    if (!shot.empty()) (*win)->capture_next_frame();
    (*win)->present(ui_kit::Color::rgb(0x202020));
    if (shot.empty()) return std::vector<std::uint8_t>{};
    int w = 0, h = 0;
    auto px = (*win)->read_pixels(w, h);
    auto png = exporting::encode_png(px, std::uint32_t(w), std::uint32_t(h));
    if (png) std::ofstream(shots / (shot + ".png"), std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    return px;
  };
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_TRUE(stage_state.last_image_rect);
  const ui_kit::Rect image = *stage_state.last_image_rect;
  auto screen_centre = [&] {
    const ElementRect r = edits::find_slide(s, 50)->elements[0].rect;
    return ui_kit::Vec2{image.min.x + float(r[0] + r[2] / 2) * image.width(),
                        image.min.y + float(r[1] + r[3] / 2) * image.height()};
  };

  // A click selects the slide's clip and the element.
  pointer = screen_centre();
  frame();
  down = true;
  frame();
  down = false;
  frame();
  EXPECT_EQ(s.selected_elements, std::vector<std::uint64_t>{*added});
  frame();
  const auto selected = frame("slide-canvas-selected");

  // Dragged over 30 frames: one step that moved it.
  const ElementRect before = edits::find_slide(s, 50)->elements[0].rect;
  const std::size_t steps = s.journal.entries.size();
  down = true;
  frame();
  for (int i = 0; i < 30; ++i) {
    pointer.x += 5;
    pointer.y -= 3;
    frame();
  }
  frame("slide-canvas-dragging");
  down = false;
  frame();
  const ElementRect after = edits::find_slide(s, 50)->elements[0].rect;
  // The card sits inside the frame with the frame's shape, so the box moved
  // by more of the card than of the frame, in the pointer's direction.
  EXPECT_GT((after[0] - before[0]) * image.width(), 150);
  EXPECT_NEAR((after[0] - before[0]) / (after[1] - before[1]), (150.0 / image.width()) / (-90.0 / image.height()), 0.02);
  EXPECT_EQ(s.journal.entries.size(), steps + 1);
  frame();
  frame("slide-canvas-dragged");

  ASSERT_TRUE(s.undo());
  EXPECT_EQ(edits::find_slide(s, 50)->elements[0].rect, before);
  frame();
  frame("slide-canvas-undone");
  EXPECT_FALSE(selected.empty());

  // A click then a double click on the element opens its words for typing.
  auto open_words = [&] {
    pointer = screen_centre();
    frame();
    down = true;
    frame();
    down = false;
    frame();
    double_click = true;
    down = true;
    frame();
    down = false;
    frame();
  };

  // A double click types into the words right there; Ctrl+Enter keeps them.
  open_words();
  typed = " today";
  frame();
  frame();
  frame("slide-canvas-typing");
  const std::size_t before_typing = s.journal.entries.size();
  keys.push_back(ui_kit::KeyPress{ui_kit::Key::Enter, false, true});
  frame();
  EXPECT_EQ(std::get<ElementText>(edits::find_slide(s, 50)->elements[0].kind).text, "Drag me today");
  EXPECT_EQ(s.journal.entries.size(), before_typing + 1);
  EXPECT_EQ(*s.journal.head_label(), "Text box words");

  // Centred words are typed centred, a new line in the box's middle too.
  edits::edit_slide_element(s, 50, *added, "Centre words", [](SlideElement& e) { e.look.centered = true; });
  frame();
  open_words();
  keys.push_back(ui_kit::KeyPress{ui_kit::Key::Enter});
  typed = "and more";
  frame();
  frame();
  frame("slide-canvas-typing-centred");
  keys.push_back(ui_kit::KeyPress{ui_kit::Key::Enter, false, true});
  frame();
  EXPECT_EQ(std::get<ElementText>(edits::find_slide(s, 50)->elements[0].kind).text, "Drag me today\nand more");
}

}  // namespace
}  // namespace palvoro::slide_elements
