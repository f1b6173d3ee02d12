#include "compositor/src/export/draw_workers.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "base/src/cores.h"
#include "compositor/src/export/render_context.h"
#include "compositor/src/export/source_frames.h"
#include "gpu/src/gpu.h"
#include "gpu/src/shared_context.h"

namespace palvoro::exporting {

namespace {

using Clock = std::chrono::steady_clock;
double seconds_after(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

unsigned draw_workers_for(unsigned cores, unsigned screens) {
  return std::max(cores >= kCoresForEveryScreen ? screens : 1u, 1u);
}

unsigned default_draw_workers() { return draw_workers_for(palvoro::usable_cores(), gpu::drawing_screens()); }

std::uint64_t chunk_frames(std::uint32_t width, std::uint32_t height) {
  // Six frames at 1080p and below, fewer for larger frames (the frames a
  // worker holds ready are kept in memory).
  const double pixels = std::max(double(width) * height, 1.0);
  return static_cast<std::uint64_t>(std::clamp(6.0 * 1920 * 1080 / pixels, 2.0, 6.0));
}

struct DrawWorkers::Worker {
  Receiver<Result<std::vector<std::string>>> setup;
  Receiver<Result<std::vector<std::uint8_t>>> frames;
  // Written by the worker's thread, read once it has ended.
  double decoding = 0, describing = 0, drawing = 0, readback = 0;
  std::uint64_t drawn = 0;
  Thread thread;
};

std::vector<std::uint8_t> DrawWorkers::Spare::take() {
  std::lock_guard lock(mutex);
  if (frames.empty()) return {};
  std::vector<std::uint8_t> bytes = std::move(frames.back());
  frames.pop_back();
  return bytes;
}

void DrawWorkers::Spare::give(std::vector<std::uint8_t> bytes) {
  if (bytes.empty()) return;
  std::lock_guard lock(mutex);
  if (frames.size() < most) frames.push_back(std::move(bytes));
}

void DrawWorkers::recycle(std::vector<std::uint8_t> bytes) { spare_->give(std::move(bytes)); }

DrawWorkers::DrawWorkers(const Scene& scene, const DrawJob& job, WorkerFrameBuilder build) {
  const std::uint64_t run = chunk_frames(job.width, job.height);
  chunk_ = run;
  const std::uint64_t chunks = (job.count + run - 1) / run;
  const unsigned n = static_cast<unsigned>(std::clamp<std::uint64_t>(job.workers, 1, std::max<std::uint64_t>(chunks, 1)));
  // A frame for each worker to read into and one in the writers' hands:
  // more are only kept while the writers fall behind.
  spare_->most = n + 1;
  Spare* spare = spare_.get();
  const std::uint64_t first = job.first;
  const double fps = std::max<std::uint32_t>(job.fps, 1);
  // The recording and the camera are decoded once for all the workers:
  // frame i of the job goes to the worker that draws its run.
  shared_ = std::make_unique<SharedDecode>(
      scene, job.count, [first, fps](std::uint64_t i) { return static_cast<double>(first + i) / fps; },
      [run, n](std::uint64_t i) { return static_cast<unsigned>(i / run % n); }, n);
  SharedDecode* shared = shared_.get();
  for (unsigned k = 0; k < n; ++k) {
    auto worker = std::make_unique<Worker>();
    auto [setup_tx, setup_rx] = bounded_channel<Result<std::vector<std::string>>>(1);
    // A whole run of frames fits, so a worker draws its next run while the
    // one before it is handed over.
    auto [frames_tx, frames_rx] = bounded_channel<Result<std::vector<std::uint8_t>>>(n > 1 ? run : 2);
    worker->setup = std::move(setup_rx);
    worker->frames = std::move(frames_rx);
    Worker* w = worker.get();
    // This worker's frames: the runs k, k + n, ... below count.
    std::uint64_t mine = 0;
    for (std::uint64_t c = k; c < chunks; c += n) mine += std::min(run, job.count - c * run);
    auto body = [w, &scene, job, build, k, n, mine, run, spare, shared, setup_tx = std::move(setup_tx),
                 frames_tx = std::move(frames_tx)]() mutable {
      // The device goes with the compositor on it; nothing is left current
      // on this thread.
      struct LetGo {
        ~LetGo() { gpu::release_current_context(); }
      } let_go;
      // However the worker ends, the shared decoder no longer waits on it.
      struct Leave {
        SharedDecode* shared;
        unsigned k;
        ~Leave() { shared->leave(k); }
      } leave{shared, k};
      // Each worker on a drawing screen of its own where the process has
      // several.
      auto made = compositor_with_own_device(job.width, job.height, k);
      if (!made) {
        (void)setup_tx.send(fail(std::move(made.error())));
        return;
      }
      compositor::Compositor& comp = *made;
      // Fonts, slide pictures and keycaps get ready while the rest is set up.
      comp.warm_up(scene);
      auto warnings = prepare_compositor(comp, scene);
      const bool set_up = warnings.has_value();
      comp.set_motion_blur_samples(std::max<std::uint32_t>(scene.style.motion_blur.export_samples, 1));
      comp.composite_pass().compile_pan_counts(compositor::CompositePass::kEveryPanCount);
      if (!setup_tx.send(std::move(warnings)) || !set_up) return;

      SourceFrames sources(scene, decode_mode(comp));
      sources.set_blend(true);
      const std::uint64_t first = job.first;
      const double fps = std::max<std::uint32_t>(job.fps, 1);
      // The j-th frame of this worker: frame j % run of its run j / run.
      auto time_of = [first, fps, k, n, run](std::uint64_t j) {
        return static_cast<double>(first + (k + j / run * n) * run + j % run) / fps;
      };
      // A worker whose device takes pictures in another form than the
      // shared decoder gives decodes its frames for itself.
      const bool own = !shared->start(decode_mode(comp));
      if (own) shared->leave(k);
      std::optional<DecodeAhead> ahead;
      if (own) ahead.emplace(sources, scene, mine, time_of);
      const bool supersample = scene.style.output.supersample;
      std::vector<std::uint8_t> previous;
      auto send = [&](Result<std::vector<std::uint8_t>> r) { return frames_tx.send(std::move(r)); };
      // The frame still being read back comes out before a failure, so the
      // failure arrives in the place of the frame that failed.
      auto stop_with = [&](Error e) {
        std::vector<std::uint8_t> last;
        if (auto got = comp.finish_frames(last); got && *got && !send(std::move(last))) return;
        (void)send(fail(std::move(e)));
      };
      for (std::uint64_t j = 0; j < mine; ++j) {
        const double t = time_of(j);
        auto t0 = Clock::now();
        auto pictures = ahead ? ahead->next() : shared->next(k);
        if (!pictures) return stop_with(std::move(pictures.error()));
        if (auto up = sources.upload(comp, std::move(*pictures)); !up) return stop_with(std::move(up.error()));
        w->decoding += seconds_after(t0);
        t0 = Clock::now();
        auto blocks = build(comp, scene, t);
        w->describing += seconds_after(t0);
        if (!blocks) return stop_with(std::move(blocks.error()));
        t0 = Clock::now();
        // A frame like the one before it in the movie is handed over as a
        // repeat (no bytes): only within a run is that frame this worker's.
        const bool may_repeat = j > 0 && (n == 1 || j % run != 0);
        bool repeated = false;
        previous = spare->take();
        auto got = comp.submit_frame(*blocks, previous, supersample, may_repeat ? &repeated : nullptr);
        w->drawing += seconds_after(t0);
        if (!got) return stop_with(std::move(got.error()));
        ++w->drawn;
        // The readback runs one frame behind the drawing.
        if (*got && !send(std::move(previous))) return;
        previous = {};
        if (repeated && !send(std::vector<std::uint8_t>{})) return;
      }
      const auto t0 = Clock::now();
      std::vector<std::uint8_t> last;
      auto got = comp.finish_frames(last);
      w->drawing += seconds_after(t0);
      w->readback = comp.counters().readback_seconds;
      if (!got) {
        (void)send(fail(std::move(got.error())));
      } else if (*got) {
        (void)send(std::move(last));
      }
    };
    auto started = Thread::spawn(fmt::format("export draw {}", k), std::move(body));
    if (!started) {
      // Without this worker the frames it would draw never come: the first
      // one it owns fails the export.
      auto [tx, rx] = bounded_channel<Result<std::vector<std::uint8_t>>>(1);
      (void)tx.send(fail(std::move(started.error())));
      worker->frames = std::move(rx);
      auto [stx, srx] = bounded_channel<Result<std::vector<std::string>>>(1);
      (void)stx.send(std::vector<std::string>{});
      worker->setup = std::move(srx);
    } else {
      worker->thread = std::move(*started);
    }
    workers_.push_back(std::move(worker));
  }
}

DrawWorkers::~DrawWorkers() { stop(); }

Result<std::vector<std::string>> DrawWorkers::ready() {
  std::optional<std::vector<std::string>> warnings;
  for (auto& w : workers_) {
    auto got = w->setup.receive();
    if (!got) return fail("a drawing worker stopped before its compositor was ready");
    if (!*got) return fail(std::move(got->error()));
    if (!warnings) warnings = std::move(**got);
  }
  return warnings.value_or(std::vector<std::string>{});
}

Result<std::vector<std::uint8_t>> DrawWorkers::next() {
  if (failed_ || workers_.empty()) return fail("the drawing stopped");
  Worker& w = *workers_[next_ / chunk_ % workers_.size()];
  auto got = w.frames.receive();
  if (!got) {
    failed_ = true;
    return fail("a drawing worker stopped before its last frame");
  }
  if (!*got) failed_ = true;
  ++next_;
  return std::move(*got);
}

void DrawWorkers::stop() {
  for (auto& w : workers_) {
    // A worker waiting to hand a frame over sees the channel close.
    w->frames.reset();
    w->setup.reset();
  }
  for (auto& w : workers_) w->thread.join();
  // Its consumers are gone: the decoder's thread stops at its next frame.
  shared_.reset();
}

ExportStageTimes DrawWorkers::stages() const {
  ExportStageTimes s;
  std::uint64_t drawn = 0;
  for (const auto& w : workers_) {
    s.decode_ms += w->decoding;
    s.describe_ms += w->describing;
    s.draw_ms += w->drawing - w->readback;
    s.readback_ms += w->readback;
    drawn += w->drawn;
  }
  const double per = static_cast<double>(std::max<std::uint64_t>(drawn, 1));
  s.decode_ms *= 1000 / per;
  s.describe_ms *= 1000 / per;
  s.draw_ms *= 1000 / per;
  s.readback_ms *= 1000 / per;
  return s;
}

}  // namespace palvoro::exporting
