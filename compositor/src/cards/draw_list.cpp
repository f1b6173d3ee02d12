/*
 * Turns a callout's spec, an optional placed card rectangle and a motion state into a list of draw
 * items with their bounds, and hashes a card's content into a key. callout_draw_list cleans its
 * inputs once, then appends the target marks, the connecting line and the card, in that order, to
 * one shared list. Lengths are mostly multiples of a unit u, a seventeenth of the font size, so
 * marks and gaps scale with the text. Sizes and progress are rounded on the way into a card, so
 * small movements often leave card_key unchanged, while position, scale and opacity stay on the
 * item outside the key. measure_card builds its card through words_card just as the drawing path
 * does, so both work from the same content.
 */
#include "compositor/src/cards/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/src/hash.h"

namespace palvoro::cards {
namespace {

// Rounds to the nearest multiple of two, with halves going away from zero: 12.9 gives 12, 13 gives
// 14 and -13 gives -14. A target that drifts by a fraction of a pixel therefore mostly keeps the
// same art and the same card_key.
float even(float v) { return 2 * std::round(v / 2); }
// Snaps progress to fortieths, so 0.51 becomes 0.5 and a whole animation from 0 to 1 passes
// through at most 41 different drawings.
float quantised(float p) { return std::round(p / 0.025f) * 0.025f; }

// Zero width or height passes. Only negative sizes and NaN or infinite values are rejected.
bool valid(const CardRectF& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h) && r.w >= 0 && r.h >= 0;
}

// The flag is needed because the first rectangle must replace b; a union with its starting value
// would pull in a place nothing occupies. Invalid rectangles are skipped without a sign to the
// caller. {0,0,10,10} joined with {20,5,10,10} gives {0,0,30,15}.
void grow(CardRectF& b, bool& empty, const CardRectF& r) {
  if (!valid(r)) return;
  if (empty) {
    b = r;
    empty = false;
    return;
  }
  const float x0 = std::min(b.x, r.x), y0 = std::min(b.y, r.y);
  const float x1 = std::max(b.x + b.w, r.x + r.w), y1 = std::max(b.y + b.h, r.y + r.h);
  b = {x0, y0, x1 - x0, y1 - y0};
}

// Anchor and pivot are the same point, so a mark is placed and scaled about one spot. Opacity goes
// on the item, not into the MarkCard, which lets a mark fade without changing its key.
CalloutDrawItem mark_item(const CalloutCardSpec& spec, MarkShape shape, float k, CardPoint at, float opacity) {
  CalloutDrawItem it;
  it.card = MarkCard{std::move(shape), k, spec.palette};
  it.anchor = it.pivot = at;
  it.opacity = opacity;
  return it;
}

// The end point is stored relative to the start, so moving both ends together leaves the art
// unchanged. Evening the offset can shift the drawn end by up to a pixel on each axis.
CalloutDrawItem line_item(const CalloutCardSpec& spec, CardPoint from, CardPoint to, LineShape shape, float u,
                          float progress, float opacity) {
  LineArt art;
  art.to = {even(to.x - from.x), even(to.y - from.y)};
  art.shape = shape;
  art.end = spec.line_end;
  art.unit = u;
  art.halo = spec.palette.out.rgb;
  art.halo_alpha = spec.palette.out.alpha;
  art.line = spec.palette.accent;
  art.drawn = progress;
  CalloutDrawItem it;
  it.card = art;
  it.anchor = it.pivot = from;
  it.opacity = opacity;
  return it;
}

CardRectF box_around(CardPoint c, float half_w, float half_h) { return {c.x - half_w, c.y - half_h, 2 * half_w, 2 * half_h}; }

// Unlike measure_card, this yields a look even when card_kind has none: the spec's own look, with
// Steps treated as Label. The line and card steps can then branch on it without a check.
CalloutLook card_look(const CalloutCardSpec& spec) {
  CalloutCardSpec probe = spec;
  const auto kind = card_kind(probe);
  if (kind) return *kind;
  return spec.look == CalloutLook::Steps ? CalloutLook::Label : spec.look;
}

}  // namespace

