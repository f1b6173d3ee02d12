#include "compositor/src/overlays/callout_sprites.h"

#include <algorithm>
#include <cmath>

#include "base/src/log.h"

namespace palvoro::overlays {
namespace {

bool is_words_look(CalloutLook l) {
  switch (l) {
    case CalloutLook::Label: case CalloutLook::Steps: case CalloutLook::Tooltip: case CalloutLook::Tag:
    case CalloutLook::Bubble: case CalloutLook::Glass: case CalloutLook::Sticky: case CalloutLook::Leader:
    case CalloutLook::Banner:
      return true;
    default: return false;
  }
}

std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n\f\v");
  if (a == std::string::npos) return {};
  const auto b = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(a, b - a + 1);
}

// A point of the recording (0..1 each way) in output px at t.
CardPoint to_output(const Scene& scene, double t, const CalloutFrameInput& in, double x, double y) {
  const Vec2 o = shown_point(scene, in, scene.frame_point_at(t, x * scene.input_size.x, y * scene.input_size.y));
  return {float(o.x), float(o.y)};
}

CardRectF mapped_rect(const Scene& scene, double t, const CalloutFrameInput& in, const Rect4& r) {
  const CardPoint a = to_output(scene, t, in, r[0], r[1]), b = to_output(scene, t, in, r[0] + r[2], r[1] + r[3]);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

SpriteBlend blend_of(ItemBlend b) {
  switch (b) {
    case ItemBlend::Multiply: return SpriteBlend::Multiply;
    case ItemBlend::Screen: return SpriteBlend::Screen;
    case ItemBlend::Normal: break;
  }
  return SpriteBlend::Normal;
}

}  // namespace

Vec2 shown_point(const Scene& scene, const CalloutFrameInput& in, Vec2 p) {
  const double unit = std::min(in.out_w, in.out_h) / 1080.0;
  const double zoom = std::isfinite(in.zoom) && in.zoom > 0 ? in.zoom : 1.0;
  Vec2 c = in.shown.center, z = in.shown.size;
  const double inset = std::max(double(scene.style.inset.size), 0.0) * zoom * unit;
  if (inset > 0) {
    z = {std::max(z.x - 2 * inset, 2.0), std::max(z.y - 2 * inset, 2.0)};
    c = {c.x + std::clamp(double(scene.style.inset.origin[0]), -1.0, 1.0) * inset,
         c.y + std::clamp(double(scene.style.inset.origin[1]), -1.0, 1.0) * inset};
  }
  switch (((in.shown.quarter_turns % 4) + 4) % 4) {
    case 1: p = {1 - p.y, p.x}; break;
    case 2: p = {1 - p.x, 1 - p.y}; break;
    case 3: p = {p.y, 1 - p.x}; break;
    default: break;
  }
  const Vec2 o{c.x - z.x / 2 + p.x * z.x, c.y - z.y / 2 + p.y * z.y};
  if (!(in.shown.angle != 0) || !std::isfinite(in.shown.angle)) return o;
  const double ca = std::cos(in.shown.angle), sa = std::sin(in.shown.angle);
  const double dx = o.x - in.shown.pivot.x, dy = o.y - in.shown.pivot.y;
  return {in.shown.pivot.x + ca * dx - sa * dy, in.shown.pivot.y + sa * dx + ca * dy};
}

namespace callouts {

bool dark_cards(const CardStyle& cards) {
  if (cards.palette) {
    const SlideTheme p = *cards.palette;
    return p == SlideTheme::Stage || p == SlideTheme::Midnight || p == SlideTheme::Bold;
  }
  return cards.theme == CardTheme::Dark;
}

std::uint16_t card_weight(CalloutWeight w) {
  switch (w) {
    case CalloutWeight::Regular: return 400;
    case CalloutWeight::Medium: return 500;
    case CalloutWeight::Semibold: return 600;
    case CalloutWeight::Bold: return 800;
  }
  return 600;
}


CalloutStyle resolve_style(const CardStyle& cards, const Callout& callout) {
  CalloutStyle s;
  s.look = callout.look.value_or(cards.look);
  if (s.look == CalloutLook::Steps) s.look = CalloutLook::Label;
  s.size = Callout::effective_size(callout);
  s.color = callout.color.kind != CalloutColorKind::Auto ? callout.color : cards.color;
  s.line = callout.line ? callout.line : cards.line;
  s.line_end = callout.line_end ? *callout.line_end : cards.line_end;
  s.motion = palvoro::callouts::effective_motion(cards, callout);
  return s;
}

float output_unit(const CalloutFrameInput& in) { return std::max(std::min(in.out_w, in.out_h) / 1080.0f, 1e-6f); }

float card_scale(const Scene& scene, const CalloutFrameInput& in) {
  const double size = std::isfinite(scene.style.cards.size) ? scene.style.cards.size : 1.0;
  return output_unit(in) * float(std::clamp(size, 0.5, 2.0));
}

std::optional<CalloutCardSpec> card_spec(const Scene& scene, double t, const PlacedCallout& pc,
                                         const CalloutFrameInput& in) {
  const Callout& c = pc.callout;
  const CardStyle& cards = scene.style.cards;
  const float u = output_unit(in);
  CalloutCardSpec spec;
  spec.look = pc.look == CalloutLook::Steps ? CalloutLook::Label : pc.look;
  const bool points = c.click_ms.has_value() || c.tail;
  std::string text = trimmed(c.text);
  if (text.empty()) {
    const bool keep_empty = !is_words_look(spec.look) && points;
    if (!keep_empty) {
      if (!in.placeholders) return std::nullopt;
      text = "Type here";
    }
  }
  spec.text = text;
  spec.detail = trimmed(c.detail);
  spec.click_ms = c.click_ms;
  spec.callout_has_target = c.target.has_value();
  spec.pinned = c.pinned.has_value();
  spec.tail = c.tail;
  spec.bend = std::isfinite(c.bend) ? float(c.bend) : 0.0f;
  // Colours.
  const bool dark = dark_cards(cards);
  const CalloutColor colour = c.color.kind != CalloutColorKind::Auto ? c.color : cards.color;
  CardColourSettings settings;
  settings.dark = dark;
  if (cards.color.kind == CalloutColorKind::Custom) settings.own_colour = cards.color.rgb;
  spec.palette = cards::card_palette(spec.look, colour.kind, colour.rgb, settings);
  spec.dark = dark;
  spec.own_colour = colour.kind != CalloutColorKind::Auto && colour.kind != CalloutColorKind::Vovozez;
  // The spot.
  if (points) {
    CardRectF box;
    if (c.target && (*c.target)[2] > 0 && (*c.target)[3] > 0) {
      box = mapped_rect(scene, t, in, *c.target);
    } else {
      const CardPoint p = to_output(scene, t, in, c.point[0], c.point[1]);
      box = {p.x - 16 * u, p.y - 16 * u, 32 * u, 32 * u};
    }
    if (!is_words_look(spec.look)) {
      const double k = std::isfinite(c.spot_scale) ? std::clamp(c.spot_scale, 0.3, 4.0) : 1.0;
      const float cx = box.x + box.w / 2, cy = box.y + box.h / 2;
      box = {cx - box.w * float(k) / 2, cy - box.h * float(k) / 2, box.w * float(k), box.h * float(k)};
    }
    spec.target = box;
    if (spec.look == CalloutLook::Spotlight) spec.spot = mapped_rect(scene, t, in, Callout::spot_rect(c));
  }
  if (pc.number) {
    spec.numbered = true;
    spec.step_number = *pc.number;
    spec.step_count = std::max(pc.numbered_count, *pc.number);
  }
  const double size = std::clamp(std::isfinite(cards.size) ? cards.size : 1.0, 0.5, 2.0);
  spec.font_size = float(24 * u * size * Callout::effective_size(c));
  spec.max_w = in.out_w * (c.click_ms ? 0.42f : 0.5f);
  spec.padding = float(std::clamp(cards.padding, 0.6, 1.8));
  spec.corners = float(std::clamp(cards.corners, 0.0, 1.0));
  spec.shadow = float(std::clamp(cards.shadow, 0.0, 1.6));
  spec.weight = card_weight(cards.weight);
  // The line.
  const std::optional<CalloutLine> line = c.line ? c.line : cards.line;
  const CalloutLook own = c.look ? *c.look : cards.look;
  auto nub_rule = [&]() {
    if (c.pinned) return CalloutLine::None;
    if (line == CalloutLine::Nub) return CalloutLine::Nub;
    return cards.pointer ? CalloutLine::Nub : CalloutLine::None;
  };
  if (line && *line != CalloutLine::Nub) spec.line = *line;
  else if (own == CalloutLook::Label || own == CalloutLook::Steps || own == CalloutLook::Tooltip) spec.line = nub_rule();
  else if (line == CalloutLine::Nub) spec.line = nub_rule();
  else spec.line = own == CalloutLook::Sticky ? CalloutLine::Curved : CalloutLine::None;
  spec.line_end = c.line_end ? *c.line_end : cards.line_end;
  return spec;
}

std::optional<PlacedCard> card_at(const Scene& scene, double t, const PlacedCallout& pc, text::FontSystem& fonts,
                                  const CalloutFrameInput& in) {
  auto spec = card_spec(scene, t, pc, in);
  if (!spec) return std::nullopt;
  PlacedCard out;
  out.spec = *spec;
  const auto size = cards::measure_card(fonts, *spec);
  if (!size) return out;
  const float u = output_unit(in), m = 28 * u, W = in.out_w, H = in.out_h;
  // Named, not bound: the lambdas below capture them.
  const float w = size->first, h = size->second;
  const Callout& c = pc.callout;
  auto clamp_centre = [&](float cx, float cy) {
    cx = std::clamp(cx, m + w / 2, std::max(W - w / 2 - m, m + w / 2));
    cy = std::clamp(cy, m + h / 2, std::max(H - h / 2 - m, m + h / 2));
    return CardRectF{cx - w / 2, cy - h / 2, w, h};
  };
  // Cards not placed beside a spot keep clear of the captions: above them
  // when there is room, else below.
  auto clear_of_captions = [&](CardRectF r) {
    const CaptionStyle& cap = scene.style.captions;
    if (!cap.enabled || scene.captions.empty()) return r;
    const float e = std::clamp(std::isfinite(cap.margin) ? cap.margin : 0.0f, 0.0f, 0.45f) * H;
    const float fx = std::clamp(cap.position01 ? (*cap.position01)[0] : 0.5f, 0.0f, 1.0f);
    const float fy = std::clamp(cap.position01 ? (*cap.position01)[1] : (cap.position == CaptionPosition::Bottom ? 1.0f : 0.0f),
                                0.0f, 1.0f);
    const float bw = cap.max_width * W, bh = 0.16f * H;
    const float bl = std::round((W - 2 * e - bw) * fx + e), bt = std::round((H - 2 * e - bh) * fy + e);
    const float ow = std::min(r.x + r.w, bl + bw) - std::max(r.x, bl), oh = std::min(r.y + r.h, bt + bh) - std::max(r.y, bt);
    if (!(ow > 0 && oh > 0)) return r;
    const float above = bt - 14 * u - h / 2;
    const float cy = above - h / 2 >= m ? above : std::min(bt + bh + 14 * u + h / 2, H - h / 2 - m);
    r.y = cy - h / 2;
    return r;
  };
  if (c.pinned) {
    out.rect = clear_of_captions(clamp_centre(float((*c.pinned)[0]) * W, float((*c.pinned)[1]) * H));
    return out;
  }
  if (!spec->target) {
    out.rect = clear_of_captions(spec->look == CalloutLook::Banner ? clamp_centre(72 * u + w / 2, H - 69 * u - h / 2)
                                                                   : clamp_centre(0.5f * W, 0.82f * H));
    return out;
  }
  const auto candidates = cards::placement_candidates(*spec);
  if (candidates.empty()) return out;
  CardPlacement code = candidates.front();
  // An explicit direction takes the first candidate on that side.
  static const std::vector<CardPlacement> kAbove{CardPlacement::Above, CardPlacement::AboveLeft,
                                                 CardPlacement::AboveRight},
      kBelow{CardPlacement::Below, CardPlacement::BelowLeft, CardPlacement::BelowRight},
      kLeft{CardPlacement::Left, CardPlacement::BelowLeft, CardPlacement::AboveLeft},
      kRight{CardPlacement::Right, CardPlacement::BelowRight, CardPlacement::AboveRight};
  const std::vector<CardPlacement>* dir = c.placement == Placement::Above   ? &kAbove
                                          : c.placement == Placement::Below ? &kBelow
                                          : c.placement == Placement::Left  ? &kLeft
                                          : c.placement == Placement::Right ? &kRight
                                                                            : nullptr;
  const auto chosen = dir ? std::find_first_of(candidates.begin(), candidates.end(), dir->begin(), dir->end())
                          : candidates.end();
  if (chosen != candidates.end()) code = *chosen;
  else code = cards::best_placement(candidates, code, *spec, {w, h}, W, H, m);
  const auto [x, y] = cards::place_card(*spec, code, {w, h});
  out.rect = CardRectF{std::clamp(x, m, std::max(W - m - w, m)), std::clamp(y, m, std::max(H - m - h, m)), w, h};
  out.code = std::uint8_t(code);
  return out;
}

namespace {

std::vector<CardRectEntry> card_rects(const Scene& scene, double t, text::FontSystem& fonts,
                                      const CalloutFrameInput& in, bool lifted) {
  std::vector<CardRectEntry> out;
  for (const palvoro::callouts::VisibleCallout& v : palvoro::callouts::visible_at(scene, t)) {
    const auto card = card_at(scene, t, *v.callout, fonts, in);
    if (!card || !card->rect) continue;
    const CardRectF& r = *card->rect;
    double cy = r.y + r.h / 2.0;
    // A rising card is drawn above its place by its lift, in font sizes.
    if (lifted && std::isfinite(v.motion.card_lift)) cy -= double(v.motion.card_lift) * double(card->spec.font_size);
    out.push_back({v.callout->callout.id, r.x + r.w / 2.0, cy, r.w, r.h});
  }
  return out;
}

}  // namespace

std::vector<CardRectEntry> card_rects_at(const Scene& scene, double t, text::FontSystem& fonts,
                                         const CalloutFrameInput& in, bool lifted) {
  return card_rects(scene, t, fonts, in, lifted);
}

}  // namespace callouts

CalloutFrame callout_frame(const Scene& scene, double t, text::FontSystem& fonts, const CalloutFrameInput& in) {
  CalloutFrame frame;
  const float u = callouts::output_unit(in);
  for (const palvoro::callouts::VisibleCallout& v : palvoro::callouts::visible_at(scene, t)) {
    const auto card = callouts::card_at(scene, t, *v.callout, fonts, in);
    if (!card) continue;
    const CalloutDrawList list = cards::callout_draw_list(card->spec, card->rect, card->code, v.motion);
    const float visibility = std::max(v.motion.ramp_in, 0.0f);
    for (const CalloutDrawItem& item : list.items) {
      CalloutSprite s;
      s.key = cards::card_key(item.card);
      s.card = item.card;
      s.place = {item.anchor.x, item.anchor.y, item.pivot.x, item.pivot.y, item.scale,
                 std::clamp(item.opacity * in.visibility, 0.0f, 1.0f)};
      s.blend = blend_of(item.blend);
      s.callout_id = v.callout->callout.id;
      frame.sprites.push_back(std::move(s));
    }
    if (list.glass) {
      const CardRectF& r = list.glass->rect;
      const Vec2 a = output_to_content(in.shown, r.x, r.y), b = output_to_content(in.shown, r.x + r.w, r.y + r.h);
      MaskFrameItem mask;
      mask.rect = {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
      mask.opacity = double(v.motion.card_opacity) * double(visibility);
      mask.amount = 22.0;
      mask.dim = 0;
      mask.kind = MaskKind::Blur;
      mask.radius = double(list.glass->radius / u);
      frame.extra_masks.push_back(mask);
    }
  }
  return frame;
}

}  // namespace palvoro::overlays
