#include "compositor/src/audio/denoise.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include <speex/speex_preprocess.h>

#include "base/src/thread.h"

namespace palvoro::denoise {

// The suppressor is speexdsp's preprocessor with its noise removal on (its
// speech probability is computed either way). It works in place on overlapping
// windows of two frames, so what comes out of a call is the previous frame:
// the one-frame delay that callers align for.
struct NoiseSuppressor::State {
  SpeexPreprocessState* pre = nullptr;
  std::array<spx_int16_t, kFrame> pcm{};
  ~State() {
    if (pre) speex_preprocess_state_destroy(pre);
  }
};

NoiseSuppressor::NoiseSuppressor() : state_(std::make_unique<State>()) {
  state_->pre = speex_preprocess_state_init(static_cast<int>(kFrame), 48000);
  if (state_->pre) {
    int on = 1;
    speex_preprocess_ctl(state_->pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
    int off = 0;
    speex_preprocess_ctl(state_->pre, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(state_->pre, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  }
}
NoiseSuppressor::~NoiseSuppressor() = default;
NoiseSuppressor::NoiseSuppressor(NoiseSuppressor&&) noexcept = default;
NoiseSuppressor& NoiseSuppressor::operator=(NoiseSuppressor&&) noexcept = default;

float NoiseSuppressor::process_frame(std::span<const float, kFrame> in, std::span<float, kFrame> out) {
  State& s = *state_;
  for (std::size_t i = 0; i < kFrame; ++i) {
    const float v = in[i];
    // NaN becomes 0; everything else is held to the 16-bit range.
    const float c = std::isnan(v) ? 0.0f : std::clamp(v, -32768.0f, 32767.0f);
    s.pcm[i] = static_cast<spx_int16_t>(std::lrint(c));
  }
  float probability = 0;
  if (s.pre) {
    speex_preprocess_run(s.pre, s.pcm.data());
    spx_int32_t percent = 0;
    speex_preprocess_ctl(s.pre, SPEEX_PREPROCESS_GET_PROB, &percent);
    probability = std::clamp(static_cast<float>(percent) / 100.0f, 0.0f, 1.0f);
  }
  for (std::size_t i = 0; i < kFrame; ++i) out[i] = s.pcm[i];
  return probability;
}

void StreamingDenoiser::feed(const float* frames, std::size_t frame_count) {
  std::array<float, kFrame> out{};
  for (std::size_t i = 0; i < frame_count; ++i) {
    input_.push_back((frames[2 * i] + frames[2 * i + 1]) / 2.0f * 32768.0f);
    if (input_.size() == kFrame) {
      voice_probability_ = suppressor_.process_frame(std::span<const float, kFrame>(input_.data(), kFrame), out);
      input_.clear();
      for (float v : out) {
        if (discard_ > 0) {
          --discard_;
          continue;
        }
        output_.push_back(v * (1.0f / 32768.0f));
      }
    }
  }
}

float StreamingDenoiser::next() {
  if (output_.empty()) return 0.0f;
  const float v = output_.front();
  output_.pop_front();
  return v;
}

namespace {

// Cleans the clip, telling `done` how many frames are finished after each
// suppressor frame.
template <class Done>
void denoise_frames(float* samples, std::size_t length, Done&& done) {
  if (length < 2) return;
  const std::size_t frames = length / 2;
  StreamingDenoiser d;
  std::vector<float> run(2 * kFrame, 0.0f);
  auto feed_run = [&](std::size_t at, std::size_t count) {
    std::fill(run.begin(), run.end(), 0.0f);
    if (at < frames) {
      const std::size_t have = std::min(count, frames - at);
      std::copy(samples + 2 * at, samples + 2 * (at + have), run.begin());
    }
    d.feed(run.data(), count);
  };
  feed_run(0, kFrame);
  for (std::size_t at = 0; at < frames; at += kFrame) {
    const std::size_t count = std::min(kFrame, frames - at);
    // The look-ahead is always a whole frame, zero-padded past the end, so
    // that a last run shorter than a frame still comes out of the suppressor
    // instead of as silence.
    feed_run(at + kFrame, kFrame);
    for (std::size_t i = 0; i < count; ++i) {
      const float v = d.next();
      samples[2 * (at + i)] = v;
      samples[2 * (at + i) + 1] = v;
    }
    done(at + count);
  }
}

}  // namespace

void denoise_clip(float* samples, std::size_t length) {
  denoise_frames(samples, length, [](std::size_t) {});
}

void denoise_clip_then(float* samples, std::size_t length, const std::function<void(float*, std::size_t)>& after) {
  const std::size_t frames = length / 2;
  std::mutex lock;
  std::condition_variable moved;
  std::size_t finished = 0;
  bool over = false;
  auto worker = Thread::spawn("noise removal", [&] {
    // Progress is published a second at a time to keep the two sides apart.
    std::size_t told = 0;
    denoise_frames(samples, length, [&](std::size_t at) {
      if (at - told < 48000 && at < frames) return;
      told = at;
      std::lock_guard g(lock);
      finished = at;
      moved.notify_one();
    });
    std::lock_guard g(lock);
    finished = frames;
    over = true;
    moved.notify_one();
  });
  if (!worker) {
    denoise_clip(samples, length);
    after(samples, 2 * frames);
    return;
  }
  std::size_t handled = 0;
  for (;;) {
    std::size_t ready = 0;
    bool end = false;
    {
      std::unique_lock g(lock);
      moved.wait(g, [&] { return finished > handled || over; });
      ready = finished;
      end = over;
    }
    if (ready > handled) {
      after(samples + 2 * handled, 2 * (ready - handled));
      handled = ready;
    }
    if (end && handled >= frames) break;
  }
  worker->join();
}

std::optional<std::pair<double, double>> noise_profile(std::span<const std::array<float, 5>> frames) {
  std::vector<double> levels;
  for (const auto& f : frames) {
    double power = 0;
    for (float v : f) power += static_cast<double>(v) * v;
    power /= 5.0;
    const double level = 10.0 * std::log10(std::max(power, 1e-20));
    if (level > -100.0) levels.push_back(level);
  }
  if (levels.size() < 20) return std::nullopt;
  std::sort(levels.begin(), levels.end());
  const std::size_t n = levels.size();
  return std::make_pair(levels[n / 20], levels[49 * n / 50]);
}

}  // namespace palvoro::denoise