// Nub, tail, corner and typed share keep their defaults here; add_card fills them in once the
// placement is known.
WordsCard words_card(const CalloutCardSpec& spec, CalloutLook kind) {
  WordsCard w;
  w.look = kind;
  w.text = spec.text;
  w.detail = spec.detail;
  // These four looks carry their number on the mark itself, in the dot, loop or badge from
  // add_target_marks, so the card must not show it a second time.
  const bool shows_number = kind != CalloutLook::Beacon && kind != CalloutLook::Circle &&
                            kind != CalloutLook::Underline && kind != CalloutLook::Marker;
  // The count is raised to the number if it is smaller, so step 5 of 3 becomes 5 of 5.
  if (spec.numbered && shows_number) w.step = CardStep{spec.step_number, std::max(spec.step_count, spec.step_number)};
  w.em = spec.font_size * (kind == CalloutLook::Beacon ? 0.92f : 1.0f);
  w.max_w = spec.max_w;
  w.palette = spec.palette;
  w.design = {spec.weight, spec.padding, spec.corners, spec.shadow};
  return w;
}

// Returns nothing when card_kind finds no card for the spec, so callers must handle a callout
// without a card.
std::optional<std::pair<float, float>> measure_card(text::FontSystem& fonts, const CalloutCardSpec& spec) {
  const auto kind = card_kind(spec);
  if (!kind) return std::nullopt;
  const WordsCard w = words_card(spec, *kind);
  // Sizes are memoised per thread by their inputs.
  std::string key;
  auto put = [&](const void* p, std::size_t n) { key.append(static_cast<const char*>(p), n); };
  const auto look = std::uint8_t(w.look);
  put(&look, 1);
  key += w.text;
  // The byte 0xFF does not occur in valid UTF-8, so it marks where the text ends: "ab" with "c"
  // and "a" with "bc" get different keys.
  key += '\xFF';
  key += w.detail;
  key += '\xFF';
  // The leading flag keeps a card without a step apart from one whose step and count are both 0.
  const std::uint32_t step[3] = {w.step ? 1u : 0u, w.step ? w.step->number : 0, w.step ? w.step->count : 0};
  put(step, sizeof step);
  // A setting that comes to influence the measured size has to join this key, or cards differing
  // only in that setting would share one remembered size.
  const float f[5] = {w.em, w.max_w, w.design.padding, w.design.corners, w.design.shadow};
  put(f, sizeof f);
  put(&w.design.weight, sizeof w.design.weight);
  const std::uint64_t h = hash::siphash13(key);
  thread_local std::unordered_map<std::uint64_t, std::pair<float, float>> memo;
  if (auto it = memo.find(h); it != memo.end()) return it->second;
  const auto size = raster::callout_size(fonts, w);
  // The whole memo is dropped once it exceeds 512 entries, before the insert, so it holds at most
  // 513. The size was copied out beforehand and survives the clearing.
  if (memo.size() > 512) memo.clear();
  memo.emplace(h, size);
  return size;
}

// The code says where the card sits: 2, 5 and 7 put it right of the target, 0, 4 and 5 below it,
// and 255 means no fixed side, so the rectangles are compared instead.
CalloutDrawItem arrow_item(const CalloutCardSpec& spec, const CardRectF& card, const CardRectF& t, std::uint8_t code,
                           float progress, float shape_opacity, float line_opacity) {
  const float u = spec.font_size / 17;
  const float cx = t.x + t.w / 2, cy = t.y + t.h / 2;
  const bool right = code == 255 ? card.x > cx : (code == 2 || code == 5 || code == 7);
  const bool lower = code == 255 ? cy < card.y : (code == 0 || code == 4 || code == 5);
  // With u = 1, code 255, a card at {100,200,200,100} and a target at {400,50,100,40}, the card is
  // left and lower. The arrow starts at (308, 245), 8 units off the card's right edge, and ends at
  // (393, 78.8), 7 units short of the target. The via point (379, 251) lies 14 units before the
  // end and 6 below the start, which makes the stroke bow.
  const CardPoint start{right ? card.x - 8 * u : card.x + card.w + 8 * u, card.y + (lower ? 0.45f : 0.55f) * card.h};
  const CardPoint end{right ? t.x + t.w + 7 * u : t.x - 7 * u, t.y + (lower ? 0.72f : 0.28f) * t.h};
  const CardPoint via{end.x + (right ? 14 * u : -14 * u), start.y + (lower ? 6 * u : -6 * u)};
  // Both points are offsets from the start, which becomes the item's anchor.
  marks::HandArrow a{{even(via.x - start.x), even(via.y - start.y)}, {even(end.x - start.x), even(end.y - start.y)},
                     progress};
  // The larger opacity wins, so the arrow shows as soon as either the line or the shape has begun
  // to fade in.
  CalloutDrawItem it = mark_item(spec, a, u, start, std::max(line_opacity, shape_opacity));
  return it;
}

