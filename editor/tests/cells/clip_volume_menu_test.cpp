// The clip volume menu: its layout rules, the edit behind it, and the menu
// driven headless by clicks and keys.

#include "editor/src/cells/clip_volume_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/src/state/editor_state.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro {
namespace {

using clip_volume_menu::height_for;
using clip_volume_menu::ordered_kinds;
using clip_volume_menu::position;

TEST(ClipVolumeMenu, KindsHeightPlaceAndNotice) {
  using K = TrackKind;
  // The kind given second moves to the front and the others keep their order.
  EXPECT_EQ(ordered_kinds({K::Microphone, K::SystemAudio, K::DeviceAudio}, K::DeviceAudio),
            (std::vector<K>{K::DeviceAudio, K::Microphone, K::SystemAudio}));
  // Two more rows add 68, so each row takes 34.
  EXPECT_EQ(height_for(1), 116);
  EXPECT_EQ(height_for(3), 184);
  const ui_kit::Rect screen = ui_kit::Rect::from_size({0, 0}, {1000, 800});
  // The menu sits above its anchor with a gap of 8: 600 - 116 - 8 = 476. The next case would come
  // out at x -30 and y 40 - 116 - 8 = -84, and both are held at 8 from the screen's edge.
  EXPECT_EQ(position(ui_kit::Rect::from_size({300, 600}, {50, 20}), 116, screen), (ui_kit::Vec2{300, 476}));
  EXPECT_EQ(position(ui_kit::Rect::from_size({-30, 40}, {50, 20}), 116, screen), (ui_kit::Vec2{8, 8}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(position(ui_kit::Rect{{nan, 300}, {nan, 320}}, 116, screen).x, 8) << "a NaN coordinate becomes 8";
  EXPECT_EQ(position(ClipVolumeMenu{}.anchor, 116, screen), (ui_kit::Vec2{360, 342}));  // no anchor: centred
  EXPECT_EQ(clip_volume_menu::notice(K::Microphone, clip_volume_menu::kPresets[0]), "Microphone muted");
  EXPECT_EQ(clip_volume_menu::notice(K::SystemAudio, clip_volume_menu::kPresets[4]), "System audio at 150 %");
}

// A session of three clips of ten seconds each, with a clock that stands still until a test moves
// it. The clock function holds this object's address, so don't copy or move a MenuSession.
struct MenuSession {
  EditorState s;
  double t = 0;
  MenuSession() {
    s.clock_source = [this] { return t; };
    s.project.slices = {Slice::source(0, 10000), Slice::source(10000, 20000), Slice::source(20000, 30000)};
    s.project.source_duration_ms = 30000;
    // A recording with both sounds whose tracks were never set: the rows come
    // from what was recorded.
    s.audio_sources = {AudioKind::Microphone, AudioKind::System};
    // Built from the slices, so it must come after they are set; the menu tests take their clip
    // ids from here.
    s.clips = ClipCache::make(s.project.slices);
  }
};

TEST(ClipVolumeMenu, TheEditClampsLabelsAndMergesADrag) {
  MenuSession x;
  const std::size_t two[] = {0, 2, 9};  // 9 is beyond the list
  // 3.5 is held to the maximum of 2. The index beyond the list is skipped without stopping the
  // others, and the middle clip, which isn't listed, stays at 1.
  edits::set_clip_volume(x.s, two, TrackKind::SystemAudio, 3.5);
  EXPECT_EQ(x.s.project.slices[0].system_volume, 2);
  EXPECT_EQ(x.s.project.slices[1].system_volume, 1);
  EXPECT_EQ(x.s.project.slices[2].system_volume, 2);
  EXPECT_EQ(*x.s.journal.head_label(), "Clip system audio volume");
  x.t = 50;  // a slider drag: one step
  edits::set_clip_volume(x.s, two, TrackKind::SystemAudio, std::nan(""));
  EXPECT_EQ(x.s.project.slices[0].system_volume, 1) << "not a number gives 1";
  EXPECT_EQ(x.s.journal.entries.size(), 1u);
  // An empty selection adds no step to the journal.
  edits::set_clip_volume(x.s, {}, TrackKind::Microphone, 0);
  EXPECT_EQ(x.s.journal.entries.size(), 1u);
}

class MenuOnScreen : public ::testing::Test {
 protected:
  // Tests also call this themselves to open the menu again after it closed. The session isn't
  // reset by that, so edits and queued effects from before remain.
  void SetUp() override {
    ui_kit::install(host);
    menu = ClipVolumeMenu{};
    menu->clips = {*x.s.clips.id_at(0), *x.s.clips.id_at(1)};
    menu->kind = TrackKind::SystemAudio;
  }
  void frame(ui_kit::FrameInput in = {}) {
    in.time = time += 1.0 / 60;
    in.screen = {1000, 800};
    ui_kit::Ui ui = host.begin_frame(in);
    // The menu is handed over as an optional, and closing means emptying it; the tests read that
    // as their sign that it closed.
    clip_volume_menu::show(ui, menu, x.s, out);
    host.end_frame();
  }
  // Gives a copy of the rectangle of the first text that matches exactly, so it stays usable after
  // later frames redraw the shapes.
  std::optional<ui_kit::Rect> text_rect(std::string_view text) const {
    for (const ui_kit::Shape& s : host.shapes())
      if (s.kind == ui_kit::ShapeKind::Text && s.text == text) return s.rect;
    return std::nullopt;
  }
  // Hover, press and release each get a frame of their own, with the pointer held in one place.
  void click(ui_kit::Vec2 at) {
    ui_kit::FrameInput in;
    in.pointer = at;
    frame(in);
    in.primary_down = true;
    frame(in);
    in.primary_down = false;
    frame(in);
  }
  MenuSession x;
  ui_kit::Host host;
  std::optional<ClipVolumeMenu> menu;
  std::vector<EditorEffect> out;
  double time = 1;
};

TEST_F(MenuOnScreen, APresetSetsTheClipsAndCloses) {
  frame();
  EXPECT_TRUE(text_rect("Volume of 2 clips"));
  ASSERT_TRUE(text_rect("System"));
  EXPECT_TRUE(text_rect("Mic"));
  EXPECT_FALSE(text_rect("Device")) << "the recording has no device sound";
  EXPECT_LT(text_rect("System")->min.y, text_rect("Mic")->min.y) << "the menu's own kind comes first";
  // A click inside keeps it open.
  click(text_rect("Volume of 2 clips")->center());
  ASSERT_TRUE(menu);
  const auto preset = text_rect("150 %");
  ASSERT_TRUE(preset);
  click(preset->center());
  EXPECT_FALSE(menu);
  EXPECT_EQ(x.s.project.slices[0].system_volume, 1.5);
  EXPECT_EQ(x.s.project.slices[1].system_volume, 1.5);
  EXPECT_EQ(x.s.project.slices[2].system_volume, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].title, "System audio at 150 %");
}

TEST_F(MenuOnScreen, EscapeAPressOutsideOrAGoneClipClose) {
  ui_kit::FrameInput esc;
  esc.keys.push_back({ui_kit::Key::Escape});
  frame();
  frame(esc);
  EXPECT_FALSE(menu);

  SetUp();
  frame();
  // Without an anchor the menu is centred, from x 360 to 640, so this corner lies well outside it.
  click({990, 790});
  EXPECT_FALSE(menu);

  SetUp();
  frame();
  auto slices = x.s.project.slices;
  // Removes the second of the menu's two clips. The first still exists, yet losing one is enough
  // to close the menu.
  slices.erase(slices.begin() + 1);
  x.s.apply_change(ProjectChange::slices(x.s.project, std::move(slices)), x.s.now_ms());
  frame();
  EXPECT_FALSE(menu);
  // None of the three ways of closing queues a notice.
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace palvoro
