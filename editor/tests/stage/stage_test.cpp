#include "editor/src/stage/stage.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <sys/resource.h>

#include "base/src/channel.h"
#include "base/src/log.h"
#include "base/src/retire.h"
#include "base/testing/testing.h"
#include "compositor/src/scene/frame_memo.h"
#include "compositor/src/scene/wallpapers.h"
#include "compositor/testing/camera_recording.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/export/stills.h"
#include "compositor/src/overlays/callout_sprites.h"
#include "compositor/src/text/fonts.h"
#include "editor/src/stage/callout_drag.h"
#include "editor/src/stage/caption_drag.h"
#include "editor/src/state/edits/transcript_edits.h"
#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/stage/crop_geometry.h"
#include "editor/src/state/edits/stage_edits.h"
#include "editor/src/state/edits/video_part_edits.h"
#include "editor/src/stage/transport.h"
#include "editor/src/cells/small_labels.h"
#include "editor/src/cells/value_box.h"
#include "editor/src/state/edits/mask_edits.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_clip_edits.h"
#include "project/src/slides/placement.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/slide_preview.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/script.h"
#include "ui-kit/testing/raster.h"
#include "ui-kit/src/widgets/install.h"
#include "editor/src/common/callout_fonts.h"
#include "editor/src/common/copied_callout_style.h"
#include "editor/src/frame/hosted_bodies.h"

namespace palvoro::stage {
namespace {

using namespace std::chrono_literals;
using editor::Quality;

TEST(StageRules, PixelSizeFollowsQualityImageHeightAndEnergySaver) {
  struct Case {
    double image_h, ppp;
    std::uint32_t ow, oh;
    Quality q;
    bool playing, saver;
    preview::PixelSize want;
  };
  const Case cases[] = {
      {400, 2, 1920, 1080, Quality::Half, false, false, {710, 400}},    // 711 × 400 made even
      {400, 2, 1920, 1080, Quality::Full, false, false, {1422, 800}},
      {2000, 1, 1920, 1080, Quality::Full, false, false, {1920, 1080}},  // never above the output
      {2000, 1, 1920, 1080, Quality::Full, true, true, {960, 540}},      // saver caps at half while playing
      {2000, 1, 1920, 1080, Quality::Full, false, true, {1920, 1080}},   // but not while paused
      {2000, 1, 1920, 1080, Quality::Quarter, true, true, {480, 270 & ~1u}},
      {1, 1, 1920, 0, Quality::Full, false, false, {1920, 2}},           // a zero height counts as 1
      {0, 1, 1920, 1080, Quality::Full, false, false, {2, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preview::pixel_size(c.image_h, c.ppp, c.ow, c.oh, c.q, c.playing, c.saver), c.want)
        << c.image_h << " pt, " << c.ow << "×" << c.oh << ", quality " << int(c.q);
  }
}

TEST(StageRules, EnergySaverFrameGrid) {
  const std::pair<double, double> rates[] = {{60, 30}, {50, 25}, {24, 24}, {120, 30}, {30, 30}, {0, 1}};
  for (auto [f, want] : rates) EXPECT_DOUBLE_EQ(preview::preview_fps(f), want) << f;
  EXPECT_DOUBLE_EQ(preview::requested_time_ms(1010, true, true, 60), 1000);
  EXPECT_NEAR(preview::requested_time_ms(1010, true, false, 60), 1016.6667, 1e-3);
  EXPECT_DOUBLE_EQ(preview::requested_time_ms(1010, false, true, 60), 1010);  // paused: the time itself
  EXPECT_DOUBLE_EQ(preview::requested_time_ms(1010, true, true, 24), 1000);
}

// Playing, a step of the preparation ahead begins between two frames only
// where it ends before the frame drawn ahead is due (the window then asks
// for the next one, which would wait behind a step inside its draw).
TEST(StageRules, APreparationStepBetweenPlayingFramesEndsBeforeTheNextAsk) {
  struct Case {
    const char* name;
    std::optional<double> due_ms;  // the time of the frame drawn and waiting
    double now_ms, step_ms;
    bool fits;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"no frame waits for its time", std::nullopt, 1000, 1, false},
      {"room for the step", 1016.7, 1000, 10, true},
      {"the step would run into the next ask", 1016.7, 1000, 15, false},
      {"the frame waiting is due already", 1000, 1005, 0, false},
      {"a step never measured, a quick frame", 1016.7, 1000, 0, true},
      {"no reading of the clock", 1016.7, std::nan(""), 1, false},
      {"a step of no known length", 1016.7, 1000, inf, false},
  };
  test::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(preview::ahead_step_fits(c.due_ms, c.now_ms, c.step_ms), c.fits);
  });
}

// The paused transport has the pause glyph in the atlas already: pressing
// Play draws nothing the atlas lacks, so the play's first frames do not
// wait for a rebuilt atlas and the whole window drawn again.
TEST(StageTransport, PlayDrawsNoGlyphTheAtlasLacks) {
  ui_kit::testing::Script script;
  ui_kit::install(script.host);
  script.in.screen = {1100, 700};
  editor::Quality quality = editor::Quality::Full;
  std::vector<EditorEffect> out;
  transport::TransportState paused;
  paused.total_ms = 60000;
  auto frame = [&](const transport::TransportState& s) {
    const Rect bar = Rect::from_size({0, 640}, {1100, 48});
    script.frame([&](ui_kit::Ui& ui) { transport::show(ui, bar, s, &quality, false, out); });
  };
  // Paused until what the first frames asked for is baked.
  std::uint64_t generation = script.host.font_atlas_generation();
  for (int i = 0; i < 20; ++i) {
    frame(paused);
    generation = script.host.font_atlas_generation();
  }
  transport::TransportState playing = paused;
  playing.playing = true;
  for (int i = 0; i < 5; ++i) {
    playing.current_ms += 1000.0 / 60;
    frame(playing);
  }
  EXPECT_EQ(script.host.font_atlas_generation(), generation);
}

TEST(StageRules, ImageRectFitsTheOutputIntoTheBox) {
  const Rect stage = Rect::from_size({0, 0}, {1000, 700});
  const Rect r = image_rect(stage, 1920, 1080, 1, false);
  EXPECT_EQ(r.width(), 952);
  EXPECT_EQ(r.height(), 536);  // 535.5 rounds away from zero
  EXPECT_EQ(r.min.x, 24);
  const Rect half = image_rect(stage, 1920, 1080, 0.5f, false);
  EXPECT_EQ(half.width(), 476);
  EXPECT_EQ(half.height(), 268);
  EXPECT_EQ(image_rect(stage, 1920, 1080, 0.1f, false).width(), 238);  // below 0.25 counts as 0.25
  const Rect tall = image_rect(stage, 1080, 1920, 1, false);
  EXPECT_EQ(tall.height(), 620);  // height-limited: 700 − 18 − 62
  const Rect zero = image_rect(stage, 100, 0, 1, false);
  EXPECT_EQ(zero.width(), 952);   // a zero height counts as 1
  const Rect full = image_rect(stage, 1920, 1080, 1, true);
  EXPECT_EQ(full.width(), 1000);
  EXPECT_EQ(full.min.y, std::round((700 - 562.5f) / 2));
}

// A chosen slide's add bar keeps clear of the transport bar's row, even
// where the gap under the slide would hold it.
TEST(StageSlides, TheAddBarStaysAboveThePlaybackControls) {
  test::TempDir dir{"stage-slide"};
  Project p = test::project_with_slide(4000, 7, 3000);
  ASSERT_TRUE(Project::save(p, dir / "demo.palvoro"));
  auto opened = Project::open(dir / "demo.palvoro");
  ASSERT_TRUE(opened);
  LoadedRecording recording;
  recording.duration_s = 4;
  EditorState s = EditorState::make(std::move(opened->project), std::move(recording), Style::defaults(), dir / "demo.palvoro");
  s.playhead_ms = 5500;
  ASSERT_TRUE(edits::select_slide_clip(s, 7));
  ui_kit::Host host;
  ui_kit::install(host);
  StageState state;
  Quality quality = Quality::Full;
  // A wide stage: the slide leaves a gap under it that reaches into the
  // transport bar's row.
  const Rect stage = Rect::from_size({0, 0}, {1000, 600});
  for (int i = 0; i < 4; ++i) {
    ui_kit::FrameInput fin;
    fin.time = 1 + i / 60.0;
    fin.screen = {1000, 600};
    ui_kit::Ui ui = host.begin_frame(fin);
    StageInput in;
    const HostedBodies hosted = frame::hosted_bodies();
    in.hosted = &hosted;
    in.editor = &s;
    in.quality = &quality;
    (void)draw_stage(state, ui, stage, in);
    host.end_frame();
  }
  ASSERT_TRUE(state.last_image_rect);
  const Rect transport = transport_rect(stage, *state.last_image_rect, false);
  std::size_t buttons = 0;
  for (const auto& n : host.access_nodes()) {
    if (n.label != "Text" && n.label != "Picture" && n.label != "Shape" && n.label != "Arrow") continue;
    ++buttons;
    EXPECT_LE(n.rect.max.y, transport.min.y) << n.label;
  }
  EXPECT_EQ(buttons, 4u) << "the add bar shows";
}

TEST(Transport, TimesAndShuttleTexts) {
  EXPECT_EQ(transport::format_time(83456), "1:23.45");
  EXPECT_EQ(transport::format_time(-5), "0:00.00");
  EXPECT_EQ(transport::format_time(3600000), "60:00.00");
  EXPECT_EQ(transport::shuttle_text(-2), "\u25C0 2");
  EXPECT_EQ(transport::shuttle_text(1.5), "1.5 \u25B6");
  EXPECT_EQ(transport::quality_name(Quality::Quarter), "Quarter resolution");
}

TEST(PreviewKeys, BackgroundSourcesByKind) {
  Style s;
  s.background.choice = Background::Wallpaper{"no-such-wallpaper"};
  EXPECT_EQ(preview::preview_key(s).background.kind, preview::BackgroundSource::Kind::None);
  s.background.choice = Background::Image{"/pics/a.png"};
  EXPECT_EQ(preview::preview_key(s).background.kind, preview::BackgroundSource::Kind::Image);
  EXPECT_EQ(preview::preview_key(s).background.path, "/pics/a.png");
  s.background.choice = Background::System{};
  EXPECT_EQ(preview::preview_key(s).background.kind, preview::BackgroundSource::Kind::System);
  s.background.choice = Background::Solid{};
  EXPECT_EQ(preview::preview_key(s).background.kind, preview::BackgroundSource::Kind::None);
  s.camera.background.choice = CameraBackground::Image{"/pics/room.png"};
  EXPECT_EQ(preview::preview_key(s).camera_background, std::filesystem::path("/pics/room.png"));
}

// A stage over a real recording, drawn headless frame by frame.
class StageOnRecording : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kW = 320, kH = 180, kFps = 30, kFrames = 60;

  void SetUp() override {
    auto scene = test::write_scene_recording(dir.path(), kW, kH, kFps, kFrames);
    ASSERT_TRUE(scene) << scene.error().to_string();
    open_state();
    state->style.background.choice = Background::Solid{};
    slot.emplace();
    slot->synchronous = true;
    ui_kit::install(host);
  }

  // The editor state of the recording in `dir`, at the output size.
  void open_state() {
    auto opened = EditorState::open(dir.path());
    ASSERT_TRUE(opened) << opened.error().to_string();
    state.emplace(std::move(*opened));
    state->style.width = kW;
    state->style.height = kH;
    state->style.fps = kFps;
  }

  // What the frame hands the stage: the slide canvas over its picture.
  const HostedBodies hosted = frame::hosted_bodies();

  StageInput input() {
    StageInput in;
    in.hosted = &hosted;
    in.preview = slot ? &*slot : nullptr;
    in.editor = &*state;
    in.quality = &quality;
    in.place_zoom = &place_zoom;
    return in;
  }

  std::vector<EditorEffect> frame(ui_kit::FrameInput fin = {}) {
    fin.time = time;
    fin.screen = {800, 600};
    time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(fin);
    StageInput in = input();
    auto out = draw_stage(stage_state, ui, Rect::from_size({0, 0}, {800, 600}), in);
    host.end_frame();
    return out;
  }

  // A frame of the window while the editor plays, its playhead at `t_ms`.
  void playing_frame(double t_ms) {
    state->playhead_ms = t_ms;
    StageInput in = input();
    in.playing = true;
    ui_kit::FrameInput fin;
    fin.time = time;
    fin.screen = {800, 600};
    time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(fin);
    (void)draw_stage(stage_state, ui, Rect::from_size({0, 0}, {800, 600}), in);
    host.end_frame();
  }

  bool shows_text(std::string_view text) const {
    for (const ui_kit::Shape& s : host.shapes())
      if (s.kind == ui_kit::ShapeKind::Text && s.text.find(text) != std::string::npos) return true;
    return false;
  }
  bool shows_preview() const {
    for (const ui_kit::Shape& s : host.shapes())
      if (s.kind == ui_kit::ShapeKind::Picture && s.text == "preview") return true;
    return false;
  }

  // Waits, off the window's frames, until the builds started have ended,
  // their answers ready for the stage's next frame.
  bool builds_settle() { return slot->builds.settle_by(std::chrono::steady_clock::now() + 120s); }

  // A slot whose frames are drawn on its worker: the build runs on its
  // thread, and the stage takes its result.
  bool start_worker_slot() {
    slot->synchronous = false;
    if (!slot->repaint) slot->repaint = std::make_shared<const std::function<void()>>([] {});
    frame();
    if (!slot->pending) return false;
    if (!builds_settle()) return false;
    frame();
    return slot->player && slot->frames;
  }

  // Frames until `done` holds, at most `limit` long: a bound for a worker
  // that hangs, not for a slow one on a busy machine.
  template <class F>
  bool frames_until(F done, std::chrono::milliseconds limit = 120s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      frame();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // The player's own drawing of t, between two of the worker's draws when
  // it has one.
  Result<std::pair<player::Composed, std::vector<std::uint8_t>>> player_frame_at(double t_s) {
    if (slot->frames)
      return slot->frames->with_player([&](player::Player& p) { return p.render_to_bytes(t_s, 5s); });
    return slot->player->render_to_bytes(t_s, 5s);
  }

  // The preview picture's pixels against the player's own drawing of t.
  // On a busy machine the worker's first frame of a still time can come
  // before its pictures were decoded (the picture before it shows); the
  // stage asks again as they come, so the time's own frame follows.
  void expect_picture_is_frame_at(double t_s) {
    if (slot->frames) {
      ASSERT_TRUE(frames_until([&] { return slot->shown_exact && !slot->asked; })) << "at " << t_s << " s";
      ASSERT_TRUE(slot->last_rendered);
      EXPECT_NEAR(slot->last_rendered->t_ms, t_s * 1000, 1e-6);
    }
    const ui_kit::Picture* pic = ui_kit::find_picture(host, ui_kit::picture_id("preview"));
    ASSERT_NE(pic, nullptr);
    auto want = player_frame_at(t_s);
    ASSERT_TRUE(want) << want.error().to_string();
    ASSERT_EQ(want->second.size(), pic->rgba.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i + 3 < pic->rgba.size(); i += 4) {
      // BGRA against RGBA.
      if (pic->rgba[i] != want->second[i + 2] || pic->rgba[i + 1] != want->second[i + 1] ||
          pic->rgba[i + 2] != want->second[i])
        ++differ;
    }
    EXPECT_EQ(differ, 0u) << "at " << t_s << " s";
  }

  // The preview's pixels once the stage shows the playhead's frame of the
  // current edit and of what it holds now, drawn from that time's own
  // pictures.
  std::vector<std::uint8_t> settled_picture() {
    frame();
    const bool shown = frames_until([&] {
      const auto& r = slot->last_rendered;
      return r && r->revision == state->edit_revision && r->held == slot->held_changes &&
             r->t_ms == state->playhead_ms && slot->shown_exact && slot->render_state == preview::RenderState::Shown;
    });
    EXPECT_TRUE(shown) << "no settled frame at " << state->playhead_ms;
    const ui_kit::Picture* pic = ui_kit::find_picture(host, ui_kit::picture_id("preview"));
    return shown && pic ? pic->rgba : std::vector<std::uint8_t>{};
  }

  // A slot drawing on the UI thread, or on its worker; false when the GPU
  // layer cannot start here.
  bool start_slot(bool worker) {
    slot.emplace();
    slot->synchronous = true;
    if (worker) return start_worker_slot();
    frame();
    return bool(slot->player);
  }

  // The preview's pixels as a PNG in the gallery folder, when one is given.
  void keep_picture(const std::vector<std::uint8_t>& rgba, const std::string& name) const {
    const char* keep = std::getenv("PALVORO_UI_GALLERY");
    if (!keep || rgba.empty()) return;
    if (auto png = exporting::encode_png(rgba, slot->texture.size.width, slot->texture.size.height))
      test::write_text(std::filesystem::path(keep) / name,
                       std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  }

  // Pixels whose colour differs between two pictures of one size.
  static std::size_t differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size()) / 4;
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4)
      if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    return n;
  }

  test::TempDir dir{"stage"};
  std::optional<EditorState> state;
  std::optional<preview::PreviewSlot> slot;
  ui_kit::Host host;
  StageState stage_state;
  Quality quality = Quality::Full;
  bool place_zoom = false;
  double time = 1;
};