namespace {

// The marks on the target: a spotlight outline, ring, frame, beacon, circle,
// underline or marker, with their step number.
void add_target_marks(CalloutDrawList& out, bool& empty, const CalloutCardSpec& spec,
                      const std::optional<CardRectF>& card, std::uint8_t code, const CalloutMotionState& m, float u,
                      float progress) {
  // The spec's own look decides the mark, not the card's kind. Steps becomes Label, which has no
  // case below and so puts no mark on the target.
  const CalloutLook look = spec.look == CalloutLook::Steps ? CalloutLook::Label : spec.look;
  const std::optional<std::uint32_t> step =
      spec.numbered ? std::optional<std::uint32_t>(spec.step_number) : std::nullopt;
  const float both = std::max(m.line_opacity, m.shape_opacity);
  if (spec.target && valid(*spec.target)) {
    const CardRectF t = *spec.target;
    const CardPoint c{t.x + t.w / 2, t.y + t.h / 2};
    const float w = even(t.w), h = even(t.h);
    switch (look) {
      case CalloutLook::Spotlight: {
        // A valid spot rectangle takes precedence over the target, for the outline as well as the
        // bounds.
        const CardRectF r = spec.spot && valid(*spec.spot) ? *spec.spot : t;
        // The outline carries the number only when no card was placed; otherwise words_card gives
        // it to the card.
        const std::optional<std::uint32_t> num = spec.numbered && !card ? step : std::nullopt;
        out.items.push_back(mark_item(spec, marks::Outline{even(r.w), even(r.h), num}, u,
                                      {r.x + r.w / 2, r.y + r.h / 2}, m.shape_opacity));
        grow(out.bounds, empty, r);
        break;
      }
      case CalloutLook::Ring:
        out.items.push_back(
            mark_item(spec, marks::Ring{w, h, !spec.callout_has_target, progress, step}, u, c, m.shape_opacity));
        // Ten units are added on every side for strokes outside the target: at u = 1 a 100 by 40
        // target counts as 120 by 60.
        grow(out.bounds, empty, {t.x - 10 * u, t.y - 10 * u, t.w + 20 * u, t.h + 20 * u});
        break;
      case CalloutLook::Frame:
        out.items.push_back(mark_item(spec, marks::Brackets{w, h, progress}, u, c, m.shape_opacity));
        grow(out.bounds, empty, {t.x - 10 * u, t.y - 10 * u, t.w + 20 * u, t.h + 20 * u});
        break;
      case CalloutLook::Beacon: {
        CardPoint p = c;
        // When callout_has_target is set, the dot moves from the centre to an upper corner, 5
        // units in. Codes 3, 4 and 6 take the left corner, and every other code, 255 included, the
        // right.
        if (spec.callout_has_target) {
          const bool left = code == 3 || code == 4 || code == 6;
          p = {left ? t.x + 5 * u : t.x + t.w - 5 * u, t.y + 5 * u};
        }
        const float r = spec.numbered ? 12 * u : 8.5f * u;
        // Two pulses share a period of 1.7 and start half a period apart, so one is midway when
        // the other restarts. At time 1.7 the first is back at phase 0 and the second is at 0.5.
        // The negated comparison also skips a NaN time.
        for (int i = 0; i < 2; ++i) {
          const float delay = 0.85f * float(i);
          if (!(m.time >= delay)) continue;
          const float ph = std::min(std::fmod(m.time - delay, 1.7f) / 1.7f, 1.0f);
          const float e = cubic_bezier(ph, 0.2f, 0.6f, 0.3f, 1.0f);
          const float op = (1 - e) * 0.6f * m.shape_opacity;
          if (!(op > 0.01f)) continue;
          CalloutDrawItem pulse = mark_item(spec, marks::Pulse{}, r / 8.5f, p, op);
          // The scale runs from 1/3.1, about 0.32, up to 1, so the pulse art is made at its
          // largest size and only ever shrunk.
          pulse.scale = (2.1f * e + 1) / 3.1f;
          out.items.push_back(std::move(pulse));
        }
        if (card) {
          const bool card_left = card->x + card->w / 2 < p.x;
          const CardPoint from{card_left ? card->x + card->w + 2 : card->x - 2, card->y + card->h / 2};
          const float dx = p.x - from.x, dy = p.y - from.y, len = std::hypot(dx, dy);
          // The connector stops 3 units outside the dot's radius. At u = 1 and r = 8.5, a distance
          // of 100 leaves a line of 88.5.
          const float reach = len - (r + 3 * u);
          // Besides dropping stubs, this guarantees that len is above zero before the division by
          // it.
          if (reach > 2 * u) {
            const CardPoint to{from.x + dx / len * reach, from.y + dy / len * reach};
            out.items.push_back(line_item(spec, from, to, {}, u, progress, m.line_opacity));
          }
        }
        CalloutDrawItem dot = mark_item(spec, marks::Dot{step}, u, p, m.shape_opacity);
        dot.scale = m.shape_scale;
        out.items.push_back(std::move(dot));
        grow(out.bounds, empty, box_around(p, 2 * r, 2 * r));
        break;
      }
      case CalloutLook::Circle:
        out.items.push_back(mark_item(spec, marks::Loop{w, h, progress, step}, u, c, both));
        // The box allows for a loop wider than the target: at u = 1 a 100 by 40 target gives half
        // sizes of 74.8 and 38.5.
        grow(out.bounds, empty, box_around(c, 1.1f * (t.w / 2 + 18 * u), 1.1f * (t.h / 2 + 15 * u)));
        break;
      case CalloutLook::Underline:
      case CalloutLook::Marker: {
        if (look == CalloutLook::Underline) {
          out.items.push_back(mark_item(spec, marks::Swoosh{w, progress}, u, {t.x, t.y + t.h + 5 * u}, both));
        } else {
          CalloutDrawItem it = mark_item(spec, marks::Highlight{w, h, progress}, u, {t.x, t.y + 0.55f * t.h},
                                         both * (spec.dark ? 0.55f : 0.85f));
          // The accent is changed in this item's own palette copy, so the badge below and the card
          // keep the spec's accent. Multiply leaves dark words readable on a light picture, and
          // Screen does the same for light words on a dark one.
          auto& mc = std::get<MarkCard>(it.card);
          mc.palette.accent = spec.own_colour ? spec.palette.accent : (spec.dark ? 0xFF8A5C : 0xFFA47E);
          it.blend = spec.dark ? ItemBlend::Screen : ItemBlend::Multiply;
          out.items.push_back(std::move(it));
        }
        if (spec.numbered) {
          // The badge goes on the side of the target away from the card's centre, and to the left
          // when there is no card.
          const bool right = card && c.x > card->x + card->w / 2;
          const CardPoint at{right ? t.x + t.w + 26 * u : t.x - 22 * u,
                             c.y + (look == CalloutLook::Marker ? 0.05f * t.h : 0.0f)};
          CalloutDrawItem b = mark_item(spec, marks::Badge{spec.step_number}, u, at, m.shape_opacity);
          b.scale = m.shape_scale;
          out.items.push_back(std::move(b));
        }
        grow(out.bounds, empty, {t.x - 40 * u, t.y - 4, t.w + 80 * u, t.h + 16 * u});
        break;
      }
      default: break;
    }
  }
}

// The line from the card to the target: a leader, an arrow, or the line of a
// label, tooltip, glass or sticky card.
void add_card_line(CalloutDrawList& out, bool& empty, const CalloutCardSpec& spec, const std::optional<CardRectF>& card,
                   std::uint8_t code, const CalloutMotionState& m, CalloutLook kind, float u, float progress) {
  if (card && spec.target && valid(*spec.target)) {
    const CardRectF t = *spec.target;
    const CardPoint c{t.x + t.w / 2, t.y + t.h / 2};
    const CardRectF& K = *card;
    const CardPoint kc{K.x + K.w / 2, K.y + K.h / 2};
    if (kind == CalloutLook::Leader) {
      // The leader starts 3 units inside the target's bottom edge if the card reaches below the
      // target's centre, otherwise 3 units inside the top edge.
      const float b = K.y + K.h > c.y ? t.y + t.h - 3 * u : t.y + 3 * u;
      const bool near_left = K.x >= c.x - 4 * u;
      const CardPoint from{c.x, b};
      // The knee is at the card's near bottom corner and the end at the far one, both at the same
      // height, so the last stretch underlines the card. A card at {200,100,120,40} right of its
      // target has its knee at (196, 140) and its end at (320, 140), with u = 1.
      const CardPoint knee{near_left ? K.x - 4 * u : K.x + K.w + 4 * u, K.y + K.h};
      const CardPoint end{near_left ? K.x + K.w : K.x, K.y + K.h};
      marks::Leader l{{even(knee.x - from.x), even(knee.y - from.y)}, {even(end.x - from.x), even(end.y - from.y)},
                      progress};
      out.items.push_back(mark_item(spec, l, u, from, m.line_opacity));
    } else if (kind == CalloutLook::Arrow) {
      CalloutDrawItem a = arrow_item(spec, K, t, code, progress, m.shape_opacity, m.line_opacity);
      out.items.push_back(std::move(a));
      grow(out.bounds, empty, {std::min(K.x, t.x), std::min(K.y, t.y), std::max(K.x + K.w, t.x + t.w) - std::min(K.x, t.x),
                               std::max(K.y + K.h, t.y + t.h) - std::min(K.y, t.y)});
    } else if (kind == CalloutLook::Label || kind == CalloutLook::Tooltip || kind == CalloutLook::Glass ||
               kind == CalloutLook::Sticky) {
      // Clamping the target's centre into the card gives the card's nearest point. The gap is 0
      // when the centre lies under the card, and then no line is drawn.
      const CardPoint nearest{std::clamp(c.x, K.x, K.x + K.w), std::clamp(c.y, K.y, K.y + K.h)};
      const float gap = std::hypot(c.x - nearest.x, c.y - nearest.y);
      const bool drawn_line =
          spec.line == CalloutLine::Straight || spec.line == CalloutLine::Curved || spec.line == CalloutLine::Elbow;
      // A card with code 255 can get a line from its tail setting alone, even if the line style is
      // none of the three drawn ones.
      const bool pinned_tail = code == 255 && spec.tail && !spec.click_ms;
      if (gap > 8 * u && (drawn_line || pinned_tail)) {
        const bool right = c.x > kc.x, below = c.y > kc.y;
        const float own = spec.bend;
        CardPoint from, to;
        LineShape shape;
        // With no fixed side the line simply joins the nearest card point to the target's centre.
        // A bend of 0 means unset, here and below, and is replaced by a default.
        if (code == 255) {
          from = nearest, to = c;
          if (spec.line == CalloutLine::Elbow) shape.kind = LineShapeKind::Elbow;
          else if (spec.line == CalloutLine::Straight) shape.kind = LineShapeKind::Straight;
          else shape = {LineShapeKind::Curved, own != 0 ? own : 0.22f};
        } else if (kind == CalloutLook::Sticky) {
          // Sticky cards send the line from the side, a little above the middle. An elbow must
          // arrive at the target's top or bottom to make its turn, while the other shapes arrive
          // at its facing side.
          from = {right ? K.x + K.w + 2 * u : K.x - 2 * u, K.y + 0.45f * K.h};
          if (spec.line == CalloutLine::Elbow) {
            shape.kind = LineShapeKind::Elbow;
            to = below ? CardPoint{c.x, t.y - 6 * u} : CardPoint{c.x, t.y + t.h + 6 * u};
          } else {
            to = right ? CardPoint{t.x - 6 * u, c.y} : CardPoint{t.x + t.w + 6 * u, c.y};
            const float dflt = (right && below) || (!right && !below) ? 0.22f : -0.22f;
            if (spec.line == CalloutLine::Curved) shape = {LineShapeKind::Curved, own != 0 ? own : dflt};
          }
        } else if (spec.line == CalloutLine::Elbow) {
          shape.kind = LineShapeKind::Elbow;
          from = {right ? K.x + K.w + 1 : K.x - 1, kc.y};
          to = below ? CardPoint{c.x, t.y - 4 * u} : CardPoint{c.x, t.y + t.h + 4 * u};
        } else {
          from = {right ? K.x + K.w - 14 * u : K.x + 14 * u, below ? K.y + K.h - 2 : K.y + 2};
          to = c;
          // A line with an end mark stops 5 units outside the target and 10 units towards the
          // card, so the mark does not cover it: with a centre at x 500 and a top at y 280, a card
          // up and to the left ends its line at (490, 275). A plain line runs on to the centre.
          if (spec.line_end != LineEnd::Plain) {
            const float dx = right ? -10 * u : 10 * u;
            to = below ? CardPoint{c.x + dx, t.y - 5 * u} : CardPoint{c.x + dx, t.y + t.h + 5 * u};
          }
          // Opposite diagonals share a sign because they are half a turn apart, while mirrored
          // placements flip it, so the curve mirrors with the card.
          const float dflt = (right && below) || (!right && !below) ? -0.22f : 0.22f;
          if (spec.line == CalloutLine::Curved || pinned_tail) shape = {LineShapeKind::Curved, own != 0 ? own : dflt};
        }
        out.items.push_back(line_item(spec, from, to, shape, u, progress, m.line_opacity));
        grow(out.bounds, empty,
             {std::min(from.x, to.x) - 12 * u, std::min(from.y, to.y) - 12 * u, std::abs(to.x - from.x) + 24 * u,
              std::abs(to.y - from.y) + 24 * u});
      }
    }
  }
}

// The card itself, with its nub, tail or corner towards the target, its typed
// share of the text and, for glass cards, the backdrop it frosts.
void add_card(CalloutDrawList& out, const CalloutCardSpec& spec, const std::optional<CardRectF>& card,
              std::uint8_t code, const CalloutMotionState& m, CalloutLook kind, float s, float u) {
  // A card without text is left out, except for a numbered frame, whose brackets have no place for
  // the number.
  const bool has_text = card_has_text(spec);
  if (card && (has_text || (kind == CalloutLook::Frame && spec.numbered))) {
    const CardRectF& K = *card;
    WordsCard w = words_card(spec, kind);
    if (spec.target && valid(*spec.target)) {
      const CardRectF& t = *spec.target;
      const CardPoint c{t.x + t.w / 2, t.y + t.h / 2};
      // Only codes 0 to 3 face the target squarely; diagonal placements and 255 get no nub.
      if ((kind == CalloutLook::Label || kind == CalloutLook::Tooltip) && code <= 3 && spec.line == CalloutLine::Nub) {
        // The nub sits on the side facing the target: a card below points up.
        const NubSide side = code == 0 ? NubSide::Top : code == 1 ? NubSide::Bottom : code == 2 ? NubSide::Left
                                                                                              : NubSide::Right;
        // The nub's place is a fraction along its side, with the divisor kept at 1 or more for
        // very small cards. It is snapped to sixteenths, so a centre at x 206 over a card at x 100
        // and width 200 goes from 0.53 to 0.5.
        const float f = code <= 1 ? (c.x - K.x) / std::max(K.w, 1.0f) : (c.y - K.y) / std::max(K.h, 1.0f);
        w.nub = CardNub{side, std::round(std::clamp(f, 0.0f, 1.0f) * 16) / 16};
      }
      if (kind == CalloutLook::Bubble && (code != 255 || spec.click_ms || spec.tail)) {
        const CardPoint tip = c.y < K.y ? CardPoint{c.x - 4 * u, t.y + t.h - 2 * u} : CardPoint{c.x - 4 * u, t.y + 2 * u};
        const bool inside = tip.x >= K.x && tip.x <= K.x + K.w && tip.y >= K.y && tip.y <= K.y + K.h;
        // The tip is stored relative to the card's corner. A tip that falls within the card gives
        // no tail.
        if (!inside) w.tail = CardPoint{even(tip.x - K.x), even(tip.y - K.y)};
      }
      if (kind == CalloutLook::Tag && code != 255) {
        // Codes 0, 2 and 5 are not listed and keep the default corner.
        if (code == 1 || code == 7) w.corner = 3;
        else if (code == 3 || code == 4) w.corner = 1;
        else if (code == 6) w.corner = 2;
      }
    }
    const float chars = float(spec.text.size() + spec.detail.size());
    // The share is rounded to whole bytes of text, so the card changes only when a further byte
    // appears: half of 15 bytes becomes 8/15. Testing for zero first avoids dividing by it when
    // both texts are empty.
    w.typed = m.text_reveal >= 1 || chars == 0 ? 1.0f : std::round(m.text_reveal * chars) / chars;
    CalloutDrawItem it;
    it.card = std::move(w);
    // The lift is given in font sizes and moves anchor and pivot together, so the card still
    // scales about its own centre while rising.
    const float lift = m.card_lift * s;
    it.anchor = {K.x, K.y - lift};
    it.pivot = {K.x + K.w / 2, K.y - lift + K.h / 2};
    it.scale = m.card_scale;
    it.opacity = m.card_opacity;
    it.is_card = true;
    out.items.push_back(std::move(it));
    if (kind == CalloutLook::Glass && spec.palette.glass) {
      // Corners from 0 to 1 blend the radius between 0.12 of the font size and the smaller of half
      // the height and 0.95 of it. At size 17, height 60 and corners 0.5 that is about 9.1.
      const float r = (std::min(K.h / 2, 0.95f * s) - 0.12f * s) * std::clamp(spec.corners, 0.0f, 1.0f) + 0.12f * s;
      out.glass = GlassBackdrop{{K.x, K.y - lift, K.w, K.h}, r};
    }
  }
}

}  // namespace

