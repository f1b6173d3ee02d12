#include "compositor/src/audio/denoise.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include <speex/speex_preprocess.h>

#include "base/src/condition.h"
#include "base/src/cores.h"
#include "base/src/pool.h"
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

// Cleans frames [from, to) of a clip of `frames` frames, handing each clean
// mono sample with its frame to `put` and telling `done` how many frames are
// finished after each suppressor frame. `read(at, count, run)` copies stereo
// frames [at, at + count) of the clip (those before its end) into `run`. The
// suppressor reads real sound past `to` as its look-ahead, zeros past the
// clip's end.
template <class Read, class Put, class Done>
void denoise_range(std::size_t frames, std::size_t from, std::size_t to, Read&& read, Put&& put, Done&& done) {
  StreamingDenoiser d;
  std::vector<float> run(2 * kFrame, 0.0f);
  auto feed_run = [&](std::size_t at, std::size_t count) {
    std::fill(run.begin(), run.end(), 0.0f);
    if (at < frames) read(at, std::min(count, frames - at), run.data());
    d.feed(run.data(), count);
  };
  feed_run(from, kFrame);
  for (std::size_t at = from; at < to; at += kFrame) {
    const std::size_t count = std::min(kFrame, to - at);
    // The look-ahead is always a whole frame, zero-padded past the end, so
    // that a last run shorter than a frame still comes out of the suppressor
    // instead of as silence.
    feed_run(at + kFrame, kFrame);
    for (std::size_t i = 0; i < count; ++i) put(at + i, d.next());
    done(at + count);
  }
}

template <class Done>
void denoise_frames(float* samples, std::size_t length, Done&& done) {
  if (length < 2) return;
  const std::size_t frames = length / 2;
  denoise_range(
      frames, 0, frames,
      [samples](std::size_t at, std::size_t count, float* run) {
        std::copy(samples + 2 * at, samples + 2 * (at + count), run);
      },
      [samples](std::size_t f, float v) {
        samples[2 * f] = v;
        samples[2 * f + 1] = v;
      },
      done);
}

