/*
 * Lays out and paints one pill-shaped button afresh on every call, keeping no state between
 * frames. `shape` first decides what fits in the given room and how wide the pill becomes; `show`
 * then allocates that width, takes the click and paints from the same measurements. Spacing
 * numbers therefore occur in both functions and have to change together. Animation comes from the
 * host's clock, and `show` asks for another repaint while a moving kind is displayed.
 */
#include "editor/src/common/agent_button.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::agent_button {

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

constexpr float kHeight = 28;
// Half the height, which makes the ends full half circles.
constexpr float kRadius = 14;
const FontChoice kLabelFont{FontFamily::SemiBold, 13};
const FontChoice kTextFont{FontFamily::Proportional, 13};
constexpr const char* kPlugsConnected = "\xee\xad\x9a";  // U+EB5A
constexpr const char* kPause = "\xee\x8e\x9e";           // U+E39E

// A range test that depends on the numeric order of Kind: values 2 to 6 may carry a badge.
// Reordering the enum or inserting a kind between them changes which ones do.
bool badge_kind(Kind k) { return k >= Kind::Connected && k <= Kind::NeedsAttention; }

// Widths match what `show` draws for each kind: a glyph, the spinning ring, or a dot 8 px across.
float indicator_width(Kind k) {
  switch (k) {
    case Kind::Plain:
    case Kind::Paused: return 16;
    case Kind::Connecting: return 12;
    default: return 8;
  }
}

Color status_colour(const ui_kit::Palette& p, Kind k) {
  switch (k) {
    case Kind::Connected: return p.success;
    case Kind::Recording: return p.danger;
    case Kind::NeedsAttention: return p.warning;
    default: return p.text;
  }
}

// The working dot's pulse, 0..1, over 1.4 s.
float pulse(double t) { return float(0.5 + 0.5 * std::cos(2 * std::numbers::pi * t / 1.4)); }

void status_dot(Ui& ui, Vec2 c, float radius, const ui_kit::Palette& p, Kind k, double t) {
  if (k == Kind::Working) {
    const float q = pulse(t);
    // At q = 1 the dot has its full radius and colour; at q = 0 it shrinks to 3.2 / 4 = 80 % of
    // the radius and 35 % of the colour.
    ui.circle(c, radius * (0.8f * q + 3.2f) / 4.0f, p.text.scaled(0.65f * q + 0.35f));
  } else {
    ui.circle(c, radius, status_colour(p, k));
  }
}

}  // namespace

Shape shape(const Ui& ui, const AgentButton& b, float room) {
  Shape s;
  // Without a picture or initials even a kind that may have a badge falls back to its plain
  // indicator.
  s.badge = badge_kind(b.kind) && (b.picture || b.initials);
  s.indicator = s.badge ? 18 : indicator_width(b.kind);
  s.gap = s.badge ? 8 : 7;
  float c = 0;
  if (b.others > 0) {
    s.others = fmt::format("+{}", b.others);
    c = ui.measure_text(s.others, kTextFont).x + 5;
  }
  // Room left for the texts once margins, indicator, gap and "+n" are taken off, 230 at most. A
  // badge, no others and room 200 leave 200 - (10 + 18 + 8 + 12) = 152.
  const float budget = std::min(room - (10 + s.indicator + s.gap + 12 + c), 230.0f);
  // Written as a negated test so that a room that is not a number also ends up compact.
  if (!(budget >= 28)) {
    s.compact = true;
    // Centres the indicator in the 28 px square: a badge of 18 gets a margin of 5, a dot of 8 gets
    // 10.
    s.margin = std::round((kHeight - s.indicator) / 2);
    s.width = kHeight;
    s.others.clear();
    return s;
  }
  s.label = ui_kit::fit_one_line(ui, b.label, kLabelFont, std::min(budget, 140.0f));
  const float label_w = ui.measure_text(s.label, kLabelFont).x;
  float width = label_w;
  if (b.detail) {
    const float left = budget - label_w - 5;
    // Below 48 px the detail is dropped whole instead of being cut to a stub. With a budget of
    // 152, a label 90 wide leaves 57 and shows it; one 100 wide leaves 47 and hides it.
    if (left >= 48) {
      s.detail = ui_kit::fit_one_line(ui, "\xc2\xb7 " + *b.detail, kTextFont, left);
      width += 5 + ui.measure_text(*s.detail, kTextFont).x;
    }
  }
  s.margin = s.badge ? 6 : 10;
  s.width = std::round(s.margin + s.indicator + s.gap + width + 12 + c);
  return s;
}

void paint_badge(Ui& ui, Rect square, std::optional<ui_kit::Id> picture, const std::optional<std::string>& initials) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  // The lookup covers an id whose picture the host doesn't have at the moment; the initials are
  // painted then.
  if (picture && ui_kit::find_picture(ui.host(), *picture)) {
    ui_kit::paint_picture(ui, *picture, square);
    return;
  }
  const float side = square.width();
  ui.rect(square, std::max(0.0f, std::round(0.28f * side)), p.sunken, 1, p.border);
  const std::string text = initials && !initials->empty() ? *initials : "?";
  const FontChoice f{FontFamily::MonoMedium, std::round(0.42f * square.height())};
  ui_kit::paint_text(ui, text, f, p.text, square.center().x, square.center().y, 1);
}

