#include "editor/src/sheets/estimate_worker.h"

#include <utility>

namespace palvoro::export_sheet {

void measure_screen(const Scene& scene, const exporting::ExportSettings& settings,
                    exporting::StretchMeasures& measures, const exporting::MeasureProgress& progress) {
  (void)measures.measure(settings, scene, true, progress);
}

ScreenWorker::ScreenWorker() = default;

ScreenWorker::~ScreenWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.reset();
  }
  asked_.notify_all();
  thread_.join();
}

Status ScreenWorker::ask(ScreenJob job) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(job);
  }
  asked_.notify_all();
  if (thread_.joinable()) return {};
  auto started = Thread::spawn("gif-estimate", [this] { run(); });
  if (!started) {
    std::lock_guard lock(mutex_);
    waiting_.reset();
    return tl::unexpected(started.error());
  }
  thread_ = std::move(*started);
  return {};
}

void ScreenWorker::drop_waiting() {
  std::lock_guard lock(mutex_);
  waiting_.reset();
}

std::optional<double> ScreenWorker::progress(std::uint64_t ticket) const {
  if (ticket == 0 || running_.load() != ticket) return std::nullopt;
  return done_.load();
}

std::optional<ScreenAnswer> ScreenWorker::take() {
  auto got = answers_.receiver.try_receive();
  if (!got) return std::nullopt;
  return std::move(*got);
}

void ScreenWorker::run() {
  for (;;) {
    ScreenJob job;
    {
      std::unique_lock lock(mutex_);
      asked_.wait(lock, [&] { return stopping_ || waiting_.has_value(); });
      if (stopping_) return;
      job = std::move(*waiting_);
      waiting_.reset();
    }
    done_ = 0;
    running_ = job.ticket;
    // The window is woken as the measure comes on by a twentieth at least.
    double told = 0;
    const auto progress = [&](double done) {
      done_ = done;
      if (done - told >= 0.05 && job.wake) {
        told = done;
        job.wake();
      }
    };
    if (job.scene && job.measure) job.measure(*job.scene, job.settings, job.measures, progress);
    running_ = 0;
    {
      // Nobody reads the answer of a sheet that is going away.
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    answers_.sender.send(ScreenAnswer{job.ticket, std::move(job.measures)});
    if (job.wake) job.wake();
  }
}

}  // namespace palvoro::export_sheet
