#include "compositor/src/playback/program_rehearsal.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "base/testing/testing.h"
#include "compositor/src/playback/player.h"
#include "compositor/src/playback/rehearsal_shared.h"
#include "compositor/src/scene/auto_zoom.h"
#include "compositor/testing/camera_recording.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/tests/device_fixture.h"
#include "gpu/src/program_counts.h"

namespace palvoro::player {
namespace {
using namespace std::chrono_literals;

using test::kFps;
using test::kFrames;
using test::kH;
using test::kW;

// The pointer sweeping over the screen and a 2× zoom following it,
// motion-blurred as it pans.
void follow_a_sweeping_pointer(Scene& scene, std::uint32_t w, std::uint32_t h, std::uint32_t frames) {
  const double length = double(frames) / kFps;
  ZoomSegment z;
  z.level = 2;
  z.start = 0.1;
  z.end = length - 0.1;
  scene.pointer.samples.clear();
  for (int i = 0; i <= 50; ++i) {
    const double t = length * i / 50, u = 0.5 + 0.4 * std::sin(i * 0.7), v = 0.5 + 0.35 * std::cos(i * 0.45);
    z.path.push_back({t, u, v});
    scene.pointer.samples.push_back({t, u * w, v * h});
  }
  scene.zoom_track = {z};
}

// A demo take zoomed 2× that follows a pointer sweeping over the screen.
Result<Scene> zoomed_take(const std::filesystem::path& dir, std::uint32_t w = kW, std::uint32_t h = kH,
                          std::uint32_t frames = kFrames) {
  PV_TRY_ASSIGN(Scene scene, test::write_scene_recording(dir, w, h, kFps, frames));
  follow_a_sweeping_pointer(scene, w, h, frames);
  return scene;
}

// The same take with the person's camera recorded beside the screen, shown
// in its default place.
Result<Scene> zoomed_take_with_camera(const std::filesystem::path& dir) {
  constexpr std::uint32_t kCamW = 160, kCamH = 120;
  auto f = test::one_session_of_size(kW, kH, double(kFrames) / kFps);
  f.meta.sessions[0].camera = CameraTrackInfo{"session-0/camera", kCamW, kCamH, kFrames, 3, 0};
  f.write(dir);
  test::write_test_recording(dir / "session-0", kW, kH, kFps, kFrames);
  test::write_camera_recording(dir / "session-0" / "camera", kCamW, kCamH, kFps, kFrames,
                               [](double t, std::vector<std::uint8_t>& nv12) {
                                 std::fill_n(nv12.begin(), kCamW * kCamH, std::uint8_t(60 + 100 * t));
                               });
  Style style;
  style.width = kW;
  style.height = kH;
  style.fps = kFps;
  PV_TRY_ASSIGN(Scene scene, Scene::for_recording(dir, style));
  if (!scene.camera) return fail("the take has no camera");
  follow_a_sweeping_pointer(scene, kW, kH, kFrames);
  return scene;
}

// An edit of the take: one 2× zoom that stays on a spot, in place of the
// zoom following the pointer.
void zoom_on_a_spot(Scene& s) {
  ZoomSegment z;
  z.fixed = true;
  z.target = {0.3f, 0.6f};
  z.level = 2;
  z.start = 0.2;
  z.end = s.duration_s - 0.2;
  s.zoom_track = {z};
}

class ProgramRehearsalTest : public test::DeviceTest {};

// The sources of a preview over `scene` on a compositor of `device`.
Result<PlayerSources> preview_sources(const gpu::Device& device, const Scene& scene) {
  PV_TRY_ASSIGN(compositor::Compositor c, compositor::Compositor::create(device, kW, kH));
  return PlayerSources::open(scene, std::make_unique<compositor::Compositor>(std::move(c)));
}

// The stage texture a preview draws into.
Result<gpu::GpuTexture> stage_texture(const gpu::Device& device) {
  return gpu::create_texture(device, "stage", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb,
                             gpu::texture_usage::kRenderAttachment | gpu::texture_usage::kTextureBinding);
}

// A preview over `scene` on a device of its own, its warm-up frame drawn.
struct WarmPreview {
  gpu::Device device;
  PlayerSources sources;
};
Result<WarmPreview> warm_preview(const Scene& scene) {
  PV_TRY_ASSIGN(gpu::Device device, gpu::Device::request());
  PV_TRY_ASSIGN(PlayerSources sources, preview_sources(device, scene));
  PV_TRY(sources.warm_up(scene, 0, 5s));
  return WarmPreview{std::move(device), std::move(sources)};
}

// The same, its rehearsal begun from the start over a store of linked
// programs that starts empty (as in a run with none kept from an earlier
// one), the device current here: a preview whose Play is pressed as it shows.
Result<WarmPreview> rehearsing_preview(const test::TempDir& dir, const Scene& scene) {
  gpu::set_program_folder(dir / "programs");
  PV_TRY_ASSIGN(WarmPreview preview, warm_preview(scene));
  preview.sources.rehearse(scene, 0);
  PV_TRY(preview.device.make_current());
  return preview;
}

// Plays the whole take into `stage` on the rehearsal's instants up to its
// very end (the last frame playing shows), then between them, as a preview
// drawing at its own pace does: a pan travels other distances there and
// takes other compiled counts of samples; then the rehearsal's instants
// again, each frame drawn twice, as a play that holds a frame's place for
// the next one (a pan or a zoom's arrival that moved too little) draws the
// second: from the backdrop layer the first one left. `now` is the
// player's clock. How many motion-blurred frames drawn again read the
// backdrop.
Result<std::uint64_t> play_whole_take(Player& p, double& now, const gpu::TextureView& stage) {
  for (double offset : {0.0, 0.37}) {
    p.play_from(offset / kFps);
    for (std::uint32_t k = 0; k < kFrames + (offset == 0 ? 1 : 0); ++k) {
      now = 100 + (k + offset) / kFps;
      PV_TRY(p.render((k + offset) / kFps, stage, 5s));
    }
  }
  p.play_from(0);
  std::uint64_t blurred_backdrops = 0;
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    now = 100 + double(k) / kFps;
    for (int again = 0; again < 2; ++again) {
      PV_TRY_ASSIGN(Composed c, p.render(double(k) / kFps, stage, 5s));
      if (again && c.samples > 1 && p.compositor().composite_pass().used_backdrop()) ++blurred_backdrops;
    }
  }
  return blurred_backdrops;
}

// Records the rehearsal's frames again on the player's device to the end
// (`Player::prepare_ahead`); the steps it took.
Result<std::uint32_t> prepare_ahead_to_end(Player& p) {
  // It begins once the first seconds' code made elsewhere is there.
  if (!p.code_shares().wait_first_seconds(60s)) return fail("the first seconds' code is never made");
  for (std::uint32_t steps = 0; steps < 10 * kFrames; ++steps) {
    PV_TRY_ASSIGN(bool more, p.prepare_ahead(60s));
    if (!more) return steps;
    if (p.ahead_behind()) return fail("the shares of the first seconds' code never go past a frame");
  }
  return fail("the preparation never ends");
}

// With the take's frames rehearsed while the preview waits, playing it on
// a device of its own links nothing, at the rehearsed instants or between;
// without the rehearsal the same play links programs as it goes (the
// store of linked programs starts empty in both cases, as in a new run with
// no programs kept).
TEST_F(ProgramRehearsalTest, APreviewPlaysWithoutLinkingAfterItsProgramsWereRehearsed) {
  if (!ready()) return;
  for (const auto& [camera, rehearsed] : {std::pair{false, true}, {false, false}, {true, true}, {true, false}}) {
    SCOPED_TRACE(std::string(camera ? "with a camera, " : "") + (rehearsed ? "rehearsed" : "not rehearsed"));
    test::TempDir dir;
    auto scene = camera ? zoomed_take_with_camera(dir / "take") : zoomed_take(dir / "take");
    PV_ASSERT_OK(scene);
    gpu::set_program_folder(dir / "programs");
    auto preview = warm_preview(*scene);
    PV_ASSERT_OK(preview);
    gpu::Device* device = &preview->device;
    PlayerSources* sources = &preview->sources;
    ASSERT_TRUE(sources->screen_format);
    if (rehearsed) {
      sources->rehearse(*scene, 0);
      auto report = sources->programs.wait();
      ASSERT_TRUE(report);
      // Play pressed on the paused frame at the playhead (that frame twice,
      // then the first playing one), the paused frame with each motion-blur
      // count, then every frame playing, the one at the take's very end
      // included, once after each way the screen's picture changes (all
      // over, in part, not).
      // Of those, a playing frame that left out its backdrop is recorded
      // again in its place, once for each kind of frame.
      EXPECT_GT(report->backdrops_kept, 0u);
      EXPECT_EQ(report->frames, 3 + scene->style.motion_blur.preview_samples + 3 * (std::uint64_t{kFrames} + 1) +
                                    report->backdrops_kept);
      EXPECT_FALSE(report->cancelled);
      ASSERT_TRUE(device->make_current());
    }
    double now = 100;
    Player p(*scene, std::move(*sources), [&now] { return now; });
    auto stage = stage_texture(*device);
    PV_ASSERT_OK(stage);
    const std::uint64_t before = gpu::programs_linked();
    auto backdrops = play_whole_take(p, now, stage->view);
    PV_ASSERT_OK(backdrops);
    EXPECT_GT(*backdrops, 0u) << "no blurred frame drawn again read its backdrop";
    if (rehearsed) {
      EXPECT_EQ(gpu::programs_linked(), before);
    } else {
      EXPECT_GT(gpu::programs_linked(), before);
    }
  }
  gpu::set_program_folder({});
}

// The rehearsal's frames recorded again on the preview's own device while
// it rests, Play finds them ready (its first frame waits for nothing and
// records nothing more) and playing the whole take there draws in no state
// that device has not drawn in (a driver shading on the processor makes no
// code while it plays); without that preparation the same play draws in new
// states.
TEST_F(ProgramRehearsalTest, APreviewPreparedOnItsDevicePlaysInStatesItDrewBefore) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  gpu::set_program_folder(dir / "programs");
  for (bool prepared : {true, false}) {
    SCOPED_TRACE(prepared ? "prepared" : "not prepared");
    auto preview = warm_preview(*scene);
    PV_ASSERT_OK(preview);
    gpu::Device* device = &preview->device;
    PlayerSources* sources = &preview->sources;
    sources->rehearse(*scene, 0);
    ASSERT_TRUE(sources->programs.wait());
    ASSERT_TRUE(device->make_current());
    double now = 100;
    Player p(*scene, std::move(*sources), [&now] { return now; });
    if (prepared) {
      auto steps = prepare_ahead_to_end(p);
      PV_ASSERT_OK(steps);
      EXPECT_GT(*steps, std::uint32_t{kFrames});
    }
    auto stage = stage_texture(*device);
    PV_ASSERT_OK(stage);
    const std::uint64_t before = gpu::draw_states_drawn(*device);
    if (prepared) {
      p.play_from(0);
      PV_ASSERT_OK(p.render(0, stage->view, 5s));
      EXPECT_FALSE(p.preparing_ahead());
    }
    auto backdrops = play_whole_take(p, now, stage->view);
    PV_ASSERT_OK(backdrops);
    EXPECT_GT(*backdrops, 0u) << "no blurred frame drawn again read its backdrop";
    if (prepared) {
      EXPECT_EQ(gpu::draw_states_drawn(*device), before);
    } else {
      EXPECT_GT(gpu::draw_states_drawn(*device), before);
    }
  }
  gpu::set_program_folder({});
}

