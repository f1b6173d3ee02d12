/*
 * Turns a slide into positioned shapes and paints shapes onto a float canvas. template_layout
 * picks the texts in force, looks up a remembered text scale, and lets one function per template
 * shrink its text until the block fits, then store the scale again. slide_layout wraps it for
 * slides with a logo, reserving a strip of the card or filling the end card's picture slot.
 * draw_slide runs background, template layout, moved parts and painting in that order, and paints
 * the slide's own elements last. Shapes may hold no picture of their own, in which case draw_shape
 * uses the picture its caller passes.
 */
#include "compositor/src/cards/slide_layout.h"

#include <algorithm>
#include <cmath>

#include "base/src/hash.h"
#include "base/src/unicode.h"
#include "compositor/src/cards/element_shapes.h"
#include "compositor/src/cards/geometry.h"

namespace palvoro::cards {
namespace {

// Numbers compared with the palette's theme. A theme that a test does not name takes the general
// branch, so 2 is measured and styled like 0.
constexpr std::uint8_t kPaper = 0, kStage = 1, kMinimal = 3, kMidnight = 4, kBold = 5;
constexpr float kPlaceholderAlpha = 0.42f;
constexpr const char* kEndCardAddress = "palvoro.app";

// The text a template lays out, already trimmed or replaced by sample text. The placeholder flag
// travels with it so that the colour can be dimmed later.
struct EffectiveText {
  std::string text;
  bool placeholder = false;
  bool present() const { return !text.empty(); }
};

// Trims first, so a text of blanks counts as empty. The fallback is used when placeholders are on
// and the template has one; a null fallback leaves the text empty and present() false, and most
// templates then skip that part.
EffectiveText effective(std::string_view raw, const char* fallback, bool placeholders) {
  EffectiveText t{std::string(unicode::trim(raw)), false};
  if (t.text.empty() && placeholders && fallback) t = {fallback, true};
  return t;
}

// The colour is straight, not premultiplied, so scaling alpha alone is enough. A muted ink of
// alpha 0.5 becomes 0.5 * 0.42 = 0.21 for a placeholder.
LinearColor with_alpha(LinearColor c, bool placeholder) {
  if (placeholder) c.a *= kPlaceholderAlpha;
  return c;
}

// Sizes shared by the templates, in pixels. They derive from the W and H handed to
// template_layout, which can be shorter than the card when a logo strip is reserved.
struct Measures {
  float W, H, u;
  std::uint8_t theme;
  float left_width, centred_width, budget;
  float bar_h, bar_w;
};

// The widths leave a margin of 8u on both sides, except that the bold theme keeps left-aligned
// text within 0.7 W. The budget leaves 4.8u above and below: with H = 1080 and u = 10 a block may
// be 984 high.
Measures measures(float W, float H, float u, std::uint8_t theme) {
  Measures m{W, H, u, theme, 0, 0, 0, 0, 0};
  m.left_width = theme == kBold ? 0.7f * W - 8 * u : W - 16 * u;
  m.centred_width = W - 16 * u;
  m.budget = H - 9.6f * u;
  m.bar_h = (theme == kMinimal ? 0.22f : 0.62f) * u;
  m.bar_w = (theme == kMinimal ? 9.0f : 5.6f) * u;
  return m;
}

CardTextStyle headline_style(const Measures& m, float scale, float K, bool centred) {
  CardTextStyle s;
  // The 1.2u minimum applies before the theme factors below, so the smallest headline is 1.344u in
  // the bold theme and 1.128u in the minimal one. Below that point a smaller scale no longer
  // changes the size, which is why the fit loops stop there.
  s.size = std::max(scale * K, 1.2f) * m.u;
  s.line_height = 1.04f;
  s.weight = 800;
  s.letter_spacing = -0.032f;
  if (m.theme == kBold) {
    s.size *= 1.12f;
    s.letter_spacing = -0.04f;
  } else if (m.theme == kMinimal) {
    s.size *= 0.94f;
    s.weight = 700;
    s.letter_spacing = -0.025f;
  }
  s.centred = centred;
  return s;
}

// Same 1.2u minimum as the headline, but without theme factors. Body text has a smaller k than the
// headline beside it, so it reaches the minimum first and stays there while the headline goes on
// shrinking.
CardTextStyle body_style(const Measures& m, float scale, float k, float line_height, std::uint16_t weight,
                         bool centred) {
  CardTextStyle s;
  s.size = std::max(scale * k, 1.2f) * m.u;
  s.line_height = line_height;
  s.weight = weight;
  s.centred = centred;
  return s;
}

using TextPtr = std::shared_ptr<const CardText>;

// Lays out and wraps the text at the given width. The width is raised to at least 1 because
// margins taken off a very small card can make it zero or negative.
TextPtr lay(CardContext& ctx, const std::string& str, const CardTextStyle& style, float width) {
  return std::make_shared<const CardText>(raster::layout_text(ctx.fonts(), str, style, std::max(width, 1.0f)));
}

// Part tells where the text comes from: 0 is the title, 1 the body, 2 a point whose index is in
// row, and -1 text the template adds itself, such as badges, step markers and panel labels.
card_shape::Text text_shape(const TextPtr& t, float x, float y, LinearColor colour, std::int64_t part,
                            std::uint64_t row = 0) {
  return card_shape::Text{x, y, colour, t, part, row};
}

// Shifts items and groups alike. Templates can therefore stack from y = 0 and be placed once their
// height is known.
void move_all(CardLayout& layout, float dx, float dy) {
  for (CardItem& item : layout.items) move_shape(item.shape, dx, dy);
  for (auto& group : layout.groups) {
    for (CardShape& s : group) move_shape(s, dx, dy);
  }
}

// Identifies the inputs a fitted scale depends on. It hashes the texts in force rather than the
// raw ones, so a placeholder and an empty field get different keys. A counting number is left out
// on purpose of the fit: big_number_template fits the title and merely draws the number at that
// scale.
std::uint64_t layout_key(const SlideItem& slide, const EffectiveText& title, const EffectiveText& body,
                         std::uint8_t theme, float W, float H, float u, bool placeholders, bool has_picture) {
  hash::SipHasher13 h;
  auto u64 = [&](std::uint64_t v) { h.write_u64(v); };
  auto u8 = [&](std::uint8_t v) { h.write_u8(v); };
  auto f32 = [&](float v) { h.write_f32(v); };
  auto bytes = [&](std::string_view s) {
    // The closing 0xFF byte cannot occur in UTF-8 text, so it marks where a string ends. Without
    // it the title "ab" with body "c" would feed the same bytes as "a" with "bc".
    h.write(s);
    u8(0xFF);
  };
  u64(std::uint64_t(slide.template_));
  bytes(title.text);
  bytes(body.text);
  // The count goes in before the strings, so a list of points cannot run into the fields that
  // follow it.
  u64(slide.points.size());
  for (const std::string& p : slide.points) bytes(p);
  u64(theme);
  // Presence is hashed separately from the value, so an unset alignment differs from a set one
  // whose value is 0. The distinction matters because BigNumber chooses its own default when the
  // alignment is unset.
  u64(slide.align.has_value());
  if (slide.align) u64(std::uint64_t(*slide.align));
  u8(slide.step.has_value());
  u64(0);  // the run-time step number is not known to the layout here
  f32(W), f32(H), f32(u);
  u8(placeholders);
  u8(has_picture);
  u64(0);
  return h.finish();
}

float picture_shadow_opacity(std::uint8_t theme) {
  return theme == kStage || theme == kMidnight || theme == kBold ? 0.45f : 0.16f;
}

// The rectangle of a pw x ph picture contained in a box, centred.
ShapeBounds contained(float pw, float ph, float x, float y, float w, float h) {
  // Sides below 1 count as 1, which keeps the divisions finite. The smaller ratio wins and may
  // also enlarge: a 200 x 100 picture in a 100 x 100 box at the origin gets s = 0.5 and the result
  // {0, 25, 100, 50}.
  pw = std::max(pw, 1.0f), ph = std::max(ph, 1.0f);
  const float s = std::min(w / pw, h / ph);
  return {x + (w - pw * s) / 2, y + (h - ph * s) / 2, pw * s, ph * s};
}

// Shrinks the text scale while `attempt(scale)` reports that the texts do
// not fit and the scale is above the floor; returns the final scale.
template <class Attempt>
float fit_loop(float start, float floor_scale, float factor, Attempt&& attempt) {
  // The scale can shrink but not grow, so the start value is the upper limit. Callers read what
  // the last attempt left in their captured variables, so every attempt must overwrite them in
  // full. From 1 with factor 0.88 and floor 1.2 / 8.6 (about 0.14), the sixteenth shrink lands on
  // the floor and is tried as well.
  float scale = start;
  for (int guard = 0; guard < 200; ++guard) {
    const bool shrink = !attempt(scale);
    // The attempt runs before the floor test, so even a start at or below the floor is laid out
    // once and the captured texts are filled. At the floor the loop ends although the text may
    // still not fit.
    if (!shrink || !(scale > floor_scale)) break;
    scale = std::max(scale * factor, floor_scale);
  }
  return scale;
}

void add_picture(CardLayout& out, const SharedPicture& picture, PictureFit fit, const ShapeBounds& box, float u,
                 const SlidePalette& pal) {
  if (picture) {
    // With Fit the shadow and rounded corners follow the visible picture, not the box around it.
    // Any other fit uses the whole box.
    const ShapeBounds r = fit == PictureFit::Fit ? contained(float(picture->width), float(picture->height), box.left,
                                                             box.top, box.width, box.height)
                                                 : box;
    // The shadow goes in before the slot because items are painted in order; swapped, it would
    // darken the picture.
    out.items.push_back({CardRole::Picture, card_shape::Shadow{1.8f * u, picture_shadow_opacity(pal.theme), r.left,
                                                               r.top, r.width, r.height}});
    // The slot carries a null picture, so draw_shape takes the picture handed to it at paint time.
    // The rectangle is already final here, hence fit is false.
    out.items.push_back(
        {CardRole::Picture, card_shape::PictureSlot{false, 1.8f * u, nullptr, r.left, r.top, r.width, r.height}});
  } else {
    // Without a picture a plain box in the palette's line colour keeps the place. Its role is
    // Static rather than Picture.
    out.items.push_back(
        {CardRole::Static, card_shape::Box{1.8f * u, box.left, box.top, box.width, box.height, pal.line_lin}});
  }
}

}  // namespace

// Adding to x and y moves every kind of shape, since the other fields are sizes, styles or, for a
// bent line, fractions of its box. A new shape type must keep its position in x and y for this to
// hold.
void move_shape(CardShape& shape, float dx, float dy) {
  std::visit(
      [&](auto& s) {
        s.x += dx;
        s.y += dy;
      },
      shape);
}

namespace {

// The 33 samples of a bent line moved by (dx, dy).
std::vector<CardPoint> bent_samples(const card_shape::BentLine& s, float dx, float dy) {
  // The end points are stored as fractions of the box: with x = 100, w = 200 and sx = 0.25 the
  // line starts at 150. The arithmetic stays in double until the samples are stored.
  const double x = double(s.x) + dx, y = double(s.y) + dy;
  const double ax = x + s.sx * s.w, ay = y + s.sy * s.h, bx = x + s.ex * s.w, by = y + s.ey * s.h;
  std::vector<CardPoint> pts;
  // Both ends are included, giving 33 points and 32 segments. Dividing by 32 is exact in binary,
  // so the last sample falls on t = 1 precisely; shape_bounds and draw_shape rely on index 32
  // being the end.
  for (int i = 0; i <= 32; ++i) {
    const auto [px, py] = bent_line_point(ax, ay, bx, by, s.bend, double(i) / 32);
    pts.push_back({float(px), float(py)});
  }
  return pts;
}

// Paints the mark at end p of a line, with q as the neighbouring sample that gives the direction.
// Style 0 is a dot, style 1 an arrowhead, and other values paint nothing.
void end_mark(CardCanvas& c, std::uint8_t style, CardPoint p, CardPoint q, float w, const LinearColor& col) {
  if (style == 0) {
    const float r = std::max(1.5f * w, 2.0f);
    // A square whose corner radius is half its side is a circle. The minimum radius of 2 keeps the
    // dot visible on thin lines.
    raster::fill_round_rect(c, {p.x - r, p.y - r, 2 * r, 2 * r}, r, col);
  } else if (style == 1) {
    const float a = std::max(4 * w, 5.0f);
    float dx = p.x - q.x, dy = p.y - q.y;
    const float len = std::hypot(dx, dy);
    // Coinciding or non-finite points have no direction. A zero vector then collapses all three
    // corners onto p instead of dividing by zero.
    if (len > 0 && std::isfinite(len)) dx /= len, dy /= len;
    else dx = dy = 0;
    // The tip is p itself and the base lies a behind it, with corners a / 2 to each side. For w =
    // 2, p = (100, 0) and q = (90, 0), a is 8, the base is (92, 0) and the corners are (92, 4) and
    // (92, -4).
    const CardPoint base{p.x - a * dx, p.y - a * dy};
    raster::fill_triangle(c, p, {base.x - a / 2 * dy, base.y + a / 2 * dx}, {base.x + a / 2 * dy, base.y - a / 2 * dx},
                          col);
  }
}

// What every template lays out from: the slide, the card's size and unit, the
// palette, and the texts in force (the slide's own or placeholders).
struct TemplateInputs {
  // Much of this is held by reference, so the struct must not outlive the template_layout call
  // that builds it. The texts, measures and colours are copies.
  CardContext& ctx;
  const SlideItem& slide;
  float W, H, u;
  const SlidePalette& pal;
  const SharedPicture& picture;
  const std::optional<std::string>& number_text;
  bool narrow;
  bool placeholders;
  EffectiveText title, body;
  Measures m;
  LinearColor ink, muted;
};

// The placeholder headline and body of each template, for slides still empty.
std::pair<const char*, const char*> default_texts(SlideTemplate tpl) {
  const char* def_head = nullptr;
  const char* def_body = nullptr;
  // A null entry means the template has no sample for that text, so it stays empty even with
  // placeholders on. The strings are literals, so the returned pointers stay valid.
  switch (tpl) {
    case SlideTemplate::Title: def_head = "Your title", def_body = "One line about what's next"; break;
    case SlideTemplate::Points: def_head = "What you'll see"; break;
    case SlideTemplate::BigNumber: def_head = "3×", def_body = "faster than before"; break;
    case SlideTemplate::Image: def_body = "A caption for the picture"; break;
    case SlideTemplate::TextImage: def_head = "A headline", def_body = "A sentence or two that explains the picture."; break;
    case SlideTemplate::EndCard: def_head = "Thanks for watching", def_body = kEndCardAddress; break;
    case SlideTemplate::BeforeAfter: def_head = "Show what changed", def_body = "The difference that matters"; break;
    default: break;
  }
  return {def_head, def_body};
}

// The Title template's items; `scale` is the fitted text scale, carried in and out.
void title_template(const TemplateInputs& in, float& scale, CardLayout& out) {
  CardContext& ctx = in.ctx;
  const SlideItem& slide = in.slide;
  const float W = in.W;
  const float H = in.H;
  const float u = in.u;
  const EffectiveText& title = in.title;
  const EffectiveText& body = in.body;
  const Measures& m = in.m;
  const LinearColor ink = in.ink;
  const LinearColor muted = in.muted;
  const bool centred = slide.align == SlideAlign::Centre;
  const float hw = centred ? m.centred_width : m.left_width;
  TextPtr head, bod;
  float height = 0;
  // The texts are laid out again for each scale, and head, bod and height keep the results of the
  // last attempt. The positions below must use the same gaps as this height, or the block would
  // not be centred as measured.
  scale = fit_loop(scale, 1.2f / 8.6f, 0.88f, [&](float s) {
    head = title.present() ? lay(ctx, title.text, headline_style(m, s, 8.6f, centred), hw) : nullptr;
    bod = body.present() ? lay(ctx, body.text, body_style(m, s, 3.5f, 1.42f, 400, centred), std::min(hw, 64 * u))
                         : nullptr;
    height = (head ? head->height + 2.4f * u : 0) + 3.2f * u + m.bar_h + (bod ? bod->height : 0);
    out.fits = height <= m.budget;
    // A headline of four or more lines also asks for a smaller scale, but just down to 0.6; under
    // that, four lines are accepted. This wish does not touch out.fits, which records the height
    // alone.
    const bool tall = head && head->line_count >= 4 && s >= 0.6f;
    return out.fits && !tall;
  });
  out.items.push_back({CardRole::Bar, card_shape::AccentBox{m.bar_h / 2, centred ? (W - m.bar_w) / 2 : 8 * u, 0,
                                                            m.bar_w, m.bar_h}});
  const float hy = 3.2f * u + m.bar_h;
  if (head) out.items.push_back({CardRole::Headline, text_shape(head, 8 * u, hy, with_alpha(ink, title.placeholder), 0)});
  if (bod) {
    // The body wraps at 64u at most, even on a wide card. When centred, this narrower box has to
    // be centred itself, because the text is centred inside its wrap width and not on the card.
    const float bw = std::min(hw, 64 * u);
    out.items.push_back({CardRole::Body, text_shape(bod, centred ? (W - bw) / 2 : 8 * u,
                                                    head ? hy + head->height + 2.4f * u : hy,
                                                    with_alpha(muted, body.placeholder), 1)});
  }
  // Places the block slightly above the middle: H = 1000 and height 500 give an offset of 230. The
  // lower limit of 4.8u keeps the top margin when the block nearly fills the card or overflows it.
  move_all(out, 0, std::max((H - height) * 0.46f, 4.8f * u));
}

// The Points template's items; `scale` is the fitted text scale, carried in and out.
void points_template(const TemplateInputs& in, float& scale, CardLayout& out) {
  CardContext& ctx = in.ctx;
  const SlideItem& slide = in.slide;
  const float W = in.W;
  const float H = in.H;
  const float u = in.u;
  const SlidePalette& pal = in.pal;
  const bool placeholders = in.placeholders;
  const EffectiveText& title = in.title;
  const Measures& m = in.m;
  const LinearColor ink = in.ink;
  const bool centred = slide.align == SlideAlign::Centre;
  const float hw = centred ? m.centred_width : m.left_width;
  std::vector<EffectiveText> rows;
  // Without placeholders blank points are dropped and the rest are numbered without a gap: "A",
  // "", "B" gives rows 1 and 2. With placeholders blank rows are kept and flagged, and a slide
  // with no points at all shows three samples.
  if (!placeholders) {
    for (const std::string& p : slide.points) {
      const std::string_view t = unicode::trim(p);
      if (!t.empty()) rows.push_back({std::string(t), false});
    }
  } else if (slide.points.empty()) {
    for (int k = 1; k <= 3; ++k) rows.push_back({"Point " + std::to_string(k), true});
  } else {
    for (const std::string& p : slide.points) rows.push_back({p, unicode::trim(p).empty()});
  }
  float height = 0, widest_row = 0;
  CardLayout attempt;
  scale = fit_loop(scale, 0.2f, 0.9f, [&](float s) {
    // Every try starts from an empty layout and a zero widest row. Otherwise the rows of rejected
    // scales would pile up in the result.
    attempt = CardLayout{};
    widest_row = 0;
    float y = 0;
    if (title.present()) {
      attempt.items.push_back({CardRole::Bar, card_shape::AccentBox{m.bar_h / 2, centred ? (W - m.bar_w) / 2 : 8 * u,
                                                                    0, m.bar_w, m.bar_h}});
      const TextPtr head = lay(ctx, title.text, headline_style(m, s, 6, centred), hw);
      const float hy = m.bar_h + 2.6f * u * s;
      attempt.items.push_back({CardRole::Headline, text_shape(head, 8 * u, hy, with_alpha(ink, title.placeholder), 0)});
      y = hy + head->height + 4 * u * s;
    }
    const CardTextStyle row_style = body_style(m, s, 3.9f, 1.32f, 500, false);
    // L is the height of one text line, and the round badge is 8 percent larger. The indent covers
    // the badge and a gap, and is taken off the wrap width below so that the row still ends at the
    // right margin.
    const float L = row_style.size * 1.32f, b = L * 1.08f, indent = b + 2.2f * u * s;
    CardTextStyle badge_style;
    badge_style.size = b * 0.46f;
    badge_style.line_height = 1.0f;
    badge_style.weight = 500;
    badge_style.centred = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::vector<CardShape> group;
      // The badge is centred on the first line of its row, not on the whole row, so (L - b) / 2 is
      // slightly negative. Its radius of b / 2 makes it a circle.
      group.push_back(card_shape::AccentBox{b / 2, 8 * u, y + (L - b) / 2, b, b});
      // The number is laid out without a wrap width, so there is no box to centre it in; its
      // measured width and height are used instead to centre it in the badge.
      const auto number = std::make_shared<const CardText>(
          raster::layout_text(ctx.fonts(), std::to_string(i + 1), badge_style, std::nullopt));
      group.push_back(text_shape(number, 8 * u + (b - number->widest) / 2, y + (L - b) / 2 + (b - number->height) / 2,
                                 pal.onAccent_lin, -1));
      const TextPtr row = lay(ctx, rows[i].text, row_style, hw - indent);
      group.push_back(text_shape(row, 8 * u + indent, y, with_alpha(ink, rows[i].placeholder), 2, i));
      widest_row = std::max(widest_row, row->widest + indent);
      y += row->height + 2.6f * u * s;
      // Sample rows of a slide without points go in as Static items. Real points, blank ones
      // included, each form a group holding the badge, its number and the text.
      if (rows[i].placeholder && slide.points.empty()) {
        for (CardShape& g : group) attempt.items.push_back({CardRole::Static, std::move(g)});
      } else {
        attempt.groups.push_back(std::move(group));
      }
    }
    // The gap added after the last row does not count towards the height. The budget of H - 12.8u
    // leaves the 6.4u at top and bottom that the placement below uses as its minimum.
    height = rows.empty() ? y : y - 2.6f * u * s;
    attempt.fits = height <= H - 12.8f * u;
    return attempt.fits;
  });
  // Takes the last attempt as a whole, including its fits flag. It replaces out, so nothing may be
  // added to out before this line.
  out = std::move(attempt);
  move_all(out, 0, std::max((H - height) * 0.45f, 6.4f * u));
  if (centred) {
    // The rows stay left-aligned with each other and move as one block. With W = 100, u = 1 and a
    // widest row of 40, dx is 30 - 8 = 22 and the rows span 30 to 70. The limit of 0 keeps wide
    // rows from moving left of the margin.
    const float dx = std::max((W - widest_row) / 2 - 8 * u, 0.0f);
    for (auto& g : out.groups) {
      for (CardShape& s : g) move_shape(s, dx, 0);
    }
    for (CardItem& it : out.items) {
      // In this template the Static items are the sample rows, so they move as groups do. The bar
      // and headline were already centred and must stay.
      if (it.role == CardRole::Static) move_shape(it.shape, dx, 0);
    }
  }
}

// The BigNumber template's items; `scale` is the fitted text scale, carried in and out.
void big_number_template(const TemplateInputs& in, float& scale, CardLayout& out) {
  CardContext& ctx = in.ctx;
  const SlideItem& slide = in.slide;
  const float W = in.W;
  const float H = in.H;
  const float u = in.u;
  const SlidePalette& pal = in.pal;
  const std::optional<std::string>& number_text = in.number_text;
  const EffectiveText& title = in.title;
  const EffectiveText& body = in.body;
  const Measures& m = in.m;
  const LinearColor ink = in.ink;
  const LinearColor muted = in.muted;
  // An unset alignment means centred here, except in the bold theme. slide_layout repeats this
  // rule to place an automatic logo, so the two must agree.
  const bool centred = slide.align ? *slide.align == SlideAlign::Centre : pal.theme != kBold;
  const float nw = centred ? m.centred_width : m.left_width;
  const float bar_w = (pal.theme == kMinimal ? 9.0f : 8.0f) * u;
  TextPtr num, label;
  float height = 0;
  auto number_style = [&](float s) {
    CardTextStyle st = headline_style(m, s, 20, centred);
    st.line_height = 1.0f;
    st.letter_spacing = -0.045f;
    return st;
  };
  // The floor of 0.06 is where 20 * scale reaches the 1.2u minimum size. The other templates
  // choose their floors the same way from their largest text, for example 0.4 * 3 for the Image
  // caption.
  scale = fit_loop(scale, 0.06f, 0.88f, [&](float s) {
    num = lay(ctx, title.text, number_style(s), nw);
    label = body.present() ? lay(ctx, body.text, body_style(m, s, 3.8f, 1.35f, 400, centred), std::min(0.62f * W, nw))
                           : nullptr;
    height = num->height + 2.8f * u + m.bar_h + (label ? 2.8f * u + label->height : 0);
    out.fits = height <= m.budget;
    bool spaced = false;
    for (char32_t c : unicode::code_points(title.text)) spaced = spaced || unicode::is_white_space(c);
    // A text without white space that takes two lines has been broken inside the number, so the
    // scale shrinks down to about 0.3 to avoid it. A text with spaces may wrap between its words.
    const bool wraps = num->line_count >= 2 && !spaced && s >= 0.3f;
    return out.fits && !wraps;
  });
  const float top = out.fits ? (H - height) * 0.47f : 4.8f * u;
  const bool accent_number = pal.theme == kStage || pal.theme == kMidnight || pal.theme == kBold;
  const LinearColor ncol = accent_number ? raster::rgb_linear(pal.accent) : with_alpha(ink, title.placeholder);
  // A running number is drawn at the scale fitted for the title, and the bar and label below are
  // placed from num, not from drawn. The layout therefore holds still while the number changes.
  const TextPtr drawn = number_text ? lay(ctx, *number_text, number_style(scale), nw) : num;
  out.items.push_back({CardRole::Number, text_shape(drawn, 8 * u, top, ncol, 0)});
  const float bar_y = top + num->height + 2.8f * u;
  out.items.push_back(
      {CardRole::Bar, card_shape::AccentBox{m.bar_h / 2, centred ? (W - bar_w) / 2 : 8 * u, bar_y, bar_w, m.bar_h}});
  if (label) {
    const float lw = std::min(0.62f * W, nw);
    out.items.push_back({CardRole::Body, text_shape(label, centred ? (W - lw) / 2 : 8 * u, bar_y + m.bar_h + 2.8f * u,
                                                    with_alpha(muted, body.placeholder), 1)});
  }
}

// The EndCard template's items; `scale` is the fitted text scale, carried in and out.
void end_card_template(const TemplateInputs& in, float& scale, CardLayout& out) {
  CardContext& ctx = in.ctx;
  const float W = in.W;
  const float H = in.H;
  const float u = in.u;
  const SlidePalette& pal = in.pal;
  const SharedPicture& picture = in.picture;
  const EffectiveText& title = in.title;
  const EffectiveText& body = in.body;
  const Measures& m = in.m;
  const LinearColor ink = in.ink;
  const float logo_size = 1.0f;
  TextPtr head, addr;
  float height = 0, h = 0;
  const float address_w = W - 22 * u;
  scale = fit_loop(scale, 1.2f / 7.4f, 0.88f, [&](float s) {
    // The logo slot shrinks with the text but stops at half size: 11u high at scale 1, and 5.5u
    // from scale 0.5 down. Without a picture, h is 0 and the slot and its gap drop out.
    h = picture ? std::max(s, 0.5f) * 11 * u * logo_size : 0;
    head = lay(ctx, title.text, headline_style(m, s, 7.4f, true), W - 16 * u);
    addr = body.present() ? lay(ctx, body.text, body_style(m, s, 3, 1.2f, 500, true), address_w) : nullptr;
    // The trailing 3u is the pill's padding, 1.5u above and below the address. Together with the
    // 3u on either side it explains address_w: the widest pill is W - 22u + 6u = W - 16u, the
    // usual margins.
    height = (h > 0 ? h + 3.4f * u : 0) + head->height + (addr ? 3.4f * u + addr->height + 3 * u : 0);
    out.fits = height <= m.budget;
    return out.fits;
  });
  float y = out.fits ? (H - height) * 0.47f : 4.8f * u;
  if (h > 0) {
    // The slot is twice as wide as high and fits the picture inside instead of covering it. It has
    // no picture of its own, and slide_layout looks for this shape to put a logo in its place.
    out.items.push_back({CardRole::Picture, card_shape::PictureSlot{true, 0, nullptr, (W - 2 * h) / 2, y, 2 * h, h}});
    y += h + 3.4f * u;
  }
  if (title.present()) out.items.push_back({CardRole::Headline, text_shape(head, 8 * u, y, with_alpha(ink, title.placeholder), 0)});
  y += head->height + 3.4f * u;
  if (addr) {
    const float pw = addr->widest + 6 * u, ph = addr->height + 3 * u;
    const float px = (W - pw) / 2;
    // The radius comes from the average line height, not from the whole pill. One line of 3.6u
    // gives 1.8u + 1.5u = 3.3u, half the pill's 6.6u height and so fully round ends; two such
    // lines keep 3.3u rather than swelling the corners.
    const float radius = addr->height / float(std::max<std::uint64_t>(addr->line_count, 1)) / 2 + 1.5f * u;
    out.items.push_back({CardRole::Body, card_shape::AccentBox{radius, px, y, pw, ph}});
    // The address is centred in its own wrap width: shift it so that its
    // widest line starts at the pill's padding.
    const float inner = std::max((address_w - addr->widest) / 2, 0.0f);
    out.items.push_back({CardRole::Body, text_shape(addr, px + 3 * u - inner, y + 1.5f * u,
                                                    with_alpha(pal.onAccent_lin, body.placeholder), 1)});
  }
}

// The Image template's items; `scale` is the fitted text scale, carried in and out.
void image_template(const TemplateInputs& in, float& scale, CardLayout& out) {
  CardContext& ctx = in.ctx;
  const SlideItem& slide = in.slide;
  const float W = in.W;
  const float H = in.H;
  const float u = in.u;
  const SlidePalette& pal = in.pal;
  const SharedPicture& picture = in.picture;
  const EffectiveText& body = in.body;
  const Measures& m = in.m;
  const LinearColor muted = in.muted;
  TextPtr cap;
  float block = 0;
  // Caption and gap may take at most 40 percent of the height inside the margins. Text that is
  // still too tall at the floor scale clears out.fits, but the block is capped below, so the
  // picture keeps its 60 percent.
  const float limit = 0.4f * (H - 10 * u);
  scale = fit_loop(scale, 0.4f, 0.88f, [&](float s) {
    cap = body.present() ? lay(ctx, body.text, body_style(m, s, 3, 1.3f, 500, false), 0.7f * W) : nullptr;
    out.fits = !cap || cap->height + 2.6f * u <= limit;
    return out.fits;
  });
  block = cap ? std::min(cap->height + 2.6f * u, limit) : 0;
  const ShapeBounds box{5 * u, 5 * u, W - 10 * u, H - 10 * u - block};
  add_picture(out, picture, slide.fit, box, u, pal);
  if (cap) {
    // The picture ends at 5u + box.height and the caption starts 2u lower. The remaining 0.6u of
    // the 2.6u reserved stays free under the text.
    const float top = 5 * u + box.height + 2 * u;
    // A small square beside the caption, centred on its first line: with a line height of 3.9u it
    // sits (3.9u - 1.1u) / 2 = 1.4u below the top of the text.
    out.items.push_back({CardRole::Body, card_shape::AccentBox{0.55f * u, 5 * u,
                                                               top + (cap->style.size * 1.3f - 1.1f * u) / 2,
                                                               1.1f * u, 1.1f * u}});
    out.items.push_back({CardRole::Body, text_shape(cap, 7.5f * u, top, with_alpha(muted, body.placeholder), 1)});
  }
}

// The Page template's items: the page picture, or an empty frame. It has no text to fit.
void page_template(const TemplateInputs& in, CardLayout& out) {
  const SlideItem& slide = in.slide;
  const float W = in.W;
  const float H = in.H;
  const float u = in.u;
  const SlidePalette& pal = in.pal;
  const SharedPicture& picture = in.picture;
  if (picture) {
    const float pw = float(std::max<std::uint32_t>(picture->width, 1)), ph = float(std::max<std::uint32_t>(picture->height, 1));
    const float card_ratio = W / std::max(H, 1.0f);
    ShapeBounds r{0, 0, W, H};
    // A picture whose aspect ratio is within 1.5 percent of the card's fills the card, which
    // avoids hairline bars. On a 1920 x 1080 card (1.778) a 1684 x 950 page (1.773) differs by
    // about 0.3 percent and is not letterboxed.
    if (slide.fit == PictureFit::Fit && !(std::fabs(card_ratio / (pw / ph) - 1) < 0.015f)) r = contained(pw, ph, 0, 0, W, H);
    out.items.push_back({CardRole::Static, card_shape::PictureSlot{false, 0, nullptr, r.left, r.top, r.width, r.height}});
  } else {
    out.items.push_back({CardRole::Static, card_shape::Box{1.8f * u, 8 * u, 8 * u, W - 16 * u, H - 16 * u, pal.line_lin}});
  }
}

// The TextImage template's items; `scale` is the fitted text scale, carried in and out.
void text_image_template(const TemplateInputs& in, float& scale, CardLayout& out) {
  CardContext& ctx = in.ctx;
  const SlideItem& slide = in.slide;
  const float W = in.W;
  const float H = in.H;
  const float u = in.u;
  const SlidePalette& pal = in.pal;
  const SharedPicture& picture = in.picture;
  const bool narrow = in.narrow;
  const EffectiveText& title = in.title;
  const EffectiveText& body = in.body;
  const Measures& m = in.m;
  const LinearColor ink = in.ink;
  const LinearColor muted = in.muted;
  // Text above picture needs both a narrow card and a step. A narrow slide without a step keeps
  // the two columns.
  const bool stacked = narrow && slide.step.has_value();
  // In two columns the text runs from 8u to 0.44 W - 2u and the picture starts at 0.44 W + 2u,
  // leaving a 4u gutter. Changing one side means changing the box further down as well.
  const float col = stacked ? W - 16 * u : 0.44f * W - 10 * u;
  TextPtr marker, head, bod;
  float height = 0, marker_block = 0;
  // A step marker replaces the accent bar. Its size does not depend on the text scale, so its
  // height is taken once, before the fitting.
  if (slide.step) {
    CardTextStyle st;
    st.size = 2.6f * u;
    st.line_height = 1.1f;
    st.weight = 700;
    // The run-time step number is not known here: the first step.
    marker = lay(ctx, "STEP 1", st, col);
    marker_block = marker->height + 2.8f * u;
  } else {
    marker_block = m.bar_h + 2.8f * u;
  }
  const float budget = stacked ? std::max(0.42f * H - 8 * u, 1.0f) : H - 9.6f * u;
  scale = fit_loop(scale, 0.2f, 0.88f, [&](float s) {
    head = title.present() ? lay(ctx, title.text, headline_style(m, s, 6, false), col) : nullptr;
    bod = body.present() ? lay(ctx, body.text, body_style(m, s, 3.2f, 1.42f, 400, false), col) : nullptr;
    height = (head ? head->height : 0) + marker_block + (bod ? 2.24f * u + bod->height : 0);
    out.fits = height <= budget;
    return out.fits;
  });
  const float top = stacked ? 8 * u : (out.fits ? (H - height) * 0.46f : 4.8f * u);
  if (marker) {
    const bool accent = pal.theme == kStage || pal.theme == kMidnight || pal.theme == kBold;
    const LinearColor c = accent ? raster::rgb_linear(pal.accent) : with_alpha(ink, title.placeholder);
    out.items.push_back({CardRole::Picture, text_shape(marker, 8 * u, top, c, -1)});
  } else {
    out.items.push_back({CardRole::Bar, card_shape::AccentBox{m.bar_h / 2, 8 * u, top, m.bar_w, m.bar_h}});
  }
  const float hy = top + marker_block;
  if (head) out.items.push_back({CardRole::Headline, text_shape(head, 8 * u, hy, with_alpha(ink, title.placeholder), 0)});
  if (bod) {
    out.items.push_back({CardRole::Body, text_shape(bod, 8 * u, head ? hy + head->height + 2.24f * u : hy,
                                                    with_alpha(muted, body.placeholder), 1)});
  }
  ShapeBounds box;
  if (stacked) {
    // The picture starts at 45 percent of the height, or 4u under the text if that is lower. With
    // H = 1000, u = 10 and a text height of 300 that is max(420, 450) = 450, leaving 1000 - 450 -
    // 80 = 470 for the picture. Overflowing text pushes it down further, to a height of no less
    // than 1.
    const float y = std::max(8 * u + height + 4 * u, 0.45f * H);
    box = {8 * u, y, W - 16 * u, std::max(H - y - 8 * u, 1.0f)};
  } else {
    box = {0.44f * W + 2 * u, 5 * u, 0.56f * W - 7 * u, H - 10 * u};
  }
  add_picture(out, picture, slide.fit, box, u, pal);
}

// The BeforeAfter template's items; `scale` is the fitted text scale, carried in and out.
void before_after_template(const TemplateInputs& in, float& scale, CardLayout& out) {
  CardContext& ctx = in.ctx;
  const SlideItem& slide = in.slide;
  const float W = in.W;
  const float H = in.H;
  const float u = in.u;
  const SlidePalette& pal = in.pal;
  const SharedPicture& picture = in.picture;
  const bool narrow = in.narrow;
  const EffectiveText& title = in.title;
  const EffectiveText& body = in.body;
  const Measures& m = in.m;
  const LinearColor ink = in.ink;
  const LinearColor muted = in.muted;
  TextPtr head, bod;
  float height = 0;
  const float width = W - 16 * u;
  scale = fit_loop(scale, 1.2f / 5.4f, 0.88f, [&](float s) {
    head = title.present() ? lay(ctx, title.text, headline_style(m, s, 5.4f, false), width) : nullptr;
    bod = body.present() ? lay(ctx, body.text, body_style(m, s, 2.8f, 1.42f, 400, false), width) : nullptr;
    height = (head ? head->height + 1.5f * u : 0) + (bod ? bod->height + 2.5f * u : 0);
    // The texts may take 27 percent of the height. The top of the panels is capped to the same
    // share, so text that overflows at the floor scale cannot push the panels down.
    out.fits = height <= 0.27f * H;
    return out.fits;
  });
  if (head) out.items.push_back({CardRole::Headline, text_shape(head, 8 * u, 4.8f * u, with_alpha(ink, title.placeholder), 0)});
  if (bod) {
    out.items.push_back({CardRole::Body, text_shape(bod, 8 * u, 4.8f * u + (head ? head->height + 1.5f * u : 0),
                                                    with_alpha(muted, body.placeholder), 1)});
  }
  const float top = 4.8f * u + std::min(height, 0.27f * H);
  float pw, ph, ox, oy;
  // One panel size serves both, and ox and oy are the step from the first panel to the second.
  // Narrow cards stack them: with 4u between them and 8u below, top + 2 ph + 4u equals H - 8u.
  if (narrow) {
    pw = W - 16 * u, ph = (H - top - 8 * u - 4 * u) / 2, ox = 0, oy = ph + 4 * u;
  } else {
    pw = (W - 16 * u - 4 * u) / 2, ph = H - top - 8 * u, ox = pw + 4 * u, oy = 0;
  }
  SharedPicture after;
  if (slide.after_image) after = ctx.picture(*slide.after_image, 0);
  CardTextStyle label_style;
  label_style.size = 2.4f * u;
  label_style.line_height = 1.2f;
  label_style.weight = 700;
  for (int k = 0; k < 2; ++k) {
    const float x = 8 * u + float(k) * ox, y = top + float(k) * oy;
    out.items.push_back({CardRole::Picture, text_shape(lay(ctx, k == 0 ? "BEFORE" : "AFTER", label_style, pw), x, y,
                                                       ink, -1)});
    // The label occupies a 5u strip above the panel. The backing box goes in before the picture,
    // so it shows around a picture that does not fill the panel, and alone when there is no
    // picture.
    const ShapeBounds panel{x, y + 5 * u, pw, std::max(ph - 5 * u, 1.0f)};
    out.items.push_back(
        {CardRole::Picture, card_shape::Box{1.6f * u, panel.left, panel.top, panel.width, panel.height, pal.line_lin}});
    const SharedPicture& pic = k == 0 ? picture : after;
    if (!pic) continue;
    const PictureFit fit = k == 0 ? slide.fit : slide.after_fit;
    const ShapeBounds r = fit == PictureFit::Fit ? contained(float(pic->width), float(pic->height), panel.left,
                                                             panel.top, panel.width, panel.height)
                                                 : panel;
    // The first slot leaves its picture null and gets the slide's own at paint time. The second
    // must carry its picture, or draw_shape would fall back to the first one again.
    out.items.push_back({CardRole::Picture, card_shape::PictureSlot{false, 1.6f * u, k == 0 ? nullptr : after, r.left,
                                                                    r.top, r.width, r.height}});
  }
}
}  // namespace

