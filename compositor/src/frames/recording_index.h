#pragma once
// The sample index of a recording session's screen video: the decoder set-up
// from "init.mp4" and, for every video sample of the numbered media segments,
// where its bytes lie and when it is shown. Only box headers and fragment
// headers are read; sample data never is. A built index is shared read-only
// between the decoders opened on its folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "recording-format/src/metadata.h"

namespace palvoro::mp4 {

// Colour description of an "nclx" colour box (codes of ISO/IEC 23091-2).
struct NclxColour {
  std::uint16_t primaries = 0;
  std::uint16_t transfer = 0;
  std::uint16_t matrix = 0;
  bool full_range = false;
  friend bool operator==(const NclxColour&, const NclxColour&) = default;
};

struct IndexedSample {
  std::int64_t decode_time = 0;        // ticks
  std::int64_t presentation_time = 0;  // decode time plus the composition offset
  std::uint32_t duration = 0;          // ticks
  std::uint32_t segment = 0;           // number of the segment file holding the data
  std::uint32_t offset = 0;            // byte offset of the data in that file (low 32 bits)
  std::uint32_t size = 0;              // bytes
  bool key = false;
};

struct RecordingIndex {
  std::filesystem::path folder;
  std::vector<std::uint8_t> codec_config;  // avcC / hvcC payload
  std::optional<NclxColour> colour;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t timescale = 0;
  std::uint32_t default_duration = 0;
  std::uint32_t default_size = 0;
  std::uint32_t default_flags = 0;
  VideoCodec codec = VideoCodec::H264;
  std::vector<IndexedSample> samples;  // file order, presentation times increasing

  // The last key sample at or before sample i (i < samples.size()).
  std::optional<std::size_t> key_at_or_before(std::size_t i) const;
};

using SharedIndex = std::shared_ptr<const RecordingIndex>;

using Bytes = std::span<const std::uint8_t>;

// Indexes the session folder's "init.mp4" and "seg-NNNNN.m4s" files.
Result<RecordingIndex> index_recording(const std::filesystem::path& folder);

// The folder's index, shared by everything in the process that reads the
// folder at the same time (the preview, the timeline's thumbnails, a camera
// picture): a folder is indexed once while any holder keeps its index, and
// again once its files changed (its modification time moved, as when a
// segment was added). Callers asking while it is being indexed wait for
// that one result. Errors as index_recording; a failure is not kept.
Result<SharedIndex> shared_index(const std::filesystem::path& folder);

// The fields of "init.mp4" (everything but the folder and the samples).
Result<RecordingIndex> parse_init_segment(Bytes bytes);

// The payload of the first child box of `type` in `container`, or none.
std::optional<Bytes> find_child_box(Bytes container, const char (&type)[5]);

// Big-endian reads that fail with "truncated box".
Result<std::uint32_t> read_u32_at(Bytes payload, std::size_t offset);
Result<std::uint32_t> sample_entry_height(Bytes entry);

std::optional<NclxColour> parse_nclx(Bytes colr);

}  // namespace palvoro::mp4