// On a run that links the preview's programs, the first seconds' states
// are drawn at once on devices of their own, the preview's own preparation
// after them (each state drawn there too, its code found made); on a run
// with every program kept, they end at once without drawing (unless the
// start's preparation drew in this process: its programs were linked there,
// not by the preview's rehearsal), and the preview's preparation draws its
// states all the same (their code found in the driver's cache). Stopped
// while they wait for the programs, they end.
TEST_F(ProgramRehearsalTest, TheFirstSecondsCodeIsMadeElsewhereOnlyOnARunThatLinks) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  gpu::set_program_folder(dir / "programs");
  for (bool linking : {true, false}) {
    SCOPED_TRACE(linking ? "linking" : "every program kept");
    auto preview = warm_preview(*scene);
    PV_ASSERT_OK(preview);
    gpu::Device* device = &preview->device;
    PlayerSources* sources = &preview->sources;
    sources->rehearse(*scene, 0);
    ASSERT_TRUE(sources->code.wait_first_seconds(60s));
    const bool new_this_run = linking || driver_code_prepared_here();
    EXPECT_EQ(sources->code.drew(), new_this_run);
    ASSERT_TRUE(sources->programs.wait());
    ASSERT_TRUE(device->make_current());
    double now = 100;
    Player p(*scene, std::move(*sources), [&now] { return now; });
    const std::uint64_t before = gpu::draw_states_drawn(*device);
    auto steps = prepare_ahead_to_end(p);
    PV_ASSERT_OK(steps);
    EXPECT_GT(*steps, std::uint32_t{kFrames});
    EXPECT_GT(gpu::draw_states_drawn(*device), before);
  }
  ProgramRehearsal programs;
  ASSERT_TRUE(programs.start(*scene, RehearsalOptions{kW, kH}));
  PreviewCodeShares code;
  ASSERT_TRUE(code.start(*scene, RehearsalOptions{kW, kH}, programs));
  code.stop();
  EXPECT_TRUE(code.wait_first_seconds(0ms));
  gpu::set_program_folder({});
}

