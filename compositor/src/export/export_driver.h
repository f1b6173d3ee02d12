#pragma once
// The video export's frame loop: the exported stretch as frame indices, one
// movie writer per planned output, the soundtrack handed to each before the
// first frame, every frame rendered once and pushed to every writer, progress
// after each frame, the cancel flag before each. A cancelled or failed export
// leaves no output behind; a person's earlier file at the path stays, since
// the writers only rename their files over it when complete.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "compositor/src/export/export_plan.h"
#include "compositor/src/soundtrack/export_soundtrack.h"
#include "media/src/movie_writer.h"

namespace palvoro::exporting {

struct FrameRange {
  std::uint64_t first = 0;
  std::uint64_t end = 0;  // excluded
  std::uint64_t count() const { return end - first; }
  bool operator==(const FrameRange&) const = default;
};

// The frames of output seconds [range) of a `duration_s` edit at `fps`
// (0 counts as 1); the whole edit without a range. At least one frame.
Result<FrameRange> frame_range(double duration_s, std::uint32_t fps, std::optional<std::pair<double, double>> range);

struct StartedWriter {
  MovieWriter writer;
  std::optional<std::string> note;
};

// One writer for one output. An encoder that refuses constant quality is
// tried once more at the output's bit rate, with a note saying so.
Result<StartedWriter> start_writer(const VideoOutput& output, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t fps, std::optional<MovieAudio> audio);

// Renders the frame at an output time as width × height × 4 bytes of BGRA.
using RenderFrame = std::function<Result<std::vector<std::uint8_t>>(double t)>;

// The per-frame work of a render in three steps. `supply` brings the
// recorded pictures for a time (may be empty); `submit` starts drawing the
// frame at a time and hands back the picture of the oldest frame it has
// finished, if any (pictures come out in the order their frames went in);
// `flush` hands back the pictures still in flight, one per call, none when
// there are no more (may be empty). An empty picture is the one before it
// again: nothing is converted, and the encoders code a repeat.
struct FrameStages {
  std::function<Status(double t)> supply;
  std::function<Result<std::optional<std::vector<std::uint8_t>>>(double t)> submit;
  std::function<Result<std::optional<std::vector<std::uint8_t>>>()> flush;
  // Takes back a frame's bytes once every writer has read them, for a later
  // frame to be read into.
  std::function<void(std::vector<std::uint8_t>)> recycle;
};

struct FrameJob {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 30;
  FrameRange frames;
  bool variable_frame_rate = false;  // a frame equal to the one before is not encoded again
  std::uint32_t audio_bitrate = 192000;
};

// Writes every output from the rendered frames and the soundtrack (none: a
// silent movie). A failure of the progress callback (an exception) is raised
// again after the outputs were removed.
ExportOutcome export_frames(std::span<const VideoOutput> outputs, const FrameJob& job,
                            std::optional<ExportAudio> audio, const RenderFrame& render, const Progress& progress,
                            const CancelFlag& cancel);
ExportOutcome export_frames(std::span<const VideoOutput> outputs, const FrameJob& job,
                            std::optional<ExportAudio> audio, const FrameStages& stages, const Progress& progress,
                            const CancelFlag& cancel);

// Hands a writer a whole sound track of interleaved stereo samples; a
// failure shows up later, when frames are pushed or at finish.
void push_audio_samples(MovieWriter& writer, std::vector<float> samples);

}  // namespace palvoro::exporting