// Gives the rectangle a shape covers before any offset. Shapes without a special case report their
// stored box, and a picture slot does so even if its picture will be fitted inside.
ShapeBounds shape_bounds(const CardShape& shape) {
  return std::visit(
      [](const auto& s) -> ShapeBounds {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, card_shape::Text>) {
          if (!s.text) return {s.x, s.y, 1, 1};
          const CardText& t = *s.text;
          // Centred text starts right of s.x by half the unused wrap width: a wrap width of 100
          // and a widest line of 40 give 30. The bounds thus hug the lines rather than the wrap
          // box.
          const float b = t.style.centred && t.wrap_width ? std::max((*t.wrap_width - t.widest) / 2, 0.0f) : 0.0f;
          return {s.x + b, s.y, std::max(t.widest, 1.0f), t.height};
        } else if constexpr (std::is_same_v<T, card_shape::Picture>) {
          if (!s.picture) return {s.x, s.y, s.width, s.height};
          return contained(float(s.picture->width), float(s.picture->height), s.x, s.y, s.width, s.height);
        } else if constexpr (std::is_same_v<T, card_shape::BentLine>) {
          const auto pts = bent_samples(s, 0, 0);
          // Clamps last to sample 32 and first to last, so at least one sample is read and the
          // infinities below are replaced.
          const std::uint64_t l = std::min<std::uint64_t>(s.last, 32), f = std::min(s.first, l);
          float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
          for (std::uint64_t i = f; i <= l; ++i)
            x0 = std::min(x0, pts[i].x), y0 = std::min(y0, pts[i].y), x1 = std::max(x1, pts[i].x),
            y1 = std::max(y1, pts[i].y);
          // Room for the stroke's thickness and the end marks, which reach beyond the sampled
          // points. A width of 2 adds 11 pixels on each side.
          const float g = 5 * s.width + 1;
          return {x0 - g, y0 - g, x1 - x0 + 2 * g, y1 - y0 + 2 * g};
        } else {
          return {s.x, s.y, s.width, s.height};
        }
      },
      shape);
}

