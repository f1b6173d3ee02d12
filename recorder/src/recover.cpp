#include "recorder/src/recover.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "recording-format/src/file_io.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/metadata.h"

namespace palvoro::recover {
namespace {

namespace fs = std::filesystem;

std::uint32_t be32(std::string_view d, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(d.data() + at);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint64_t be64(std::string_view d, std::size_t at) {
  return (std::uint64_t{be32(d, at)} << 32) | be32(d, at + 4);
}

// The contents of the first box of `type` directly inside `data`. A box
// that does not fit ends the walk.
std::optional<std::string_view> find_box(std::string_view data, std::string_view type) {
  std::size_t at = 0;
  while (data.size() - at >= 8) {
    std::uint64_t size = be32(data, at);
    std::size_t header = 8;
    const std::string_view kind = data.substr(at + 4, 4);
    if (size == 1) {
      if (data.size() - at < 16) return std::nullopt;
      size = be64(data, at + 8);
      header = 16;
    } else if (size == 0) {
      size = data.size() - at;
    }
    if (size < header || size > data.size() - at) return std::nullopt;
    if (kind == type) return data.substr(at + header, static_cast<std::size_t>(size) - header);
    at += static_cast<std::size_t>(size);
  }
  return std::nullopt;
}

std::vector<std::string_view> all_boxes(std::string_view data, std::string_view type) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (data.size() - at >= 8) {
    std::uint64_t size = be32(data, at);
    std::size_t header = 8;
    const std::string_view kind = data.substr(at + 4, 4);
    if (size == 1) {
      if (data.size() - at < 16) break;
      size = be64(data, at + 8);
      header = 16;
    } else if (size == 0) {
      size = data.size() - at;
    }
    if (size < header || size > data.size() - at) break;
    if (kind == type) out.push_back(data.substr(at + header, static_cast<std::size_t>(size) - header));
    at += static_cast<std::size_t>(size);
  }
  return out;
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
  auto moov = find_box(*init, "moov");
  auto trak = moov ? find_box(*moov, "trak") : std::nullopt;
  auto mdia = trak ? find_box(*trak, "mdia") : std::nullopt;
  auto mdhd = mdia ? find_box(*mdia, "mdhd") : std::nullopt;
  if (!mdhd || mdhd->empty()) return std::nullopt;
  std::uint32_t timescale;
  if (static_cast<unsigned char>((*mdhd)[0]) == 1) {
    if (mdhd->size() < 24) return std::nullopt;
    timescale = be32(*mdhd, 20);
  } else {
    if (mdhd->size() < 16) return std::nullopt;
    timescale = be32(*mdhd, 12);
  }
  if (segments == 0 || timescale == 0) return std::nullopt;
  auto last = read_recording_file(folder / video_segment_file_name(segments - 1), kRecordingMediaLimit);
  if (!last) return std::nullopt;
  auto moof = find_box(*last, "moof");
  auto traf = moof ? find_box(*moof, "traf") : std::nullopt;
  if (!traf) return std::nullopt;
  auto tfdt = find_box(*traf, "tfdt");
  auto tfhd = find_box(*traf, "tfhd");
  if (!tfdt || !tfhd || tfdt->size() < 8 || tfhd->size() < 4) return std::nullopt;
  const bool v1 = static_cast<unsigned char>((*tfdt)[0]) == 1;
  if (v1 && tfdt->size() < 12) return std::nullopt;
  const std::uint64_t base = v1 ? be64(*tfdt, 4) : be32(*tfdt, 4);
  const std::uint32_t hflags = be32(*tfhd, 0) & 0xFFFFFF;
  std::uint64_t default_duration = 0;
  if (hflags & 0x8) {
    const std::size_t at = 8 + ((hflags & 0x1) ? 8 : 0) + ((hflags & 0x2) ? 4 : 0);
    if (tfhd->size() < at + 4) return std::nullopt;
    default_duration = be32(*tfhd, at);
  }
  std::uint64_t sum = 0;
  for (std::string_view trun : all_boxes(*traf, "trun")) {
    if (trun.size() < 8) return std::nullopt;
    const std::uint32_t flags = be32(trun, 0) & 0xFFFFFF;
    const std::uint32_t count = be32(trun, 4);
    if (!(flags & 0x100)) {
      sum += default_duration * count;
      continue;
    }
    std::size_t at = 8 + ((flags & 0x1) ? 4 : 0) + ((flags & 0x4) ? 4 : 0);
    const std::size_t entry = 4 * (((flags & 0x100) ? 1 : 0) + ((flags & 0x200) ? 1 : 0) + ((flags & 0x400) ? 1 : 0) +
                                   ((flags & 0x800) ? 1 : 0));
    for (std::uint32_t i = 0; i < count; ++i, at += entry) {
      if (at + entry > trun.size()) return std::nullopt;
      sum += be32(trun, at);
    }
  }
  return static_cast<double>(base + sum) / timescale;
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

Result<std::vector<RecoveredSession>> recover_recording(const fs::path& folder) {
  PV_TRY_ASSIGN(Metadata metadata, Metadata::read(folder));
  std::vector<RecoveredSession> recovered;
  for (Session& s : metadata.sessions) {
    if (s.finalized || s.end_process_ms) continue;
    const fs::path dir = folder / s.dir;
    const std::uint64_t segments = count_segments(dir);
    const double duration = fmp4_duration(dir, segments).value_or(static_cast<double>(segments));
    s.end_process_ms = s.start_process_ms + duration * 1000;
    s.end_unix_ms = s.start_unix_ms + duration * 1000;
    s.segment_count = segments;
    s.finalized = true;
    s.recovered = true;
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
    if (!s.camera) {
      const std::string camera_dir = s.dir + "/" + std::string(kCameraFolder);
      auto format = read_format_json(folder / camera_dir);
      const std::uint64_t camera_segments = count_segments(folder / camera_dir);
      if (format && camera_segments >= 1) {
        CameraTrackInfo camera;
        camera.dir = camera_dir;
        camera.width = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            non_negative_integer(*format, "width").value_or(0), UINT32_MAX));
        camera.height = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            non_negative_integer(*format, "height").value_or(0), UINT32_MAX));
        camera.segment_count = camera_segments;
        camera.start_offset_ms = number_or_zero(*format, "startOffsetMs");
        s.camera = std::move(camera);
      }
    }
    recovered.push_back(RecoveredSession{s.index, duration, segments, s.audio_tracks.size(), s.camera.has_value()});
  }
  std::erase_if(metadata.sessions, [](const Session& s) { return s.segment_count == 0 && s.recovered; });
  if (auto written = metadata.write(folder); !written) {
    return fail(std::move(written.error()).context("updating " + (folder / std::string(kMetadataFile)).string()));
  }
  return recovered;
}

}  // namespace palvoro::recover
