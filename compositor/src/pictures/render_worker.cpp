#include "compositor/src/pictures/render_worker.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "base/src/channel.h"
#include "base/src/thread.h"

namespace palvoro::pictures {

namespace {

// Every drawing thread, owned here from its start to its join.
class DrawThreads {
 public:
  struct Entry {
    Thread thread;
    std::shared_ptr<std::atomic<bool>> done;
    bool abandoned = false;  // its caller stopped waiting
  };
  using Handle = std::list<Entry>::iterator;

  ~DrawThreads() {
    std::lock_guard lock(mutex_);
    running_.clear();  // joins what still runs
  }

  Result<Handle> start(std::string name, std::function<void()> body) {
    std::lock_guard lock(mutex_);
    reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    PV_TRY_ASSIGN(Thread thread, Thread::spawn(std::move(name), [body = std::move(body), done] {
                    body();
                    done->store(true, std::memory_order_release);
                  }));
    running_.push_back({std::move(thread), std::move(done)});
    return std::prev(running_.end());
  }

  // The caller stops waiting: the drawing is joined once it has ended.
  void abandon(Handle h) {
    std::lock_guard lock(mutex_);
    h->abandoned = true;
  }

  // Joins a drawing whose result has arrived (it is ending).
  void finish(Handle h) {
    Thread thread;
    {
      std::lock_guard lock(mutex_);
      thread = std::move(h->thread);
      running_.erase(h);
    }
    thread.join();
  }

  std::size_t overrunning() {
    std::lock_guard lock(mutex_);
    reap();
    return std::size_t(std::count_if(running_.begin(), running_.end(), [](const Entry& e) { return e.abandoned; }));
  }

 private:
  // Joins the drawings that ended after their callers stopped waiting; the
  // others are joined by their callers.
  void reap() {
    running_.remove_if([](const Entry& e) {
      return e.abandoned && e.done->load(std::memory_order_acquire) && e.thread.finished();
    });
  }

  std::mutex mutex_;
  std::list<Entry> running_;
};

DrawThreads& draw_threads() {
  static DrawThreads threads;
  return threads;
}

}  // namespace

Result<RgbaPicture> draw_with_deadline(std::string thread_name, std::string what, std::chrono::milliseconds deadline,
                                       DrawFn draw) {
  if (!draw) return fail("nothing to draw for " + what, ErrorKind::InvalidInput);
  auto [sender, receiver] = channel<Result<RgbaPicture>>();
  CancelFlag cancel;
  PV_TRY_ASSIGN(auto handle, draw_threads().start(std::move(thread_name),
                                                  [draw = std::move(draw), out = std::move(sender), cancel]() mutable {
                                                    if (cancel.is_cancelled()) return;
                                                    try {
                                                      out.send(draw(cancel));
                                                    } catch (const std::exception& e) {
                                                      out.send(fail(e.what()));
                                                    }
                                                  }));
  auto result = receiver.receive_for(deadline);
  if (!result) {
    cancel.cancel();
    receiver.reset();
    if (result.error() != RecvError::TimedOut) {
      draw_threads().finish(handle);
      return fail(what + " could not be drawn");
    }
    draw_threads().abandon(handle);
    const auto seconds = std::chrono::duration<double>(deadline).count();
    return fail(fmt::format("{} took longer than {:g} seconds to draw", what, seconds), ErrorKind::TimedOut);
  }
  draw_threads().finish(handle);
  return std::move(*result);
}

std::size_t overrunning_draws() { return draw_threads().overrunning(); }

}  // namespace palvoro::pictures
