#pragma once
// A scripted sound system for tests of the paths a real sound server does
// not take on demand: no default device, a refused stream, a device that
// changes, an application-sound request that is refused or never answered.
// Install it with `install_system`; every enumerator it makes reads the same
// script, which the test may change at any time.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/audio/audio_system.h"

namespace palvoro::platform::audio {

struct TestDevice {
  std::string id;
  std::string name;  // empty: the name cannot be read
  Flow flow = Flow::Capture;
  std::optional<Error> initialize_error;  // the stream refuses to initialise
  std::optional<Error> start_error;
};

enum class LoopbackScript {
  Works,         // completes at once with a working stream
  Refused,       // the request is refused at once
  NeverAnswers,  // accepted, but the completion never comes
  Fails,         // completes with an error
};

struct TestAudioScript {
  std::optional<Error> enumerator_error;
  std::vector<TestDevice> devices;
  std::optional<std::string> default_render;   // id, or no default
  std::optional<std::string> default_capture;
  bool default_id_unreadable = false;
  LoopbackScript loopback = LoopbackScript::Works;
  Error loopback_error{"refused"};
  std::optional<Error> loopback_initialize_error;
};

// What the streams of the test system were asked to do.
struct TestStreamLog {
  uint32_t flags = 0;
  int64_t buffer_duration = 0;
  WaveFormat format;
  bool event_set = false;
  bool started = false;
  std::string device;  // id, or "process N"
};

class TestAudioSystem final : public AudioSystem, public std::enable_shared_from_this<TestAudioSystem> {
 public:
  Result<std::unique_ptr<DeviceEnumerator>> create_enumerator() override;

  // Changes and reads under one lock.
  void edit(const std::function<void(TestAudioScript&)>& f);
  TestAudioScript script() const;

  // How often a default endpoint was asked for.
  int default_queries() const { return default_queries_.load(); }
  // The streams initialised so far, in order.
  std::vector<TestStreamLog> streams() const;
  // Completion handlers held back by `LoopbackScript::NeverAnswers`.
  size_t held_handlers() const;

  // Internal, for the test objects.
  void count_default_query() { ++default_queries_; }
  size_t log_stream(TestStreamLog log);
  void update_stream(size_t index, const std::function<void(TestStreamLog&)>& f);
  void hold(ActivationHandler h);

 private:
  mutable std::mutex mutex_;
  TestAudioScript script_;
  std::vector<TestStreamLog> streams_;
  std::vector<ActivationHandler> held_;
  std::atomic<int> default_queries_{0};
};

}  // namespace palvoro::platform::audio
