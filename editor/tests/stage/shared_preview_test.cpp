// The preview drawn straight into a texture of the window's share group:
// under Xvfb the window opens on an EGL context, the builds' devices share
// it, and after each seek the "preview" texture holds exactly the player's
// own drawing of that time, and the window shows it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "base/testing/testing.h"
#include "compositor/testing/camera_recording.h"
#include "compositor/testing/scene_recording.h"
#include "editor/src/stage/callout_drag.h"
#include "editor/src/stage/stage.h"
#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/editor_state.h"
#include "gpu/src/readback.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/install.h"
#include "editor/src/common/callout_fonts.h"
#include "editor/src/frame/hosted_bodies.h"

namespace palvoro::stage {
namespace {

using namespace std::chrono_literals;

// The window's picture into the file an environment variable names (PPM).
void write_shot(const char* variable, int w, int h, const std::vector<std::uint8_t>& px) {
  const char* shot = std::getenv(variable);
  if (!shot) return;
  std::ofstream f(shot, std::ios::binary);
  f << "P6\n" << w << " " << h << "\n255\n";
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) f.write(reinterpret_cast<const char*>(&px[i]), 3);
}

// A 320×180 recording, its editor state, and a window on an EGL context
// whose share group the preview's devices join.
class SharedPreview : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kW = 320, kH = 180;

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    write_recording();
    auto opened = EditorState::open(dir.path());
    ASSERT_TRUE(opened) << opened.error().to_string();
    project.emplace(std::move(*opened));
    project->style.width = kW;
    project->style.height = kH;
    project->style.fps = 30;
    project->style.background.choice = Background::Solid{};
    ui_kit::install(host);
    auto opened_window = ui_kit::Window::open(host, "Stage", {800, 600});
    ASSERT_TRUE(opened_window) << opened_window.error().to_string();
    win = std::move(*opened_window);
    const auto [display, context] = win->egl_share_group();
    if (!display || !context) GTEST_SKIP() << "the window has no EGL context here";
    slot.gpu = preview::PreviewGpu::sharing({display, context});
  }

  // Two seconds of flat frames, a new grey every frame.
  virtual void write_recording() {
    auto scene = test::write_scene_recording(dir.path(), kW, kH, 30, 60);
    ASSERT_TRUE(scene) << scene.error().to_string();
  }

  // The window's picture, whose middle of the image must show the middle of
  // `want`, the frame the player draws for `t_ms`.
  std::vector<std::uint8_t> expect_window_shows(const std::vector<std::uint8_t>& want, double t_ms, int& w, int& h) {
    std::vector<std::uint8_t> px = win->read_pixels(w, h);
    const ui_kit::Rect image = *stage_state.last_image_rect;
    const std::size_t mid = (std::size_t(image.center().y) * std::size_t(w) + std::size_t(image.center().x)) * 4;
    const std::size_t src = (std::size_t(kH / 2) * kW + kW / 2) * 4;
    EXPECT_LT(mid + 2, px.size());
    if (mid + 2 >= px.size()) return px;
    EXPECT_NEAR(px[mid], want[src + 2], 2) << "at " << t_ms << " ms";
    EXPECT_NEAR(px[mid + 1], want[src + 1], 2) << "at " << t_ms << " ms";
    return px;
  }

  // One frame of the stage, presented.
  void frame() {
    ui_kit::FrameInput in = win->poll(0);
    in.screen = {800, 600};
    ui_kit::Ui ui = host.begin_frame(in);
    StageInput stage_in;
    const HostedBodies hosted = frame::hosted_bodies();
    stage_in.hosted = &hosted;
    stage_in.preview = &slot;
    stage_in.editor = &*project;
    stage_in.quality = &quality;
    stage_in.place_zoom = &place_zoom;
    (void)draw_stage(stage_state, ui, ui_kit::Rect::from_size({0, 0}, {800, 600}), stage_in);
    host.end_frame();
    win->capture_next_frame();
    win->present(ui_kit::Color::rgb(0x000000));
  }

  // Whether the stage shows the frame drawn for `t_ms` from that time's own
  // pictures, as the window's last frame presented it.
  bool shown_at(double t_ms) const {
    return slot.last_rendered && slot.last_rendered->t_ms == t_ms && slot.shown_exact &&
           slot.render_state == preview::RenderState::Shown;
  }

  // Frames of the stage until `done` holds; whether it came to hold. The
  // bound is for a worker that hangs: the first frame builds the player and
  // its programs, which a busy machine can take a long while over.
  template <class Done>
  bool frames_until(Done done) {
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (!done() && std::chrono::steady_clock::now() < until) {
      frame();
      std::this_thread::sleep_for(2ms);
    }
    return done();
  }

  test::TempDir dir{"shared-preview"};
  std::optional<EditorState> project;
  ui_kit::Host host;
  std::unique_ptr<ui_kit::Window> win;
  preview::PreviewSlot slot;
  StageState stage_state;
  editor::Quality quality = editor::Quality::Full;
  bool place_zoom = false;
};