// Lays out a template in a W x H area whose origin is the top left. u and narrow are passed in
// rather than derived, because slide_layout may shorten H while margins and arrangement should
// follow the whole card.
CardLayout template_layout(CardContext& ctx, const SlideItem& slide, float W, float H, float u,
                           const SlidePalette& pal, const SharedPicture& picture, bool placeholders,
                           const std::optional<std::string>& number_text, bool narrow) {
  CardLayout out;
  const SlideTemplate tpl = slide.template_;
  const auto [def_head, def_body] = default_texts(tpl);
  const EffectiveText title = effective(slide.title, def_head, placeholders);
  const EffectiveText body = effective(slide.body, def_body, placeholders);
  const Measures m = measures(W, H, u, pal.theme);
  const std::uint64_t key = layout_key(slide, title, body, pal.theme, W, H, u, placeholders, picture != nullptr);
  float scale = ctx.text_scale(key);
  // A remembered scale that is zero, negative, infinite or NaN cannot start the fit, so it counts
  // as 1.
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0f;
  const TemplateInputs in{ctx,   slide, W, H, u, pal, picture, number_text, narrow, placeholders,
                          title, body,  m, pal.ink_lin, pal.muted_lin};

  switch (tpl) {
    case SlideTemplate::Title: title_template(in, scale, out); break;
    case SlideTemplate::Points: points_template(in, scale, out); break;
    case SlideTemplate::BigNumber: big_number_template(in, scale, out); break;
    case SlideTemplate::EndCard: end_card_template(in, scale, out); break;
    case SlideTemplate::Image: image_template(in, scale, out); break;
    case SlideTemplate::Page: page_template(in, out); break;
    case SlideTemplate::TextImage: text_image_template(in, scale, out); break;
    case SlideTemplate::BeforeAfter: before_after_template(in, scale, out); break;
    default:
      // Blank slides have no template items.
      break;
  }
  // Stored after the template has run, when scale holds the fitted value. A later layout with the
  // same key can start there instead of repeating the shrinking steps.
  ctx.store_text_scale(key, scale);
  return out;
}

