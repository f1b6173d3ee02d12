/*
 * Plays a sound system from a script the test can edit while it runs. The enumerator turns
 * scripted devices into endpoints, an endpoint makes a client, and the client writes what it is
 * asked to a log in the shared system, where the test reads it. No sound flows: capture reports
 * empty packets, and rendered bytes go nowhere. The script and the log are reached through methods
 * that lock, so several threads can use them.
 */
#include "platform/testing/test_audio.h"

namespace palvoro::platform::audio {
namespace {

class TestCaptureClient final : public CaptureClient {
 public:
  Result<uint32_t> next_packet_size() override { return 0u; }
  Result<CapturePacket> get_buffer() override { return CapturePacket{}; }
  Status release_buffer(uint32_t) override { return ok(); }
};

class TestRenderClient final : public RenderClient {
 public:
  explicit TestRenderClient(uint32_t frames) : buffer_(static_cast<size_t>(frames) * 8) {}
  Result<uint8_t*> get_buffer(uint32_t frames) override {
    if (static_cast<size_t>(frames) * 8 > buffer_.size()) return fail("more frames asked than the buffer has free");
    return buffer_.data();
  }
  Status release_buffer(uint32_t, uint32_t) override { return ok(); }

 private:
  std::vector<uint8_t> buffer_;
};

class TestClient final : public AudioClient {
 public:
  TestClient(std::shared_ptr<TestAudioSystem> sys, std::string device, std::optional<Error> init_error,
             std::optional<Error> start_error)
      : sys_(std::move(sys)),
        device_(std::move(device)),
        init_error_(std::move(init_error)),
        start_error_(std::move(start_error)) {}