TEST_F(StageOnRecording, PreparingUntilThereIsASlotThenTheFrameAtEachSeek) {
  auto kept = std::move(slot);
  slot.reset();
  frame();
  EXPECT_TRUE(shows_text("Preparing preview…"));
  EXPECT_FALSE(shows_preview());
  slot = std::move(kept);

  frame();
  if (!slot->player) {
    if (std::getenv("PALVORO_NEEDS_GPU")) FAIL() << "no preview player";
    GTEST_SKIP() << "the GPU layer cannot start here";
  }
  EXPECT_TRUE(shows_preview());
  EXPECT_FALSE(shows_text("Preparing preview…"));
  ASSERT_TRUE(stage_state.last_image_rect);
  const preview::PixelSize size = slot->texture.size;
  EXPECT_EQ(size.width, 320u);  // the image is taller than the output: full size
  EXPECT_EQ(size.height, 180u);
  expect_picture_is_frame_at(0);

  for (double t_ms : {1500.0, 400.0, 1900.0}) {
    state->playhead_ms = t_ms;
    // A seek whose pictures are not decoded within its wait first shows the
    // picture before it, then its own at a later frame.
    ASSERT_TRUE(frames_until([&] {
      return slot->last_rendered && slot->last_rendered->t_ms == t_ms && slot->shown_exact &&
             slot->render_state == preview::RenderState::Shown;
    })) << "no frame of its own at " << t_ms << " ms";
    expect_picture_is_frame_at(t_ms / 1000);
  }

  // The same request twice renders once.
  const auto generation = ui_kit::find_picture(host, ui_kit::picture_id("preview"))->generation;
  frame();
  EXPECT_EQ(ui_kit::find_picture(host, ui_kit::picture_id("preview"))->generation, generation);

  // Half quality halves the picture; an edit gives the player a new scene.
  quality = Quality::Half;
  frame();
  EXPECT_EQ(slot->texture.size, (preview::PixelSize{160, 90 & ~1u}));
  expect_picture_is_frame_at(1.9);
}

TEST_F(StageOnRecording, AKeyChangeRebuildsAndABackgroundChangeOnlyLoadsThePicture) {
  slot->synchronous = false;
  slot->repaint = std::make_shared<const std::function<void()>>([] {});
  frame();
  ASSERT_TRUE(slot->pending);
  // Waits for the build's answer, then lets the stage take it.
  ASSERT_TRUE(builds_settle());
  frame();
  if (!slot->player) GTEST_SKIP() << "the GPU layer cannot start here";

  // A built-in wallpaper: a new key, a new build.
  state->style.background.choice = Background::Wallpaper{std::string(library::entries().front().id)};
  frame();
  ASSERT_TRUE(slot->pending);
  ASSERT_TRUE(builds_settle());
  frame();
  EXPECT_TRUE(slot->player->scene().style.background.as<Background::Wallpaper>());
  EXPECT_FALSE(slot->pending);
  EXPECT_EQ(slot->built_key->background.kind, preview::BackgroundSource::Kind::Wallpaper);
}

// Builds replaced before the stage took their answers made players whose
// decoders and code shares run threads of their own: what they made ends
// behind the window, which never joins them, and only the newest is shown.
TEST_F(StageOnRecording, BuildsReplacedWhileBuildingEndBehindTheWindow) {
  const test::ScopedEnv waits_fail("PALVORO_WINDOW_WAITS", "fail");
  const auto walls = library::entries();
  ASSERT_GE(walls.size(), 2u);
  slot->synchronous = false;
  slot->repaint = std::make_shared<const std::function<void()>>([] {});
  frame();
  ASSERT_TRUE(slot->pending);
  // The first build is over, its answer not taken yet: the next key's build
  // replaces it in the window's frame. A third key then replaces the second
  // build, most likely still building.
  ASSERT_TRUE(builds_settle());
  state->style.background.choice = Background::Wallpaper{std::string(walls[0].id)};
  frame();
  state->style.background.choice = Background::Wallpaper{std::string(walls[1].id)};
  frame();
  ASSERT_TRUE(slot->pending);
  ASSERT_TRUE(builds_settle());
  frame();
  if (!slot->player) GTEST_SKIP() << "the GPU layer cannot start here";
  EXPECT_FALSE(slot->pending);
  ASSERT_EQ(slot->built_key->background.kind, preview::BackgroundSource::Kind::Wallpaper);
  EXPECT_EQ(slot->built_key->background.name, walls[1].id);
  EXPECT_EQ(slot->player->scene().style.background.as<Background::Wallpaper>()->name, walls[1].id);
  // The replaced builds' players end on the retiring thread.
  retire::process().drain();
  // Retired with a build under way, the slot's build ends behind the window
  // too, and the slot is left empty.
  state->style.background.choice = Background::Wallpaper{std::string(walls[0].id)};
  frame();
  ASSERT_TRUE(slot->pending);
  slot->retire();
  EXPECT_FALSE(slot->player);
  EXPECT_FALSE(slot->pending);
  retire::process().drain();
}

// Every built-in wallpaper reaches the stage: each gives its own pixels
// around the recording, none falls back to another, and a picture named by
// its title's word draws the same picture.
TEST_F(StageOnRecording, EveryBuiltInWallpaperChangesTheStagesPixels) {
  frame();
  if (!slot->player) GTEST_SKIP() << "the GPU layer cannot start here";
  // The mean colour of the top rows, which the padding leaves to the
  // background alone.
  auto border = [&](const std::string& name) -> std::array<int, 3> {
    state->style.background.choice = Background::Wallpaper{name};
    frame();
    frame();
    const ui_kit::Picture* pic = ui_kit::find_picture(host, ui_kit::picture_id("preview"));
    if (!pic) return {-1, -1, -1};
    const std::uint32_t w = slot->texture.size.width;
    std::array<double, 3> sum{};
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < 6; ++y)
      for (std::uint32_t x = 0; x < w; ++x, ++n)
        for (int c = 0; c < 3; ++c) sum[std::size_t(c)] += pic->rgba[(std::size_t(y) * w + x) * 4 + std::size_t(2 - c)];
    return {int(sum[0] / double(n)), int(sum[1] / double(n)), int(sum[2] / double(n))};
  };
  const auto stage = border("stage");
  std::set<std::array<int, 3>> seen{stage};
  for (const library::WallpaperEntry& e : library::entries()) {
    const auto got = border(std::string(e.id));
    EXPECT_NE(got, stage) << e.id << " draws the Stage wallpaper";
    EXPECT_TRUE(seen.insert(got).second) << e.id << " draws what another wallpaper drew";
  }
  EXPECT_EQ(border("vovozez-dunes"), border("apricot-dunes"));
  EXPECT_NE(border("aurora"), stage);
}

// What is added or changed while the stage shows is on the stage in the
// next frames, drawn on the UI thread or on the stage's worker: a blur mask
// blurs the recording under it, and the Color source's dark grey replaces
// the wallpaper around the recording.
TEST_F(StageOnRecording, AnAddedMaskAndAChosenColourShowOnTheStageAtOnce) {
  // Stripes a blur smooths out, in place of the flat frames.
  test::write_camera_recording(dir.path() / "session-0", kW, kH, kFps, kFrames,
                               [&](double, std::vector<std::uint8_t>& nv12) {
                                 for (std::uint32_t y = 0; y < kH; ++y)
                                   for (std::uint32_t x = 0; x < kW; ++x)
                                     nv12[std::size_t(y) * kW + x] = (x / 4) % 2 ? 220 : 30;
                               });
  for (bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "worker" : "UI thread");
    open_state();
    state->playhead_ms = 500;
    state->style.background.choice = Background::Wallpaper{"stage"};
    slot.emplace();
    slot->synchronous = true;
    if (worker) {
      if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
    } else {
      frame();
      if (!slot->player) GTEST_SKIP() << "the GPU layer cannot start here";
    }
    // The picture once the stage has drawn the current revision.
    auto settled = [&] {
      frames_until([&] { return slot->last_rendered && slot->last_rendered->revision == state->edit_revision; });
      frame();
      const ui_kit::Picture* pic = ui_kit::find_picture(host, ui_kit::picture_id("preview"));
      return pic ? pic->rgba : std::vector<std::uint8_t>{};
    };
    const std::vector<std::uint8_t> plain = settled();
    ASSERT_FALSE(plain.empty());
    edits::add_mask_at_playhead(*state, MaskKind::Blur);
    state->seal();
    const std::vector<std::uint8_t> masked = settled();
    ASSERT_EQ(masked.size(), plain.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) changed += plain[i] != masked[i];
    EXPECT_GT(changed, plain.size() / 20) << "the blur shows on the stage";
    if (const char* keep = std::getenv("PALVORO_UI_GALLERY")) {
      const std::uint32_t pw = slot->texture.size.width, ph = slot->texture.size.height;
      std::vector<std::uint8_t> rgba(masked);
      for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
      if (auto png = exporting::encode_png(rgba, pw, ph))
        test::write_text(std::filesystem::path(keep) / (worker ? "stage-blur-worker.png" : "stage-blur.png"),
                         std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    }

    Style look = state->style;
    look.background.choice = Background::Solid{Color::bytes(30, 30, 30)};
    state->set_style(std::move(look), "Background");
    const std::vector<std::uint8_t> solid = settled();
    ASSERT_EQ(solid.size(), plain.size());
    const std::uint32_t w = slot->texture.size.width;
    for (std::uint32_t x = 0; x < w; x += 16) {
      const std::size_t i = std::size_t(x) * 4;
      EXPECT_NEAR(solid[i], 30, 3) << x;
      EXPECT_NEAR(solid[i + 1], 30, 3) << x;
      EXPECT_NEAR(solid[i + 2], 30, 3) << x;
    }
  }
}

// A clip sped up in the timeline shows on the stage the mean of the recorded
// pictures each frame passes over, as the export makes it: a bar that moves
// 8 pixels a picture is smeared over the four pictures of a frame at 4×; with
// motion blur off, one picture shows.
TEST_F(StageOnRecording, ASpedUpClipShowsTheMeanOfThePicturesItPasses) {
  test::write_camera_recording(dir.path() / "session-0", kW, kH, kFps, kFrames,
                               [&](double t, std::vector<std::uint8_t>& nv12) {
                                 const auto x0 = std::uint32_t(std::lround(t * kFps)) * 8 % kW;
                                 for (std::uint32_t y = 0; y < kH; ++y)
                                   for (std::uint32_t x = 0; x < kW; ++x)
                                     nv12[std::size_t(y) * kW + x] = x >= x0 && x < x0 + 12 ? 235 : 30;
                               });
  open_state();
  state->style.background.choice = Background::Solid{};
  slot.emplace();
  slot->synchronous = true;
  frame();
  if (!slot->player) GTEST_SKIP() << "the GPU layer cannot start here";
  edits::set_speed_of_all_clips(*state, 4);
  state->seal();
  state->playhead_ms = 200;
  const std::vector<std::uint8_t> blended = settled_picture();
  ASSERT_FALSE(blended.empty());
  keep_picture(blended, "stage-sped-up.png");

  Style look = state->style;
  look.motion_blur.enabled = false;
  state->set_style(std::move(look), "Motion blur");
  const std::vector<std::uint8_t> single = settled_picture();
  ASSERT_EQ(single.size(), blended.size());
  // Along the middle row: lit pixels, and the brightest.
  const std::uint32_t w = slot->texture.size.width, h = slot->texture.size.height;
  auto row = [&](const std::vector<std::uint8_t>& rgba) {
    std::pair<int, int> lit_and_most{0, 0};
    for (std::uint32_t x = 0; x < w; ++x) {
      const int g = rgba[(std::size_t(h / 2) * w + x) * 4 + 1];
      if (g > 60) ++lit_and_most.first;
      lit_and_most.second = std::max(lit_and_most.second, g);
    }
    return lit_and_most;
  };
  const auto [lit_blended, most_blended] = row(blended);
  const auto [lit_single, most_single] = row(single);
  EXPECT_GT(lit_single, 0);
  EXPECT_GT(lit_blended, 2 * lit_single) << "the bar is smeared over the pictures passed";
  EXPECT_LT(most_blended, most_single);
}

// A part recorded after the stage showed the first one: its frames, to its
// last, are its own screen on the stage, on the UI thread and on the worker.
TEST_F(StageOnRecording, ANewPartShowsItsOwnScreenToItsLastFrame) {
  constexpr std::uint32_t kPartFrames = 30;
  constexpr std::uint8_t kPartLuma = 235;
  for (bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "on the worker" : "on the UI thread");
    test::TempDir here{"stage-part"};
    auto scene = test::write_scene_recording(here.path(), kW, kH, kFps, kFrames);
    ASSERT_TRUE(scene) << scene.error().to_string();
    slot.reset();
    auto opened = EditorState::open(here.path());
    ASSERT_TRUE(opened) << opened.error().to_string();
    state.emplace(std::move(*opened));
    state->style.width = kW;
    state->style.height = kH;
    state->style.fps = kFps;
    state->style.background.choice = Background::Solid{};
    state->playhead_ms = (kFrames - 1) * 1000.0 / kFps;
    if (!start_slot(worker)) GTEST_SKIP() << "the GPU layer cannot start here";
    const std::vector<std::uint8_t> first_end = settled_picture();
    ASSERT_FALSE(first_end.empty());

    // The part take writes its session beside the first and the editor
    // takes it in, as after "Record next part".
    auto f = test::one_session_of_size(kW, kH, kFrames / double(kFps));
    Session part = f.meta.sessions[0];
    part.index = 1;
    part.dir = "session-1";
    part.start_process_ms = 10'000;
    part.end_process_ms = 10'000 + kPartFrames * 1000.0 / kFps;
    f.meta.sessions.push_back(part);
    f.write(here.path());
    test::write_camera_recording(here.path() / "session-1", kW, kH, kFps, kPartFrames,
                                 [&](double, std::vector<std::uint8_t>& nv12) {
                                   std::fill(nv12.begin(), nv12.begin() + std::size_t{kW} * kH, kPartLuma);
                                 });
    auto added = edits::reload_recording(*state);
    ASSERT_TRUE(added) << added.error().to_string();
    ASSERT_EQ(added->size(), 1u);
    state->place_parts(PartPlacement::end(), *added, "Record part", std::nullopt);

    const double part_start = added->front().source_start_ms;
    for (double t_ms : {part_start + (kPartFrames - 1) * 1000.0 / kFps, part_start + 500}) {
      SCOPED_TRACE(t_ms);
      state->playhead_ms = t_ms;
      const std::vector<std::uint8_t> shown = settled_picture();
      ASSERT_EQ(shown.size(), first_end.size());
      // The middle of the stage is the recorded screen: the part's own
      // bright one, not the first part's darker last picture.
      const std::size_t w = slot->texture.size.width, h = slot->texture.size.height;
      const std::size_t at = (h / 2 * w + w / 2) * 4;
      ASSERT_LT(at + 2, shown.size());
      EXPECT_GT(shown[at + 1], 200) << "the first part's picture shows (" << int(first_end[at + 1]) << ")";
    }
  }
}

