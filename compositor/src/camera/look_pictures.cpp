#include "compositor/src/camera/look_pictures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/src/unicode.h"
#include "compositor/src/camera/portrait.h"
#include "compositor/src/camera/recording_decoder.h"
#include "media/src/pixels.h"
#include "base/src/pixels.h"

namespace palvoro::look_pictures {

namespace {

// Bilinear scaling of the region (x0, y0, w, h) of `src` to `width` × `height`.
RgbaImage scale_region(const RgbaImage& src, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h,
                       bool mirror, std::uint32_t width, std::uint32_t height) {
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.pixels.assign(std::size_t(width) * height * 4, 255);
  const auto at = [&](std::uint32_t x, std::uint32_t y, int c) {
    return float(src.pixels[(std::size_t(y) * src.width + x) * 4 + std::size_t(c)]);
  };
  const float sx = float(w) / float(width), sy = float(h) / float(height);
  for (std::uint32_t oy = 0; oy < height; ++oy) {
    const float fy = std::clamp((float(oy) + 0.5f) * sy - 0.5f, 0.0f, float(h - 1));
    const auto y = std::uint32_t(fy);
    const std::uint32_t y1 = std::min(y + 1, h - 1);
    const float ty = fy - float(y);
    for (std::uint32_t ox = 0; ox < width; ++ox) {
      float fx = std::clamp((float(ox) + 0.5f) * sx - 0.5f, 0.0f, float(w - 1));
      if (mirror) fx = float(w - 1) - fx;
      const auto x = std::uint32_t(fx);
      const std::uint32_t x1 = std::min(x + 1, w - 1);
      const float tx = fx - float(x);
      for (int c = 0; c < 4; ++c) {
        const float top = at(x0 + x, y0 + y, c) * (1 - tx) + at(x0 + x1, y0 + y, c) * tx;
        const float bottom = at(x0 + x, y0 + y1, c) * (1 - tx) + at(x0 + x1, y0 + y1, c) * tx;
        out.pixels[(std::size_t(oy) * width + ox) * 4 + std::size_t(c)] =
            std::uint8_t(std::clamp(std::lround(top * (1 - ty) + bottom * ty), 0L, 255L));
      }
    }
  }
  return out;
}

}  // namespace

StillPair frame_images(const RgbaImage& picture, const Rect01& crop, bool mirror) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() < std::size_t(picture.width) * picture.height * 4)
    return {standin_portrait(640, 360), standin_portrait(160, 90)};
  const Rect01 r = crop.clamped();
  const double W = picture.width, H = picture.height;
  double left = W * r.x, top = H * r.y, width = W * r.width, height = H * r.height;
  constexpr double kWide = 16.0 / 9.0;
  if (width / height > kWide) {
    const double kept = kWide * height;
    left += (width - kept) / 2;
    width = kept;
  } else {
    const double kept = width / kWide;
    top += (height - kept) / 2;
    height = kept;
  }
  const auto x0 = std::uint32_t(std::min(std::max(left, 0.0), W));
  const auto y0 = std::uint32_t(std::min(std::max(top, 0.0), H));
  const std::uint32_t room_x = std::max<std::uint32_t>(picture.width - std::min(x0, picture.width - 1), 1);
  const std::uint32_t room_y = std::max<std::uint32_t>(picture.height - std::min(y0, picture.height - 1), 1);
  const std::uint32_t w = std::clamp<std::uint32_t>(std::uint32_t(std::max(width, 0.0)), 1, room_x);
  const std::uint32_t h = std::clamp<std::uint32_t>(std::uint32_t(std::max(height, 0.0)), 1, room_y);
  const std::uint32_t sx = std::min(x0, picture.width - 1), sy = std::min(y0, picture.height - 1);
  return {scale_region(picture, sx, sy, w, h, mirror, 640, 360), scale_region(picture, sx, sy, w, h, mirror, 160, 90)};
}

