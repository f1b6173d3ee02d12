#include "compositor/src/playback/program_rehearsal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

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

// A still grey picture of the recording's size in the decoders' form (a
// rehearsal run's, so not of this file alone).
struct GreyPicture {
  std::vector<std::uint8_t> bytes;
  compositor::VideoFrame frame;
};

namespace {

GreyPicture grey_picture(std::uint32_t width, std::uint32_t height, compositor::PixelFormat format) {
  GreyPicture p;
  width = std::max(width & ~1u, 2u);
  height = std::max(height & ~1u, 2u);
  const std::size_t samples = std::size_t{width} * height;
  if (format == compositor::PixelFormat::Bgra) {
    p.bytes.assign(samples * 4, 128);
  } else if (format == compositor::PixelFormat::Yuv420Video10 || format == compositor::PixelFormat::Yuv420Full10) {
    p.bytes.assign(samples * 3, 0x80);  // 16-bit words, half luma and half chroma planes
  } else {
    p.bytes.assign(samples * 3 / 2, 128);
  }
  p.frame.data = p.bytes;
  p.frame.width = width;
  p.frame.height = height;
  p.frame.format = format;
  return p;
}

// Frames rehearsed one by one from the playhead on; past them one frame in
// kSparseStep, and no more than kMostFrames in all: a long project's later
// frames cost a rehearsal more than the few programs they may add, which
// are linked when first drawn (and kept for the next run).
constexpr double kDenseSeconds = 180;
constexpr std::int64_t kSparseStep = 6;
constexpr std::size_t kMostFrames = 20000;
// The first seconds from the playhead, rehearsed before the paused frame's
// counts (the frames after them are recorded far faster than they play).
constexpr double kFirstSeconds = 1;
// The ways a frame's screen picture changes from the frame before's: all
// over, in a small part, not at all.
constexpr std::uint32_t kChangeKinds = 3;

}  // namespace

// The times a playing preview draws, from `from` to the end, then those
// before it: one a frame of the scene's rate near the playhead, sparser
// beyond.
struct RehearsalTimes {
  std::vector<double> times;
  std::size_t dense = 0;  // how many of them lie near the playhead
};

namespace {

RehearsalTimes rehearsal_times(const Scene& scene, double from, double span_s) {
  const double fps = std::max<double>(scene.style.fps, 1);
  const double length = scene.duration_s;
  if (!(length > 0)) return {{0.0}, 1};
  // Playing asks for the frame nearest the playhead, up to the one at the
  // take's very end: that one too.
  const std::int64_t frames = std::max<std::int64_t>(std::llround(length * fps), 0) + 1;
  auto first = static_cast<std::int64_t>(std::floor(std::clamp(from, 0.0, length) * fps));
  first = std::clamp<std::int64_t>(first, 0, std::max<std::int64_t>(frames - 1, 0));
  const auto dense = static_cast<std::int64_t>(kDenseSeconds * fps);
  RehearsalTimes out;
  const auto span = span_s > 0 ? static_cast<std::int64_t>(std::ceil(span_s * fps)) : frames;
  auto add = [&](std::int64_t k) {
    const std::int64_t ahead = k >= first ? k - first : frames - first + k;
    if (ahead >= span) return;
    if (out.times.size() < kMostFrames && (ahead < dense || ahead % kSparseStep == 0))
      out.times.push_back(double(k) / fps);
    if (ahead < dense) out.dense = out.times.size();
  };
  for (std::int64_t k = first; k < frames; ++k) add(k);
  for (std::int64_t k = 0; k < first; ++k) add(k);
  return out;
}

// The calling thread gives way to the others of the process.
void lower_priority() { (void)setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10); }

// Held shut while a preview plays.
PauseGate& play_gate() {
  static PauseGate gate;
  return gate;
}

}  // namespace

