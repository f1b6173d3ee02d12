/*
 * Lays out card text, measures it and paints it glyph by glyph into a canvas. Plain and rich text
 * share the same path: the style's numbers are made sane, the runs are laid out, and each_glyph
 * then walks the result for drawing and for boxes. Its running glyph index is the common numbering
 * behind draw ranges, limits and span boxes. Rich text is first split by text_tokens into plain,
 * emphasised and key tokens, whose ids travel as glyph metadata and later choose boxes and
 * colours.
 */
#include "compositor/src/cards/card_text.h"

#include <algorithm>
#include <cmath>

#include "base/src/unicode.h"

namespace palvoro::raster {
namespace {

float sane_size(float s) {
  // NaN has to be caught first, because clamp would let it through. Infinities are clamped to the
  // limits.
  if (std::isnan(s)) return 16;
  return std::clamp(s, kMinTextSize, kMaxTextSize);
}

float sane_factor(float f) {
  if (!std::isfinite(f) || f <= 0) return 1.2f;
  return std::min(f, 100.0f);
}

// Where a line starts: centred text is centred within the wrap width, or
// within the widest line when there is none.
float line_offset(const CardText& t, const text::LayoutLine& line) {
  if (!t.style.centred) return 0;
  const float box = t.wrap_width ? *t.wrap_width : t.widest;
  // Negative for a line wider than the box, which then sticks out equally on both sides.
  return (box - line.width) / 2;
}

// Calls f(line, line index, glyph, running index, left x) for every glyph in
// layout order.
template <class F>
void each_glyph(const CardText& t, F&& f) {
  // The index runs on across lines and counts blank glyphs too. Anything that numbers glyphs for a
  // range or limit must count the same way.
  std::uint64_t index = 0, li = 0;
  for (const text::LayoutLine& line : t.layout.lines) {
    const float off = line_offset(t, line);
    for (const text::LayoutGlyph& g : line.glyphs) f(line, li, g, index++, off + g.x);
    ++li;
  }
}

void blend_glyph(text::FontSystem& fonts, CardCanvas& canvas, const text::LayoutLine& line,
                 const text::LayoutGlyph& g, float gx, std::int64_t x, std::int64_t y, const LinearColor& colour) {
  const text::GlyphImage& img = fonts.glyph(g.face, g.glyph_id, g.size);
  if (img.width <= 0 || img.height <= 0) return;
  // Glyphs land on whole pixels. The image's left and top are offsets from the pen position and
  // the baseline, with top measured upwards, hence the subtraction below.
  const std::int64_t ox = x + std::lround(gx) + img.left;
  const std::int64_t oy = y + std::lround(line.baseline - g.y_offset) - img.top;
  const std::int64_t W = std::int64_t(canvas.width), H = std::int64_t(canvas.height);
  for (int r = 0; r < img.height; ++r) {
    const std::int64_t py = oy + r;
    // Rows and columns outside the canvas are skipped one by one, so text may hang over any edge.
    if (py < 0 || py >= H) continue;
    CardPixel* row = canvas.pixels.data() + std::size_t(py) * canvas.width;
    for (int c = 0; c < img.width; ++c) {
      const std::int64_t px = ox + c;
      if (px < 0 || px >= W) continue;
      const std::size_t i = std::size_t(r) * std::size_t(img.width) + std::size_t(c);
      // Colour images hold four bytes per pixel with alpha last, others a single coverage byte.
      const std::uint8_t m = img.color ? img.data[i * 4 + 3] : img.data[i];
      if (m == 0) continue;
      // Colour glyphs show as a silhouette in the text colour.
      paint(row[px], colour.r, colour.g, colour.b, float(m) / 255.0f * colour.a);
    }
  }
}

bool is_white(std::string_view s) {
  // A glyph that covers no source text is not white space, so it does not split a word in two.
  if (s.empty()) return false;
  for (char32_t c : unicode::code_points(s)) {
    if (!unicode::is_white_space(c)) return false;
  }
  return true;
}

}  // namespace

namespace {

// A card text with its style's numbers made sane; not laid out yet.
CardText sane_text(const CardTextStyle& style, std::optional<float> wrap_width) {
  CardText t;
  t.style = style;
  t.style.size = sane_size(style.size);
  t.style.line_height = sane_factor(style.line_height);
  if (!std::isfinite(t.style.letter_spacing)) t.style.letter_spacing = 0;
  // A negative, infinite or NaN width means no wrapping. Zero is kept as a real width.
  if (wrap_width && !(*wrap_width >= 0 && std::isfinite(*wrap_width))) wrap_width.reset();
  t.wrap_width = wrap_width;
  return t;
}

// Lays `runs` out into `t` and measures it. Letter spacing is added after
// each glyph of the proportional runs (key chips, metadata 1000 and up, keep
// their own spacing).
void lay_out(CardText& t, text::FontSystem& fonts, std::span<const text::TextSpan> runs) {
  // Lines are broken before the letter spacing is added, so a spaced line can end up wider than
  // the wrap width.
  t.layout = text::layout_text(fonts, runs, t.wrap_width);
  if (t.style.letter_spacing != 0) {
    const float step = t.style.letter_spacing * t.style.size;
    for (text::LayoutLine& line : t.layout.lines) {
      float shift = 0;
      for (text::LayoutGlyph& g : line.glyphs) {
        // The shift builds up along the line. At size 20 with spacing 0.05 the step is 1 px: three
        // glyphs move by 0, 1 and 2 px and the line grows by 3 px, including the space after the
        // last glyph.
        g.x += shift;
        if (g.metadata < 1000) shift += step;
      }
      line.width += shift;
    }
  }
  t.line_count = t.layout.lines.size();
  for (const text::LayoutLine& line : t.layout.lines) t.widest = std::max(t.widest, line.width);
  // Empty text still takes the height of one line.
  t.height = t.style.size * t.style.line_height * float(std::max<std::uint64_t>(t.line_count, 1));
}

}  // namespace

CardText layout_text(text::FontSystem& fonts, std::string_view str, const CardTextStyle& style,
                     std::optional<float> wrap_width, std::optional<std::string> family) {
  CardText t = sane_text(style, wrap_width);
  text::TextSpan span;
  span.text = std::string(str);
  span.attrs.family = family ? *family : (style.monospace ? kCardMonoFamily : kCardFamily);
  span.attrs.weight = style.weight;
  span.attrs.size = t.style.size;
  span.attrs.line_height = t.style.size * t.style.line_height;
  lay_out(t, fonts, std::span<const text::TextSpan>(&span, 1));
  return t;
}

CardText layout_spans(text::FontSystem& fonts, std::span<const RichSpan> spans, const CardTextStyle& style,
                      std::optional<float> wrap_width) {
  CardText t = sane_text(style, wrap_width);
  const float line_px = t.style.size * t.style.line_height;
  std::vector<text::TextSpan> runs;
  for (const RichSpan& s : spans) {
    text::TextSpan r;
    r.text = s.text;
    r.attrs.family = s.monospace || style.monospace ? kCardMonoFamily : kCardFamily;
    r.attrs.weight = s.own_weight ? s.weight : style.weight;
    const float factor = std::isfinite(s.size_factor) && s.size_factor > 0 ? s.size_factor : 1.0f;
    // A factor within 0.001 of 1 uses the base size exactly, so rounding does not create a nearly
    // equal second font size.
    r.attrs.size = std::abs(factor - 1) > 0.001f ? t.style.size * factor : t.style.size;
    // Every run gets the line height of the base size, so the smaller text of key chips does not
    // ask for shorter lines.
    r.attrs.line_height = line_px;
    r.attrs.metadata = s.id;
    runs.push_back(std::move(r));
  }
  // Gives the layout one empty run to work on when there are no spans.
  if (runs.empty()) runs.emplace_back();
  lay_out(t, fonts, runs);
  return t;
}

std::vector<SpanBox> span_boxes(const CardText& t) {
  std::vector<SpanBox> out;
  each_glyph(t, [&](const text::LayoutLine& line, std::uint64_t li, const text::LayoutGlyph& g, std::uint64_t i,
                    float gx) {
    if (g.metadata == 0) return;
    // Neighbouring glyphs share a box only while both id and line match. A span that wraps
    // therefore yields one box per line, each with the index of its own first glyph, which
    // draw_rich compares with its limit.
    if (!out.empty() && out.back().id == g.metadata && out.back().line == li) {
      SpanBox& b = out.back();
      const float right = std::max(b.x + b.width, gx + g.width);
      b.x = std::min(b.x, gx);
      b.width = right - b.x;
      return;
    }
    out.push_back({gx, line.top, g.width, line.height, g.metadata, li, i});
  });
  return out;
}

// Emphasised runs are numbered from 1 and key chips from 1001; lay_out and draw_rich tell them
// apart by comparing with 1000. For "Press *Save* or ⌘S" the ids are 0 for "Press ", 1 for "Save",
// 0 for " or ", 1001 for ⌘ and 1002 for S. The id is new for each token, so two adjacent chips
// never merge into one box.
CardRichText layout_rich(text::FontSystem& fonts, std::string_view str, const CardRichStyle& style,
                         std::optional<float> wrap_width) {
  const std::string text(unicode::trim(str));
  std::vector<RichSpan> spans;
  auto cased = [&](const std::string& s) { return style.upper ? unicode::to_upper(s) : s; };
  if (!style.chips) {
    spans.push_back({cased(text), 0, false, 400, 1, false});
  } else {
    std::uint64_t emphasis = 0, chips = 0;
    bool last_key = false;
    for (const callouts::TextToken& tok : callouts::text_tokens(text)) {
      if (tok.kind == 2) {
        // The gap between two chips has id 0, so it belongs to neither box.
        if (last_key) spans.push_back({"\u00A0", 0, false, 400, 0.3f, true});
        const std::uint64_t id = 1001 + chips++;
        // The padding on both sides carries the chip's id, which makes the box wider than the
        // key's text. These are no-break spaces, and they count as glyphs in the limit given to
        // draw_rich.
        spans.push_back({"\u00A0", id, false, 400, 0.5f, true});
        // Key names keep their case even when the style asks for upper case.
        spans.push_back({tok.text, id, true, 500, 0.78f, true});
        spans.push_back({"\u00A0", id, false, 400, 0.5f, true});
      } else if (tok.kind == 1) {
        spans.push_back({cased(tok.text), ++emphasis, false, 400, 1, false});
      } else {
        spans.push_back({cased(tok.text), 0, false, 400, 1, false});
      }
      last_key = tok.kind == 2;
    }
  }
  const float size = sane_size(style.size);
  // Leaves room for about two characters: at size 20 a width of 5, or of -5, becomes 40. Infinite
  // and NaN widths pass through and are dropped by sane_text.
  if (wrap_width && std::isfinite(*wrap_width)) wrap_width = std::max(*wrap_width, 2 * size);
  CardTextStyle cs;
  cs.size = size;
  cs.line_height = style.line_height;
  cs.letter_spacing = style.letter_spacing;
  cs.weight = style.weight;
  cs.monospace = style.monospace;
  CardRichText out;
  out.text = layout_spans(fonts, spans, cs, wrap_width);
  out.boxes = span_boxes(out.text);
  out.glyphs = glyph_count(out.text);
  out.width = out.text.widest;
  out.height = out.text.height;
  out.base_size = size;
  return out;
}

void draw_rich(text::FontSystem& fonts, CardCanvas& canvas, const CardRichText& t, float x, float y,
               const RichColours& colours, std::uint64_t limit) {
  draw_rich(fonts, canvas, t.text, t.boxes, t.base_size, x, y, colours, limit);
}

// Boxes are painted before the glyphs so that the text lies on top. Both stop at the limit, but a
// box appears at full width as soon as its first glyph is due, while its glyphs follow one at a
// time.
void draw_rich(text::FontSystem& fonts, CardCanvas& canvas, const CardText& text, std::span<const SpanBox> boxes,
               float base_size, float x, float y, const RichColours& colours, std::uint64_t limit) {
  const float s = base_size;
  for (const SpanBox& b : boxes) {
    if (b.first_glyph >= limit) continue;
    if (b.id < 1000) {
      // The mark reaches 0.1 s past the text on each side and stays 0.06 s inside the line at top
      // and bottom, so marks on neighbouring lines do not touch.
      const CardRect mark{b.x + x - 0.1f * s, b.y + y + 0.06f * s, b.width + 0.2f * s, b.height - 0.12f * s};
      if (colours.accent_bg)
        fill_round_rect(canvas, mark, std::min({0.18f * s, mark.w / 2, mark.h / 2}), *colours.accent_bg);
      if (colours.accent_line)
        fill_round_rect(canvas, {mark.x, mark.y + mark.h - 0.12f * s, mark.w, 0.12f * s},
                        std::min(0.06f * s, mark.w / 2), *colours.accent_line);
    } else {
      // The chip has its own height, centred in the line and then lowered by 0.04 s. At s = 20 it
      // is 22.4 px high whatever the line height is.
      const float k = 1.12f * s, top = b.y + y + (b.height - k) / 2 + 0.04f * s, cx = b.x + x;
      band_round_rect(canvas, {cx - 1, top - 1, b.width + 2, k + 2}, 0.25f * s + 1, 1, colours.key_line);
      const CardRect face{cx, top, b.width, k};
      // Share of the height above the lip. 0.11 / 1.12 leaves 0.902, so at s = 20 the lip is the
      // lowest 2.2 px of 22.4.
      const float edge_from = 1 - 0.11f * s / k;
      fill_round_rect_gradient(canvas, face, std::min({0.25f * s, b.width / 2, k / 2}), colours.key_bg, colours.key_bg);
      // The lip: the bottom rows of the face in the edge colour.
      const auto y0 = std::int64_t(std::max(0.0f, std::floor(top))), y1 = std::int64_t(std::min(float(canvas.height), std::ceil(top + k)));
      const float rad = std::min({0.25f * s, b.width / 2, k / 2});
      for (std::int64_t py = y0; py < y1; ++py) {
        const float tt = std::clamp((float(py) + 0.5f - top) / std::max(k, 1.0f), 0.0f, 1.0f);
        if (tt <= edge_from) continue;
        const auto x0 = std::int64_t(std::max(0.0f, std::floor(cx))), x1 = std::int64_t(std::min(float(canvas.width), std::ceil(cx + b.width)));
        for (std::int64_t px = x0; px < x1; ++px) {
          const float d = round_rect_distance(face, rad, float(px) + 0.5f, float(py) + 0.5f);
          // Turns the distance to the rounded outline into coverage that fades over one pixel, so
          // the lip follows the face's corners.
          const float a = std::clamp(0.5f - d, 0.0f, 1.0f) * colours.key_edge.a;
          if (a > 0) paint(canvas.at(std::uint64_t(px), std::uint64_t(py)), colours.key_edge.r, colours.key_edge.g, colours.key_edge.b, a);
        }
      }
    }
  }
  if (limit == 0) return;
  // Only the glyph origin is snapped to whole pixels; the boxes above use x and y as given.
  const std::int64_t px = to_pixel(x), py = to_pixel(y);
  each_glyph(text, [&](const text::LayoutLine& line, std::uint64_t, const text::LayoutGlyph& g, std::uint64_t i,
                       float gx) {
    if (i >= limit) return;
    const LinearColor& c = g.metadata == 0 ? colours.text : g.metadata < 1000 ? colours.accent : colours.key_fg;
    blend_glyph(fonts, canvas, line, g, gx, px, py, c);
  });
}

CardText layout_icon(text::FontSystem& fonts, std::string_view glyph, float size, bool filled) {
  CardTextStyle s;
  s.size = size;
  // A line height of 1 makes a one-line icon exactly as high as its font size, which simplifies
  // centring.
  s.line_height = 1.0f;
  return layout_text(fonts, glyph, s, std::nullopt, std::string(filled ? "Phosphor-Fill" : "Phosphor"));
}

std::pair<float, float> measure_text(text::FontSystem& fonts, std::string_view str, const CardTextStyle& style) {
  const CardText t = layout_text(fonts, str, style, std::nullopt);
  return {t.widest, t.height};
}

void draw_text(text::FontSystem& fonts, CardCanvas& canvas, const CardText& t, float x, float y,
               const LinearColor& colour) {
  draw_text_range(fonts, canvas, t, {x, y}, colour, 0, UINT64_MAX);
}

void draw_text_range(text::FontSystem& fonts, CardCanvas& canvas, const CardText& t, CardPoint at,
                     const LinearColor& colour, std::uint64_t from, std::uint64_t to) {
  // The range is half-open, so from equal to to draws nothing. Writing the alpha test as a
  // negation also stops NaN.
  if (from >= to || !(colour.a > 0)) return;
  const std::int64_t x = to_pixel(at.x), y = to_pixel(at.y);
  // Walks the whole layout even for a short range, so glyphs keep their final places while a range
  // grows.
  each_glyph(t, [&](const text::LayoutLine& line, std::uint64_t, const text::LayoutGlyph& g, std::uint64_t i,
                    float gx) {
    if (i >= from && i < to) blend_glyph(fonts, canvas, line, g, gx, x, y, colour);
  });
}

void draw_text_filtered(text::FontSystem& fonts, CardCanvas& canvas, const CardText& t, float x, float y,
                        const LinearColor& colour, const WordFilter& keep) {
  const std::int64_t px = to_pixel(x), py = to_pixel(y);
  std::uint64_t word = 0;
  bool in_word = false;
  std::uint64_t current_line = 0;
  each_glyph(t, [&](const text::LayoutLine& line, std::uint64_t li, const text::LayoutGlyph& g, std::uint64_t,
                    float gx) {
    // A new line ends the word even when no blank glyph lies between, so this must run before the
    // blank test. Words are counted across the whole text: "Hi to" followed by "you" on the next
    // line gives 0, 1 and 2. The numbers match the order of the boxes from word_boxes.
    if (li != current_line) {
      if (in_word) ++word;
      in_word = false;
      current_line = li;
    }
    if (g.blank || is_white(std::string_view(t.layout.text).substr(g.start, g.end - g.start))) {
      // Only the first blank after a word advances the count, so several spaces in a row act as
      // one.
      if (in_word) ++word;
      in_word = false;
      return;
    }
    in_word = true;
    // An empty filter draws nothing.
    if (keep && keep(li, word)) blend_glyph(fonts, canvas, line, g, gx, px, py, colour);
  });
}

std::vector<CardBox> word_boxes(const CardText& t) {
  std::vector<CardBox> out;
  std::uint64_t li = 0;
  for (const text::LayoutLine& line : t.layout.lines) {
    const float off = line_offset(t, line);
    bool open = false;
    float left = 0, right = 0;
    auto close = [&] {
      // Called at each blank and once after the line's last glyph, since a line need not end in a
      // blank. The open flag keeps repeated blanks from adding boxes.
      if (open) out.push_back({left, line.top, std::max(right - left, 1.0f), line.height, li});
      open = false;
    };
    for (const text::LayoutGlyph& g : line.glyphs) {
      if (g.blank || is_white(std::string_view(t.layout.text).substr(g.start, g.end - g.start))) {
        close();
        continue;
      }
      const float gx = off + g.x;
      if (!open) left = gx, right = gx + g.width, open = true;
      // Takes the extremes rather than the first and last glyph, so the box also holds when glyphs
      // are not ordered from left to right.
      left = std::min(left, gx);
      right = std::max(right, gx + g.width);
    }
    close();
    ++li;
  }
  return out;
}

std::vector<CardBox> glyph_boxes(const CardText& t) {
  std::vector<CardBox> out;
  // Blank glyphs get a box too, so a box's position in the list equals the glyph index used by
  // draw_text_range.
  each_glyph(t, [&](const text::LayoutLine& line, std::uint64_t li, const text::LayoutGlyph& g, std::uint64_t,
                    float gx) { out.push_back({gx, line.top, std::max(g.width, 1.0f), line.height, li}); });
  return out;
}

std::uint64_t glyph_count(const CardText& t) {
  std::uint64_t n = 0;
  for (const text::LayoutLine& line : t.layout.lines) n += line.glyphs.size();
  return n;
}

}  // namespace palvoro::raster

