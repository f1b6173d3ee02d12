#include "recorder/src/stills.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "base/src/thread.h"
#include "platform/src/screen/screen_grabber.h"
#include "platform/src/screen/window_frames.h"
#include "recorder/src/desktop_stream.h"
#include "recorder/src/own_windows.h"

namespace palvoro {
namespace {

std::uint32_t clamp_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

// Runs `body` on a thread named "still" and waits for it; a failure that
// escapes the body ends as "taking the still failed".
template <typename T, typename F>
Result<T> on_still_thread(F body) {
  std::optional<Result<T>> out;
  auto thread = Thread::spawn("still", [&] {
    try {
      out.emplace(body());
    } catch (...) {
      out.reset();
    }
  });
  if (!thread) return fail(std::move(thread.error()));
  thread->join();
  if (!out) return fail("taking the still failed");
  return std::move(*out);
}

// Swaps the first and third byte of every pixel; `opaque` also sets alpha.
void swap_red_blue(std::vector<std::uint8_t>& px, bool opaque) {
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    std::swap(px[i], px[i + 2]);
    if (opaque) px[i + 3] = 255;
  }
}

// The letterboxed picture packed without row padding.
Result<std::vector<std::uint8_t>> fit_packed(std::span<const std::uint8_t> bgra, std::uint32_t w, std::uint32_t h,
                                             std::uint32_t out_w, std::uint32_t out_h) {
  auto boxed = letterbox_frame(bgra, w, h, out_w, out_h);
  if (!boxed) return fail(std::move(boxed.error()));
  const std::size_t row = std::size_t{out_w} * 4;
  if (boxed->stride == row) return std::move(boxed->pixels);
  std::vector<std::uint8_t> packed(row * out_h);
  for (std::uint32_t y = 0; y < out_h; ++y) {
    std::memcpy(packed.data() + y * row, boxed->pixels.data() + y * boxed->stride, row);
  }
  return packed;
}

}  // namespace

CopyRect grab_rect(std::uint32_t w, std::uint32_t h, const std::optional<CaptureArea>& area) {
  w = std::max(w, 1u);
  h = std::max(h, 1u);
  if (!area) return CopyRect{0, 0, w, h};
  CopyRect r;
  r.x = std::min(area->x, w - 1);
  r.y = std::min(area->y, h - 1);
  r.width = std::clamp(area->width, 1u, w - r.x);
  r.height = std::clamp(area->height, 1u, h - r.y);
  return r;
}

