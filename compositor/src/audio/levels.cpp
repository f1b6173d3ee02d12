#include "compositor/src/audio/levels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "compositor/src/audio/analysis_cache.h"
#include "compositor/src/audio/resample.h"
#include "recording-format/src/folder.h"

namespace palvoro::levels {
namespace {

constexpr std::string_view kMagic = "HBRSLVL1";
constexpr std::string_view kTag = "levels-v1";

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_f32(std::string& out, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  put_u32(out, bits);
}
std::uint32_t get_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return v;
}
float get_f32(std::string_view bytes, std::size_t at) {
  const std::uint32_t bits = get_u32(bytes, at);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Adds one track's frames into the bins of its kind.
Status add_track(const std::filesystem::path& folder, const RecordingSession& session, const RecordingTrack& track,
                 double w, std::vector<float>& peaks, std::vector<double>& sums, std::vector<std::uint32_t>& counts) {
  if (track.sample_rate == 0 || track.channels == 0) return ok();
  const std::size_t channels = track.channels;
  const std::size_t frame_bytes = channels * sizeof(float);
  const std::uint64_t n = peaks.size();
  std::uint64_t frame = 0;  // within the track, across chunks
  std::vector<float> samples;
  for (std::uint64_t c = 0;; ++c) {
    const auto path = folder / track.dir / audio_chunk_file_name(c);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) break;
    auto bytes = fsutil::read_file(path);
    if (!bytes) return fail(std::move(bytes.error()));
    const std::size_t frames = bytes->size() / frame_bytes;
    samples.resize(frames * channels);
    if (frames > 0) std::memcpy(samples.data(), bytes->data(), frames * frame_bytes);
    for (std::size_t f = 0; f < frames; ++f, ++frame) {
      const double t = static_cast<double>(frame) / track.sample_rate;
      if (t >= session.length) return ok();
      const double at = std::floor((t + session.start) / w);
      if (!(at >= 0)) continue;
      if (at >= static_cast<double>(n)) return ok();
      const auto b = static_cast<std::size_t>(at);
      const float* s = samples.data() + f * channels;
      float peak = 0;
      double squares = 0;
      for (std::size_t k = 0; k < channels; ++k) {
        const float v = std::isfinite(s[k]) ? s[k] : 0.0f;
        peak = std::max(peak, std::fabs(v));
        squares += static_cast<double>(v) * v;
      }
      peaks[b] = std::max(peaks[b], peak);
      sums[b] += squares / static_cast<double>(channels);
      counts[b] += 1;
    }
  }
  return ok();
}

}  // namespace

Result<std::vector<MeasuredLevels>> measure(const RecordingAudio& audio, double w) {
  if (!(w > 0)) return fail("the level bin width must be above 0");
  double end = 0;
  for (const auto& s : audio.sessions) end = std::max(end, s.start + s.length);
  // A hair under whole bins so that 2.5 s in 10 ms bins is 250, not 251.
  const double bins = end > 0 ? std::ceil(end / w - 1e-9) : 0.0;
  if (!(bins <= std::numeric_limits<std::uint32_t>::max())) {
    return fail(fmt::format("the recording is too long to measure its levels ({} s)", end));
  }
  const auto n = static_cast<std::size_t>(bins);
  std::vector<MeasuredLevels> out;
  for (const AudioKind kind : audio.track_kinds()) {
    std::vector<float> peaks(n, 0.0f);
    std::vector<double> sums(n, 0.0);
    std::vector<std::uint32_t> counts(n, 0);
    for (const auto& session : audio.sessions) {
      for (const auto& track : session.tracks) {
        if (track.kind != kind) continue;
        if (auto added = add_track(audio.folder, session, track, w, peaks, sums, counts); !added) {
          return fail(std::move(added.error()));
        }
      }
    }
    MeasuredLevels m;
    m.kind = kind;
    m.rms.resize(n);
    for (std::size_t b = 0; b < n; ++b) {
      m.rms[b] = static_cast<float>(std::sqrt(sums[b] / std::max<std::uint32_t>(counts[b], 1)));
    }
    m.peaks = std::move(peaks);
    out.push_back(std::move(m));
  }
  return out;
}