TEST_F(SharedPreview, TheTextureHoldsThePlayersFrameAndTheWindowShowsIt) {
  EditorState& state = *project;
  slot.synchronous = true;

  for (double t_ms : {0.0, 1500.0, 700.0}) {
    state.playhead_ms = t_ms;
    // A seek whose pictures are not decoded within its wait (the one back
    // to 700 ms decodes from the second's start) first shows the picture
    // before it, then its own at a later frame.
    ASSERT_TRUE(frames_until([&] { return shown_at(t_ms); })) << "no frame of its own at " << t_ms << " ms";
    ASSERT_TRUE(slot.player) << "no preview player";
    ASSERT_TRUE(slot.texture.texture.texture) << "the shared path was not taken";
    const ui_kit::Picture* pic = ui_kit::find_picture(host, ui_kit::picture_id("preview"));
    ASSERT_NE(pic, nullptr);
    EXPECT_NE(pic->gl_texture, 0u);
    EXPECT_TRUE(pic->rgba.empty()) << "the frame was copied";

    // Read back here, in the test only.
    ASSERT_TRUE(slot.device.make_current());
    auto ring = gpu::ReadbackRing::create(slot.device, "check", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb, 1);
    ASSERT_TRUE(ring) << ring.error().to_string();
    auto enc = slot.device.create_command_encoder("check");
    auto at = ring->record(enc, slot.texture.texture.texture);
    ASSERT_TRUE(at);
    ASSERT_TRUE(slot.device.queue().submit(enc));
    std::vector<std::uint8_t> got(ring->frame_bytes());
    ASSERT_TRUE(ring->read(*at, got));
    auto want = slot.player->render_to_bytes(t_ms / 1000, 5s);
    ASSERT_TRUE(want) << want.error().to_string();
    EXPECT_EQ(got, want->second) << "at " << t_ms << " ms";

    // The window painted it: the middle of the image shows the frame's grey.
    int w = 0, h = 0;
    const auto px = expect_window_shows(want->second, t_ms, w, h);

    // PALVORO_STAGE_SHOT names a file for the window's picture (PPM), to look at.
    write_shot("PALVORO_STAGE_SHOT", w, h, px);
  }

  // A selected callout's handles and toolbar lie over the shared picture.
  ASSERT_TRUE(pieces::wait_for_callout_fonts(10s));
  state.playhead_ms = 200;
  const auto [added, id] = edits::add_callout_at_playhead(state);
  ASSERT_TRUE(added && id);
  edits::set_callout_words(state, *id, "Callout text", "Open the menu");
  state.stage_text_target.reset();
  state.playhead_ms = (state.project.callouts[0].source_start_ms + state.project.callouts[0].source_end_ms) / 2;
  frame();
  frame();
  int w = 0, h = 0;
  const auto px = win->read_pixels(w, h);
  std::optional<ui_kit::Rect> number;
  for (const ui_kit::Shape& sh : host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Text && sh.text == "XL") number = sh.rect;
  ASSERT_TRUE(number) << "no toolbar";
  write_shot("PALVORO_STAGE_CALLOUT_SHOT", w, h, px);
}