// One suppressor over the whole clip, with `after` following it a second at
// a time on the calling thread.
void denoise_serial_then(float* samples, std::size_t length, const std::function<void(float*, std::size_t)>& after) {
  const std::size_t frames = length / 2;
  std::mutex lock;
  Condition moved{"denoise: moved"};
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
    denoise_frames(samples, length, [](std::size_t) {});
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

// Long clips are cleaned in pieces side by side. Each piece's suppressor
// starts a few seconds early so that its noise estimate has settled when the
// piece begins, and runs on past its end so that the next piece fades in over
// it: no seam is heard.
constexpr std::size_t kPieceFrames = 60 * 48000;
constexpr std::size_t kWarmUpFrames = 4 * 48000;
constexpr std::size_t kBlendFrames = 960;
constexpr std::size_t kMostPieces = 4;

std::size_t piece_count(std::size_t frames) {
  const std::size_t cores = std::size_t{usable_cores()};
  return std::clamp<std::size_t>(frames / kPieceFrames, 1, std::min(cores, kMostPieces));
}

struct Piece {
  std::size_t from = 0, to = 0;  // the frames this piece stands for
  std::size_t lead_from = 0;     // where its suppressor starts
  std::vector<float> lead;       // the clip's stereo frames [lead_from, from), copied first
  std::vector<float> clean;      // mono, from `from` to `to` and the blend after it
  bool copied = false;
  bool done = false;
};

void denoise_pieces_then(float* samples, std::size_t length, std::size_t count,
                         const std::function<void(float*, std::size_t)>& after) {
  const std::size_t frames = length / 2;
  std::vector<Piece> pieces(count);
  for (std::size_t i = 0; i < count; ++i) {
    pieces[i].from = frames * i / count;
    pieces[i].to = frames * (i + 1) / count;
    pieces[i].lead_from = pieces[i].from > kWarmUpFrames ? pieces[i].from - kWarmUpFrames : 0;
  }
  std::mutex lock;
  Condition changed{"denoise: changed"};
  // The clip is overwritten piece by piece as pieces finish: a piece keeps a
  // copy of the sound before its start (which belongs to the piece before),
  // and reads its own frames and those after it (not written before it is
  // done) from the clip.
  auto work = [&](Piece& p) {
    std::vector<float> lead(samples + 2 * p.lead_from, samples + 2 * p.from);
    {
      std::lock_guard g(lock);
      p.copied = true;
      changed.notify_all();
    }
    const std::size_t end = std::min(p.to + kBlendFrames, frames);
    std::vector<float> clean(end - p.from);
    denoise_range(
        frames, p.lead_from, end,
        [&](std::size_t at, std::size_t n, float* run) {
          for (std::size_t k = 0; k < n; ++k) {
            const std::size_t f = at + k;
            const float* src = f < p.from ? &lead[2 * (f - p.lead_from)] : samples + 2 * f;
            run[2 * k] = src[0];
            run[2 * k + 1] = src[1];
          }
        },
        [&](std::size_t f, float v) {
          if (f >= p.from) clean[f - p.from] = v;
        },
        [](std::size_t) {});
    std::lock_guard g(lock);
    p.clean = std::move(clean);
    p.done = true;
    changed.notify_all();
  };
  // Every piece after the first on a helper of its own; one that finds no
  // thread is done here first.
  Pool helpers(PoolShape{"noise removal", count - 1, WhenIdle::Ends, std::nullopt});
  for (std::size_t i = 1; i < count; ++i) {
    if (!helpers.post([&work, &p = pieces[i]] { work(p); })) work(pieces[i]);
  }
  work(pieces[0]);
  for (std::size_t i = 0; i < count; ++i) {
    {
      std::unique_lock g(lock);
      changed.wait(g, [&] { return pieces[i].done && (i + 1 == count || pieces[i + 1].copied); });
    }
    Piece& p = pieces[i];
    const Piece* previous = i > 0 ? &pieces[i - 1] : nullptr;
    for (std::size_t f = p.from; f < p.to; ++f) {
      float v = p.clean[f - p.from];
      const std::size_t k = f - p.from;
      if (previous && k < kBlendFrames && f - previous->from < previous->clean.size()) {
        const float w = static_cast<float>(k) / static_cast<float>(kBlendFrames);
        v = w * v + (1.0f - w) * previous->clean[f - previous->from];
      }
      samples[2 * f] = v;
      samples[2 * f + 1] = v;
    }
    if (previous) std::vector<float>().swap(pieces[i - 1].clean);
    after(samples + 2 * p.from, 2 * (p.to - p.from));
  }
  helpers.finish();
}

}  // namespace

void denoise_clip(float* samples, std::size_t length) {
  if (piece_count(length / 2) == 1) {
    denoise_frames(samples, length, [](std::size_t) {});
  } else {
    denoise_clip_then(samples, length, [](float*, std::size_t) {});
  }
}

void denoise_clip_then(float* samples, std::size_t length, const std::function<void(float*, std::size_t)>& after) {
  const std::size_t frames = length / 2;
  if (frames == 0) return;
  // An empty follower means nothing follows the suppressor.
  static const std::function<void(float*, std::size_t)> nothing = [](float*, std::size_t) {};
  const auto& then = after ? after : nothing;
  const std::size_t count = piece_count(frames);
  if (count == 1) {
    denoise_serial_then(samples, length, then);
  } else {
    denoise_pieces_then(samples, length, count, then);
  }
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
  // Pauses of digital silence (a voice fed in as a file, a gate before us)
  // are the track's quietest twentieth when there are enough of them: its
  // floor is then silence, not the quietest of the speech.
  const std::size_t silent = frames.size() - n;
  if (silent > frames.size() / 20) return std::make_pair(-100.0, levels[49 * n / 50]);
  return std::make_pair(levels[n / 20], levels[49 * n / 50]);
}

}  // namespace palvoro::denoise
