#pragma once
// Short background tasks of the settings pages (account checks, catalog
// loads, connection tests). Each runs on a thread the process owns: finished
// threads are joined when the next task starts, the rest when the process
// ends, so a page can go away while its tasks still run.

#include <functional>

namespace palvoro::workers {

// False when no thread could be started; the task then never runs.
bool start(std::function<void()> task);

}  // namespace palvoro::workers