// Paused, the worker's frame of a still time is the one the UI thread drew
// before: the player's own drawing of that time, on the stage in the frame
// that asked for it.
TEST_F(StageOnRecording, TheWorkersFrameOfAStillTimeIsThePlayersOwn) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  ASSERT_TRUE(frames_until([&] { return slot->last_rendered.has_value(); }));
  for (double t_ms : {1500.0, 400.0, 1900.0, 0.0}) {
    state->playhead_ms = t_ms;
    frame();
    ASSERT_TRUE(frames_until([&] { return slot->last_rendered && slot->last_rendered->t_ms == t_ms; }))
        << "no frame at " << t_ms;
    EXPECT_TRUE(shows_preview());
    expect_picture_is_frame_at(t_ms / 1000);
  }
  // A frame on screen is not drawn again.
  const auto generation = ui_kit::find_picture(host, ui_kit::picture_id("preview"))->generation;
  frame();
  frame();
  EXPECT_EQ(ui_kit::find_picture(host, ui_kit::picture_id("preview"))->generation, generation);
  EXPECT_FALSE(slot->frames->busy());
}

// The slide picker's slide is on the stage while the picker is open, and the
// inserted slide is the stage's picture on the very next frame.
TEST_F(StageOnRecording, ThePickedSlideShowsWhileOpenAndOnTheFrameAfterTheInsert) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  auto pixels = [&] { return ui_kit::find_picture(host, ui_kit::picture_id("preview"))->rgba; };
  auto differing = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4)
      if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    return n;
  };
  state->playhead_ms = 1000;
  ASSERT_TRUE(frames_until([&] { return slot->last_rendered && slot->last_rendered->t_ms == 1000; }));
  const std::vector<std::uint8_t> recording = pixels();

  ASSERT_TRUE(edits::open_slide_preview(*state, 1000, false));
  const auto at = edits::slide_draft_shown_ms(*state);
  ASSERT_TRUE(at);
  EXPECT_GT(*at, 1000);  // the middle of the slide that starts at the playhead
  ASSERT_TRUE(frames_until([&] {
    return slot->last_rendered && slot->last_rendered->t_ms == *at &&
           slot->last_rendered->revision == state->edit_revision;
  }));
  expect_picture_is_frame_at(*at / 1000);
  const std::vector<std::uint8_t> draft = pixels();
  EXPECT_GT(differing(draft, recording), draft.size() / 8) << "the stage still shows the recording";

  ASSERT_TRUE(edits::insert_slide_preview(*state));
  EXPECT_DOUBLE_EQ(state->playhead_ms, *at);
  ASSERT_TRUE(frames_until([&] {
    return slot->last_rendered && slot->last_rendered->revision == state->edit_revision &&
           slot->last_rendered->t_ms == *at;
  })) << "the insert's own frame never came";
  EXPECT_EQ(differing(pixels(), draft), 0u) << "the inserted slide looks other than its preview";

  // Cancelled, the stage goes back to the playhead's own frame.
  const double before = state->playhead_ms;
  ASSERT_TRUE(edits::open_slide_preview(*state, before, false));
  frame();
  (void)edits::cancel_slide_preview(*state);
  ASSERT_TRUE(frames_until([&] {
    return slot->last_rendered && slot->last_rendered->revision == state->edit_revision &&
           slot->last_rendered->t_ms == before;
  }));
  expect_picture_is_frame_at(before / 1000);
}

// Paused, no edit with a seek holds the window until its frame is drawn (the
// person's, an agent's edit that moves the playhead with it, the camera
// analysis's faces, light and mattes): the picture before stays until the
// new frame is drawn, whose end wakes the window. Nor does the player's
// first frame, which has no picture before it.
TEST_F(StageOnRecording, NoEditHoldsTheFrame) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  EXPECT_FALSE(slot->last_rendered) << "the window waited for the player's first frame";
  EXPECT_FALSE(shows_preview());
  state->playhead_ms = 400;
  ASSERT_TRUE(frames_until([&] { return slot->last_rendered && slot->last_rendered->t_ms == 400; }));

  struct Case {
    const char* name;
    bool camera_results;  // the analysis's results rather than an edit
    double t_ms;
  };
  const std::vector<Case> cases = {
      {"an edit", false, 1500},
      {"an edit behind", false, 1900},
      {"the camera analysis's results", true, 700},
  };
  double shown = 400;
  test::for_each_case(cases, [&](const Case& c) {
    if (c.camera_results) ++state->camera_results;
    else ASSERT_TRUE(edits::add_marker(*state));
    state->playhead_ms = c.t_ms;
    frame();
    EXPECT_EQ(slot->render_state, preview::RenderState::Incomplete) << "the frame waited for the edit";
    EXPECT_EQ(slot->last_rendered->t_ms, shown);
    ASSERT_TRUE(frames_until([&] {
      return slot->last_rendered && slot->last_rendered->revision == state->scene_revision() &&
             slot->last_rendered->t_ms == c.t_ms;
    }));
    expect_picture_is_frame_at(c.t_ms / 1000);
    shown = c.t_ms;
  });
}

// The worker's player held on another thread, as a slow draw holds it
// while an export shares the processor, until `let_go` (at most 20 s).
struct HeldDraw {
  explicit HeldDraw(preview::FrameWorker& frames)
      : thread([this, &frames] {
          frames.with_player([this](player::Player&) {
            holding = true;
            const auto until = std::chrono::steady_clock::now() + 20s;
            while (!go && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
            released = true;
          });
        }) {
    while (!holding) std::this_thread::sleep_for(1ms);
  }
  ~HeldDraw() { let_go(); }
  void let_go() {
    go = true;
    if (thread.joinable()) thread.join();
  }
  std::atomic<bool> holding{false}, go{false}, released{false};
  std::thread thread;
};

// An edit that comes while the worker draws (the player held on another
// thread, as a slow draw holds it while an export shares the processor)
// does not wait for that draw: the stage goes on with the frame it has and
// shows the edit once the player is free.
TEST_F(StageOnRecording, AnEditWhileAFrameIsDrawnDoesNotWaitForTheDraw) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  state->playhead_ms = 400;
  ASSERT_TRUE(frames_until([&] {
    return slot->last_rendered && slot->last_rendered->t_ms == 400 &&
           slot->last_rendered->revision == state->edit_revision;
  }));
  const std::uint64_t before = slot->last_rendered->revision;
  HeldDraw draw(*slot->frames);
  ASSERT_TRUE(edits::add_marker(*state));
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(draw.released) << "the stage waited for the draw";
  EXPECT_EQ(slot->last_rendered->revision, before) << "a frame of the edit came before the player had it";
  draw.let_go();
  ASSERT_TRUE(frames_until([&] {
    return slot->last_rendered && slot->last_rendered->revision == state->edit_revision &&
           slot->last_rendered->t_ms == 400;
  }));
  expect_picture_is_frame_at(0.4);
}

// A new build that comes while the old player's worker draws (a wallpaper
// rested on in the gallery while an export shares the processor) takes the
// stage without waiting for that draw: the old player ends on the retiring
// thread once the draw is over, and the new one shows the frame.
TEST_F(StageOnRecording, ANewBuildWhileAFrameIsDrawnDoesNotWaitForTheDraw) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  state->playhead_ms = 400;
  ASSERT_TRUE(frames_until([&] { return slot->last_rendered && slot->last_rendered->t_ms == 400 && !slot->asked; }));
  {
    HeldDraw draw(*slot->frames);
    state->style.background.choice = Background::Wallpaper{std::string(library::entries().front().id)};
    frame();
    ASSERT_TRUE(slot->pending);
    ASSERT_TRUE(builds_settle());
    frame();
    EXPECT_FALSE(draw.released) << "the stage waited for the old player's draw";
    ASSERT_TRUE(slot->player);
    EXPECT_TRUE(slot->player->scene().style.background.as<Background::Wallpaper>());
    EXPECT_FALSE(slot->pending);
  }
  retire::process().drain();
  ASSERT_TRUE(frames_until([&] { return slot->last_rendered && slot->last_rendered->t_ms == 400 && !slot->asked; }));
  expect_picture_is_frame_at(0.4);
}

// The nice value of each of this process's threads named `name`, read from
// /proc (the 19th field of a thread's stat line).
std::vector<int> nice_of_threads_named(const std::string& name) {
  std::vector<int> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm != name) continue;
    std::string stat;
    std::getline(std::ifstream(task.path() / "stat"), stat);
    // After the name in parentheses: state is field 3, nice field 19.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 19; ++i) rest >> field;
    int nice = 0;
    if (rest >> nice) out.push_back(nice);
  }
  return out;
}

// The threads that build the preview and draw its frames keep the window's
// priority: a nice value above it would hand every other busy program on
// the machine three times their share, and a play would lose frames there.
TEST_F(StageOnRecording, ThePreviewsFramesAreDrawnAtTheWindowsPriority) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  const int window = getpriority(PRIO_PROCESS, 0);
  // The worker names itself once it runs: its name may come a moment after
  // the slot has it.
  std::vector<int> frames;
  ASSERT_TRUE(test::eventually([&] {
    frames = nice_of_threads_named("preview-frames");
    return !frames.empty();
  })) << "no \"preview-frames\" thread";
  for (int nice : frames) EXPECT_EQ(nice, window);
}

// Playing frames asked while the worker is held (a busy machine): a frame
// is counted lost only when no frame of its time reaches the stage. One
// asked again as its time came, while its first ask was drawn or waited,
// is one frame, answered by that draw; replaced by the next frame before
// it was shown, it is lost once.
TEST_F(StageOnRecording, APlayingFrameIsCountedLostOnlyWhenNoFrameOfItsTimeIsShown) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  state->playhead_ms = 400;
  ASSERT_TRUE(frames_until([&] { return slot->last_rendered && slot->last_rendered->t_ms == 400 && !slot->asked; }));
  const preview::RenderRequest shown = *slot->last_rendered;
  struct Ask {
    double t_ms;
    bool ahead;  // asked ahead of its time (quiet)
  };
  struct Case {
    const char* name;
    std::vector<Ask> asks;
    std::uint64_t lost;
    double taken_ms;
  };
  // Each case at frames of its own, none of them the one shown before.
  const double frame_ms = 1000.0 / kFps;
  const std::vector<Case> cases = {
      {"asked ahead, then again as its time came", {{30 * frame_ms, true}, {30 * frame_ms, false}}, 0, 30 * frame_ms},
      {"asked again, then the next frame before it was shown",
       {{36 * frame_ms, true}, {36 * frame_ms, false}, {37 * frame_ms, false}},
       1,
       37 * frame_ms},
      {"replaced by the next frame", {{42 * frame_ms, true}, {43 * frame_ms, false}}, 1, 43 * frame_ms},
  };
  test::for_each_case(cases, [&](const Case& c) {
    std::uint64_t last = 0;
    {
      // Asked while the player is held: the first ask is taken up and waits
      // for the player, or waits to be taken up, as on a busy machine.
      HeldDraw draw(*slot->frames);
      for (const Ask& a : c.asks) {
        preview::RenderRequest r = shown;
        r.t_ms = a.t_ms;
        // Each waits for its pictures, as a frame of a busy play comes
        // with them decoded.
        last = slot->frames->ask({r, 5s, true, a.ahead});
      }
    }
    ASSERT_TRUE(test::eventually([&] { return !slot->frames->busy(); }, 60s));
    auto f = slot->frames->take();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->drawn);
    EXPECT_EQ(f->request.t_ms, c.taken_ms);
    EXPECT_EQ(f->number, last) << "the newest ask was not answered";
    EXPECT_EQ(f->lost_playing, c.lost);
  });
}

// A new build that takes the stage while a background picture still loads
// (a large photo read from a slow disk) does not wait for the load: it is set
// aside, and joined once it is over.
TEST_F(StageOnRecording, ANewBuildWhileABackgroundPictureLoadsDoesNotWaitForTheLoad) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  std::promise<void> let_go;
  ASSERT_TRUE(slot->backgrounds.start("held-background", AtQuit::Abandon, {},
                                      [held = let_go.get_future().share()](const CancelFlag&) {
                                        held.wait();
                                        return preview::LoadedBackground{};
                                      }));

  state->style.background.choice = Background::Wallpaper{std::string(library::entries().front().id)};
  frame();
  ASSERT_TRUE(slot->pending);
  ASSERT_TRUE(builds_settle());
  frame();
  ASSERT_TRUE(slot->player);
  EXPECT_TRUE(slot->player->scene().style.background.as<Background::Wallpaper>());
  EXPECT_FALSE(slot->backgrounds.running()) << "the load was not let go of";
  let_go.set_value();
  EXPECT_TRUE(slot->backgrounds.settle_by(std::chrono::steady_clock::now() + 120s)) << "the load let go of never ended";
}

// The preview let go at rest while the worker holds the player (a draw, or
// on a first run a preparation step of most of a second) does not wait for
// it: the worker lets go once it is done, and the next frames are drawn
// afresh and right.
TEST_F(StageOnRecording, LettingGoAtRestDoesNotWaitForTheWorker) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  state->playhead_ms = 400;
  ASSERT_TRUE(frames_until([&] { return slot->last_rendered && slot->last_rendered->t_ms == 400 && !slot->asked; }));
  HeldDraw draw(*slot->frames);
  slot->frames->release_at_rest();
  EXPECT_FALSE(draw.released) << "the release waited for the player";
  draw.let_go();
  for (double t : {900.0, 400.0}) {
    state->playhead_ms = t;
    ASSERT_TRUE(frames_until([&] { return slot->last_rendered && slot->last_rendered->t_ms == t && !slot->asked; }));
    expect_picture_is_frame_at(t / 1000);
  }
}

// Paused, a frame drawn before its pictures were decoded (a seek on a busy
// machine, its wait for them over) is drawn again once the player decoded
// more: the time's own frame follows without any input.
TEST_F(StageOnRecording, APausedFrameDrawnBeforeItsPicturesIsAskedAgainWhenMoreCame) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  state->playhead_ms = 400;
  ASSERT_TRUE(frames_until([&] { return slot->last_rendered && slot->last_rendered->t_ms == 400 && !slot->asked; }));
  // As a frame drawn from the picture before its own.
  slot->shown_exact = false;
  ++*slot->pictures_decoded;
  frame();
  EXPECT_TRUE(slot->asked) << "not asked again once a picture came";
  ASSERT_TRUE(frames_until([&] { return slot->shown_exact && !slot->asked; }));
  expect_picture_is_frame_at(0.4);
}

