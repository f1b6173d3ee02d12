/*
 * Lists scripted cameras, opens them and delivers computed pictures or failures. Listing wraps the
 * registered cameras in devices, and activating a device makes a source; all of them share one
 * TestCamera with the test. The reader must exist before native types can be read, a native mode
 * must be set before the NV12 output, and the output before a sample is read. A read takes one
 * pushed event if there is one, and otherwise waits until the next frame is due. The setup is
 * constant and read without a lock, while events, counters and the shutdown flag are guarded by
 * the camera's mutex.
 */
#include "platform/testing/test_camera.h"

#include <algorithm>
#include <thread>

namespace palvoro::platform::camera {

namespace {
using Clock = std::chrono::steady_clock;

int64_t steady_100ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count() / 100;
}

// Used both to list a mode and to recognise it when it is set, so a type passed back unchanged
// compares equal.
media::MediaType mode_type(const TestMode& m) {
  media::MediaType t;
  (void)t.set_guid(media::attr::major_type, media::guid::video);
  (void)t.set_guid(media::attr::subtype, m.subtype);
  (void)t.set_u64(media::attr::frame_size, media::pack2(m.width, m.height));
  (void)t.set_u64(media::attr::frame_rate, media::pack2(m.rate_num, m.rate_den));
  return t;
}

// A buffer whose unlock fails.
class FailingUnlockBuffer final : public FrameBuffer {
 public:
  FailingUnlockBuffer(std::vector<uint8_t> bytes, uint32_t code) : inner_(std::move(bytes)), code_(code) {}
  uint32_t current_length() const override { return inner_.current_length(); }
  bool has_2d() const override { return false; }
  // Refusing the 2-D lock leaves a caller with lock(), which works as usual; the failure shows
  // only at unlock.
  media::PResult<LockedBytes> lock_2d() override { return media::pfail(media::code::no_interface); }
  media::PResult<LockedBytes> lock() override { return inner_.lock(); }
  media::PStatus unlock() override { return media::pfail(code_); }

 private:
  MemoryFrameBuffer inner_;
  uint32_t code_;
};

}  // namespace

std::vector<uint8_t> test_frame_bytes(uint64_t n, uint32_t width, uint32_t height, uint32_t pitch) {
  // A pitch below the width would let the row fills run past the end of the buffer.
  pitch = std::max(pitch, width);
  // Rounded up for odd heights: 4 x 3 at pitch 6 has 3 luma and 2 chroma rows, 30 bytes.
  const uint32_t chroma_rows = (height + 1) / 2;
  std::vector<uint8_t> bytes(static_cast<size_t>(pitch) * (height + chroma_rows), 0);
  // Luma stays within 16 to 215 and starts over after 200 frames (n = 250 gives 66), so the 255 of
  // the marks can't be mistaken for it.
  const auto luma = static_cast<uint8_t>(16 + n % 200);
  for (uint32_t r = 0; r < height; ++r) {
    uint8_t* row = bytes.data() + static_cast<size_t>(r) * pitch;
    std::fill(row, row + width, luma);
    // An odd last column or row is marked, so that a cut picture shows none.
    if (width % 2) row[width - 1] = 255;
    if (height % 2 && r == height - 1) std::fill(row, row + width, 255);
  }
  for (uint32_t r = 0; r < chroma_rows; ++r) {
    uint8_t* row = bytes.data() + static_cast<size_t>(height + r) * pitch;
    std::fill(row, row + width, 128);
  }
  return bytes;
}

// ---------------------------------------------------------------------------

void TestCamera::push(TestEvent e) {
  std::lock_guard lock(mutex_);
  events_.push_back(e);
}

int TestCamera::opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

std::optional<uint32_t> TestCamera::chosen_mode() const {
  std::lock_guard lock(mutex_);
  return chosen_;
}

bool TestCamera::is_shut_down() const {
  std::lock_guard lock(mutex_);
  return shut_down_;
}

uint64_t TestCamera::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

size_t TestCamera::pending_events() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

class TestSource final : public CameraSource {
 public:
  explicit TestSource(std::shared_ptr<TestCamera> cam) : cam_(std::move(cam)) {}
  ~TestSource() override { shutdown(); }

  media::PStatus create_reader(const media::Attributes&) override {
    if (cam_->setup().reader_error) return media::pfail(*cam_->setup().reader_error);
    reader_ = true;
    return {};
  }

