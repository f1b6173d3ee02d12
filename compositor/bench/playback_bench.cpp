// Preview playback: 10 s of a 1080p30 recording played into a 960 x 540
// preview with the default style (and again with a zoom that moves, with its
// motion blur, the whole time; and played four times as fast, each frame
// the mean of the pictures that pass), drawn on the GPU at the pace of the wall
// clock: the loop wakes when the player's next frame falls due and draws the
// frame due then, never waiting for a decoder. Counters: frames shown,
// frames skipped (their time passed while an earlier one was drawn), the
// decode-ahead hit rate (frames drawn with their own picture) and the
// longest frame.
// Seeking while paused: the time until a random time's own picture is shown
// (drawn into the stage texture and finished by the GPU), after the preview's
// warm-up frame.
// Anchor in the same run: the recording decoder alone decoding the same 300
// samples in order.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "base/testing/process_time.h"
#include "base/testing/testing.h"
#include "compositor/bench/portrait_camera.h"
#include "compositor/src/frames/recording_feed.h"
#include "compositor/src/frames/recording_index.h"
#include "compositor/src/playback/player.h"
#include "compositor/src/playback/program_rehearsal.h"
#include "gpu/src/gpu.h"
#include "gpu/src/program_counts.h"
#include "recording-format/src/metadata.h"
#include "media/src/segment_writer.h"

