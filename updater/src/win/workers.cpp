/*
 * Keeps a list of threads, each with a flag that its body has returned. spawn adds an entry, reap
 * joins and removes the flagged ones, and join_all waits for the rest.
 */
#include "updater/src/win/workers.h"

#include <cstdio>

namespace palvoro::updater {

Status Workers::spawn(std::string name, std::function<void()> body) {
  // Shared by the thread and its entry, so neither depends on the other's lifetime.
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto t = Thread::spawn(std::move(name), [done, body = std::move(body)] {
    body();
    done->store(true, std::memory_order_release);
  });
  if (!t) return fail(std::move(t.error()));
  entries_.push_back(Entry{std::move(*t), std::move(done)});
  return ok();
}

void Workers::reap() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->done->load(std::memory_order_acquire)) {
      // The flag is already set, so this join waits only for the thread's last steps.
      it->thread.join();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void Workers::join_all() {
  for (auto& e : entries_) e.thread.join();
  entries_.clear();
}

std::size_t Workers::running() {
  reap();
  return entries_.size();
}

void log_line(const std::string& line) {
  std::string l = line;
  l.push_back('\n');
  std::fwrite(l.data(), 1, l.size(), stderr);
  std::fflush(stderr);
}

}  // namespace palvoro::updater
