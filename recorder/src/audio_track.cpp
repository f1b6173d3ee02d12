/*
 * Writes timed audio blocks as one continuous track, cut into chunk files of one second. push
 * converts a block if its format differs, compares its time with the frames written so far, and
 * fills or trims the difference before write_samples splits the rest over chunks. Silence takes
 * the same path through write_samples, so frames_written_ is the track's length and the reference
 * for each later block. finish comes last: it pads the end, syncs an open chunk and returns the
 * track's description.
 */
#include "recorder/src/audio_track.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/src/fsutil.h"
#include "recording-format/src/folder.h"
#include "base/src/log_print.h"

namespace palvoro {
namespace {

const char* kind_label(AudioKind kind) {
  switch (kind) {
    case AudioKind::Microphone: return "Microphone";
    case AudioKind::System: return "System audio";
    case AudioKind::ExternalDevice: return "Device audio";
  }
  return "Audio";
}

// These names go into "format.json", unlike the labels above, which are for the log.
const char* kind_name(AudioKind kind) {
  switch (kind) {
    case AudioKind::Microphone: return "microphone";
    case AudioKind::System: return "system";
    case AudioKind::ExternalDevice: return "externalDevice";
  }
  return "microphone";
}

// Halves away from zero, as a signed frame count.
std::int64_t round_frames(double seconds, std::uint32_t rate) {
  // A NaN or infinite time counts as frame 0. The clamp keeps the value inside the range of int64,
  // about ±9.22e18, since casting a larger double is undefined.
  const double v = std::round(seconds * static_cast<double>(rate));
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

}  // namespace

AudioTrackWriter::AudioTrackWriter(AudioTrackWriter&& o) noexcept { *this = std::move(o); }

// Closes this writer's own chunk before taking over the other's. Members are moved one by one, so
// a new member has to be added here as well; the move constructor relies on this operator.
AudioTrackWriter& AudioTrackWriter::operator=(AudioTrackWriter&& o) noexcept {
  if (this == &o) return *this;
  close_chunk();
  kind_ = o.kind_;
  folder_ = std::move(o.folder_);
  dir_ = std::move(o.dir_);
  sample_rate_ = o.sample_rate_;
  channels_ = o.channels_;
  chunk_ = std::move(o.chunk_);
  chunk_index_ = o.chunk_index_;
  chunk_frames_ = o.chunk_frames_;
  frames_written_ = o.frames_written_;
  filled_frames_ = o.filled_frames_;
  frames_received_ = o.frames_received_;
  start_offset_ms_ = o.start_offset_ms_;
  signal_seen_ = o.signal_seen_;
  in_rate_ = o.in_rate_;
  in_channels_ = o.in_channels_;
  history_ = std::move(o.history_);
  converting_ = o.converting_;
  position_ = o.position_;
  return *this;
}

AudioTrackWriter::~AudioTrackWriter() { close_chunk(); }

// Leaves chunk_index_ alone. Opening a chunk truncates the file, so whoever goes on writing after
// this must raise the index first.
void AudioTrackWriter::close_chunk() { chunk_ = File(); }

// dir_ stays relative for the track's description, while folder_ is the full path used for opening
// files.
Result<AudioTrackWriter> AudioTrackWriter::create(const std::filesystem::path& recording_folder,
                                                  const std::string& session_dir, AudioKind kind,
                                                  std::uint32_t sample_rate, std::uint32_t channels) {
  AudioTrackWriter w;
  w.kind_ = kind;
  w.dir_ = session_dir + "/" + std::string(audio_folder_name(kind));
  w.folder_ = recording_folder / session_dir / std::string(audio_folder_name(kind));
  w.sample_rate_ = sample_rate;
  w.channels_ = channels;
  std::error_code ec;
  fsutil::create_private_dirs(w.folder_, ec);
  if (ec) return fail(Error::from_code(ec).context("creating " + w.folder_.string()));
  return w;
}

// Maps the channels first, then resamples. A new input format resets history_ and position_, so no
// interpolation runs between blocks of different formats.
void AudioTrackWriter::convert(const AudioBlock& block, std::vector<float>& out) {
  const std::uint32_t ic = block.channels, oc = channels_;
  if (!converting_ || block.sample_rate != in_rate_ || ic != in_channels_) {
    palvoro::log::print("recorder: %s is now %u Hz × %u; converting to the track's %u Hz × %u\n", kind_label(kind_),
                 block.sample_rate, ic, sample_rate_, oc);
    converting_ = true;
    history_.clear();
    position_ = 0;
    in_rate_ = block.sample_rate;
    in_channels_ = ic;
  }
  // Channels first, whole frames only.
  const std::size_t frames = block.samples.size() / ic;
  // With fewer input channels they are repeated, so mono fills both sides of a stereo track.
  // Otherwise each output averages every oc-th input: from six channels to two, output 0 is the
  // mean of 0, 2 and 4.
  std::vector<float> mixed(frames * oc);
  for (std::size_t f = 0; f < frames; ++f) {
    const float* in = block.samples.data() + f * ic;
    float* o = mixed.data() + f * oc;
    for (std::uint32_t c = 0; c < oc; ++c) {
      if (ic < oc) {
        o[c] = in[c % ic];
      } else {
        double sum = 0;
        int n = 0;
        for (std::uint32_t k = c; k < ic; k += oc, ++n) sum += in[k];
        o[c] = n ? static_cast<float>(sum / n) : 0.0f;
      }
    }
  }
  if (block.sample_rate == sample_rate_) {
    if (frames) history_.assign(mixed.end() - oc, mixed.end());
    out = std::move(mixed);
    return;
  }
  // Linear interpolation; frame -1 is the last frame of the previous block.
  out.clear();
  if (frames == 0) return;
  // Input frames to advance per output frame: 0.5 from 24000 to 48000 Hz, 2 from 96000 to 48000
  // Hz.
  const double step = static_cast<double>(block.sample_rate) / sample_rate_;
  auto frame_at = [&](std::int64_t i) -> const float* {
    if (i < 0) return history_.empty() ? mixed.data() : history_.data();
    if (i >= static_cast<std::int64_t>(frames)) i = static_cast<std::int64_t>(frames) - 1;
    return mixed.data() + static_cast<std::size_t>(i) * oc;
  };
  double p = position_;
  // Stops at the last input frame, as anything beyond needs the next block. With 480 frames and a
  // step of 0.5 the loop writes 959 frames and ends at 479.5, so position_ becomes -0.5. The next
  // block then starts halfway between history_ and its own first frame, without a jump at the
  // seam.
  while (p <= static_cast<double>(frames) - 1) {
    const double fl = std::floor(p);
    const auto i = static_cast<std::int64_t>(fl);
    const float* a = frame_at(i);
    const float* b = frame_at(i + 1);
    const double t = p - fl;
    for (std::uint32_t c = 0; c < oc; ++c) out.push_back(static_cast<float>(a[c] + (b[c] - a[c]) * t));
    p += step;
  }
  position_ = p - static_cast<double>(frames);
  history_.assign(mixed.end() - oc, mixed.end());
}

Status AudioTrackWriter::push(const AudioBlock& block, double time_s) {
  // Such a block has no usable format, and convert would divide by its channel count.
  if (block.sample_rate == 0 || block.channels == 0) return ok();
  std::vector<float> converted;
  std::span<const float> samples = block.samples;
  if (block.sample_rate != sample_rate_ || block.channels != channels_) {
    convert(block, converted);
    samples = converted;
  } else {
    // A block in the track's own format ends the conversion; a later differing block starts afresh
    // rather than from an outdated frame.
    converting_ = false;
    history_.clear();
    position_ = 0;
  }
  std::uint64_t frames = samples.size() / channels_;
  samples = samples.first(frames * channels_);
  frames_received_ += frames;
  if (!signal_seen_) {
    for (float s : samples) {
      if (s != 0.0f) {  // a NaN is not zero either
        signal_seen_ = true;
        break;
      }
    }
  }
  std::int64_t expected = round_frames(time_s, sample_rate_);
  // The block began before the session's first frame. At -0.005 s and 48000 Hz, expected is -240,
  // so 240 frames are cut and the rest starts at 0.
  if (expected < 0) {
    const std::uint64_t drop = std::min<std::uint64_t>(static_cast<std::uint64_t>(-expected), frames);
    samples = samples.subspan(drop * channels_);
    frames -= drop;
    expected = 0;
  }
  const auto written = static_cast<std::int64_t>(frames_written_);
  // Differences of up to 48 frames, 1 ms at 48000 Hz, are ignored, so small timing jitter doesn't
  // cut or pad the sound. With 48000 frames written, a block expected at 48480 gets 480 frames of
  // silence before it, one at 47520 loses its first 480, and one at 48030 is simply appended.
  if (expected > written + 48) {
    if (auto s = write_silence(static_cast<std::uint64_t>(expected - written)); !s) return s;
  } else if (expected < written - 48) {
    const std::uint64_t drop = std::min<std::uint64_t>(static_cast<std::uint64_t>(written - expected), frames);
    samples = samples.subspan(drop * channels_);
    frames -= drop;
  }
  if (frames == 0) return ok();
  // Runs once, for the first block with frames left. Any leading silence is already counted: a
  // first block at 0.25 s gives an offset of 250 ms.
  if (!start_offset_ms_) {
    start_offset_ms_ = static_cast<double>(frames_written_) * 1000.0 / sample_rate_;
    nlohmann::ordered_json format;
    format["channels"] = channels_;
    format["kind"] = kind_name(kind_);
    format["sampleRate"] = sample_rate_;
    format["startOffsetMs"] = *start_offset_ms_;
    (void)fsutil::write_atomic(folder_ / std::string(kFormatFile), format.dump());
  }
  return write_samples(samples);
}

Status AudioTrackWriter::write_samples(std::span<const float> samples) {
  static_assert(std::endian::native == std::endian::little, "chunk files hold little-endian floats");
  while (!samples.empty()) {
    if (!chunk_) {
      const std::filesystem::path path = folder_ / audio_chunk_file_name(chunk_index_);
      auto opened = File::open(path, O_WRONLY | O_CREAT | O_TRUNC, fsutil::kPrivateFileMode);
      if (!opened) return fail(std::move(opened).error().context("creating " + path.string()));
      chunk_ = std::move(*opened);
      chunk_frames_ = 0;
    }
    // Takes no more than the current chunk has room for. At 48000 Hz with 47900 frames in the
    // chunk, 480 new frames split into 100 here and 380 in the next file.
    const std::uint64_t frames =
        std::min<std::uint64_t>(samples.size() / channels_, sample_rate_ - chunk_frames_);
    const std::size_t count = frames * channels_;
    if (auto s = chunk_.write_all(std::span<const std::uint8_t>(
                                            reinterpret_cast<const std::uint8_t*>(samples.data()), count * 4));
        !s) {
      return s;
    }
    samples = samples.subspan(count);
    chunk_frames_ += frames;
    frames_written_ += frames;
    // A full chunk is closed at once but the next is opened only when samples arrive, so a track
    // ending on a whole second leaves no empty file behind.
    if (chunk_frames_ >= sample_rate_) {
      close_chunk();
      ++chunk_index_;
    }
    if (frames == 0) break;  // a partial frame cannot be written
  }
  return ok();
}

Status AudioTrackWriter::write_silence(std::uint64_t frames) {
  // Counted here and not in write_samples, which can't tell silence from captured sound.
  filled_frames_ += frames;
  // A second at a time keeps memory flat for long gaps.
  std::vector<float> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(frames, sample_rate_)) * channels_);
  while (frames > 0) {
    const std::uint64_t n = std::min<std::uint64_t>(frames, sample_rate_);
    if (auto s = write_samples(std::span<const float>(zeros.data(), n * channels_)); !s) return s;
    frames -= n;
  }
  return ok();
}

