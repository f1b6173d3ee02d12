#include "editor/src/choosers/pending_chooser.h"

#include <mutex>

#include "base/src/log.h"
#include "base/src/thread.h"

namespace palvoro {

struct PendingChooser::Shared {
  choosers::ChooserRequest request;
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  std::mutex mutex;
  choosers::ChosenPaths answer;
};

namespace choosers {
namespace {

struct Registry {
  std::mutex mutex;
  Backend backend;
  // Chooser threads with their shared state; finished ones are joined when
  // the next chooser starts, the rest at exit.
  std::vector<std::pair<std::shared_ptr<PendingChooser::Shared>, Thread>> threads;
};

Registry& registry() {
  static Registry r;
  return r;
}

Backend backend() {
  std::lock_guard lock(registry().mutex);
  if (registry().backend) return registry().backend;
  return [](const ChooserRequest& request, const std::atomic<bool>& stop) {
    return platform::shell::run_file_chooser(request, stop);
  };
}

void reap_finished() {
  std::vector<Thread> finished;
  {
    std::lock_guard lock(registry().mutex);
    auto& list = registry().threads;
    for (auto it = list.begin(); it != list.end();) {
      // Answered and its thread ended: joined without a wait.
      if (it->first->done.load() && it->second.finished()) {
        finished.push_back(std::move(it->second));
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& t : finished) t.join();
}

}  // namespace

void set_backend(Backend b) {
  std::lock_guard lock(registry().mutex);
  registry().backend = std::move(b);
}

void close_all() {
  std::vector<std::pair<std::shared_ptr<PendingChooser::Shared>, Thread>> all;
  {
    std::lock_guard lock(registry().mutex);
    all.swap(registry().threads);
  }
  for (auto& [shared, thread] : all) shared->stop = true;
  for (auto& [shared, thread] : all) thread.join();
}

}  // namespace choosers

PendingChooser PendingChooser::start(choosers::ChooserRequest request, choosers::Waker waker) {
  choosers::reap_finished();
  PendingChooser pending;
  pending.shared_ = std::make_shared<Shared>();
  pending.shared_->request = std::move(request);
  auto run = choosers::backend();
  auto thread = Thread::spawn("file-chooser", [shared = pending.shared_, run = std::move(run),
                                               waker = std::move(waker)] {
    choosers::ChosenPaths answer = run(shared->request, shared->stop);
    {
      std::lock_guard lock(shared->mutex);
      shared->answer = std::move(answer);
    }
    shared->done = true;
    if (waker && !shared->stop.load()) waker();
  });
  if (!thread) {
    log::line("editor", "the file chooser could not start: " + thread.error().to_string());
    pending.shared_->done = true;
    return pending;
  }
  std::lock_guard lock(choosers::registry().mutex);
  choosers::registry().threads.emplace_back(pending.shared_, std::move(*thread));
  return pending;
}

PendingChooser& PendingChooser::operator=(PendingChooser&& other) noexcept {
  if (this != &other) {
    abandon();
    shared_ = std::move(other.shared_);
    answered_ = other.answered_;
  }
  return *this;
}

PendingChooser::~PendingChooser() { abandon(); }

void PendingChooser::abandon() {
  if (shared_ && !shared_->done.load()) shared_->stop = true;
  shared_.reset();
}

std::optional<choosers::ChosenPaths> PendingChooser::poll() {
  if (!shared_ || answered_ || !shared_->done.load()) return std::nullopt;
  answered_ = true;
  std::lock_guard lock(shared_->mutex);
  return std::move(shared_->answer);
}

std::optional<std::filesystem::path> PendingChooser::first(const choosers::ChosenPaths& answer) {
  if (!answer || answer->empty()) return std::nullopt;
  return answer->front();
}

const choosers::ChooserRequest& PendingChooser::request() const {
  static const choosers::ChooserRequest none;
  return shared_ ? shared_->request : none;
}

}  // namespace palvoro
