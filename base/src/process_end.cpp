#include "base/src/process_end.h"

#include "base/src/retire.h"
#include "base/src/waits.h"
#include "base/src/window_jobs.h"
#include "base/src/workers.h"

namespace palvoro::process_end {

bool background_ended_by(std::chrono::steady_clock::time_point deadline) {
  waits::process_ending("the process\u2019s end");
  // Each wait ends at the same bound. A job's end hands its thread to the
  // retiring thread, so the jobs come first.
  const bool jobs = window_jobs::end_by(deadline);
  const bool endings = retire::process().finish_by(deadline);
  const bool workers = workers::finish_by(deadline);
  return jobs && endings && workers;
}

}  // namespace palvoro::process_end
