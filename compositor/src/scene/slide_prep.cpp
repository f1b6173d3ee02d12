#include "compositor/src/scene/slide_prep.h"

namespace palvoro::scene {
namespace {

std::filesystem::path resolve(const std::optional<std::filesystem::path>& folder, const std::filesystem::path& p) {
  if (!folder || p.is_absolute()) return p;
  return *folder / p;
}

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

}  // namespace palvoro::scene
