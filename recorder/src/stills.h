#pragma once
// Pictures of the screen outside any recording, and the text in them: the
// single-frame grab, stills of a window or an area of bounded size, and text
// reading with each line placed in logical points.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/src/error.h"
#include "platform/src/text/text_recognizer.h"
#include "recorder/src/capture_source.h"
#include "recorder/src/display.h"
#include "recorder/src/screen_frames.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

// What `grab_frame` takes: a window, or a display with an optional area in
// its physical pixels (from its top-left corner).
struct GrabWindow {
  std::uint32_t window = 0;
};
struct GrabDisplay {
  display::PixelRect bounds;  // the display on the desktop, physical pixels
  std::optional<CaptureArea> area;
};
using GrabSource = std::variant<GrabWindow, GrabDisplay>;

// A picture as packed BGRA (width × 4 bytes a row).
struct GrabbedPicture {
  std::vector<std::uint8_t> bgra;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// One picture of the source. A window grab ignores any area.
Result<GrabbedPicture> grab_frame(const GrabSource& source, bool show_cursor, bool keep_own_windows);

// Where an area grab lands within a picture of `w` × `h`: the area moved
// inside the picture and clamped to at least 1 × 1, or the whole picture.
CopyRect grab_rect(std::uint32_t w, std::uint32_t h, const std::optional<CaptureArea>& area);

namespace still_target {
struct Window {
  std::uint32_t window = 0;
};
struct Area {
  Rect rect;  // logical points
  bool keep_own_windows = false;
};
// What the running take records, as the desktop's stream last showed it
// (a window the person picked on the desktop's dialog, whose place no app
// is told).
struct Take {};
}  // namespace still_target
using StillTarget = std::variant<still_target::Window, still_target::Area, still_target::Take>;

struct Still {
  std::vector<std::uint8_t> rgba;  // packed, alpha 255
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  double scale = 1.0;  // pixels per logical point
};

struct TextLine {
  std::string text;
  Rect rect;  // logical points from the still's top-left corner
  float confidence = 1.0f;
  bool operator==(const TextLine&) const = default;
};

// Takes a still on a "still" thread of its own and waits for it. The agent
// tools pass a maximum scale of 2.
Result<Still> take_still(const StillTarget& target, bool show_pointer, double max_scale);
// Reads the lines of text of a still on a "still" thread and waits for it.
Result<std::vector<TextLine>> read_text(const Still& still, bool allow_upscale);

// The bodies of those threads.
Result<Still> capture_still(const StillTarget& target, bool show_pointer, double max_scale);
Result<std::vector<TextLine>> recognize_text(std::vector<std::uint8_t> rgba, std::uint64_t width,
                                             std::uint64_t height, double scale, bool allow_upscale);
// The same with a given recogniser (tests give their own).
Result<std::vector<TextLine>> recognize_text(platform::text::TextRecognizer& recognizer,
                                             std::vector<std::uint8_t> rgba, std::uint64_t width,
                                             std::uint64_t height, double scale, bool allow_upscale);

// A grabbed picture of `lw` × `lh` logical points made into a still: scaled to
// between one pixel a point (or the maximum scale when that is lower, never
// below a quarter) and what was grabbed, then turned into RGBA.
Result<Still> still_from_picture(GrabbedPicture picture, double lw, double lh, double max_scale);

}  // namespace palvoro