namespace {

// The rehearsal has linked a program: the shares of the driver's code begin
// at once, one frame behind it.
void say_linked(RehearsalProgress* progress) {
  if (!progress || progress->linked) return;
  {
    std::lock_guard lock(progress->mutex);
    progress->linked = true;
  }
  progress->changed.notify_all();
}

// `kept`: the first seconds were gone over and linked nothing.
void say_first_seconds_done(RehearsalProgress* progress, bool kept = false) {
  if (!progress) return;
  {
    std::lock_guard lock(progress->mutex);
    if (!progress->first_seconds_done) progress->first_seconds_kept = kept;
    progress->first_seconds_done = true;
  }
  progress->changed.notify_all();
}

}  // namespace

struct RehearsalRun::Parts {
  const gpu::Device* device = nullptr;
  Scene scene;
  bool draw = false;
  std::optional<CancelFlag> stop;  // ends a frame's drawing between two draws
  std::function<void()> after_frame;
  // Once set, the frame being drawn stops between two draws and is
  // recorded again at the next step.
  std::optional<CancelFlag> give_way;
  std::optional<gpu::SharedStates> shared_states;
  std::optional<compositor::Compositor> c;
  gpu::GpuTexture target;
  GreyPicture screen;
  bool has_screen = false;
  // The person's camera, as a grey picture of its size: without one the
  // frames are drawn as if the take had none, in other programs.
  GreyPicture camera;
  bool has_camera = false;
  RehearsalTimes times;
  std::uint32_t cap = 1;
  std::size_t first = 0;  // the playing frames of the first seconds: times[0, first)
  // Where the run is: the first seconds playing, the frame at the playhead
  // paused with each count, then the rest playing.
  enum class Phase : std::uint8_t { FirstSeconds, Paused, Rest, Done } phase = Phase::FirstSeconds;
  std::size_t next = 0;        // the next time of a playing phase, or the next count paused
  bool phase_begun = false;
  // A playing phase goes over its frames once for each way the screen's
  // picture changes (`kChangeKinds`), each frame changing another way on
  // each round, so that every frame is drawn after each kind of change.
  std::uint32_t round = 0;
  std::uint64_t in_round = 0;  // frames recorded in this round
  std::uint64_t n = 0;         // playing frames recorded
  bool pressed = false;        // the frames of Play pressed on the paused one are recorded
};

RehearsalRun::RehearsalRun() = default;
RehearsalRun::~RehearsalRun() = default;

Result<std::unique_ptr<RehearsalRun>> RehearsalRun::start(const gpu::Device& device, const Scene& scene,
                                                          const RehearsalOptions& options, bool draw) {
  std::unique_ptr<RehearsalRun> run(new RehearsalRun());
  run->parts_ = std::make_unique<Parts>();
  Parts& p = *run->parts_;
  p.device = &device;
  p.scene = scene;
  p.draw = draw;
  p.shared_states = options.shared_states;
  PV_TRY_ASSIGN(compositor::Compositor c, compositor::Compositor::create(device, std::max(options.width, 1u),
                                                                        std::max(options.height, 1u)));
  p.c.emplace(std::move(c));
  // Its pictures are never looked at: the work it submits for its inputs
  // (the screen's and camera's conversions, their levels) shades a corner
  // of each target only, in the same states.
  p.c->shade_inputs_corners_only();
  // Pictures that cannot be read are left out, as the preview leaves them.
  (void)exporting::prepare_compositor(*p.c, p.scene);
  PV_TRY_ASSIGN(p.target,
                gpu::create_texture(device, "rehearsal frame", p.c->output_width(), p.c->output_height(),
                                    gpu::TextureFormat::Bgra8UnormSrgb,
                                    gpu::texture_usage::kRenderAttachment | gpu::texture_usage::kTextureBinding));
  const auto screen_w = static_cast<std::uint32_t>(std::max(double(scene.video_size.x), 0.0));
  const auto screen_h = static_cast<std::uint32_t>(std::max(double(scene.video_size.y), 0.0));
  p.has_screen = screen_w >= 2 && screen_h >= 2;
  if (p.has_screen) p.screen = grey_picture(screen_w, screen_h, options.screen_format);
  if (scene.camera) {
    const auto camera_w = static_cast<std::uint32_t>(std::max(double(scene.camera->picture_size.x), 0.0));
    const auto camera_h = static_cast<std::uint32_t>(std::max(double(scene.camera->picture_size.y), 0.0));
    p.has_camera = camera_w >= 2 && camera_h >= 2;
    if (p.has_camera) p.camera = grey_picture(camera_w, camera_h, options.screen_format);
  }
  p.times = rehearsal_times(scene, options.from_s, options.span_s);
  p.cap = std::max<std::uint32_t>(scene.style.motion_blur.preview_samples, 1);
  // Play pressed as soon as the preview shows asks for the first seconds'
  // programs before anything else: those come first, then the frame at the
  // playhead with each count a paused preview adapts through, then the rest.
  const auto first_frames = static_cast<std::size_t>(kFirstSeconds * std::max<double>(scene.style.fps, 1));
  p.first = std::min({p.times.times.size(), p.times.dense, first_frames});
  if (p.has_screen) PV_TRY(p.c->upload_frame(compositor::FrameSlot::Screen, p.screen.frame));
  if (p.has_camera) PV_TRY(p.c->upload_frame(compositor::FrameSlot::Camera, p.camera.frame));
  return run;
}

