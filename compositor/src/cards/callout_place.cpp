/*
 * Decides whether a callout gets a text card and where its top-left corner goes. card_kind maps
 * the look to the card that is drawn, placement_candidates lists places for that card in order of
 * preference, place_card turns one place into a position, and best_placement picks the place that
 * overflows the frame least. Distances are given for a 17-pixel font and scaled by u, so they grow
 * with the text.
 */
#include "compositor/src/cards/callout_place.h"

#include <cmath>

#include "base/src/unicode.h"

namespace palvoro::cards {
namespace {

using L = CalloutLook;

int code(CardPlacement p) { return int(p); }
// Below and Above count as right here, and in lower_side Right and Left count as lower. Every
// place thus resolves to one of four quadrants for the looks that sit diagonally.
bool right_side(CardPlacement p) { const int c = code(p); return c == 0 || c == 1 || c == 2 || c == 5 || c == 7; }
bool lower_side(CardPlacement p) { const int c = code(p); return c == 0 || c == 2 || c == 3 || c == 4 || c == 5; }
bool drawn_line(CalloutLine l) { return l == CalloutLine::Straight || l == CalloutLine::Curved || l == CalloutLine::Elbow; }

std::vector<CardPlacement> codes(std::initializer_list<int> list) {
  std::vector<CardPlacement> out;
  for (int c : list) out.push_back(CardPlacement(c));
  return out;
}

struct Geo {
  float x = 0, y = 0, w = 0, h = 0;
  float cx() const { return x + w / 2; }
  float cy() const { return y + h / 2; }
  float R() const { return x + w; }
  float B() const { return y + h; }
};

// Centres the card on one edge of r at gap g. Diagonal places have no corner of their own here:
// AboveLeft and AboveRight act as Above, BelowLeft and BelowRight as Below.
std::pair<float, float> side(const Geo& r, CardPlacement p, float g, float cw, float ch) {
  switch (code(p)) {
    case 1: case 6: case 7: return {r.cx() - cw / 2, r.y - g - ch};
    case 2: return {r.R() + g, r.cy() - ch / 2};
    case 3: return {r.x - g - cw, r.cy() - ch / 2};
    default: return {r.cx() - cw / 2, r.B() + g};
  }
}

// Label-like placing: diagonal with a drawn line, else beside the target.
std::pair<float, float> label_like(const CalloutCardSpec& s, const Geo& r, CardPlacement p, float u, float gap,
                                   float cw, float ch) {
  const int c = code(p);
  // Codes from 4 up are the diagonals, and the larger offsets leave room for the line. With u = 1
  // and a target from x = 100 to 150, an 80-wide card goes to x = -14 on the left or x = 184 on
  // the right.
  if (drawn_line(s.line) && c >= 4) {
    const float x = (c == 4 || c == 6) ? r.x - 34 * u - cw : r.R() + 34 * u;
    const float y = (c == 4 || c == 5) ? r.B() + 58 * u : r.y - 58 * u - ch;
    return {x, y};
  }
  return side(r, p, s.line == CalloutLine::Nub ? gap + u : gap, cw, ch);
}

}  // namespace

bool card_has_text(const CalloutCardSpec& card) { return !unicode::trim(card.text).empty(); }

// An empty result means no card at all. Looks that mark an element fall back to a plain Label when
// there is no target. A Frame is the one look that can have a card without text, provided it is
// numbered.
std::optional<CalloutLook> card_kind(const CalloutCardSpec& s) {
  const bool text = card_has_text(s);
  const bool target = s.target.has_value();
  switch (s.look) {
    case L::Steps: return text ? std::optional(L::Label) : std::nullopt;
    case L::Spotlight: case L::Frame: case L::Beacon: case L::Circle: case L::Arrow: case L::Underline: case L::Marker:
      if (!target) return text ? std::optional(L::Label) : std::nullopt;
      if (s.look == L::Frame) return text || s.numbered ? std::optional(L::Frame) : std::nullopt;
      return text ? std::optional(s.look) : std::nullopt;
    case L::Ring:
      if (target && s.click_ms) return std::nullopt;
      return text ? std::optional(L::Label) : std::nullopt;
    default: return text ? std::optional(s.look) : std::nullopt;
  }
}

// The order matters: best_placement keeps the earlier entry when two cost the same, so the first
// place wins whenever it fits.
std::vector<CardPlacement> placement_candidates(const CalloutCardSpec& s) {
  const std::optional<CalloutLook> kind = card_kind(s);
  const bool lined = drawn_line(s.line);
  if (!kind) {
    // An arrow on a target without text has no card, yet it still gets the diagonal places rather
    // than the four sides.
    if (s.look == L::Arrow && s.target && !card_has_text(s)) return codes({5, 4, 7, 6});
    return codes({0, 1, 2, 3});
  }
  switch (*kind) {
    case L::Label: case L::Steps: case L::Tooltip: return lined ? codes({4, 5, 6, 7}) : codes({0, 1, 2, 3});
    case L::Spotlight: case L::Bubble: return codes({0, 1});
    case L::Tag: case L::Leader: case L::Arrow: return codes({5, 4, 7, 6});
    case L::Glass:
      if (s.line == CalloutLine::None) return codes({2, 3, 0, 1});
      return lined ? codes({4, 5, 6, 7}) : codes({0, 1, 2, 3});
    case L::Sticky: return lined ? codes({6, 7, 4, 5}) : codes({0, 1, 2, 3});
    case L::Frame: return codes({1, 0});
    case L::Beacon: case L::Underline: case L::Marker: return codes({2, 3});
    case L::Circle: return codes({3, 2});
    default: return codes({0, 1, 2, 3});
  }
}

std::pair<float, float> place_card(const CalloutCardSpec& s, CardPlacement p, std::pair<float, float> size) {
  const auto [cw, ch] = size;
  const float u = s.font_size / 17.0f;
  // A spotlight's own rectangle takes precedence over the target. With neither, the result is (0,
  // 0), and the check must come before the dereference below.
  const bool use_spot = s.look == L::Spotlight && s.spot;
  if (!use_spot && !s.target) return {0, 0};
  const CardRectF src = use_spot ? *s.spot : *s.target;
  const Geo r{src.x, src.y, src.w, src.h};
  const bool text = card_has_text(s);
  const int c = code(p);
  switch (s.look) {
    case L::Label: case L::Steps: case L::Glass: return label_like(s, r, p, u, 12 * u, cw, ch);
    case L::Tooltip: return label_like(s, r, p, u, 14 * u, cw, ch);
    case L::Spotlight:
      // Without a target this card is a Label, whose candidates are diagonal when a line is drawn.
      // label_like can place those, while side would fold them into Above and Below.
      if (s.spot && !s.target && text) return label_like(s, r, p, u, 12 * u, cw, ch);
      return side(r, p, 14 * u, cw, ch);
    case L::Tag:
      return {right_side(p) ? r.cx() + 6 * u : r.cx() - 6 * u - cw, lower_side(p) ? r.cy() + 9 * u : r.cy() - 9 * u - ch};
    // Puts 70% of the card's width to the left of the target's centre and 30% to the right.
    case L::Bubble: return {r.cx() - 0.7f * cw, lower_side(p) ? r.B() + 34 * u : r.y - 34 * u - ch};
    case L::Sticky:
      if (!drawn_line(s.line)) return side(r, p, 14 * u, cw, ch);
      // The card stands 62 u to the side but overlaps the target's height by 4 u.
      return {right_side(p) ? r.R() + 62 * u : r.x - cw - 62 * u, lower_side(p) ? r.B() - 4 * u : r.y - ch + 4 * u};
    case L::Leader: {
      const float ax0 = s.target ? r.cx() : 0, ab = s.target ? r.B() : 0, top = s.target ? r.y : 0;
      // The card's bottom edge ends 93 u from base, on either side. With u = 1, a target centred
      // at x = 100 with its bottom at 200 and an 80 by 30 card, BelowRight gives ax = 152 and the
      // corner (156, 260).
      const float base = lower_side(p) ? ab - 3 * u : top + 3 * u;
      const float pp = (c == 3 || c == 4 || c == 6) ? -52.0f : 52.0f;
      const float q = (c == 1 || c == 6 || c == 7) ? -93.0f : 93.0f;
      const float ax = ax0 + pp * u;
      return {right_side(p) ? ax + 4 * u : ax - 4 * u - cw, base + q * u - ch};
    }
    case L::Frame:
      // Right and Left go above the target here, unlike in lower_side.
      return {r.x - 10 * u, (c == 0 || c == 4 || c == 5) ? r.B() + 17 * u : r.y - 17 * u - ch};
    case L::Beacon:
      return {right_side(p) ? r.R() + 18 * u : r.x - 18 * u - cw,
              r.y + (s.callout_has_target ? 5 * u : r.h / 2) - ch / 2 - 2 * u};
    case L::Circle: {
      // Clears a circle somewhat larger than the target's half width. With u = 1 and a 40-wide
      // target, rad is 41.04, so a card on the right starts 49.04 from the centre.
      const float rad = (18 * u + r.w / 2) * 1.08f;
      return {(c == 2 || c == 5 || c == 7) ? r.cx() + rad + 8 * u : r.cx() - rad - 8 * u - cw, r.cy() - ch / 2 - 2 * u};
    }
    case L::Arrow:
      return {right_side(p) ? r.R() + 74 * u : r.x - 74 * u - cw, lower_side(p) ? r.B() + 62 * u : r.y - 62 * u - ch};
    case L::Underline: return {right_side(p) ? r.R() + 22 * u : r.x - 18 * u - cw, r.cy() - ch / 2};
    case L::Marker: return {right_side(p) ? r.R() + 22 * u : r.x - 18 * u - cw, r.y + 0.55f * r.h - ch / 2};
    case L::Ring:
      if (s.target && text && !s.click_ms) return label_like(s, r, p, u, 12 * u, cw, ch);
      [[fallthrough]];
    case L::Banner:
      return side(r, p, s.line == CalloutLine::Nub ? 13 * u : 12 * u, cw, ch);
  }
  return {0, 0};
}

float placement_cost(const CalloutCardSpec& s, CardPlacement p, std::pair<float, float> size, float fw, float fh,
                     float margin) {
  const auto [x, y] = place_card(s, p, size);
  // Sums the overflow in pixels past each of the four inset edges; 0 means the card fits. With a
  // margin of 20, x = -14 costs 34. NaN is passed on, and since it compares false it cannot
  // replace a best place already found.
  auto term = [](float v) { return std::isnan(v) ? v : std::max(v, 0.0f); };
  return term(margin - x) + term(margin - y) + term(x + size.first - (fw - margin)) +
         term(y + size.second - (fh - margin));
}

CardPlacement best_placement(const std::vector<CardPlacement>& candidates, CardPlacement first,
                             const CalloutCardSpec& s, std::pair<float, float> size, float fw, float fh,
                             float margin) {
  if (candidates.empty()) return first;
  CardPlacement best = candidates[0];
  float cost = placement_cost(s, best, size, fw, fh, margin);
  for (std::size_t k = 1; k < candidates.size(); ++k) {
    const float c = placement_cost(s, candidates[k], size, fw, fh, margin);
    // Strictly less, so a tie leaves the earlier candidate in place.
    if (c < cost) best = candidates[k], cost = c;
  }
  return best;
}

}  // namespace palvoro::cards