// Play and Pause pressed while the worker draws (the player held on another
// thread) do not wait for the draw: the clock answers as the press asked,
// the player's playhead starts in the press's frame, held at the press's
// time, and stops at a pause, the newest press wins, and the player makes
// the rest of it once the draw lets go.
TEST_F(StageOnRecording, PlayAndPauseDuringADrawDoNotWaitForIt) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  stage::SlotClock clock(slot->player.get());
  clock.frames = slot->frames.get();
  HeldDraw draw(*slot->frames);
  clock.play_from(1.0);
  EXPECT_FALSE(draw.released) << "Play waited for the draw";
  EXPECT_TRUE(clock.playing());
  EXPECT_EQ(clock.current_seconds(), std::optional(1.0));
  EXPECT_TRUE(slot->player->playing()) << "the press did not start the playhead in its frame";
  EXPECT_TRUE(slot->player->start_held());
  EXPECT_NEAR(slot->player->current_time().seconds, 1.0, 1e-6);
  EXPECT_FALSE(clock.hand_over());
  clock.pause();
  EXPECT_FALSE(draw.released) << "Pause waited for the draw";
  EXPECT_FALSE(clock.playing());
  EXPECT_EQ(clock.current_seconds(), std::nullopt);
  EXPECT_FALSE(slot->player->playing()) << "the pause did not stop the playhead in its frame";
  clock.play_from(2.0);
  EXPECT_TRUE(slot->player->start_held());
  EXPECT_NEAR(slot->player->current_time().seconds, 2.0, 1e-6);
  draw.let_go();
  // The worker makes the press that waits once the player is free there,
  // the newest one only, without another try by the window (a preparation
  // step can hold the player between the window's frames): the playhead
  // runs from the press's time.
  ASSERT_TRUE(test::eventually([&] { return !slot->player->start_held(); }, 60s)) << "the waiting press was not made";
  EXPECT_TRUE(slot->player->playing());
  EXPECT_NEAR(slot->player->current_time().seconds, 2.0, 0.5);
  const auto handed_over = [&] { return test::eventually([&] { return clock.hand_over(); }, 60s); };
  ASSERT_TRUE(handed_over());
  EXPECT_TRUE(slot->player->playing());
  // A later press reaches the player the same way.
  clock.pause();
  ASSERT_TRUE(handed_over());
  EXPECT_FALSE(slot->player->playing());
}

// Play: the player holds its clock at the first playing frame until the
// stage has shown it, not only until the worker has drawn it, so that a
// window slow to come to that frame (a busy machine) skips none after it;
// from there the clock runs.
TEST_F(StageOnRecording, AStartsClockRunsFromWhenTheStageShowsItsFirstFrame) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  state->playhead_ms = 500;
  ASSERT_TRUE(frames_until([&] { return slot->last_rendered && slot->last_rendered->t_ms == 500 && !slot->asked; }));
  auto playing_frame = [&] {
    ui_kit::FrameInput fin;
    fin.time = time;
    fin.screen = {800, 600};
    time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(fin);
    StageInput in = input();
    in.playing = true;
    (void)draw_stage(stage_state, ui, Rect::from_size({0, 0}, {800, 600}), in);
    host.end_frame();
  };
  slot->frames->with_player([](player::Player& p) { p.play_from(0.5); });
  playing_frame();
  ASSERT_TRUE(slot->asked) << "no playing frame was asked for";
  // Drawn, not taken yet: the window has not come to it.
  ASSERT_TRUE(test::eventually([&] { return !slot->frames->busy(); }, 60s));
  EXPECT_TRUE(slot->player->start_held());
  EXPECT_EQ(slot->player->current_time().seconds, 0.5) << "the clock ran before the frame was shown";
  EXPECT_FALSE(slot->play_run && slot->play_run->first_shown_ms);
  playing_frame();
  ASSERT_TRUE(slot->play_run && slot->play_run->first_shown_ms) << "the first playing frame was not shown";
  // Let go by that frame, or by the next should a draw hold the player.
  EXPECT_TRUE(test::eventually([&] {
    if (!slot->player->start_held()) return true;
    playing_frame();
    return false;
  }, 60s));
  const double shown_at = slot->player->current_time().seconds;
  EXPECT_GE(shown_at, 0.5);
  EXPECT_TRUE(test::eventually([&] { return slot->player->current_time().seconds > shown_at; }, 10s));
  slot->frames->with_player([](player::Player& p) { p.pause(); });
}

// Playing, the stage asks and goes on: the frame it asked for arrives in a
// later UI frame, and every asked frame is either shown or counted missed.
// Once playing stops, the log sums the play up with those counts.
TEST_F(StageOnRecording, WhilePlayingTheWorkersFramesReachTheStageLater) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  std::mutex logged_mutex;
  std::vector<std::string> logged;
  log::set_hook([&](std::string_view area, std::string_view message) {
    std::lock_guard lock(logged_mutex);
    if (area == "editor") logged.emplace_back(message);
  });
  slot->frames->with_player([](player::Player& p) { p.play_from(0); });
  std::set<double> shown;
  for (int i = 1; i <= 30; ++i) {
    state->playhead_ms = i * 1000.0 / kFps;
    StageInput in = input();
    in.playing = true;
    ui_kit::FrameInput fin;
    fin.time = time;
    fin.screen = {800, 600};
    time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(fin);
    (void)draw_stage(stage_state, ui, Rect::from_size({0, 0}, {800, 600}), in);
    host.end_frame();
    // The frame just asked for is not on the stage yet: nothing waited for it.
    ASSERT_TRUE(slot->asked) << "frame " << i;
    if (slot->last_rendered) {
      EXPECT_LT(slot->last_rendered->t_ms, state->playhead_ms);
      shown.insert(slot->last_rendered->t_ms);
    }
    // The next UI frame comes once the worker is done with this ask (at
    // least 20 ms on), so that a slow draw on a busy machine still reaches
    // the stage: the test waits here, the stage never does.
    const auto until = std::chrono::steady_clock::now() + 10s;
    std::this_thread::sleep_for(20ms);
    while (slot->frames->busy() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  }
  slot->frames->with_player([](player::Player& p) { p.pause(); });
  EXPECT_GE(shown.size(), 3u) << "the worker's frames did not reach the stage";
  EXPECT_EQ(slot->frames_requested, 30u);
  EXPECT_LE(slot->frames_missed, slot->frames_requested - shown.size());
  // The next frame sees the player paused and sums the play up before it
  // takes any frame finished since (one overtaken then is not the play's).
  const std::string summary = fmt::format("the preview played {} frames, {} skipped, ",
                                          slot->frames_requested - slot->frames_missed, slot->frames_missed);
  frame();
  log::set_hook({});
  std::lock_guard lock(logged_mutex);
  EXPECT_TRUE(std::ranges::any_of(logged, [&](const std::string& l) { return l.starts_with(summary); }))
      << "no line begins \"" << summary << "\"";
  EXPECT_TRUE(std::ranges::any_of(logged, [](const std::string& l) { return l == "the preview shows its first frame"; }));
}

// Which wake-up a frame the worker finished makes: a playing frame whose
// time has come (asked at it, asked again as it came, or a later frame's
// time came while it was drawn) asks the window to show it at once rather
// than at the display's next refresh; one asked ahead of its time wakes no
// one; a paused frame, and a frame of a play not at the output's pace, the
// ordinary repaint. The asks are made while the player is held, as on a
// busy machine.
TEST_F(StageOnRecording, AFinishedFrameWakesTheWindowAtOnceOnlyWhenItsTimeHasCome) {
  auto wakes = std::make_shared<std::atomic<int>>(0);
  auto at_once = std::make_shared<std::atomic<int>>(0);
  slot->repaint = std::make_shared<const std::function<void()>>([wakes] { ++*wakes; });
  slot->repaint_at_once = std::make_shared<const std::function<void()>>([at_once] { ++*at_once; });
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  // Decoded pictures wake the window only while it waits for them.
  slot->wake_on_pictures->store(false);
  ASSERT_TRUE(test::eventually([&] { return !slot->frames->busy(); }, 60s));
  (void)slot->frames->take();
  struct Ask {
    int frame;
    bool playing, ahead, due;
  };
  struct Case {
    const char* name;
    std::vector<Ask> asks;
    bool at_once;  // else the ordinary repaint
    bool repaint;
  };
  const std::vector<Case> cases = {
      {"asked ahead of its time", {{30, true, true, false}}, false, false},
      {"asked ahead, then again as its time came", {{32, true, true, false}, {32, true, false, true}}, true, false},
      {"asked ahead, then the next frame's time came", {{34, true, true, false}, {35, true, false, true}}, true, false},
      {"asked at its time", {{38, true, false, true}}, true, false},
      {"a play not at the output's pace", {{40, true, false, false}}, false, true},
      {"paused", {{42, false, false, false}}, false, true},
  };
  const double frame_ms = 1000.0 / kFps;
  test::for_each_case(cases, [&](const Case& c) {
    slot->frames->with_player([](player::Player& p) { p.pause(); });
    const int woken = *wakes, woken_at_once = *at_once;
    {
      HeldDraw draw(*slot->frames);
      for (const Ask& a : c.asks) {
        preview::RenderRequest r{state->edit_revision, a.frame * frame_ms, slot->texture.size, slot->held_changes};
        (void)slot->frames->ask({r, 5s, a.playing, a.ahead, a.due, a.due ? frame_ms : 0});
      }
    }
    ASSERT_TRUE(test::eventually([&] { return !slot->frames->busy(); }, 60s));
    (void)slot->frames->take();
    EXPECT_EQ(*at_once > woken_at_once, c.at_once);
    EXPECT_EQ(*wakes > woken, c.repaint);
  });
}

// A playing frame whose draw runs past its time (the player held, as a slow
// draw on a busy machine holds it) is shown once it is done, on the window's
// turn its end asked for at once, and the frames after it follow at their
// times: none is lost, and each counts once among the frames played though
// it was asked twice.
TEST_F(StageOnRecording, AFrameDrawnLateIsShownAndTheFramesAfterItFollow) {
  // The worker's wake-up waits for the turn it asked for, as the window
  // takes a frame before the next draw ends once woken at once.
  auto at_once = std::make_shared<std::atomic<int>>(0);
  auto turned = std::make_shared<std::atomic<bool>>(true);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  slot->repaint_at_once = std::make_shared<const std::function<void()>>([at_once, turned, ended] {
    turned->store(false);
    ++*at_once;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!turned->load() && !ended->load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
  });
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  const double frame_ms = 1000.0 / kFps;
  // The player's clock near the frames asked, so that their pictures are
  // the ones being decoded.
  slot->frames->with_player([&](player::Player& p) { p.play_from(6 * frame_ms / 1000); });
  auto turn = [&](int k) {
    playing_frame(k * frame_ms);
    turned->store(true);
  };
  auto shown = [&](int k) { return slot->last_rendered && std::abs(slot->last_rendered->t_ms - k * frame_ms) < 1e-6; };
  auto settled = [&] { return test::eventually([&] { return !slot->frames->busy(); }, 60s); };
  // Under way at the output's pace: frame 6 shown from its own pictures, 7
  // asked ahead of its time.
  ASSERT_TRUE(test::eventually(
      [&] {
        turn(6);
        return settled() && shown(6) && slot->shown_exact && slot->asked_ahead;
      },
      120s));
  ASSERT_TRUE(settled());
  const std::uint64_t requested = slot->frames_requested, missed = slot->frames_missed;
  const int woken = *at_once;
  {
    HeldDraw draw(*slot->frames);
    turn(7);  // shows 7 and asks 8 ahead: its draw waits for the player
    EXPECT_TRUE(shown(7));
    turn(8);  // 8's time came before it was drawn
    EXPECT_TRUE(shown(7));
  }
  ASSERT_TRUE(test::eventually([&] { return *at_once > woken; }, 60s)) << "the late frame woke no one at once";
  for (int k = 8; k <= 11; ++k) {
    // Drawn ahead of its time, or asked again (for its pictures) and shown
    // on a turn its end asked for.
    EXPECT_TRUE(test::eventually(
        [&] {
          const bool done = settled();
          turn(k);
          return done && shown(k);
        },
        60s))
        << "frame " << k;
  }
  EXPECT_EQ(slot->frames_missed, missed);
  // 8 to 11, and 12 once asked ahead at 11's turn.
  EXPECT_EQ(slot->frames_requested - requested, slot->asked_ahead ? 5u : 4u);
  ended->store(true);
}

// The window's turns coming further apart than a frame (the window thread
// busy) pass over frames of the pace that were never asked for: they are
// counted among those skipped.
TEST_F(StageOnRecording, FramesTheWindowsTurnsPassedOverAreCountedSkipped) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  slot->frames->with_player([](player::Player& p) { p.play_from(0); });
  const double frame_ms = 1000.0 / kFps;
  auto turn = [&](int k) { playing_frame(k * frame_ms); };
  auto settled = [&] { return test::eventually([&] { return !slot->frames->busy(); }, 60s); };
  ASSERT_TRUE(test::eventually(
      [&] {
        turn(12);
        return settled() && slot->last_rendered && std::abs(slot->last_rendered->t_ms - 12 * frame_ms) < 1e-6 &&
               slot->shown_exact && slot->asked_ahead;
      },
      120s));
  const std::uint64_t requested = slot->frames_requested, missed = slot->frames_missed;
  // 13 was asked ahead and is shown late; 14 and 15 were never asked.
  turn(16);
  EXPECT_EQ(slot->frames_missed - missed, 2u);
  EXPECT_EQ(slot->frames_requested - requested, 3u);
  ASSERT_TRUE(settled());
}

// Closing the project while a frame is drawn waits for that draw and ends
// the worker; a paused ask waiting for pictures ends as well.
TEST_F(StageOnRecording, ClosingWhileAFrameIsDrawnEndsTheWorker) {
  if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 3; ++i)
      (void)slot->frames->ask({{state->edit_revision, 100.0 * (round * 3 + i), slot->texture.size}, 120ms, false});
    slot.reset();
    slot.emplace();
    if (!start_worker_slot()) GTEST_SKIP() << "the GPU layer cannot start here";
    state->playhead_ms = 300.0 * round;
    frame();
  }
  slot.reset();
}

TEST_F(StageOnRecording, AFailedBuildShowsItsErrorAndTheEditorGoesOn) {
  std::filesystem::resize_file(dir.path() / "session-0" / "init.mp4", 7);  // damaged, not missing
  frame();
  EXPECT_FALSE(slot->player);
  EXPECT_FALSE(shows_preview());
  bool card = false;
  for (const ui_kit::Shape& s : host.shapes())
    if (s.kind == ui_kit::ShapeKind::Text && !s.text.empty() && s.text != "Preparing preview…" &&
        s.text.find("0:0") == std::string::npos && s.font.size == 13 && s.font.family == ui_kit::FontFamily::Proportional)
      card = true;
  EXPECT_TRUE(card) << "no error text in the card";
  // The failed key is not built again, and its error stays on the card.
  frame();
  EXPECT_FALSE(slot->pending);
  EXPECT_FALSE(shows_text("Preparing preview…"));
  ASSERT_TRUE(slot->build_error);
  EXPECT_TRUE(shows_text(slot->build_error->substr(0, 12)));
}