Result<GrabbedPicture> grab_frame(const GrabSource& source, bool show_cursor, bool keep_own_windows) {
  const bool is_window = std::holds_alternative<GrabWindow>(source);
  const char* cant = is_window ? "this window can't be captured" : "this display can't be captured";
  // On Wayland a still during a take is a picture of the take's own
  // stream: a stream of its own would make the desktop ask the person
  // again, over the take. The take keeps our windows off what it records.
  const bool from_stream = platform::screen::pictures_from_stream();
  const std::shared_ptr<platform::screen::ScreenStream> take =
      from_stream ? platform::screen::active_stream() : nullptr;
  if (take && take->is_window() && !is_window) {
    return fail(Error("the take records one window, and only it can be seen").context(cant));
  }
  // Every window of the program is left out for the length of the grab; the
  // marks are taken off again however the grab ends. The marks are in place
  // before the picture is read, so no older picture needs skipping.
  std::optional<OwnWindowExclusion> own_windows;
  if (!keep_own_windows && !take) {
    own_windows.emplace(OwnWindowRules{{}, true, false});
    own_windows->keep_own_windows_out();
  }
  // Outside a take the still is the first picture of a stream of the
  // monitor the desktop grants (asked once, as for a take), and the desktop
  // draws our windows into it unless they are hidden from it.
  std::optional<HiddenOwnWindows> hidden;
  if (from_stream && own_windows) {
    hidden.emplace(std::nullopt);
    (void)hidden->refresh();
  }
  Result<std::unique_ptr<platform::screen::ScreenGrabber>> opened =
      take        ? platform::screen::ScreenGrabber::over(take)
      : from_stream ? open_desktop_grabber(platform::screen::StreamSource::Monitor, show_cursor, nullptr)
                    : platform::screen::ScreenGrabber::open();
  if (!opened) return fail(std::move(opened.error()).context(cant));
  platform::screen::ScreenGrabber& grabber = **opened;
  GrabbedPicture out;
  display::PixelRect shown;  // what the picture shows of the desktop

  const auto* window = std::get_if<GrabWindow>(&source);
  if (window && from_stream && !(take && take->is_window())) {
    // The desktop tells no program where its windows lie; X still knows
    // where the windows it shows (ours and other XWayland windows) are, and
    // the still is that part of the monitor's picture.
    const auto frame = platform::screen::window_frame(window->window);
    if (!frame) return fail(Error("the window has no frame on screen").context(cant));
    const std::int64_t left = std::max<std::int64_t>(frame->x, 0), top = std::max<std::int64_t>(frame->y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{frame->x} + frame->width, grabber.desktop_width());
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{frame->y} + frame->height, grabber.desktop_height());
    if (right - left < 1 || bottom - top < 1) {
      return fail(Error("the window is off the recorded monitor").context(cant));
    }
    shown = display::PixelRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                               static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
    if (auto grabbed = grabber.grab(shown, out.bgra); !grabbed) return fail(std::move(grabbed.error()).context(cant));
  } else if (window) {
    // The window's own picture: whatever lies on top of it does not show
    // (the take's stream of one window: the window it records).
    auto frame = grabber.grab_window(window->window, out.bgra);
    if (!frame) return fail(std::move(frame.error()).context(cant));
    if (!*frame) return fail(Error("the window has no frame on screen").context(cant));
    shown = **frame;
  } else {
    const display::PixelRect item = std::get<GrabDisplay>(source).bounds;
    const std::int64_t desk_w = grabber.desktop_width(), desk_h = grabber.desktop_height();
    // Only what lies on the desktop can be read.
    const std::int64_t left = std::max<std::int64_t>(item.x, 0), top = std::max<std::int64_t>(item.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{item.x} + item.width, desk_w);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{item.y} + item.height, desk_h);
    if (right - left < 1 || bottom - top < 1) return fail("the screen gave no picture");
    const auto w = static_cast<std::uint32_t>(right - left), h = static_cast<std::uint32_t>(bottom - top);
    const CopyRect r = grab_rect(w, h, std::get<GrabDisplay>(source).area);
    shown = display::PixelRect{static_cast<std::int32_t>(left + r.x), static_cast<std::int32_t>(top + r.y), r.width,
                               r.height};
    if (auto grabbed = grabber.grab(shown, out.bgra); !grabbed) return fail(std::move(grabbed.error()));
  }
  out.width = shown.width;
  out.height = shown.height;
  // A stream draws the pointer into its pictures where the desktop offers
  // that; otherwise it sends its picture and place beside them.
  if (const auto stream = grabber.stream(); show_cursor && stream && stream->pointer_as_metadata()) {
    const platform::screen::StreamPointer at = stream->pointer();
    if (auto pointer = stream->pointer_shape(); at.visible && pointer && pointer->width > 0 && pointer->height > 0) {
      draw_pointer(out.bgra, out.width, out.height, shown.x, shown.y, *pointer);
    }
  }
  if (show_cursor && !from_stream) {
    // A pointer that cannot be read leaves the picture without it.
    if (auto cursor = platform::cursor::CursorSource::open()) {
      if (auto pointer = (*cursor)->current_shape(); pointer && pointer->width > 0 && pointer->height > 0) {
        draw_pointer(out.bgra, out.width, out.height, shown.x, shown.y, *pointer);
      }
    }
  }
  return out;
}

Result<Still> still_from_picture(GrabbedPicture picture, double lw, double lh, double max_scale) {
  const double W = std::max(lw, 1.0);
  const double factor = std::min(std::max(picture.width / W, 1.0), std::max(max_scale, 0.25));
  const auto tw = static_cast<std::uint32_t>(std::max(1.0, std::round(lw * factor)));
  const auto th = static_cast<std::uint32_t>(std::max(1.0, std::round(lh * factor)));
  if (tw != picture.width || th != picture.height) {
    auto fitted = fit_packed(picture.bgra, picture.width, picture.height, tw, th);
    if (!fitted) return fail(std::move(fitted.error()));
    picture.bgra = std::move(*fitted);
    picture.width = tw;
    picture.height = th;
  }
  swap_red_blue(picture.bgra, true);
  Still still;
  still.rgba = std::move(picture.bgra);
  still.width = picture.width;
  still.height = picture.height;
  still.scale = picture.width / W;
  return still;
}