// On a run that links, the shares of the first seconds' code begin while
// the rehearsal links (each asking for a frame's programs just after it),
// and the preview's own preparation begins as soon as they draw, recording
// each frame only once every share has gone past it, so that each state's
// code is found in the driver's cache rather than made a second time there.
TEST_F(ProgramRehearsalTest, ThePreviewsPreparationFollowsTheSharesFrameByFrame) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  auto preview = rehearsing_preview(dir, *scene);
  PV_ASSERT_OK(preview);
  gpu::Device* device = &preview->device;
  double now = 100;
  Player p(*scene, std::move(preview->sources), [&now] { return now; });
  ASSERT_TRUE(test::eventually([&] { return p.code_shares().drew(); }, 60s));
  const std::uint64_t states_before = gpu::draw_states_drawn(*device);
  const std::uint64_t linked_before = gpu::programs_linked_by(*device);
  std::uint64_t recorded = 0;
  bool more = true;
  for (std::uint32_t calls = 0; more && calls < 100 * kFrames; ++calls) {
    auto step = p.prepare_ahead();
    PV_ASSERT_OK(step);
    more = *step;
    if (p.ahead_behind()) {
      ASSERT_TRUE(p.code_shares().wait_covers(p.ahead_frames(), 60s));
      continue;
    }
    const std::uint64_t n = p.ahead_frames();
    if (n > recorded) {
      EXPECT_TRUE(p.code_shares().wait_covers(n - 1, 0ms)) << "frame " << n << " recorded before the shares went past it";
      recorded = n;
    }
  }
  EXPECT_FALSE(more) << "the preparation never ends";
  EXPECT_GT(recorded, std::uint64_t{kFrames});
  EXPECT_GT(gpu::draw_states_drawn(*device), states_before);
  // Each share tells a frame once its programs are linked: the frames
  // recorded here after it link none.
  EXPECT_EQ(gpu::programs_linked_by(*device), linked_before);
  gpu::set_program_folder({});
}

// The program's start prepares the driver's code of a made-up take on a
// device of its own. With the store of linked programs empty it draws; a
// second one, every program known by then, ends after the first second
// without drawing. A preview opened after the first, its rehearsal linking
// nothing, still prepares its own device: the driver made that code in this
// run, and loading it there is a stall of its own while playing.
TEST_F(ProgramRehearsalTest, TheStartsDriverPreparationDrawsWhileItsProgramsAreNew) {
  if (!ready()) return;
  test::TempDir dir;
  gpu::set_program_folder(dir / "programs");
  DriverCodePreparation first;
  ASSERT_TRUE(first.start());
  auto drew = first.wait();
  ASSERT_TRUE(drew);
  EXPECT_GT(drew->linked, 0u);
  EXPECT_GT(drew->drawn, 0u);
  EXPECT_TRUE(driver_code_prepared_here());
  DriverCodePreparation second;
  ASSERT_TRUE(second.start());
  auto again = second.wait();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->linked, 0u);
  EXPECT_EQ(again->drawn, 0u);
  EXPECT_GT(again->frames, 0u);
  EXPECT_LT(again->frames, drew->frames);

  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  // The take's own programs the made-up one did not ask for, linked first.
  ProgramRehearsal earlier;
  ASSERT_TRUE(earlier.start(*scene, RehearsalOptions{kW, kH}));
  ASSERT_TRUE(earlier.wait());
  auto preview = warm_preview(*scene);
  PV_ASSERT_OK(preview);
  gpu::Device* device = &preview->device;
  PlayerSources* sources = &preview->sources;
  sources->rehearse(*scene, 0);
  auto report = sources->programs.wait();
  ASSERT_TRUE(report);
  ASSERT_EQ(report->linked, 0u);
  ASSERT_TRUE(device->make_current());
  double now = 100;
  Player p(*scene, std::move(*sources), [&now] { return now; });
  auto steps = prepare_ahead_to_end(p);
  PV_ASSERT_OK(steps);
  EXPECT_GT(*steps, std::uint32_t{kFrames});
  gpu::set_program_folder({});
}