// The frames drawn on the worker in textures of the window's share group,
// taken in turn: after each seek the window shows that time's own frame,
// painted by its GL name, never copied.
TEST_F(SharedPreview, TheWorkersTexturesTakenInTurnShowEachSeeksFrame) {
  EditorState& state = *project;
  slot.repaint = std::make_shared<const std::function<void()>>([] {});
  ASSERT_TRUE(frames_until([&] { return slot.frames && slot.last_rendered; })) << "no frame from the worker";

  for (double t_ms : {1500.0, 700.0, 1900.0, 300.0, 1100.0}) {
    state.playhead_ms = t_ms;
    // The seek's own frame, drawn from its pictures (a frame drawn before
    // they were decoded is followed by one drawn from them).
    ASSERT_TRUE(frames_until([&] {
      return slot.last_rendered && slot.last_rendered->t_ms == t_ms && slot.shown_exact && !slot.asked;
    })) << t_ms;
    frame();  // presented once more, now surely with that frame
    const ui_kit::Picture* pic = ui_kit::find_picture(host, ui_kit::picture_id("preview"));
    ASSERT_NE(pic, nullptr);
    EXPECT_NE(pic->gl_texture, 0u) << "the frame did not stay in the share group";
    EXPECT_TRUE(pic->rgba.empty()) << "the frame was copied";
    auto want = slot.frames->with_player([&](player::Player& p) { return p.render_to_bytes(t_ms / 1000, 5s); });
    ASSERT_TRUE(want) << want.error().to_string();
    int w = 0, h = 0;
    const auto px = expect_window_shows(want->second, t_ms, w, h);
    write_shot("PALVORO_STAGE_WORKER_SHOT", w, h, px);
  }
}

// Playing a take of 30 pictures a second in an output of 60 frames, where
// nothing but the recorded pictures moves: after two such frames the stage
// asks for one frame a picture, each asked ahead of its time without waking
// the window, taken only once its time comes, and each shows its own
// time's picture.
TEST_F(SharedPreview, APlayingTakeWhosePicturesAloneMoveIsDrawnOnceAPictureAheadOfItsTime) {
  EditorState& state = *project;
  state.style.fps = 60;
  ++state.edit_revision;
  auto wakes = std::make_shared<std::atomic<int>>(0);
  slot.repaint = std::make_shared<const std::function<void()>>([wakes] { ++*wakes; });
  ASSERT_TRUE(frames_until([&] { return slot.frames && slot.last_rendered; })) << "no frame from the worker";
  EXPECT_NEAR(slot.picture_rate, 30, 0.5);
  slot.frames->with_player([](player::Player& p) { p.play_from(0); });
  int paced_checked = 0;
  for (int i = 0; i < 12; ++i) {
    const double t_ms = i * 1000.0 / 30;
    // A little after the picture's time, as the clock would be.
    state.playhead_ms = t_ms + 4;
    ASSERT_TRUE(frames_until([&] { return slot.last_rendered && slot.last_rendered->t_ms == t_ms; })) << t_ms;
    // Two frames in a row of pictures alone start the pacing: the first of
    // them may be the frame that started the playing, so it may start a
    // picture later.
    if (i < 3 || (slot.paced_rate == 0 && i < 5)) continue;
    // A frame drawn before its pictures were decoded (a busy machine) is
    // asked again for them instead of the next one ahead.
    if (!slot.shown_exact) continue;
    ++paced_checked;
    EXPECT_EQ(slot.paced_rate, 30) << t_ms;
    // The next picture's frame is asked for and, finished, wakes no one and
    // stays until its time.
    ASSERT_TRUE(slot.asked && slot.asked_ahead) << t_ms;
    EXPECT_NEAR(slot.asked->second.t_ms, t_ms + 1000.0 / 30, 1e-6);
    ASSERT_TRUE(frames_until([&] { return !slot.frames->busy(); }));
    const int before = wakes->load();
    frame();
    EXPECT_EQ(wakes->load(), before) << t_ms;
    EXPECT_EQ(slot.last_rendered->t_ms, t_ms) << "a frame shown before its time";
    const auto want = slot.frames->with_player([&](player::Player& p) { return p.render_to_bytes(t_ms / 1000, 5s); });
    ASSERT_TRUE(want) << want.error().to_string();
    int w = 0, h = 0;
    (void)expect_window_shows(want->second, t_ms, w, h);
  }
  EXPECT_GE(paced_checked, 4) << "too few frames drawn from their own pictures to see the pacing";
  // Paused, the stage shows the playhead's own frame again.
  slot.frames->with_player([](player::Player& p) { p.pause(); });
  state.playhead_ms = 250;
  ASSERT_TRUE(frames_until([&] { return slot.last_rendered && slot.last_rendered->t_ms == 250 && !slot.asked; }));
  EXPECT_EQ(slot.paced_rate, 0);
}

