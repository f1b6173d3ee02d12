#pragma once
// A keyring that holds its answers until released, as one does while it
// asks the person something in a window of its own. With `saves_only`, only
// saves wait; reads and removals answer at once. The keys live in memory.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/src/keys/keys.h"

namespace palvoro::test {

class HeldKeyStore final : public keys::KeyStore {
 public:
  explicit HeldKeyStore(bool saves_only = false) : saves_only_(saves_only) {}

  Result<std::optional<std::string>> get(std::string_view slot) override {
    if (!saves_only_) hold();
    return inner.get(slot);
  }
  Status set(std::string_view slot, std::string_view key) override {
    {
      std::lock_guard lock(m_);
      asked_ = true;
    }
    hold();
    return inner.set(slot, key);
  }
  Status clear(std::string_view slot) override {
    if (!saves_only_) hold();
    return inner.clear(slot);
  }

  void release() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  // What the store holds, read without waiting.
  keys::MemoryKeyStore inner;

  // Whether a save has been asked for.
  bool asked() {
    std::lock_guard lock(m_);
    return asked_;
  }

 private:
  void hold() {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
  }

  const bool saves_only_;
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false, asked_ = false;
};

// Releases the store when the test ends, so that no worker waits on.
struct ReleaseAtEnd {
  HeldKeyStore& store;
  ~ReleaseAtEnd() { store.release(); }
};

}  // namespace palvoro::test