CalloutDrawList callout_draw_list(const CalloutCardSpec& spec, const std::optional<CardRectF>& card_in,
                                  std::uint8_t code, const CalloutMotionState& m) {
  CalloutDrawList out;
  bool empty = true;
  // An unusable font size falls back to 17, which makes u exactly 1 and keeps the lengths built
  // from it finite.
  const float s = std::isfinite(spec.font_size) && spec.font_size > 0 ? spec.font_size : 17.0f;
  const float u = s / 17;
  // An invalid rectangle counts as no card at all, so the steps below can use the card without
  // checking it again.
  const std::optional<CardRectF> card = card_in && valid(*card_in) ? card_in : std::nullopt;
  if (card) grow(out.bounds, empty, *card);
  // NaN counts as finished. It needs its own test because clamp would hand NaN straight back.
  const float progress = quantised(std::clamp(std::isnan(m.line_progress) ? 1.0f : m.line_progress, 0.0f, 1.0f));

  add_target_marks(out, empty, spec, card, code, m, u, progress);
  const CalloutLook kind = card_look(spec);
  add_card_line(out, empty, spec, card, code, m, kind, u, progress);
  add_card(out, spec, card, code, m, kind, s, u);
  return out;
}

namespace {

// Floats enter the key by bit pattern, so 0 and -0 count as different.
void put_f(std::string& s, float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  s.append(reinterpret_cast<const char*>(&b), 4);
}
void put_u(std::string& s, std::uint64_t v) { s.append(reinterpret_cast<const char*>(&v), 8); }
// Every value gets its own 8 bytes, so neighbouring fields cannot run together. A palette field
// that affects the drawing needs an entry here, or two different cards would share a key.
void put_palette(std::string& s, const CardPalette& p) {
  const std::uint64_t v[] = {std::uint64_t(p.body_kind), p.body, p.body_alpha, p.text, p.secondary, p.accent,
                             p.on_accent, p.ink, p.secondary_ink, p.halo, p.halo_alpha, p.edge.rgb, p.edge.alpha,
                             p.rim.rgb, p.rim.alpha, p.out.rgb, p.out.alpha, std::uint64_t(p.badge_kind), p.badge,
                             p.badge_fg, p.glass, p.hint};
  for (auto x : v) put_u(s, x);
}

// Merges one lambda per alternative into a single visitor. A card or mark type added without its
// own lambda then fails to compile instead of being left out of the key.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// Equal content gives an equal key wherever the item sits. A field that changes how a card looks
// must be written here too.
std::uint64_t card_key(const OverlayCard& card) {
  std::string s;
  // The type's index goes first, so two kinds of card with the same field bytes still differ.
  put_u(s, card.index());
  std::visit(Overloaded{
                 [&](const WordsCard& w) {
                   put_u(s, std::uint64_t(w.look));
                   s += w.text, s += '\xFF', s += w.detail, s += '\xFF';
                   // Adding 1 reserves 0 for no step, so a step of 0 of 0 is written as 1. The nub
                   // below is treated the same way.
                   put_u(s, w.step ? (std::uint64_t(w.step->number) << 32 | w.step->count) + 1 : 0);
                   for (float f : {w.typed, w.em, w.max_w, w.design.padding, w.design.corners, w.design.shadow,
                                   w.tilt})
                     put_f(s, f);
                   put_u(s, w.design.weight);
                   put_palette(s, w.palette);
                   put_u(s, w.nub ? std::uint64_t(w.nub->side) + 1 : 0);
                   put_f(s, w.nub ? w.nub->position : 0);
                   // The flag separates a card without a tail from one whose tail points at (0,
                   // 0).
                   put_u(s, w.tail ? 1 : 0);
                   put_f(s, w.tail ? w.tail->x : 0), put_f(s, w.tail ? w.tail->y : 0);
                   put_u(s, w.corner);
                 },
                 [&](const LineArt& a) {
                   for (float f : {a.to.x, a.to.y, a.shape.bend, a.unit, a.drawn}) put_f(s, f);
                   put_u(s, std::uint64_t(a.shape.kind)), put_u(s, std::uint64_t(a.end));
                   put_u(s, a.halo), put_u(s, a.halo_alpha), put_u(s, a.line), put_u(s, a.fine);
                 },
                 [&](const MarkCard& m) {
                   put_f(s, m.k);
                   put_palette(s, m.palette);
                   put_u(s, m.mark.index());
                   std::visit(Overloaded{
                                  [&](const marks::Ring& r) {
                                    for (float f : {r.w, r.h, r.drawn}) put_f(s, f);
                                    // The addition is done in 64 bits, so even the highest 32-bit
                                    // step cannot wrap to 0, the value for no step.
                                    put_u(s, r.round), put_u(s, r.step ? *r.step + 1ull : 0);
                                  },
                                  [&](const marks::Outline& r) {
                                    put_f(s, r.w), put_f(s, r.h), put_u(s, r.step ? *r.step + 1ull : 0);
                                  },
                                  [&](const marks::Brackets& r) { put_f(s, r.w), put_f(s, r.h), put_f(s, r.drawn); },
                                  [&](const marks::Dot& r) { put_u(s, r.step ? *r.step + 1ull : 0); },
                                  [&](const marks::Pulse&) {},
                                  [&](const marks::Loop& r) {
                                    put_f(s, r.w), put_f(s, r.h), put_f(s, r.drawn);
                                    put_u(s, r.step ? *r.step + 1ull : 0);
                                  },
                                  [&](const marks::Swoosh& r) { put_f(s, r.width), put_f(s, r.drawn); },
                                  [&](const marks::Highlight& r) { put_f(s, r.w), put_f(s, r.h), put_f(s, r.drawn); },
                                  [&](const marks::HandArrow& r) {
                                    for (float f : {r.via.x, r.via.y, r.to.x, r.to.y, r.drawn}) put_f(s, f);
                                  },
                                  [&](const marks::Leader& r) {
                                    for (float f : {r.knee.x, r.knee.y, r.end.x, r.end.y, r.drawn}) put_f(s, f);
                                  },
                                  [&](const marks::Badge& r) { put_u(s, r.step); },
                              },
                              m.mark);
                 },
             },
             card);
  s += '\xFF';
  return hash::siphash13(s);
}

}  // namespace palvoro::cards
