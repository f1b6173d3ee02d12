/*
 * Drives an export from a span of time to finished movie files. The frame range gives the indices
 * to draw, one writer is started for each output, and each picture the renderer hands back goes to
 * every writer in frame order before progress is reported. Drawing may run ahead of delivery, so
 * what the renderer still holds is flushed after the last submit. Failure, cancel and an exception
 * from the progress callback share one state, which is checked before the writers are finished: a
 * stopped export cancels them all, and a failed finish removes the files already completed.
 */
#include "compositor/src/export/export_driver.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "base/src/log.h"
#include "compositor/src/export/output_temps.h"

namespace palvoro::exporting {

namespace {

// Rounds to the nearest index and saturates at both ends, since converting an out-of-range double
// to an integer is undefined. The negated test also sends NaN to 0. The upper literal is 2^64 once
// held as a double, so equality must saturate too.
std::uint64_t frame_index(double v) {
  const double r = std::round(v);
  if (!(r > 0)) return 0;
  if (r >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Only files this export finished: an unfinished writer never touched its
// final path, so whatever a person had there stays.
void remove_finished(std::span<const VideoOutput> outputs, std::size_t finished) {
  for (std::size_t i = 0; i < finished && i < outputs.size(); ++i) {
    std::error_code ec;
    std::filesystem::remove(outputs[i].path, ec);
  }
}

}  // namespace

// Clips the wanted range to the video and turns it into frame indices, with the end excluded. For
// a 10 s video at 30 fps, a range of 2 to 12 s becomes 2 to 10 s and so frames 60 to 300. A rate
// of 0 counts as 1.
Result<FrameRange> frame_range(double duration_s, std::uint32_t fps, std::optional<std::pair<double, double>> range) {
  const double f = fps == 0 ? 1.0 : fps;
  double start = 0, end = duration_s;
  if (range) {
    start = std::max(range->first, 0.0);
    end = std::min(range->second, duration_s);
  }
  // Written as negated comparisons so that a NaN duration or bound is refused along with empty and
  // reversed ranges.
  if (!(duration_s > 0) || !(end > start)) return fail("there is nothing left in the video to export");
  FrameRange r{frame_index(start * f), frame_index(end * f)};
  // A range shorter than a frame can round to the same index twice, and still yields one frame:
  // 1.00 to 1.01 s at 30 fps gives 30 and 30, widened to 30 to 31.
  if (r.end <= r.first) r.end = r.first + 1;
  return r;
}

// Tries the requested rate first. Only constant quality has a fallback, a second start at the
// output's mean bitrate. When that works, the first error is told in the note; when it fails too,
// the second error is returned.
Result<StartedWriter> start_writer(const VideoOutput& output, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t fps, std::optional<MovieAudio> audio) {
  MovieSettings settings{output.path, output.rate, audio, width, height, fps, output.codec};
  auto w = MovieWriter::start(settings);
  if (w) return StartedWriter{std::move(*w), std::nullopt};
  if (output.rate.mode != RateControl::Mode::ConstantQuality) return fail(w.error());
  settings.rate = RateControl::mean_bitrate(output.bitrate);
  auto again = MovieWriter::start(settings);
  if (!again) return fail(again.error());
  return StartedWriter{std::move(*again),
                       fmt::format("constant quality couldn’t be used ({}): exported at {:.1f} Mb/s instead",
                                   w.error().to_string(), static_cast<double>(output.bitrate) / 1e6)};
}

namespace {

// A writer for each output, in order; the notes of those that fell back on
// another rate go into `summary`. None started stays when one fails.
Result<std::vector<MovieWriter>> start_writers(std::span<const VideoOutput> outputs, const FrameJob& job,
                                               const std::optional<MovieAudio>& format, ExportSummary& summary) {
  std::vector<MovieWriter> writers;
  for (const auto& o : outputs) {
    auto started = start_writer(o, job.width, job.height, job.fps, format);
    if (!started) {
      // The writers started before this one are cancelled here because the caller gets only the
      // error and has no handle on them.
      for (auto& w : writers) w.cancel();
      return tl::unexpected(std::move(started.error()));
    }
    if (started->note) {
      log::line("compositor", "warning: " + *started->note);
      summary.notes.push_back(*started->note);
    }
    writers.push_back(std::move(started->writer));
  }
  return writers;
}

// Finished pictures on their way to every writer, with what the export
// reports of them.
struct FrameDelivery {
  const FrameJob& job;
  const FrameStages& stages;
  const Progress& progress;
  // Held by reference, like the summary, so both must outlive this object and the vector must not
  // be resized while pictures are being delivered.
  std::vector<MovieWriter>& writers;
  ExportSummary& summary;
  // The last picture written, kept only for variable frame rate, where the next one is compared
  // with it.
  std::vector<std::uint8_t> previous{};
  // Holds what the progress callback threw until the writers have been cancelled; the caller then
  // rethrows it.
  std::exception_ptr progress_failure{};
  std::optional<Error> failure{};
  // Pictures that every writer has accepted, which is also the zero-based index of the next one.
  std::uint64_t done = 0;
  double waiting = 0;  // seconds spent handing pictures to the writers

  // Every writer takes the picture (or repeats the last one).
  void write(const std::vector<std::uint8_t>& bytes, bool again) {
    // Stops at the first writer that refuses, so later writers may lack this picture; the failure
    // set here ends the whole export.
    for (auto& w : writers) {
      if (auto s = again ? w.repeat_frame() : w.push_frame(bytes); !s) {
        failure = s.error();
        return;
      }
    }
  }

  // One finished picture to every writer, then the progress. False once
  // the export cannot go on.
  bool deliver(std::vector<std::uint8_t> bytes) {
    const auto t0 = Clock::now();
    // Empty bytes stand for the picture before, which exists only once one has been delivered.
    const bool again = bytes.empty() && done > 0;
    // With variable frame rate a repeat becomes a skipped frame, found by the empty marker or by
    // equal bytes. Pictures A, A, empty, B give push, skip, skip, push and two repeats counted. At
    // a fixed rate the bytes are not compared: the same run gives push, push, repeat, push and one
    // repeat counted.
    if (job.variable_frame_rate && (again || (!previous.empty() && bytes == previous))) {
      for (auto& w : writers) w.skip_frames(1);
      if (stages.recycle && !bytes.empty()) stages.recycle(std::move(bytes));
      ++summary.repeated;
    } else if (again) {
      write(bytes, true);
      ++summary.repeated;
    } else {
      write(bytes, false);
      if (job.variable_frame_rate) {
        // The old picture can be given back only now, as it was needed for the comparison until a
        // different one replaced it.
        if (stages.recycle && !previous.empty()) stages.recycle(std::move(previous));
        previous = std::move(bytes);
      } else if (stages.recycle) {
        stages.recycle(std::move(bytes));
      }
    }
    waiting += seconds_since(t0);
    if (failure) return false;
    // Counted after the writers took the picture and before the callback runs, so the first call
    // gets index 0.
    const std::uint64_t index = done++;
    if (progress) {
      try {
        progress(index, summary.frames);
      } catch (...) {
        progress_failure = std::current_exception();
        return false;
      }
    }
    return true;
  }

  bool stopped(const CancelFlag& cancel) const { return failure || progress_failure || cancel.is_cancelled(); }
};

// Draws the job's frames (decoding first where the stages supply), then
// takes what the renderer still holds, into `d`. Returns the seconds spent
// decoding and drawing.
std::pair<double, double> draw_frames(const FrameJob& job, const FrameStages& stages, const CancelFlag& cancel,
                                      FrameDelivery& d) {
  const double f = job.fps == 0 ? 1.0 : job.fps;
  double decoding = 0, drawing = 0;
  for (std::uint64_t i = job.frames.first; i < job.frames.end; ++i) {
    if (cancel.is_cancelled()) break;
    // Time is measured from the start of the video, not of the exported range: frame 60 at 30 fps
    // is drawn for 2.0 s.
    const double t = static_cast<double>(i) / f;
    if (stages.supply) {
      const auto t0 = Clock::now();
      auto s = stages.supply(t);
      decoding += seconds_since(t0);
      if (!s) {
        d.failure = s.error();
        break;
      }
    }
    const auto t0 = Clock::now();
    auto bytes = stages.submit(t);
    drawing += seconds_since(t0);
    if (!bytes) {
      // A renderer that stopped because of the cancel did not fail.
      if (!cancel.is_cancelled()) d.failure = bytes.error();
      break;
    }
    // No picture yet is normal for a renderer that reads back behind its drawing. One that lags by
    // a frame returns nothing, 0, 1 for three submits, and the flush below brings out 2.
    if (*bytes && !d.deliver(std::move(**bytes))) break;
  }
  while (!d.stopped(cancel) && stages.flush && d.done < d.summary.frames) {
    const auto t0 = Clock::now();
    auto bytes = stages.flush();
    drawing += seconds_since(t0);
    if (!bytes) {
      d.failure = bytes.error();
      break;
    }
    if (!*bytes || !d.deliver(std::move(**bytes))) break;
  }
  // Falling short without a failure or cancel is made an error here, so a movie with missing
  // frames is never finished.
  if (!d.stopped(cancel) && d.done < d.summary.frames) {
    d.failure = Error(fmt::format("the renderer handed back {} of {} frames", d.done, d.summary.frames));
  }
  return {decoding, drawing};
}

// The per-frame cost of each stage, kept in the summary and logged.
void report_stages(ExportSummary& summary, const FrameJob& job, double total, double decoding, double drawing,
                   double waiting, double converting, double encoding, double finishing) {
  // Stage times are averaged over the frames, at least one to avoid dividing by zero: 6 s of
  // drawing over 300 frames is 20 ms. Converting and encoding arrive summed over all writers, so
  // two outputs add up.
  const double per = static_cast<double>(std::max<std::uint64_t>(summary.frames, 1));
  summary.stages.decode_ms = decoding * 1000 / per;
  summary.stages.draw_ms = drawing * 1000 / per;
  summary.stages.deliver_ms = waiting * 1000 / per;
  summary.stages.convert_ms = converting * 1000 / per;
  summary.stages.encode_ms = encoding * 1000 / per;
  summary.stages.seconds = total;
  log::line(
      "compositor",
      fmt::format("exported {} frames of {}x{} in {:.1f} s ({:.0f} fps): per frame {:.1f} ms decoding, {:.1f} ms "
      "drawing, {:.1f} ms waiting for the encoder ({:.1f} ms converting, {:.1f} ms encoding on its thread); "
      "{:.1f} s finishing",
      summary.frames, job.width, job.height, total, static_cast<double>(summary.frames) / total,
      decoding * 1000 / per, drawing * 1000 / per, waiting * 1000 / per, converting * 1000 / per,
      encoding * 1000 / per, finishing));
}

}  // namespace

// The checks come before anything touches the disk. After that the order is sweep, start writers,
// queue the sound, draw, finish.
ExportOutcome export_frames(std::span<const VideoOutput> outputs, const FrameJob& job,
                            std::optional<ExportAudio> audio, const FrameStages& stages, const Progress& progress,
                            const CancelFlag& cancel) {
  if (outputs.empty()) return Error("nothing to export to");
  if (!stages.submit) return Error("no frame renderer for the export");
  if (cancel.is_cancelled()) return ExportCancelled{};

  ExportSummary summary;
  summary.width = job.width;
  summary.height = job.height;
  summary.frames = job.frames.count();

  std::optional<MovieAudio> format;
  // The writers must be told of the sound when they start, before its samples are pushed.
  if (audio) format = MovieAudio{kSoundRate, job.audio_bitrate};

  // What killed exports into these folders left goes first.
  for (const auto& o : outputs) sweep_output_folder(o.path.parent_path());

  auto started = start_writers(outputs, job, format, summary);
  if (!started) return std::move(started.error());
  std::vector<MovieWriter> writers = std::move(*started);
  if (audio) {
    for (auto& n : audio->notes) summary.notes.push_back(std::move(n));
    // One immutable buffer serves every writer, so the samples are not copied for each output.
    auto shared = std::make_shared<const std::vector<float>>(std::move(audio->samples));
    for (auto& w : writers) (void)w.push_audio(shared);  // a dead encoder shows up on the frames
  }

  const auto started_at = Clock::now();
  FrameDelivery d{job, stages, progress, writers, summary};
  const auto [decoding, drawing] = draw_frames(job, stages, cancel, d);
  if (d.stopped(cancel)) {
    // Writers are cancelled and destroyed before the exception is rethrown or the outcome
    // returned. A callback's exception takes precedence over a failure, and a failure over a
    // cancel.
    for (auto& w : writers) w.cancel();
    writers.clear();
    if (d.progress_failure) std::rethrow_exception(d.progress_failure);
    if (d.failure) return *d.failure;
    return ExportCancelled{};
  }

  const auto finishing_at = Clock::now();
  double converting = 0, encoding = 0;
  for (std::size_t i = 0; i < writers.size(); ++i) {
    // Writers finish in output order, so a failure at index i means that outputs 0 to i - 1 are
    // complete. Those are removed, leaving no partial set: if the second of two fails, the first
    // file goes.
    if (auto s = writers[i].finish(); !s) {
      writers.clear();
      remove_finished(outputs, i);
      return s.error();
    }
    converting += writers[i].convert_seconds();
    encoding += writers[i].encode_seconds();
  }
  // Kept above zero because the report divides by it for the frame rate.
  const double total = std::max(seconds_since(started_at), 0.001);
  report_stages(summary, job, total, decoding, drawing, d.waiting, converting, encoding, seconds_since(finishing_at));
  for (const auto& o : outputs) summary.files.push_back(o.path);
  return summary;
}

ExportOutcome export_frames(std::span<const VideoOutput> outputs, const FrameJob& job,
                            std::optional<ExportAudio> audio, const RenderFrame& render, const Progress& progress,
                            const CancelFlag& cancel) {
  if (!render) return Error("no frame renderer for the export");
  FrameStages stages;
  // Wraps a renderer that returns each picture at once, so no flush or separate decoding stage is
  // set. Capturing by reference is sound because the stages are used only within the call below.
  stages.submit = [&](double t) -> Result<std::optional<std::vector<std::uint8_t>>> {
    PV_TRY_ASSIGN(std::vector<std::uint8_t> bytes, render(t));
    return std::optional(std::move(bytes));
  };
  return export_frames(outputs, job, std::move(audio), stages, progress, cancel);
}

void push_audio_samples(MovieWriter& writer, std::vector<float> samples) {
  (void)writer.push_audio(std::make_shared<const std::vector<float>>(std::move(samples)));
}

}  // namespace palvoro::exporting