namespace palvoro {
namespace {

constexpr std::uint32_t kRecW = 1920, kRecH = 1080, kRecFps = 30, kRecSeconds = 10,
                        kRecFrames = kRecFps * kRecSeconds;
constexpr std::uint32_t kStageW = 960, kStageH = 540;

// A one-session 1080p30 project in `dir` whose frame i is `paint(i)` (NV12),
// with a 720p camera recorded beside the screen when `camera`.
template <class Paint>
bool write_project(const std::filesystem::path& dir, Paint paint, bool camera = false) {
  SegmentWriterSettings s;
  s.folder = dir / "session-0";
  s.width = kRecW;
  s.height = kRecH;
  s.frame_rate = kRecFps;
  s.drop_when_behind = false;
  auto w = SegmentWriter::start(s, 0);
  if (!w) return false;
  for (std::uint32_t i = 0; i < kRecFrames; ++i) {
    if (!w->push_frame(Nv12Frame{paint(i)}, std::int64_t{i} * 10'000'000 / kRecFps)) return false;
  }
  if (!w->finish(std::int64_t{kRecFrames} * 10'000'000 / kRecFps)) return false;
  Metadata meta;
  Session se;
  se.index = 0;
  se.dir = "session-0";
  se.start_process_ms = 1000;
  se.end_process_ms = 1000 + kRecSeconds * 1000.0;
  se.start_unix_ms = 1.7e12;
  se.end_unix_ms = 1.7e12 + kRecSeconds * 1000.0;
  se.display.bounds = Rect{0, 0, double(kRecW), double(kRecH)};
  se.display.pixel_width = kRecW;
  se.display.pixel_height = kRecH;
  se.video_width = kRecW;
  se.video_height = kRecH;
  se.finalized = true;
  if (camera) {
    constexpr std::uint32_t kCamW = 1280, kCamH = 720;
    if (!bench::write_portrait_camera(dir / "session-0" / "camera", kCamW, kCamH, kRecFps, kRecFrames)) return false;
    se.camera = CameraTrackInfo{"session-0/camera", kCamW, kCamH, kRecFrames, kRecSeconds, 0};
  }
  meta.recorder = "recorder 0.3.3";
  meta.sessions.push_back(se);
  return static_cast<bool>(meta.write(dir));
}

// A moving test pattern: frame i of diagonal grey ramps.
std::vector<std::uint8_t> test_pattern(std::uint32_t i) {
  std::vector<std::uint8_t> nv12(std::size_t{kRecW} * kRecH * 3 / 2, 128);
  for (std::uint32_t y = 0; y < kRecH; ++y)
    for (std::uint32_t x = 0; x < kRecW; ++x)
      nv12[std::size_t{y} * kRecW + x] = static_cast<std::uint8_t>((x + y + 8 * i) / 4);
  return nv12;
}

// A one-session project over a moving test pattern, written once per run.
const std::filesystem::path& preview_project() {
  static test::TempDir dir("playback-bench");
  static const bool made = write_project(dir.path(), test_pattern);
  (void)made;
  return dir.path();
}

// The same moving pattern with the person's camera beside it.
const std::filesystem::path& camera_project() {
  static test::TempDir dir("playback-bench-camera");
  static const bool made = write_project(dir.path(), test_pattern, true);
  (void)made;
  return dir.path();
}

// A 1080p30 recording whose whole screen scrolls by 12 rows a frame: rows of
// changing grey with bright bands moving up with them.
const std::filesystem::path& moving_project() {
  static test::TempDir dir("playback-bench-moving");
  static const bool made = write_project(dir.path(), [](std::uint32_t i) {
    std::vector<std::uint8_t> nv12(std::size_t{kRecW} * kRecH * 3 / 2, 128);
    const std::uint32_t shift = i * 12;
    for (std::uint32_t y = 0; y < kRecH; ++y) {
      const std::uint32_t row = (y + shift) % kRecH;
      for (std::uint32_t x = 0; x < kRecW; ++x) {
        const bool text = row % 14 < 9 && x % 8 < 5 && (row / 160) % 2 == 0;
        nv12[std::size_t{y} * kRecW + x] = text ? 40 : static_cast<std::uint8_t>(40 + (row * 7) % 180);
      }
    }
    for (std::uint32_t y = 0; y < kRecH / 2; ++y)
      for (std::uint32_t x = 0; x < kRecW / 2; ++x)
        if (((2 * y + shift) % kRecH) / 160 % 3 == 1) nv12[std::size_t{kRecW} * kRecH + y * kRecW + 2 * x] = 170;
    return nv12;
  });
  (void)made;
  return dir.path();
}

struct PreviewRig {
  std::unique_ptr<gpu::Device> device;
  std::optional<player::Player> player;
  std::string error;
  // Programs the preview's device linked for its start (its first frame,
  // off screen).
  std::uint64_t linked_by_warm_up = 0;
};

// A demo take zoomed 2× that follows the pointer: the pointer sweeps over
// the screen the whole time and the zoom's target follows it, so the screen
// pans under a motion blur most frames.
void follow_pointer(Scene& scene) {
  scene.pointer.samples.clear();
  ZoomSegment z;
  z.level = 2;
  z.start = 0.2;
  z.end = kRecSeconds - 0.2;
  for (std::uint32_t i = 0; i <= kRecSeconds * 4; ++i) {
    const double t = i / 4.0, u = 0.5 + 0.38 * std::sin(t * 0.9), v = 0.5 + 0.3 * std::cos(t * 0.6);
    z.path.push_back({t, u, v});
    scene.pointer.samples.push_back({t, u * kRecW, v * kRecH});
  }
  scene.zoom_track = {z};
}

// The same with what a first project most often holds after its first
// recording: the camera in its default shape (the project's own), captions
// and one callout on a click.
void follow_pointer_with_features(Scene& scene) {
  follow_pointer(scene);
  scene.style.captions.enabled = true;
  scene.captions.clear();
  for (double at = 0; at + 1000 <= kRecSeconds * 1000.0; at += 1000) {
    scene.captions.push_back(CaptionCue{{{"Open", at, at + 300}, {"the", at + 300, at + 500},
                                         {"settings", at + 500, at + 800}, {"panel", at + 800, at + 990}},
                                        std::nullopt, false, false});
  }
  Callout note = Callout::new_note(1, 1500, 6000, {0.62, 0.4});
  note.click_ms = 1500;
  const Callout notes[] = {note};
  scene.set_callouts(Scene::place_callouts({}, notes, scene.slices(), scene.style.cards.look, std::nullopt));
}

// With `moving`, a zoom that travels between places the whole time (a new
// place every second), so that the screen is motion-blurred in every frame.
// `shape` changes the scene before the preview opens.
PreviewRig make_rig(bool moving = false, const std::filesystem::path* folder = nullptr,
                    std::uint32_t width = kStageW, std::uint32_t height = kStageH,
                    void (*shape)(Scene&) = nullptr, bool rehearse = false) {
  PreviewRig rig;
  auto d = gpu::Device::request();
  if (!d) return rig.error = d.error().to_string(), std::move(rig);
  rig.device = std::make_unique<gpu::Device>(std::move(*d));
  if (!rig.device->make_current()) return rig.error = "the GPU device cannot be made current", std::move(rig);
  Style style;
  style.width = width;
  style.height = height;
  style.fps = kRecFps;
  auto scene = Scene::for_recording(folder ? *folder : preview_project(), style);
  if (!scene) return rig.error = scene.error().to_string(), std::move(rig);
  if (moving) {
    const Vec2 places[] = {{0.3f, 0.3f}, {0.7f, 0.6f}, {0.4f, 0.75f}, {0.75f, 0.25f}};
    scene->zoom_track.clear();
    for (std::uint32_t k = 0; k < kRecSeconds; ++k) {
      ZoomSegment z;
      z.fixed = true;
      z.target = places[k % 4];
      z.start = k;
      z.end = k + 1;
      z.level = k % 2 ? 2.5 : 2;
      scene->zoom_track.push_back(z);
    }
  }
  if (shape) shape(*scene);
  auto c = compositor::Compositor::create(*rig.device, width, height);
  if (!c) return rig.error = c.error().to_string(), std::move(rig);
  auto sources = player::PlayerSources::open(*scene, std::make_unique<compositor::Compositor>(std::move(*c)));
  if (!sources) return rig.error = sources.error().to_string(), std::move(rig);
  // As the editor's preview start does: one frame composed off screen, then
  // the programs of the frames to come made on a thread of their own.
  if (auto w = sources->warm_up(*scene, 0, std::chrono::seconds(1)); !w) {
    return rig.error = w.error().to_string(), std::move(rig);
  }
  if (rehearse) sources->rehearse(*scene, 0);
  rig.linked_by_warm_up = gpu::programs_linked_by(*rig.device);
  rig.player.emplace(std::move(*scene), std::move(*sources));
  return rig;
}

// What one pass of playing at the wall clock's pace did.
struct PlayPass {
  std::uint64_t shown = 0, skipped = 0, not_exact = 0;
  double longest_ms = 0, cpu_s = 0;
  // Programs `device` linked for the paused frame drawn before playing.
  std::uint64_t linked_at_rest = 0;
};

// Plays the recording's length from 0 into `stage`, paced as a loop that
// wakes when the next frame falls due and draws the frame due then, frames
// passed meanwhile skipped and counted.
Result<PlayPass> play_pass(player::Player& p, const gpu::TextureView& stage, const gpu::Device* device = nullptr) {
  using Clock = std::chrono::steady_clock;
  PlayPass out;
  const double fps = std::max<double>(p.scene().style.fps, 1);
  const double length = p.scene().duration_s;
  const std::int64_t last = std::llround(length * fps);
  p.pause();
  // Warm-up: the first picture waited for while paused.
  const std::uint64_t linked_before = device ? gpu::programs_linked_by(*device) : 0;
  PV_TRY(p.render_to_bytes(0, std::chrono::seconds(1)));
  if (device) out.linked_at_rest = gpu::programs_linked_by(*device) - linked_before;
  p.play_from(0);
  std::int64_t next = 0;
  const auto start = Clock::now();
  const double cpu_at_start = test::rusage_cpu_seconds();
  for (;;) {
    const double due = double(next) / fps;
    if (due >= length) break;
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due)));
    const auto began = Clock::now();
    // As the editor's playhead, the time drawn stops at the take's end.
    const auto k = std::min(static_cast<std::int64_t>(std::floor(p.current_time().seconds * fps + 1e-6)), last);
    if (k < next) continue;
    out.skipped += static_cast<std::uint64_t>(k - next);
    ++out.shown;
    next = k + 1;
    PV_TRY_ASSIGN(player::Composed r, p.render(double(k) / fps, stage, std::chrono::milliseconds(0)));
    out.longest_ms = std::max(out.longest_ms, std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    if (!r.exact) ++out.not_exact;
  }
  out.cpu_s = test::rusage_cpu_seconds() - cpu_at_start;
  return out;
}

