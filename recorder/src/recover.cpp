#include "recorder/src/recover.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

#include <fmt/format.h>

#include "recorder/src/disk_watch.h"
#include "recording-format/src/file_io.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/metadata.h"
#include "recording-format/src/mp4_box.h"
#include "media/src/segment_writer.h"
#include "base/src/log_print.h"

namespace palvoro::recover {
namespace {

namespace fs = std::filesystem;

mp4box::Bytes as_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// The payload of the box at the end of `path`, each step the first child of
// that type; none when one is missing.
template <std::size_t N>
std::optional<mp4box::Bytes> descend(mp4box::Bytes container, const char (&path)[N][5]) {
  for (const auto& type : path) {
    auto box = mp4box::find(container, type);
    if (!box) return std::nullopt;
    container = box->payload;
  }
  return container;
}

// The track's time scale from its 'mdhd' (version 1 has 64-bit times before it).
std::optional<std::uint32_t> media_timescale(mp4box::Bytes mdhd) {
  mp4box::Cursor c(mdhd);
  std::uint8_t version = 0;
  std::uint32_t flags = 0, timescale = 0;
  if (!c.version_flags(version, flags) || !c.skip(version == 1 ? 16 : 8) || !c.u32(timescale)) return std::nullopt;
  return timescale;
}

// The end time, in the track's time scale, of the fragment in `traf`: its
// decode time plus the durations of its runs.
std::optional<std::uint64_t> fragment_end(mp4box::Bytes traf) {
  auto tfdt = mp4box::find(traf, "tfdt");
  auto tfhd = mp4box::find(traf, "tfhd");
  if (!tfdt || !tfhd) return std::nullopt;
  mp4box::Cursor dt(tfdt->payload);
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::uint64_t base = 0;
  if (!dt.version_flags(version, flags)) return std::nullopt;
  if (version == 1) {
    if (!dt.u64(base)) return std::nullopt;
  } else {
    std::uint32_t base32 = 0;
    if (!dt.u32(base32)) return std::nullopt;
    base = base32;
  }
  mp4box::Cursor hd(tfhd->payload);
  std::uint32_t hflags = 0, default_duration = 0;
  if (!hd.version_flags(version, hflags)) return std::nullopt;
  if (hflags & 0x8) {
    // track id, then the base data offset and description index when present
    if (!hd.skip(4 + ((hflags & 0x1) ? 8 : 0) + ((hflags & 0x2) ? 4 : 0)) || !hd.u32(default_duration)) {
      return std::nullopt;
    }
  }
  std::uint64_t sum = 0;
  for (const mp4box::Box& trun : mp4box::Boxes(traf)) {
    if (!trun.is("trun")) continue;
    mp4box::Cursor c(trun.payload);
    std::uint32_t count = 0;
    if (!c.version_flags(version, flags) || !c.u32(count)) return std::nullopt;
    if (!(flags & 0x100)) {
      sum += std::uint64_t{default_duration} * count;
      continue;
    }
    const std::size_t entry = 4 * (1 + ((flags & 0x200) ? 1 : 0) + ((flags & 0x400) ? 1 : 0) + ((flags & 0x800) ? 1 : 0));
    if (!c.skip(((flags & 0x1) ? 4 : 0) + ((flags & 0x4) ? 4 : 0)) || !c.holds(count, entry)) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t duration = 0;
      c.u32(duration);
      c.skip(entry - 4);
      sum += duration;
    }
  }
  return base + sum;
}

// The samples of a fragment's runs, added up.
std::optional<std::uint64_t> fragment_samples(mp4box::Bytes moof) {
  std::uint64_t sum = 0;
  bool any = false;
  for (const mp4box::Box& traf : mp4box::Boxes(moof)) {
    if (!traf.is("traf")) continue;
    for (const mp4box::Box& trun : mp4box::Boxes(traf.payload)) {
      if (!trun.is("trun")) continue;
      mp4box::Cursor c(trun.payload);
      std::uint8_t version = 0;
      std::uint32_t flags = 0, count = 0;
      if (!c.version_flags(version, flags) || !c.u32(count)) return std::nullopt;
      sum += count;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return sum;
}

// The 'moof' box of a segment file, read without its media: the boxes before
// it are skipped by their sizes. None when the file has none or lies about it.
std::optional<std::string> read_moof(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // A fragment's header lists one entry of a few bytes per frame: far below this.
  constexpr std::uint64_t kMoofLimit = 16u << 20;
  std::uint64_t at = 0;
  for (int box = 0; box < 8; ++box) {
    unsigned char head[16];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(head), 8)) return std::nullopt;
    std::uint64_t size = (std::uint64_t{head[0]} << 24) | (std::uint64_t{head[1]} << 16) |
                         (std::uint64_t{head[2]} << 8) | head[3];
    std::uint64_t header = 8;
    if (size == 1) {
      if (!in.read(reinterpret_cast<char*>(head + 8), 8)) return std::nullopt;
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
      header = 16;
    }
    if (size < header) return std::nullopt;
    if (std::memcmp(head + 4, "moof", 4) == 0) {
      if (size > kMoofLimit) return std::nullopt;
      std::string bytes(static_cast<std::size_t>(size), '\0');
      in.seekg(static_cast<std::streamoff>(at));
      if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
      return bytes;
    }
    at += size;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> non_negative_integer(const json::Value& v, const char* key) {
  if (!v.is_object()) return std::nullopt;
  auto it = v.find(key);
  if (it == v.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  const auto n = it->get<std::int64_t>();
  if (n < 0) return std::nullopt;
  return static_cast<std::uint64_t>(n);
}

double number_or_zero(const json::Value& v, const char* key) {
  if (!v.is_object()) return 0;
  auto it = v.find(key);
  if (it == v.end() || !it->is_number()) return 0;
  return it->get<double>();
}

bool has_unfinished(const Metadata& m) {
  return std::any_of(m.sessions.begin(), m.sessions.end(),
                     [](const Session& s) { return !s.finalized && !s.end_process_ms; });
}

}  // namespace

std::uint64_t count_segments(const fs::path& folder) {
  std::uint64_t n = 0;
  std::error_code ec;
  while (fs::is_regular_file(fs::symlink_status(folder / video_segment_file_name(n), ec))) ++n;
  return n;
}

std::optional<double> fmp4_duration(const fs::path& folder, std::uint64_t segments) {
  auto init = read_recording_file(folder / std::string(kInitSegmentFile), kRecordingDocumentLimit);
  if (!init) return std::nullopt;
  const char mdhd_path[][5] = {"moov", "trak", "mdia", "mdhd"};
  auto mdhd = descend(as_bytes(*init), mdhd_path);
  const auto timescale = mdhd ? media_timescale(*mdhd) : std::nullopt;
  if (segments == 0 || !timescale || *timescale == 0) return std::nullopt;
  auto last = read_recording_file(folder / video_segment_file_name(segments - 1), kRecordingMediaLimit);
  if (!last) return std::nullopt;
  const char traf_path[][5] = {"moof", "traf"};
  auto traf = descend(as_bytes(*last), traf_path);
  const auto end = traf ? fragment_end(*traf) : std::nullopt;
  if (!end) return std::nullopt;
  return static_cast<double>(*end) / *timescale;
}

std::optional<std::uint64_t> fmp4_frame_count(const fs::path& folder, std::uint64_t segments) {
  std::uint64_t frames = 0;
  for (std::uint64_t n = 0; n < segments; ++n) {
    auto moof = read_moof(folder / video_segment_file_name(n));
    if (!moof) return std::nullopt;
    const mp4box::Bytes all = as_bytes(*moof);
    auto box = mp4box::find(all, "moof");
    auto samples = box ? fragment_samples(box->payload) : std::nullopt;
    if (!samples) return std::nullopt;
    frames += *samples;
  }
  return frames;
}

std::pair<std::uint64_t, double> segmented_duration(const fs::path& folder, double nominal_secs) {
  std::error_code ec;
  if (!fs::exists(folder / std::string(kInitSegmentFile), ec)) return {0, 0.0};
  const std::uint64_t n = count_segments(folder);
  return {n, fmp4_duration(folder, n).value_or(static_cast<double>(n) * nominal_secs)};
}

std::optional<json::Value> read_format_json(const fs::path& track_folder) {
  auto text = read_recording_text(track_folder / std::string(kFormatFile), kRecordingDocumentLimit);
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::vector<fs::path> find_interrupted(const fs::path& output_folder) {
  std::vector<fs::path> out;
  auto qualifies = [](const fs::path& folder) {
    auto m = Metadata::read(folder);
    return m && has_unfinished(*m);
  };
  if (qualifies(output_folder)) out.push_back(output_folder);
  std::error_code ec;
  for (fs::directory_iterator it(output_folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && qualifies(it->path())) out.push_back(it->path());
  }
  return out;
}

namespace {

// The sound tracks the recorder had started in the session's folder that its
// entry does not list yet.
void add_sound_tracks(const fs::path& folder, Session& s) {
  for (AudioKind kind : {AudioKind::Microphone, AudioKind::System, AudioKind::ExternalDevice}) {
    if (std::any_of(s.audio_tracks.begin(), s.audio_tracks.end(),
                    [&](const AudioTrackInfo& t) { return t.kind == kind; })) {
      continue;
    }
    const std::string track_dir = s.dir + "/" + std::string(audio_folder_name(kind));
    auto format = read_format_json(folder / track_dir);
    if (!format) continue;
    auto channels = non_negative_integer(*format, "channels");
    if (!channels) continue;
    std::error_code ec;
    fs::directory_iterator it(folder / track_dir, ec);
    if (ec) continue;
    std::uint64_t bytes = 0;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      if (it->path().extension() != ".pcm") continue;
      std::error_code size_ec;
      const auto size = it->file_size(size_ec);
      if (!size_ec) bytes += size;
    }
    auto rate = non_negative_integer(*format, "sampleRate");
    if (!rate) continue;
    AudioTrackInfo track;
    track.kind = kind;
    track.dir = track_dir;
    track.sample_rate = static_cast<std::uint32_t>(std::min<std::uint64_t>(*rate, UINT32_MAX));
    track.channels = static_cast<std::uint32_t>(std::min<std::uint64_t>(*channels, UINT32_MAX));
    track.start_offset_ms = number_or_zero(*format, "startOffsetMs");
    track.frames = bytes / ((*channels == 0 ? 1 : *channels) * 4);
    s.audio_tracks.push_back(std::move(track));
  }
  std::stable_sort(s.audio_tracks.begin(), s.audio_tracks.end(),
                   [](const AudioTrackInfo& a, const AudioTrackInfo& b) { return a.kind < b.kind; });
}

// The camera the recorder had started in the session's folder, unless its
// entry has one.
void add_camera(const fs::path& folder, Session& s) {
  if (s.camera) return;
  const std::string camera_dir = s.dir + "/" + std::string(kCameraFolder);
  auto format = read_format_json(folder / camera_dir);
  const std::uint64_t camera_segments = count_segments(folder / camera_dir);
  if (!format || camera_segments < 1) return;
  CameraTrackInfo camera;
  camera.dir = camera_dir;
  camera.width = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(non_negative_integer(*format, "width").value_or(0), UINT32_MAX));
  camera.height = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(non_negative_integer(*format, "height").value_or(0), UINT32_MAX));
  camera.segment_count = camera_segments;
  camera.frame_count = fmp4_frame_count(folder / camera_dir, camera_segments).value_or(0);
  camera.start_offset_ms = number_or_zero(*format, "startOffsetMs");
  s.camera = std::move(camera);
}

// The end, in seconds from the session's start, of its longest sound track.
double sound_seconds(const Session& s) {
  double longest = 0;
  for (const AudioTrackInfo& t : s.audio_tracks) {
    if (t.sample_rate == 0 || t.frames == 0) continue;
    const double end = std::max(t.start_offset_ms, 0.0) / 1000 + static_cast<double>(t.frames) / t.sample_rate;
    if (std::isfinite(end)) longest = std::max(longest, end);
  }
  return longest;
}

// A take killed before its first video segment reached the disk holds only
// its sound: a still, dark video as long as that sound is written in its
// place, so that the take, and the sound with it, comes back. Takes cut
// short so early hold seconds of sound; more than a minute of it is not
// given a picture (its files stay in the folder).
constexpr double kLongestStandIn = 60.0;

Status write_stand_in_video(const fs::path& dir, const Session& s, const Metadata& metadata, double seconds) {
  const std::uint32_t width = s.video_width & ~1u, height = s.video_height & ~1u;
  if (width < 2 || height < 2) return fail(Error("the take has no picture size"));
  const std::uint32_t fps = std::clamp<std::uint32_t>(metadata.fps, 1, 240);
  seconds = std::min(seconds, kLongestStandIn);
  // What an earlier frame left (the stream's header) goes: the video is
  // written afresh.
  std::error_code ec;
  fs::remove(dir / std::string(kInitSegmentFile), ec);
  SegmentWriterSettings settings;
  settings.folder = dir;
  settings.bit_rate = 500'000;
  settings.width = width;
  settings.height = height;
  settings.frame_rate = fps;
  settings.codec = metadata.codec;
  settings.drop_when_behind = false;
  PV_TRY_ASSIGN(SegmentWriter writer, SegmentWriter::start(settings, 0));
  const std::size_t luma = std::size_t{width} * height;
  const auto frames = static_cast<std::uint64_t>(std::ceil(seconds * fps));
  constexpr double kTicks = 10'000'000.0;
  for (std::uint64_t i = 0; i < std::max<std::uint64_t>(frames, 1); ++i) {
    Nv12Frame dark;
    dark.bytes.assign(luma + luma / 2, 128);
    std::fill_n(dark.bytes.begin(), luma, std::uint8_t{16});
    PV_TRY(writer.push_frame(std::move(dark), static_cast<std::int64_t>(std::llround(kTicks * i / fps))));
  }
  PV_TRY(writer.finish(static_cast<std::int64_t>(std::llround(kTicks * seconds))));
  return ok();
}

// Closes one unfinished session with the length of its video on disk, which
// it returns in seconds.
double close_session(const fs::path& folder, Session& s, const Metadata& metadata) {
  const fs::path dir = folder / s.dir;
  add_sound_tracks(folder, s);
  std::uint64_t segments = count_segments(dir);
  if (segments == 0) {
    if (const double sound = sound_seconds(s); sound > 0) {
      if (auto made = write_stand_in_video(dir, s, metadata, sound); !made) {
        palvoro::log::print("recover: %s: keeping the sound of a take without video: %s\n", dir.string().c_str(),
                     made.error().to_string().c_str());
      }
      segments = count_segments(dir);
    }
  }
  const double duration = fmp4_duration(dir, segments).value_or(static_cast<double>(segments));
  s.end_process_ms = s.start_process_ms + duration * 1000;
  s.end_unix_ms = s.start_unix_ms + duration * 1000;
  s.segment_count = segments;
  // The frames the segments on disk hold: what was recorded up to the
  // last whole segment is what the session plays.
  s.frame_count = fmp4_frame_count(dir, segments).value_or(0);
  s.finalized = true;
  s.recovered = true;
  add_camera(folder, s);
  return duration;
}

}  // namespace

Result<std::vector<RecoveredSession>> recover_recording(const fs::path& folder) {
  PV_TRY_ASSIGN(Metadata metadata, Metadata::read(folder));
  std::vector<RecoveredSession> recovered;
  for (Session& s : metadata.sessions) {
    if (s.finalized || s.end_process_ms) continue;
    const double duration = close_session(folder, s, metadata);
    recovered.push_back(
        RecoveredSession{s.index, duration, s.segment_count, s.audio_tracks.size(), s.camera.has_value()});
  }
  std::erase_if(metadata.sessions, [](const Session& s) { return s.segment_count == 0 && s.recovered; });
  if (auto written = metadata.write(folder); !written) {
    return fail(std::move(written.error()).context("updating " + (folder / std::string(kMetadataFile)).string()));
  }
  return recovered;
}

std::string failure_text(std::string_view name, const Error& error, std::optional<std::uint64_t> free_bytes) {
  if (free_bytes && disk_full_stop_text(*free_bytes))
    return fmt::format(
        "\u201c{}\u201d wasn\u2019t recovered because the disk is full. What was recorded stays on the disk: free up "
        "space, then start Palvoro again to recover it. (Details: {}.)",
        name, error.to_string());
  return fmt::format("\u201c{}\u201d wasn\u2019t recovered: Palvoro couldn\u2019t read or update its recording. "
                     "(Details: {}.)",
                     name, error.to_string());
}

}  // namespace palvoro::recover
