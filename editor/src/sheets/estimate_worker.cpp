#include "editor/src/sheets/estimate_worker.h"

#include <utility>

namespace palvoro::export_sheet {

void measure_screen(const Scene& scene, const exporting::ExportSettings& settings,
                    exporting::StretchMeasures& measures, const exporting::MeasureProgress& progress) {
  (void)measures.measure(settings, scene, true, progress);
}

std::optional<double> ScreenProgress::of(std::uint64_t ticket) const {
  if (ticket == 0 || running_.load() != ticket) return std::nullopt;
  return done_.load();
}

ScreenAnswer measure_job(ScreenJob job, ScreenProgress& progress, const std::function<void()>& wake) {
  progress.done_ = 0;
  progress.running_ = job.ticket;
  double told = 0;
  const auto tell = [&](double done) {
    progress.done_ = done;
    if (done - told >= 0.05 && wake) {
      told = done;
      wake();
    }
  };
  if (job.scene && job.measure) job.measure(*job.scene, job.settings, job.measures, tell);
  progress.running_ = 0;
  return ScreenAnswer{job.ticket, std::move(job.measures)};
}

}  // namespace palvoro::export_sheet