// On a run that makes the driver's code, the start's preparation draws the
// person's recent projects too, passing over one whose folder is gone or
// whose project file is broken, and a project opened while it runs;
// stopped at once, it ends.
TEST_F(ProgramRehearsalTest, TheStartsPreparationDrawsRecentProjectsAndPassesOverUnreadableOnes) {
  if (!ready()) return;
  test::TempDir dir;
  auto take = zoomed_take_with_camera(dir / "take");
  PV_ASSERT_OK(take);
  auto recording = LoadedRecording::load(dir / "take");
  PV_ASSERT_OK(recording);
  Project project = compositor::project_for_recording(*recording, {ZoomSettings{}});
  project.recording = dir / "take";
  PV_ASSERT_OK(Project::save(project, dir / "take"));
  std::filesystem::create_directories(dir / "broken");
  std::ofstream(dir / "broken" / "project.json") << "{\"version\": ";
  const std::vector<std::filesystem::path> unreadable = {dir / "gone", dir / "broken"};

  gpu::set_program_folder(dir / "programs-a");
  DriverCodePreparation without;
  ASSERT_TRUE(without.start(unreadable));
  auto made_up_only = without.wait();
  ASSERT_TRUE(made_up_only);
  EXPECT_GT(made_up_only->drawn, 0u);

  gpu::set_program_folder(dir / "programs-b");
  std::vector<std::filesystem::path> recent = unreadable;
  recent.push_back(dir / "take");
  DriverCodePreparation with;
  ASSERT_TRUE(with.start(recent));
  auto report = with.wait();
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->cancelled);
  // The project's own frames come on top of the made-up take's.
  EXPECT_GT(report->frames, made_up_only->frames);
  EXPECT_GT(report->drawn, made_up_only->drawn);

  // A project a preview opens while it runs is drawn too.
  gpu::set_program_folder(dir / "programs-d");
  DriverCodePreparation beside;
  ASSERT_TRUE(beside.start());
  prepare_opened_project(*take, RehearsalOptions{kW, kH});
  auto served = beside.wait();
  ASSERT_TRUE(served);
  EXPECT_GT(served->frames, made_up_only->frames);
  // With none running, nothing is kept for a later one.
  prepare_opened_project(*take, RehearsalOptions{kW, kH});
  gpu::set_program_folder(dir / "programs-e");
  DriverCodePreparation later;
  ASSERT_TRUE(later.start(unreadable));
  auto alone = later.wait();
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->frames, made_up_only->frames);

  gpu::set_program_folder(dir / "programs-c");
  DriverCodePreparation stopped;
  ASSERT_TRUE(stopped.start({dir / "take"}));
  stopped.stop();
  if (auto done = stopped.wait()) {
    EXPECT_TRUE(done->cancelled);
  }
  gpu::set_program_folder({});
}

// A drawing run told to stop draws none of a frame's draws once its flag
// is set: quitting does not wait for a frame in many new states.
TEST_F(ProgramRehearsalTest, ADrawingRunStopsBetweenTwoDrawsOnceCancelled) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  // The states the first frames were drawn in (the pictures' uploads,
  // submitted apart, draw in a few of them either way).
  std::uint64_t drawn_in[2] = {};
  for (bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "going on");
    auto device = gpu::Device::request();
    PV_ASSERT_OK(device);
    ASSERT_TRUE(device->make_current());
    auto run = RehearsalRun::start(*device, *scene, RehearsalOptions{kW, kH}, true);
    PV_ASSERT_OK(run);
    CancelFlag stop;
    if (cancelled) stop.cancel();
    (*run)->stop_when(stop);
    for (int k = 0; k < 5; ++k) PV_ASSERT_OK((*run)->step());
    drawn_in[cancelled] = gpu::draw_states_drawn(*device);
  }
  EXPECT_LT(drawn_in[1] * 2, drawn_in[0]);
}

// A drawing run where no link may be made (the preview's own device
// recording the first seconds ahead of Play, which a link there would
// hold) links nothing: over a store that holds none of the take's programs
// its step leaves its frame, saying it waits for them. Once a rehearsal on
// a device of its own has linked the first seconds' programs, the same run
// records and draws those frames, loading every program, linking none.
TEST_F(ProgramRehearsalTest, ADrawingRunWhereNoLinkMayBeMadeWaitsForTheRehearsalsPrograms) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  gpu::set_program_folder(dir / "programs");
  auto device = gpu::Device::request();
  PV_ASSERT_OK(device);
  ASSERT_TRUE(device->make_current());
  const std::uint64_t loaded = gpu::programs_loaded();
  gpu::NoLinksHere no_links;
  auto run = RehearsalRun::start(*device, *scene, RehearsalOptions{kW, kH}, true);
  PV_ASSERT_OK(run);
  for (int k = 0; k < 3; ++k) {
    auto more = (*run)->step();
    PV_ASSERT_OK(more);
    EXPECT_TRUE(*more);
    EXPECT_TRUE((*run)->waits_for_programs());
  }
  EXPECT_EQ((*run)->report().frames, 0u);
  EXPECT_EQ(gpu::programs_linked_by(*device), 0u);
  ProgramRehearsal rehearsal;
  ASSERT_TRUE(rehearsal.start(*scene, RehearsalOptions{kW, kH}));
  ASSERT_TRUE(rehearsal.wait_first_seconds(60s));
  ASSERT_TRUE(device->make_current());
  for (int k = 0; k < 2000 && !(*run)->first_seconds_done(); ++k) {
    PV_ASSERT_OK((*run)->step());
    ASSERT_FALSE((*run)->waits_for_programs()) << "a program of the first seconds was not made by the rehearsal";
  }
  EXPECT_TRUE((*run)->first_seconds_done());
  EXPECT_GE((*run)->report().frames, std::uint64_t{kFps});
  EXPECT_GT((*run)->report().drawn, 0u);
  EXPECT_GT(gpu::programs_loaded(), loaded);
  EXPECT_EQ(gpu::programs_linked_by(*device), 0u);
  rehearsal.stop();
  gpu::set_program_folder({});
}

// A drawing run that gives way at every other step (the window wants the
// preview's device) records nothing in that step and records the frame
// again at the next one: its count follows a run that never gave way frame
// for frame (the shares of the driver's code and the preview's device go
// over the same frames by those counts), and it draws in the same states.
TEST_F(ProgramRehearsalTest, ADrawingRunThatGivesWayRecordsTheFrameAgainAtItsNextStep) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  std::vector<std::uint64_t> counts[2];
  std::uint64_t drawn_in[2] = {};
  for (bool gives_way : {false, true}) {
    SCOPED_TRACE(gives_way ? "giving way" : "going on");
    auto device = gpu::Device::request();
    PV_ASSERT_OK(device);
    ASSERT_TRUE(device->make_current());
    auto run = RehearsalRun::start(*device, *scene, RehearsalOptions{kW, kH}, true);
    PV_ASSERT_OK(run);
    const std::uint64_t before = gpu::draw_states_drawn(*device);
    bool more = true;
    for (int k = 0; more && k < 2000; ++k) {
      if (gives_way) {
        CancelFlag wanted;
        wanted.cancel();
        (*run)->give_way_when(wanted);
        const std::uint64_t frames = (*run)->report().frames;
        auto step = (*run)->step();
        PV_ASSERT_OK(step);
        EXPECT_EQ((*run)->report().frames, frames);
        (*run)->give_way_when(CancelFlag());
      }
      auto step = (*run)->step();
      PV_ASSERT_OK(step);
      more = *step;
      // Steps between phases record nothing, in either run.
      if (counts[gives_way].empty() || counts[gives_way].back() != (*run)->report().frames)
        counts[gives_way].push_back((*run)->report().frames);
    }
    EXPECT_FALSE(more);
    drawn_in[gives_way] = gpu::draw_states_drawn(*device) - before;
  }
  EXPECT_EQ(counts[1], counts[0]);
  EXPECT_EQ(drawn_in[1], drawn_in[0]);
}

