#include "recording-format/src/fmp4_reader.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "recording-format/src/file_io.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/mp4_box.h"

namespace palvoro::fmp4_reader {
namespace {

using Reader = mp4box::Cursor;

struct Box {
  std::string_view type;
  std::span<const std::uint8_t> body;
};

// Walks the boxes laid end to end in `bytes`; a box whose size runs past the
// end, or is smaller than its header, fails the walk.
template <class F>
Status each_box(std::span<const std::uint8_t> bytes, F&& f) {
  mp4box::Boxes boxes(bytes);
  for (const mp4box::Box& b : boxes) {
    const char name[4] = {static_cast<char>(b.type >> 24), static_cast<char>(b.type >> 16),
                          static_cast<char>(b.type >> 8), static_cast<char>(b.type)};
    PV_TRY(f(Box{std::string_view(name, 4), b.payload}));
  }
  if (boxes.damaged()) return fail("box size out of range", ErrorKind::InvalidData);
  return ok();
}

Status malformed(std::string_view box) {
  return fail("malformed " + std::string(box) + " box", ErrorKind::InvalidData);
}

struct TrakInfo {
  std::uint32_t track_id = 0;
  std::uint32_t timescale = 0;
  bool video = false;
};

Status read_mdia(std::span<const std::uint8_t> body, TrakInfo& t) {
  return each_box(body, [&](const Box& b) -> Status {
    Reader r(b.body);
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    if (b.type == "mdhd") {
      if (!r.version_flags(version, flags)) return malformed(b.type);
      const std::size_t times = version == 1 ? 16 : 8;
      if (!r.skip(times) || !r.u32(t.timescale)) return malformed(b.type);
    } else if (b.type == "hdlr") {
      std::uint32_t pre = 0;
      std::uint32_t handler = 0;
      if (!r.version_flags(version, flags) || !r.u32(pre) || !r.u32(handler)) return malformed(b.type);
      t.video = handler == 0x76696465;  // 'vide'
    }
    return ok();
  });
}

Status read_trak(std::span<const std::uint8_t> body, TrakInfo& t) {
  return each_box(body, [&](const Box& b) -> Status {
    if (b.type == "tkhd") {
      Reader r(b.body);
      std::uint8_t version = 0;
      std::uint32_t flags = 0;
      if (!r.version_flags(version, flags) || !r.skip(version == 1 ? 16 : 8) || !r.u32(t.track_id)) {
        return malformed(b.type);
      }
    } else if (b.type == "mdia") {
      return read_mdia(b.body, t);
    }
    return ok();
  });
}

}  // namespace

Result<InitInfo> read_init(std::span<const std::uint8_t> bytes) {
  std::optional<TrakInfo> video;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> durations;  // track id, default duration
  PV_TRY(each_box(bytes, [&](const Box& top) -> Status {
    if (top.type != "moov") return ok();
    return each_box(top.body, [&](const Box& b) -> Status {
      if (b.type == "trak") {
        TrakInfo t;
        PV_TRY(read_trak(b.body, t));
        if (t.video && !video) video = t;
      } else if (b.type == "mvex") {
        return each_box(b.body, [&](const Box& x) -> Status {
          if (x.type != "trex") return ok();
          Reader r(x.body);
          std::uint8_t version = 0;
          std::uint32_t flags = 0, id = 0, desc = 0, duration = 0;
          if (!r.version_flags(version, flags) || !r.u32(id) || !r.u32(desc) || !r.u32(duration)) {
            return malformed(x.type);
          }
          durations.emplace_back(id, duration);
          return ok();
        });
      }
      return ok();
    });
  }));
  if (!video) return fail("no video track", ErrorKind::InvalidData);
  if (video->timescale == 0) return fail("video track without a time scale", ErrorKind::InvalidData);
  InitInfo info{video->track_id, video->timescale, 0};
  for (const auto& [id, duration] : durations) {
    if (id == info.track_id) info.default_sample_duration = duration;
  }
  return info;
}

namespace {

constexpr std::uint32_t kTfhdBaseOffset = 0x01, kTfhdDescription = 0x02, kTfhdDuration = 0x08;
constexpr std::uint32_t kTrunDataOffset = 0x001, kTrunFirstFlags = 0x004, kTrunDuration = 0x100,
                        kTrunSize = 0x200, kTrunFlags = 0x400, kTrunOffset = 0x800;

Status read_traf(std::span<const std::uint8_t> body, const InitInfo& init, std::uint64_t& next_decode_time,
                 std::vector<Sample>& out) {
  bool ours = false;
  std::uint32_t default_duration = init.default_sample_duration;
  std::optional<std::uint64_t> base;
  // tfhd and tfdt come before the runs; the runs are read in order.
  return each_box(body, [&](const Box& b) -> Status {
    Reader r(b.body);
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    if (b.type == "tfhd") {
      std::uint32_t id = 0;
      if (!r.version_flags(version, flags) || !r.u32(id)) return malformed(b.type);
      ours = id == init.track_id;
      if ((flags & kTfhdBaseOffset) && !r.skip(8)) return malformed(b.type);
      if ((flags & kTfhdDescription) && !r.skip(4)) return malformed(b.type);
      if ((flags & kTfhdDuration) && !r.u32(default_duration)) return malformed(b.type);
    } else if (b.type == "tfdt") {
      if (!r.version_flags(version, flags)) return malformed(b.type);
      std::uint64_t t = 0;
      if (version == 1) {
        if (!r.u64(t)) return malformed(b.type);
      } else {
        std::uint32_t t32 = 0;
        if (!r.u32(t32)) return malformed(b.type);
        t = t32;
      }
      base = t;
    } else if (b.type == "trun" && ours) {
      std::uint32_t count = 0;
      if (!r.version_flags(version, flags) || !r.u32(count)) return malformed(b.type);
      if ((flags & kTrunDataOffset) && !r.skip(4)) return malformed(b.type);
      if ((flags & kTrunFirstFlags) && !r.skip(4)) return malformed(b.type);
      const std::size_t per_sample = 4 * (((flags & kTrunDuration) ? 1 : 0) + ((flags & kTrunSize) ? 1 : 0) +
                                          ((flags & kTrunFlags) ? 1 : 0) + ((flags & kTrunOffset) ? 1 : 0));
      // The count comes from the file: it must fit the bytes that are there.
      if (per_sample > 0 && count > r.left() / per_sample) return malformed(b.type);
      if (per_sample == 0 && count > (1u << 20)) return malformed(b.type);
      std::uint64_t t = base ? *base : next_decode_time;
      base.reset();
      out.reserve(out.size() + count);
      for (std::uint32_t i = 0; i < count; ++i) {
        Sample s;
        s.decode_time = t;
        s.duration = default_duration;
        std::uint32_t v = 0;
        if (flags & kTrunDuration) {
          r.u32(v);
          s.duration = v;
        }
        if (flags & kTrunSize) r.u32(v);
        if (flags & kTrunFlags) r.u32(v);
        if (flags & kTrunOffset) {
          r.u32(v);
          s.composition_offset = version == 0 ? static_cast<std::int64_t>(v)
                                              : static_cast<std::int64_t>(static_cast<std::int32_t>(v));
        }
        out.push_back(s);
        if (t > std::numeric_limits<std::uint64_t>::max() - s.duration) return malformed(b.type);
        t += s.duration;
      }
      next_decode_time = t;
    }
    return ok();
  });
}

}  // namespace

Result<std::vector<Sample>> read_segment(std::span<const std::uint8_t> bytes, const InitInfo& init,
                                         std::uint64_t& next_decode_time) {
  std::vector<Sample> out;
  PV_TRY(each_box(bytes, [&](const Box& top) -> Status {
    if (top.type != "moof") return ok();
    return each_box(top.body, [&](const Box& b) -> Status {
      if (b.type != "traf") return ok();
      return read_traf(b.body, init, next_decode_time, out);
    });
  }));
  return out;
}

namespace {
std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
}  // namespace

Result<VideoTiming> measure_video(const std::filesystem::path& folder) {
  const auto init_path = folder / kInitSegmentFile;
  PV_TRY_ASSIGN(std::string init_bytes, read_recording_file(init_path, kRecordingDocumentLimit));
  PV_TRY_ASSIGN(InitInfo init, with_context(read_init(as_bytes(init_bytes)), "parsing " + init_path.string()));

  VideoTiming timing;
  std::vector<Sample> samples;
  std::uint64_t next = 0;
  for (std::uint64_t i = 0;; ++i) {
    const auto path = folder / video_segment_file_name(i);
    auto bytes = read_recording_file(path, kRecordingMediaLimit);
    if (!bytes) {
      if (is_not_found(bytes.error())) break;
      return fail(std::move(bytes.error()));
    }
    PV_TRY_ASSIGN(std::vector<Sample> part,
                  with_context(read_segment(as_bytes(*bytes), init, next), "parsing " + path.string()));
    samples.insert(samples.end(), part.begin(), part.end());
    timing.segments = i + 1;
  }
  if (samples.empty()) return timing;

  // Presentation times relative to the first frame shown.
  double first = std::numeric_limits<double>::infinity();
  double last_end = -std::numeric_limits<double>::infinity();
  timing.frame_times.reserve(samples.size());
  for (const auto& s : samples) {
    const double pts = static_cast<double>(s.decode_time) + static_cast<double>(s.composition_offset);
    timing.frame_times.push_back(pts);
    first = std::min(first, pts);
    last_end = std::max(last_end, pts + s.duration);
  }
  const double scale = static_cast<double>(init.timescale);
  for (auto& t : timing.frame_times) t = (t - first) / scale;
  std::sort(timing.frame_times.begin(), timing.frame_times.end());
  timing.length_ms = (last_end - first) / scale * 1000.0;
  return timing;
}

}  // namespace palvoro::fmp4_reader
