/*
 * Moves sound from a capture device to a sink on a thread of its own, and keeps trying when the
 * device fails. The thread body opens a capture, then alternates between waiting and draining the
 * queued packets until it is told to stop, the default device changes or a call fails. A changed
 * device leads to an immediate reopening, a failure to a pause first. Failure text crosses to
 * another thread through a mutex-guarded list.
 */
#include "recorder/src/sound_thread.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/src/audio/audio_system.h"
#include "media/src/audio_capture.h"
#include "media/src/media_clock.h"
#include "base/src/log_print.h"

namespace palvoro {

void AudioWarnings::push(std::string text) {
  palvoro::log::print("recorder: %s\n", text.c_str());
  std::lock_guard guard(mutex_);
  lines_.push_back(std::move(text));
}

std::vector<std::string> AudioWarnings::take() {
  std::lock_guard guard(mutex_);
  // The swap for an empty list happens under the lock, so each line is handed out once.
  return std::exchange(lines_, {});
}

Result<std::uint64_t> drain_audio_packets(platform::audio::CaptureClient& capture, const AudioSink& sink) {
  constexpr std::uint32_t kRate = 48000, kChannels = 2;
  std::uint64_t handed = 0;
  for (;;) {
    auto size = capture.next_packet_size();
    if (!size) return fail(size.error());
    if (*size == 0) return handed;
    auto packet = capture.get_buffer();
    if (!packet) return fail(packet.error());
    const std::uint32_t n = packet->frames;
    // Starts as zeros, so a silent packet or one without data still yields a block of full length
    // and the timeline keeps its gap.
    std::vector<float> samples(static_cast<std::size_t>(n) * kChannels, 0.0f);
    if (packet->data != nullptr && (packet->flags & platform::audio::kPacketSilent) == 0) {
      std::memcpy(samples.data(), packet->data, samples.size() * sizeof(float));
    }
    // Without a clock position the start is estimated as now minus the packet's length: 480 frames
    // give 480 × 10,000,000 / 48000 = 100,000 ticks, or 10 ms.
    const std::int64_t time = packet->clock_position != 0
                                  ? packet->clock_position
                                  : media_clock_now() - static_cast<std::int64_t>(n) * 10'000'000 / kRate;
    if (sink) sink(AudioBlock{samples, kRate, kChannels}, time);
    if (auto released = capture.release_buffer(n); !released) return fail(released.error());
    handed += n;
  }
}

namespace {

std::string capitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

palvoro::CaptureSource media_source(const SoundSource& source) {
  // An application's sound wins over the kind, and a microphone id is ignored for System.
  if (source.app_process) return capture_source::AppSound{*source.app_process};
  if (source.kind == AudioKind::System) return capture_source::SystemSound{};
  if (source.microphone_id) return capture_source::Microphone{*source.microphone_id};
  return capture_source::DefaultMicrophone{};
}

}  // namespace

void audio_capture_thread(const SoundSource& source, const AudioSink& sink, const std::atomic<bool>& stop,
                          AudioWarnings& warnings) {
  bool failed_before = false;
  while (!stop.load()) {
    Status outcome = [&]() -> Status {
      auto capture = AudioCapture::open(media_source(source));
      if (!capture) return fail(capture.error());
      if (auto started = capture->start(); !started) return started;
      if (failed_before) palvoro::log::print("recorder: %s is back\n", source.label.c_str());
      while (!stop.load()) {
        if (capture->default_device_changed()) {
          palvoro::log::print("recorder: %s follows the new default device\n", source.label.c_str());
          capture->stop();
          return ok();  // open again at once
        }
        capture->wait(20);
        if (auto drained = drain_audio_packets(capture->capture_client(), sink); !drained) {
          capture->stop();
          return fail(drained.error());
        }
      }
      capture->stop();
      return ok();
    }();
    // Success means a stop or a device change; the loop condition tells them apart.
    if (outcome) continue;
    // The flag is never cleared, so later failures are retried without another warning.
    if (!failed_before) {
      warnings.push(capitalised(source.label) + " isn't being recorded: " + outcome.error().to_string());
      failed_before = true;
    }
    // Sleeps in short steps so that a stop is noticed within about 100 ms.
    for (int i = 0; i < 10 && !stop.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace palvoro
