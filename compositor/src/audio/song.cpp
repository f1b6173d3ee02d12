#include "compositor/src/audio/song.h"

#include <system_error>

#include <fmt/format.h>

#include "compositor/src/audio/music_library.h"
#include "compositor/src/audio/resample.h"
#include "platform/src/media/ffmpeg_decoder.h"
#include "media/src/source_reader.h"

namespace palvoro::music {
namespace {

namespace media = platform::media;

// Songs longer than this (three hours of stereo 48 kHz floats, about 4 GiB)
// are cut here rather than filling memory.
constexpr std::size_t kMaxFrames = std::size_t{3} * 3600 * 48000;
// Rates outside what any sound format uses would turn a short file into an
// enormous one at 48 kHz (or into nothing).
constexpr double kMinRate = 1000;
constexpr double kMaxRate = 1536000;

Error rate_error(const std::string& shown, double rate) {
  return Error(fmt::format("decoding {}: a sample rate of {} Hz is out of range", shown, rate), ErrorKind::InvalidData);
}

}  // namespace

Result<std::vector<float>> decode_song(const std::filesystem::path& path) {
  const std::string shown = path.string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    // A built-in song comes back from the program's own copy.
    const BuiltinSong* builtin = builtin_song_for_path(path);
    if (!builtin || !builtin->install()) return fail("music file " + shown + " not found", ErrorKind::NotFound);
  }

  auto source = reader::open(path, false);
  if (!source) return fail("opening " + shown + ": " + source.error().cause());
  std::optional<std::uint32_t> stream;
  std::uint32_t rate = 0, channels = 0;
  for (std::uint32_t i = 0; i < 64 && !stream; ++i) {
    auto type = (*source)->native_media_type(i, 0);
    if (!type) {
      if (type.error().code == media::code::invalid_stream_number) break;
      continue;
    }
    if (type->get_guid(media::attr::major_type).value_or(media::Guid{}) != media::guid::audio) continue;
    stream = i;
    rate = type->get_u32(media::attr::audio_samples_per_second).value_or(0);
    channels = type->get_u32(media::attr::audio_num_channels).value_or(0);
  }
  source->reset();
  if (!stream) return fail(shown + " has no audio");
  if (channels == 0) channels = 2;
  if (rate != 0 && (rate < kMinRate || rate > kMaxRate)) return fail(rate_error(shown, rate));

  // Decoded at the file's own rate; the conversion to 48 kHz is ours.
  auto audio = AudioReader::open(path, *stream, rate == 0 ? 48000 : rate, channels);
  if (!audio) return fail("decoding " + shown + ": " + audio.error().cause());
  const std::uint32_t c = std::max<std::uint32_t>(audio->channels(), 1);
  const double sample_rate = audio->sample_rate();

  std::vector<float> stereo;
  for (;;) {
    auto chunk = audio->next_chunk();
    if (!chunk || !*chunk) break;  // the end, or damage: the song ends here
    const auto& s = (*chunk)->samples;
    const std::size_t frames = s.size() / c;
    for (std::size_t f = 0; f < frames && stereo.size() < 2 * kMaxFrames; ++f) {
      const float l = s[c * f];
      const float r = c >= 2 ? s[c * f + 1] : l;
      stereo.push_back(l);
      stereo.push_back(r);
    }
    if (stereo.size() >= 2 * kMaxFrames) break;
  }
  if (stereo.empty() || !(sample_rate > 0)) return fail(shown + " has no audio");
  if (sample_rate < kMinRate || sample_rate > kMaxRate) return fail(rate_error(shown, sample_rate));
  audio::zero_non_finite(stereo);
  return resample_to_48k(stereo, sample_rate);
}

}  // namespace palvoro::music
