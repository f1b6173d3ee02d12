#pragma once
// Sound capture: the default microphone, a chosen microphone, the system
// sound (what the default output plays) or the sound of one application and
// the processes it started. Every stream is 32-bit float stereo at 48000 Hz;
// the sound system converts whatever the device does. Callers read packets
// through the capture client the stream holds.
//
// Also here: the device lists and names, the default-device watch that tells
// an owner to reopen after the person switched devices, and the stream
// formats shared with the sound output.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/src/error.h"
#include "platform/src/audio/audio_system.h"

namespace palvoro {

namespace capture_source {
struct DefaultMicrophone {
  bool operator==(const DefaultMicrophone&) const = default;
};
struct Microphone {
  std::string id;  // the endpoint id
  bool operator==(const Microphone&) const = default;
};
struct SystemSound {
  bool operator==(const SystemSound&) const = default;
};
struct AppSound {
  uint32_t process_id = 0;
  bool operator==(const AppSound&) const = default;
};
}  // namespace capture_source

using CaptureSource = std::variant<capture_source::DefaultMicrophone, capture_source::Microphone,
                                   capture_source::SystemSound, capture_source::AppSound>;

struct AudioDevice {
  std::string id;
  std::string name;
  bool operator==(const AudioDevice&) const = default;
};

// Remembers the default endpoint of a flow when a stream opened and tells,
// at most every half second, whether another endpoint has become the default.
class DefaultDeviceWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads the current default's id (empty when it cannot be read).
  DefaultDeviceWatch(std::shared_ptr<platform::audio::DeviceEnumerator> enumerator, platform::audio::Flow flow);

  // False within 0.5 s of the last check, and when there is no default or
  // its id cannot be read; otherwise whether the default's id differs from
  // the one at opening. The stored id is kept: the owner reopens.
  bool changed();

  const std::string& id() const { return id_; }

 private:
  std::string id_;
  Clock::time_point last_check_;
  std::shared_ptr<platform::audio::DeviceEnumerator> enumerator_;
  platform::audio::Flow flow_;
};

class AudioCapture {
 public:
  AudioCapture(AudioCapture&&) noexcept = default;
  AudioCapture& operator=(AudioCapture&&) noexcept = default;
  ~AudioCapture();

  // Opens and sets up the stream; it is not started.
  static Result<AudioCapture> open(const CaptureSource& source);

  // Failure context "starting audio capture".
  Status start();
  // With an event: waits for it up to `ms`; without (system sound, which is
  // polled): sleeps min(ms, 10) ms.
  void wait(uint32_t ms);
  // Stops the stream; a failure is ignored.
  void stop();
  // Whether the person switched the default device (never for a chosen
  // microphone or an application's sound).
  bool default_device_changed();

  bool uses_event() const { return uses_event_; }
  const std::string& name() const { return name_; }
  platform::audio::AudioClient& audio_client() { return *client_; }
  platform::audio::CaptureClient& capture_client() { return *capture_; }

 private:
  AudioCapture() = default;

  bool uses_event_ = false;
  std::shared_ptr<platform::audio::Event> event_;
  std::string name_;
  std::optional<DefaultDeviceWatch> watch_;
  std::unique_ptr<platform::audio::AudioClient> client_;
  std::unique_ptr<platform::audio::CaptureClient> capture_;
};

namespace audio {

// The stream format of every device stream (extensible form) and of the
// application-sound stream (plain float form).
platform::audio::WaveFormat extensible_format();
platform::audio::WaveFormat float_format();

// Starts the media runtime and opens the device list; failure context
// "opening the audio device list".
Result<std::shared_ptr<platform::audio::DeviceEnumerator>> device_enumerator();

// The endpoint's friendly name, "Audio device" on any failure.
std::string device_name(platform::audio::Endpoint& endpoint);

// The default microphone, nothing on any failure.
std::optional<AudioDevice> default_microphone();

// Active endpoints of a flow with their ids and names.
Result<std::vector<AudioDevice>> list_devices(platform::audio::Flow flow);
Result<std::vector<AudioDevice>> list_capture_devices();
Result<std::vector<AudioDevice>> list_output_devices();

// A new auto-reset event, not signalled.
Result<std::shared_ptr<platform::audio::Event>> create_event();

}  // namespace audio
}  // namespace palvoro
