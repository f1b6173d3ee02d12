#pragma once
// The newest job of one kind behind the window and its one answer, for a
// screen that starts such work again and again (a list fetch, a set of
// thumbnails, a removal): starting another drops the one before it, which is
// told to stop and whose answer never lands, without a wait. The answer is
// kept in a box of its own, so the holder may be moved; its set goes with
// the holder, and with it every answer not yet taken.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/src/cancel.h"
#include "base/src/window_jobs.h"

namespace palvoro {

template <class Answer>
class LatestJob {
 public:
  // Starts `body(const CancelFlag& stop) -> Answer` on a thread called
  // `name` with its quit rule, in place of the job before; `wake` asks for
  // a frame once it answered (the first job's is kept, called behind the
  // window, so it only posts). False when no thread could start.
  template <class Body>
  bool start(std::string name, AtQuit at_quit, const std::function<void()>& wake, Body&& body) {
    if (!jobs_) jobs_ = std::make_unique<WindowJobs>(wake);
    auto got = std::make_shared<std::optional<Answer>>();
    job_ = jobs_->start(std::move(name), at_quit, std::forward<Body>(body),
                        [got](Answer answer) { *got = std::move(answer); });
    got_ = job_ ? std::move(got) : nullptr;
    return bool(job_);
  }

  // The newest job's answer once it came, once; nothing while it runs.
  std::optional<Answer> take() {
    if (!jobs_) return std::nullopt;
    jobs_->answer_ready();
    if (!got_ || !*got_) return std::nullopt;
    std::optional<Answer> out = std::move(*got_);
    got_.reset();
    job_ = WindowJob();
    return out;
  }

  // The newest job has not answered yet.
  bool running() const { return job_.pending(); }
  explicit operator bool() const { return running(); }
  // Drops the newest job: told to stop, its answer never lands.
  void drop() {
    job_ = WindowJob();
    got_.reset();
  }

  // Waits, off the window thread (a test), until every job started here has
  // ended or until `deadline`; true when none runs.
  bool settle_by(std::chrono::steady_clock::time_point deadline) const {
    return !jobs_ || jobs_->settle_by(deadline);
  }

 private:
  std::unique_ptr<WindowJobs> jobs_;
  WindowJob job_;
  std::shared_ptr<std::optional<Answer>> got_;
};

}  // namespace palvoro