// Play pressed while a drawing run records its first step (the paused
// frame twice, then the first playing one) makes it give way; the step
// recorded again goes on from what its compositor made the first time (the
// pictures it was given, their levels, the cards): it makes no texture
// that a step recorded once does not, and draws in the same states. On the
// preview's device this is the wait between Play and the first playing
// frame.
TEST_F(ProgramRehearsalTest, AFirstStepThatGaveWayIsRecordedAgainFromWhatItsCompositorMade) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = zoomed_take_with_camera(dir.path());
  PV_ASSERT_OK(scene);
  std::uint64_t made[2] = {}, drawn_in[2] = {}, frames[2] = {};
  for (bool gives_way : {false, true}) {
    SCOPED_TRACE(gives_way ? "giving way" : "going on");
    auto device = gpu::Device::request();
    PV_ASSERT_OK(device);
    ASSERT_TRUE(device->make_current());
    auto run = RehearsalRun::start(*device, *scene, RehearsalOptions{kW, kH}, true);
    PV_ASSERT_OK(run);
    const std::uint64_t made_before = gpu::textures_made_by(*device);
    const std::uint64_t drawn_before = gpu::draw_states_drawn(*device);
    if (gives_way) {
      CancelFlag pressed;
      pressed.cancel();
      (*run)->give_way_when(pressed);
      PV_ASSERT_OK((*run)->step());
      ASSERT_EQ((*run)->report().frames, 0u);
      (*run)->give_way_when(CancelFlag());
    }
    PV_ASSERT_OK((*run)->step());
    made[gives_way] = gpu::textures_made_by(*device) - made_before;
    drawn_in[gives_way] = gpu::draw_states_drawn(*device) - drawn_before;
    frames[gives_way] = (*run)->report().frames;
  }
  EXPECT_EQ(frames[0], 3u);
  EXPECT_EQ(frames[1], frames[0]);
  EXPECT_EQ(made[1], made[0]);
  EXPECT_EQ(drawn_in[1], drawn_in[0]);
}

// A rehearsal stopped early ends between two frames.
TEST_F(ProgramRehearsalTest, StoppingARehearsalEndsIt) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  ProgramRehearsal r;
  ASSERT_TRUE(r.start(*scene, RehearsalOptions{kW, kH}));
  r.stop();
  // Stopped and joined: what it did is there to read without waiting.
  if (auto done = r.wait()) {
    EXPECT_TRUE(done->cancelled || done->frames > 0);
  }
}

// The nice value of this process's thread named `name` (none when there is
// no such thread).
std::optional<int> nice_of_thread(const std::string& name) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm != name) continue;
    std::string stat;
    std::getline(std::ifstream(task.path() / "stat"), stat);
    // The fields after the name: state is the 3rd of the line, nice the 19th.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i) {
      if (i == 19) return std::stoi(field);
    }
  }
  return std::nullopt;
}

// Play pressed as the preview shows, its rehearsal held before its first
// frame (a busy machine's "preview-programs" that has made nothing yet, at
// the preview's own priority for that first step): a process of its own
// draws the play's first frame at once, making the programs that frame
// draws with itself, and goes on playing from it; the frames further on
// make nothing on the preview's device while the rehearsal has not gone
// over them.
TEST(PlayProcess, DISABLED_FirstFrameWhileTheRehearsalIsHeld) {
  if (!std::getenv("PALVORO_TEST_HELD_STEPS")) GTEST_SKIP() << "started by ProgramRehearsalTest.ThePlaysFirstFrameWaitsForNoRehearsal";
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  auto preview = rehearsing_preview(dir, *scene);
  PV_ASSERT_OK(preview);
  gpu::Device* device = &preview->device;
  double now = 100;
  Player p(*scene, std::move(preview->sources), [&now] { return now; });
  auto stage = stage_texture(*device);
  PV_ASSERT_OK(stage);
  const std::uint64_t linked = gpu::programs_linked_by(*device);
  p.play_from(0);
  auto first = p.render(0, stage->view, 5s);
  PV_ASSERT_OK(first);
  EXPECT_GT(first->samples, 0u) << "the first playing frame was not drawn";
  EXPECT_FALSE(p.program_rehearsal().wait_first_seconds(0ms)) << "the rehearsal was not held";
  // Its name as the system keeps it, cut to 15 characters.
  errno = 0;
  const int own_nice = ::getpriority(PRIO_PROCESS, 0);
  EXPECT_EQ(nice_of_thread("preview-program"), std::optional(own_nice))
      << "the rehearsal's first step does not run at the preview's priority";
  EXPECT_GT(gpu::programs_linked_by(*device), linked) << "the first frame's programs were not made on its device";
  EXPECT_FALSE(p.start_held()) << "the first frame drawn did not let the play go on";
  EXPECT_TRUE(p.ahead_while_playing());
  for (int k = 0; k < 5; ++k) PV_ASSERT_OK(p.prepare_ahead());
  EXPECT_EQ(p.ahead_frames(), 0u) << "frames for later were made before the rehearsal went over them";
  std::printf("first frame drawn\n");
  std::fflush(nullptr);
  // The held rehearsal is not waited for.
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST_F(ProgramRehearsalTest, ThePlaysFirstFrameWaitsForNoRehearsal) {
  if (!ready()) return;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  ASSERT_FALSE(ec) << ec.message();
  const std::string command = "PALVORO_TEST_HELD_STEPS=preview-programs:60000 '" + self.string() +
                              "' --gtest_filter=PlayProcess.DISABLED_FirstFrameWhileTheRehearsalIsHeld"
                              " --gtest_also_run_disabled_tests 2>&1";
  std::string out;
  int status = -1;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    status = ::pclose(pipe);
  }
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("first frame drawn"), std::string::npos) << out;
}