// A recording whose session has no video (metadata only, or its folder
// gone) says so on the card in every frame, and the editor goes on.
TEST_F(StageOnRecording, AMissingVideoIsSaidOnTheCardForGood) {
  for (const char* gone : {"session-0/init.mp4", "session-0"}) {
    std::filesystem::remove_all(dir.path() / gone);
    slot.emplace();
    slot->synchronous = true;
    for (int i = 0; i < 3; ++i) {
      frame();
      EXPECT_TRUE(shows_text("the recording\u2019s video is missing (session-0)")) << gone << ", frame " << i;
      EXPECT_FALSE(shows_text("Preparing preview…")) << gone << ", frame " << i;
    }
    EXPECT_FALSE(slot->player);
    EXPECT_FALSE(slot->pending);
  }
}

TEST_F(StageOnRecording, TheBackgroundDeselectsAndTheTransportRunsCommands) {
  slot.reset();
  ui_kit::FrameInput press;
  press.pointer = {400, 300};
  frame(press);
  press.primary_down = true;
  frame(press);
  press.primary_down = false;
  auto out = frame(press);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].command.code, std::uint8_t(CommandTag::Deselect));

  // The play button sits at the bar's centre.
  const Rect image = *stage_state.last_image_rect;
  const Rect bar = transport_rect(Rect::from_size({0, 0}, {800, 600}), image, false);
  ui_kit::FrameInput click;
  click.pointer = bar.center();
  frame(click);
  click.primary_down = true;
  frame(click);
  click.primary_down = false;
  out = frame(click);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].command.code, std::uint8_t(CommandTag::Play));
}

// What the paused stage holds at rest: the selected callouts and slide
// clips, the callout or slide typed on; nothing while playing.
TEST_F(StageOnRecording, ThePausedStageHoldsTheSelectedAndTypedCalloutsAndSlides) {
  state->playhead_ms = 500;
  const auto [added, first] = edits::add_callout_at_playhead(*state);
  ASSERT_TRUE(added && first);
  edits::set_callout_words(*state, *first, "Callout text", "Open the menu");  // kept when let go of
  state->playhead_ms = 1200;
  const auto [again, second] = edits::add_callout_at_playhead(*state);
  ASSERT_TRUE(again && second);
  edits::set_callout_words(*state, *second, "Callout text", "Pick Save");
  state->stage_text_target.reset();
  ASSERT_EQ(state->project.callouts.size(), 2u);
  const double end = timeline::total_ms(state->project.slices);
  auto placed = slides::insert_slide_at(state->project.slices, 31, end, 3000);
  edits::add_slide(*state, SlideItem::new_default(SlideStartKind::Title, 31), placed.slices, placed.index);
  state->select_item(SelectionKind::None, 0);

  EXPECT_TRUE(preview::held_still(*state, false).empty());
  state->select_item(SelectionKind::Callout, *second);
  state->multi_selection.push_back({SelectionKind::Callout, *first});
  EXPECT_EQ(preview::held_still(*state, false), (HeldItems{{*first, *second}, {}}));
  EXPECT_TRUE(preview::held_still(*state, true).empty()) << "playing holds nothing";
  state->multi_selection.clear();
  state->select_item(SelectionKind::None, 0);
  state->stage_text_target = SelectedItem{SelectionKind::Callout, *first};
  EXPECT_EQ(preview::held_still(*state, false), (HeldItems{{*first}, {}}));
  state->stage_text_target.reset();

  ASSERT_TRUE(edits::select_slide_clip(*state, 31));
  EXPECT_EQ(preview::held_still(*state, false), (HeldItems{{}, {31}}));
  state->select_item(SelectionKind::None, 0);
  state->stage_slide_slot = SlideTextSlot{0, 0, 31};
  EXPECT_EQ(preview::held_still(*state, false), (HeldItems{{}, {31}}));
  EXPECT_TRUE(preview::held_still(*state, true).empty());
}

// A callout added at the playhead starts there, before its entrance has
// begun. Selected on the paused stage it shows at rest, its words whole,
// from that first frame, in each look and whether the frame is drawn on
// the UI thread or on the preview's worker; let go of, the frame is its
// entrance's own again, and typed on it is held as when selected.
TEST_F(StageOnRecording, ASelectedCalloutsWordsShowOnThePausedStageFromItsFirstFrame) {
  ASSERT_TRUE(pieces::wait_for_callout_fonts(10s)) << "no callout fonts";
  const std::pair<CalloutLook, const char*> looks[] = {{CalloutLook::Spotlight, "spotlight"},
                                                       {CalloutLook::Arrow, "arrow"},
                                                       {CalloutLook::Sticky, "sticky"},
                                                       {CalloutLook::Ring, "ring"}};
  for (const bool worker : {false, true}) {
    for (const auto& [look, name] : looks) {
      SCOPED_TRACE(fmt::format("{}, {}", worker ? "worker" : "UI thread", name));
      open_state();
      state->style.background.choice = Background::Solid{};
      state->playhead_ms = 500;
      if (!start_slot(worker)) GTEST_SKIP() << "the GPU layer cannot start here";
      const std::vector<std::uint8_t> plain = settled_picture();
      ASSERT_FALSE(plain.empty());

      const auto [added, id] = edits::add_callout_at_playhead(*state);
      ASSERT_TRUE(added && id);
      edits::set_callout_words(*state, *id, "Callout text", "Open the menu");
      edits::set_callout_style(*state, *id, "Callout look", look);
      edits::move_callout_point(*state, *id, "Callout pointer", {0.3, 0.35});  // something to point at
      state->seal();
      state->stage_text_target.reset();  // selected, not typed on
      ASSERT_DOUBLE_EQ(state->project.callouts.at(0).source_start_ms, state->playhead_ms);
      const std::vector<std::uint8_t> held = settled_picture();
      keep_picture(held, fmt::format("stage-held-callout-{}{}.png", name, worker ? "-worker" : ""));
      EXPECT_GT(differing(held, plain), plain.size() / 4 / 200) << "the callout does not show";

      state->select_item(SelectionKind::None, 0);
      const std::vector<std::uint8_t> entering = settled_picture();
      keep_picture(entering, fmt::format("stage-entering-callout-{}{}.png", name, worker ? "-worker" : ""));
      EXPECT_GT(differing(held, entering), plain.size() / 4 / 200) << "its first frame shows it at rest unselected";

      // Typed on, its first frame holds it as when selected. Here no typing
      // box takes the words up, so the typing ends after one window frame;
      // the worker's frame comes frames later (nothing waits for it), after
      // that end: the first frame is looked at where it is drawn in the
      // window's own frame.
      state->stage_text_target = SelectedItem{SelectionKind::Callout, *id};
      if (!worker) {
        EXPECT_EQ(differing(settled_picture(), held), 0u) << "typed on, it is not held as when selected";
      }
      state->stage_text_target.reset();
    }
  }
}

// A slide put after the recording, its clip selected with the playhead on
// its first frame: the paused stage shows its words, as the slide shows
// them once its reveal is over; let go of, its first frame is empty again.
TEST_F(StageOnRecording, ASelectedSlidesWordsShowOnThePausedStageFromItsFirstFrame) {
  for (const bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "worker" : "UI thread");
    open_state();
    state->style.background.choice = Background::Solid{};
    const double end = timeline::total_ms(state->project.slices);
    SlideItem slide = SlideItem::new_default(SlideStartKind::Title, 31);
    slide.title = "Quarterly review";
    auto placed = slides::insert_slide_at(state->project.slices, 31, end, 4000);
    edits::add_slide(*state, slide, placed.slices, placed.index);
    state->seal();
    state->select_item(SelectionKind::None, 0);
    state->playhead_ms = end + 3000;  // its reveal long over
    if (!start_slot(worker)) GTEST_SKIP() << "the GPU layer cannot start here";
    const std::vector<std::uint8_t> settled = settled_picture();
    ASSERT_FALSE(settled.empty());
    state->playhead_ms = end;
    const std::vector<std::uint8_t> entering = settled_picture();
    keep_picture(entering, fmt::format("stage-entering-slide{}.png", worker ? "-worker" : ""));
    EXPECT_GT(differing(entering, settled), settled.size() / 4 / 200) << "the slide's words show before its reveal";

    ASSERT_TRUE(edits::select_slide_clip(*state, 31));
    state->playhead_ms = end;
    const std::vector<std::uint8_t> held = settled_picture();
    keep_picture(held, fmt::format("stage-held-slide{}.png", worker ? "-worker" : ""));
    EXPECT_LE(differing(held, settled), settled.size() / 4 / 1000) << "selected, its first frame is not the whole slide";

    // Typed on without being selected: held as well.
    state->select_item(SelectionKind::None, 0);
    state->stage_slide_slot = SlideTextSlot{0, 0, 31};
    EXPECT_EQ(differing(settled_picture(), held), 0u);
    state->stage_slide_slot.reset();
    EXPECT_EQ(differing(settled_picture(), entering), 0u);
  }
}

class StageTools : public StageOnRecording {
 protected:
  void SetUp() override {
    StageOnRecording::SetUp();
    slot.reset();  // the tools take a scene built for the moment
    frame();
    image = *stage_state.last_image_rect;
  }
  ui_kit::Vec2 at(float fx, float fy) const {
    return {image.min.x + fx * image.width(), image.min.y + fy * image.height()};
  }
  std::vector<EditorEffect> gesture(ui_kit::Vec2 from, std::vector<ui_kit::Vec2> path, bool alt = false) {
    std::vector<EditorEffect> all;
    auto step = [&](ui_kit::Vec2 p, bool down) {
      ui_kit::FrameInput in;
      in.pointer = p;
      in.primary_down = down;
      in.alt_held = alt;
      for (auto& e : frame(in)) all.push_back(std::move(e));
    };
    step(from, false);
    step(from, true);
    for (ui_kit::Vec2 p : path) step(p, true);
    step(path.empty() ? from : path.back(), false);
    return all;
  }
  static std::vector<std::string> notices(const std::vector<EditorEffect>& effects) {
    std::vector<std::string> out;
    for (const auto& e : effects)
      if (e.kind == EffectKind::EditNotice) out.push_back(e.title);
    return out;
  }
  Rect image;
};

TEST_F(StageTools, AZoomAimedByAClickLandsOnTheClickedRecordingPoint) {
  // Uncropped, unzoomed: the centre aims at the centre.
  place_zoom = true;
  auto out = gesture(at(0.5f, 0.5f), {});
  EXPECT_FALSE(place_zoom);
  ASSERT_EQ(state->project.zooms.size(), 1u);
  const auto* manual = std::get_if<ZoomManual>(&state->project.zooms[0].mode);
  ASSERT_NE(manual, nullptr);
  EXPECT_NEAR(manual->target[0], 0.5, 0.01);
  EXPECT_NEAR(manual->target[1], 0.5, 0.01);
  EXPECT_EQ(notices(out), (std::vector<std::string>{"Added a zoom aimed at 50 %, 50 %"}));

  // One undo step takes the zoom and its target away together.
  EXPECT_TRUE(state->undo());
  EXPECT_TRUE(state->project.zooms.empty());

  // Under a crop the mapping goes through it: the point shown at a screen
  // position is the one aimed at, relative to the crop.
  state->style.output.crop = Rect01{0.25, 0.0, 0.5, 1.0};
  auto scene = preview::build_scene(*state, 320, 180);
  const ui_kit::Vec2 shown = screen_point_of(scene, 0, 0.4, 0.3, image);
  const ui_kit::Vec2 back = recording_point_of_screen(scene, 0, shown, image);
  EXPECT_NEAR(back.x, 0.4, 1e-3);
  EXPECT_NEAR(back.y, 0.3, 1e-3);
  place_zoom = true;
  gesture(shown, {});
  ASSERT_EQ(state->project.zooms.size(), 1u);
  manual = std::get_if<ZoomManual>(&state->project.zooms[0].mode);
  ASSERT_NE(manual, nullptr);
  EXPECT_NEAR(manual->target[0], (0.4 - 0.25) / 0.5, 0.01);
  EXPECT_NEAR(manual->target[1], 0.3, 0.01);
  const std::uint64_t added = stage_edits::add_zoom_at_target(*state, 1.3, -0.2);
  EXPECT_EQ(added, state->project.zooms.back().id);
  EXPECT_EQ(std::get<ZoomManual>(state->project.zooms.back().mode).target, (std::array<double, 2>{1, 0}));
}

TEST(CalloutTool, DragRules) {
  using namespace callout_drag;
  // Sizes: caught by a preset within 0.04, clamped to 0.5..2.5.
  struct SizeCase {
    float from, to;
    double want;
    const char* label;
  };
  const SizeCase sizes[] = {{100, 78, 0.8, "S"}, {100, 270, 2.5, "250%"}, {100, 115, 1.15, "115%"},
                            {100, 10, 0.5, "50%"}, {4, 8, 1.0, "M"}};  // a start nearer than 8 counts as 8
  for (const auto& c : sizes) {
    const double s = dragged_size(1.0, c.from, c.to);
    EXPECT_NEAR(s, c.want, 1e-9) << c.from << " → " << c.to;
    EXPECT_EQ(size_label(s), c.label) << c.want;
  }
  // Spots: sides swap across the anchor; thinner than 0.015 is widened.
  EXPECT_EQ(sized_spot({0.5, 0.5}, {0.2, 0.9}), (Rect4{0.2, 0.5, 0.3, 0.4}));
  const Rect4 thin = sized_spot({0.5, 0.5}, {0.505, 1.4});
  EXPECT_NEAR(thin[2], 0.015, 1e-12);
  EXPECT_DOUBLE_EQ(thin[3], 0.5);  // clamped at the edge
  // A moved spot keeps its size against an edge.
  EXPECT_DOUBLE_EQ(moved_spot_axis(0.98, 0.2), 0.8);
  EXPECT_DOUBLE_EQ(moved_spot_axis(0.01, 0.2), 0);
  // Card centres snap to the middle within 0.02 and stop at the edges.
  EXPECT_EQ(dragged_card_centre({100, 100}, {200, 100}, {745, 385}, 1920, 1080), (std::array<double, 2>{0.5, 0.5}));
  EXPECT_EQ(dragged_card_centre({100, 100}, {200, 100}, {-900, 5000}, 1920, 1080), (std::array<double, 2>{0, 1}));
  // Bends: near straight is 0; far off the line is clamped to ±1.
  EXPECT_EQ(dragged_bend({0, 0}, {100, 0}, {50, 2}), 0);
  EXPECT_NEAR(dragged_bend({0, 0}, {100, 0}, {50, 30}), 0.3, 1e-6);
  EXPECT_EQ(dragged_bend({0, 0}, {100, 0}, {50, -400}), -1);
  // Which looks mark a spot.
  for (CalloutLook l : {CalloutLook::Spotlight, CalloutLook::Ring, CalloutLook::Frame, CalloutLook::Circle,
                        CalloutLook::Underline, CalloutLook::Marker})
    EXPECT_TRUE(marks_spot(l)) << look_name(l);
  for (CalloutLook l : {CalloutLook::Label, CalloutLook::Steps, CalloutLook::Tooltip, CalloutLook::Arrow})
    EXPECT_FALSE(marks_spot(l)) << look_name(l);
}