void RehearsalRun::stop_when(const CancelFlag& cancel) { parts_->stop = cancel; }
void RehearsalRun::after_each_frame(std::function<void()> fn) { parts_->after_frame = std::move(fn); }
void RehearsalRun::give_way_when(const CancelFlag& flag) { parts_->give_way = flag; }

bool RehearsalRun::first_seconds_done() const { return parts_->phase != Parts::Phase::FirstSeconds; }
bool RehearsalRun::done() const { return parts_->phase == Parts::Phase::Done; }
bool RehearsalRun::far_from_playhead() const {
  const Parts& p = *parts_;
  return p.phase == Parts::Phase::Rest && (p.round > 0 || p.next >= p.times.dense);
}

Result<bool> RehearsalRun::step() {
  Parts& p = *parts_;
  compositor::Compositor& c = *p.c;
  using Phase = Parts::Phase;
  // Whether the frame was recorded whole: not when it gave way before all
  // of it was drawn.
  auto record = [&](double t) {
    auto held = c.prepare_held_picture(p.scene, t);
    const compositor::HeldParams params = held ? *held : compositor::HeldParams{};
    auto blocks = c.prepare_frame(p.scene, t, params);
    if (!blocks) return true;
    const bool gives_way = p.give_way.has_value();
    if (gives_way && p.give_way->is_cancelled()) return false;
    gpu::CommandEncoder encoder = p.device->create_command_encoder("rehearsal frame");
    if (p.draw) encoder.shade_corners_only();
    if (p.draw && p.shared_states) encoder.draw_shared(*p.shared_states);
    if (gives_way) {
      encoder.stop_when(*p.give_way);
    } else if (p.stop) {
      encoder.stop_when(*p.stop);
    }
    (void)c.draw_prepared(*blocks, params, encoder, p.target.view);
    // A driver that shades on the processor makes a program's code for
    // each state it is drawn in, in the context drawing, at the first draw
    // in that state: a frame with a draw in a new state is drawn (a corner
    // of each draw); any other frame is thrown away unsubmitted, its
    // programs linked all the same.
    if (p.draw && encoder.draws_new_states()) {
      if (p.device->queue().submit(encoder)) ++report_.drawn;
      // Its draws left out are still new to the device: the frame again.
      if (gives_way && p.give_way->is_cancelled()) return false;
    }
    ++report_.frames;
    if (p.after_frame) p.after_frame();
    return true;
  };
  // The frames as a playing preview draws them.
  auto playing = [&](std::size_t from, std::size_t to, Phase then) -> Status {
    if (!p.phase_begun && !p.pressed && !p.times.times.empty()) {
      // Play pressed on the paused frame at the playhead: the first frame
      // playing draws with what the paused one kept (the second of two
      // frames alike keeps its backdrop), in other programs than either
      // when the view there is magnified.
      // They go together: given way, all three are recorded again, from
      // what the compositor made for them the first time (its pictures,
      // levels and cards): the paused frame is the same frame again, and
      // the draws left out are still new to the device.
      const std::uint64_t counted = report_.frames;
      c.set_playing_preview(false);
      c.set_motion_blur_samples(p.cap);
      bool whole = record(p.times.times.front()) && record(p.times.times.front());
      c.set_motion_blur_samples(std::min(p.cap, kPlayingSamples));
      c.set_playing_preview(true);
      c.composite_pass().compile_pan_counts(kPlayingSamples);
      whole = whole && record(p.times.times.front());
      if (!whole) {
        report_.frames = counted;
        return ok();
      }
      // A step of their own: a device following the shares of the driver's
      // code by their counts goes over them as soon as the shares have,
      // not once they have drawn the first frame from rest too.
      p.pressed = true;
      return ok();
    }
    if (!p.phase_begun) {
      // A preview at rest lets go of what it kept between frames (the
      // backdrop, the kept pictures): its first frames playing draw without.
      c.release_at_rest();
      c.set_motion_blur_samples(std::min(p.cap, kPlayingSamples));
      c.set_playing_preview(true);
      c.composite_pass().compile_pan_counts(kPlayingSamples);
      c.composite_pass().prepare_every_pan_count(true);
      p.phase_begun = true;
    }
    if (p.next >= to) {
      p.phase_begun = false;
      p.in_round = 0;
      if (++p.round < kChangeKinds) {
        p.next = from;
      } else {
        p.round = 0;
        p.phase = then;
      }
      return ok();
    }
    if (p.has_screen) {
      // The screen's picture changes all over (scrolling, a moving window),
      // in a small part (typing) or not at all.
      const std::uint64_t kind = (p.in_round + p.round) % kChangeKinds;
      std::optional<compositor::TexelRect> changed;
      if (kind == 1) {
        const auto x0 = static_cast<std::uint32_t>((p.n * 97) % (p.screen.frame.width / 2));
        const auto y0 = static_cast<std::uint32_t>((p.n * 61) % (p.screen.frame.height / 2));
        changed = compositor::TexelRect{x0, y0, x0 + 64, y0 + 32};
      }
      if (kind != 2) PV_TRY(c.upload_frame(compositor::FrameSlot::Screen, p.screen.frame, changed));
      if (p.n == 0) PV_TRY(c.upload_frame(compositor::FrameSlot::Held, p.screen.frame));
    }
    // The camera's picture changes every frame.
    if (p.has_camera) PV_TRY(c.upload_frame(compositor::FrameSlot::Camera, p.camera.frame));
    if (!record(p.times.times[p.next])) return ok();
    ++p.n;
    ++p.in_round;
    ++p.next;
    return ok();
  };
  switch (p.phase) {
    case Phase::FirstSeconds:
      PV_TRY(playing(0, p.first, Phase::Paused));
      break;
    case Phase::Paused:
      if (!p.phase_begun) {
        c.release_at_rest();
        c.set_playing_preview(false);
        p.phase_begun = true;
        p.next = 1;
      }
      if (p.next > p.cap) {
        p.phase = Phase::Rest;
        p.phase_begun = false;
        p.next = p.first;
        break;
      }
      c.set_motion_blur_samples(static_cast<std::uint32_t>(p.next));
      if (record(p.times.times.empty() ? 0.0 : p.times.times.front())) ++p.next;
      break;
    case Phase::Rest:
      PV_TRY(playing(p.first, p.times.times.size(), Phase::Done));
      break;
    case Phase::Done:
      break;
  }
  if (p.phase == Phase::Done) {
    // What the run made goes at once; its report stays.
    p.c.reset();
    p.target = {};
  }
  return p.phase != Phase::Done;
}

