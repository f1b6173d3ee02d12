#include "media/src/audio_output.h"

namespace palvoro {

namespace pa = platform::audio;

namespace {
constexpr int64_t kOutputBuffer = 400'000;  // 40 ms
}

AudioOutput::~AudioOutput() = default;

Result<AudioOutput> AudioOutput::open() {
  PV_TRY_ASSIGN(auto enumerator, audio::device_enumerator());
  auto endpoint = enumerator->default_endpoint(pa::Flow::Render);
  if (!endpoint) return fail(std::move(endpoint.error()).context("this computer has no sound output"));
  AudioOutput out;
  PV_TRY_ASSIGN(out.client_, (*endpoint)->activate());
  const uint32_t flags = pa::kStreamAutoConvertPcm | pa::kStreamSrcDefaultQuality | pa::kStreamEventCallback;
  PV_TRY(with_context(out.client_->initialize(flags, kOutputBuffer, 0, audio::extensible_format()),
                      "opening the sound output"));
  PV_TRY_ASSIGN(out.event_, audio::create_event());
  PV_TRY(out.client_->set_event_handle(out.event_));
  PV_TRY_ASSIGN(out.buffer_frames_, out.client_->buffer_size());
  PV_TRY_ASSIGN(out.render_, out.client_->render_client());
  auto latency = out.client_->stream_latency();
  out.latency_seconds_ = latency ? static_cast<double>(*latency) * 1e-7 : 0.0;
  out.watch_.emplace(enumerator, pa::Flow::Render);
  return out;
}

Status AudioOutput::start() { return with_context(client_->start(), "starting the sound output"); }

void AudioOutput::stop() {
  if (client_) (void)client_->stop();
}

bool AudioOutput::wait(uint32_t ms) { return event_->wait_for(std::chrono::milliseconds(ms)); }

Result<uint32_t> AudioOutput::padding() { return client_->current_padding(); }

bool AudioOutput::default_device_changed() { return watch_ ? watch_->changed() : false; }

}  // namespace palvoro
