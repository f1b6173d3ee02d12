#pragma once
// One camera, many users: the floating preview, the camera track of a
// recording and a camera take each hold a `CameraSubscription` to the shared
// camera of a device. The first subscriber starts the thread "camera", which
// opens the camera, reads its frames and hands each one (shared, not copied)
// to every subscriber; later subscribers join it. Recording subscribers decide
// the camera's mode before previews and keep a longer queue. When the last
// subscriber leaves, the thread closes the camera and ends.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/src/condition.h"
#include "base/src/error.h"
#include "media/src/camera_capture.h"

namespace palvoro {

// What one subscriber is handed, under its own lock.
struct SubscriberSlot {
  enum class Start { Unset, Started, Failed };
  enum class End { NotEnded, Ended, EndedWithMessage };

  std::mutex mutex;
  Start start = Start::Unset;
  std::string start_text;  // the description once started, the failure once failed
  std::deque<std::shared_ptr<const CameraFrame>> queue;
  End end = End::NotEnded;
  std::string end_message;
  uint64_t capacity = 1;  // 8 for a recording subscriber, 1 for a preview
  Condition changed{"camera sharing: changed"};
};

// One camera shared by its subscribers and its thread.
struct SharedCamera {
  struct Subscriber {
    bool recording = false;
    uint32_t max_height = 0;
    uint64_t number = 0;
    std::shared_ptr<SubscriberSlot> slot;
  };

  std::string id;
  std::mutex mutex;  // guards the fields below
  std::vector<Subscriber> subscribers;
  std::optional<std::string> description;
  bool reopen_requested = false;
};

struct NextFrame {
  enum class Kind { Frame, Timeout, Ended };
  Kind kind = Kind::Timeout;
  std::shared_ptr<const CameraFrame> frame;
};

class CameraSubscription {
 public:
  CameraSubscription(CameraSubscription&&) noexcept;
  CameraSubscription& operator=(CameraSubscription&&) noexcept;
  // Unsubscribes.
  ~CameraSubscription();

  // The oldest queued frame, waiting at most `limit` for one; Ended when the
  // camera stopped; an error when it stopped with a message.
  Result<NextFrame> next_frame(std::chrono::milliseconds limit);

  // "<name> at <w>x<h> <fps> fps"
  const std::string& description() const { return description_; }

 private:
  friend struct CameraShareAccess;
  CameraSubscription() = default;
  void unsubscribe();

  std::string description_;
  std::shared_ptr<SharedCamera> camera_;
  std::shared_ptr<SubscriberSlot> slot_;
  uint64_t number_ = 0;
};

namespace camera_share {

// The callers poll `next_frame` with this.
inline constexpr std::chrono::milliseconds kPollInterval{100};

// A camera that delivers nothing for this long is stopped with
// "the camera stopped sending pictures".
inline constexpr std::chrono::seconds kSilenceLimit{5};

// Subscribes to the camera `id` (the first listed camera when none is given).
// The preview opens with recording false and a maximum height of 720; the
// recorder with recording true and its own height.
Result<CameraSubscription> open(const std::optional<std::string>& id, bool recording, uint32_t max_height);

// Subscribes to camera `id`, starting it when nobody uses it, and waits at
// most `start_limit` for it to run.
Result<CameraSubscription> acquire(const std::string& id, bool recording, uint32_t max_height,
                                   std::chrono::milliseconds start_limit);

}  // namespace camera_share
}  // namespace palvoro
