#pragma once
// A shared cancel flag: the side that starts a long job keeps one copy, the
// job polls another between frames or steps. It starts clear and, once set,
// stays set. Copies are cheap and share one flag.

#include <atomic>
#include <memory>

namespace palvoro {

class CancelFlag {
 public:
  CancelFlag() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

  void cancel() const { flag_->store(true, std::memory_order_release); }
  bool is_cancelled() const { return flag_->load(std::memory_order_acquire); }
  // The flag itself, for an interface that polls a plain atomic (a cancel
  // handed into a platform call): valid while any copy of this flag lives.
  const std::atomic<bool>* watched() const { return flag_.get(); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace palvoro