// The same take with a zoom moving in: every frame of the output differs,
// so each is drawn, and no more of them than the output holds: at 60 and at
// 30 frames a second, each is asked ahead of its time while the one before
// shows, wakes no one when finished and is shown at its own time.
TEST_F(SharedPreview, APlayingTakeWithAZoomMovingIsDrawnAtEveryFrameOfTheOutputAndNoMore) {
  EditorState& state = *project;
  ZoomItem z;
  z.id = 7;
  z.source_start_ms = 0;
  z.source_end_ms = 2000;
  z.level = 2;
  state.project.zooms.push_back(z);
  auto wakes = std::make_shared<std::atomic<int>>(0);
  slot.repaint = std::make_shared<const std::function<void()>>([wakes] { ++*wakes; });
  for (const std::uint32_t fps : {60u, 30u}) {
    state.style.fps = fps;
    ++state.edit_revision;
    state.playhead_ms = 0;
    ASSERT_TRUE(frames_until([&] { return slot.frames && slot.last_rendered && slot.revision == state.scene_revision(); }))
        << "no frame from the worker at " << fps;
    slot.frames->with_player([](player::Player& p) { p.play_from(0); });
    int ahead_checked = 0;
    for (int i = 0; i < 16; ++i) {
      const double t_ms = i * 1000.0 / fps;
      state.playhead_ms = t_ms + 2;
      ASSERT_TRUE(frames_until([&] { return slot.last_rendered && std::abs(slot.last_rendered->t_ms - t_ms) < 1e-6; }))
          << fps << " fps, " << t_ms;
      // The first time's frame may be the one shown at rest before Play.
      if (i == 0) continue;
      EXPECT_EQ(slot.paced_rate, fps) << t_ms;
      // A frame drawn before its pictures were decoded is asked again for
      // them instead of the next one ahead.
      if (!slot.shown_exact) continue;
      ASSERT_TRUE(slot.asked && slot.asked_ahead) << fps << " fps, " << t_ms;
      EXPECT_NEAR(slot.asked->second.t_ms, (i + 1) * 1000.0 / fps, 1e-6);
      ASSERT_TRUE(frames_until([&] { return !slot.frames->busy(); }));
      const int before = wakes->load();
      frame();
      EXPECT_EQ(wakes->load(), before) << t_ms;
      EXPECT_NEAR(slot.last_rendered->t_ms, t_ms, 1e-6) << "a frame shown before its time";
      ++ahead_checked;
    }
    EXPECT_GE(ahead_checked, 8) << "too few frames drawn from their own pictures to see the pacing at " << fps;
    slot.frames->with_player([](player::Player& p) { p.pause(); });
  }
}

