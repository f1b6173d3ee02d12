#include "compositor/src/playback/program_rehearsal.h"

#include "compositor/src/playback/rehearsal_shared.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "base/src/owned_thread.h"
#include "base/src/heap.h"
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/src/cores.h"
#include "base/src/held_frames.h"
#include "base/src/retire.h"
#include "base/src/window_first.h"
#include "compositor/src/export/render_context.h"
#include "compositor/src/export/source_frames.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/playback/play_clock.h"
#include "gpu/src/gpu.h"
#include "gpu/src/program_counts.h"
#include "base/src/log_print.h"


namespace palvoro::player {

using rehearsal::kFirstSeconds;

namespace {

std::atomic<bool> g_driver_code_drawn{false};

// A project a preview opened while the start's preparation draws: its
// frames past the first second, which the preview's own preparation
// reaches last, handed to that preparation.
struct OpenedProject {
  std::mutex mutex;
  bool preparing = false;  // a preparation draws now
  std::optional<std::pair<Scene, RehearsalOptions>> waiting;
  // Set when a project is handed over or the preparation is stopped: the
  // frame being drawn stops between two draws (a frame in many new states
  // takes seconds), so that the project's frames come next.
  CancelFlag interrupt;
};

OpenedProject& opened_project() {
  static OpenedProject o;
  return o;
}

// The flag that stops the frame being drawn now.
CancelFlag frame_interrupt() {
  std::lock_guard lock(opened_project().mutex);
  return opened_project().interrupt;
}

// Beyond the first second, how far the opened project's frames are drawn.
constexpr double kOpenedSeconds = 30;

// The editor's stage at its usual size; sizes change a state only by
// whether they are powers of two.
constexpr std::uint32_t kStageWidth = 960, kStageHeight = 540;

// A take as a first project holds one: a full-HD screen recording with the
// pointer moving over it the whole time and clicking twice, the zoom
// following the pointer in after a moment, out again, then in at the
// second click and out before the end, with the person's camera, captions
// and a callout, in the default look at the stage's size (as the editor's
// preview draws it).
Scene typical_take() {
  constexpr double kLength = 8;
  constexpr double kW = 1920, kH = 1080;
  LoadedRecording rec;
  rec.video_width = rec.input_width = kW;
  rec.video_height = rec.input_height = kH;
  rec.duration_s = kLength;
  rec.sessions.push_back(SessionSpan{{}, 0, kLength});
  Style style;
  style.width = kStageWidth;
  style.height = kStageHeight;
  style.fps = 30;
  const Slice slices[] = {Slice::source(0, kLength * 1000)};
  Scene scene = Scene::build_base(rec, style, slices, {});
  ZoomSegment follow;
  follow.level = 2;
  follow.start = 0.5;
  follow.end = 4;
  scene.pointer.samples.clear();
  for (int i = 0; i <= int(kLength) * 4; ++i) {
    const double t = i / 4.0, u = 0.5 + 0.38 * std::sin(t * 0.9), v = 0.5 + 0.3 * std::cos(t * 0.6);
    if (t <= follow.end) follow.path.push_back({t, u, v});
    scene.pointer.samples.push_back({t, u * kW, v * kH});
  }
  ZoomSegment click;
  click.fixed = true;
  click.target = {0.7f, 0.4f};
  click.level = 1.8;
  click.start = 5;
  click.end = kLength - 0.5;
  scene.zoom_track = {follow, click};
  for (double t : {2.0, 5.5}) {
    const auto at = std::find_if(scene.pointer.samples.begin(), scene.pointer.samples.end(),
                                 [&](const TimedPoint& p) { return p.t >= t; });
    scene.pointer.presses.push_back(*at);
    scene.pointer.releases.push_back(t + 0.1);
  }
  // What a first project most often holds after its first recording: the
  // person's camera in its default shape and place, captions of what was
  // said, and a callout on a click.
  scene.camera = CameraTrack{};
  scene.camera->picture_size = {1280, 720};
  scene.style.captions.enabled = true;
  for (double at = 0; at + 1000 <= kLength * 1000; at += 1000) {
    scene.captions.push_back(CaptionCue{{{"Open", at, at + 300}, {"the", at + 300, at + 500},
                                         {"settings", at + 500, at + 800}, {"panel", at + 800, at + 990}},
                                        std::nullopt, false, false});
  }
  Callout note = Callout::new_note(1, 1900, 4500, {0.62, 0.4});
  note.click_ms = 2000;
  const Callout notes[] = {note};
  scene.set_callouts(Scene::place_callouts({}, notes, scene.slices(), scene.style.cards.look, std::nullopt));
  return scene;
}

// The first seconds of a person's recent project drawn at the stage's
// usual size: its own look, camera, captions, callouts and pointer
// pictures, as its preview would draw them.
constexpr double kProjectSeconds = 8;

// The preview of the project in `folder` fitted into the stage's usual
// size, and the scene it draws.
Result<std::pair<Scene, RehearsalOptions>> project_on_stage(const std::filesystem::path& folder,
                                                            const RehearsalOptions& base) {
  PV_TRY_ASSIGN(Project project, Project::load(folder));
  PV_TRY_ASSIGN(Style style, compositor::load_project_style(project.style));
  PV_TRY_ASSIGN(Scene scene, Scene::for_project_folder(folder, style));
  scene.placeholders = true;
  RehearsalOptions options = base;
  const double w = std::max<double>(scene.style.width, 1), h = std::max<double>(scene.style.height, 1);
  const double fit = std::min(kStageWidth / w, kStageHeight / h);
  options.width = std::max(static_cast<std::uint32_t>(std::lround(w * fit)) & ~1u, 2u);
  options.height = std::max(static_cast<std::uint32_t>(std::lround(h * fit)) & ~1u, 2u);
  options.from_s = 0;
  options.span_s = kProjectSeconds;
  return std::pair{std::move(scene), options};
}

Status run_to_end(const gpu::Device& device, RehearsalRun& run, const CancelFlag& cancel, RehearsalReport& report);

// Draws the frames of a project a preview opened meanwhile, if any, on
// `device` where their states are new: the preview's device then finds
// their code in the driver's cache by the time it plays them.
Status serve_opened_project(const gpu::Device& device, const CancelFlag& cancel, RehearsalReport& report) {
  std::optional<std::pair<Scene, RehearsalOptions>> opened;
  {
    std::lock_guard lock(opened_project().mutex);
    if (cancel.is_cancelled() || !opened_project().waiting) return ok();
    opened.swap(opened_project().waiting);
    opened_project().interrupt = CancelFlag();
  }
  auto run = RehearsalRun::start(device, opened->first, opened->second, true);
  Status done = run ? run_to_end(device, **run, cancel, report) : Status(tl::unexpected(run.error()));
  if (!done) {
    palvoro::log::print("player: preparing the driver's code for the project opened: %s\n",
                 done.error().to_string().c_str());
  }
  return ok();
}

// Records `run` to its end, drawing where its states are new, counted in
// `report`; a project opened meanwhile goes first.
Status run_to_end(const gpu::Device& device, RehearsalRun& run, const CancelFlag& cancel, RehearsalReport& report) {
  while (!cancel.is_cancelled()) {
    // A play past its first seconds goes first: what it meets from there it
    // makes as it comes.
    if (!rehearsal::wait_while_the_play_goes_on(cancel)) break;
    PV_TRY(serve_opened_project(device, cancel, report));
    run.stop_when(frame_interrupt());
    PV_TRY_ASSIGN(bool more, run.step());
    if (!more) break;
  }
  report.frames += run.report().frames;
  report.drawn += run.report().drawn;
  return ok();
}

// Draws the first seconds of the project in `folder` on `device` where
// their states are new, counted in `report`.
Status draw_project(const gpu::Device& device, const std::filesystem::path& folder, const RehearsalOptions& base,
                    const CancelFlag& cancel, RehearsalReport& report) {
  PV_TRY_ASSIGN(auto project, project_on_stage(folder, base));
  PV_TRY_ASSIGN(std::unique_ptr<RehearsalRun> run, RehearsalRun::start(device, project.first, project.second, true));
  return run_to_end(device, *run, cancel, report);
}

Result<RehearsalReport> prepare_driver_code(const CancelFlag& cancel,
                                            const std::vector<std::filesystem::path>& projects) {
  const auto began = std::chrono::steady_clock::now();
  gpu::DeviceOptions device_options{"driver-code"};
  device_options.own_screen = true;
  device_options.shades_corners_only = true;
  PV_TRY_ASSIGN(gpu::Device device, gpu::Device::request(device_options));
  const Scene scene = typical_take();
  RehearsalOptions options;
  options.width = kStageWidth;
  options.height = kStageHeight;
  {
    PV_TRY_ASSIGN(compositor::Compositor c, compositor::Compositor::create(device, 16, 16));
    options.screen_format = exporting::decode_mode(c) == feed::VideoOutputMode::Bgra
                                ? compositor::PixelFormat::Bgra
                                : compositor::PixelFormat::Yuv420Video;
  }
  RehearsalReport report;
  // What was made on the device goes before the device does.
  auto ended = [&] {
    report.cancelled = cancel.is_cancelled();
    report.linked = gpu::programs_linked_by(device);
    device.let_go();
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return report;
  };
  // The first second's frames recorded, not drawn: with every program they
  // ask for loaded from an earlier run's binaries, the driver most likely
  // keeps the code of their states too, and nothing more is done.
  {
    PV_TRY_ASSIGN(std::unique_ptr<RehearsalRun> look, RehearsalRun::start(device, scene, options, false));
    while (!look->first_seconds_done() && !cancel.is_cancelled()) {
      PV_TRY_ASSIGN(bool more, look->step());
      if (!more) break;
    }
    report.frames = look->report().frames;
  }
  if (cancel.is_cancelled() || gpu::programs_linked_by(device) == 0) return ended();
  g_driver_code_drawn = true;
  // The person's recent projects first: opening one is what a person does
  // on a first run after an update of the driver or on a new machine. One
  // that cannot be read is passed over.
  for (const std::filesystem::path& folder : projects) {
    if (cancel.is_cancelled()) break;
    if (Status st = draw_project(device, folder, options, cancel, report); !st) {
      palvoro::log::print("player: preparing the driver's code for %s: %s\n", folder.string().c_str(),
                   st.error().to_string().c_str());
    }
  }
  PV_TRY_ASSIGN(std::unique_ptr<RehearsalRun> run, RehearsalRun::start(device, scene, options, true));
  PV_TRY(run_to_end(device, *run, cancel, report));
  PV_TRY(serve_opened_project(device, cancel, report));
  run.reset();
  return ended();
}

}  // namespace

bool driver_code_prepared_here() { return g_driver_code_drawn; }

void prepare_opened_project(const Scene& scene, const RehearsalOptions& preview) {
  std::lock_guard lock(opened_project().mutex);
  if (!opened_project().preparing) return;
  RehearsalOptions options = preview;
  options.from_s = preview.from_s + kFirstSeconds;
  options.span_s = kOpenedSeconds;
  opened_project().waiting.emplace(scene, options);
  opened_project().interrupt.cancel();
}

bool DriverCodePreparation::start(std::vector<std::filesystem::path> recent_projects) {
  stop();
  cancel_ = CancelFlag();
  {
    // A project opened from now on is handed to it.
    std::lock_guard lock(opened_project().mutex);
    opened_project().preparing = true;
    opened_project().interrupt = CancelFlag();
  }
  report_ = std::make_shared<std::shared_ptr<const RehearsalReport>>();
  // Stopping does not wait for the rest of a frame.
  auto interrupt = [] {
    {
      std::lock_guard lock(opened_project().mutex);
      opened_project().interrupt.cancel();
    }
    rehearsal::wake_for_stop();
  };
  auto thread = OwnedThread::spawn_with(cancel_, "driver-code", [out = report_, projects = std::move(recent_projects)](
                                                                     const CancelFlag& cancel) {
    // What the person does comes first, at once: it works on what every
    // other thread leaves.
    give_way_to_all();
    held_frames::hold_step("driver-code");  // a test hook, off unless set
    auto r = prepare_driver_code(cancel, projects);
    {
      std::lock_guard lock(opened_project().mutex);
      opened_project().preparing = false;
      opened_project().waiting.reset();
    }
    heap::give_back_here();
    if (r) {
      *out = std::make_shared<const RehearsalReport>(*r);
    } else {
      palvoro::log::print("player: preparing the driver's code for the preview: %s\n", r.error().to_string().c_str());
    }
  }, interrupt);
  if (!thread) {
    std::lock_guard lock(opened_project().mutex);
    opened_project().preparing = false;
    return false;
  }
  thread_ = std::move(*thread);
  return true;
}

std::shared_ptr<const RehearsalReport> DriverCodePreparation::wait() {
  thread_.finish();
  return report_ ? *report_ : nullptr;
}

void DriverCodePreparation::cancel() { thread_.ask_to_stop(); }

void DriverCodePreparation::stop() { thread_.end(); }

void DriverCodePreparation::let_end() { thread_.let_end(); }

}  // namespace palvoro::player