  Status initialize(uint32_t flags, int64_t buffer_duration, int64_t, const WaveFormat& format) override {
    // A scripted refusal returns before the log entry is made, so refused streams do not show in
    // it.
    if (init_error_) return fail(*init_error_);
    TestStreamLog log;
    log.flags = flags;
    log.buffer_duration = buffer_duration;
    log.format = format;
    log.device = device_;
    index_ = sys_->log_stream(log);
    // The duration counts in 100 ns units: 200'000 at 48'000 Hz gives 200'000 * 48'000 /
    // 10'000'000 = 960 frames.
    frames_ = static_cast<uint32_t>(buffer_duration * format.sample_rate / 10'000'000);
    initialized_ = true;
    return ok();
  }
  // The event itself is dropped and not signalled here; just the fact that one was given is
  // logged.
  Status set_event_handle(std::shared_ptr<Event>) override {
    if (!initialized_) return fail("not initialised");
    sys_->update_stream(index_, [](TestStreamLog& l) { l.event_set = true; });
    return ok();
  }
  Result<uint32_t> buffer_size() override { return frames_; }
  Result<int64_t> stream_latency() override { return int64_t{100'000}; }
  Result<uint32_t> current_padding() override { return 0u; }
  Status start() override {
    if (start_error_) return fail(*start_error_);
    sys_->update_stream(index_, [](TestStreamLog& l) { l.started = true; });
    return ok();
  }
  Status stop() override { return ok(); }
  Result<std::unique_ptr<CaptureClient>> capture_client() override {
    return std::unique_ptr<CaptureClient>(new TestCaptureClient());
  }
  Result<std::unique_ptr<RenderClient>> render_client() override {
    return std::unique_ptr<RenderClient>(new TestRenderClient(frames_));
  }

 private:
  std::shared_ptr<TestAudioSystem> sys_;
  std::string device_;
  std::optional<Error> init_error_;
  std::optional<Error> start_error_;
  size_t index_ = 0;
  uint32_t frames_ = 0;
  bool initialized_ = false;
};

class TestEndpoint final : public Endpoint {
 public:
  TestEndpoint(std::shared_ptr<TestAudioSystem> sys, TestDevice d, bool id_readable)
      : sys_(std::move(sys)), d_(std::move(d)), id_readable_(id_readable) {}
  Result<std::string> id() override {
    if (!id_readable_) return fail("the id cannot be read");
    return d_.id;
  }
  Result<std::string> friendly_name() override {
    if (d_.name.empty()) return fail("no name");
    return d_.name;
  }
  Result<std::unique_ptr<AudioClient>> activate() override {
    return std::unique_ptr<AudioClient>(new TestClient(sys_, d_.id, d_.initialize_error, d_.start_error));
  }

 private:
  std::shared_ptr<TestAudioSystem> sys_;
  TestDevice d_;
  bool id_readable_;
};

class TestEnumerator final : public DeviceEnumerator {
 public:
  explicit TestEnumerator(std::shared_ptr<TestAudioSystem> sys) : sys_(std::move(sys)) {}

  Result<std::unique_ptr<Endpoint>> default_endpoint(Flow flow) override {
    // Counted before the lookup, so failed queries count as well.
    sys_->count_default_query();
    const auto s = sys_->script();
    const auto& id = flow == Flow::Render ? s.default_render : s.default_capture;
    if (id) {
      for (const auto& d : s.devices) {
        // The flow must match too: a capture device named as the render default is not found.
        if (d.id == *id && d.flow == flow) {
          // Only an endpoint found as the default can have an unreadable id; the same device
          // listed or looked up by id gives it.
          return std::unique_ptr<Endpoint>(new TestEndpoint(sys_, d, !s.default_id_unreadable));
        }
      }
    }
    return fail(Error("element not found", ErrorKind::NotFound));
  }

  Result<std::unique_ptr<Endpoint>> device(const std::string& id) override {
    // script() returns a copy that lives as long as the loop, so an edit from another thread can't
    // disturb the walk.
    for (const auto& d : sys_->script().devices) {
      if (d.id == id) return std::unique_ptr<Endpoint>(new TestEndpoint(sys_, d, true));
    }
    return fail(Error("element not found", ErrorKind::NotFound));
  }

  Result<std::vector<std::unique_ptr<Endpoint>>> endpoints(Flow flow) override {
    std::vector<std::unique_ptr<Endpoint>> out;
    for (const auto& d : sys_->script().devices) {
      if (d.flow == flow) out.push_back(std::unique_ptr<Endpoint>(new TestEndpoint(sys_, d, true)));
    }
    return out;
  }

  // Works and Fails call the handler on the caller's thread before this returns, so a caller must
  // not hold a lock that its handler takes. Refused drops the handler uncalled and reports the
  // error as the return value instead.
  Status activate_process_loopback(uint32_t pid, ActivationHandler handler) override {
    const auto s = sys_->script();
    switch (s.loopback) {
      case LoopbackScript::Refused: return fail(s.loopback_error);
      case LoopbackScript::NeverAnswers: sys_->hold(std::move(handler)); return ok();
      case LoopbackScript::Fails: handler(tl::unexpected(s.loopback_error)); return ok();
      case LoopbackScript::Works: break;
    }
    handler(std::unique_ptr<AudioClient>(
        new TestClient(sys_, "process " + std::to_string(pid), s.loopback_initialize_error, std::nullopt)));
    return ok();
  }

 private:
  std::shared_ptr<TestAudioSystem> sys_;
};

}  // namespace

Result<std::unique_ptr<DeviceEnumerator>> TestAudioSystem::create_enumerator() {
  if (auto e = script().enumerator_error) return fail(*e);
  // shared_from_this needs the system to be owned by a shared_ptr; on a plain object it throws
  // std::bad_weak_ptr.
  return std::unique_ptr<DeviceEnumerator>(new TestEnumerator(shared_from_this()));
}

// f runs with the mutex held, and the mutex is not recursive, so f must not call script(), edit()
// or another locking method of this system.
void TestAudioSystem::edit(const std::function<void(TestAudioScript&)>& f) {
  std::lock_guard lock(mutex_);
  f(script_);
}

TestAudioScript TestAudioSystem::script() const {
  std::lock_guard lock(mutex_);
  return script_;
}

std::vector<TestStreamLog> TestAudioSystem::streams() const {
  std::lock_guard lock(mutex_);
  return streams_;
}

size_t TestAudioSystem::held_handlers() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

// The returned index stays good for update_stream, since entries are added at the end and not
// removed.
size_t TestAudioSystem::log_stream(TestStreamLog log) {
  std::lock_guard lock(mutex_);
  streams_.push_back(std::move(log));
  return streams_.size() - 1;
}

void TestAudioSystem::update_stream(size_t index, const std::function<void(TestStreamLog&)>& f) {
  std::lock_guard lock(mutex_);
  if (index < streams_.size()) f(streams_[index]);
}

// Keeping the handler, rather than destroying it, leaves whatever it captured alive for as long as
// the system.
void TestAudioSystem::hold(ActivationHandler h) {
  std::lock_guard lock(mutex_);
  held_.push_back(std::move(h));
}

}  // namespace palvoro::platform::audio
