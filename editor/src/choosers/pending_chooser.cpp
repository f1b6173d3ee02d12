#include "editor/src/choosers/pending_chooser.h"

#include <mutex>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/log.h"
#include "base/src/workers.h"

namespace palvoro {

struct PendingChooser::Shared {
  choosers::ChooserRequest request;
  CancelFlag stop;
  std::atomic<bool> done{false};
  std::mutex mutex;
  choosers::ChosenPaths answer;
};

namespace choosers {
namespace {

struct Registry {
  std::mutex mutex;
  Backend backend;
  // The choosers not answered yet, told to stop by `close_all`.
  std::vector<std::shared_ptr<PendingChooser::Shared>> open;
  // Their threads: finished ones are joined when the next chooser starts,
  // the rest at exit.
  Workers threads;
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

}  // namespace

void set_backend(Backend b) {
  std::lock_guard lock(registry().mutex);
  registry().backend = std::move(b);
}

void close_all() {
  std::vector<std::shared_ptr<PendingChooser::Shared>> open;
  {
    std::lock_guard lock(registry().mutex);
    open.swap(registry().open);
  }
  for (auto& shared : open) shared->stop.cancel();
  registry().threads.join_all();
}

}  // namespace choosers

PendingChooser PendingChooser::start(choosers::ChooserRequest request, choosers::Waker waker) {
  PendingChooser pending;
  pending.shared_ = std::make_shared<Shared>();
  pending.shared_->request = std::move(request);
  auto run = choosers::backend();
  auto& r = choosers::registry();
  {
    // Those answered need no stop any more.
    std::lock_guard lock(r.mutex);
    std::erase_if(r.open, [](const auto& shared) { return shared->done.load(); });
    r.open.push_back(pending.shared_);
  }
  auto started = r.threads.spawn("file-chooser", [shared = pending.shared_, run = std::move(run),
                                                  waker = std::move(waker)] {
    choosers::ChosenPaths answer = run(shared->request, *shared->stop.watched());
    {
      std::lock_guard lock(shared->mutex);
      shared->answer = std::move(answer);
    }
    shared->done = true;
    if (waker && !shared->stop.is_cancelled()) waker();
  });
  if (!started) {
    log::line("editor", "the file chooser could not start: " + started.error().to_string());
    pending.shared_->done = true;
  }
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
  if (shared_ && !shared_->done.load()) shared_->stop.cancel();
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
