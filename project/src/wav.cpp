/*
 * Builds and parses 16-bit WAV data in memory and reshapes the sound for mixing. On the way in,
 * read_wav walks the chunks and yields interleaved floats, mono_at_rate averages the channels, and
 * resample_linear changes the rate if needed. The resulting mono signal is what mix_into takes,
 * adding it to both sides of a stereo block. Data sizes claimed by a file are held to the bytes
 * present, and resampled lengths to kMaxMonoSamples.
 */
#include "project/src/wav.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "base/src/fsutil.h"

#include "project/src/document.h"

namespace palvoro::narration {
namespace fs = std::filesystem;

namespace {

// The longest signal a resample may make. Rates come from the file, so a
// tiny rate against the wanted one could otherwise ask for any amount of
// memory; 2^28 samples is over 90 minutes at 48 kHz.
constexpr std::uint64_t kMaxMonoSamples = std::uint64_t{1} << 28;

// WAV numbers are little-endian; shifting the bytes out gives that order whatever the machine's
// own is.
void put_u16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The cast to an unsigned byte comes first because char may be signed, and a byte of 0x80 or more
// would then spread ones into the upper bits. The caller makes sure that both bytes exist.
std::uint16_t get_u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

std::uint32_t get_u32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// Rounds to the nearest whole number, halves away from zero; a negative or
// NaN value gives 0.
std::uint64_t round_count(double v) {
  if (!(v > 0)) return 0;
  const double r = std::round(v);
  // A double cannot hold this literal exactly and rounds it to 2^64, so any value that gets past
  // the test fits the cast.
  if (r >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

}  // namespace

Status write_wav(const fs::path& path, std::uint32_t sample_rate, std::span<const std::int16_t> samples) {
  const fs::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fsutil::create_private_dirs(parent, ec);
    if (ec) return fail(Error::from_code(ec).context("creating " + parent.string()));
  }
  // The size fields are 32 bits wide: refuse what they cannot describe
  // rather than write a header that lies about the data.
  const std::uint64_t data_size = static_cast<std::uint64_t>(samples.size()) * 2;
  // The RIFF size written below is 36 + data_size, so that sum must fit in 32 bits, not just the
  // data size.
  if (data_size > std::numeric_limits<std::uint32_t>::max() - 36u) {
    return fail(Error("too many samples for a WAV file (" + std::to_string(samples.size()) + ")", ErrorKind::InvalidInput)
                    .context("writing " + path.string()));
  }
  std::string bytes;
  bytes.reserve(44 + data_size);
  bytes += "RIFF";
  // Counts everything after this field: the 44 header bytes less the first 8, plus the data.
  put_u32(bytes, static_cast<std::uint32_t>(36 + data_size));
  bytes += "WAVE";
  bytes += "fmt ";
  put_u32(bytes, 16);
  put_u16(bytes, 1);  // integer PCM
  put_u16(bytes, 1);  // one channel
  put_u32(bytes, sample_rate);
  // Bytes per second: 48000 Hz × 2 bytes gives 96000. The two fields after it are bytes per frame
  // and bits per sample.
  put_u32(bytes, static_cast<std::uint32_t>(static_cast<std::uint64_t>(sample_rate) * 2));
  put_u16(bytes, 2);
  put_u16(bytes, 16);
  bytes += "data";
  put_u32(bytes, static_cast<std::uint32_t>(data_size));
  for (std::int16_t s : samples) put_u16(bytes, static_cast<std::uint16_t>(s));

  fsutil::AtomicOptions options;
  options.temp = path;
  options.temp.replace_extension("wav.tmp");
  return fsutil::write_atomic(path, bytes, options);
}

Result<DecodedWav> read_wav(const fs::path& path) {
  const std::string shown = path.string();
  PV_TRY_ASSIGN(std::string bytes, fsutil::read_file(path, fsutil::own_file(fsutil::kMediaFileLimit)));
  const std::size_t size = bytes.size();
  // The length is tested first, since std::string::compare throws when its start position lies
  // past the end.
  if (size < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return fail(Error(shown + " is not a WAV file", ErrorKind::InvalidData));
  }
  auto bad = [&](const char* what) { return fail(Error(what, ErrorKind::InvalidData).context(shown)); };
  if (size < 20) return bad("no audio data");

  bool have_format = false;
  std::uint16_t format_tag = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  // Kept in 64 bits so that adding a 32-bit chunk size cannot wrap round and send the walk
  // backwards.
  std::uint64_t pos = 12;
  for (;;) {
    // Each pass moves on by at least the 8 header bytes, so a file without a data chunk ends here.
    if (pos + 8 > size) return bad("no audio data");
    const std::size_t at = static_cast<std::size_t>(pos);
    const std::uint32_t chunk_size = get_u32(bytes, at + 4);
    const std::uint64_t data_start = pos + 8;
    // A format chunk below 16 bytes is skipped like an unknown one; anything beyond the first 16
    // bytes is ignored.
    if (bytes.compare(at, 4, "fmt ") == 0 && chunk_size >= 16) {
      if (data_start + 16 > size) return bad("the format chunk is cut short");
      const std::size_t d = static_cast<std::size_t>(data_start);
      format_tag = get_u16(bytes, d);
      channels = get_u16(bytes, d + 2);
      rate = get_u32(bytes, d + 4);
      bits = get_u16(bytes, d + 14);
      have_format = true;
    } else if (bytes.compare(at, 4, "data") == 0) {
      // The samples cannot be interpreted until the format is known, so the order of the chunks
      // matters.
      if (!have_format) return bad("data before format");
      if (channels == 0 || format_tag != 1 || bits != 16) return bad("only 16-bit PCM WAV is supported");
      // A data chunk that claims more than the file holds yields what is there, and an odd last
      // byte is dropped: a claim of 1000 with 501 bytes left gives 250 samples.
      std::uint64_t n = std::min<std::uint64_t>(chunk_size, size - data_start);
      n &= ~std::uint64_t{1};
      DecodedWav out;
      out.channels = channels;
      out.sample_rate = rate;
      out.samples.resize(static_cast<std::size_t>(n / 2));
      const std::size_t d = static_cast<std::size_t>(data_start);
      for (std::size_t i = 0; i < out.samples.size(); ++i) {
        const auto s = static_cast<std::int16_t>(get_u16(bytes, d + 2 * i));
        out.samples[i] = static_cast<float>(s) / 32768.0f;
      }
      return out;
    }
    // Chunks start at even offsets, and the padding byte is not part of the stored size: a chunk
    // of 5 bytes advances by 8 + 5 + 1 = 14.
    pos = data_start + chunk_size + (chunk_size & 1u);
  }
}

std::vector<float> mono_at_rate(std::span<const float> samples, std::uint16_t channels, std::uint32_t file_rate,
                                std::uint32_t wanted_rate) {
  // Zero channels count as one, which keeps the divisions below valid.
  const std::size_t w = channels == 0 ? 1 : channels;
  const std::size_t frames = samples.size() / w;
  std::vector<float> mono(frames);
  const float width = static_cast<float>(w);
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (std::size_t c = 0; c < w; ++c) sum += samples[f * w + c];
    mono[f] = sum / width;
  }
  if (file_rate == wanted_rate || frames == 0) return mono;
  // File frames per output sample. From 44100 to 48000 Hz this is 0.91875, so 44100 frames become
  // 48000.
  const double ratio = static_cast<double>(file_rate) / static_cast<double>(wanted_rate);
  // A rate of 0 on either side describes no signal that can be resampled.
  if (!(ratio > 0) || !std::isfinite(ratio)) return {};
  // This limit cuts a long signal short without an error; read_wav_mono tests the same count
  // beforehand and fails instead.
  const std::uint64_t count = std::min(round_count(static_cast<double>(frames) / ratio), kMaxMonoSamples);
  return resample_linear(mono, ratio, static_cast<std::size_t>(count));
}

Result<std::vector<float>> read_wav_mono(const fs::path& path, std::uint32_t wanted_rate) {
  PV_TRY_ASSIGN(DecodedWav wav, read_wav(path));
  // If just one rate is 0 the ratio is useless, and mono_at_rate returns an empty signal for it.
  if (wav.sample_rate != wanted_rate && wav.sample_rate != 0 && wanted_rate != 0) {
    const double ratio = static_cast<double>(wav.sample_rate) / static_cast<double>(wanted_rate);
    const double frames = static_cast<double>(wav.samples.size() / wav.channels);
    if (round_count(frames / ratio) > kMaxMonoSamples) {
      return fail(Error("the sound is too long at " + std::to_string(wanted_rate) + " Hz", ErrorKind::InvalidData)
                      .context(path.string()));
    }
  }
  return mono_at_rate(wav.samples, wav.channels, wav.sample_rate, wanted_rate);
}

// With samples {0, 1}, a ratio of 0.5 and a count of 4, the positions 0, 0.5, 1 and 1.5 give 0,
// 0.5, 1 and 1.
std::vector<float> resample_linear(std::span<const float> src, double ratio, std::size_t count) {
  std::vector<float> out(count, 0.0f);
  const std::size_t n = src.size();
  if (n == 0) return out;
  const double last = static_cast<double>(n - 1);
  for (std::size_t i = 0; i < count; ++i) {
    double d = static_cast<double>(i) * ratio;
    if (!(d >= 0)) d = 0;  // a NaN or negative ratio reads the first sample
    const double fl = std::floor(d);
    // Compared as doubles before the cast, so that a position far past the end never becomes an
    // index.
    const std::size_t lo = fl >= last ? n - 1 : static_cast<std::size_t>(fl);
    const std::size_t hi = fl + 1 >= last ? n - 1 : static_cast<std::size_t>(fl) + 1;
    // Past the end this exceeds 1, but lo and hi are then the same sample and their difference is
    // 0.
    const double frac = d - static_cast<double>(lo);
    out[i] = static_cast<float>(src[lo] + (src[hi] - src[lo]) * frac);
  }
  return out;
}

void mix_into(std::span<float> buffer, std::int64_t buffer_start, std::span<const float> signal,
              std::int64_t signal_start, float gain) {
  const auto buffer_frames = static_cast<std::int64_t>(buffer.size() / 2);
  const auto signal_len = static_cast<std::int64_t>(signal.size());
  // Only the shared frames are visited; without overlap `from` is not below `to` and nothing
  // happens. A buffer of 50 frames from 100 and a signal of 100 from 120 meet in frames 120 to
  // 149.
  const std::int64_t from = std::max(buffer_start, signal_start);
  const std::int64_t to = std::min(buffer_start + buffer_frames, signal_start + signal_len);
  for (std::int64_t f = from; f < to; ++f) {
    const float v = signal[static_cast<std::size_t>(f - signal_start)] * gain;
    const auto at = static_cast<std::size_t>(f - buffer_start) * 2;
    // Sums are not limited here, so overlapping signals can go beyond ±1.
    buffer[at] += v;
    buffer[at + 1] += v;
  }
}

}  // namespace palvoro::narration
