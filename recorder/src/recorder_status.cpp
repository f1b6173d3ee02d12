#include "recorder/src/recorder_status.h"

namespace palvoro {

void MicTap::set_on(bool on) {
  std::lock_guard guard(mutex_);
  on_ = on;
  if (!on) std::deque<float>().swap(samples_);
}

bool MicTap::is_on() const {
  std::lock_guard guard(mutex_);
  return on_;
}

void MicTap::push(const float* samples, std::size_t count, std::uint32_t sample_rate, std::uint32_t channels) {
  std::lock_guard guard(mutex_);
  if (!on_ || sample_rate == 0) return;
  if (sample_rate != sample_rate_) {
    sample_rate_ = sample_rate;
    samples_.clear();
  }
  const std::uint32_t c = channels == 0 ? 1 : channels;
  const float gain = 1.0f / static_cast<float>(c);
  for (std::size_t f = 0; f + c <= count; f += c) {
    float sum = 0;
    for (std::uint32_t k = 0; k < c; ++k) sum += samples[f + k];
    samples_.push_back(sum * gain);
  }
  const std::size_t keep = static_cast<std::size_t>(sample_rate_) * 10;
  if (samples_.size() > keep) samples_.erase(samples_.begin(), samples_.begin() + (samples_.size() - keep));
}

std::optional<std::pair<std::uint32_t, std::vector<float>>> MicTap::take() {
  std::lock_guard guard(mutex_);
  if (samples_.empty()) return std::nullopt;
  std::vector<float> out(samples_.begin(), samples_.end());
  samples_.clear();
  return std::make_pair(sample_rate_, std::move(out));
}

void RecorderStatus::inject_event(InputEventKind kind) {
  std::lock_guard guard(injected_mutex_);
  injected_.push_back(std::move(kind));
}

std::vector<InputEventKind> RecorderStatus::take_injected_events() {
  std::lock_guard guard(injected_mutex_);
  return std::exchange(injected_, {});
}

}  // namespace palvoro
