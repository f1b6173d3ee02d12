// Pictures a scene hands the compositor before its first frame: the image
// background and the picture behind a cut-out person.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "compositor/src/gpu/frame_layers.h"
#include "compositor/src/pictures/picture.h"

namespace palvoro::compositor {

namespace {

using namespace gpu::texture_usage;

// The picture itself, or a uniformly smaller copy whose sides fit `limit`.
RgbaPicture fitted(const RgbaPicture& picture, std::uint32_t limit) {
  limit = std::max(limit, 1u);
  if (picture.width <= limit && picture.height <= limit) return picture;
  const double factor = double(limit) / double(std::max(picture.width, picture.height));
  auto side = [&](std::uint32_t v) {
    return static_cast<std::uint32_t>(std::clamp(std::round(v * factor), 1.0, double(limit)));
  };
  return picture::resized(picture, side(picture.width), side(picture.height));
}

Status check_picture(const RgbaPicture& picture, const char* what) {
  if (picture.width == 0 || picture.height == 0 || picture.pixels.size() < picture.byte_size()) {
    return fail(fmt::format("the {} of {} × {} holds {} bytes", what, picture.width, picture.height,
                            picture.pixels.size()),
                ErrorKind::InvalidData);
  }
  return ok();
}

Status write_picture(const gpu::Device& device, const gpu::GpuTexture& texture, const RgbaPicture& picture) {
  gpu::TextureCopy dst;
  dst.texture = texture.texture;
  return device.queue().write_texture(dst, std::span(picture.pixels).first(picture.byte_size()), picture.width * 4,
                                      picture.width, picture.height);
}

}  // namespace

Status BackgroundLayer::set_image(const RgbaPicture& picture) {
  PV_TRY(check_picture(picture, "background picture"));
  const RgbaPicture pic = fitted(picture, device_.max_texture_side());
  PV_TRY_ASSIGN(gpu::GpuTexture texture,
                gpu::create_texture(device_, "background image", pic.width, pic.height,
                                    gpu::TextureFormat::Rgba8UnormSrgb, kCopyDst | kTextureBinding));
  PV_TRY(write_picture(device_, texture, pic));
  image_ = std::move(texture);
  picture_ = BackgroundPicture{true, pic.width, pic.height};
  // A new stamp makes the next update draw the background again.
  ++image_stamp_;
  return ok();
}

Status CameraLayer::set_background(const RgbaPicture& picture) {
  PV_TRY(check_picture(picture, "camera background picture"));
  const RgbaPicture pic = fitted(picture, device_.max_texture_side());
  if (background_.width != pic.width || background_.height != pic.height) {
    PV_TRY_ASSIGN(background_,
                  gpu::create_texture(device_, "camera layer", pic.width, pic.height,
                                      gpu::TextureFormat::Rgba8UnormSrgb, kCopySrc | kCopyDst | kTextureBinding));
  }
  PV_TRY(write_picture(device_, background_, pic));
  has_background_ = true;
  return ok();
}

}  // namespace palvoro::compositor