Result<gpu::GpuTexture> stage_texture(const gpu::Device& device) {
  return gpu::create_texture(device, "stage", kStageW, kStageH, gpu::TextureFormat::Bgra8UnormSrgb,
                             gpu::texture_usage::kRenderAttachment | gpu::texture_usage::kTextureBinding);
}

void play_preview(benchmark::State& state, bool moving, void (*shape)(Scene&) = nullptr) {
  PreviewRig rig = make_rig(moving, nullptr, kStageW, kStageH, shape);
  if (!rig.player) {
    state.SkipWithError(rig.error.c_str());
    return;
  }
  auto stage = stage_texture(*rig.device);
  if (!stage) {
    state.SkipWithError(stage.error().to_string().c_str());
    return;
  }
  PlayPass all;
  for (auto _ : state) {
    auto pass = play_pass(*rig.player, stage->view);
    if (!pass) {
      state.SkipWithError(pass.error().to_string().c_str());
      return;
    }
    all.shown += pass->shown;
    all.skipped += pass->skipped;
    all.not_exact += pass->not_exact;
    all.longest_ms = std::max(all.longest_ms, pass->longest_ms);
    all.cpu_s += pass->cpu_s;
  }
  const double n = double(state.iterations());
  const double length = rig.player->scene().duration_s;
  state.counters["shown"] = double(all.shown) / n;
  state.counters["skipped"] = double(all.skipped) / n;
  // Decode-ahead hits: frames drawn with their own picture decoded in time.
  state.counters["hit_rate"] = 1.0 - double(all.not_exact) / std::max(double(all.shown), 1.0);
  state.counters["longest_frame_ms"] = all.longest_ms;
  // Processor time of the whole process (decoders and the GPU's threads
  // included) per 10 s of playing.
  state.counters["cpu_ms_per_10s"] = all.cpu_s * 1000 / n * 10 / length;
}

