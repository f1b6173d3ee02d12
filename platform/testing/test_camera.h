#pragma once
// A scripted camera system for tests: registered devices with mode lists,
// synthetic NV12 frames at the chosen mode's rate (or a faster interval set
// by the test), and failures on demand: refused activation, a read that
// fails with a code, the end of the stream, an error flag, a size change, a
// sample too small for its picture, a camera that stops delivering.
//
// Frame n of a camera is filled with luma 16 + n % 200 and chroma 128, so a
// test can tell frames apart and see that none was skipped or repeated.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/camera/camera_system.h"

namespace palvoro::platform::camera {

struct TestMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rate_num = 30;
  uint32_t rate_den = 1;
  media::Guid subtype = media::guid::nv12;
};

// One scripted happening, taken by the next read instead of a frame.
struct TestEvent {
  enum class Kind {
    EndOfStream,     // the end flag
    ErrorFlag,       // the error flag
    ReadFailure,     // the read itself fails with `code`
    SizeChange,      // the type-changed flag; the picture becomes width × height
    ShortSample,     // a sample whose buffer is too small for its picture
    UnlockFailure,   // a sample whose unlock fails with `code`
    Stall,           // from now on nothing arrives: every read waits and times out
  };
  Kind kind = Kind::EndOfStream;
  uint32_t code = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct TestCameraSetup {
  std::string link;
  std::optional<std::string> name;  // none: the name cannot be read
  std::vector<TestMode> modes;
  std::optional<uint32_t> activate_error;      // activation fails with this code
  std::chrono::milliseconds activate_delay{0}; // activation takes this long
  std::optional<uint32_t> reader_error;        // the source reader cannot be made
  std::optional<uint32_t> set_mode_error;      // a native type is refused
  std::optional<uint32_t> set_output_error;    // the NV12 output is refused
  std::optional<std::chrono::microseconds> frame_interval;  // none: the mode's own rate
  int32_t pitch_padding = 0;                   // bytes added to each row (2-D buffers)
  bool plain_buffers = false;                  // buffers without a 2-D lock
  std::optional<int64_t> timestamp_offset;     // device time = clock + offset; none: no device time
};

// The live state of one registered camera, shared with the test.
class TestCamera {
 public:
  explicit TestCamera(TestCameraSetup setup) : setup_(std::move(setup)) {}

  void push(TestEvent e);
  // Times the camera was activated, and the native mode chosen last.
  int opens() const;
  std::optional<uint32_t> chosen_mode() const;
  bool is_shut_down() const;
  // Frames handed out so far by the current or last opening.
  uint64_t frames() const;
  // Pushed events that no read has taken yet: 0 once the reader got to them.
  size_t pending_events() const;
  const TestCameraSetup& setup() const { return setup_; }

 private:
  friend class TestSource;
  friend class TestDevice;
  const TestCameraSetup setup_;
  mutable std::mutex mutex_;
  std::deque<TestEvent> events_;
  int opens_ = 0;
  std::optional<uint32_t> chosen_;
  bool shut_down_ = false;
  uint64_t frames_ = 0;
};

class TestCameraSystem final : public CameraSystem {
 public:
  // Adds a device at the end of the list.
  std::shared_ptr<TestCamera> add(TestCameraSetup setup);
  void remove(const std::string& link);
  // Listing fails with this code while set.
  void fail_listing(std::optional<uint32_t> code);

  media::PResult<std::vector<std::shared_ptr<CameraDevice>>> enumerate() override;

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<TestCamera>> cameras_;
  std::optional<uint32_t> listing_error_;
};

// NV12 bytes of frame `n` at a given size and row pitch (luma 16 + n % 200).
std::vector<uint8_t> test_frame_bytes(uint64_t n, uint32_t width, uint32_t height, uint32_t pitch);

}  // namespace palvoro::platform::camera
