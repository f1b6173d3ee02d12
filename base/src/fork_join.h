#pragma once
// Work split over a few threads and joined where it was asked for: one
// call runs `body(i)` once for every i below `count`, on the calling thread
// and on helpers of its own, each taking the next index as it finishes one,
// and returns when every index is done. The helpers' joins are checked as
// every wait is: the window thread never forks (work it asks for goes
// behind it as a window job, which may fork in its body).

#include <cstddef>
#include <string_view>

#include "base/src/function_ref.h"

namespace palvoro {

// Runs `body(i)` for each i in [0, count): on the calling thread and on up
// to `most - 1` helper threads called "`name`-1", "`name`-2"…, never more
// threads in all than the cores this process may use nor than `count`.
// Where a helper cannot start, the others (the calling thread at least)
// take its share. `body` is called from several threads at once.
void fork_join(std::string_view name, std::size_t count, std::size_t most, FunctionRef<void(std::size_t)> body);

}  // namespace palvoro
