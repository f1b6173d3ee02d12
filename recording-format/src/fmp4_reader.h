#pragma once
// Timing of a recorded fragmented-MP4 video: the video track's time scale
// from the initialisation segment, and every frame's decode time, duration
// and composition offset from the media segments. Reads only what it needs
// and checks every size and count against the bytes it has.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/src/error.h"

namespace palvoro::fmp4_reader {

struct InitInfo {
  std::uint32_t track_id = 0;
  std::uint32_t timescale = 0;  // ticks per second
  std::uint32_t default_sample_duration = 0;  // from the track's defaults, 0 when none
};

struct Sample {
  std::uint64_t decode_time = 0;  // ticks
  std::uint32_t duration = 0;     // ticks
  std::int64_t composition_offset = 0;
};

// The first video track of an initialisation segment ("ftyp" + "moov").
Result<InitInfo> read_init(std::span<const std::uint8_t> bytes);

// The samples of the init's track in one media segment (one or more
// "moof" + "mdat"). `next_decode_time` carries the decode time on from the
// previous segment for fragments without a decode time of their own, and is
// moved past the samples read.
Result<std::vector<Sample>> read_segment(std::span<const std::uint8_t> bytes, const InitInfo& init,
                                         std::uint64_t& next_decode_time);

struct VideoTiming {
  std::uint64_t segments = 0;       // media segments read, from 0 without gaps
  std::vector<double> frame_times;  // presentation times in seconds from the first frame, ascending
  double length_ms = 0;             // from the first frame's start to the last frame's end
};

// Reads "init.mp4" and the segments "seg-00000.m4s", "seg-00001.m4s", ... of
// a video folder, up to the first missing one. Errors name the file.
Result<VideoTiming> measure_video(const std::filesystem::path& folder);

}  // namespace palvoro::fmp4_reader