TEST(CalloutTool, ToolbarPlaceAndSwatch) {
  using namespace callout_drag;
  const Rect frame = Rect::from_size({0, 0}, {800, 450});
  // Above the card; near the top it goes 16 below the card.
  EXPECT_EQ(toolbar_rect(Rect::from_size({300, 200}, {100, 40}), frame).min, (ui_kit::Vec2{214, 156}));
  EXPECT_EQ(toolbar_rect(Rect::from_size({300, 20}, {100, 40}), frame).min.y, 76);
  // Near the right edge it stops 4 inside; in a narrow frame it starts 4 from the left.
  EXPECT_EQ(toolbar_rect(Rect::from_size({760, 200}, {30, 40}), frame).max.x, 796);
  EXPECT_EQ(toolbar_rect(Rect::from_size({100, 200}, {30, 40}), Rect::from_size({0, 0}, {200, 450})).min.x, 4);

  struct Case {
    CalloutColor own, cards;
    CardTheme theme;
    std::optional<SlideTheme> palette;
    std::uint32_t want;
  };
  const CalloutColor automatic{};
  const Case cases[] = {
      {automatic, {CalloutColorKind::Custom, 0x123456}, CardTheme::Auto, {}, 0x123456},
      {{CalloutColorKind::Glow, 0}, {CalloutColorKind::Custom, 0x123456}, CardTheme::Auto, {}, 0xFFE0D0},
      {automatic, automatic, CardTheme::Auto, SlideTheme::Midnight, 0x1E1E1E},
      {automatic, automatic, CardTheme::Auto, SlideTheme::Vovozez, 0xF7F5F2},
      {automatic, automatic, CardTheme::Light, {}, 0xF7F5F2},
      {automatic, automatic, CardTheme::Dark, {}, 0x1E1E1E},
  };
  for (const Case& c : cases) {
    CardStyle cards;
    cards.color = c.cards;
    cards.theme = c.theme;
    cards.palette = c.palette;
    EXPECT_EQ(swatch_colour(cards, c.own), ui_kit::Color::rgb(c.want)) << std::hex << c.want;
  }
}

// Typing on the preview: a new callout opens its box with its words; the
// words typed reach the callout (and its side panel) at once as one
// "Callout words" step, Escape ends the typing and keeps them (Undo takes
// them back), and Enter on unchanged words makes no step.
TEST_F(StageTools, ACalloutsWordsAreTypedOnThePreview) {
  ASSERT_TRUE(pieces::wait_for_callout_fonts(10s)) << "no callout fonts";
  state->playhead_ms = 200;
  const auto [added, id] = edits::add_callout_at_playhead(*state);
  ASSERT_TRUE(added && id);
  edits::set_callout_words(*state, *id, "Callout text", "Open the menu");
  state->seal();
  ASSERT_TRUE(state->stage_text_target) << "a new callout is typed on at once";
  const auto field_shown = [&] {
    for (const auto& n : host.access_nodes())
      if (n.label == "Callout words") return true;
    return false;
  };
  const auto type = [&](std::string text, std::optional<ui_kit::Key> key) {
    ui_kit::FrameInput in;
    in.text = std::move(text);
    frame(in);
    ui_kit::FrameInput end;
    if (key) end.keys.push_back({*key});
    frame(end);
    frame();
  };
  frame();
  frame();
  EXPECT_TRUE(field_shown());
  EXPECT_TRUE(shows_text("Open the menu"));
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 800, 600, (std::filesystem::path(gallery) / "type-on-video.png").string()));
  }
  std::size_t steps = state->journal.entries.size();

  // The words are the callout's while they are typed, one step however
  // slowly they come (a pause longer than the journal's merge gap).
  {
    ui_kit::FrameInput in;
    in.text = " n";
    frame(in);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    in.text = "ow";
    frame(in);
  }
  EXPECT_TRUE(state->stage_text_target);
  EXPECT_EQ(state->project.callouts[0].text, "Open the menu now");
  // Escape: the box gone, the words kept as one step; Undo takes them back.
  type("", ui_kit::Key::Escape);
  EXPECT_FALSE(state->stage_text_target);
  EXPECT_FALSE(field_shown());
  // The keyboard is left on the callout typed on, not on nothing.
  const auto card = std::find_if(host.access_nodes().begin(), host.access_nodes().end(), [](const ui_kit::AccessNode& n) {
    return n.role == ui_kit::Role::Button && n.label == "Callout Open the menu now on the video";
  });
  ASSERT_NE(card, host.access_nodes().end());
  EXPECT_EQ(host.focused(), card->id);
  EXPECT_TRUE(card->focused);
  EXPECT_EQ(state->project.callouts[0].text, "Open the menu now");
  EXPECT_EQ(state->journal.entries.size(), steps + 1);
  EXPECT_EQ(*state->journal.head_label(), "Callout words");
  EXPECT_TRUE(state->undo());
  EXPECT_EQ(state->project.callouts[0].text, "Open the menu");
  ASSERT_EQ(state->project.callouts.size(), 1u);

  // Enter without a change: no step.
  state->stage_text_target = SelectedItem{SelectionKind::Callout, *id};
  frame();
  frame();
  type("", ui_kit::Key::Enter);
  EXPECT_FALSE(state->stage_text_target);
  EXPECT_EQ(state->journal.entries.size(), steps);

  // Enter after typing: one step under its label.
  state->stage_text_target = SelectedItem{SelectionKind::Callout, *id};
  frame();
  frame();
  type(" now", ui_kit::Key::Enter);
  EXPECT_FALSE(state->stage_text_target);
  EXPECT_EQ(state->project.callouts[0].text, "Open the menu now");
  EXPECT_EQ(state->journal.entries.size(), steps + 1);
  EXPECT_EQ(*state->journal.head_label(), "Callout words");
  EXPECT_TRUE(state->undo());
  EXPECT_EQ(state->project.callouts[0].text, "Open the menu");
}

// A new note typed on the stage keeps its words however the typing ends:
// Escape, or a selection elsewhere while the box is open (a click on the
// timeline), leaves the note with what was typed under "Callout words",
// never "Remove empty callout"; Escape on a note left without words still
// takes it away.
TEST_F(StageTools, ANewNotesWordsTypedOnThePreviewAreNeverThrownAway) {
  ASSERT_TRUE(pieces::wait_for_callout_fonts(10s)) << "no callout fonts";
  state->playhead_ms = 200;
  enum class End { Escape, SelectElsewhere };
  for (const End end : {End::Escape, End::SelectElsewhere}) {
    SCOPED_TRACE(end == End::Escape ? "Escape" : "a selection elsewhere");
    state->project.callouts.clear();
    const auto [added, id] = edits::add_callout_at_playhead(*state);
    ASSERT_TRUE(added && id);
    ASSERT_TRUE(state->stage_text_target);
    frame();
    frame();
    ui_kit::FrameInput in;
    in.text = "Open the menu";
    frame(in);
    ASSERT_EQ(state->project.callouts.size(), 1u);
    EXPECT_EQ(state->project.callouts[0].text, "Open the menu") << "the panel shows what the stage types";
    if (end == End::Escape) {
      ui_kit::FrameInput esc;
      esc.keys.push_back({ui_kit::Key::Escape});
      frame(esc);
    } else {
      // What a click on the timeline does: the selection moves, and the
      // box loses the keyboard.
      state->select_item(SelectionKind::None, 0);
      ASSERT_EQ(state->project.callouts.size(), 1u) << "the note was thrown away";
      host.clear_focus();
    }
    frame();
    frame();
    ASSERT_EQ(state->project.callouts.size(), 1u) << "the note was thrown away";
    EXPECT_EQ(state->project.callouts[0].text, "Open the menu");
    EXPECT_EQ(*state->journal.head_label(), "Callout words");
    EXPECT_FALSE(state->stage_text_target);
  }
  // Escape on a note that got no words takes it away.
  state->project.callouts.clear();
  const auto [added, id] = edits::add_callout_at_playhead(*state);
  ASSERT_TRUE(added && id);
  frame();
  frame();
  ui_kit::FrameInput esc;
  esc.keys.push_back({ui_kit::Key::Escape});
  frame(esc);
  frame();
  EXPECT_TRUE(state->project.callouts.empty());
  EXPECT_EQ(*state->journal.head_label(), "Remove empty callout");
}

// A note on the stage: its card dragged to the middle snaps there in one
// "Move callout" step; its size handle pulled out to 1.3 × gives "L".
TEST_F(StageTools, ACalloutCardIsDraggedAndSizedOnTheStage) {
  ASSERT_TRUE(pieces::wait_for_callout_fonts(10s)) << "no callout fonts";
  state->playhead_ms = 200;
  const auto [added, id] = edits::add_callout_at_playhead(*state);
  ASSERT_TRUE(added && id);
  edits::set_callout_words(*state, *id, "Callout text", "Open the menu");
  state->stage_text_target.reset();  // typed
  state->seal();
  // Past the card's entrance.
  state->playhead_ms = (state->project.callouts[0].source_start_ms + state->project.callouts[0].source_end_ms) / 2;
  const double t = state->playhead_ms / 1000;
  state->selected = {};
  state->multi_selection.clear();
  auto fonts = card_fonts::create();
  auto card_of = [&] {
    const Scene scene = preview::build_scene(*state, std::uint32_t(image.width()), std::uint32_t(image.height()));
    const auto boxes = overlays::callouts::card_rects_at(scene, t, *fonts, compositor::overlay_input(scene, t));
    EXPECT_EQ(boxes.size(), 1u) << state->project.callouts[0].source_start_ms << "–"
                                << state->project.callouts[0].source_end_ms << " at " << t;
    const double k = image.width() / scene.style.width;
    const auto& b = boxes.at(0);
    return Rect::from_size({float(image.min.x + (b.cx - b.w / 2) * k), float(image.min.y + (b.cy - b.h / 2) * k)},
                           {float(b.w * k), float(b.h * k)});
  };
  Rect card = card_of();
  const std::size_t steps = state->journal.entries.size();
  const ui_kit::Vec2 from = card.center();
  const ui_kit::Vec2 to{image.center().x + 3, image.center().y - 2};  // within 0.02 of the middle
  auto out = gesture(from, {{from.x + 10, from.y + 10}, to});
  ASSERT_TRUE(state->project.callouts[0].pinned);
  EXPECT_EQ(*state->project.callouts[0].pinned, (Point2{0.5, 0.5}));
  EXPECT_EQ(state->journal.entries.size(), steps + 1);
  EXPECT_EQ(*state->journal.head_label(), "Move callout");
  EXPECT_EQ(notices(out), (std::vector<std::string>{"Moved the callout"}));
  EXPECT_EQ(state->selected.kind, SelectionKind::Callout);

  card = card_of();
  frame();
  const ui_kit::Vec2 handle{card.max.x + 3, card.max.y + 3};
  const ui_kit::Vec2 c = card.center();
  const ui_kit::Vec2 pulled{c.x + (handle.x - c.x) * 1.3f, c.y + (handle.y - c.y) * 1.3f};
  out = gesture(handle, {{handle.x + 2, handle.y + 2}, pulled});
  EXPECT_DOUBLE_EQ(state->project.callouts[0].size, 1.3);
  EXPECT_EQ(*state->journal.head_label(), "Callout size");
  EXPECT_EQ(notices(out), (std::vector<std::string>{"Sized the callout"}));
  EXPECT_TRUE(state->undo());
  EXPECT_DOUBLE_EQ(state->project.callouts[0].size, 1.0);

  // A note has no click: its pointer is pulled out from under the card and
  // lands on the recording point under the release.
  card = card_of();
  frame();
  const ui_kit::Vec2 tail{card.center().x, card.max.y + 18};
  const ui_kit::Vec2 aim = at(0.2f, 0.85f);
  out = gesture(tail, {{tail.x, tail.y + 6}, aim});
  const Callout& pointed = state->project.callouts[0];
  EXPECT_TRUE(pointed.tail);
  const Scene scene = preview::build_scene(*state, std::uint32_t(image.width()), std::uint32_t(image.height()));
  const ui_kit::Vec2 want = recording_point_of_screen(scene, t, aim, image);
  EXPECT_NEAR(pointed.point[0], want.x, 1e-3);
  EXPECT_NEAR(pointed.point[1], want.y, 1e-3);
  EXPECT_EQ(*state->journal.head_label(), "Callout pointer");
  EXPECT_EQ(notices(out), (std::vector<std::string>{"Pointed the callout"}));

  // The card's menu on a secondary click: a pointer that is on can be
  // removed; there is no paste without a copied style.
  auto open_card_menu = [&] {
    ui_kit::FrameInput menu;
    menu.pointer = card_of().center();
    frame(menu);
    menu.secondary_down = true;
    frame(menu);
    menu.secondary_down = false;
    frame(menu);
  };
  open_card_menu();
  EXPECT_TRUE(shows_text("Edit words"));
  EXPECT_TRUE(shows_text("Remove the pointer"));
  EXPECT_FALSE(shows_text("Paste style"));
  EXPECT_FALSE(shows_text("Back beside the click"));
  std::optional<Rect> item;
  for (const ui_kit::Shape& sh : host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Text && sh.text == "Remove the pointer") item = sh.rect;
  ASSERT_TRUE(item);
  gesture(item->center(), {});
  EXPECT_FALSE(state->project.callouts[0].tail);
  EXPECT_EQ(*state->journal.head_label(), "Callout pointer");
  frame();
  EXPECT_FALSE(shows_text("Remove the pointer"));  // the menu closed

  // Once a style is kept, the menu pastes it: the card becomes the
  // selection and the paste command runs on it.
  callout_looks::set_copied_style(CalloutStyle{});
  state->selected = {};
  state->multi_selection.clear();
  open_card_menu();
  std::optional<Rect> paste;
  for (const ui_kit::Shape& sh : host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Text && sh.text.starts_with("Paste style  ")) paste = sh.rect;
  ASSERT_TRUE(paste) << "Paste style is offered once a style was copied";
  const auto picked = gesture(paste->center(), {});
  const bool pasted = std::any_of(picked.begin(), picked.end(), [](const EditorEffect& e) {
    return e.kind == EffectKind::RunCommand && e.command.code == std::uint8_t(CommandTag::PasteCalloutStyle);
  });
  EXPECT_TRUE(pasted);
  EXPECT_EQ(state->selected, (SelectedItem{SelectionKind::Callout, *id}));
}

// A card that rises in is drawn above its place for the first moments; the
// pointer finds it where it is drawn, not where it will come to rest.
TEST_F(StageTools, ARisingCardIsTakenWhereItIsDrawn) {
  ASSERT_TRUE(pieces::wait_for_callout_fonts(10s)) << "no callout fonts";
  state->playhead_ms = 200;
  const auto [added, id] = edits::add_callout_at_playhead(*state);
  ASSERT_TRUE(added && id);
  edits::set_callout_words(*state, *id, "Callout text", "Open the menu");
  edits::set_callout_motion(*state, *id, "Callout motion", CalloutMotion::Rise);
  state->project.callouts[0].size = 2.0;  // a lift the small stage shows in whole pixels
  state->stage_text_target.reset();
  state->seal();
  state->playhead_ms = state->project.callouts[0].source_start_ms + 5;  // at the start of its entrance
  const double t = state->playhead_ms / 1000;
  state->selected = {};
  state->multi_selection.clear();
  auto fonts = card_fonts::create();
  const Scene scene = preview::build_scene(*state, std::uint32_t(image.width()), std::uint32_t(image.height()));
  const auto input = compositor::overlay_input(scene, t);
  const auto rest = overlays::callouts::card_rects_at(scene, t, *fonts, input);
  const auto drawn = overlays::callouts::card_rects_at(scene, t, *fonts, input, true);
  ASSERT_EQ(rest.size(), 1u);
  ASSERT_EQ(drawn.size(), 1u);
  const double k = image.width() / scene.style.width;
  const double rest_top = rest[0].cy - rest[0].h / 2, drawn_top = drawn[0].cy - drawn[0].h / 2;
  ASSERT_LT(drawn_top * k, rest_top * k - 3) << "the card is not lifted at the start of its rise";
  EXPECT_EQ(drawn[0].cx, rest[0].cx);
  EXPECT_EQ(drawn[0].h, rest[0].h);

  // Between the drawn card's top and the top of its resting place.
  const ui_kit::Vec2 from{float(image.min.x + drawn[0].cx * k), float(image.min.y + (drawn_top + rest_top) / 2 * k)};
  const ui_kit::Vec2 to{image.center().x + 3, image.center().y - 2};
  const auto out = gesture(from, {{from.x + 10, from.y + 10}, to});
  ASSERT_TRUE(state->project.callouts[0].pinned) << "the drawn card was not taken";
  EXPECT_EQ(*state->journal.head_label(), "Move callout");
  EXPECT_EQ(notices(out), (std::vector<std::string>{"Moved the callout"}));
}

