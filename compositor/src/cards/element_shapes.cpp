#include "compositor/src/cards/element_shapes.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "compositor/src/cards/callout_card.h"
#include "compositor/src/cards/geometry.h"

namespace palvoro::cards {
namespace {

LinearColor element_colour(const ElementLook& look, const SlidePalette& p) {
  switch (look.color) {
    case ElementColor::Text: return p.ink_lin;
    case ElementColor::Quiet: return p.muted_lin;
    case ElementColor::Accent: return raster::rgb_linear(p.accent);
    case ElementColor::Surface: return p.line_lin;
    case ElementColor::Custom: return raster::rgb_linear(look.custom & 0xFFFFFF);
  }
  return p.ink_lin;
}

std::uint32_t picture_request(float side) {
  const double n = std::ceil(double(side));
  if (!(n > 0)) return 0;
  return n >= 4294967295.0 ? 0xFFFFFFFFu : std::uint32_t(n);
}

float finite_or(double v, float fallback) { return std::isfinite(v) ? float(v) : fallback; }

// A note drawn as a mark or a callout card, as a straight-alpha picture.
SharedPicture note_picture(CardContext& ctx, const ElementNote& note, const ElementLook& look, const SlidePalette& p,
                           float u, float Wd, float Ht, bool placeholders) {
  std::string text = note.text;
  if (text.empty() && placeholders) text = "Your note";
  CalloutColorKind choice = CalloutColorKind::Auto;
  std::uint32_t colour = 0;
  if (look.color == ElementColor::Accent) choice = CalloutColorKind::Custom, colour = p.accent;
  else if (look.color == ElementColor::Custom) choice = CalloutColorKind::Custom, colour = look.custom & 0xFFFFFF;
  CardColourSettings settings;
  settings.dark = (p.ink & 0xFFFFFF) >= 0x99999A;
  const CardPalette pal = card_palette(note.look, choice, colour, settings);
  const float size = finite_or(look.size, 3.5f) * u;
  CardImage img;
  switch (note.look) {
    case CalloutLook::Circle:
    case CalloutLook::Arrow:
    case CalloutLook::Underline:
    case CalloutLook::Marker: {
      const float k = std::max(size / 17, 0.1f);
      MarkShape mark;
      if (note.look == CalloutLook::Circle) mark = marks::Loop{0.85f * Wd, 0.8f * Ht, 1, std::nullopt};
      else if (note.look == CalloutLook::Arrow) mark = marks::HandArrow{{0.45f * Wd, -0.15f * Ht}, {0.9f * Wd, 0.4f * Ht}, 1};
      else if (note.look == CalloutLook::Underline) mark = marks::Swoosh{0.9f * Wd, 1};
      else mark = marks::Highlight{0.9f * Wd, 0.8f * Ht, 1};
      img = raster::draw_mark(ctx.fonts(), mark, k, pal);
      break;
    }
    default: {
      WordsCard card;
      card.look = note.look;
      card.text = text;
      card.em = size;
      card.max_w = Wd;
      card.palette = pal;
      card.design = {600, 1, 1, 1};
      card.corner = 0;
      img = raster::draw_callout(ctx.fonts(), card);
    }
  }
  CardCanvas canvas(img.width, img.height);
  // Back to a float canvas for the straight-alpha conversion.
  for (std::size_t q = 0; q < canvas.pixels.size(); ++q) {
    const std::uint8_t* b = &img.pixels[q * 4];
    const float a = float(b[3]) / 255;
    if (!(a > 0)) continue;
    auto ch = [&](std::uint8_t v) { return raster::to_linear(std::clamp(float(v) / 255 / a, 0.0f, 1.0f)); };
    raster::paint(canvas.pixels[q], ch(b[0]), ch(b[1]), ch(b[2]), a);
  }
  return std::make_shared<const RgbaPicture>(unpremultiplied_image(canvas));
}

}  // namespace

std::vector<CardShape> element_shapes(CardContext& ctx, const SlideElement& element, float W, float H,
                                      const SlidePalette& palette, bool placeholders) {
  std::vector<CardShape> out;
  const SlideElement e = SlideElement::set_basis(element, W, H);
  const float X = float(e.rect[0] * W), Y = float(e.rect[1] * H), Wd = float(e.rect[2] * W), Ht = float(e.rect[3] * H);
  if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Wd) || !std::isfinite(Ht)) return out;
  const float u = layout_unit(W, H);
  const ElementLook& look = e.look;
  const LinearColor c = element_colour(look, palette);
  const float r = std::max(std::min({finite_or(look.radius, 0) * u, Wd / 2, Ht / 2}), 0.0f);
  if (look.shadow) out.push_back(card_shape::Shadow{r, 0.18f, X, Y, Wd, Ht});
  auto missing_outline = [&](float stroke) {
    out.push_back(card_shape::Outline{r, stroke * u, X, Y, Wd, Ht, palette.muted_lin});
  };
  std::visit(
      [&](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, ElementText>) {
          const float p = look.backdrop == TextBox::None ? 0.0f : 1.5f * u;
          switch (look.backdrop) {
            case TextBox::Pill: out.push_back(card_shape::Box{Ht / 2, X, Y, Wd, Ht, palette.line_lin}); break;
            case TextBox::Card: out.push_back(card_shape::Box{r, X, Y, Wd, Ht, palette.line_lin}); break;
            case TextBox::Outline: out.push_back(card_shape::Outline{r, 0.15f * u, X, Y, Wd, Ht, c}); break;
            case TextBox::None: break;
          }
          std::string text = kind.text;
          LinearColor colour = c;
          if (text.empty()) {
            if (!placeholders) return;
            text = "Type here";
            colour.a *= 0.42f;
          }
          CardTextStyle st;
          st.size = finite_or(look.size, 3.5f) * u;
          st.line_height = 1.2f;
          st.weight = look.bold ? 700 : 400;
          st.centred = look.centered;
          const float wrap = std::max(Wd - 2 * p, 1.0f), room = std::max(Ht - 2 * p, 1.0f);
          CardText t = raster::layout_text(ctx.fonts(), text, st, wrap);
          while (t.height > room && st.size > 1.2f * u) {
            st.size = std::max(st.size * 0.9f, 1.2f * u);
            t = raster::layout_text(ctx.fonts(), text, st, wrap);
          }
          out.push_back(card_shape::Text{X + p, Y + p, colour, std::make_shared<const CardText>(std::move(t)), -1, 0});
        } else if constexpr (std::is_same_v<K, ElementPicture>) {
          SharedPicture pic = ctx.sized_picture(kind.path, picture_request(std::max(Wd, Ht)));
          if (pic) out.push_back(card_shape::PictureSlot{look.fit == PictureFit::Fit, r, pic, X, Y, Wd, Ht});
          else if (placeholders) missing_outline(0.15f);
          if (look.outline) missing_outline(0.12f);
        } else if constexpr (std::is_same_v<K, ElementLogo>) {
          SharedPicture pic;
          if (kind.drawn) pic = ctx.sized_picture(kind.drawn->path, picture_request(std::max(Wd, Ht)));
          if (pic) out.push_back(card_shape::Picture{X, Y, Wd, Ht, pic});
          else if (placeholders) missing_outline(0.15f);
        } else if constexpr (std::is_same_v<K, ElementIcon>) {
          CardText t = raster::layout_icon(ctx.fonts(), kind.glyph, std::min(Wd, Ht) * 0.82f, kind.filled);
          const float tx = X + (Wd - t.widest) / 2, ty = Y + (Ht - t.height) / 2;
          out.push_back(card_shape::Text{tx, ty, c, std::make_shared<const CardText>(std::move(t)), -1, 0});
        } else if constexpr (std::is_same_v<K, ElementShape>) {
          float x = X, y = Y, w = Wd, h = Ht, radius = 0;
          switch (look.shape) {
            case ShapeKind::Rectangle: radius = 0; break;
            case ShapeKind::Rounded: radius = r; break;
            case ShapeKind::Pill: radius = std::min(Wd, Ht) / 2; break;
            case ShapeKind::Circle: {
              const float side = std::min(Wd, Ht);
              x = X + (Wd - side) / 2, y = Y + (Ht - side) / 2, w = h = side, radius = side / 2;
              break;
            }
          }
          if (look.outline) out.push_back(card_shape::Outline{radius, finite_or(look.thickness, 0.3f) * u, x, y, w, h, c});
          else out.push_back(card_shape::Box{radius, x, y, w, h, c});
        } else if constexpr (std::is_same_v<K, ElementLine> || std::is_same_v<K, ElementArrow>) {
          card_shape::BentLine l;
          l.start_end = std::uint8_t(look.start_end);
          l.finish_end = std::uint8_t(look.finish_end);
          l.width = finite_or(look.thickness, 0.3f) * u;
          l.x = X, l.y = Y, l.w = Wd, l.h = Ht;
          l.colour = c;
          l.bend = std::isfinite(look.bend) ? look.bend : 0.0;
          l.sx = look.line_start[0], l.sy = look.line_start[1], l.ex = look.line_end[0], l.ey = look.line_end[1];
          out.push_back(l);
        } else if constexpr (std::is_same_v<K, ElementNote>) {
          SharedPicture pic = note_picture(ctx, kind, look, palette, u, Wd, Ht, placeholders);
          if (kind.look == CalloutLook::Underline)
            out.push_back(card_shape::PictureSlot{true, 0, pic, X, Y + 0.76f * Ht, Wd, 0.24f * Ht});
          else
            out.push_back(card_shape::PictureSlot{true, 0, pic, X, Y, Wd, Ht});
        }
      },
      e.kind);
  return out;
}

}  // namespace palvoro::cards
