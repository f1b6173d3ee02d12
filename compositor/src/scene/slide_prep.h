#pragma once
// Small preparations the preview makes before playing: the slide pictures
// to load ahead so the first frames do not wait for picture decoding.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "compositor/src/scene/scene.h"
#include "project/src/slides/slide.h"

namespace palvoro::scene {

struct PictureRef {
  std::filesystem::path path;
  PictureFit fit = PictureFit::Fill;

  bool operator==(const PictureRef&) const = default;
};

// The slide's `image` with its fit; a relative path is joined to `folder`
// when one is given.
std::optional<PictureRef> slide_image_path(const std::optional<std::filesystem::path>& folder,
                                           const SlideItem& slide);

// Every picture file the scene's slides name, each slide's after-picture
// before its picture, resolved against the project folder.
std::vector<PictureRef> card_pictures(const Scene& scene);

}  // namespace palvoro::scene
