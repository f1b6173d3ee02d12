#pragma once
// Clicks whose element the recording could not describe (the application
// showed no accessibility tree, or its element had no name) are read again
// from the recorded picture on the thread "read-clicks", behind the
// person's work: the words on the screen under the pointer stand in for the
// element's name, so that such a click still gets a drafted callout. A
// press on a password field is never read. What was read is kept with the
// recording, so each click is read once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "base/src/window_jobs.h"
#include "compositor/src/frames/recording_feed.h"
#include "platform/src/text/text_recognizer.h"
#include "project/src/callout_words.h"

namespace palvoro {

struct LoadedRecording;

namespace click_reading {

// A click's element as its picture shows it.
struct ReadClick {
  double source_ms = 0;
  ClickedElement element;
};
using ReadClicks = std::vector<ReadClick>;

// A click to read: its source time and its point (fractions of the
// recording's picture).
struct Request {
  double source_ms = 0;
  Point2 point{0, 0};
};

// Whether the recording leaves the click without words for a callout.
bool needs_reading(const LabelledClick& click);

// The run of words under (or, within a word's height, beside) a point of a
// picture of `width` × `height` pixels: the words of one line with gaps no
// wider than their height, and their box as fractions of the picture.
std::optional<ClickedElement> words_at(std::span<const platform::text::RecognizedLine> lines, double x, double y,
                                       double width, double height);

// Reads each click's picture: the label's box around its point (the area of
// the colour behind the point, narrowed to the line of text nearest it),
// handed to the recogniser as one line; only words it is sure of count. A
// click whose picture can't be decoded or shows no words is left out; stops
// early once `cancel` is set. Kept with the recording: what was read for it
// before (in its folder's "click-words.json") is not read again, and each
// click read now is added there as soon as it is read, so that a reading
// cut off (the program closed or ended) keeps what it read and the next one
// reads only the rest. The body of "read-clicks".
ReadClicks read_kept_with(const std::filesystem::path& recording_folder, std::span<const feed::FeedSource> sources,
                          std::span<const Request> clicks, const CancelFlag& cancel);
// The same with the recogniser `open` makes, opened only when a click is
// left to read.
using OpenRecognizer = std::function<Result<std::unique_ptr<platform::text::TextRecognizer>>()>;
ReadClicks read_kept_with(const std::filesystem::path& recording_folder, std::span<const feed::FeedSource> sources,
                          std::span<const Request> clicks, const CancelFlag& cancel, const OpenRecognizer& open);

// The reading of one recording: started once, collected without waiting.
class Reading {
 public:
  Reading() = default;
  Reading(Reading&&) noexcept = default;
  Reading& operator=(Reading&&) noexcept = default;

  // Reads the clicks of `recording` that need it, once per recording folder;
  // nothing is started without sessions to read or clicks that need it.
  // What was kept with the recording before is found at once.
  void start(const LoadedRecording& recording, std::span<const LabelledClick> clicks);
  // Takes the answer when it has come; true when what was found changed.
  bool collect();
  // The elements found so far, by the click's source time.
  const ReadClicks& found() const { return found_; }
  // What was found so far, for a copy of the session that reads it: nothing
  // runs in it, and it starts nothing for the recording this one read.
  Reading findings() const {
    Reading out;
    out.folder_ = folder_;
    out.found_ = found_;
    return out;
  }

 private:
  std::optional<std::filesystem::path> folder_;
  ReadClicks found_;
  bool fresh_ = false;  // found_ was filled from what was kept, not yet collected
  // The reading behind the window: its answer lands in `answer_` when
  // `collect` takes it. Dropped, the reading is told to stop and ends on
  // its own.
  std::unique_ptr<WindowJobs> jobs_;
  WindowJob job_;
  std::shared_ptr<std::optional<ReadClicks>> answer_;
};

// The clicks with what was read put in for those the recording could not
// describe.
void fill_in(std::vector<LabelledClick>& clicks, const ReadClicks& found);

}  // namespace click_reading
}  // namespace palvoro
