#include "compositor/src/export/draw_workers.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "base/src/cores.h"
#include "compositor/src/export/render_context.h"
#include "compositor/src/export/source_frames.h"
#include "gpu/src/gpu.h"
#include "gpu/src/shared_context.h"

namespace palvoro::exporting {

namespace {

using Clock = std::chrono::steady_clock;
double seconds_after(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

using SetupResult = Result<std::vector<std::string>>;
using FrameResult = Result<std::vector<std::uint8_t>>;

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
  Receiver<SetupResult> setup;
  Receiver<FrameResult> frames;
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

namespace {

// A run of frames a worker took: its frames of the job and their decoded
// pictures (none: the worker decodes for itself), or why it has none.
struct TakenRun {
  std::uint64_t index = 0, first = 0, count = 0;
  std::optional<Receiver<Result<ShownPictures>>> pictures;
  std::optional<Error> failure;
};

// What one worker's thread does: sets its compositor up, then takes run
// after run until none is left, drawing each with the readback one frame
// behind.
class WorkerBody {
 public:
  struct Shared {
    const Scene* scene = nullptr;
    const DrawJob* job = nullptr;
    const WorkerFrameBuilder* build = nullptr;
    DrawWorkers::Runs* runs = nullptr;
    DrawWorkers::Spare* spare = nullptr;
    CancelFlag stopping;
  };

  WorkerBody(DrawWorkers::Worker& w, unsigned k, Shared shared, Sender<unsigned> takers, Sender<SetupResult> setup,
             Sender<FrameResult> frames)
      : w_(w), k_(k), s_(std::move(shared)), takers_(std::move(takers)), setup_(std::move(setup)),
        frames_(std::move(frames)) {}

  void run() {
    if (set_up()) {
      while (auto taken = take()) {
        if (!draw(*taken)) break;
      }
      if (!stopped()) finish();
    }
    // The frame loop learns that no run more comes from this worker.
    takers_.reset();
    // The device goes with the compositor on it; nothing is left current
    // on this thread.
    comp_.reset();
    gpu::release_current_context();
  }

 private:
  bool stopped() const { return s_.job->cancel.is_cancelled() || s_.stopping.is_cancelled(); }
  bool send(FrameResult r) { return frames_.send(std::move(r)); }

  bool set_up() {
    const Scene& scene = *s_.scene;
    // On a screen of its own at the export's priority where the process
    // can have one, else on drawing screen k.
    auto made = compositor_for_export_worker(s_.job->width, s_.job->height, k_);
    if (!made) {
      (void)setup_.send(fail(std::move(made.error())));
      return false;
    }
    comp_.emplace(std::move(*made));
    compositor::Compositor& comp = *comp_;
    comp.device().stop_waits_when(s_.job->cancel);
    comp.device().stop_waits_when(s_.stopping);
    // Fonts, slide pictures and keycaps get ready while the rest is set up.
    comp.warm_up(scene);
    auto warnings = prepare_compositor(comp, scene);
    const bool set_up = warnings.has_value();
    comp.set_motion_blur_samples(std::max<std::uint32_t>(scene.style.motion_blur.export_samples, 1));
    comp.composite_pass().compile_pan_counts(compositor::CompositePass::kEveryPanCount);
    if (!setup_.send(std::move(warnings)) || !set_up) return false;
    sources_.emplace(scene, decode_mode(comp));
    sources_->set_blend(true);
    // A worker whose device takes pictures in another form than the
    // shared decoder gives decodes its frames for itself.
    own_ = !s_.runs->shared->start(decode_mode(comp));
    return true;
  }

  // The next run, in order; none when every run is taken or the worker
  // should stop. The frame loop hears who took it before its frames come.
  std::optional<TakenRun> take() {
    if (stopped()) return std::nullopt;
    DrawWorkers::Runs& runs = *s_.runs;
    std::lock_guard lock(runs.mutex);
    if (runs.next >= runs.count) return std::nullopt;
    TakenRun taken;
    taken.index = runs.next++;
    taken.first = taken.index * runs.length;
    taken.count = std::min(runs.length, s_.job->count - taken.first);
    if (!takers_.send(k_)) return std::nullopt;
    auto decoded = runs.shared->take();
    if (!decoded) {
      taken.failure = std::move(decoded.error());
    } else if (decoded->index != taken.index) {
      taken.failure = Error(fmt::format("the decoder handed out run {} for run {}", decoded->index, taken.index));
    } else if (!own_) {
      taken.pictures = std::move(decoded->frames);
    }
    return taken;
  }

  // The frame still being read back comes out before a failure, so the
  // failure arrives in the place of the frame that failed.
  void stop_with(Error e) {
    std::vector<std::uint8_t> last;
    if (auto got = comp_->finish_frames(last); got && *got && !send(std::move(last))) return;
    (void)send(fail(std::move(e)));
  }

  // Brings frame i's pictures into the compositor.
  Status supply(TakenRun& taken, double t) {
    if (!taken.pictures) return sources_->supply(*comp_, *s_.scene, t).map([](bool) {});
    auto shown = taken.pictures->receive();
    if (!shown) return fail("the decoder stopped before the last frame");
    if (!*shown) return fail(std::move(shown->error()));
    return sources_->upload(*comp_, picker_.pick(*s_.scene, t, std::move(**shown))).map([](bool) {});
  }

  bool draw(TakenRun& taken) {
    if (s_.job->on_run) s_.job->on_run(taken.index);
    if (taken.failure) {
      stop_with(std::move(*taken.failure));
      return false;
    }
    const double fps = std::max<std::uint32_t>(s_.job->fps, 1);
    const bool supersample = s_.scene->style.output.supersample;
    for (std::uint64_t i = taken.first; i < taken.first + taken.count; ++i) {
      if (stopped()) return false;
      const double t = static_cast<double>(s_.job->first + i) / fps;
      auto t0 = Clock::now();
      if (Status up = supply(taken, t); !up) {
        stop_with(std::move(up.error()));
        return false;
      }
      w_.decoding += seconds_after(t0);
      t0 = Clock::now();
      auto blocks = (*s_.build)(*comp_, *s_.scene, t);
      w_.describing += seconds_after(t0);
      if (!blocks) {
        stop_with(std::move(blocks.error()));
        return false;
      }
      t0 = Clock::now();
      // A frame like the one before it in the movie is handed over as a
      // repeat (no bytes): only where that frame is this worker's own.
      const bool may_repeat = last_drawn_ && *last_drawn_ + 1 == i;
      last_drawn_ = i;
      bool repeated = false;
      std::vector<std::uint8_t> previous = s_.spare->take();
      auto got = comp_->submit_frame(*blocks, previous, supersample, may_repeat ? &repeated : nullptr);
      w_.drawing += seconds_after(t0);
      if (!got) {
        stop_with(std::move(got.error()));
        return false;
      }
      ++w_.drawn;
      // The readback runs one frame behind the drawing.
      if (*got && !send(std::move(previous))) return false;
      if (repeated && !send(std::vector<std::uint8_t>{})) return false;
    }
    return true;
  }

  void finish() {
    const auto t0 = Clock::now();
    std::vector<std::uint8_t> last;
    auto got = comp_->finish_frames(last);
    w_.drawing += seconds_after(t0);
    w_.readback = comp_->counters().readback_seconds;
    if (!got) {
      (void)send(fail(std::move(got.error())));
    } else if (*got) {
      (void)send(std::move(last));
    }
  }

  DrawWorkers::Worker& w_;
  unsigned k_;
  Shared s_;
  Sender<unsigned> takers_;
  Sender<SetupResult> setup_;
  Sender<FrameResult> frames_;
  std::optional<compositor::Compositor> comp_;
  std::optional<SourceFrames> sources_;
  PicturePicker picker_;
  bool own_ = false;
  std::optional<std::uint64_t> last_drawn_;
};

}  // namespace

DrawWorkers::DrawWorkers(const Scene& scene, const DrawJob& job, WorkerFrameBuilder build) : count_(job.count) {
  const std::uint64_t run = chunk_frames(job.width, job.height);
  const std::uint64_t chunks = (job.count + run - 1) / run;
  const unsigned n = static_cast<unsigned>(std::clamp<std::uint64_t>(job.workers, 1, std::max<std::uint64_t>(chunks, 1)));
  // A frame for each worker to read into and one in the writers' hands:
  // more are only kept while the writers fall behind.
  spare_->most = n + 1;
  const std::uint64_t first = job.first;
  const double fps = std::max<std::uint32_t>(job.fps, 1);
  // The recording and the camera are decoded once for all the workers, a
  // run at a time, for whichever worker takes it.
  shared_ = std::make_unique<SharedDecode>(scene, job.count, run,
                                           [first, fps](std::uint64_t i) { return static_cast<double>(first + i) / fps; });
  runs_->count = chunks;
  runs_->length = run;
  runs_->shared = shared_.get();
  auto [takers_tx, takers_rx] = channel<unsigned>();
  takers_ = std::move(takers_rx);
  WorkerBody::Shared shared{&scene, nullptr, nullptr, runs_.get(), spare_.get(), stopping_};
  // The job and the builder live in the threads' own copies.
  auto job_copy = std::make_shared<const DrawJob>(job);
  auto build_copy = std::make_shared<const WorkerFrameBuilder>(std::move(build));
  for (unsigned k = 0; k < n; ++k) {
    auto worker = std::make_unique<Worker>();
    auto [setup_tx, setup_rx] = bounded_channel<SetupResult>(1);
    // A whole run of frames fits, so a worker draws its next run while the
    // one before it is handed over.
    auto [frames_tx, frames_rx] = bounded_channel<FrameResult>(n > 1 ? run : 2);
    worker->setup = std::move(setup_rx);
    worker->frames = std::move(frames_rx);
    Worker* w = worker.get();
    auto body = [w, k, shared, job_copy, build_copy, takers = takers_tx, setup = std::move(setup_tx),
                 frames = std::move(frames_tx)]() mutable {
      WorkerBody::Shared mine = shared;
      mine.job = job_copy.get();
      mine.build = build_copy.get();
      WorkerBody(*w, k, mine, std::move(takers), std::move(setup), std::move(frames)).run();
    };
    auto started = Thread::spawn(fmt::format("export draw {}", k), std::move(body));
    if (!started) {
      // A worker that never ran fails the export before its first frame.
      auto [stx, srx] = bounded_channel<SetupResult>(1);
      (void)stx.send(fail(std::move(started.error()).context("starting a drawing worker")));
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
  auto stopped = [this] {
    failed_ = true;
    return fail("a drawing worker stopped before its last frame");
  };
  if (left_in_run_ == 0) {
    // The run of this frame: its worker is known once one took it.
    auto taker = takers_.receive();
    if (!taker || *taker >= workers_.size()) return stopped();
    drawing_ = *taker;
    left_in_run_ = std::min(runs_->length, count_ - std::min(next_, count_));
  }
  auto got = workers_[drawing_]->frames.receive();
  if (!got) return stopped();
  if (!*got) failed_ = true;
  --left_in_run_;
  ++next_;
  return std::move(*got);
}

void DrawWorkers::stop() {
  // A worker waiting for its device's work, or between two frames, stops.
  stopping_.cancel();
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