// Every program of the first seconds kept (a rehearsal of the take before
// linked them all, as an earlier run of the program does): the preview's
// own rehearsal says so, and Play's first frame waits for nothing, neither
// the first seconds' programs nor their recording on the preview's device,
// and links nothing. The first seconds are then recorded there between the
// playing frames, to their end, with nothing linked either.
TEST_F(ProgramRehearsalTest, WithEveryProgramKeptThePlaysFirstFrameWaitsForNothing) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  gpu::set_program_folder(dir / "programs");
  {
    ProgramRehearsal earlier;
    ASSERT_TRUE(earlier.start(*scene, RehearsalOptions{kW, kH}));
    ASSERT_TRUE(earlier.wait());
  }
  auto preview = warm_preview(*scene);
  PV_ASSERT_OK(preview);
  gpu::Device* device = &preview->device;
  preview->sources.rehearse(*scene, 0);
  ASSERT_TRUE(preview->sources.programs.wait_first_seconds(60s));
  ASSERT_TRUE(device->make_current());
  double now = 100;
  Player p(*scene, std::move(preview->sources), [&now] { return now; });
  auto stage = stage_texture(*device);
  PV_ASSERT_OK(stage);
  const std::uint64_t linked = gpu::programs_linked_by(*device);
  p.play_from(0);
  PV_ASSERT_OK(p.render(0, stage->view, 5s));
  EXPECT_FALSE(p.start_held()) << "the first frame drawn did not let the play go on";
  ASSERT_TRUE(p.ahead_while_playing());
  // The recording here begins once the shares of the first seconds' code
  // are past them (or ended without drawing).
  ASSERT_TRUE(p.code_shares().wait_first_seconds(60s));
  std::uint32_t steps = 0;
  for (; p.ahead_while_playing() && steps < 10 * kFrames; ++steps) {
    auto more = p.prepare_ahead();
    PV_ASSERT_OK(more);
    now += 0.001;
  }
  EXPECT_LT(steps, 10 * kFrames) << "the first seconds were not recorded while playing";
  EXPECT_TRUE(p.preparing_ahead());
  EXPECT_GE(p.ahead_frames(), std::uint64_t{kFps});
  for (std::uint32_t k = 1; k < std::min<std::uint32_t>(kFrames, kFps); ++k) {
    now = 101 + double(k) / kFps;
    PV_ASSERT_OK(p.render(double(k) / kFps, stage->view, 5s));
  }
  EXPECT_EQ(gpu::programs_linked_by(*device), linked);
  p.pause();
  gpu::set_program_folder({});
}

// While a preview plays, a rehearsal records the first seconds' frames (a
// play's first frame waits for their programs) and the frames near the
// playhead once, and then waits, in the middle of its work, until the play
// ends; then it goes on where it was to its end. A stop ends it while it
// waits.
TEST_F(ProgramRehearsalTest, APlayHoldsTheRehearsalsFarFramesUntilItEnds) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  gpu::set_program_folder(dir.path() / "programs");
  PauseHold play = preview_plays();
  EXPECT_TRUE(a_preview_plays());
  ProgramRehearsal r;
  ASSERT_TRUE(r.start(*scene, RehearsalOptions{kW, kH}));
  EXPECT_TRUE(r.wait_first_seconds(60s));
  ASSERT_TRUE(wait_for_rehearsals_waiting(1, 60s)) << "the rehearsal never gave way to the play";
  EXPECT_FALSE(r.ended());
  play.release();
  EXPECT_FALSE(a_preview_plays());
  auto report = r.wait();
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->cancelled);
  // Past the first round over the frames near the playhead (Play's three
  // frames, the first second's once for each kind of change, the paused
  // frame, the rest once) to the take's last frame.
  EXPECT_GT(report->frames, 3 + 3 * std::uint64_t{kFps} + (kFrames + 1 - kFps));
  EXPECT_EQ(rehearsals_waiting_for_the_play(), 0u);

  PauseHold again = preview_plays();
  ProgramRehearsal stopped;
  ASSERT_TRUE(stopped.start(*scene, RehearsalOptions{kW, kH}));
  ASSERT_TRUE(wait_for_rehearsals_waiting(1, 60s));
  stopped.stop();
  auto cut = stopped.wait();
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->cancelled);
  gpu::set_program_folder({});
}

// A play past its first seconds sets the work done ahead of it aside: the
// rehearsal records its first seconds (what a play's first frame waits
// for) and the shares of the driver's code draw theirs, and then each waits,
// the frames near the playhead left, until the play ends; then they go on
// to their end. The start's preparation of the driver's code waits too, and
// one told to stop while it waits ends at once.
TEST_F(ProgramRehearsalTest, APlayPastItsFirstSecondsSetsTheWorkAheadAsideUntilItEnds) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  gpu::set_program_folder(dir.path() / "programs");
  PauseHold play = preview_plays();
  rehearsal::play_moves_from(0);
  EXPECT_FALSE(rehearsal::play_goes_on()) << "a play just begun is past its first seconds";
  // Playing from the start for 10 s by now.
  rehearsal::play_moves_from(10, std::chrono::steady_clock::now() - 10s);
  EXPECT_TRUE(rehearsal::play_goes_on());
  ProgramRehearsal r;
  ASSERT_TRUE(r.start(*scene, RehearsalOptions{kW, kH}));
  PreviewCodeShares code;
  ASSERT_TRUE(code.start(*scene, RehearsalOptions{kW, kH}, r));
  EXPECT_TRUE(r.wait_first_seconds(60s));
  EXPECT_TRUE(code.wait_first_seconds(60s));
  ASSERT_TRUE(code.drew()) << "the rehearsal linked nothing for the shares to follow";
  const std::uint32_t shares = gpu::own_screens_on_the_drawing_thread() > 0 ? code_preparation_devices() - 1 : 1;
  ASSERT_TRUE(wait_for_rehearsals_waiting(1 + shares, 60s)) << "the work ahead went on past the play's first seconds";
  EXPECT_FALSE(r.ended());
  // Play's three frames and the first second's once for each kind of
  // change, with the few recorded again to keep their backdrop, no more
  // (past them come the paused frame's counts and the rest of the take).
  EXPECT_FALSE(code.wait_covers(3 + 3 * std::uint64_t{kFps} + kFps / 3, 0ms)) << "a share drew past its first seconds";
  play.release();
  rehearsal::play_ended();
  auto report = r.wait();
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->cancelled);
  EXPECT_GT(report->frames, 3 + 3 * std::uint64_t{kFps} + (kFrames + 1 - kFps));
  EXPECT_TRUE(code.wait_covers(std::numeric_limits<std::uint64_t>::max() - 1, 60s)) << "the shares never ended";
  EXPECT_EQ(rehearsals_waiting_for_the_play(), 0u);

  // The start's preparation, its programs new.
  gpu::set_program_folder(dir.path() / "programs-start");
  PauseHold again = preview_plays();
  rehearsal::play_moves_from(10, std::chrono::steady_clock::now() - 10s);
  DriverCodePreparation start;
  ASSERT_TRUE(start.start());
  ASSERT_TRUE(wait_for_rehearsals_waiting(1, 60s)) << "the start's preparation went on past the play's first seconds";
  again.release();
  rehearsal::play_ended();
  auto drew = start.wait();
  ASSERT_TRUE(drew);
  EXPECT_FALSE(drew->cancelled);
  EXPECT_GT(drew->drawn, 0u);

  gpu::set_program_folder(dir.path() / "programs-stopped");
  PauseHold third = preview_plays();
  rehearsal::play_moves_from(10, std::chrono::steady_clock::now() - 10s);
  ProgramRehearsal stopped;
  ASSERT_TRUE(stopped.start(*scene, RehearsalOptions{kW, kH}));
  ASSERT_TRUE(wait_for_rehearsals_waiting(1, 60s));
  stopped.stop();
  auto cut = stopped.wait();
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->cancelled);
  third.release();
  rehearsal::play_ended();
  gpu::set_program_folder({});
}

