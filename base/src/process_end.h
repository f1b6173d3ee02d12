#pragma once
// The end of a process that runs work behind its window: nothing of ours
// may still run while the process's statics go, since a job touches statics
// of its own (a kept list, a thread pool) and of the libraries it calls (the
// driver's compiler). The program's quit keeps the person's work first and
// ends here; a test program ends here once its cases have run.

#include <chrono>

namespace palvoro::process_end {

// Every job behind the window that may stop is told to, and the jobs of
// every set, the endings handed to the retiring thread and the process's
// workers get until `deadline`. True when none of them runs any more: the
// statics may then go. Otherwise the process must end at once, its statics
// left as they are under the jobs still inside a step that cannot be
// interrupted (flushed, then `std::_Exit`).
bool background_ended_by(std::chrono::steady_clock::time_point deadline);

}  // namespace palvoro::process_end
