#include "base/src/thread.h"
#include "base/src/waits.h"
#include "base/src/window_first.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace palvoro {

namespace {

// How far background work gives way (of 19); the threads that draw what the
// window shows keep its own priority.
constexpr int kBackgroundNice = 10;
constexpr int kPreparingNice = 8;
// The furthest back a thread goes: it still moves on a busy machine (the
// idle class may wait without end there, holding up whoever waits for what
// it makes, a program it links among them).
constexpr int kLastNice = 19;

// Linux keeps a nice value per thread, and a new thread starts with its
// parent's: the threads this one starts follow.
void give_way(int nice) {
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  const int now = getpriority(PRIO_PROCESS, tid);
  if (now < nice) (void)setpriority(PRIO_PROCESS, tid, nice);
}

// The registry: each thread's full name, kept with the thread itself.
thread_local std::string t_name;
thread_local bool t_named = false;

// Linux keeps at most 15 bytes of a thread's name. Cutting inside a UTF-8
// sequence would leave a broken character in tools like top, so cut before it.
std::string os_name(std::string_view name) {
  constexpr std::size_t kMax = 15;
  if (name.size() <= kMax) return std::string(name);
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

}  // namespace

void set_thread_name(std::string_view name) {
  t_name.assign(name);
  t_named = true;
  pthread_setname_np(pthread_self(), os_name(name).c_str());
}

void give_way_to_the_window() { give_way(kBackgroundNice); }

void prepare_behind_the_frames() { give_way(kPreparingNice); }

void give_way_to_all() { give_way(kLastNice); }

std::string thread_name() {
  if (t_named) return t_name;
  if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) return "main";
  return "<unnamed>";
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    name_ = std::move(other.name_);
    thread_ = std::move(other.thread_);
    ended_ = std::move(other.ended_);
  }
  return *this;
}

void Thread::join() {
  if (!thread_.joinable()) return;
  if (!finished()) waits::check("joining thread \"" + name_ + "\"");
  thread_.join();
}

}  // namespace palvoro
