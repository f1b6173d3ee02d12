#include "editor/src/session/job_handle.h"

#include <system_error>

namespace palvoro {

JobHandle::JobHandle(CancelFlag cancel, std::function<std::optional<JobNotice>()> poll)
    : cancel_(std::move(cancel)), poll_(std::move(poll)) {}

JobHandle::JobHandle(JobHandle&& other) noexcept
    : cancel_(other.cancel_), poll_(std::move(other.poll_)), live_(other.live_) {
  other.live_ = false;
}

JobHandle& JobHandle::operator=(JobHandle&& other) noexcept {
  if (this != &other) {
    release();
    cancel_ = other.cancel_;
    poll_ = std::move(other.poll_);
    live_ = other.live_;
    other.live_ = false;
  }
  return *this;
}

JobHandle::~JobHandle() { release(); }

void JobHandle::release() {
  // A moved-from handle shares its flag with the new owner: it must not stop
  // the job.
  if (!live_) return;
  cancel_.cancel();
  live_ = false;
}

TempFileGuard::~TempFileGuard() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path_, ec);  // gone already or in use: nothing to do
}

}  // namespace palvoro
