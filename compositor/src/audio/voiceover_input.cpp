#include "compositor/src/audio/voiceover_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>

#include <fmt/format.h>

#include "media/src/audio_capture.h"
#include "media/src/media_clock.h"

namespace palvoro::voiceover {
namespace {

double now_s() { return static_cast<double>(media_clock_now()) * 1e-7; }

}  // namespace

void VoiceoverState::append(const float* stereo, std::size_t frames, std::optional<double> device_time, double now) {
  const double duration = static_cast<double>(frames) / 48000.0;
  if (!anchor) anchor = device_time ? *device_time : now - duration;
  if (device_time && had_device_time) {
    const double gap = *device_time - next_device_time;
    if (gap > kGapThresholdS) {
      const double filled = std::min(gap, kMaxGapS);
      const auto count = static_cast<std::size_t>(std::llround(filled * 48000.0));
      samples.insert(samples.end(), count, 0.0f);
      filled_gap += static_cast<double>(count) / 48000.0;
    }
  }
  had_device_time = device_time.has_value();
  if (device_time) next_device_time = *device_time + duration;
  float peak = 0;
  samples.reserve(samples.size() + frames);
  for (std::size_t i = 0; i < frames; ++i) {
    float m = (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f;
    if (!std::isfinite(m)) m = 0;
    peak = std::max(peak, std::fabs(m));
    samples.push_back(m);
  }
  level = peak;
  updated = true;
  last_update = now;
}

float VoiceoverState::level_at(double now) const {
  return updated && now - last_update < kLevelFreshS ? level : 0.0f;
}

bool VoiceoverState::stalled_at(double now, double start) const {
  const double reference = updated ? last_update : start;
  return now - reference > (updated ? kStallAfterFirstS : kStallBeforeFirstS);
}

Result<VoiceoverInput> VoiceoverInput::start() {
  VoiceoverInput input;
  input.shared_ = std::make_shared<Shared>();
  auto started = std::make_shared<std::promise<Status>>();
  auto result = started->get_future();
  auto thread = OwnedThread::spawn("voiceover input", [shared = input.shared_, started](const CancelFlag& stop) mutable {
    auto capture = AudioCapture::open(capture_source::DefaultMicrophone{});
    Status st = capture ? capture->start() : Status(tl::unexpected(capture.error()));
    if (!st) {
      started->set_value(fail(std::move(st.error()).context("starting the microphone")));
      return;
    }
    started->set_value(ok());
    started.reset();
    while (!stop.is_cancelled()) {
      capture->wait(20);
      for (;;) {
        auto n = capture->capture_client().next_packet_size();
        if (!n) {
          fmt::print(stderr, "voiceover: microphone stopped ({})\n", n.error().to_string());
          return;
        }
        if (*n == 0) break;
        auto p = capture->capture_client().get_buffer();
        if (!p) {
          fmt::print(stderr, "voiceover: microphone stopped ({})\n", p.error().to_string());
          return;
        }
        std::vector<float> frames(2 * p->frames, 0.0f);
        if (!(p->flags & platform::audio::kPacketSilent) && p->data) {
          std::memcpy(frames.data(), p->data, frames.size() * sizeof(float));
        }
        std::optional<double> device_time;
        if (p->clock_position > 0) device_time = static_cast<double>(p->clock_position) * 1e-7;
        (void)capture->capture_client().release_buffer(p->frames);
        std::lock_guard lock(shared->lock);
        shared->state.append(frames.data(), p->frames, device_time, now_s());
      }
    }
    capture->stop();
  });
  if (!thread) return fail(std::move(thread.error()));
  input.thread_ = std::move(*thread);
  Status st;
  try {
    st = result.get();
  } catch (const std::future_error&) {
    st = fail("the microphone stopped before it started");
  }
  if (!st) {
    input.thread_.finish();
    return fail(std::move(st.error()));
  }
  input.start_instant_ = now_s();
  return input;
}

float VoiceoverInput::level() const {
  std::lock_guard lock(shared_->lock);
  return shared_->state.level_at(now_s());
}

bool VoiceoverInput::is_stalled() const {
  std::lock_guard lock(shared_->lock);
  return shared_->state.stalled_at(now_s(), start_instant_);
}

std::optional<double> VoiceoverInput::status() const {
  std::lock_guard lock(shared_->lock);
  return shared_->state.anchor;
}

double VoiceoverInput::seconds() const {
  std::lock_guard lock(shared_->lock);
  return static_cast<double>(shared_->state.samples.size()) / 48000.0;
}

Take VoiceoverInput::stop() && {
  thread_.end();
  std::lock_guard lock(shared_->lock);
  Take take;
  take.anchor = shared_->state.anchor;
  take.samples.assign(shared_->state.samples.begin(), shared_->state.samples.end());
  take.filled_gap = shared_->state.filled_gap;
  shared_->state = VoiceoverState{};
  return take;
}

}  // namespace palvoro::voiceover
