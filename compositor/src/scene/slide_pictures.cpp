// Slides that stand for the recorded screen: a page slide shows its own
// picture in the screen's place, and most other slides fill the output
// frame; both decide the size the screen is fitted to while they show.

#include <cmath>

#include "compositor/src/cards/picture_sizes.h"
#include "compositor/src/scene/scene.h"

namespace palvoro {
namespace {

std::filesystem::path resolve_picture(const std::filesystem::path& path, const std::optional<std::filesystem::path>& folder) {
  if (path.is_absolute() || !folder) return path;
  return *folder / path;
}

}  // namespace

const SlideItem* Scene::slide_shown_at(double t, SlideAt* where) const {
  if (!callouts || callouts->slides.empty() || !std::isfinite(t)) return nullptr;
  const auto at = layout().slide_ref_at(t * 1000);
  if (!at || at->ref.hold) return nullptr;
  const SlideItem* slide = callouts->slides.find(at->ref.id);
  if (slide && where) *where = *at;
  return slide;
}

std::optional<Vec2> Scene::slide_picture_at(double t) const {
  const SlideItem* slide = slide_shown_at(t);
  if (!slide || slide->template_ != SlideTemplate::Page || !slide->image) return std::nullopt;
  const auto size = images::cached_picture_size(resolve_picture(*slide->image, callouts->project_folder));
  if (!size) return std::nullopt;
  return Vec2{size->first, size->second};
}

std::optional<Vec2> Scene::slide_picture_size_at(double t) const {
  const SlideItem* slide = slide_shown_at(t);
  if (!slide) return std::nullopt;
  if (slide->template_ == SlideTemplate::Page) return slide_picture_at(t);
  const Vec2 frame{double(style.width), double(style.height)};
  switch (slide->template_) {
    case SlideTemplate::BeforeAfter:
    case SlideTemplate::Blank:
      return frame;
    default:
      break;
  }
  if (!slide->elements.empty()) return frame;
  if (slide->template_ == SlideTemplate::TextImage && slide->step) return frame;
  return std::nullopt;
}

}  // namespace palvoro