CardLayout slide_layout(CardContext& ctx, const SlideItem& slide, const std::optional<Logo>& logo_in, float W, float H,
                        const SlidePalette& palette, const SharedPicture& picture, bool placeholders,
                        const std::optional<std::string>& number_text) {
  // Both values come from the full card, before a logo strip is taken off, so a logo changes
  // neither the margins nor the choice between stacked and side-by-side.
  const float u = layout_unit(W, H);
  const bool narrow = 1.1f * H > W;
  auto plain = [&] { return template_layout(ctx, slide, W, H, u, palette, picture, placeholders, number_text, narrow); };
  if (!logo_in) return plain();
  const Logo logo = Logo::normalized(*logo_in);
  SharedPicture pic;
  if (logo.legacy_image) {
    pic = ctx.picture(logo.path, 0);
  } else {
    // Requests a size near what will be shown: 1920 x 1080 gives max(960, 270) = 960. The next
    // line handles NaN, values of 0 or less and values past 32 bits first, since converting such a
    // double to an integer is undefined.
    const double n = std::ceil(std::max(double(W) / 2, double(H) / 4));
    const std::uint32_t size = !(n > 0) ? 0 : (n >= 4294967295.0 ? 4294967295u : std::uint32_t(n));
    pic = ctx.sized_picture(logo.path, size);
  }
  if (!pic) return plain();
  const auto motion_role = [&](bool legacy_as_picture) {
    if (logo.motion == LogoMotion::Legacy && legacy_as_picture) return CardRole::Picture;
    // The motion's number is used directly as a role, so the values of LogoMotion have to match
    // those of CardRole. Legacy becomes Picture for the end card's slot and is cast like the
    // others for a logo placed on its own.
    return CardRole(std::uint8_t(logo.motion));
  };
  const SlideTemplate tpl = slide.template_;
  if (tpl == SlideTemplate::EndCard && logo.position == LogoPosition::Auto) {
    // The logo is passed as the slide's picture, so the template reserves the slot. The slot is
    // then swapped for a shape that owns the logo; left as it was, it would show whatever fallback
    // the painter is given.
    CardLayout out = template_layout(ctx, slide, W, H, u, palette, pic, placeholders, number_text, narrow);
    for (CardItem& item : out.items) {
      if (const auto* slot = std::get_if<card_shape::PictureSlot>(&item.shape)) {
        item.shape = card_shape::Picture{slot->x, slot->y, slot->width, slot->height, pic};
        item.role = motion_role(true);
      }
    }
    return out;
  }
  const float mx = (tpl == SlideTemplate::Image || tpl == SlideTemplate::Page) ? 5 * u : 8 * u, my = 5 * u;
  // The logo must fit a box of 22u by 5u times its size setting, further limited by the margins
  // and by 22 percent of the height. With u = 10, size 1 and a large enough card, a 400 x 100 logo
  // gets s = min(0.55, 0.5) and becomes 200 x 50.
  const float max_w = std::max(std::min(22 * u * float(logo.size), W - 2 * mx), 1.0f);
  const float max_h = std::max(std::min(5 * u * float(logo.size), 0.22f * H), 1.0f);
  const float pw = float(std::max<std::uint32_t>(pic->width, 1)), ph = float(std::max<std::uint32_t>(pic->height, 1));
  const float s = std::min(max_w / pw, max_h / ph);
  const float w = pw * s, h = ph * s;
  float x = mx, y = my;
  bool top = true;
  switch (logo.position) {
    case LogoPosition::TopLeft: break;
    case LogoPosition::TopRight: x = W - mx - w; break;
    case LogoPosition::BottomLeft: y = H - my - h, top = false; break;
    case LogoPosition::BottomRight: x = W - mx - w, y = H - my - h, top = false; break;
    // Follows the template's own alignment: centred above a centred title or number, right for
    // Points, Image and Page, and otherwise the top left position set before the switch.
    case LogoPosition::Auto: {
      const bool centred_number = slide.align ? *slide.align == SlideAlign::Centre : palette.theme != kBold;
      if ((tpl == SlideTemplate::Title && slide.align == SlideAlign::Centre) ||
          (tpl == SlideTemplate::BigNumber && centred_number)) {
        x = (W - w) / 2;
      } else if (tpl == SlideTemplate::Points || tpl == SlideTemplate::Image || tpl == SlideTemplate::Page) {
        x = W - mx - w;
      }
      break;
    }
  }
  // The strip kept free for the logo, at most 40 percent of the height. A page gets none, so the
  // logo lies over the page picture. With H = 1000, my = 50 and h = 50 the template is laid out in
  // 900.
  const float band = tpl == SlideTemplate::Page ? 0 : std::min(my + h, 0.4f * H);
  // An end card with a placed logo gets no picture, so its template leaves out the centre slot and
  // the logo does not appear twice.
  CardLayout out = template_layout(ctx, slide, W, std::max(H - band, 1.0f), u, palette,
                                   tpl == SlideTemplate::EndCard ? nullptr : picture, placeholders, number_text, narrow);
  // A logo at the top moves the finished layout down past the strip; one at the bottom needs no
  // move, as the strip is what remains below. The logo is added after this because its position
  // already refers to the full card.
  if (top) move_all(out, 0, band);
  out.items.push_back({motion_role(false), card_shape::Picture{x, y, w, h, pic}});
  return out;
}