namespace {

Status rehearse_on(const gpu::Device& device, const Scene& scene, const RehearsalOptions& options,
                   const CancelFlag& cancel, RehearsalReport& report, RehearsalProgress* progress) {
  const std::uint64_t linked_before = gpu::programs_linked();
  PV_TRY_ASSIGN(std::unique_ptr<RehearsalRun> run, RehearsalRun::start(device, scene, options, false));
  auto note_links = [&] {
    if (progress && !progress->linked && gpu::programs_linked() != linked_before) say_linked(progress);
  };
  note_links();
  // Said as soon as a frame linked anything, not after the whole step (the
  // first step records several frames).
  run->after_each_frame(note_links);
  bool lowered = false, told = false;
  for (;;) {
    if (cancel.is_cancelled()) {
      report = run->report();
      report.cancelled = true;
      return ok();
    }
    // The frames near the playhead race the preview to their programs;
    // those far off give way to it, and so do all past the first seconds
    // where those linked none (every program kept from an earlier run: the
    // rest most likely are too, and there is no link to race).
    const bool kept = run->first_seconds_done() && gpu::programs_linked() == linked_before;
    if (!lowered && (run->far_from_playhead() || kept)) {
      lower_priority();
      lowered = true;
    }
    // Its frames far from the playhead (past the first round over the
    // frames near it) wait for a play to end: the frames shown go first,
    // and the programs those next meet are linked before they get there.
    if (run->far_from_playhead() && !play_gate().wait_open(cancel)) continue;
    PV_TRY_ASSIGN(bool more, run->step());
    if (run->first_seconds_done() && progress && !told) {
      say_first_seconds_done(progress, !progress->linked);
      told = true;
    }
    if (!more) break;
  }
  report = run->report();
  return ok();
}

Result<RehearsalReport> rehearse(const Scene& scene, const RehearsalOptions& options, const CancelFlag& cancel,
                                 RehearsalProgress* progress) {
  RehearsalReport report;
  const auto began = std::chrono::steady_clock::now();
  const std::uint64_t linked_before = gpu::programs_linked();
  // A device of its own, on a screen of its own: it works beside the preview
  // and the other preparations (gpu::DeviceOptions::own_screen).
  gpu::DeviceOptions device_options{"rehearsal"};
  device_options.own_screen = true;
  PV_TRY_ASSIGN(gpu::Device device, gpu::Device::request(device_options));
  Status done = rehearse_on(device, scene, options, cancel, report, progress);
  device.let_go();
  PV_TRY(std::move(done));
  report.linked = gpu::programs_linked() - linked_before;
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return report;
}

}  // namespace

