#pragma once
// Named threads. Every background activity runs on one: the OS learns the
// name (cut to what the OS allows) and our own registry keeps the full name
// for logs and crash reports. A `Thread` is joined when it is destroyed; it is
// never detached.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/src/error.h"

namespace palvoro {

// Names the calling thread: the full name for `thread_name`, and the OS name
// cut to 15 bytes at a character boundary.
void set_thread_name(std::string_view name);

// The full name of the calling thread: the name it was given, "main" for the
// process's main thread, else "<unnamed>".
std::string thread_name();

// Lets the calling thread, and the threads it starts from now on, give way
// to the rest of the program when the processor is short (a nice value of
// 10 for this thread alone): for long work in the background, such as an
// export, so that the window keeps answering. It cannot be undone.
void give_way_to_the_window();

class Thread {
 public:
  Thread() = default;
  Thread(Thread&&) noexcept = default;
  // Joins the thread this one held before taking over the other.
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() { join(); }

  // Starts `body` on a new thread called `name`. Fails when the system cannot
  // start a thread, or when `body` is an empty std::function (calling it on
  // the new thread would end the process).
  template <class F>
  static Result<Thread> spawn(std::string name, F&& body);

  // Waits for the thread to end; does nothing when there is none. On the
  // window thread a join of a thread still running is a fault (see
  // base/src/waits.h); one that has finished is not a wait.
  void join();
  bool joinable() const { return thread_.joinable(); }
  // The thread's job has returned (or there is none): a join now does not
  // wait.
  bool finished() const { return !thread_.joinable() || (ended_ && ended_->load(std::memory_order_acquire)); }
  const std::string& name() const { return name_; }
  // The calling thread is this one.
  bool is_current() const { return thread_.joinable() && thread_.get_id() == std::this_thread::get_id(); }

 private:
  std::string name_;
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> ended_;
};

namespace thread_detail {
template <class T>
struct is_std_function : std::false_type {};
template <class R, class... A>
struct is_std_function<std::function<R(A...)>> : std::true_type {};
}  // namespace thread_detail

template <class F>
Result<Thread> Thread::spawn(std::string name, F&& body) {
  if constexpr (thread_detail::is_std_function<std::decay_t<F>>::value) {
    if (!body) return fail("no job for thread " + name, ErrorKind::InvalidInput);
  }
  Thread t;
  t.name_ = name;
  t.ended_ = std::make_shared<std::atomic<bool>>(false);
  try {
    t.thread_ = std::thread([name = std::move(name), body = std::forward<F>(body), ended = t.ended_]() mutable {
      set_thread_name(name);
      {
        // What the job holds goes with it, before the thread counts as
        // finished.
        auto job = std::move(body);
        job();
      }
      ended->store(true, std::memory_order_release);
    });
  } catch (const std::system_error& e) {
    return fail(Error::from_code(e.code(), "starting thread " + t.name_));
  }
  return t;
}

}  // namespace palvoro