// Paints one shape shifted by (dx, dy) without changing it. The fallback picture serves slots that
// have none, and accent boxes take their colour from the palette at paint time, not from the
// layout.
void draw_shape(CardContext& ctx, CardCanvas& canvas, const CardShape& shape, float dx, float dy,
                const SharedPicture& fallback, const SlidePalette& palette, const raster::WordFilter* glyph_filter) {
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        const float x = s.x + dx, y = s.y + dy;
        if constexpr (std::is_same_v<T, card_shape::Picture>) {
          if (!s.picture) return;
          const ShapeBounds r = contained(float(s.picture->width), float(s.picture->height), x, y, s.width, s.height);
          raster::draw_picture_cover(canvas, *s.picture, {r.left, r.top, r.width, r.height}, 0);
        } else if constexpr (std::is_same_v<T, card_shape::Text>) {
          if (!s.text) return;
          // Both tests are needed: the pointer may be null, and the filter it points to may be
          // empty.
          if (glyph_filter && *glyph_filter)
            raster::draw_text_filtered(ctx.fonts(), canvas, *s.text, x, y, s.colour, *glyph_filter);
          else
            raster::draw_text(ctx.fonts(), canvas, *s.text, x, y, s.colour);
        } else if constexpr (std::is_same_v<T, card_shape::AccentBox>) {
          raster::fill_accent_round_rect(canvas, {x, y, s.width, s.height}, s.radius, palette.accent);
        } else if constexpr (std::is_same_v<T, card_shape::Outline>) {
          raster::band_round_rect(canvas, {x, y, s.width, s.height}, s.radius, s.stroke, s.colour);
        } else if constexpr (std::is_same_v<T, card_shape::Box>) {
          raster::fill_round_rect(canvas, {x, y, s.width, s.height}, s.radius, s.colour);
        } else if constexpr (std::is_same_v<T, card_shape::Shadow>) {
          // The blur is 6 percent of the height and the shadow drops by half of it: a picture 500
          // high gets a blur of 30 and an offset of 15.
          const float b = 0.06f * s.height;
          raster::soft_shadow(canvas, {x, y + b / 2, s.width, s.height}, s.radius, b, s.opacity);
        } else if constexpr (std::is_same_v<T, card_shape::BentLine>) {
          const auto pts = bent_samples(s, dx, dy);
          const std::uint64_t l = std::min<std::uint64_t>(s.last, 32);
          // Draws samples first to last, so a line can be shown in part: 0 to 16 gives 16
          // segments, half of the samples. A range with first at or past last paints no segment.
          for (std::uint64_t i = s.first; i < l; ++i) raster::stroke_segment(canvas, pts[i], pts[i + 1], s.width, s.colour);
          // A mark appears when its own end of the line is included, so a line that has not yet
          // reached sample 32 has no finish mark. The neighbouring sample gives the direction in
          // which the curve leaves that end.
          if (s.first == 0) end_mark(canvas, s.start_end, pts[0], pts[1], s.width, s.colour);
          if (l == 32) end_mark(canvas, s.finish_end, pts[32], pts[31], s.width, s.colour);
        } else if constexpr (std::is_same_v<T, card_shape::PictureSlot>) {
          const SharedPicture& pic = s.picture ? s.picture : fallback;
          if (!pic) return;
          // The slot's rectangle is filled by the picture unless fit is set, in which case it is
          // first reduced to the picture's proportions.
          CardRect r{x, y, s.width, s.height};
          if (s.fit) {
            const ShapeBounds c = contained(float(pic->width), float(pic->height), x, y, s.width, s.height);
            r = {c.left, c.top, c.width, c.height};
          }
          raster::draw_picture_cover(canvas, *pic, r, s.radius);
        }
      },
      shape);
}