// Play pressed as the preview shows (the play held at its first frame at
// the start when the rehearsal's first seconds end): the rehearsal keeps
// the preview's priority past its first seconds, following the play just
// ahead of its playhead rather than going behind the frames shown, and it
// goes no further than the play needs soon; once the play ends it goes on
// to its end.
TEST_F(ProgramRehearsalTest, ARehearsalFollowsAPlayBegunAtOnceAtThePreviewsPriority) {
  if (!ready()) return;
  errno = 0;
  const int own_nice = ::getpriority(PRIO_PROCESS, 0);
  if (errno != 0 || own_nice >= 8) GTEST_SKIP() << "the tests run at nice " << own_nice << ": nothing to tell apart";
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  gpu::set_program_folder(dir.path() / "programs");
  PauseHold play = preview_plays();
  rehearsal::play_held_at(0);
  ProgramRehearsal r;
  ASSERT_TRUE(r.start(*scene, RehearsalOptions{kW, kH}));
  ASSERT_TRUE(r.wait_first_seconds(60s));
  // Its name as the system keeps it, cut to 15 characters.
  EXPECT_EQ(nice_of_thread("preview-program"), std::optional(own_nice))
      << "the rehearsal went behind the frames while a play begun at once goes on";
  EXPECT_EQ(rehearsals_waiting_for_the_play(), 0u) << "it went past the frames the play needs soon";
  rehearsal::play_ended();
  play.release();
  auto report = r.wait();
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->cancelled);
  EXPECT_GT(report->frames, 3 + 3 * std::uint64_t{kFps} + (kFrames + 1 - kFps));
  gpu::set_program_folder({});
}

// A player holds the play from Play to its pause, while its first frame
// waits for the first seconds' programs too (they are made all the same).
TEST_F(ProgramRehearsalTest, APlayerSaysAPlayGoesOnFromItsFirstFrameToItsPause) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  auto preview = rehearsing_preview(dir, *scene);
  PV_ASSERT_OK(preview);
  double now = 100;
  Player p(*scene, std::move(preview->sources), [&now] { return now; });
  auto stage = stage_texture(preview->device);
  PV_ASSERT_OK(stage);
  EXPECT_FALSE(a_preview_plays());
  p.play_from(0);
  EXPECT_TRUE(a_preview_plays());
  // Playing went on from the first frame, the play still held.
  PV_ASSERT_OK(p.render(0, stage->view, 5s));
  EXPECT_FALSE(p.start_held());
  EXPECT_TRUE(a_preview_plays());
  p.pause();
  EXPECT_FALSE(a_preview_plays());
  p.play_from(0.5);
  EXPECT_TRUE(a_preview_plays());
  p.play_from(1);
  p.pause();
  EXPECT_FALSE(a_preview_plays()) << "a second start of the same play held it twice";
  ASSERT_TRUE(p.program_rehearsal().wait());
  gpu::set_program_folder({});
}