namespace {

Result<StillPair> read_camera_still(const std::filesystem::path& camera_folder, double file_seconds, const Rect01& crop,
                                    bool mirror) {
  PV_TRY_ASSIGN(auto decoder, webcam::RecordingDecoder::open_folder(camera_folder, std::max(file_seconds, 0.0)));
  PV_TRY_ASSIGN(auto frame, decoder.next_frame());
  if (!frame) return fail("the camera recording has no picture there");
  RgbaImage rgba;
  rgba.width = frame->width;
  rgba.height = frame->height;
  if (frame->is_420()) {
    const std::size_t stride = frame->stride();
    PV_TRY_ASSIGN(auto bgra, yuv::nv12_to_bgra(frame->wide() ? yuv::SampleWidth::P010 : yuv::SampleWidth::Nv12, frame->plane(0), stride,
                                          frame->plane(1), stride, frame->width, frame->height, frame->matrix()));
    rgba.pixels = std::move(bgra);
  } else {
    const auto plane = frame->plane(0);
    rgba.pixels.assign(plane.begin(), plane.end());
  }
  if (rgba.pixels.size() < std::size_t(rgba.width) * rgba.height * 4) return fail("the camera picture is cut short");
  swap_red_blue(rgba.pixels);
  return frame_images(rgba, crop, mirror);
}

}  // namespace

Result<StillPair> camera_still(const std::filesystem::path& camera_folder, double file_seconds, const Rect01& crop,
                               bool mirror) {
  if (camera_folder.empty()) return fail("no camera recording");
  // The still is made on a worker: a path the file system refuses must end
  // as a failed still, never as an exception leaving the thread.
  try {
    return read_camera_still(camera_folder, std::isfinite(file_seconds) ? file_seconds : 0.0, crop, mirror);
  } catch (const std::filesystem::filesystem_error& e) {
    return fail(e.what());
  }
}

RgbaImage standin_portrait(std::uint32_t width, std::uint32_t height) {
  portrait::PlaceholderPortrait drawn = portrait::render(width, height);
  return RgbaImage{drawn.width, drawn.height, std::move(drawn.picture)};
}

RgbaImage graded_image(const RgbaImage& picture, const Lut* grade, float strength, float split) {
  RgbaImage out;
  out.width = picture.width;
  out.height = picture.height;
  const std::size_t n = std::size_t(picture.width) * picture.height;
  out.pixels.assign(n * 4, 255);
  if (picture.pixels.size() < n * 4) return out;
  const double column = std::isfinite(split) ? double(split) * double(picture.width) : 0.0;
  const auto from = std::uint64_t(std::clamp(column, 0.0, double(std::numeric_limits<std::uint32_t>::max())));
  for (std::uint32_t y = 0; y < picture.height; ++y)
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::size_t i = (std::size_t(y) * picture.width + x) * 4;
      Rgb c{float(picture.pixels[i]) / 255, float(picture.pixels[i + 1]) / 255, float(picture.pixels[i + 2]) / 255};
      if (grade && x >= from) c = grade->apply(c, std::isfinite(strength) ? strength : 0.0f);
      out.pixels[i] = std::uint8_t(std::clamp(std::lround(c.r * 255), 0L, 255L));
      out.pixels[i + 1] = std::uint8_t(std::clamp(std::lround(c.g * 255), 0L, 255L));
      out.pixels[i + 2] = std::uint8_t(std::clamp(std::lround(c.b * 255), 0L, 255L));
    }
  return out;
}

std::string look_key(const std::optional<LutRef>& look) {
  if (!look) return "none";
  if (const auto* b = look->as<LutRef::Builtin>()) return "b:" + b->name;
  return "f:" + look->as<LutRef::File>()->path.string();
}

std::string look_label(const LutRef& look) {
  if (const auto* b = look.as<LutRef::Builtin>()) {
    if (const lut::BuiltinLook* known = lut::find_builtin(b->name)) return known->label;
    return b->name;
  }
  const std::filesystem::path stem = look.as<LutRef::File>()->path.stem();
  if (stem.empty()) return "LUT";
  return unicode::to_utf8_lossy(stem.native());
}

}  // namespace palvoro::look_pictures