  media::PResult<media::MediaType> native_media_type(uint32_t index) override {
    if (shut_) return media::pfail(media::code::shutdown);
    if (!reader_) return media::pfail(media::code::not_initialized);
    const auto& modes = cam_->setup().modes;
    if (index >= modes.size()) return media::pfail(media::code::no_more_types);
    return mode_type(modes[index]);
  }

  media::PStatus set_current_media_type(const media::MediaType& type) override {
    if (shut_) return media::pfail(media::code::shutdown);
    const auto& setup = cam_->setup();
    for (uint32_t i = 0; i < setup.modes.size(); ++i) {
      // Native modes are tried before the output: an NV12 mode passed back as listed picks that
      // mode, and of two equal modes the first index is taken.
      if (mode_type(setup.modes[i]) == type) {
        if (setup.set_mode_error) return media::pfail(*setup.set_mode_error);
        mode_ = i;
        width_ = setup.modes[i].width;
        height_ = setup.modes[i].height;
        std::lock_guard lock(cam_->mutex_);
        cam_->chosen_ = i;
        return {};
      }
    }
    if (mode_ && type.subtype_or_none() == media::guid::nv12) {
      if (setup.set_output_error) return media::pfail(*setup.set_output_error);
      output_ = true;
      return {};
    }
    return media::pfail(media::code::invalid_media_type);
  }

  media::PResult<media::MediaType> current_media_type() override {
    if (!output_) return media::pfail(media::code::type_not_set);
    media::MediaType t;
    (void)t.set_guid(media::attr::major_type, media::guid::video);
    (void)t.set_guid(media::attr::subtype, media::guid::nv12);
    (void)t.set_u64(media::attr::frame_size, media::pack2(width_, height_));
    return t;
  }

  media::PResult<ReadResult> read_sample(std::chrono::milliseconds limit) override {
    if (shut_) return media::pfail(media::code::shutdown);
    if (!output_) return media::pfail(media::code::type_not_set);
    std::optional<TestEvent> event;
    {
      // The lock covers just the taking of the event: frame() locks the same mutex later, and the
      // sleeps below must not block push().
      std::lock_guard lock(cam_->mutex_);
      if (!cam_->events_.empty()) {
        event = cam_->events_.front();
        cam_->events_.pop_front();
      }
    }
    ReadResult r;
    if (event) {
      switch (event->kind) {
        case TestEvent::Kind::EndOfStream: r.flags = read_flags::end_of_stream; return r;
        case TestEvent::Kind::ErrorFlag: r.flags = read_flags::error; return r;
        case TestEvent::Kind::ReadFailure: return media::pfail(event->code);
        // This read goes on to the wait below. Later reads still take events first, so an event
        // pushed after a stall is delivered.
        case TestEvent::Kind::Stall: stalled_ = true; break;
        case TestEvent::Kind::SizeChange:
          // The mode stays chosen, so frames of the new size keep the old pace, and
          // current_media_type() reports the new size.
          width_ = event->width;
          height_ = event->height;
          r.flags = read_flags::current_media_type_changed;
          return r;
        case TestEvent::Kind::ShortSample: {
          // Half a picture, in a buffer of the camera's usual kind.
          const auto& setup = cam_->setup();
          const int32_t pitch = static_cast<int32_t>(width_) + setup.pitch_padding;
          auto bytes = frame(setup.plain_buffers ? width_ : static_cast<uint32_t>(pitch));
          // 8 x 4 at pitch 8 is 48 bytes, cut here to 24; the frame number is used up all the
          // same.
          bytes.resize(bytes.size() / 2);
          r.sample = CameraSample{setup.plain_buffers ? std::make_shared<MemoryFrameBuffer>(std::move(bytes))
                                                     : std::make_shared<MemoryFrameBuffer>(std::move(bytes), pitch),
                                  {}};
          return r;
        }
        case TestEvent::Kind::UnlockFailure:
          r.sample = CameraSample{std::make_shared<FailingUnlockBuffer>(frame(), event->code), {}};
          return r;
      }
    }
    if (stalled_) {
      std::this_thread::sleep_for(limit);
      r.timed_out = true;
      return r;
    }
    // Pace frames at the mode's rate or the test's interval.
    const auto& setup = cam_->setup();
    const auto& m = setup.modes[*mode_];
    const auto interval = setup.frame_interval
                              ? std::chrono::duration_cast<Clock::duration>(*setup.frame_interval)
                              : std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(static_cast<double>(m.rate_den) / m.rate_num));
    const auto now = Clock::now();
    // A zero time marks the first paced read, whose frame is due at once.
    if (next_ == Clock::time_point{}) next_ = now;
    if (next_ > now) {
      // A timeout leaves next_ alone, so waits add up: at a 100 ms interval and a 30 ms limit,
      // three reads time out and the fourth sleeps about 10 ms and gets the frame.
      if (next_ - now > limit) {
        std::this_thread::sleep_for(limit);
        r.timed_out = true;
        return r;
      }
      std::this_thread::sleep_until(next_);
    }
    // Counting from the due time keeps the pace free of drift. A late reader counts from now
    // instead: due at 100 ms, read at 250, the next is due at 350, with no burst to catch up.
    next_ = std::max(next_, now) + interval;
    const int32_t pitch = static_cast<int32_t>(width_) + setup.pitch_padding;
    CameraSample s;
    s.buffer = setup.plain_buffers ? std::make_shared<MemoryFrameBuffer>(frame(width_))
                                  : std::make_shared<MemoryFrameBuffer>(frame(pitch), pitch);
    if (setup.timestamp_offset) (void)s.attributes.set_u64(kDeviceTimestamp, static_cast<uint64_t>(steady_100ns() + *setup.timestamp_offset));
    r.sample = std::move(s);
    return r;
  }

  void shutdown() override {
    // Repeat calls do nothing, so destroying a source that was shut down earlier can't mark the
    // camera shut down after a new activation cleared the flag.
    if (shut_) return;
    shut_ = true;
    std::lock_guard lock(cam_->mutex_);
    cam_->shut_down_ = true;
  }

 private:
  // Each call takes the next number, also for short and unlock-failing samples; pitch 0 means rows
  // without padding.
  std::vector<uint8_t> frame(uint32_t pitch = 0) {
    uint64_t n;
    {
      std::lock_guard lock(cam_->mutex_);
      n = cam_->frames_++;
    }
    return test_frame_bytes(n, width_, height_, pitch ? pitch : width_);
  }

  std::shared_ptr<TestCamera> cam_;
  std::optional<uint32_t> mode_;
  bool reader_ = false;
  bool output_ = false;
  bool shut_ = false;
  bool stalled_ = false;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  Clock::time_point next_{};
};