// Only lengthens the track: frames already written past end_s are kept. Nothing may be written
// afterwards, because the closed last chunk would be opened under the same index and truncated.
Result<AudioTrackInfo> AudioTrackWriter::finish(double end_s) {
  const std::int64_t target = std::max<std::int64_t>(round_frames(end_s, sample_rate_), 0);
  if (static_cast<std::uint64_t>(target) > frames_written_) {
    if (auto s = write_silence(static_cast<std::uint64_t>(target) - frames_written_); !s) return fail(s.error());
  }
  if (chunk_) {
    // The result is kept so that the chunk is closed before a failed sync is reported.
    const Status synced = chunk_.sync();
    close_chunk();
    if (!synced) return fail(Error::system(synced.error().code().value(), "syncing the audio track"));
  }
  AudioTrackInfo info;
  info.kind = kind_;
  info.dir = dir_;
  info.sample_rate = sample_rate_;
  info.channels = channels_;
  // Without any captured block the track is silence up to end_s, so its sound is said to start at
  // the end.
  info.start_offset_ms = start_offset_ms_ ? *start_offset_ms_ : end_s * 1000.0;
  info.frames = frames_written_;
  info.filled_frames = filled_frames_;
  return info;
}

float level_to_meter(float amplitude) {
  // Written as a negation so that NaN gives 0 too, along with zero and negative values, before the
  // logarithm. An amplitude of 1 gives 1, 0.1 is -20 dB and gives about 0.67, and 0.001 or less
  // gives 0.
  if (!(amplitude > 0)) return 0;
  return std::clamp((20.0f * std::log10(amplitude) + 60.0f) / 60.0f, 0.0f, 1.0f);
}

}  // namespace palvoro