// After an edit that changes which programs its frames draw with (a zoom
// that stays on a spot instead of following the pointer, the zooms gone,
// motion blur turned off), a preview whose frames were rehearsed again
// from the edited scene and recorded again on its device plays the whole
// take without a link or a state new to its device; without the second
// rehearsal the same play links programs there. The edit is rehearsed at
// the next step ahead, and one that closely follows another once the run
// has rested; Play pressed before either rehearses it then, its first frame
// going without waiting for it; a play begun before the edit came goes on
// without it. Each case starts
// from a store that holds only what the zoomed take's own rehearsal linked.
TEST_F(ProgramRehearsalTest, AnEditedPreviewPlaysWithoutLinkingOnceRehearsedAgain) {
  if (!ready()) return;
  enum class Then { StepAhead, AnotherEdit, PlayAtOnce, PlayingBefore };
  struct Case {
    const char* edit;
    void (*apply)(Scene&);
    bool rehearsed_again;
    Then then = Then::StepAhead;
  };
  const Case cases[] = {
      {"a zoom that stays on a spot", zoom_on_a_spot, true},
      {"a zoom that stays on a spot", zoom_on_a_spot, false},
      {"a zoom that stays on a spot, edited again at once", zoom_on_a_spot, true, Then::AnotherEdit},
      {"a zoom that stays on a spot, played at once", zoom_on_a_spot, true, Then::PlayAtOnce},
      {"a zoom that stays on a spot, edited while playing", zoom_on_a_spot, true, Then::PlayingBefore},
      {"the zooms removed", [](Scene& s) { s.zoom_track.clear(); }, true},
      {"the zooms removed, played at once", [](Scene& s) { s.zoom_track.clear(); }, true, Then::PlayAtOnce},
      {"no motion blur", [](Scene& s) { s.style.motion_blur.preview_samples = 1; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + (c.rehearsed_again ? ", rehearsed again" : ", not rehearsed again"));
    test::TempDir dir;
    auto scene = zoomed_take(dir / "take");
    PV_ASSERT_OK(scene);
    auto preview = rehearsing_preview(dir, *scene);
    PV_ASSERT_OK(preview);
    gpu::Device* device = &preview->device;
    ASSERT_TRUE(preview->sources.programs.wait());
    ASSERT_TRUE(device->make_current());
    double now = 100;
    Player p(*scene, std::move(preview->sources), [&now] { return now; });
    PV_ASSERT_OK(prepare_ahead_to_end(p));
    auto stage = stage_texture(*device);
    PV_ASSERT_OK(stage);
    const auto* rehearsal_before = p.program_rehearsal().progress().get();
    if (c.then == Then::PlayingBefore) {
      p.play_from(0);
      PV_ASSERT_OK(p.render(0, stage->view, 5s));
    }
    Scene edited = *scene;
    c.apply(edited);
    p.set_scene(edited);
    if (c.rehearsed_again) {
      p.rehearse_after_edit();
      EXPECT_TRUE(p.ahead_wanted());
      if (c.then == Then::AnotherEdit) {
        now += 0.1;
        p.set_scene(edited);
        p.rehearse_after_edit();
      }
      if (c.then == Then::PlayAtOnce) {
        // The first frame rehearses the edit again and goes without
        // waiting for it.
        p.play_from(0);
        PV_ASSERT_OK(p.render(0, stage->view, 5s));
        EXPECT_NE(p.program_rehearsal().progress().get(), rehearsal_before);
        EXPECT_FALSE(p.start_held());
        p.pause();
      }
      if (c.then == Then::PlayingBefore) {
        now += 1;
        PV_ASSERT_OK(p.render(1, stage->view, 5s));
        auto playing = p.prepare_ahead();
        PV_ASSERT_OK(playing);
        EXPECT_TRUE(*playing);
        EXPECT_EQ(p.program_rehearsal().progress().get(), rehearsal_before);
        p.pause();
      }
      if (c.then == Then::AnotherEdit) {
        // Not until the run of edits rests.
        auto early = p.prepare_ahead();
        PV_ASSERT_OK(early);
        EXPECT_TRUE(*early);
        EXPECT_FALSE(p.preparing_ahead());
        EXPECT_EQ(p.program_rehearsal().progress().get(), rehearsal_before);
        now += 1;
      }
      PV_ASSERT_OK(p.prepare_ahead());
      EXPECT_NE(p.program_rehearsal().progress().get(), rehearsal_before);
      auto report = p.program_rehearsal().wait();
      ASSERT_TRUE(report);
      EXPECT_FALSE(report->cancelled);
      PV_ASSERT_OK(prepare_ahead_to_end(p));
    }
    EXPECT_FALSE(p.ahead_wanted());
    const std::uint64_t linked = gpu::programs_linked_by(*device);
    const std::uint64_t states = gpu::draw_states_drawn(*device);
    PV_ASSERT_OK(play_whole_take(p, now, stage->view));
    if (c.rehearsed_again) {
      EXPECT_EQ(gpu::programs_linked_by(*device), linked);
      EXPECT_EQ(gpu::draw_states_drawn(*device), states);
    } else {
      EXPECT_GT(gpu::programs_linked_by(*device), linked);
    }
  }
  gpu::set_program_folder({});
}

// Play pressed as the preview shows: its first frame makes the programs it
// draws with, and meanwhile the playhead, read from another thread as the
// window reads it, stays at that frame (the window asks for no later one,
// so none is skipped); playing goes on from there once it is drawn.
TEST_F(ProgramRehearsalTest, TheFirstFramesWaitHoldsThePlayhead) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = zoomed_take(dir.path());
  PV_ASSERT_OK(scene);
  auto preview = rehearsing_preview(dir, *scene);
  PV_ASSERT_OK(preview);
  std::atomic<double> now{100};
  Player p(*scene, std::move(preview->sources), [&now] { return now.load(); });
  auto stage = stage_texture(preview->device);
  PV_ASSERT_OK(stage);
  p.play_from(0);
  std::atomic<bool> drawn{false};
  std::uint32_t reads = 0;
  double furthest = 0;
  std::thread window([&] {
    while (!drawn) {
      now = now + 0.01;
      const PlayheadTime t = p.current_time();
      EXPECT_TRUE(t.playing);
      furthest = std::max(furthest, t.seconds);
      ++reads;
      std::this_thread::sleep_for(1ms);
    }
  });
  auto first = p.render(0, stage->view, 5s);
  drawn = true;
  window.join();
  PV_ASSERT_OK(first);
  // The clock runs for a few of the window's reads before the frame begins
  // and after it is drawn; linking the programs it draws with alone takes
  // far longer than ten.
  ASSERT_GT(reads, 10u) << "the first frame was drawn before the window read the clock";
  EXPECT_LE(furthest, 0.05) << "the playhead moved on while the first frame waited";
  const PlayheadTime after = p.current_time();
  EXPECT_TRUE(after.playing);
  EXPECT_LE(after.seconds, 0.05);
  now = now + 0.5;
  EXPECT_NEAR(p.current_time().seconds, after.seconds + 0.5, 1e-9);
  gpu::set_program_folder({});
}

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A rehearsal ends after the editor's trim at rest, and while the preview
// plays nothing trims: the pages its device, textures and recorded frames
// were freed from must not stay resident behind it.
TEST_F(ProgramRehearsalTest, AFinishedRehearsalLeavesNoFreedPagesResident) {
  if (!ready()) return;
  test::TempDir dir;
  constexpr std::uint32_t w = 1280, h = 720;
  auto scene = zoomed_take(dir.path(), w, h, 10);
  PV_ASSERT_OK(scene);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "programs linked" : "programs held");
    ::malloc_trim(0);
    ProgramRehearsal r;
    ASSERT_TRUE(r.start(*scene, RehearsalOptions{w, h}));
    auto report = r.wait();
    ASSERT_TRUE(report);
    ASSERT_GT(report->frames, 0u);
    const double after = resident_mib();
    ::malloc_trim(0);
    EXPECT_LT(after - resident_mib(), 2.0);
  }
}

}  // namespace
}  // namespace palvoro::player
