#include "media/src/audio_capture.h"

#include <thread>

#include "base/src/channel.h"
#include "media/src/runtime.h"

namespace palvoro {

namespace pa = platform::audio;
using namespace std::chrono_literals;

namespace {

constexpr int64_t kCaptureBuffer = 10'000'000;  // 1 s: a briefly blocked reader loses nothing
constexpr auto kActivationLimit = 5s;
constexpr auto kWatchInterval = 500ms;

constexpr const char* kMicrophoneHint = " (check that the sound server lets Palvoro use the microphone)";

std::string read_id(pa::Endpoint& e) {
  auto id = e.id();
  return id ? *id : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

namespace audio {

pa::WaveFormat extensible_format() {
  pa::WaveFormat f;
  f.tag = pa::kFormatTagExtensible;
  f.channels = 2;
  f.sample_rate = 48000;
  f.bits_per_sample = 32;
  f.block_align = 8;
  f.avg_bytes_per_second = 384000;
  f.extra_size = 22;
  f.valid_bits = 32;
  f.channel_mask = 3;  // front left, front right
  f.float_subformat = true;
  return f;
}

pa::WaveFormat float_format() {
  pa::WaveFormat f;
  f.tag = pa::kFormatTagIeeeFloat;
  f.channels = 2;
  f.sample_rate = 48000;
  f.bits_per_sample = 32;
  f.block_align = 8;
  f.avg_bytes_per_second = 384000;
  f.extra_size = 0;
  return f;
}

Result<std::shared_ptr<pa::DeviceEnumerator>> device_enumerator() {
  PV_TRY(media_runtime::ensure_started());
  auto e = pa::system().create_enumerator();
  if (!e) return fail(std::move(e.error()).context("opening the audio device list"));
  return std::shared_ptr<pa::DeviceEnumerator>(std::move(*e));
}

std::string device_name(pa::Endpoint& endpoint) {
  auto name = endpoint.friendly_name();
  if (!name || name->empty()) return "Audio device";
  return *name;
}

std::optional<AudioDevice> default_microphone() {
  auto e = device_enumerator();
  if (!e) return std::nullopt;
  auto endpoint = (*e)->default_endpoint(pa::Flow::Capture);
  if (!endpoint) return std::nullopt;
  auto id = (*endpoint)->id();
  if (!id) return std::nullopt;
  return AudioDevice{*id, device_name(**endpoint)};
}

Result<std::vector<AudioDevice>> list_devices(pa::Flow flow) {
  PV_TRY_ASSIGN(auto e, device_enumerator());
  PV_TRY_ASSIGN(auto endpoints, e->endpoints(flow));
  std::vector<AudioDevice> out;
  out.reserve(endpoints.size());
  for (auto& endpoint : endpoints) {
    PV_TRY_ASSIGN(std::string id, endpoint->id());
    out.push_back({std::move(id), device_name(*endpoint)});
  }
  return out;
}

Result<std::vector<AudioDevice>> list_capture_devices() { return list_devices(pa::Flow::Capture); }
Result<std::vector<AudioDevice>> list_output_devices() { return list_devices(pa::Flow::Render); }

Result<std::shared_ptr<pa::Event>> create_event() { return pa::make_event(); }

}  // namespace audio

// ---------------------------------------------------------------------------
// Default-device watch

DefaultDeviceWatch::DefaultDeviceWatch(std::shared_ptr<pa::DeviceEnumerator> enumerator, pa::Flow flow)
    : last_check_(Clock::now()), enumerator_(std::move(enumerator)), flow_(flow) {
  if (auto endpoint = enumerator_->default_endpoint(flow_)) id_ = read_id(**endpoint);
}

bool DefaultDeviceWatch::changed() {
  const auto now = Clock::now();
  if (now - last_check_ < kWatchInterval) return false;
  last_check_ = now;
  auto endpoint = enumerator_->default_endpoint(flow_);
  if (!endpoint) return false;
  auto id = (*endpoint)->id();
  if (!id) return false;
  return *id != id_;
}

// ---------------------------------------------------------------------------
// Capture

namespace {

struct Opened {
  std::unique_ptr<pa::AudioClient> client;
  std::string name;
};

// The device sources: the default microphone, a chosen one, the system sound.
Result<Opened> open_device_stream(pa::DeviceEnumerator& e, const CaptureSource& source) {
  Result<std::unique_ptr<pa::Endpoint>> endpoint = fail("no source");
  bool loopback = false;
  if (std::holds_alternative<capture_source::DefaultMicrophone>(source)) {
    endpoint = e.default_endpoint(pa::Flow::Capture);
    if (!endpoint) return fail(std::move(endpoint.error()).context("this computer has no microphone"));
  } else if (auto* mic = std::get_if<capture_source::Microphone>(&source)) {
    endpoint = e.device(mic->id);
    if (!endpoint) return fail(std::move(endpoint.error()).context("the chosen microphone isn't connected"));
  } else {
    loopback = true;
    endpoint = e.default_endpoint(pa::Flow::Render);
    if (!endpoint) return fail(std::move(endpoint.error()).context("this computer has no sound output to record"));
  }
  Opened out;
  out.name = audio::device_name(**endpoint);
  PV_TRY_ASSIGN(out.client, (*endpoint)->activate());
  const uint32_t flags = pa::kStreamAutoConvertPcm | pa::kStreamSrcDefaultQuality |
                         (loopback ? pa::kStreamLoopback : pa::kStreamEventCallback);
  if (auto st = out.client->initialize(flags, kCaptureBuffer, 0, audio::extensible_format()); !st) {
    const Error& cause = st.error();
    std::string text = std::string("opening ") + (loopback ? "system audio" : "the microphone") + " failed: " +
                       cause.to_string();
    if (cause.kind() == ErrorKind::PermissionDenied) text += kMicrophoneHint;
    return fail(Error(std::move(text), cause.kind()));
  }
  return out;
}

// One application's sound: the activation completes on another thread and
// comes back through a channel of one message.
Result<Opened> open_app_stream(pa::DeviceEnumerator& e, uint32_t pid) {
  using Outcome = Result<std::unique_ptr<pa::AudioClient>>;
  auto [tx, rx] = bounded_channel<Outcome>(1);
  auto sender = std::make_shared<Sender<Outcome>>(std::move(tx));
  pa::ActivationHandler handler = [sender](Outcome outcome) {
    // Never blocks the completing thread; a late answer finds nobody waiting.
    (void)sender->try_send(std::move(outcome));
    sender->reset();
  };
  if (auto st = e.activate_process_loopback(pid, std::move(handler)); !st) {
    return fail(std::move(st.error()).context("the sound server can't record one app's sound"));
  }
  auto message = rx.receive_for(kActivationLimit);
  if (!message) {
    return fail(Error("no answer within 5 s", ErrorKind::TimedOut).context("the sound server didn't open the app's sound"));
  }
  Outcome outcome = std::move(*message);
  if (!outcome) return fail(std::move(outcome.error()).context("opening the app's sound"));
  if (!*outcome) return fail(Error("no stream client").context("opening the app's sound"));
  Opened out;
  out.client = std::move(*outcome);
  const uint32_t flags = pa::kStreamAutoConvertPcm | pa::kStreamSrcDefaultQuality | pa::kStreamLoopback |
                         pa::kStreamEventCallback;
  if (auto st = out.client->initialize(flags, kCaptureBuffer, 0, audio::float_format()); !st) {
    return fail(std::move(st.error()).context("opening the app's sound"));
  }
  out.name = "process " + std::to_string(pid);
  return out;
}

}  // namespace

AudioCapture::~AudioCapture() = default;

Result<AudioCapture> AudioCapture::open(const CaptureSource& source) {
  PV_TRY_ASSIGN(auto enumerator, audio::device_enumerator());
  const auto* app = std::get_if<capture_source::AppSound>(&source);
  PV_TRY_ASSIGN(Opened opened, app ? open_app_stream(*enumerator, app->process_id)
                                   : open_device_stream(*enumerator, source));
  AudioCapture c;
  c.name_ = std::move(opened.name);
  c.client_ = std::move(opened.client);
  // Microphones and application sound signal an event; system sound is polled.
  c.uses_event_ = !std::holds_alternative<capture_source::SystemSound>(source);
  if (c.uses_event_) {
    PV_TRY_ASSIGN(c.event_, audio::create_event());
    if (auto st = c.client_->set_event_handle(c.event_); !st) {
      return fail(app ? std::move(st.error()).context("opening the app's sound") : std::move(st.error()));
    }
  }
  PV_TRY_ASSIGN(c.capture_, c.client_->capture_client());
  if (std::holds_alternative<capture_source::DefaultMicrophone>(source)) {
    c.watch_.emplace(enumerator, pa::Flow::Capture);
  } else if (std::holds_alternative<capture_source::SystemSound>(source)) {
    c.watch_.emplace(enumerator, pa::Flow::Render);
  }
  return c;
}

Status AudioCapture::start() { return with_context(client_->start(), "starting audio capture"); }

void AudioCapture::wait(uint32_t ms) {
  if (uses_event_ && event_) {
    event_->wait_for(std::chrono::milliseconds(ms));
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms, 10)));
}

void AudioCapture::stop() {
  if (client_) (void)client_->stop();
}

bool AudioCapture::default_device_changed() { return watch_ ? watch_->changed() : false; }

}  // namespace palvoro