void BM_PreviewPlay10s(benchmark::State& state) { play_preview(state, false); }
BENCHMARK(BM_PreviewPlay10s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same with the zoom travelling and motion-blurred all the time.
void BM_PreviewPlayZoomMotionBlur10s(benchmark::State& state) { play_preview(state, true); }
BENCHMARK(BM_PreviewPlayZoomMotionBlur10s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same recording played faster (argument speed: 4 plays it in 2.5 s):
// each frame shows the mean of the recorded pictures that pass during it
// (four at 4×; at 8×, six of the eight, the export's choice), as the export
// does; with blended 0 the same without motion blur (one picture a frame),
// for the mean's own share; with moving 1 under the travelling zoom of
// BM_PreviewPlayZoomMotionBlur10s, where the screen is not drawn reduced to
// the stage and the mean is made at the recording's size. Counters as
// above, the processor time per 10 s of playing; BM_PreviewPlay10s is the
// same passage at its own speed.
double g_speed = 4;
void sped_up(Scene& scene) {
  static const auto recording = LoadedRecording::load(preview_project());
  if (!recording) return;
  Slice fast = Slice::source(0, kRecSeconds * 1000.0);
  fast.time_scale = 1 / g_speed;
  const Slice slices[] = {fast};
  // The zoom (output times) travels as it does at the recording's speed.
  auto zooms = std::move(scene.zoom_track);
  scene = Scene::build_base(*recording, scene.style, slices, {});
  scene.zoom_track = std::move(zooms);
}
void sped_up_one_picture(Scene& scene) {
  sped_up(scene);
  scene.style.motion_blur.enabled = false;
}
void BM_PreviewPlaySpedUp(benchmark::State& state) {
  g_speed = double(state.range(1));
  play_preview(state, state.range(2) != 0, state.range(0) ? sped_up : sped_up_one_picture);
}
BENCHMARK(BM_PreviewPlaySpedUp)
    ->ArgNames({"blended", "speed", "moving"})
    ->Args({1, 4, 0})
    ->Args({0, 4, 0})
    ->Args({1, 8, 0})
    ->Args({1, 4, 1})
    ->Args({0, 4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// Programs linked while a demo take zoomed 2× that follows the pointer
// plays twice from its start, in a process whose store of linked programs
// starts empty (a first run of the program): those the preview's device
// linked itself, after the first frame the stage shows (the warm-up frame,
// drawn off screen, then the paused frame at the playhead, which draws the
// layers kept from a frame of the same blocks: programs of their own),
// while playing. Argument 0: without the rehearsal of the take's
// programs (the anchor: every program new to the take is linked as it
// plays); 1: with it, started as the editor starts it (after the warm-up
// frame), and playing at once;
// 2: a second run over the programs the run of argument 1 kept (its memory
// forgotten, its folder kept), where the driver gives program binaries; 3:
// as 1 in a store that starts empty again, playing 1 s after the preview
// opened rather than at once. Measured three times on 4 pinned cores (load
// average 18 to 39) with the rehearsal begun before the warm-up frame,
// links for the first frame / pass 1 / pass 2: argument 0: 24 / 29 / 1 each
// time; 1: 22 to 24 / 3 to 4 / 0 (the preview asks for its first playing
// frames' programs before the rehearsal, still making its compositor, gets
// there); 2: 0 / 0 / 0; 3: 24 / 0 / 0; the rehearsal: 306 frames and 43
// links in 0.44 to 0.74 s. Begun before the warm-up frame, though, it made
// the one-hour project's open (editor_bench BM_CardClickToFirstPreviewFrame)
// 185 ms over its anchor against 59 without it, and the window thread's
// share 180 ms against 107; begun after it, as now, 83 and 22 ms over (133
// and 117 ms of the window thread) against 36 and 65 (103 and 102) without,
// while argument 1 links 16 in pass 1 (load average 15 to 17); 0, 2 and 3
// are as before. With a pan's count of samples compiled in while playing
// (the rehearsal making each pan's programs for 1 and 2 samples and the
// counted loop), beside the build before, three runs each in turns (load
// average 3 to 5), the same every time: argument 0 24 / 29 / 1 both; 1
// 24 / 10 / 0 both, the rehearsal 36 links against 34 (455 to 475 ms
// against 416 to 460); 2 0 / 0 / 0; 3 24 / 0 / 0.
// A link is not all of a program's cost: llvmpipe makes a program's code for
// each state it is drawn with (the pictures' forms it reads, its target's)
// at the first draw in that state, on the drawing thread, and keeps that
// code in its own cache on disk (the per-user one, or the folder
// MESA_SHADER_CACHE_DIR names). With that cache warm the passes show none
// of it; run each argument on its own with a fresh folder to see a first
// run of the program on this machine: it shows in a pass's skipped frames
// and its longest frame, counted for each pass. Measured twice on 5 pinned
// cores, pass 1 / pass 2, fresh: argument 0 125 to 127 / 24 to 25 skipped,
// longest 1254 to 1268 / 671 to 696 ms; 1 107 to 108 / 14, 1043 to 1048 /
// 369 to 377 ms; 3 106 to 107 / 14, 1055 to 1058 / 371 to 373 ms; warm:
// 0 to 1 / 0 skipped, 44 to 82 / 23 to 27 ms.
// Argument 1, counted from the paused frame the stage shows first (the
// warm-up frame and it link 29), the build before beside the build after
// a playing frame waits for the rehearsal's first second (recorded first),
// in turns, not pinned (load average 43 to 69), warm / fresh: before 5 and
// 10 / 0 and 0 links while playing, 0 and 64 / 79 and 142 skipped; after
// 0 and 0 / 0 and 0 links, 90 and 30 / 137 and 82 skipped (the wait shows
// as frames skipped at the start, where the links did in the middle). An
// earlier sitting of the build that waited at most 1 s, fresh: 0, 3 and 3
// links at load 32 to 61 (its wait ran out). Once playing starts again from
// the frame that waited, two rounds in turns (load average 13 to 36), warm
// / fresh: before 5 and 5 / 3 and 3 links, 0 and 0 / 70 and 67 skipped;
// after 0 and 0 / 3 and 3 links, 0 and 0 / 61 and 67 skipped. The three of
// a first run came from frames drawn past the take's end (a pass whose
// frame came late drew t = 10.3 s, where the zoom and its background blur
// are other than anywhere in the take): the passes now stop at the take's
// end, as the editor's playhead does, and the rehearsal records the frame
// at the very end too. Fresh, argument 1 then linked 0 in pass 1 twice,
// skipping 58 and 56 frames (longest 660 and 645 ms).
// llvmpipe keeps the code it makes for each state with the context that
// drew: a rehearsal drawing on a device of its own left 23 to 29 frames
// skipped, and one drawing on the preview's own device, every frame of the
// take after each kind of screen change, 0. So the preview's device records
// the rehearsal's frames again itself (Player::prepare_ahead), between
// frames while nothing is asked, and a frame played before that has done
// the first seconds waits for them. Argument 4: Play pressed once that is
// done (`prepared_ahead_ms` after the preview opened). Fresh, one run each
// (load average 16 to 21): argument 1 0 / 0 links, 23 / 0 skipped, its
// first frame waiting 2.5 s; 3: 0 / 0, 21 / 0, 1.9 s; 4: 0 / 0 links,
// 0 / 0 skipped, longest 11 / 11 ms, prepared in 4.6 s; warm, argument 1:
// 0 / 0 skipped, the first frame's wait 0.41 s (this benchmark's store of
// linked programs starts empty, so the preparation runs; in the editor it
// runs only when the rehearsal links programs). What argument 1 and 3
// still skip is the driver making the code of the states after the first
// second as they come. With the first frame's wait going on past the first
// second while steps still make code (within its 3 s), fresh: argument 1
// 7 and 12 skipped, its wait 3.1 s; 3: 0 and 0 skipped, 3.1 s; warm,
// argument 1: 0 skipped, the wait 0.75 s.
// The driver's cache on disk serves another context's first draw in the
// same state, in the same process and in a later one: with the preview's
// states drawn on a device of its own first, the preview's device then
// prepared the same take in 1.4 s against 5.1 s (fresh), and a second
// process over the same cache folder skipped 1 frame against 20 (load
// average 50). So the program's start prepares a made-up take's states
// (player::DriverCodePreparation); argument 5 plays at once after it, 6
// opens the project and plays at once while it runs. Fresh, one run each,
// not pinned (load average 3 to 4): argument 1 6 and 7 skipped (its wait
// 3.0 and 3.1 s, then one frame of 254 and 280 ms at 5.2 s drawing 4 new
// states); 5 0 and 0 skipped, its wait 1.7 and 1.6 s, linking none of the
// take's programs itself (the preparation took 7.1 and 7.5 s at its low
// priority and drew 18 frames); 6 0 and 0 skipped, its wait 2.9 and 3.0 s.
// Going over the rest a second at a time (each second three times before
// the next) instead of the whole rest three times did not help argument 1:
// 8 and 12 skipped, the same 4 states at 5.2 s left.
// Argument 7 linked 2 programs at its first playing frame, skipping 3 and
// 4 frames (fresh, load average 3 to 6): the frame after the paused one
// kept the paused frame's backdrop, in programs a playing frame has only
// there ("composite whole" and "... beyond the screen" with BACKDROP, not
// magnified). With the rehearsal recording that first (the paused frame
// twice, then the first playing frame), 0 links and 0 skipped in two runs,
// its first frame waiting 1.9 and 2.0 s; argument 1 as before (0 links, 7
// skipped).
// Arguments 8, 9 and 10 are 5, 6 and 1 over the same take with what a
// first project most often holds after its first recording: the person's
// camera in its default place, captions and a callout. Fresh, not pinned
// (load average 3 to 5), argument 10 linked 15 programs in pass 1 and 1 in
// pass 2, skipping 89 and 82 / 3 frames: the rehearsal drew the frames as
// if the take had no camera. With a camera picture in the rehearsal too,
// 0 / 0 links, still 73 and 82 / 8 and 10 skipped, the driver making the
// camera's and captions' states as they come (a second process over the
// same cache folder: 0 / 0 skipped); argument 8, the start's made-up take
// without those features: 29 / 0 skipped.
// The made-up take with each of those features, argument 8, fresh, two
// runs each (load average 2 to 5), the start's processor time
// (`driver_code_cpu_ms`, the process while it ran alone) and pass 1's
// skipped frames: none 10.8 and 10.6 s, 26 and 26; the camera 14.7 and
// 13.7 s, 4 and 4 (a 320 × 180 camera picture instead of 1280 × 720: 13.8
// and 14.5 s, the same 4: the cost is the driver's code, not the
// uploads); captions 12.7 and 12.2 s, 16 and 6; the callout 10.4 and
// 10.2 s, 24 and 25; all three 16.5 and 15.1 s (12.7 to 13.0 s on the
// clock at its low priority), 0 and 0. So the made-up take holds all three.
// Then, fresh, argument 8 0 and 0 skipped (the start 16.6 to 17.1 s of
// processor time), 9 56 and 57, 10 73, 5 0, 6 3. With the project opened
// while it runs handed to the start's preparation (its frames from a
// second past the playhead drawn next): 9 7, 46, 47 and 7 skipped, 6 0.
// The 46 came when the project opened while the start's preparation drew
// a frame in many new states (up to 3.9 s for one frame): with that frame
// stopped between two draws at the hand-over, in turns with the build
// before (load average 11 to 38), 9 0 and 0 skipped against 47 and 46.
void BM_PreviewProgramsWhilePlaying(benchmark::State& state) {
  static test::TempDir kept("playback-bench-programs");
  const auto mode = state.range(0);
  gpu::set_program_folder(mode == 0 ? kept / "anchor" : mode >= 3 ? kept / ("later" + std::to_string(mode)) : kept / "kept");
  // Argument 5: the program's start prepared the driver's code first (a
  // made-up take on a device of its own, before any project opens); 6: the
  // project opened and played at once while that runs.
  // Arguments 8, 9 and 10: as 5, 6 and 1 over the take with a camera,
  // captions and a callout.
  const bool featured = mode >= 8;
  const bool prepared_first = mode == 5 || mode == 8, prepared_beside = mode == 6 || mode == 9;
  std::shared_ptr<const player::RehearsalReport> driver_code;
  player::DriverCodePreparation preparation;
  const double cpu_before_preparation = test::rusage_cpu_seconds();
  double driver_code_cpu_s = 0;
  if ((prepared_first || prepared_beside) && preparation.start() && prepared_first) {
    driver_code = preparation.wait();
    driver_code_cpu_s = test::rusage_cpu_seconds() - cpu_before_preparation;
  }
  // Argument 7: as 1 over the take whose zoom travels between places from
  // its start (BM_PreviewPlayZoomMotionBlur10s's), so that the paused frame
  // Play is pressed on is magnified.
  PreviewRig rig = mode == 7  ? make_rig(true, nullptr, kStageW, kStageH, nullptr, true)
                   : featured ? make_rig(false, &camera_project(), kStageW, kStageH, follow_pointer_with_features, true)
                              : make_rig(false, nullptr, kStageW, kStageH, follow_pointer, mode != 0);
  if (!rig.player) {
    state.SkipWithError(rig.error.c_str());
    return;
  }
  auto stage = stage_texture(*rig.device);
  if (!stage) {
    state.SkipWithError(stage.error().to_string().c_str());
    return;
  }
  std::uint64_t passes[2] = {};
  PlayPass played[2];
  double cpu_s = 0;
  // A person presses Play a moment after the preview shows; meanwhile the
  // preview's device records the rehearsal's frames again
  // between frames, as the editor's preview does while nothing is asked.
  // Argument 4: Play pressed once that is done.
  double ahead_ms = 0;
  if (mode == 3 || mode == 4) {
    const auto began = std::chrono::steady_clock::now();
    const auto until = began + std::chrono::seconds(mode == 3 ? 1 : 600);
    while (std::chrono::steady_clock::now() < until) {
      auto more = rig.player->prepare_ahead();
      if (!more) {
        state.SkipWithError(more.error().to_string().c_str());
        return;
      }
      if (*more) continue;
      ahead_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
      if (mode == 3) std::this_thread::sleep_until(until);
      break;
    }
  }
  const std::uint64_t loaded_before = gpu::programs_loaded();
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      const std::uint64_t before = gpu::programs_linked_by(*rig.device);
      auto pass = play_pass(*rig.player, stage->view, rig.device.get());
      if (!pass) {
        state.SkipWithError(pass.error().to_string().c_str());
        return;
      }
      passes[i] = gpu::programs_linked_by(*rig.device) - before - pass->linked_at_rest;
      played[i] = *pass;
      cpu_s += pass->cpu_s;
    }
  }
  // The warm-up frame and the paused one the stage shows first (the
  // second frame of the same blocks draws the kept layers: other programs).
  if (ahead_ms > 0) state.counters["prepared_ahead_ms"] = ahead_ms;
  if (prepared_beside) driver_code = preparation.wait();
  if (driver_code) {
    state.counters["driver_code_ms"] = driver_code->seconds * 1000;
    state.counters["driver_code_drawn"] = double(driver_code->drawn);
    // The process's processor time while it ran alone (played after it).
    if (prepared_first) state.counters["driver_code_cpu_ms"] = driver_code_cpu_s * 1000;
  }
  state.counters["linked_by_first_frame"] = double(rig.linked_by_warm_up + played[0].linked_at_rest);
  state.counters["linked_at_rest_pass_2"] = double(played[1].linked_at_rest);
  state.counters["linked_pass_1"] = double(passes[0]);
  state.counters["linked_pass_2"] = double(passes[1]);
  // Made from binaries (another device's link, or the run before's).
  state.counters["loaded"] = double(gpu::programs_loaded() - loaded_before);
  state.counters["cpu_ms_per_10s"] = cpu_s * 1000 / 2 * 10 / (double(kRecFrames) / kRecFps);
  // What the driver's own making of code costs while playing shows here:
  // its longest frames hold up the ones after them, which are skipped. A
  // pass that skips draws fewer frames, so its processor time can come out
  // below the next pass's (16.5 to 17.6 s against 18.1 to 19.8 warm).
  for (int i = 0; i < 2; ++i) {
    const std::string n = std::to_string(i + 1);
    state.counters["cpu_ms_pass_" + n] = played[i].cpu_s * 1000;
    state.counters["skipped_pass_" + n] = double(played[i].skipped);
    state.counters["longest_frame_ms_pass_" + n] = played[i].longest_ms;
  }
  if (mode != 0) {
    if (auto report = rig.player->program_rehearsal().wait()) {
      state.counters["rehearsed_frames"] = double(report->frames);
      state.counters["rehearsal_linked"] = double(report->linked);
      state.counters["rehearsal_ms"] = report->seconds * 1000;
    }
  }
  rig.player.reset();
  gpu::set_program_folder({});
}
BENCHMARK(BM_PreviewProgramsWhilePlaying)->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The editor's read-back preview of a recording whose whole screen moves:
// 690 x 388 (the stage of the editor's 1280 x 820 window), each new picture
// drawn while playing and read back as bytes at the pace of the wall clock.
// `cpu_ms_per_10s`: the whole process (decoder and GPU threads included);
// `cpu_ms_per_frame` per picture drawn.
void BM_PreviewPlayMovingScreen10s(benchmark::State& state) {
  constexpr std::uint32_t w = 690, h = 388;
  PreviewRig rig = make_rig(false, &moving_project(), w, h);
  if (!rig.player) {
    state.SkipWithError(rig.error.c_str());
    return;
  }
  player::Player& p = *rig.player;
  using Clock = std::chrono::steady_clock;
  const double length = double(kRecFrames) / kRecFps;
  double cpu_s = 0, drawn = 0;
  for (auto _ : state) {
    p.pause();
    if (auto f = p.render_to_bytes(0, std::chrono::seconds(1)); !f) {
      state.SkipWithError(f.error().to_string().c_str());
      return;
    }
    p.play_from(0);
    const auto start = Clock::now();
    const double cpu_at_start = test::rusage_cpu_seconds();
    for (std::uint32_t k = 1; k < kRecFrames; ++k) {
      const double t = double(k) / kRecFps;
      std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)));
      auto f = p.render_to_bytes(t, std::chrono::milliseconds(0));
      if (!f) {
        state.SkipWithError(f.error().to_string().c_str());
        return;
      }
      if (!f->second.empty()) ++drawn;
      benchmark::DoNotOptimize(f->second.data());
    }
    cpu_s += test::rusage_cpu_seconds() - cpu_at_start;
  }
  const double n = double(state.iterations());
  state.counters["cpu_ms_per_10s"] = cpu_s * 1000 / n * 10 / length;
  state.counters["cpu_ms_per_frame"] = cpu_s * 1000 / std::max(drawn, 1.0);
}
BENCHMARK(BM_PreviewPlayMovingScreen10s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PreviewSeek(benchmark::State& state) {
  PreviewRig rig = make_rig();
  if (!rig.player) {
    state.SkipWithError(rig.error.c_str());
    return;
  }
  auto stage = gpu::create_texture(*rig.device, "stage", kStageW, kStageH, gpu::TextureFormat::Bgra8UnormSrgb,
                                   gpu::texture_usage::kRenderAttachment | gpu::texture_usage::kTextureBinding);
  if (!stage) {
    state.SkipWithError(stage.error().to_string().c_str());
    return;
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> when(0.0, double(kRecSeconds) - 0.1);
  double worst_ms = 0;
  for (auto _ : state) {
    const double t = when(rng);
    const auto began = std::chrono::steady_clock::now();
    // Shown: drawn into the stage texture, the GPU done with it.
    auto r = rig.player->render(t, stage->view, std::chrono::seconds(2));
    if (!r || !r->exact) {
      state.SkipWithError(r ? "the sought picture did not arrive" : r.error().to_string().c_str());
      return;
    }
    if (auto idle = rig.device->wait_idle(); !idle) {
      state.SkipWithError(idle.error().to_string().c_str());
      return;
    }
    worst_ms = std::max(
        worst_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
  }
  state.counters["worst_ms"] = worst_ms;
}
BENCHMARK(BM_PreviewSeek)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The seek split in two: the screen decoder alone bringing a random time's
// picture while paused, then the frame drawn from it.
void BM_PreviewSeekParts(benchmark::State& state) {
  PreviewRig rig = make_rig();
  if (!rig.player) {
    state.SkipWithError(rig.error.c_str());
    return;
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> when(0.0, double(kRecSeconds) - 0.1);
  auto stage = gpu::create_texture(*rig.device, "stage", kStageW, kStageH, gpu::TextureFormat::Bgra8UnormSrgb,
                                   gpu::texture_usage::kRenderAttachment | gpu::texture_usage::kTextureBinding);
  if (!stage) {
    state.SkipWithError(stage.error().to_string().c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  double decode_worst = 0, decode_sum = 0, draw_worst = 0, draw_sum = 0;
  for (auto _ : state) {
    const double t = when(rng);
    const double s = rig.player->scene().source_time_at(t);
    auto& d = rig.player->screen_decoder();
    const auto began = Clock::now();
    d.request(s, false);
    auto f = d.wait_frame(s, std::chrono::seconds(2));
    const auto decoded = Clock::now();
    if (!f || !*f) {
      state.SkipWithError("the sought picture did not arrive");
      return;
    }
    auto r = rig.player->render(t, stage->view, std::chrono::seconds(2));
    if (!r || !rig.device->wait_idle()) {
      state.SkipWithError(r ? "the GPU failed" : r.error().to_string().c_str());
      return;
    }
    const auto drawn = Clock::now();
    const double a = std::chrono::duration<double, std::milli>(decoded - began).count();
    const double b = std::chrono::duration<double, std::milli>(drawn - decoded).count();
    decode_worst = std::max(decode_worst, a);
    draw_worst = std::max(draw_worst, b);
    decode_sum += a;
    draw_sum += b;
  }
  const double n = double(state.iterations());
  state.counters["decode_avg_ms"] = decode_sum / n;
  state.counters["decode_worst_ms"] = decode_worst;
  state.counters["draw_avg_ms"] = draw_sum / n;
  state.counters["draw_worst_ms"] = draw_worst;
}
BENCHMARK(BM_PreviewSeekParts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Start-up: a preview opened over a project with captions and keys on
// screen, its first picture decoded, its warm-up frame drawn off screen, then
// its first frame drawn into the stage (finished by the GPU). Each round builds a new compositor (not
// timed), so fonts and glyphs are found again every time. Argument 1: as the
// player opens, with the renderers' warm-up threads; 0: without them (the
// decoders opened over the same recording with nothing to warm up), every
// renderer built by the first frame that needs it.
void BM_PreviewStartUp(benchmark::State& state) {
  auto d = gpu::Device::request();
  if (!d) {
    state.SkipWithError(d.error().to_string().c_str());
    return;
  }
  auto device = std::make_unique<gpu::Device>(std::move(*d));
  if (!device->make_current()) {
    state.SkipWithError("the GPU device cannot be made current");
    return;
  }
  Style style;
  style.width = kStageW;
  style.height = kStageH;
  style.fps = kRecFps;
  style.captions.enabled = true;
  style.overlays.shortcuts.enabled = true;
  auto base = Scene::for_recording(preview_project(), style);
  if (!base) {
    state.SkipWithError(base.error().to_string().c_str());
    return;
  }
  base->captions.clear();
  for (int i = 0; i < 10; ++i) {
    const double at = i * 1000.0;
    base->captions.push_back(CaptionCue{{{"Open", at, at + 300}, {"the", at + 300, at + 500},
                                         {"settings", at + 500, at + 800}, {"panel", at + 800, at + 990}},
                                        std::nullopt, false, false});
  }
  PlacedKeyPress press;
  press.key.characters = "s";
  press.key.modifiers = {"command"};
  press.t = 0;
  base->key_presses = {press};
  Scene bare = *base;
  bare.captions.clear();
  bare.key_presses.clear();
  auto stage = gpu::create_texture(*device, "stage", kStageW, kStageH, gpu::TextureFormat::Bgra8UnormSrgb,
                                   gpu::texture_usage::kRenderAttachment | gpu::texture_usage::kTextureBinding);
  if (!stage) {
    state.SkipWithError(stage.error().to_string().c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  double open_ms = 0, warm_ms = 0, first_ms = 0, worst_ms = 0, pic_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto c = compositor::Compositor::create(*device, kStageW, kStageH);
    if (!c) {
      state.SkipWithError(c.error().to_string().c_str());
      return;
    }
    Scene scene = *base;
    state.ResumeTiming();
    const auto t0 = Clock::now();
    auto sources = player::PlayerSources::open(state.range(0) ? scene : bare,
                                               std::make_unique<compositor::Compositor>(std::move(*c)));
    if (!sources) {
      state.SkipWithError(sources.error().to_string().c_str());
      return;
    }
    const auto t1 = Clock::now();
    // The first picture decoded, then the warm-up frame drawn with it.
    sources->screen->request(scene.source_time_at(0.1), false);
    (void)sources->screen->wait_frame(scene.source_time_at(0.1), std::chrono::seconds(2));
    const auto t1p = Clock::now();
    if (auto w = sources->warm_up(scene, 0.1, std::chrono::seconds(2)); !w) {
      state.SkipWithError(w.error().to_string().c_str());
      return;
    }
    const auto t2 = Clock::now();
    std::optional<player::Player> p;
    p.emplace(std::move(scene), std::move(*sources));
    auto r = p->render(0.1, stage->view, std::chrono::seconds(2));
    if (!r || !device->wait_idle()) {
      state.SkipWithError(r ? "waiting for the GPU failed" : r.error().to_string().c_str());
      return;
    }
    const auto t3 = Clock::now();
    open_ms += ms(t1 - t0);
    pic_ms += ms(t1p - t1);
    warm_ms += ms(t2 - t1p);
    first_ms += ms(t3 - t2);
    worst_ms = std::max(worst_ms, ms(t3 - t0));
    state.PauseTiming();
    p.reset();  // decoders and warm-ups end outside the timing
    state.ResumeTiming();
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["open_ms"] = open_ms / n;
  state.counters["warm_up_frame_ms"] = warm_ms / n;
  state.counters["first_frame_ms"] = first_ms / n;
  state.counters["worst_total_ms"] = worst_ms;
  state.counters["first_picture_ms"] = pic_ms / n;
}
BENCHMARK(BM_PreviewStartUp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Anchor: the same samples through the recording decoder alone, in order.
void BM_PreviewDecoderAlone(benchmark::State& state) {
  auto index = mp4::index_recording(preview_project() / "session-0");
  if (!index) {
    state.SkipWithError(index.error().to_string().c_str());
    return;
  }
  auto shared = std::make_shared<const mp4::RecordingIndex>(std::move(*index));
  for (auto _ : state) {
    auto d = feed::RecordingDecoder::open(shared, 0, feed::VideoOutputMode::Nv12);
    if (!d) {
      state.SkipWithError(d.error().to_string().c_str());
      return;
    }
    std::size_t n = 0;
    for (;;) {
      auto f = d->next_frame();
      if (!f || !*f) break;
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  state.counters["fps"] = benchmark::Counter(double(kRecFrames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreviewDecoderAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace palvoro