TEST_F(StageTools, MaskRectanglesAreDrawnMovedAddedAndRemoved) {
  const std::uint64_t id = edits::add_mask_at_playhead(*state, MaskKind::Blur);
  ASSERT_EQ(state->selected.kind, SelectionKind::Mask);
  state->seal();
  frame();

  // A press on the background that moves 10 right and 3 down draws nothing.
  const ui_kit::Vec2 a = at(0.1f, 0.1f);
  const MaskRect before = state->project.masks[0].rect;
  auto out = gesture(a, {{a.x + 5, a.y + 1}, {a.x + 10, a.y + 3}});
  EXPECT_EQ(state->project.masks[0].rect, before);
  EXPECT_TRUE(notices(out).empty());

  // A real drag draws the active rectangle anew, from the recording point
  // under the press to the one under the release.
  const Scene scene = preview::build_scene(*state, std::uint32_t(image.width()), std::uint32_t(image.height()));
  const ui_kit::Vec2 p0 = recording_point_of_screen(scene, 0, a, image);
  const ui_kit::Vec2 p1 = recording_point_of_screen(scene, 0, at(0.3f, 0.4f), image);
  out = gesture(a, {{a.x + 20, a.y + 20}, at(0.3f, 0.4f)});
  EXPECT_EQ(notices(out), (std::vector<std::string>{"Drew the mask"}));
  const MaskRect drawn = state->project.masks[0].rect;
  EXPECT_NEAR(drawn.x, p0.x, 1e-3);
  EXPECT_NEAR(drawn.y, p0.y, 1e-3);
  EXPECT_NEAR(drawn.width, p1.x - p0.x, 1e-3);
  EXPECT_NEAR(drawn.height, p1.y - p0.y, 1e-3);

  // Moving the body: the rectangle follows the pointer, no toast, one undo
  // step (the frame seals between gestures).
  state->seal();
  const std::size_t steps = state->journal.entries.size();
  const ui_kit::Vec2 grab = screen_point_of(scene, 0, drawn.x + drawn.width / 2, drawn.y + drawn.height / 2, image);
  const ui_kit::Vec2 drop{grab.x + 40, grab.y + 30};
  out = gesture(grab, {{grab.x + 10, grab.y + 10}, drop});
  EXPECT_TRUE(notices(out).empty());
  const ui_kit::Vec2 moved_by{recording_point_of_screen(scene, 0, drop, image).x - recording_point_of_screen(scene, 0, grab, image).x,
                              recording_point_of_screen(scene, 0, drop, image).y - recording_point_of_screen(scene, 0, grab, image).y};
  EXPECT_NEAR(state->project.masks[0].rect.x, drawn.x + moved_by.x, 1e-3);
  EXPECT_NEAR(state->project.masks[0].rect.y, drawn.y + moved_by.y, 1e-3);
  EXPECT_NEAR(state->project.masks[0].rect.width, drawn.width, 1e-6);
  EXPECT_EQ(state->journal.entries.size(), steps + 1);
  EXPECT_EQ(state->journal.entries.back().label, "Move mask");
  state->seal();

  // Resizing the bottom-right handle past the opposite corner keeps a size.
  const MaskRect r = state->project.masks[0].rect;
  const ui_kit::Vec2 corner = screen_point_of(scene, 0, r.x + r.width, r.y + r.height, image);
  gesture(corner, {{corner.x - 10, corner.y - 10}, at(0.02f, 0.02f)});
  EXPECT_GE(state->project.masks[0].rect.width, 0.005);
  EXPECT_GE(state->project.masks[0].rect.height, 0.005);

  // Alt adds a further rectangle, which becomes the active one.
  out = gesture(at(0.6f, 0.6f), {at(0.65f, 0.65f), at(0.8f, 0.8f)}, true);
  EXPECT_EQ(notices(out), (std::vector<std::string>{"Added a mask rectangle"}));
  ASSERT_EQ(state->project.masks[0].more_rects.count, 1u);
  EXPECT_EQ(stage_state.masks.active, 1u);
  frame();
  EXPECT_TRUE(shows_text("Blur · 2 of 2"));

  // Removing rectangle 2 of 2 makes rectangle 1 active.
  const float pill_right = [&] {
    for (const ui_kit::Shape& s : host.shapes())
      if (s.kind == ui_kit::ShapeKind::Circle && s.rect.width() == 18) return s.rect.center().x;
    return -1.0f;
  }();
  ASSERT_GT(pill_right, 0);
  float cy = 0;
  for (const ui_kit::Shape& s : host.shapes())
    if (s.kind == ui_kit::ShapeKind::Circle && s.rect.width() == 18) cy = s.rect.center().y;
  out = gesture({pill_right, cy}, {});
  EXPECT_EQ(notices(out), (std::vector<std::string>{"Removed a mask rectangle"}));
  EXPECT_EQ(state->project.masks[0].more_rects.count, 0u);
  EXPECT_EQ(stage_state.masks.active, 0u);

  // The edits as a table.
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(stage_edits::add_mask_rect(*state, id, MaskRect::make(0.1, 0.1, 0.1, 0.1)));
  EXPECT_FALSE(stage_edits::add_mask_rect(*state, id, MaskRect::make(0.1, 0.1, 0.1, 0.1)));
  EXPECT_FALSE(stage_edits::add_mask_rect(*state, 999, MaskRect{}));
  EXPECT_FALSE(stage_edits::move_mask_rect(*state, id, 0, state->project.masks[0].rect));
}

// The box on the preview edits the area the mask panel picked, and an area
// picked on the preview is the panel's too.
TEST_F(StageTools, TheMaskBoxFollowsTheAreaPickedInThePanel) {
  const std::uint64_t id = edits::add_mask_at_playhead(*state, MaskKind::Blur);
  ASSERT_TRUE(stage_edits::add_mask_rect(*state, id, MaskRect::make(0.6, 0.6, 0.2, 0.2)));
  ASSERT_TRUE(stage_edits::add_mask_rect(*state, id, MaskRect::make(0.1, 0.6, 0.2, 0.2)));
  state->seal();
  for (std::size_t area : {2u, 0u, 1u}) {
    state->mask_area = std::pair{id, area};
    frame();
    EXPECT_EQ(stage_state.masks.active, area);
    EXPECT_TRUE(shows_text(fmt::format("Blur \u00b7 {} of 3", area + 1))) << area;
  }
  // A press on area 3 on the preview picks it for the panel.
  const Scene scene = preview::build_scene(*state, std::uint32_t(image.width()), std::uint32_t(image.height()));
  const ui_kit::Vec2 third = screen_point_of(scene, 0, 0.2, 0.7, image);
  gesture(third, {});
  ASSERT_TRUE(state->mask_area);
  EXPECT_EQ(*state->mask_area, (std::pair<std::uint64_t, std::size_t>{id, 2}));
}

TEST(CaptionDrag, PositionsSnapToEdgesAndCentre) {
  using caption_drag::dragged_position;
  // 1920 × 1080, a 400 × 100 block, margin 0: ranges 1520 and 980.
  struct Case {
    std::array<float, 2> start, delta, want;
  };
  const Case cases[] = {
      {{0.5f, 1}, {-760, 0}, {0, 1}},          // to the left edge
      {{0.1f, 1}, {0.41f * 1520, 0}, {0.5f, 1}},  // near the centre snaps to it
      {{0.5f, 1}, {740, 0}, {1, 1}},           // near the right edge
      {{0.5f, 1}, {0, -0.52f * 980}, {0.5f, 0.5f}},
      {{0.5f, 0.5f}, {152, 98}, {0.6f, 0.6f}},  // free values stay
      {{0.5f, 1}, {-5000, 5000}, {0, 1}},      // clamped
  };
  for (const Case& c : cases) {
    const auto got = dragged_position(c.start, c.delta, 1920, 1080, 400, 100, 0);
    EXPECT_NEAR(got[0], c.want[0], 1e-4) << c.delta[0];
    EXPECT_NEAR(got[1], c.want[1], 1e-4) << c.delta[1];
  }
  // A block wider than the room still moves: the range is at least 1 pixel.
  EXPECT_NEAR(dragged_position({0.4f, 1}, {0.08f, 0}, 100, 100, 400, 20, 0)[0], 0.5f, 1e-6);
  EXPECT_NEAR(dragged_position({0.4f, 1}, {0.2f, 0}, 100, 100, 400, 20, 0)[0], 0.6f, 1e-6);
}

// A word of the caption on show corrected in the transcript shows on the
// paused stage at once, with the playhead where it was, whether the frame
// is drawn on the UI thread or on the preview's worker.
TEST_F(StageOnRecording, ACorrectedWordShowsInThePausedStagesCaptionAtOnce) {
  ASSERT_TRUE(caption_drag::wait_for_caption_fonts(60s));
  for (const bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "worker" : "UI thread");
    open_state();
    state->style.background.choice = Background::Solid{};
    Transcript tr;
    for (const auto& [text, at] : {std::pair{"Open", 100.0}, {"the", 500.0}, {"terminal.", 800.0}}) {
      Word w;
      w.text = text;
      w.start_ms = at;
      w.end_ms = at + 350;
      tr.words.push_back(w);
    }
    state->transcript = tr;
    state->style.captions.enabled = true;
    state->playhead_ms = 1000;
    ++state->edit_revision;
    if (!start_slot(worker)) GTEST_SKIP() << "the GPU layer cannot start here";
    const std::vector<std::uint8_t> before = settled_picture();
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(edits::correct_words(*state, 2, 2, "window."));
    EXPECT_EQ(state->playhead_ms, 1000);
    const std::vector<std::uint8_t> after = settled_picture();
    keep_picture(before, fmt::format("stage-caption-before-correction{}.png", worker ? "-worker" : ""));
    keep_picture(after, fmt::format("stage-caption-after-correction{}.png", worker ? "-worker" : ""));
    EXPECT_GT(differing(before, after), 20u) << "the paused stage still shows the old word";
  }
}

TEST_F(StageOnRecording, CaptionsAreDraggedAndResetByADoubleClick) {
  Transcript tr;
  for (int i = 0; i < 6; ++i) {
    Word w;
    w.text = "word" + std::to_string(i);
    w.start_ms = 100.0 + i * 250;
    w.end_ms = 300.0 + i * 250;
    tr.words.push_back(w);
  }
  state->transcript = tr;
  state->playhead_ms = 600;
  state->style.captions.enabled = true;
  ++state->edit_revision;
  // The fonts come from their own thread; frames go on until they are ready.
  ASSERT_TRUE(caption_drag::wait_for_caption_fonts(60s));
  frame();
  if (!slot->player) GTEST_SKIP() << "the GPU layer cannot start here";
  frame();
  auto block = caption_drag::caption_rect(host);
  ASSERT_TRUE(block) << "no caption block on the preview";
  const Rect image = *stage_state.last_image_rect;
  EXPECT_GT(block->center().y, image.center().y);  // bottom preset

  // Drag it to the frame's middle: it snaps to (0.5, 0.5).
  const ui_kit::Vec2 from = block->center();
  const ui_kit::Vec2 to{image.center().x, image.center().y + 2};
  std::vector<EditorEffect> effects;
  auto step = [&](ui_kit::Vec2 p, bool down, bool dbl = false) {
    ui_kit::FrameInput in;
    in.pointer = p;
    in.primary_down = down;
    in.double_click = dbl;
    for (auto& e : frame(in)) effects.push_back(std::move(e));
  };
  step(from, false);
  step(from, true);
  step({from.x, from.y - 10}, true);
  step({to.x, (from.y + to.y) / 2}, true);
  step({to.x, to.y - (block->height() / 2 - (from.y - block->center().y))}, true);
  step(to, true);
  step(to, false);
  ASSERT_TRUE(state->style.captions.position01);
  EXPECT_FLOAT_EQ((*state->style.captions.position01)[0], 0.5f);
  bool moved = false;
  for (const auto& e : effects) moved |= e.kind == EffectKind::EditNotice && e.title == "Moved the captions";
  EXPECT_TRUE(moved);
  EXPECT_EQ(state->journal.entries.back().label, "Move captions");

  // A double-click puts them back at bottom centre.
  frame();
  block = caption_drag::caption_rect(host);
  ASSERT_TRUE(block);
  step(block->center(), false);
  step(block->center(), true);
  step(block->center(), false, true);
  EXPECT_FALSE(state->style.captions.position01);
  EXPECT_EQ(state->journal.entries.back().label, "Reset caption position");
}

TEST(CameraOnStage, SnapsFractionsAndLabelsAsTables) {
  EXPECT_EQ(snap_axis(0.01, 1000, 10), (std::pair<bool, double>{true, 0}));
  EXPECT_EQ(snap_axis(0.505, 1000, 10), (std::pair<bool, double>{true, 0.5}));
  EXPECT_EQ(snap_axis(0.995, 1000, 10), (std::pair<bool, double>{true, 1}));
  EXPECT_EQ(snap_axis(0.3, 1000, 10), (std::pair<bool, double>{false, 0.3}));
  EXPECT_DOUBLE_EQ(cutout_fraction(960, 400, 1920), 0.5);
  EXPECT_DOUBLE_EQ(cutout_fraction(-100, 400, 1920), 0);

  // 1920 × 1080, a 300-pixel bubble, margin 0.04 (43.2 pixels).
  const BubbleDrop corner = bubble_drop(43.2 + 150 + 5, 43.2 + 150 + 3, 300, 300, 1920, 1080, 0.04, 10,
                                        Corner::BottomRight);
  EXPECT_EQ(corner.corner, Corner::TopLeft);
  EXPECT_FALSE(corner.position);
  const BubbleDrop free_drop = bubble_drop(800, 600, 300, 300, 1920, 1080, 0.04, std::nullopt, Corner::TopRight);
  EXPECT_EQ(free_drop.corner, Corner::TopRight);
  ASSERT_TRUE(free_drop.position);
  EXPECT_NEAR((*free_drop.position)[0], (800 - 43.2 - 150) / (1920 - 86.4 - 300), 1e-9);

  CameraStyle cs;
  CameraDrag d;
  d.kind = CameraDrag::Kind::Bubble;
  cs.corner = Corner::TopLeft;
  EXPECT_EQ(camera_label(d, cs), "Top left");
  cs.position = Pair64{0.37, 0.62};
  EXPECT_EQ(camera_label(d, cs), "37 %, 62 %");
  d.kind = CameraDrag::Kind::Cutout;
  cs.cutout.position_x = 0.5;
  EXPECT_EQ(camera_label(d, cs), "50 % across");

  const std::pair<CameraLayout, CameraLayout> next[] = {{CameraLayout::Bubble, CameraLayout::SideBySide},
                                                        {CameraLayout::SideBySide, CameraLayout::Cutout},
                                                        {CameraLayout::Cutout, CameraLayout::Fullscreen},
                                                        {CameraLayout::Fullscreen, CameraLayout::Bubble},
                                                        {CameraLayout::Hidden, CameraLayout::Bubble}};
  for (auto [from, to] : next) EXPECT_EQ(next_layout(from), to);

  // The strip stays inside the image even when the image is narrower.
  const Rect image = Rect::from_size({100, 100}, {150, 300});
  EXPECT_EQ(strip_rect(Rect::from_size({120, 110}, {40, 40}), image).min.x, 104);
  EXPECT_EQ(strip_rect(Rect::from_size({120, 110}, {40, 40}), image).min.y, 110 + 40 + 8);
}