CardCanvas draw_slide(CardContext& ctx, const SlideItem& slide, std::uint32_t width, std::uint32_t height,
                      std::uint8_t default_theme, const SharedPicture& picture, bool placeholders) {
  // A requested size of 0 counts as 1, so the canvas and the layout agree and the divisions by the
  // height stay defined.
  const float W = float(std::max<std::uint32_t>(width, 1)), H = float(std::max<std::uint32_t>(height, 1));
  CardCanvas canvas{std::uint64_t(W), std::uint64_t(H)};
  const SlidePalette pal =
      SlidePalette::for_theme(slide.theme ? std::uint8_t(*slide.theme) : kThemeUnset, default_theme);
  paint_slide_background(canvas, pal, std::uint8_t(slide.template_), W, H);
  const float u = layout_unit(W, H);
  CardLayout layout = template_layout(ctx, slide, W, H, u, pal, picture, placeholders, std::nullopt, 1.1f * H > W);
  // Must follow the layout, whose shapes it adjusts, and come before the painting that reads them.
  apply_moved_parts(layout, slide, W, H);
  // Later shapes cover earlier ones: first the template's items, then the point groups, then the
  // slide's elements in their stored order. No logo is laid out on this path, and text is drawn
  // without a filter.
  for (const CardItem& item : layout.items) draw_shape(ctx, canvas, item.shape, 0, 0, picture, pal, nullptr);
  for (const auto& group : layout.groups) {
    for (const CardShape& s : group) draw_shape(ctx, canvas, s, 0, 0, picture, pal, nullptr);
  }
  for (const SlideElement& e : slide.elements) {
    if (e.hidden) continue;
    for (const CardShape& s : element_shapes(ctx, e, W, H, pal, placeholders))
      draw_shape(ctx, canvas, s, 0, 0, picture, pal, nullptr);
  }
  return canvas;
}

}  // namespace palvoro::cards
