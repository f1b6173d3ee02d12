#include "compositor/src/export/draw_workers.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "compositor/src/export/render_context.h"
#include "compositor/src/export/source_frames.h"

namespace palvoro::exporting {

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

unsigned default_draw_workers(std::uint32_t width, std::uint32_t height) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  unsigned n = std::clamp(cores / 4, 1u, 3u);
  const std::uint64_t pixels = std::uint64_t(width) * height;
  if (pixels > 1920ull * 1080ull) n = std::min(n, 2u);
  if (pixels > 3840ull * 2160ull) n = 1;
  return n;
}

struct DrawWorkers::Worker {
  Receiver<Result<std::vector<std::string>>> setup;
  Receiver<Result<std::vector<std::uint8_t>>> frames;
  // Written by the worker's thread, read once it has ended.
  double decoding = 0, describing = 0, drawing = 0;
  std::uint64_t drawn = 0;
  Thread thread;
};

DrawWorkers::DrawWorkers(const Scene& scene, const DrawJob& job, WorkerFrameBuilder build) {
  const unsigned n = static_cast<unsigned>(std::clamp<std::uint64_t>(job.workers, 1, std::max<std::uint64_t>(job.count, 1)));
  for (unsigned k = 0; k < n; ++k) {
    auto worker = std::make_unique<Worker>();
    auto [setup_tx, setup_rx] = bounded_channel<Result<std::vector<std::string>>>(1);
    auto [frames_tx, frames_rx] = bounded_channel<Result<std::vector<std::uint8_t>>>(2);
    worker->setup = std::move(setup_rx);
    worker->frames = std::move(frames_rx);
    Worker* w = worker.get();
    // This worker's frames: k, k + n, ... below count.
    const std::uint64_t mine = job.count > k ? (job.count - k + n - 1) / n : 0;
    auto body = [w, &scene, job, build, k, n, mine, setup_tx = std::move(setup_tx),
                 frames_tx = std::move(frames_tx)]() mutable {
      auto made = compositor_with_own_device(job.width, job.height);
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
      if (!setup_tx.send(std::move(warnings)) || !set_up) return;

      SourceFrames sources(scene, decode_mode(comp));
      sources.set_blend(true);
      const std::uint64_t first = job.first;
      const double fps = std::max<std::uint32_t>(job.fps, 1);
      auto time_of = [first, fps, k, n](std::uint64_t j) { return static_cast<double>(first + k + j * n) / fps; };
      DecodeAhead ahead(sources, scene, mine, time_of);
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
        auto pictures = ahead.next();
        if (!pictures) return stop_with(std::move(pictures.error()));
        if (auto up = sources.upload(comp, std::move(*pictures)); !up) return stop_with(std::move(up.error()));
        w->decoding += seconds_since(t0);
        t0 = Clock::now();
        auto blocks = build(comp, scene, t);
        w->describing += seconds_since(t0);
        if (!blocks) return stop_with(std::move(blocks.error()));
        t0 = Clock::now();
        auto got = comp.submit_frame(*blocks, previous, supersample);
        w->drawing += seconds_since(t0);
        if (!got) return stop_with(std::move(got.error()));
        ++w->drawn;
        // The readback runs one frame behind the drawing.
        if (*got && !send(std::move(previous))) return;
        previous = {};
      }
      const auto t0 = Clock::now();
      std::vector<std::uint8_t> last;
      auto got = comp.finish_frames(last);
      w->drawing += seconds_since(t0);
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
  Worker& w = *workers_[next_ % workers_.size()];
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
}

ExportStageTimes DrawWorkers::stages() const {
  ExportStageTimes s;
  std::uint64_t drawn = 0;
  for (const auto& w : workers_) {
    s.decode_ms += w->decoding;
    s.describe_ms += w->describing;
    s.draw_ms += w->drawing;
    drawn += w->drawn;
  }
  const double per = static_cast<double>(std::max<std::uint64_t>(drawn, 1));
  s.decode_ms *= 1000 / per;
  s.describe_ms *= 1000 / per;
  s.draw_ms *= 1000 / per;
  return s;
}

}  // namespace palvoro::exporting