TEST_F(StageOnRecording, TheCameraBubbleIsDraggedAndTheStripSetsALayout) {
  Scene scene = preview::build_scene(*state, kW, kH);
  scene.camera = CameraTrack{};
  scene.camera->picture_size = {160, 120};
  state->playhead_ms = 1900;
  const Rect image = Rect::from_size({0, 0}, {640, 360});  // two points per output pixel
  CameraDrag drag;
  std::vector<EditorEffect> out;
  std::optional<ui_kit::Vec2> press;
  auto step = [&](ui_kit::Vec2 p, bool down, bool ctrl = false) {
    ui_kit::FrameInput in;
    in.time = time;
    time += 1.0 / 60;
    in.pointer = p;
    in.primary_down = down;
    in.ctrl_held = ctrl;
    if (down && !press) press = p;
    if (!down) press.reset();
    ui_kit::Ui ui = host.begin_frame(in);
    camera_on_stage(ui, image, scene, *state, drag, false, press, out);
    host.end_frame();
  };
  const auto motion = memo::motion_at(scene, 1.9);
  ASSERT_TRUE(motion) << "no camera in the scene";
  const ui_kit::Vec2 c{float(motion->camera_centre.x) * 2, float(motion->camera_centre.y) * 2};
  const double m = state->style.camera.margin * kH;
  // Drag the bubble to within a few points of the top-left corner of its travel.
  const ui_kit::Vec2 target{float(m + motion->camera_size.x / 2) * 2 + 4, float(m + motion->camera_size.y / 2) * 2 + 3};
  step(c, false);
  step(c, true);
  step({c.x - 20, c.y - 20}, true);
  step(target, true);
  EXPECT_EQ(drag.kind, CameraDrag::Kind::Bubble);
  EXPECT_EQ(state->style.camera.corner, Corner::TopLeft);
  EXPECT_FALSE(state->style.camera.position);
  EXPECT_TRUE(shows_text("Top left"));
  // With Ctrl the fractions are not snapped.
  step(target, true, true);
  ASSERT_TRUE(state->style.camera.position);
  EXPECT_GT((*state->style.camera.position)[0], 0);
  step(target, false);
  EXPECT_EQ(drag.kind, CameraDrag::Kind::None);
  EXPECT_EQ(state->journal.entries.back().label, "Move camera");
  const std::size_t steps = state->journal.entries.size();

  // The strip (hovering the camera shows it) applies a layout to the video.
  const ui_kit::Vec2 here{float(motion->camera_centre.x) * 2, float(motion->camera_centre.y) * 2};
  step(here, false);
  step(here, false);
  Rect strip;
  for (int i = 0; i < 30; ++i) step(here, false);  // the fade runs on input time
  for (const ui_kit::Shape& s : host.shapes())
    if (s.kind == ui_kit::ShapeKind::Rect && s.rect.width() == 198 && s.rect.height() == 36) strip = s.rect;
  ASSERT_GT(strip.width(), 0) << "no strip";
  const ui_kit::Vec2 side{strip.min.x + 6 + 38 * 2 + 17, strip.min.y + 18};  // "Side by side"
  step(side, false);
  step(side, true);
  step(side, false);
  EXPECT_EQ(state->style.camera.default_layout, CameraLayout::SideBySide);
  EXPECT_GT(state->journal.entries.size(), steps);
  bool toast = false;
  for (const auto& e : out) toast |= e.kind == EffectKind::Toast && e.title == "Side by side for the whole video";
  EXPECT_TRUE(toast);
}

}  // namespace
}  // namespace palvoro::stage

namespace palvoro::value_box {
namespace {

TEST(ValueBox, DecimalsAndSpeedFollowTheRange) {
  struct Case {
    std::optional<std::pair<double, double>> range;
    unsigned decimals;
    double speed;
  };
  const Case cases[] = {
      {std::pair{0.0, 1920.0}, 0, 6.4},
      {std::pair{0.0, 50.0}, 1, 50.0 / 300},
      {std::pair{0.0, 1.0}, 2, 0.01},
      {std::nullopt, 2, 0.1},
      {std::pair{1920.0, 0.0}, 0, 6.4},  // the wrong way round
      {std::pair{0.0, 5e6}, 0, 0.1},
  };
  for (const Case& c : cases) {
    ValueBoxSpec spec;
    spec.range = c.range;
    EXPECT_EQ(decimals_for(spec), c.decimals);
    EXPECT_NEAR(speed_for(spec), c.speed, 1e-12);
  }
  ValueBoxSpec spec;
  spec.range = std::pair{10.0, -10.0};
  EXPECT_EQ(ordered_range(spec), (std::pair{-10.0, 10.0}));
  EXPECT_EQ(label(spec, "W").label, "W");
}

TEST(ValueBox, NothingIsWrittenBackWithoutAChange) {
  ui_kit::Host host;
  ui_kit::install(host);
  double value = 42;
  for (int i = 0; i < 3; ++i) {
    ui_kit::FrameInput in;
    in.time = 1 + i / 60.0;
    in.pointer = {40, 14};
    in.primary_down = i == 1;
    ui_kit::Ui ui = host.begin_frame(in);
    ValueBoxSpec spec;
    spec.value = &value;
    spec.range = std::pair{0.0, 100.0};
    spec.width = std::numeric_limits<float>::quiet_NaN();
    const ui_kit::Response r = slider::show_with_box(ui, spec);
    EXPECT_EQ(r.rect.width(), ui.max_rect().width());  // a width that is not a number: all of it
    host.end_frame();
  }
  EXPECT_EQ(value, 42);
}

}  // namespace
}  // namespace palvoro::value_box

namespace palvoro {
namespace {

TEST(SmallLabels, TimesAndRestartFindings) {
  EXPECT_EQ(narration_ui::audio_length(12500), "12.5s");
  EXPECT_EQ(narration_ui::audio_length(59960), "60.0s");  // the short form is chosen before rounding
  EXPECT_EQ(narration_ui::audio_length(60000), "1:00");
  EXPECT_EQ(narration_ui::audio_length(67900), "1:07");
  using transcript_ui::RestartKind;
  EXPECT_EQ(transcript_ui::restart_label(RestartKind::FalseStart, 2), "False start");
  EXPECT_EQ(transcript_ui::restart_label(RestartKind::RepeatedLine, 3), "Repeated line · 3 takes");
}

TEST(SmallLabels, ANarrationLinesStatusAndItsButton) {
  using narration_ui::VoiceStatus;
  EditorState s;
  NarrationClip spoken;
  spoken.id = 1;
  spoken.text = "Hello there";
  spoken.voice_id = "v1";
  spoken.model_id = "m1";
  spoken.audio = NarrationAudio{spoken.audio_key(), 12500, {}};
  NarrationClip other_model = spoken;
  other_model.id = 2;
  other_model.model_id = "m2";
  other_model.audio = NarrationAudio{other_model.audio_key(), 61000, {}};
  NarrationClip silent = spoken;
  silent.id = 3;
  silent.audio.reset();
  NarrationClip stale = spoken;  // its audio was made from other words
  stale.id = 4;
  stale.text = "Hello again";

  AiSettings chosen;
  chosen.voice = VoiceChoice{"v1", "Voice", std::nullopt, std::nullopt};
  chosen.voice_model = "m1";
  chosen.presenter_voice = VoiceChoice{"v1", "Voice", std::nullopt, std::nullopt};
  AiSettings none;
  none.voice.reset();

  struct Case {
    const char* what;
    const NarrationClip* line;
    const AiSettings* ai;
    bool presenting;
    VoiceStatus::Kind kind;
    std::string label;
    bool older;
    std::optional<std::string> button;
  };
  const Case cases[] = {
      {"current audio", &spoken, &chosen, false, VoiceStatus::Kind::Spoken, "\uE802 12.5s", false, std::nullopt},
      {"another model", &other_model, &chosen, false, VoiceStatus::Kind::Spoken, "\uE802 1:01", true, "Speak again"},
      {"presenting: the catalog model", &spoken, &chosen, true, VoiceStatus::Kind::Spoken, "\uE802 12.5s", true,
       "Speak again and present"},
      {"no voice chosen", &other_model, &none, false, VoiceStatus::Kind::Spoken, "\uE802 1:01", false, std::nullopt},
      {"never spoken", &silent, &chosen, false, VoiceStatus::Kind::NotSpoken, "not spoken", false, "Speak"},
      {"stale audio counts as none", &stale, &chosen, true, VoiceStatus::Kind::NotSpoken, "not spoken", false,
       "Speak and present"},
  };
  for (const Case& c : cases) {
    const VoiceStatus st = narration_ui::voice_status(s, *c.line, *c.ai, c.presenting);
    EXPECT_EQ(st.kind, c.kind) << c.what;
    EXPECT_EQ(st.label, c.label) << c.what;
    EXPECT_EQ(st.older, c.older) << c.what;
    EXPECT_EQ(st.button, c.button) << c.what;
  }
  // A running job hides every button; a failed one always offers Retry.
  s.narration_speech[1] = std::nullopt;
  s.narration_speech[2] = "the voice service said no";
  EXPECT_EQ(narration_ui::voice_status(s, spoken, chosen, false).label, "speaking\u2026");
  EXPECT_EQ(narration_ui::voice_status(s, spoken, chosen, false).button, std::nullopt);
  const VoiceStatus failed = narration_ui::voice_status(s, other_model, chosen, true);
  EXPECT_EQ(failed.label, "failed");
  EXPECT_EQ(failed.error, "the voice service said no");
  EXPECT_EQ(failed.button, "Retry and present");
}

}  // namespace
}  // namespace palvoro

namespace palvoro::crop_geometry {
namespace {

constexpr double kW = 1920, kH = 1080;

TEST(CropGeometry, FittingToAnAspect) {
  const CropRect square = fit_aspect({460, 40, 1460, 1040}, 16.0 / 9, kW, kH);
  EXPECT_NEAR(square.width(), 1333, 1);
  EXPECT_NEAR(square.height(), 750, 1);
  EXPECT_NEAR((square.x0 + square.x1) / 2, 960, 1);
  EXPECT_EQ(fit_aspect({0, 0, kW, kH}, 0.5625, kW, kH), (CropRect{656, 0, 1264, 1080}));
  // Aspects beyond 0.05..20 are treated as the nearest end.
  EXPECT_EQ(fit_aspect({0, 0, kW, kH}, 100, kW, kH), fit_aspect({0, 0, kW, kH}, 20, kW, kH));
  EXPECT_EQ(fit_aspect({0, 0, kW, kH}, 0.01, kW, kH), fit_aspect({0, 0, kW, kH}, 0.05, kW, kH));
  EXPECT_EQ(min_size(1000), 32);
  EXPECT_DOUBLE_EQ(min_size(3840), 76.8);
  EXPECT_EQ(min_size(20), 20);
  Style st;
  st.output.aspect = AspectRatio::Auto;
  EXPECT_FALSE(fill_frame_aspect(st));
  st.output.aspect = AspectRatio::R16x9;
  st.width = 1920;
  st.height = 1080;
  st.padding = 0.1f;
  EXPECT_NEAR(*fill_frame_aspect(st), (1920 - 216.0) / (1080 - 216.0), 1e-4);
}

TEST(CropGeometry, TypedSizesAndPositions) {
  const CropRect r{100, 100, 900, 600};
  EXPECT_EQ(set_size(r, 1600, 0, true, 16.0 / 9, true, kW, kH), (CropRect{100, 100, 1700, 1000}));
  EXPECT_EQ(set_size(r, 10, 5000, false, 1, true, kW, kH), (CropRect{100, 0, 138, 1080}));  // clamped, moved in
  EXPECT_EQ(set_size(r, std::nan(""), -5, false, 1, true, kW, kH).width(), 800);  // NaN keeps, negative clamps
  EXPECT_EQ(move_to(r, 5000.0, -3.0, kW, kH), (CropRect{1120, 0, 1920, 500}));
}

TEST(CropGeometry, MovingSnapsToThirdsAndTheMiddle) {
  // The centre 3 pixels from the middle snaps onto it.
  CropDragStart start{{100, 100, 500, 400}, CropHandle::Body, 300, 250};
  auto [moved, guides] = drag(start, 300 + 657, 250, false, 1, {}, kW, kH, 8);
  EXPECT_EQ(moved.x0 + moved.width() / 2, 960);
  EXPECT_EQ(guides.x, 960);
  // Left edge 2 from 0 and right edge 2 from W/3: the earlier position wins the tie.
  const double w = kW / 3 - 4;
  EXPECT_EQ(snap_move(2, 2 + w / 2, 2 + w, kW, 8), (std::pair<double, double>{-2, 0}));
  // With the command key held, nothing snaps.
  auto [free_move, none] = drag(start, 300 + 657, 250, false, 1, {false, false, false}, kW, kH, 8);
  EXPECT_EQ(free_move.x0, 757);
  EXPECT_EQ(none, SnapGuides{});
}

TEST(CropGeometry, ResizingByHandles) {
  const CropRect s{400, 200, 1200, 800};
  // Right past the edge stops at W; near W it snaps there with the guide.
  auto [past, g1] = drag({s, CropHandle::Right, 1200, 500}, 2500, 500, false, 1, {}, kW, kH, 8);
  EXPECT_EQ(past.x1, kW);
  auto [near, g2] = drag({s, CropHandle::Right, 1200, 500}, 1915, 500, false, 1, {}, kW, kH, 8);
  EXPECT_EQ(near.x1, kW);
  EXPECT_EQ(g2.x, kW);
  // Alt resizes about the start centre, limited by the nearer edge.
  auto [centred, g3] = drag({s, CropHandle::BottomRight, 1200, 800}, 1300, 900, false, 1, {false, true, false}, kW, kH, 8);
  EXPECT_EQ((centred.x0 + centred.x1) / 2, 800);
  EXPECT_EQ((centred.y0 + centred.y1) / 2, 500);
  EXPECT_EQ(centred.width(), 1000);
  // Shift keeps the start aspect on Free.
  auto [kept, g4] = drag({s, CropHandle::BottomRight, 1200, 800}, 1400, 850, false, 1, {true, false, false}, kW, kH, 8);
  EXPECT_NEAR(kept.width() / kept.height(), 800.0 / 600, 0.01);
  // Past the opposite edge: the minimum size on the anchored side, never negative.
  auto [inverted, g5] = drag({s, CropHandle::Right, 1200, 500}, 0, 500, false, 1, {false, false, false}, kW, kH, 8);
  EXPECT_EQ(inverted.x0, 400);
  EXPECT_NEAR(inverted.width(), min_size(kW), 0.5);
  EXPECT_EQ(inverted.height(), 600);
}

}  // namespace
}  // namespace palvoro::crop_geometry