std::optional<Rect> show(Ui& ui, const AgentButton& b, float room) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const Shape s = shape(ui, b, room);
  const Rect r = ui.allocate({s.width, kHeight});
  const ui_kit::Response resp = ui.interact(r, ui.widget_id("agent-button", "agents"), ui_kit::Sense::Click);
  const ui_kit::Interaction in = ui_kit::interaction_for(ui, resp);
  const double t = ui.host().time();

  // The pill.
  const Color rest = p.surface, hover = p.surface_hover, press = p.surface_pressed;
  // A highlighted button ignores hover and press shading. The chosen fill is used again below to
  // dim the badge and to ring its dot, so those blend with the pill in every state.
  const Color fill = b.highlighted ? p.accent_soft : in.blend(rest, hover, press);
  ui.rect(r, kRadius, fill, 1, p.border);
  const bool shows_label = !s.compact;
  if (b.progress && shows_label) {
    // Lifts the line by the 1 px border plus half its own 1.5 px thickness, so it rests just
    // inside the outline.
    const float y = r.max.y - 1 - 0.75f;
    const float x0 = r.min.x + 7, x1 = r.max.x - 7;
    ui.line({x0, y}, {x1, y}, 1.5f, p.border);
    const float f = std::clamp(float(*b.progress), 0.0f, 1.0f);
    if (f > 0) ui.line({x0, y}, {x0 + (x1 - x0) * f, y}, 1.5f, p.accent);
  }

  // The indicator or the badge.
  const float x = r.min.x + s.margin, cy = r.center().y;
  if (s.badge) {
    const Rect sq{{x, cy - 9}, {x + 18, cy + 9}};
    paint_badge(ui, sq, b.picture, b.initials);
    // A veil of the pill's own colour over the badge fades it, with the same 5 px corners
    // paint_badge gives an 18 px square.
    if (b.kind == Kind::NotRunning) ui.fill_rect(sq, std::round(0.28f * 18), fill.scaled(0.55f));
    if (b.kind == Kind::Connected || b.kind == Kind::Working || b.kind == Kind::Recording ||
        b.kind == Kind::NeedsAttention) {
      const Vec2 c{sq.max.x - 1, sq.max.y - 1};
      // A larger disc in the pill's colour goes first, leaving a 1.5 px ring that separates the 3
      // px status dot from the badge.
      ui.circle(c, 4.5f, fill);
      status_dot(ui, c, 3, p, b.kind, t);
    }
  } else {
    switch (b.kind) {
      case Kind::Plain:
        ui_kit::paint_text_centered(ui, kPlugsConnected, x + s.indicator / 2, cy, 15, p.text_muted);
        break;
      case Kind::Paused: ui_kit::paint_text_centered(ui, kPause, x + s.indicator / 2, cy, 14, p.text_muted); break;
      case Kind::Connecting: {
        const Vec2 c{x + 6, cy};
        ui.circle(c, 5, Color{}, 1.5f, p.border);
        // One turn every 0.8 s: at t = 0.2 the arc starts a quarter turn on. The 13 points below
        // span a quarter circle.
        const double start = std::fmod(t / 0.8, 1.0) * 2 * std::numbers::pi;
        std::vector<Vec2> arc;
        for (int i = 0; i <= 12; ++i) {
          const double a = start + i * (std::numbers::pi / 2) / 12;
          arc.push_back({c.x + 5 * float(std::cos(a)), c.y + 5 * float(std::sin(a))});
        }
        ui.polyline(std::move(arc), 1.5f, p.text);
        break;
      }
      case Kind::Connected:
      case Kind::Recording:
      case Kind::NeedsAttention: status_dot(ui, {x + 4, cy}, 4, p, b.kind, t); break;
      case Kind::Working: status_dot(ui, {x + 4, cy}, 4, p, b.kind, t); break;
      case Kind::NotRunning:
      case Kind::Off: ui.circle({x + 4, cy}, 3.25f, Color{}, 1.5f, p.text_muted); break;
    }
  }

  // The texts.
  if (shows_label) {
    // `tx` moves along by the painted widths; the gaps of 5 are those `shape` counted in the total
    // width.
    float tx = x + s.indicator + s.gap;
    tx += ui_kit::paint_text(ui, s.label, kLabelFont, p.text, tx, cy, 0).width();
    if (s.detail) tx += 5 + ui_kit::paint_text(ui, *s.detail, kTextFont, p.text_muted, tx + 5, cy, 0).width();
    if (!s.others.empty()) ui_kit::paint_text(ui, s.others, kTextFont, p.text_muted, tx + 5, cy, 0);
  }
  ui_kit::paint_focus_ring(ui, r, kRadius, in.focus, p);
  // About 25 frames a second, asked for only by the kinds whose picture depends on time.
  if (b.kind == Kind::Connecting || b.kind == Kind::Working) ui.host().request_repaint_after(0.04);

  ui_kit::AccessNode n;
  n.id = resp.id;
  n.role = ui_kit::Role::Button;
  // Uses the full texts, not the shortened ones, so a compact button still has a complete
  // accessible name.
  n.label = b.detail ? b.label + ", " + *b.detail : b.label;
  n.rect = r;
  ui.access(std::move(n));
  if (!b.tooltip.empty()) ui_kit::hover_tooltip(ui, resp, b.tooltip);
  if (resp.clicked) return r;
  return std::nullopt;
}

}  // namespace palvoro::agent_button