class TestDevice final : public CameraDevice {
 public:
  explicit TestDevice(std::shared_ptr<TestCamera> cam) : cam_(std::move(cam)) {
    (void)attrs_.set_string(media::attr::device_symbolic_link, to_utf16(cam_->setup().link));
    if (cam_->setup().name) (void)attrs_.set_string(media::attr::device_friendly_name, to_utf16(*cam_->setup().name));
  }
  media::Attributes& attributes() override { return attrs_; }
  media::PResult<std::unique_ptr<CameraSource>> activate_source() override {
    const auto& setup = cam_->setup();
    // The delay comes before the error, so a refusal can be slow too; no lock is held, and the
    // test can query the camera meanwhile.
    if (setup.activate_delay.count() > 0) std::this_thread::sleep_for(setup.activate_delay);
    if (setup.activate_error) return media::pfail(*setup.activate_error);
    {
      std::lock_guard lock(cam_->mutex_);
      // Counts successes only. Frame numbers start over for the new source, but events still
      // queued are kept and reach it.
      ++cam_->opens_;
      cam_->shut_down_ = false;
      cam_->frames_ = 0;
    }
    return std::unique_ptr<CameraSource>(new TestSource(cam_));
  }

 private:
  std::shared_ptr<TestCamera> cam_;
  media::Attributes attrs_;
};

std::shared_ptr<TestCamera> TestCameraSystem::add(TestCameraSetup setup) {
  auto cam = std::make_shared<TestCamera>(std::move(setup));
  std::lock_guard lock(mutex_);
  cameras_.push_back(cam);
  return cam;
}

void TestCameraSystem::remove(const std::string& link) {
  std::lock_guard lock(mutex_);
  // Sources already open share the camera and go on delivering; it just drops out of later
  // listings.
  std::erase_if(cameras_, [&](const auto& c) { return c->setup().link == link; });
}

void TestCameraSystem::fail_listing(std::optional<uint32_t> code) {
  std::lock_guard lock(mutex_);
  listing_error_ = code;
}

media::PResult<std::vector<std::shared_ptr<CameraDevice>>> TestCameraSystem::enumerate() {
  std::lock_guard lock(mutex_);
  if (listing_error_) return media::pfail(*listing_error_);
  std::vector<std::shared_ptr<CameraDevice>> out;
  // Each listing makes new device objects around the same cameras, so state carries over between
  // listings.
  for (const auto& c : cameras_) out.push_back(std::make_shared<TestDevice>(c));
  return out;
}

}  // namespace palvoro::platform::camera