ProgramRehearsal& ProgramRehearsal::operator=(ProgramRehearsal&& other) noexcept {
  if (this != &other) {
    let_end();
    cancel_ = other.cancel_;
    report_ = std::move(other.report_);
    progress_ = std::move(other.progress_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

bool ProgramRehearsal::start(const Scene& scene, const RehearsalOptions& options) {
  stop();
  cancel_ = CancelFlag();
  report_ = std::make_shared<std::shared_ptr<const RehearsalReport>>();
  progress_ = std::make_shared<RehearsalProgress>();
  auto thread = Thread::spawn("preview-programs", [scene, options, cancel = cancel_, out = report_,
                                                   progress = progress_] {
    prepare_behind_the_frames();
    auto r = rehearse(scene, options, cancel, progress.get());
    // However it ended, nobody waits for its first seconds any more.
    say_first_seconds_done(progress.get());
    progress->ended = true;
    // Its device, textures and recorded frames are freed by now, most often
    // after the editor's trim at rest, and no trim comes while the preview
    // plays: their pages are given back here, or they stay resident in this
    // thread's heap for as long as the process runs.
    heap::give_back_here();
    if (r) {
      *out = std::make_shared<const RehearsalReport>(*r);
    } else {
      palvoro::log::print("player: preparing the preview's programs: %s\n", r.error().to_string().c_str());
    }
  });
  if (!thread) {
    progress_.reset();
    return false;
  }
  thread_ = std::move(*thread);
  return true;
}

bool ProgramRehearsal::wait_first_seconds(std::chrono::milliseconds limit) {
  if (!thread_.joinable() || !progress_) return true;
  std::unique_lock lock(progress_->mutex);
  return progress_->changed.wait_for(lock, limit, [&] { return progress_->first_seconds_done; });
}

bool ProgramRehearsal::first_seconds_kept() const {
  if (!progress_) return false;
  std::lock_guard lock(progress_->mutex);
  return progress_->first_seconds_kept;
}

std::shared_ptr<const RehearsalReport> ProgramRehearsal::wait() {
  thread_.join();
  return report_ ? *report_ : nullptr;
}

void ProgramRehearsal::stop() {
  // Only the holder of the thread cancels: one moved from shares the flag.
  if (!thread_.joinable()) return;
  cancel_.cancel();
  play_gate().wake_all();
  thread_.join();
}

void ProgramRehearsal::let_end() {
  if (!thread_.joinable()) return;
  cancel_.cancel();
  play_gate().wake_all();
  retire::join_later(std::move(thread_));
}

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
  auto thread = Thread::spawn("driver-code", [cancel = cancel_, out = report_, projects = std::move(recent_projects)] {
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
  });
  if (!thread) {
    std::lock_guard lock(opened_project().mutex);
    opened_project().preparing = false;
    return false;
  }
  thread_ = std::move(*thread);
  return true;
}

std::shared_ptr<const RehearsalReport> DriverCodePreparation::wait() {
  thread_.join();
  return report_ ? *report_ : nullptr;
}

void DriverCodePreparation::cancel() {
  if (!thread_.joinable()) return;
  cancel_.cancel();
  // Stopping does not wait for the rest of a frame.
  std::lock_guard lock(opened_project().mutex);
  opened_project().interrupt.cancel();
}

void DriverCodePreparation::stop() {
  cancel();
  thread_.join();
}

void DriverCodePreparation::let_end() {
  cancel();
  retire::join_later(std::move(thread_));
}

namespace {

// How many devices draw a preview's first seconds at once: one for every
// few of the cores this process may use, the preview's own threads, the
// window and the decoders keeping the rest.
std::uint32_t code_shares() { return std::clamp<std::uint32_t>(usable_cores() / 3, 1, 4); }

}  // namespace

std::uint32_t code_preparation_devices() { return code_shares() + 1; }

namespace {

// Past the first second, how far from the playhead the shares draw.
constexpr double kSharedSeconds = 10;

}  // namespace

struct PreviewCodeShares::Progress {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint32_t left = 0;  // shares yet to draw the first seconds
  std::atomic<bool> drew{false};
  // Each share's frames recorded so far (0 before it draws); none once it
  // has ended, drawn or not.
  std::vector<std::optional<std::uint64_t>> frames;
  std::uint32_t undecided = 0;  // shares yet to begin drawing or end
  // The fewest frames any share still drawing has recorded (none: none
  // draws). Under the mutex.
  std::optional<std::uint64_t> covered() const {
    std::optional<std::uint64_t> least;
    for (const auto& f : frames)
      if (f && (!least || *f < *least)) least = f;
    return least;
  }
};

PreviewCodeShares& PreviewCodeShares::operator=(PreviewCodeShares&& other) noexcept {
  if (this != &other) {
    stop();
    cancel_ = other.cancel_;
    programs_ = std::move(other.programs_);
    progress_ = std::move(other.progress_);
    threads_ = std::move(other.threads_);
  }
  return *this;
}

bool PreviewCodeShares::start(const Scene& scene, const RehearsalOptions& options, const ProgramRehearsal& programs) {
  stop();
  if (!programs.progress()) return false;
  cancel_ = CancelFlag();
  programs_ = programs.progress();
  progress_ = std::make_shared<Progress>();
  // Each share's screen of its own wakes its threads for every pass where
  // the process opened none that shade on the drawing thread (a process
  // other than the program, or one without an X display): one share there.
  const std::uint32_t shares = gpu::own_screens_on_the_drawing_thread() > 0 ? code_shares() : 1;
  progress_->left = shares;
  progress_->undecided = shares;
  progress_->frames.assign(shares, std::uint64_t{0});
  auto shared_scene = std::make_shared<const Scene>(scene);
  const gpu::SharedStates states;
  for (std::uint32_t k = 0; k < shares; ++k) {
    RehearsalOptions mine = options;
    mine.shared_states = states;
    mine.span_s = kFirstSeconds + kSharedSeconds;
    auto thread = Thread::spawn("preview-code", [scene = shared_scene, mine, cancel = cancel_, programs = programs_,
                                                 progress = progress_, k] {
      prepare_behind_the_frames();
      bool told = false, decided = false;
      auto say_done = [&] {
        if (told) return;
        told = true;
        {
          std::lock_guard lock(progress->mutex);
          --progress->left;
        }
        progress->changed.notify_all();
      };
      // Where it stands, for the preview's own device following it.
      auto say_frames = [&](std::optional<std::uint64_t> frames) {
        {
          std::lock_guard lock(progress->mutex);
          progress->frames[k] = frames;
          if (!decided) --progress->undecided;
          decided = true;
        }
        progress->changed.notify_all();
      };
      // Begun as soon as the rehearsal links a program, each share asks for
      // a frame's programs just after it: the program store hands out the
      // link in progress rather than linking it again.
      {
        std::unique_lock lock(programs->mutex);
        programs->changed.wait(lock, [&] {
          return programs->first_seconds_done || programs->linked || cancel.is_cancelled();
        });
      }
      // With every program kept from an earlier run, the driver most likely
      // keeps their code too.
      if (cancel.is_cancelled() || !(programs->linked || driver_code_prepared_here())) {
        say_frames(std::nullopt);
        return say_done();
      }
      Status drawn = [&]() -> Status {
        gpu::DeviceOptions device_options{"preview-code"};
        device_options.own_screen = true;
        device_options.shades_corners_only = true;
        PV_TRY_ASSIGN(gpu::Device device, gpu::Device::request(device_options));
        Status done = [&]() -> Status {
          PV_TRY_ASSIGN(std::unique_ptr<RehearsalRun> run, RehearsalRun::start(device, *scene, mine, true));
          progress->drew = true;
          say_frames(0);
          run->stop_when(cancel);
          bool lowered = false;
          while (!cancel.is_cancelled()) {
            PV_TRY_ASSIGN(bool more, run->step());
            say_frames(run->report().frames);
            if (run->first_seconds_done()) say_done();
            // The frames further on give way to the preview.
            if (!lowered && run->far_from_playhead()) {
              lower_priority();
              lowered = true;
            }
            if (!more) break;
          }
          return ok();
        }();
        device.let_go();
        return done;
      }();
      say_frames(std::nullopt);
      say_done();
      heap::give_back_here();
      if (!drawn) palvoro::log::print("player: preparing the preview's driver code: %s\n", drawn.error().to_string().c_str());
    });
    if (!thread) {
      std::lock_guard lock(progress_->mutex);
      progress_->left -= shares - k;
      progress_->undecided -= shares - k;
      for (std::uint32_t j = k; j < shares; ++j) progress_->frames[j].reset();
      break;
    }
    threads_.push_back(std::move(*thread));
  }
  progress_->changed.notify_all();
  return !threads_.empty();
}

bool PreviewCodeShares::wait_first_seconds(std::chrono::milliseconds limit) {
  if (!progress_) return true;
  std::unique_lock lock(progress_->mutex);
  return progress_->changed.wait_for(lock, limit, [&] { return progress_->left == 0; });
}

bool PreviewCodeShares::drew() const { return progress_ && progress_->drew; }

bool PreviewCodeShares::wait_decided(std::chrono::milliseconds limit) {
  if (!progress_) return true;
  std::unique_lock lock(progress_->mutex);
  return progress_->changed.wait_for(lock, limit, [&] { return progress_->undecided == 0; });
}

bool PreviewCodeShares::wait_covers(std::uint64_t frames, std::chrono::milliseconds limit) {
  if (!progress_) return true;
  std::unique_lock lock(progress_->mutex);
  return progress_->changed.wait_for(lock, limit, [&] {
    const auto covered = progress_->covered();
    return !covered || *covered > frames;
  });
}

void PreviewCodeShares::stop() {
  if (threads_.empty()) return;
  cancel_.cancel();
  if (programs_) {
    // A share waiting for the programs wakes to the cancel.
    { std::lock_guard lock(programs_->mutex); }
    programs_->changed.notify_all();
  }
  for (Thread& t : threads_) t.join();
  threads_.clear();
}

PauseHold preview_plays() { return PauseHold(play_gate()); }

bool a_preview_plays() { return play_gate().is_shut(); }

std::uint32_t rehearsals_waiting_for_the_play() { return play_gate().waiting(); }

bool wait_for_rehearsals_waiting(std::uint32_t count, std::chrono::milliseconds limit) {
  return play_gate().wait_for_waiters(count, limit);
}

}  // namespace palvoro::player
