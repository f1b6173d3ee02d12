// Callout boxes, free spots and slide cards at an output time: answers that
// depend on where the screen is drawn at that time.

#include <algorithm>
#include <cmath>

#include "compositor/src/cards/geometry.h"
#include "compositor/src/cards/slide_layout.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/scene/tone.h"

namespace palvoro {
namespace {

std::filesystem::path resolve(const std::filesystem::path& path, const std::optional<std::filesystem::path>& folder) {
  if (path.is_absolute() || !folder) return path;
  return *folder / path;
}

double finite_or_default(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// A slide card before its picture is encoded: the canvas in linear light
// beside the card's placement.
struct DrawnCard {
  SlideCard card;
  CardCanvas canvas;
};

// Where the card of the slide shown at t goes and its pixel size, without
// its picture; none when no slide shows.
std::optional<std::pair<SlideCard, const SlideItem*>> place_card(const Scene& scene, double t) {
  SlideAt where;
  const SlideItem* slide = scene.slide_shown_at(t, &where);
  if (!slide) return std::nullopt;
  const Style& style = scene.style;
  const ScreenPlacement placement = memo::placement_at(scene, t);

  // The card is drawn at the screen's size; the inset band (scaled to the
  // output's lines) is taken off both the pixels and the placed rectangle.
  const double s = std::min<double>(style.width, style.height) / 1080.0;
  const double inset = std::max<double>(finite_or_default(style.inset.size, 0), 0);
  const Vec2 area{finite_or_default(placement.screen.size.x, 0), finite_or_default(placement.screen.size.y, 0)};
  Vec2 pixels = area;
  const double m = inset * s;
  if (m > 0) pixels = {std::max(area.x - 2 * m, 2.0), std::max(area.y - 2 * m, 2.0)};
  Vec2 centre{finite_or_default(placement.view_centre.x, 0), finite_or_default(placement.view_centre.y, 0)};
  Vec2 size{finite_or_default(placement.view_size.x, 0), finite_or_default(placement.view_size.y, 0)};
  const double m2 = inset * s * size.x / std::max(area.x, 1e-9);
  if (m2 > 0) {
    centre.x += m2 * std::clamp<double>(finite_or_default(style.inset.origin[0], 0), -1, 1);
    centre.y += m2 * std::clamp<double>(finite_or_default(style.inset.origin[1], 0), -1, 1);
    size = {std::max(size.x - 2 * m2, 2.0), std::max(size.y - 2 * m2, 2.0)};
  }
  // Cards never get larger than the largest picture the GPU takes.
  static constexpr double kLargest = 16384;
  const auto side = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::round(v), 16.0, kLargest)); };
  SlideCard card;
  card.slide_id = slide->id;
  card.width = side(pixels.x);
  card.height = side(pixels.y);
  card.top_left = {centre.x - size.x / 2, centre.y - size.y / 2};
  card.scale = size.x / std::max<double>(card.width, 1);
  return std::pair{std::move(card), slide};
}

std::optional<DrawnCard> draw_card(const Scene& scene, double t, CardContext& context) {
  auto placed = place_card(scene, t);
  if (!placed) return std::nullopt;
  const SlideItem* slide = placed->second;
  const Style& style = scene.style;
  DrawnCard out;
  out.card = std::move(placed->first);

  SharedPicture picture;
  const bool picture_template = slide->template_ == SlideTemplate::Image || slide->template_ == SlideTemplate::TextImage;
  const std::optional<std::filesystem::path> folder = scene.callouts ? scene.callouts->project_folder : std::nullopt;
  if (picture_template && slide->image) picture = context.picture_full_size(resolve(*slide->image, folder));
  // The after-picture is found in the project folder like the picture.
  SlideItem drawn = *slide;
  if (drawn.after_image) drawn.after_image = resolve(*drawn.after_image, folder);
  out.canvas = cards::draw_slide(context, drawn, out.card.width, out.card.height,
                                 static_cast<std::uint8_t>(style_tone::card_theme(style)), picture, false);
  return out;
}

}  // namespace

Box Scene::callout_box_at(double t, const Callout& callout) const {
  Rect4 r = Callout::spot_rect(callout);
  // A rectangle that is not a number (or absurdly far out) is held in reach.
  for (double& v : r) v = std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : 0;
  const Vec2 a = output_point_at(t, r[0], r[1]);
  const Vec2 b = output_point_at(t, r[0] + r[2], r[1] + r[3]);
  const Vec2 size{std::abs(b.x - a.x), std::abs(b.y - a.y)};
  return Box{{std::min(a.x, b.x) + size.x / 2, std::min(a.y, b.y) + size.y / 2}, size};
}

Vec2 Scene::free_spot_at(double t, std::span<const Box> on_screen) const {
  const double w = style.width, h = style.height;
  std::vector<Box> obstacles(on_screen.begin(), on_screen.end());
  if (const auto pointer = pointer_at(t)) {
    // The pointer is given in the visible part of the recording.
    const Rect01 c = crop_at(t).clamped();
    const Vec2 px = output_point_at(t, c.x + pointer->position.x * c.width, c.y + pointer->position.y * c.height);
    obstacles.push_back(callouts::pointer_box(w, h, px));
  }
  return callouts::free_spot(w, h, obstacles);
}

std::optional<SlideCard> Scene::slide_card_place_at(double t) const {
  auto placed = place_card(*this, t);
  if (!placed) return std::nullopt;
  return std::move(placed->first);
}

std::optional<SlideCard> Scene::slide_card_at(double t, CardContext& context) const {
  auto drawn = draw_card(*this, t, context);
  if (!drawn) return std::nullopt;
  auto picture = std::make_shared<RgbaPicture>();
  picture->width = static_cast<std::uint32_t>(drawn->canvas.width);
  picture->height = static_cast<std::uint32_t>(drawn->canvas.height);
  picture->pixels = raster::encode_rgba8(drawn->canvas);
  drawn->card.picture = std::move(picture);
  return std::move(drawn->card);
}

std::optional<SlideCardFrame> Scene::slide_card_frame(double t, CardContext& context) const {
  auto drawn = draw_card(*this, t, context);
  if (!drawn) return std::nullopt;
  const SlideCard& c = drawn->card;
  return SlideCardFrame{std::make_shared<const RgbaPicture>(cards::unpremultiplied_image(drawn->canvas)), c.slide_id,
                        c.width, c.height, c.top_left, c.scale};
}

}  // namespace palvoro
