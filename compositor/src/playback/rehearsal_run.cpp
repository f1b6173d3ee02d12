#include "compositor/src/playback/program_rehearsal.h"

#include "compositor/src/playback/rehearsal_shared.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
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

using rehearsal::kFirstSeconds;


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
  // The playing frames' features whose second frame in the same place (its
  // backdrop kept) has been recorded too.
  std::set<std::uint64_t> backdrops_kept;
  // Submissions left at a program not made yet, as the step began, and
  // whether the step left its frame so.
  std::uint64_t left_unlinked = 0;
  bool waits_for_programs = false;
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

bool RehearsalRun::waits_for_programs() const { return parts_->waits_for_programs; }
bool RehearsalRun::first_seconds_done() const { return parts_->phase != Parts::Phase::FirstSeconds; }
bool RehearsalRun::done() const { return parts_->phase == Parts::Phase::Done; }
bool RehearsalRun::far_from_playhead() const {
  const Parts& p = *parts_;
  return p.phase == Parts::Phase::Rest && (p.round > 0 || p.next >= p.times.dense);
}

Status RehearsalRun::prepare_first() {
  Parts& p = *parts_;
  if (p.times.times.empty() || !p.c) return ok();
  compositor::Compositor& c = *p.c;
  // As the first step's paused frame is made.
  c.set_playing_preview(false);
  c.set_motion_blur_samples(p.cap);
  const double t = p.times.times.front();
  auto held = c.prepare_held_picture(p.scene, t);
  auto blocks = c.prepare_frame(p.scene, t, held ? *held : compositor::HeldParams{});
  if (!blocks) return fail(std::move(blocks.error()));
  return ok();
}

std::optional<double> RehearsalRun::next_time() const {
  const Parts& p = *parts_;
  if (p.phase == Parts::Phase::Done || p.times.times.empty()) return std::nullopt;
  // The paused frame, and the frames of Play pressed on it, are the
  // playhead's; past the last time, the step only ends the round.
  if (p.phase == Parts::Phase::Paused || !p.pressed || p.next >= p.times.times.size()) return p.times.times.front();
  return p.times.times[p.next];
}

bool RehearsalRun::left_unlinked() {
  Parts& p = *parts_;
  if (gpu::submits_left_unlinked(*p.device) == p.left_unlinked) return false;
  p.waits_for_programs = true;
  return true;
}

bool RehearsalRun::record(double t) {
  Parts& p = *parts_;
  compositor::Compositor& c = *p.c;
  // Asked to give way before it began: nothing of it is made.
  if (p.give_way && p.give_way->is_cancelled()) return false;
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
  if (left_unlinked()) return false;
  ++report_.frames;
  if (p.after_frame) p.after_frame();
  return true;
}

void RehearsalRun::record_press_on_paused() {
  Parts& p = *parts_;
  compositor::Compositor& c = *p.c;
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
    return;
  }
  // A step of their own: a device following the shares of the driver's
  // code by their counts goes over them as soon as the shares have,
  // not once they have drawn the first frame from rest too.
  p.pressed = true;
}

Status RehearsalRun::record_playing(std::size_t from, std::size_t to, bool last_phase) {
  Parts& p = *parts_;
  compositor::Compositor& c = *p.c;
  if (!p.phase_begun && !p.pressed && !p.times.times.empty()) {
    record_press_on_paused();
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
      p.phase = last_phase ? Parts::Phase::Done : Parts::Phase::Paused;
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
  if (!record_backdrop_kept(p.times.times[p.next])) return ok();
  ++p.n;
  ++p.in_round;
  ++p.next;
  return ok();
}

bool RehearsalRun::record_backdrop_kept(double t) {
  Parts& p = *parts_;
  // A playing frame drawn again where the one before stood (a pan or a
  // zoom's arrival held in place while the picture changes) reads the
  // backdrop layer the first one left out, in programs of their own: the
  // frame again, once for each kind of frame that meets it.
  const std::optional<std::uint64_t> left_out = p.c->composite_pass().take_backdrop_left_out();
  if (!left_out || !p.backdrops_kept.insert(*left_out).second) return true;
  if (!record(t)) return false;
  ++report_.backdrops_kept;
  return true;
}

void RehearsalRun::record_paused() {
  Parts& p = *parts_;
  compositor::Compositor& c = *p.c;
  if (!p.phase_begun) {
    c.release_at_rest();
    c.set_playing_preview(false);
    p.phase_begun = true;
    p.next = 1;
  }
  if (p.next > p.cap) {
    p.phase = Parts::Phase::Rest;
    p.phase_begun = false;
    p.next = p.first;
    return;
  }
  c.set_motion_blur_samples(static_cast<std::uint32_t>(p.next));
  if (record(p.times.times.empty() ? 0.0 : p.times.times.front())) ++p.next;
}

Result<bool> RehearsalRun::step() {
  Parts& p = *parts_;
  using Phase = Parts::Phase;
  p.waits_for_programs = false;
  // Work submitted from here on (the frame's own draws, its pictures'
  // conversions) that stops at a program nobody has made yet leaves the
  // frame to be recorded again.
  p.left_unlinked = gpu::submits_left_unlinked(*p.device);
  switch (p.phase) {
    case Phase::FirstSeconds: PV_TRY(record_playing(0, p.first, false)); break;
    case Phase::Paused: record_paused(); break;
    case Phase::Rest: PV_TRY(record_playing(p.first, p.times.times.size(), true)); break;
    case Phase::Done: break;
  }
  if (p.phase == Phase::Done) {
    // What the run made goes at once; its report stays.
    p.c.reset();
    p.target = {};
  }
  return p.phase != Phase::Done;
}

}  // namespace palvoro::player