std::string serialise(std::span<const TrackLevels> levels) {
  std::string out(kMagic);
  put_u32(out, static_cast<std::uint32_t>(levels.size()));
  for (const auto& t : levels) {
    out.push_back(static_cast<char>(t.kind));
    put_u32(out, static_cast<std::uint32_t>(t.peaks.size()));
    put_f32(out, t.display_gain);
    for (float v : t.peaks) put_f32(out, v);
    for (std::size_t i = 0; i < t.peaks.size(); ++i) put_f32(out, i < t.rms.size() ? t.rms[i] : 0.0f);
  }
  return out;
}

Result<std::vector<TrackLevels>> parse(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 8) != kMagic) return fail("not a levels cache", ErrorKind::InvalidData);
  const std::uint32_t count = get_u32(bytes, 8);
  const std::uint64_t size = bytes.size();
  std::vector<TrackLevels> out;
  std::uint64_t pos = 12;
  for (std::uint32_t r = 0; r < count; ++r) {
    if (pos >= size || static_cast<unsigned char>(bytes[pos]) >= 3) return fail("bad track kind", ErrorKind::InvalidData);
    if (pos + 9 > size) return fail("truncated", ErrorKind::InvalidData);
    const std::uint64_t n = get_u32(bytes, pos + 1);
    if (pos + 9 + 8 * n > size) return fail("truncated", ErrorKind::InvalidData);
    TrackLevels t;
    t.kind = static_cast<AudioKind>(bytes[pos]);
    t.display_gain = get_f32(bytes, pos + 5);
    t.peaks.resize(n);
    t.rms.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      t.peaks[i] = get_f32(bytes, pos + 9 + 4 * i);
      t.rms[i] = get_f32(bytes, pos + 9 + 4 * n + 4 * i);
    }
    out.push_back(std::move(t));
    pos += 9 + 8 * n;
  }
  return out;
}

Result<std::vector<TrackLevels>> load_or_measure(const std::filesystem::path& recording,
                                                 std::span<const double> session_lengths) {
  static constexpr AudioKind kKinds[] = {AudioKind::Microphone, AudioKind::System, AudioKind::ExternalDevice};
  std::optional<std::filesystem::path> file;
  if (const auto folder = analysis_cache::folder("levels")) {
    if (const auto key = analysis_cache::key(recording, kKinds, kTag)) {
      file = *folder / fmt::format("{:016x}.bin", *key);
    }
  }
  if (file) {
    if (auto bytes = fsutil::read_file(*file)) {
      if (auto cached = parse(*bytes)) {
        analysis_cache::touch(*file);
        return std::move(*cached);
      }
    }
  }

  auto audio = RecordingAudio::load(recording, session_lengths);
  if (!audio) return fail(std::move(audio.error()));
  auto measured = measure(*audio, kBinSeconds);
  if (!measured) return fail(std::move(measured.error()));
  std::vector<TrackLevels> out;
  for (auto& m : *measured) {
    TrackLevels t;
    t.kind = m.kind;
    t.display_gain = display_gain(m.peaks);
    t.peaks = std::move(m.peaks);
    t.rms = std::move(m.rms);
    out.push_back(std::move(t));
  }
  if (file) (void)analysis_cache::write(*file, serialise(out));
  return out;
}

std::shared_ptr<const std::vector<float>> microphone_rms(const std::filesystem::path& recording,
                                                         std::span<const double> session_lengths) {
  auto levels = load_or_measure(recording, session_lengths);
  if (!levels) return nullptr;
  for (auto& t : *levels) {
    if (t.kind == AudioKind::Microphone) return std::make_shared<const std::vector<float>>(std::move(t.rms));
  }
  return nullptr;
}

}  // namespace palvoro::levels