// A recording that holds each picture for ten frames, as a screen mostly
// at rest does.
class StillStretches : public SharedPreview {
 protected:
  void write_recording() override {
    test::write_one_session(dir.path(), kW, kH, 2.0);
    test::write_camera_recording(dir.path() / "session-0", kW, kH, 30, 60, [](double t, std::vector<std::uint8_t>& nv12) {
      const int stretch = int(std::lround(t * 30)) / 10;
      std::fill(nv12.begin(), nv12.begin() + std::size_t{kW} * kH, std::uint8_t(40 + 30 * stretch));
      // A bar whose place tells the stretches apart at any scale.
      for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 20u * std::uint32_t(stretch); x < 20u * std::uint32_t(stretch) + 20; ++x)
          nv12[std::size_t{y} * kW + x] = 235;
    });
  }

  // The frame the player draws afresh for t, against what the stage shows.
  std::vector<std::uint8_t> fresh(double t_ms) {
    auto want = slot.frames ? slot.frames->with_player([&](player::Player& p) { return p.render_to_bytes(t_ms / 1000, 5s); })
                            : slot.player->render_to_bytes(t_ms / 1000, 5s);
    EXPECT_TRUE(want) << want.error().to_string();
    return want ? want->second : std::vector<std::uint8_t>{};
  }
};

int max_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

// Frame after frame through the stretches: every picture on the stage is the
// frame drawn afresh for its time (within 1/255), and within a stretch the
// picture is not drawn again.
TEST_F(StillStretches, TheStageDrawsAFrameOnlyWhenItsPictureChanges) {
  EditorState& state = *project;
  slot.synchronous = true;
  int draws = 0;
  const void* fence = nullptr;
  for (int i = 0; i < 60; ++i) {
    const double t_ms = i * 1000.0 / 30;
    state.playhead_ms = t_ms;
    ASSERT_TRUE(frames_until([&] { return shown_at(t_ms); })) << "no frame of its own at frame " << i;
    ASSERT_TRUE(slot.player && slot.texture.texture.texture) << "the shared path was not taken";
    ASSERT_TRUE(slot.texture.fence);
    if (slot.texture.fence->handle() != fence) ++draws;
    fence = slot.texture.fence->handle();

    ASSERT_TRUE(slot.device.make_current());
    auto ring = gpu::ReadbackRing::create(slot.device, "check", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb, 1);
    ASSERT_TRUE(ring) << ring.error().to_string();
    auto enc = slot.device.create_command_encoder("check");
    auto at = ring->record(enc, slot.texture.texture.texture);
    ASSERT_TRUE(at);
    ASSERT_TRUE(slot.device.queue().submit(enc));
    std::vector<std::uint8_t> got(ring->frame_bytes());
    ASSERT_TRUE(ring->read(*at, got));
    EXPECT_LE(max_difference(got, fresh(t_ms)), 1) << "frame " << i;
  }
  // Six stretches; a decoder that refines a picture over the frames after a
  // change may cost a draw or two more each.
  EXPECT_GE(draws, 6);
  EXPECT_LE(draws, 20);
}

// The same on the worker: asks within a stretch come back unchanged, and the
// window goes on showing the picture drawn first, which is each time's own.
TEST_F(StillStretches, TheWorkerAnswersAnUnchangedFrameWithThePictureShown) {
  EditorState& state = *project;
  slot.repaint = std::make_shared<const std::function<void()>>([] {});
  ASSERT_TRUE(frames_until([&] { return slot.frames && slot.last_rendered; })) << "no frame from the worker";
  int unchanged = 0;
  slot.last_render_s = 0;
  for (int i = 1; i < 30; ++i) {
    const double t_ms = i * 1000.0 / 30;
    state.playhead_ms = t_ms;
    // Asked and answered on the next frames.
    ASSERT_TRUE(frames_until([&] { return slot.last_rendered && slot.last_rendered->t_ms == t_ms && slot.shown_exact && !slot.asked; }))
        << t_ms;
    if (slot.last_render_s == 0) ++unchanged;
    slot.last_render_s = 0;
    frame();
    const auto want = fresh(t_ms);
    int w = 0, h = 0;
    (void)expect_window_shows(want, t_ms, w, h);
  }
  EXPECT_GE(unchanged, 15) << "the still frames were drawn again";
}