namespace palvoro::callouts {
namespace {

// The Unicode signs for the Control, Command, Option and Shift keys.
bool modifier(char32_t c) { return c == 0x2303 || c == 0x2318 || c == 0x2325 || c == 0x21E7; }

bool key_glyph(char32_t c) {
  // The four plain arrows, then the signs for return, tab, delete and escape. They become keys
  // only right after a modifier; a lone arrow in a sentence stays plain text.
  return (c >= 0x2190 && c <= 0x2193) || c == 0x21A9 || c == 0x21E5 || c == 0x232B || c == 0x238B;
}

bool letter_or_digit(char32_t c) {
  // Beyond ASCII this accepts accented Latin and other scripts below U+2000, leaving out the
  // multiplication and division signs.
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000);
}

// The code point at byte i and its length.
std::pair<char32_t, std::size_t> at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // A sequence cut off by the end of the text yields its first byte alone. The length is never 0,
  // so callers always move forward. i must be less than s.size().
  if (i + n > s.size()) return {b, 1};
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {c, n};
}

}  // namespace

// Splits text into tokens of kind 0 for plain, 1 for emphasis and 2 for a key. Plain characters
// gather in a buffer that is flushed before any other token, which keeps the order of the text.
// "⌘⇧S" gives three keys, while "⌘Save" gives one key and the plain text "Save".
std::vector<TextToken> text_tokens(std::string_view s) {
  static const char* kNames[] = {"Space", "Esc", "Tab", "Return", "Delete", "Enter", "Home", "End"};
  std::vector<TextToken> out;
  std::string plain;
  auto flush = [&] {
    if (!plain.empty()) out.push_back({0, plain});
    plain.clear();
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const auto [c, n] = at(s, i);
    if (c == '*' && i + 1 < s.size()) {
      const auto [next, _] = at(s, i + 1);
      const std::size_t close = s.find('*', i + 1);
      // An asterisk opens emphasis only if a closing one follows and the next character is neither
      // white space nor another asterisk, so "2 * 3" stays plain. The text between the two is
      // taken whole, and modifiers inside it do not become keys.
      if (next != '*' && !unicode::is_white_space(next) && close != std::string_view::npos && close > i + 1) {
        flush();
        out.push_back({1, std::string(s.substr(i + 1, close - i - 1))});
        i = close + 1;
        continue;
      }
    }
    if (modifier(c)) {
      flush();
      std::size_t j = i;
      while (j < s.size()) {
        const auto [m, mn] = at(s, j);
        if (!modifier(m)) break;
        out.push_back({2, std::string(s.substr(j, mn))});
        j += mn;
      }
      // A key right after the modifiers.
      bool named = false;
      for (const char* name : kNames) {
        const std::string_view nm(name);
        // j may equal s.size() here; substr then returns an empty view that matches no name.
        if (s.substr(j, nm.size()) == nm) {
          // The name must end at a word boundary: "⌘Tab" gives the key Tab, but "⌘Table" does not.
          const bool ends = j + nm.size() >= s.size() || !letter_or_digit(at(s, j + nm.size()).first);
          if (!ends) continue;
          out.push_back({2, std::string(nm)});
          j += nm.size();
          named = true;
          break;
        }
      }
      if (!named && j < s.size()) {
        const auto [k, kn] = at(s, j);
        // A letter or digit counts as a key only when it stands alone, which is what tells "⌘S"
        // from "⌘Save".
        const bool single = letter_or_digit(k) && (j + kn >= s.size() || !letter_or_digit(at(s, j + kn).first));
        if (single || key_glyph(k)) {
          out.push_back({2, std::string(s.substr(j, kn))});
          j += kn;
        }
      }
      // Whatever was not taken as a key is read again as ordinary text. The loop still advances,
      // since at least one modifier was consumed.
      i = j;
      continue;
    }
    plain.append(s.substr(i, n));
    i += n;
  }
  flush();
  return out;
}

}  // namespace palvoro::callouts
