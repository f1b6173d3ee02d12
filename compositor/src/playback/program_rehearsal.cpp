#include "compositor/src/playback/program_rehearsal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "compositor/src/export/render_context.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/playback/play_clock.h"
#include "gpu/src/gpu.h"

namespace palvoro::player {

namespace {

// A still grey picture of the recording's size in the decoders' form.
struct GreyPicture {
  std::vector<std::uint8_t> bytes;
  compositor::VideoFrame frame;
};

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

// The times a playing preview draws, from `from` to the end, then those
// before it: one a frame of the scene's rate near the playhead, sparser
// beyond.
struct RehearsalTimes {
  std::vector<double> times;
  std::size_t dense = 0;  // how many of them lie near the playhead
};

RehearsalTimes rehearsal_times(const Scene& scene, double from) {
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
  auto add = [&](std::int64_t k) {
    const std::int64_t ahead = k >= first ? k - first : frames - first + k;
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

}  // namespace

namespace {

void say_first_seconds_done(RehearsalProgress* progress) {
  if (!progress) return;
  {
    std::lock_guard lock(progress->mutex);
    progress->first_seconds_done = true;
  }
  progress->changed.notify_all();
}

Status rehearse_on(const gpu::Device& device, const Scene& scene, const RehearsalOptions& options,
                   const CancelFlag& cancel, RehearsalReport& report, RehearsalProgress* progress) {
  PV_TRY_ASSIGN(compositor::Compositor c, compositor::Compositor::create(device, std::max(options.width, 1u),
                                                                        std::max(options.height, 1u)));
  // Pictures that cannot be read are left out, as the preview leaves them.
  (void)exporting::prepare_compositor(c, scene);
  PV_TRY_ASSIGN(gpu::GpuTexture target,
                gpu::create_texture(device, "rehearsal frame", c.output_width(), c.output_height(),
                                    gpu::TextureFormat::Bgra8UnormSrgb,
                                    gpu::texture_usage::kRenderAttachment | gpu::texture_usage::kTextureBinding));
  const auto screen_w = static_cast<std::uint32_t>(std::max(double(scene.video_size.x), 0.0));
  const auto screen_h = static_cast<std::uint32_t>(std::max(double(scene.video_size.y), 0.0));
  const bool has_screen = screen_w >= 2 && screen_h >= 2;
  GreyPicture screen;
  if (has_screen) screen = grey_picture(screen_w, screen_h, options.screen_format);
  std::uint64_t n = 0;
  const RehearsalTimes times = rehearsal_times(scene, options.from_s);
  const std::uint32_t cap = std::max<std::uint32_t>(scene.style.motion_blur.preview_samples, 1);
  auto record = [&](double t) {
    auto held = c.prepare_held_picture(scene, t);
    const compositor::HeldParams params = held ? *held : compositor::HeldParams{};
    auto blocks = c.prepare_frame(scene, t, params);
    if (!blocks) return;
    // Recorded, never submitted: the programs are what is wanted.
    gpu::CommandEncoder encoder = device.create_command_encoder("rehearsal frame");
    (void)c.draw_prepared(*blocks, params, encoder, target.view);
    ++report.frames;
  };
  if (has_screen) PV_TRY(c.upload_frame(compositor::FrameSlot::Screen, screen.frame));
  // The frames as a playing preview draws them, times.times[from, to).
  auto playing = [&](std::size_t from, std::size_t to) -> Status {
    // A preview at rest lets go of what it kept between frames (the
    // backdrop, the kept pictures): its first frames playing draw without.
    c.release_at_rest();
    c.set_motion_blur_samples(std::min(cap, kPlayingSamples));
    c.set_playing_preview(true);
    c.composite_pass().compile_pan_counts(kPlayingSamples);
    c.composite_pass().prepare_every_pan_count(true);
    for (std::size_t i = from; i < to; ++i) {
      if (cancel.is_cancelled()) {
        report.cancelled = true;
        break;
      }
      // The frames near the playhead race the preview to their programs;
      // those far off give way to it.
      if (n == times.dense) lower_priority();
      if (has_screen) {
        // A screen mostly still: its picture changes in a small part most
        // frames and all over now and then, as typing and scrolling do.
        std::optional<compositor::TexelRect> changed;
        if (n % 30 != 0) {
          const auto x0 = static_cast<std::uint32_t>((n * 97) % (screen.frame.width / 2));
          const auto y0 = static_cast<std::uint32_t>((n * 61) % (screen.frame.height / 2));
          changed = compositor::TexelRect{x0, y0, x0 + 64, y0 + 32};
        }
        if (n % 3 != 2) PV_TRY(c.upload_frame(compositor::FrameSlot::Screen, screen.frame, changed));
        if (n == 0) PV_TRY(c.upload_frame(compositor::FrameSlot::Held, screen.frame));
      }
      ++n;
      record(times.times[i]);
    }
    return ok();
  };
  // Play pressed as soon as the preview shows asks for the first seconds'
  // programs before anything else: those come first, then the frame at the
  // playhead with each count a paused preview adapts through, then the rest.
  const auto first_frames = static_cast<std::size_t>(kFirstSeconds * std::max<double>(scene.style.fps, 1));
  const std::size_t first = std::min({times.times.size(), times.dense, first_frames});
  PV_TRY(playing(0, first));
  say_first_seconds_done(progress);
  if (cancel.is_cancelled()) return ok();
  c.release_at_rest();
  c.set_playing_preview(false);
  for (std::uint32_t samples = 1; samples <= cap && !cancel.is_cancelled(); ++samples) {
    c.set_motion_blur_samples(samples);
    record(times.times.empty() ? 0.0 : times.times.front());
  }
  if (cancel.is_cancelled()) {
    report.cancelled = true;
    return ok();
  }
  PV_TRY(playing(first, times.times.size()));
  return ok();
}

Result<RehearsalReport> rehearse(const Scene& scene, const RehearsalOptions& options, const CancelFlag& cancel,
                                 RehearsalProgress* progress) {
  RehearsalReport report;
  const auto began = std::chrono::steady_clock::now();
  const std::uint64_t linked_before = gpu::programs_linked();
  // A device of its own: it shades nothing, so it takes nobody's screen.
  gpu::DeviceOptions device_options{"rehearsal"};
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
    stop();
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
    auto r = rehearse(scene, options, cancel, progress.get());
    // However it ended, nobody waits for its first seconds any more.
    say_first_seconds_done(progress.get());
    // Its device, textures and recorded frames are freed by now, most often
    // after the editor's trim at rest, and no trim comes while the preview
    // plays: their pages are given back here, or they stay resident in this
    // thread's heap for as long as the process runs.
    ::malloc_trim(0);
    if (r) {
      *out = std::make_shared<const RehearsalReport>(*r);
    } else {
      std::fprintf(stderr, "player: preparing the preview's programs: %s\n", r.error().to_string().c_str());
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

std::shared_ptr<const RehearsalReport> ProgramRehearsal::wait() {
  thread_.join();
  return report_ ? *report_ : nullptr;
}

void ProgramRehearsal::stop() {
  // Only the holder of the thread cancels: one moved from shares the flag.
  if (!thread_.joinable()) return;
  cancel_.cancel();
  thread_.join();
}

}  // namespace palvoro::player