// A 1280 × 720 recording, shown smaller than its size as a desktop's is, in
// which a small block moves a few texels a frame over a still desktop, as a
// dragged window or a typed line does.
class SmallChanges : public SharedPreview {
 protected:
  static constexpr std::uint32_t kRw = 1280, kRh = 720;
  void write_recording() override {
    test::write_one_session(dir.path(), kRw, kRh, 1.0);
    test::write_camera_recording(dir.path() / "session-0", kRw, kRh, 30, 30, [](double t, std::vector<std::uint8_t>& nv12) {
      for (std::uint32_t y = 0; y < kRh; ++y)
        std::fill(nv12.begin() + std::size_t{y} * kRw, nv12.begin() + std::size_t{y + 1} * kRw, std::uint8_t(60 + y / 8));
      const std::uint32_t at = 160 + 12 * std::uint32_t(std::lround(t * 30));
      for (std::uint32_t y = 320; y < 360; ++y)
        for (std::uint32_t x = at; x < at + 40 && x < kRw; ++x) nv12[std::size_t{y} * kRw + x] = 230;
    });
  }
};

// Played frame by frame on the worker: the stage tells the window which
// part of its picture changed, the window draws only that part, and what it
// shows is what it shows after drawing the whole picture again.
TEST_F(SmallChanges, TheWindowDrawsOnlyThePartThatChangedAndShowsTheWholeFrame) {
  EditorState& state = *project;
  slot.repaint = std::make_shared<const std::function<void()>>([] {});
  ASSERT_TRUE(frames_until([&] { return slot.frames && slot.last_rendered; })) << "no frame from the worker";
  const ui_kit::Id id = ui_kit::picture_id("preview");
  int in_part = 0;
  for (int i = 1; i < 24; ++i) {
    const double t_ms = i * 1000.0 / 30;
    state.playhead_ms = t_ms;
    ASSERT_TRUE(frames_until([&] { return slot.last_rendered && slot.last_rendered->t_ms == t_ms && slot.shown_exact && !slot.asked; }))
        << t_ms;
    frame();
    const ui_kit::Picture* pic = ui_kit::find_picture(host, id);
    ASSERT_NE(pic, nullptr);
    ASSERT_NE(pic->gl_texture, 0u);
    if (const auto part = ui_kit::picture_changed_since(*pic, pic->generation - 1);
        part && std::int64_t(part->x1 - part->x0) * (part->y1 - part->y0) < std::int64_t(pic->width) * pic->height / 4)
      ++in_part;
    int w = 0, h = 0;
    const std::vector<std::uint8_t> drawn = win->read_pixels(w, h);
    // The same picture set again as a whole: the window draws all of it.
    ui_kit::set_gl_picture(host, "preview", pic->width, pic->height, pic->gl_texture, pic->gl_fence);
    frame();
    int w2 = 0, h2 = 0;
    const std::vector<std::uint8_t> whole = win->read_pixels(w2, h2);
    ASSERT_EQ(w, w2);
    ASSERT_EQ(h, h2);
    EXPECT_EQ(max_difference(drawn, whole), 0) << "frame " << i;
    write_shot("PALVORO_STAGE_PART_SHOT", w, h, drawn);
  }
  EXPECT_GE(in_part, 12) << "the stage did not say which part changed";
}

}  // namespace
}  // namespace palvoro::stage