Result<Still> capture_still(const StillTarget& target, bool show_pointer, double max_scale) {
  if (std::holds_alternative<still_target::Take>(target)) {
    const auto stream = platform::screen::active_stream();
    if (!stream) return fail("nothing is being recorded from the desktop's stream");
    GrabbedPicture picture;
    const auto frame = stream->read_newest({}, picture.bgra);
    if (!frame) return fail("the desktop has sent no picture of the take yet");
    picture.width = frame->width;
    picture.height = frame->height;
    if (const auto at = stream->pointer(); show_pointer && stream->pointer_as_metadata() && at.visible)
      if (auto pointer = stream->pointer_shape(); pointer && pointer->width > 0 && pointer->height > 0)
        draw_pointer(picture.bgra, picture.width, picture.height, 0, 0, *pointer);
    const double w = frame->width, h = frame->height;
    return still_from_picture(std::move(picture), w, h, max_scale);
  }
  if (const auto* w = std::get_if<still_target::Window>(&target)) {
    if (!platform::screen::window_exists(w->window)) return fail("the window isn't on screen (closed?)");
    auto bounds = window_frame_bounds(w->window);
    if (!bounds) return fail("the window isn't on screen (minimised?)");
    auto picture = grab_frame(GrabWindow{w->window}, show_pointer, true);
    if (!picture) return fail(std::move(picture.error()));
    return still_from_picture(std::move(*picture), bounds->width, bounds->height, max_scale);
  }
  const auto& a = std::get<still_target::Area>(target);
  const std::vector<display::Display> displays = display::list();
  if (displays.empty()) return fail("no display to take a still of");
  const double cx = a.rect.x + a.rect.width * 0.5, cy = a.rect.y + a.rect.height * 0.5;
  const display::Display* d = &displays.front();
  for (const display::Display& each : displays) {
    const double lx = each.logical_origin.x, ly = each.logical_origin.y;
    if (cx >= lx && cx < lx + each.logical_width() && cy >= ly && cy < ly + each.logical_height()) {
      d = &each;
      break;
    }
  }
  const double s = d->scale, lx = d->logical_origin.x, ly = d->logical_origin.y;
  const double left = std::max(a.rect.x, lx), right = std::min(a.rect.x + a.rect.width, lx + d->bounds.width / s);
  const double top = std::max(a.rect.y, ly), bottom = std::min(a.rect.y + a.rect.height, ly + d->bounds.height / s);
  if (right - left < 1 || bottom - top < 1) return fail("that area is off the screen");
  CaptureArea area;
  area.x = clamp_u32(std::round((left - lx) * s));
  area.y = clamp_u32(std::round((top - ly) * s));
  area.width = std::max(clamp_u32(std::round(s * (right - left))), 1u);
  area.height = std::max(clamp_u32(std::round(s * (bottom - top))), 1u);
  auto picture = grab_frame(GrabDisplay{d->bounds, area}, show_pointer, a.keep_own_windows);
  if (!picture) return fail(std::move(picture.error()));
  return still_from_picture(std::move(*picture), right - left, bottom - top, max_scale);
}

Result<Still> take_still(const StillTarget& target, bool show_pointer, double max_scale) {
  return on_still_thread<Still>([&] { return capture_still(target, show_pointer, max_scale); });
}

Result<std::vector<TextLine>> recognize_text(platform::text::TextRecognizer& recognizer,
                                             std::vector<std::uint8_t> rgba, std::uint64_t width,
                                             std::uint64_t height, double scale, bool allow_upscale) {
  const std::uint64_t max = recognizer.max_image_dimension() == 0 ? 10000 : recognizer.max_image_dimension();
  const std::uint64_t f = allow_upscale && scale < 1.75 && 2 * width <= max && 2 * height <= max ? 2 : 1;
  if (width > max || height > max) {
    return fail(fmt::format("the still is too large to read ({}\u00d7{})", width, height));
  }
  if (width == 0 || height == 0 || rgba.size() != width * height * 4) {
    return fail("the still does not hold its pixels", ErrorKind::InvalidInput);
  }
  swap_red_blue(rgba, false);
  auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  if (f == 2) {
    auto bigger = fit_packed(rgba, w, h, 2 * w, 2 * h);
    if (!bigger) return fail(std::move(bigger.error()));
    rgba = std::move(*bigger);
    w *= 2;
    h *= 2;
  }
  auto found = recognizer.recognize_screen(rgba, w, h);
  if (!found) return fail(std::move(found.error()).context("reading the text failed"));
  const double U = static_cast<double>(f) * std::max(scale, 0.01);
  std::vector<TextLine> lines;
  for (const platform::text::RecognizedLine& line : *found) {
    const bool blank = std::all_of(line.text.begin(), line.text.end(),
                                   [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    if (blank || line.words.empty()) continue;
    double x0 = line.words[0].x, y0 = line.words[0].y;
    double x1 = x0 + line.words[0].width, y1 = y0 + line.words[0].height;
    for (const auto& word : line.words) {
      x0 = std::min(x0, word.x);
      y0 = std::min(y0, word.y);
      x1 = std::max(x1, word.x + word.width);
      y1 = std::max(y1, word.y + word.height);
    }
    lines.push_back(TextLine{line.text, Rect{x0 / U, y0 / U, (x1 - x0) / U, (y1 - y0) / U}, 1.0f});
  }
  return lines;
}

Result<std::vector<TextLine>> recognize_text(std::vector<std::uint8_t> rgba, std::uint64_t width,
                                             std::uint64_t height, double scale, bool allow_upscale) {
  auto recognizer = platform::text::open_text_recognizer();
  if (!recognizer) {
    return fail(std::move(recognizer.error())
                    .context("can't read text: install the English text-recognition data (tesseract-ocr-eng)"));
  }
  return recognize_text(**recognizer, std::move(rgba), width, height, scale, allow_upscale);
}

Result<std::vector<TextLine>> read_text(const Still& still, bool allow_upscale) {
  std::vector<std::uint8_t> copy = still.rgba;
  return on_still_thread<std::vector<TextLine>>([&] {
    return recognize_text(std::move(copy), still.width, still.height, still.scale, allow_upscale);
  });
}

}  // namespace palvoro
