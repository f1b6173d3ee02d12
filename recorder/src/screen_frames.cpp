#include "recorder/src/screen_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/src/pixels.h"
#include "recording-format/src/capture_geometry.h"

namespace palvoro {

FramePacer::FramePacer(std::uint32_t fps) : interval_(10'000'000 / std::max<std::uint32_t>(fps, 1)) {}

std::optional<std::int64_t> FramePacer::stamp(std::int64_t t) const {
  if (!due_) return t;
  constexpr std::int64_t kEarlyAllowance = 20'000;  // 2 ms
  if (t < *due_ - kEarlyAllowance) return std::nullopt;
  if (t - *due_ < interval_) return std::min(t, *due_);
  return t;
}

CopyRect copy_rect(std::uint32_t content_w, std::uint32_t content_h, std::uint32_t tex_w, std::uint32_t tex_h,
                   const std::optional<CaptureArea>& area) {
  CopyRect r;
  if (!area) {
    r.width = std::min(std::max<std::uint32_t>(content_w, 2), tex_w);
    r.height = std::min(std::max<std::uint32_t>(content_h, 2), tex_h);
    return r;
  }
  r.x = std::min(area->x, tex_w >= 2 ? tex_w - 2 : 0);
  r.y = std::min(area->y, tex_h >= 2 ? tex_h - 2 : 0);
  r.width = std::min(area->width, tex_w - r.x);
  r.height = std::min(area->height, tex_h - r.y);
  return r;
}

Result<LetterboxedFrame> letterbox_frame(std::span<const std::uint8_t> pixels, std::uint32_t w, std::uint32_t h,
                                         std::uint32_t out_w, std::uint32_t out_h) {
  if (w == 0 || h == 0 || out_w == 0 || out_h == 0) return fail("empty picture", ErrorKind::InvalidInput);
  if (pixels.size() < std::size_t{w} * h * 4) return fail("picture shorter than its size", ErrorKind::InvalidInput);
  // The same placement the geometry log records for the frame.
  const Rect placed = fit_content_rect(w, h, out_w, out_h);
  const auto pixels_of = [](double fraction, std::uint32_t size) {
    return static_cast<std::uint32_t>(std::clamp(std::round(fraction * size), 0.0, static_cast<double>(size)));
  };
  const std::uint32_t sw = std::max(pixels_of(placed.width, out_w), 1u);
  const std::uint32_t sh = std::max(pixels_of(placed.height, out_h), 1u);
  const std::uint32_t x0 = pixels_of(placed.x, out_w), y0 = pixels_of(placed.y, out_h);

  LetterboxedFrame out;
  out.stride = std::size_t{out_w} * 4;
  out.pixels.assign(out.stride * out_h, 0);
  for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
  if (sw == w && sh == h) {
    for (std::uint32_t row = 0; row < h; ++row) {
      std::memcpy(&out.pixels[(y0 + row) * out.stride + std::size_t{x0} * 4], &pixels[std::size_t{row} * w * 4],
                  std::size_t{w} * 4);
    }
  } else {
    PV_TRY(yuv::scale_bgra_into(pixels.first(std::size_t{w} * h * 4), w, h, out.pixels, out.stride, x0, y0, sw, sh));
  }
  out.content = Rect{double(x0), double(y0), double(sw), double(sh)};
  return out;
}

Result<FittedFrame> fit_frame_to_output(std::vector<std::uint8_t>&& pixels, std::uint32_t w, std::uint32_t h,
                                        std::uint32_t out_w, std::uint32_t out_h, bool strict,
                                        const std::optional<Rect>& window_bounds) {
  FittedFrame out;
  Rect content;
  const bool exact = w == out_w && h == out_h;
  const bool near = (w == out_w || w == out_w + 1) && (h == out_h || h == out_h + 1);
  if (exact || (!strict && near)) {
    out.stride = std::size_t{w} * 4;
    out.pixels = std::move(pixels);
    content = Rect{0, 0, double(out_w), double(out_h)};
  } else {
    PV_TRY_ASSIGN(LetterboxedFrame boxed, letterbox_frame(pixels, w, h, out_w, out_h));
    out.stride = boxed.stride;
    out.pixels = std::move(boxed.pixels);
    content = boxed.content;
  }
  if (window_bounds) {
    out.has_window_geometry = true;
    out.window_bounds = *window_bounds;
    out.content = Rect{content.x / out_w, content.y / out_h, content.width / out_w, content.height / out_h};
  }
  return out;
}

void draw_pointer(std::vector<std::uint8_t>& bgra, std::uint32_t w, std::uint32_t h, std::int32_t left,
                  std::int32_t top, const platform::cursor::CursorShape& pointer) {
  if (pointer.rgba.size() < std::size_t{pointer.width} * pointer.height * 4) return;
  if (bgra.size() < std::size_t{w} * h * 4) return;
  // The shape's top-left corner in the picture.
  const std::int64_t ox = std::int64_t{pointer.x} - pointer.hotspot_x - left;
  const std::int64_t oy = std::int64_t{pointer.y} - pointer.hotspot_y - top;
  for (std::uint32_t sy = 0; sy < pointer.height; ++sy) {
    const std::int64_t py = oy + sy;
    if (py < 0 || py >= h) continue;
    for (std::uint32_t sx = 0; sx < pointer.width; ++sx) {
      const std::int64_t px = ox + sx;
      if (px < 0 || px >= w) continue;
      const std::uint8_t* s = pointer.rgba.data() + (std::size_t{sy} * pointer.width + sx) * 4;
      const unsigned a = s[3];
      if (a == 0) continue;
      std::uint8_t* d = bgra.data() + (static_cast<std::size_t>(py) * w + static_cast<std::size_t>(px)) * 4;
      // RGBA over BGRA.
      d[0] = static_cast<std::uint8_t>((s[2] * a + d[0] * (255 - a) + 127) / 255);
      d[1] = static_cast<std::uint8_t>((s[1] * a + d[1] * (255 - a) + 127) / 255);
      d[2] = static_cast<std::uint8_t>((s[0] * a + d[2] * (255 - a) + 127) / 255);
      d[3] = 255;
    }
  }
}

}  // namespace palvoro
