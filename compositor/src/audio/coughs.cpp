#include "compositor/src/audio/coughs.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "recording-format/src/metadata.h"
#include "recording-format/src/sound_by_kind.h"

namespace palvoro::coughs {
namespace {

constexpr std::size_t kFrame = 480;       // 10 ms of mono at 48 kHz
constexpr double kFrameS = 0.01;
constexpr double kAboveFloorDb = 18;      // how far a burst stands above the quiet floor
constexpr double kOnsetDb = 12;           // the rise within the first 30 ms
constexpr std::size_t kShortest = 8;      // 80 ms
constexpr std::size_t kLongest = 70;      // 700 ms: longer is speech, music or noise
constexpr std::size_t kQuietAround = 15;  // 150 ms quieter on each side
constexpr double kNoisy = 0.08;           // zero crossings a sample: broadband, not voiced

using Frame = Listener::Frame;

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return -120;
  const auto k = static_cast<std::size_t>(q * double(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

}  // namespace

void Listener::feed(std::span<const float> stereo_48k) {
  for (std::size_t at = 0; at + 1 < stereo_48k.size(); at += 2) {
    float m = (stereo_48k[at] + stereo_48k[at + 1]) * 0.5f;
    if (!std::isfinite(m)) m = 0;
    pending_.push_back(m);
    if (pending_.size() < kFrame) continue;
    double energy = 0;
    std::size_t crossings = 0;
    for (std::size_t i = 0; i < kFrame; ++i) {
      const float v = pending_[i];
      energy += double(v) * v;
      if (i > 0 && ((v >= 0) != (pending_[i - 1] >= 0))) ++crossings;
    }
    const double rms = std::sqrt(energy / kFrame);
    frames_.push_back({20 * std::log10(std::max(rms, 1e-6)), double(crossings) / kFrame});
    pending_.clear();
  }
}

Bursts detect(std::span<const float> stereo_48k) {
  Listener l;
  l.feed(stereo_48k);
  return l.bursts();
}

Result<Bursts> listen(const std::filesystem::path& folder, std::span<const double> session_lengths) {
  auto meta = Metadata::read(folder);
  if (!meta) return fail(meta.error());
  const std::vector<AudioKind> kinds = meta->audio_kinds();
  std::optional<AudioKind> kind;
  if (std::find(kinds.begin(), kinds.end(), AudioKind::Microphone) != kinds.end()) kind = AudioKind::Microphone;
  else if (kinds.size() == 1) kind = kinds.front();
  if (!kind) return Bursts{};
  Listener l;
  PV_TRY(read_sound_of_kind(folder, session_lengths, *kind, [&](std::span<const float> s) { l.feed(s); }));
  return l.bursts();
}

Bursts Listener::bursts() const {
  const std::vector<Frame>& frames = frames_;
  std::vector<double> levels(frames.size());
  for (std::size_t f = 0; f < frames.size(); ++f) levels[f] = frames[f].db;
  std::vector<std::pair<double, double>> out;
  if (frames.size() < kShortest + 2 * kQuietAround) return out;
  const double floor = percentile(levels, 0.2);
  const double loud = floor + kAboveFloorDb;

  std::size_t f = 0;
  while (f < frames.size()) {
    if (frames[f].db < loud) {
      ++f;
      continue;
    }
    std::size_t end = f;
    while (end < frames.size() && frames[end].db >= loud) ++end;
    const std::size_t length = end - f;
    const bool sized = length >= kShortest && length <= kLongest;
    // A sharp start: the loudest of the first three frames well above the
    // frame before the burst.
    const double before = f > 0 ? frames[f - 1].db : floor;
    double first = -120;
    for (std::size_t k = f; k < std::min(f + 3, end); ++k) first = std::max(first, frames[k].db);
    const bool sharp = first - before >= kOnsetDb;
    double crossings = 0;
    for (std::size_t k = f; k < end; ++k) crossings += frames[k].crossings;
    const bool noisy = length > 0 && crossings / double(length) >= kNoisy;
    // Quiet on both sides, so that a burst inside speech is not taken.
    auto quiet = [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k)
        if (frames[k].db >= loud - 6) return false;
      return true;
    };
    const bool alone = f >= kQuietAround && end + kQuietAround <= frames.size() &&
                       quiet(f - kQuietAround, f) && quiet(end, end + kQuietAround);
    if (sized && sharp && noisy && alone) out.emplace_back(double(f) * kFrameS, double(end) * kFrameS);
    f = end;
  }
  return out;
}

}  // namespace palvoro::coughs
