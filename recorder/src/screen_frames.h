#pragma once
// The per-frame rules of the screen capture: which captured frames are kept
// and how they are stamped at the recording's rate, which rectangle of a
// captured picture is copied, and how a picture is fitted to the output size.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "platform/src/cursor/cursor_source.h"
#include "recorder/src/capture_source.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

// Keeps frames on the grid of the frame rate, in 100 ns units.
class FramePacer {
 public:
  explicit FramePacer(std::uint32_t fps);  // 0 counts as 1

  std::int64_t interval() const { return interval_; }

  // The stamp for a frame captured at `t`, or nothing when it comes more than
  // 2 ms before the next one is due and is to be dropped. A frame up to one
  // interval late stays on the grid; a later one restarts it at its own time.
  std::optional<std::int64_t> stamp(std::int64_t t) const;
  // After the frame stamped `stamp` was handled, successfully or not.
  void handled(std::int64_t stamp) { due_ = stamp + interval_; }

 private:
  std::int64_t interval_ = 0;
  std::optional<std::int64_t> due_;
};

// A rectangle of a captured picture, in texels.
struct CopyRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const CopyRect&) const = default;
};

// What to copy of a captured picture of `tex_w` × `tex_h` whose content is
// `content_w` × `content_h`: the area when there is one, else the content,
// always at least 2 × 2 within the picture (callers give pictures of at
// least 2 × 2).
CopyRect copy_rect(std::uint32_t content_w, std::uint32_t content_h, std::uint32_t tex_w, std::uint32_t tex_h,
                   const std::optional<CaptureArea>& area);

struct LetterboxedFrame {
  std::vector<std::uint8_t> pixels;  // out_w × out_h BGRA
  std::size_t stride = 0;
  Rect content;  // where the picture lies, in output pixels
};

// The picture scaled to fit `out_w` × `out_h` (at least 1 × 1) and centred on
// opaque black. `pixels` holds `w` × `h` packed BGRA.
Result<LetterboxedFrame> letterbox_frame(std::span<const std::uint8_t> pixels, std::uint32_t w, std::uint32_t h,
                                         std::uint32_t out_w, std::uint32_t out_h);

struct FittedFrame {
  std::vector<std::uint8_t> pixels;
  std::size_t stride = 0;
  bool has_window_geometry = false;
  Rect window_bounds;  // logical
  Rect content;        // fractions of the output size
};

// A frame of the output size, or within one pixel of it when `strict` is
// off, passes unchanged: its bytes are moved out of `pixels` into the fitted
// frame. Any other is letterboxed into a new canvas and `pixels` is left as
// it was. `window_bounds` is the recorded window's frame, when a window is
// recorded.
Result<FittedFrame> fit_frame_to_output(std::vector<std::uint8_t>&& pixels, std::uint32_t w, std::uint32_t h,
                                        std::uint32_t out_w, std::uint32_t out_h, bool strict,
                                        const std::optional<Rect>& window_bounds);

// Draws the pointer's picture into a packed BGRA picture of `w` × `h` whose
// top-left corner lies at (`left`, `top`) on the desktop: the shape's hot
// spot over the pointer's position, blended by its alpha and clipped to the
// picture.
void draw_pointer(std::vector<std::uint8_t>& bgra, std::uint32_t w, std::uint32_t h, std::int32_t left,
                  std::int32_t top, const platform::cursor::CursorShape& pointer);

}  // namespace palvoro
