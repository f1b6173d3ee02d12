#include "compositor/src/scene/slide_prep.h"

#include <algorithm>
#include <cmath>

namespace palvoro::scene {
namespace {

std::filesystem::path resolve(const std::optional<std::filesystem::path>& folder, const std::filesystem::path& p) {
  if (!folder || p.is_absolute()) return p;
  return *folder / p;
}

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

std::optional<PictureRef> slide_image_path(const std::optional<std::filesystem::path>& folder,
                                           const SlideItem& slide) {
  if (!slide.image) return std::nullopt;
  return PictureRef{resolve(folder, *slide.image), slide.fit};
}

std::vector<PictureRef> card_pictures(const Scene& scene) {
  std::vector<PictureRef> out;
  if (!scene.callouts) return out;
  const auto& folder = scene.callouts->project_folder;
  for (const SlideItem& s : scene.callouts->slides) {
    if (s.after_image) out.push_back({resolve(folder, *s.after_image), s.after_fit});
    if (auto image = slide_image_path(folder, s)) out.push_back(std::move(*image));
  }
  return out;
}

void srgb_encode_rgba(std::span<const float> linear, std::vector<std::uint8_t>& out) {
  out.reserve(out.size() + linear.size() / 4 * 4);
  for (std::size_t i = 0; i + 4 <= linear.size(); i += 4) {
    for (std::size_t k = 0; k < 3; ++k) {
      const double c = linear[i + k];
      // NaN falls to the linear branch and then to 0 through the clamp.
      const double e = !(c > 0.0031308) ? 12.92 * (c > 0 ? c : 0) : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
      out.push_back(to_byte(e));
    }
    const double a = linear[i + 3];
    out.push_back(to_byte(a == a ? a : 0));
  }
}

}  // namespace palvoro::scene
