/*
 * Shares indices out through one atomic counter, which the caller and its helper threads all draw
 * from until it reaches `count`.
 */
#include "base/src/fork_join.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "base/src/cores.h"
#include "base/src/thread.h"

namespace palvoro {

void fork_join(std::string_view name, std::size_t count, std::size_t most, FunctionRef<void(std::size_t)> body) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  const auto take_indices = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) body(i);
  };
  // A `most` of 0 counts as 1, which stands for the calling thread.
  const std::size_t threads = std::min({count, std::max<std::size_t>(most, 1), std::size_t(usable_cores())});
  std::vector<Thread> helpers;
  helpers.reserve(threads - 1);
  for (std::size_t k = 1; k < threads; ++k) {
    if (auto t = Thread::spawn(std::string(name) + "-" + std::to_string(k), take_indices)) {
      helpers.push_back(std::move(*t));
    }
  }
  take_indices();
  // The helpers use `next` and `body` by reference, so they must end before this returns.
  for (Thread& t : helpers) t.join();
}

}  // namespace palvoro
