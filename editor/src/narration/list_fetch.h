#pragma once
// The list fetches of the voice and avatar pickers: each is a job behind the
// window that answers once. Only the newest one is read: starting another
// drops the one before it, which is told to stop and whose answer never
// lands, without a wait. A fetch is one call to a service that cannot be cut
// short, so the quit leaves one still inside it at its bound.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/src/cancel.h"
#include "base/src/window_jobs.h"

namespace palvoro::list_fetch {

template <class Answer>
class Newest {
 public:
  // Starts `body(const CancelFlag& stop) -> Answer` on a thread called
  // `name` as the newest fetch; `wake` asks for a frame once it answered
  // (the first fetch's is kept). False when no thread could start.
  template <class Body>
  bool start(std::string name, const std::function<void()>& wake, Body&& body) {
    if (!jobs_) jobs_ = std::make_unique<WindowJobs>(wake);
    got_ = std::make_shared<std::optional<Answer>>();
    job_ = jobs_->start(std::move(name), AtQuit::Abandon, std::forward<Body>(body),
                        [got = got_](Answer answer) { *got = std::move(answer); });
    return bool(job_);
  }

  // The newest fetch's answer once it came, once; nothing while it runs.
  std::optional<Answer> take() {
    if (!jobs_) return std::nullopt;
    jobs_->answer_ready();
    if (!got_ || !*got_) return std::nullopt;
    std::optional<Answer> out = std::move(*got_);
    got_.reset();
    job_ = WindowJob();
    return out;
  }

  // The newest fetch has not answered yet.
  bool running() const { return job_.pending(); }
  explicit operator bool() const { return running(); }

  // Waits, off the window thread (a test), until every fetch started here
  // has ended or until `deadline`; true when none runs.
  bool settle_by(std::chrono::steady_clock::time_point deadline) const {
    return !jobs_ || jobs_->settle_by(deadline);
  }

 private:
  std::unique_ptr<WindowJobs> jobs_;
  WindowJob job_;
  std::shared_ptr<std::optional<Answer>> got_;
};

}  // namespace palvoro::list_fetch
