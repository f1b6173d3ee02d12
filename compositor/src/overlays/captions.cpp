#include "compositor/src/overlays/captions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "base/src/hash.h"
#include "base/src/unicode.h"
#include "compositor/src/text/fonts.h"
#include "compositor/src/text/layout.h"

namespace palvoro::captions {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

int lane_of(const CaptionBlock& b) { return b.from_narration ? 1 : 0; }

float smooth(float p) { return (3 - 2 * p) * p * p; }

Color hex(std::uint32_t v) { return Color::bytes(int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)); }

std::uint32_t saturate_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return std::uint32_t(v);
}

// Straight-alpha "over" of a colour (0..1) at alpha sa onto an RGBA8 pixel.
// Rounds half away from zero like std::lround, clamped to a byte; exact for
// every float (the sum is exact in double), and much cheaper.
inline std::uint8_t round_byte(float v) {
  const long r = long(double(v) + 0.5);
  return std::uint8_t(std::clamp(r, 0L, 255L));
}

void blend(std::uint8_t* d, const Color& c, float sa) {
  if (!(sa > 0)) return;
  const float da = d[3] / 255.0f;
  const float oa = sa + da * (1 - sa);
  const float denom = std::max(oa, 0.000001f);
  const float src[3] = {c.r, c.g, c.b};
  for (int k = 0; k < 3; ++k) {
    const float v = (d[k] * da * (1 - sa) + src[k] * 255 * sa) / denom;
    d[k] = round_byte(v);
  }
  d[3] = round_byte(std::clamp(oa, 0.0f, 1.0f) * 255);
}

void fill_rounded(CaptionPicture& pic, float x, float y, float w, float h, float radius, const Color& c, float opacity) {
  opacity = std::clamp(opacity, 0.0f, 1.0f);
  const float cx = x + w / 2, cy = y + h / 2;
  const int x0 = std::max(0, int(std::floor(x))), x1 = std::min(int(pic.width), int(std::ceil(x + w)));
  const int y0 = std::max(0, int(std::floor(y))), y1 = std::min(int(pic.height), int(std::ceil(y + h)));
  // Most pixels of a fill meet the same colour at the same coverage: the
  // last blend's input and output are kept and reused.
  std::uint8_t last_in[4] = {0, 0, 0, 0}, last_out[4] = {0, 0, 0, 0};
  float last_sa = -1;
  for (int py = y0; py < y1; ++py) {
    const float dy = std::max(std::abs(py + 0.5f - cy) - h / 2 + radius, 0.0f);
    // Away from the corners (dx = 0) the coverage depends on the row only.
    const float row_cov = std::clamp(radius - std::sqrt(0.0f + dy * dy) + 0.5f, 0.0f, 1.0f);
    for (int px = x0; px < x1; ++px) {
      const float dx = std::max(std::abs(px + 0.5f - cx) - w / 2 + radius, 0.0f);
      const float cov = dx == 0 ? row_cov : std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
      std::uint8_t* d = &pic.pixels[(std::size_t(py) * pic.width + px) * 4];
      const float sa = cov * opacity;
      if (sa == last_sa && std::memcmp(d, last_in, 4) == 0) {
        std::memcpy(d, last_out, 4);
        continue;
      }
      std::memcpy(last_in, d, 4);
      last_sa = sa;
      blend(d, c, sa);
      std::memcpy(last_out, d, 4);
    }
  }
}

// One box-blur pass along rows (horizontal) or columns, values outside the
// picture counting as absent from the sum.
void box_pass(std::vector<float>& m, int w, int h, int r, bool rows) {
  std::vector<float> out(m.size());
  const int n = rows ? w : h, lines = rows ? h : w;
  const float inv = 1.0f / float(2 * r + 1);
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> float& { return rows ? m[std::size_t(l) * w + i] : m[std::size_t(i) * w + l]; };
    auto put = [&](int i) -> float& { return rows ? out[std::size_t(l) * w + i] : out[std::size_t(i) * w + l]; };
    double sum = 0;
    for (int i = 0; i <= std::min(r, n - 1); ++i) sum += at(i);
    for (int i = 0; i < n; ++i) {
      put(i) = float(sum) * inv;
      if (i + r + 1 < n) sum += at(i + r + 1);
      if (i - r >= 0) sum -= at(i - r);
    }
  }
  m.swap(out);
}

}  // namespace

double block_start_ms(const CaptionBlock& b) { return b.words.empty() ? 0 : b.words.front().start_ms; }

std::optional<std::pair<std::size_t, double>> block_at(std::span<const CaptionBlock> blocks, int lane, double t) {
  std::optional<std::size_t> chosen;
  double next = kInf;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const CaptionBlock& b = blocks[i];
    if (lane_of(b) != lane || b.words.empty()) continue;
    const double s = b.words.front().start_ms;
    if (s <= t) {
      if (!chosen || s >= blocks[*chosen].words.front().start_ms) chosen = i;
    } else {
      next = std::min(next, s);
    }
  }
  if (!chosen) return std::nullopt;
  const double end = std::min(blocks[*chosen].words.back().end_ms + 500, next);
  if (t > end) return std::nullopt;
  return std::pair{*chosen, end};
}

float block_alpha(std::span<const CaptionBlock> blocks, std::size_t index, double t, CaptionEntrance entrance) {
  if (entrance == CaptionEntrance::Appear) return 1;
  const double L = entrance == CaptionEntrance::Fade ? 160 : 220;
  const CaptionBlock& b = blocks[index];
  const double first = block_start_ms(b);
  double next = kInf;
  for (const CaptionBlock& o : blocks) {
    if (lane_of(o) != lane_of(b) || o.words.empty()) continue;
    const double s = o.words.front().start_ms;
    if (b.words.empty() ? s > 0 : s > first) next = std::min(next, s);
  }
  const double end = b.words.empty() ? std::min(next, 500.0) : std::min(b.words.back().end_ms + 500, next);
  double p = std::clamp(std::min((t - first) / L, (end - t) / 160), 0.0, 1.0);
  if (next <= end && t > first + L) p = 1;
  const float pf = float(p);
  return (3 - 2 * pf) * pf * pf;
}

std::vector<WordReveal> word_reveal(std::span<const CueWord> words, double t, CaptionEntrance entrance) {
  std::vector<WordReveal> out;
  out.reserve(words.size());
  for (const CueWord& w : words) {
    const double a = t - w.start_ms;
    WordReveal r;
    if (a < 0) {
      r = {0, 0};
    } else if (entrance == CaptionEntrance::Appear) {
      r = {1, 0};
    } else if (entrance == CaptionEntrance::Fade) {
      r = {std::max(smooth(float(std::clamp(a / 160, 0.0, 1.0))), 1.0f / 255), 0};
    } else {
      const float p = float(std::clamp(a / 220, 0.0, 1.0));
      r = {std::max(smooth(p), 1.0f / 255), 40 * (1 - p) * (1 - p) * (1 - p)};
    }
    out.push_back(r);
  }
  return out;
}

std::optional<CaptionFrame> frame_at(std::span<const CaptionBlock> blocks, std::optional<double> source_time,
                                     double output_time, const CaptionStyle& style) {
  std::optional<std::pair<std::size_t, double>> speech;
  if (source_time) speech = block_at(blocks, 0, *source_time);
  const auto narration = block_at(blocks, 1, output_time);
  std::size_t index;
  double T;
  if (speech && narration) {
    const CaptionBlock& s = blocks[speech->first];
    const double es = s.anchor_ms ? output_time - *s.anchor_ms : *source_time - block_start_ms(s);
    const double en = output_time - block_start_ms(blocks[narration->first]);
    if (es < en) {
      index = speech->first;
      T = *source_time;
    } else {
      index = narration->first;
      T = output_time;
    }
  } else if (speech) {
    index = speech->first;
    T = *source_time;
  } else if (narration) {
    index = narration->first;
    T = output_time;
  } else {
    return std::nullopt;
  }
  const CaptionBlock& b = blocks[index];
  CaptionFrame f;
  f.block = index;
  f.current = 0;
  for (std::size_t i = b.words.size(); i-- > 0;) {
    if (b.words[i].start_ms <= T) {
      f.current = i;
      break;
    }
  }
  const double first = block_start_ms(b);
  if (style.reveal == CaptionReveal::LineByLine || b.sound_label) {
    f.opacity = block_alpha(blocks, index, T, style.entrance);
    float rise = 0;
    if (style.entrance == CaptionEntrance::SlideIn) {
      const float p = float(std::clamp((T - first) / 220, 0.0, 1.0));
      rise = 40 * (1 - p) * (1 - p) * (1 - p);
    }
    f.reveal.assign(b.words.size(), WordReveal{1, rise});
    f.whole_line_sound = b.sound_label;
    f.growth = CaptionGrowth::EntireLine;
  } else {
    const double hold = style.entrance == CaptionEntrance::SlideIn ? 220 : 160;
    f.opacity = T - first < hold ? 1.0f : block_alpha(blocks, index, T, style.entrance);
    f.reveal = word_reveal(b.words, T, style.entrance);
    f.whole_line_sound = false;
    f.growth = style.entrance == CaptionEntrance::Fade ? CaptionGrowth::EntireLine : style.growth;
  }
  return f;
}

CaptionPalette palette(const CaptionStyle& style) {
  if (style.theme) {
    const bool on = style.pill;
    switch (*style.theme) {
      case SlideTheme::Paper: return {hex(on ? 0x1E1E1E : 0xF7F5F2), hex(0xFF8A5C), hex(0x1E1E1E), hex(0xF7F5F2)};
      case SlideTheme::Stage: return {hex(0xF7F5F2), hex(0xFF8A5C), hex(0x1E1E1E), hex(0x121212)};
      case SlideTheme::Vovozez:
        return {hex(on ? 0x1E1E1E : 0xF7F5F2), hex(on ? 0xF7F5F2 : 0xFFA17D), hex(0x1E1E1E), hex(0xFF8A5C)};
      case SlideTheme::Minimal:
        return {hex(on ? 0x1E1E1E : 0xFFFFFF), hex(on ? 0x1E1E1E : 0xFFFFFF), hex(on ? 0xFFFFFF : 0x1E1E1E),
                hex(0xFFFFFF)};
      case SlideTheme::Midnight: return {hex(0xF3F6FB), hex(0x8CC2FF), hex(0x0D1626), hex(0x0D1626)};
      case SlideTheme::Bold: return {hex(0xF7F5F2), hex(0xFF8A5C), hex(0x1E1E1E), hex(0x1E1E1E)};
    }
  }
  const Color& h = style.highlight_color;
  const float lum = 0.2126f * h.r * h.r + 0.7152f * h.g * h.g + 0.0722f * h.b * h.b;
  Color pill = style.pill_color;
  pill.a = 1;
  return {style.text_color, h, lum > 0.45f ? hex(0x1E1E1E) : hex(0xFFFFFF), pill};
}

CaptionRenderer make_renderer() {
  CaptionRenderer r;
  r.fonts = new_font_system();
  return r;
}

void shape(CaptionRenderer& r, const CaptionBlock& block, const CaptionStyle& style, float scale, float max_width_px) {
  if (!r.fonts) r.fonts = new_font_system();
  hash::SipHasher13 h;
  for (const CueWord& w : block.words) {
    h.write(w.text);
    h.write_u8(0xFF);
  }
  h.write_u8(std::uint8_t(block.sound_label));
  h.write_u8(std::uint8_t(style.font));
  h.write_u8(std::uint8_t(style.uppercase));
  h.write_f32(style.size);
  h.write_f32(scale);
  h.write_f32(max_width_px);
  const std::uint64_t key = h.finish();
  if (r.layout && r.key == key) return;

  const float px = std::max(style.size * scale, 1.0f);
  const float pad_x = std::round(0.6f * px), pad_y = std::round(0.35f * px);
  const float line_h = 1.25f * px;
  text::TextAttrs attrs;
  attrs.family = style.font == CaptionFont::Sans ? "Figtree" : style.font == CaptionFont::Serif ? "serif" : "JetBrains Mono";
  attrs.weight = block.sound_label ? 500 : 600;
  attrs.italic = block.sound_label;
  attrs.size = px;
  attrs.line_height = line_h;
  std::vector<text::TextSpan> spans;
  spans.reserve(block.words.size());
  for (std::size_t i = 0; i < block.words.size(); ++i) {
    text::TextSpan s;
    s.text = (style.uppercase && !block.sound_label ? unicode::to_upper(block.words[i].text) : block.words[i].text) + " ";
    s.attrs = attrs;
    s.attrs.metadata = i;
    spans.push_back(std::move(s));
  }
  const text::TextLayout tl = text::layout_text(*r.fonts, spans, std::max(max_width_px - 2 * pad_x, px));

  CaptionLayout layout;
  float min_left = 0, max_right = 0, max_bottom = 0;
  bool any = false;
  for (const text::LayoutLine& l : tl.lines) {
    CaptionLine cl;
    cl.top = l.top;
    cl.bottom = l.top + line_h;
    float left = INFINITY, right = -INFINITY;
    for (const text::LayoutGlyph& g : l.glyphs) {
      if (g.blank) continue;
      left = std::min(left, g.x);
      right = std::max(right, g.x + g.width);
    }
    if (!(left <= right)) left = right = 0;
    cl.left = left;
    cl.width = right - left;
    if (!any) {
      min_left = left;
      max_right = right;
      max_bottom = cl.bottom;
      any = true;
    } else {
      min_left = std::min(min_left, left);
      max_right = std::max(max_right, right);
      max_bottom = std::max(max_bottom, cl.bottom);
    }
    layout.lines.push_back(cl);
  }
  const std::uint32_t width = std::max<std::uint32_t>(saturate_u32(std::ceil(2 * pad_x + std::max(max_right - min_left, 0.0f))), 1);
  const std::uint32_t height = std::max<std::uint32_t>(saturate_u32(std::ceil(2 * pad_y + max_bottom)), 1);
  const float dx = pad_x - min_left, dy = pad_y;
  for (CaptionLine& cl : layout.lines) {
    cl.left += dx;
    cl.top += dy;
    cl.bottom += dy;
  }

  // Word images: every glyph pixel of a word, over the word's bounding box.
  struct Pix {
    int x, y;
    std::uint8_t c;
  };
  std::vector<std::vector<Pix>> pixels(block.words.size());
  layout.words.resize(block.words.size());
  std::vector<bool> inked(block.words.size(), false);
  for (std::size_t li = 0; li < tl.lines.size(); ++li) {
    const text::LayoutLine& l = tl.lines[li];
    const int baseline = int(std::lround(l.baseline + dy));
    for (const text::LayoutGlyph& g : l.glyphs) {
      if (g.metadata >= layout.words.size()) continue;
      CaptionWordImage& w = layout.words[g.metadata];
      w.line = li;
      const float gx = g.x + dx;
      if (!g.blank) {
        if (!inked[g.metadata]) {
          w.ink_left = gx;
          w.ink_right = gx + g.width;
          inked[g.metadata] = true;
        } else {
          w.ink_left = std::min(w.ink_left, gx);
          w.ink_right = std::max(w.ink_right, gx + g.width);
        }
      }
      const text::GlyphImage& img = r.fonts->glyph(g.face, g.glyph_id, g.size);
      if (img.width <= 0) continue;
      const int ox = int(std::lround(gx)) + img.left;
      const int oy = baseline - int(std::lround(g.y_offset)) - img.top;
      for (int yy = 0; yy < img.height; ++yy) {
        for (int xx = 0; xx < img.width; ++xx) {
          const std::size_t i = std::size_t(yy) * img.width + xx;
          const std::uint8_t c = img.color ? img.data[i * 4 + 3] : img.data[i];
          if (c) pixels[g.metadata].push_back({ox + xx, oy + yy, c});
        }
      }
    }
  }
  for (std::size_t i = 0; i < layout.words.size(); ++i) {
    CaptionWordImage& w = layout.words[i];
    if (pixels[i].empty()) continue;
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const Pix& p : pixels[i]) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    w.left = x0;
    w.top = y0;
    w.width = x1 - x0 + 1;
    w.height = y1 - y0 + 1;
    w.coverage.assign(std::size_t(w.width) * w.height, 0);
    for (const Pix& p : pixels[i]) {
      std::uint8_t& cell = w.coverage[std::size_t(p.y - y0) * w.width + (p.x - x0)];
      cell = std::max(cell, p.c);
    }
  }
  r.layout = std::move(layout);
  r.key = key;
  r.width = width;
  r.height = height;
  r.pad_x = pad_x;
  r.pad_y = pad_y;
  r.radius = std::min(height / 2.0f, px);
}

CaptionPicture draw(CaptionRenderer& r, const CaptionBlock& block, const CaptionFrame& frame, const CaptionStyle& style,
                    float scale, float max_width_px) {
  shape(r, block, style, scale, max_width_px);
  const CaptionPalette pal = palette(style);
  const CaptionLayout& L = *r.layout;
  const std::uint32_t room = style.entrance == CaptionEntrance::SlideIn ? std::uint32_t(std::ceil(40 * scale)) : 0;
  CaptionPicture pic;
  pic.width = r.width;
  pic.height = r.height + room;
  pic.layout_width = r.width;
  pic.layout_height = r.height;
  pic.pixels.assign(std::size_t(pic.width) * pic.height * 4, 0);

  auto reveal_of = [&](std::size_t i) {
    return i < frame.reveal.size() ? frame.reveal[i] : WordReveal{1, 0};
  };
  auto visible = [&](std::size_t i) { return reveal_of(i).opacity > 0; };

  // Line shifts for centred growth.
  std::vector<float> shift(L.lines.size(), 0);
  if (frame.growth == CaptionGrowth::Centered) {
    for (std::size_t li = 0; li < L.lines.size(); ++li) {
      float e = -INFINITY;
      for (std::size_t i = 0; i < L.words.size(); ++i) {
        if (L.words[i].line == li && visible(i)) e = std::max(e, L.words[i].ink_right);
      }
      if (e > -INFINITY) shift[li] = std::round((L.lines[li].left + L.lines[li].width - e) / 2);
    }
  }
  auto shift_of = [&](std::size_t i) { return L.words[i].line < shift.size() ? shift[L.words[i].line] : 0.0f; };

  // Pill.
  if (style.pill) {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool have = false;
    if (frame.growth == CaptionGrowth::EntireLine) {
      x1 = float(r.width);
      y1 = float(r.height);
      have = true;
    } else {
      for (std::size_t i = 0; i < L.words.size(); ++i) {
        if (!visible(i) || L.words[i].line >= L.lines.size()) continue;
        const CaptionLine& ln = L.lines[L.words[i].line];
        const float bx0 = L.words[i].ink_left + shift_of(i) - r.pad_x, by0 = ln.top - r.pad_y;
        const float bx1 = L.words[i].ink_right + shift_of(i) + r.pad_x, by1 = ln.bottom + r.pad_y;
        if (!have) {
          x0 = bx0, y0 = by0, x1 = bx1, y1 = by1;
          have = true;
        } else {
          x0 = std::min(x0, bx0), y0 = std::min(y0, by0), x1 = std::max(x1, bx1), y1 = std::max(y1, by1);
        }
      }
      x0 = std::max(x0, 0.0f), y0 = std::max(y0, 0.0f);
      x1 = std::min(x1, float(r.width)), y1 = std::min(y1, float(r.height));
    }
    if (have && x1 > x0 && y1 > y0) {
      const float w = x1 - x0, h = y1 - y0;
      fill_rounded(pic, x0, y0, w, h, std::min({r.radius, h / 2, w / 2}), pal.pill, style.pill_opacity);
    }
  }

  const bool box = style.highlight == CaptionHighlight::Box && !frame.whole_line_sound;
  // Shadow, only without the pill.
  if (!style.pill) {
    const int W = int(pic.width), H = int(pic.height);
    std::vector<float> map(std::size_t(W) * H, 0);
    const int D = std::max(int(std::lround(0.05f * style.size * scale)), 1);
    bool any = false;
    for (std::size_t i = 0; i < L.words.size(); ++i) {
      const CaptionWordImage& w = L.words[i];
      if (!visible(i) || w.coverage.empty() || (box && i == frame.current)) continue;
      const WordReveal rv = reveal_of(i);
      const int ox = w.left + int(shift_of(i)), oy = w.top + int(std::lround(rv.rise * scale)) + D;
      for (int y = 0; y < w.height; ++y) {
        for (int x = 0; x < w.width; ++x) {
          const int px = ox + x, py = oy + y;
          if (px < 0 || py < 0 || px >= W || py >= H) continue;
          float& m = map[std::size_t(py) * W + px];
          m = std::max(m, w.coverage[std::size_t(y) * w.width + x] / 255.0f * rv.opacity);
          any = true;
        }
      }
    }
    if (any) {
      const int R = std::max(int(std::lround(0.09f * style.size * scale)), 1);
      for (int pass = 0; pass < 2; ++pass) {
        box_pass(map, W, H, R, true);
        box_pass(map, W, H, R, false);
      }
      const Color black{0, 0, 0, 1};
      for (std::size_t p = 0; p < map.size(); ++p) blend(&pic.pixels[p * 4], black, std::min(0.75f * map[p], 0.75f));
    }
  }

  // Highlight box behind the current word.
  if (box && frame.current < L.words.size() && !L.lines.empty()) {
    const WordReveal rv = reveal_of(frame.current);
    if (rv.opacity > 0) {
      const CaptionWordImage& w = L.words[frame.current];
      const CaptionLine& ln = L.lines[std::min(w.line, L.lines.size() - 1)];
      const float Hh = std::round(0.55f * r.pad_y);
      const float I = std::round(0.04f * (ln.bottom - ln.top));
      const float bx = w.ink_left + shift_of(frame.current) - Hh;
      const float by = ln.top + I + rv.rise * scale;
      const float bw = w.ink_right - w.ink_left + 2 * Hh, bh = ln.bottom - ln.top - 2 * I;
      fill_rounded(pic, bx, by, bw, bh, std::min(0.28f * bh, bw / 2), pal.highlight, rv.opacity * pal.highlight.a);
    }
  }

  // Text.
  for (std::size_t i = 0; i < L.words.size(); ++i) {
    const CaptionWordImage& w = L.words[i];
    if (!visible(i) || w.coverage.empty()) continue;
    const WordReveal rv = reveal_of(i);
    Color c = pal.text;
    if (i == frame.current && style.highlight != CaptionHighlight::None && !frame.whole_line_sound) {
      c = style.highlight == CaptionHighlight::Box ? pal.on_box : pal.highlight;
    }
    const float k = rv.opacity * c.a * (frame.whole_line_sound ? 0.8f : 1.0f);
    const int ox = w.left + int(shift_of(i)), oy = w.top + int(std::lround(rv.rise * scale));
    for (int y = 0; y < w.height; ++y) {
      const int py = oy + y;
      if (py < 0 || py >= int(pic.height)) continue;
      for (int x = 0; x < w.width; ++x) {
        const int px = ox + x;
        if (px < 0 || px >= int(pic.width)) continue;
        const std::uint8_t cov = w.coverage[std::size_t(y) * w.width + x];
        if (cov) blend(&pic.pixels[(std::size_t(py) * pic.width + px) * 4], c, cov / 255.0f * k);
      }
    }
  }
  return pic;
}

std::pair<std::uint32_t, std::uint32_t> measure(CaptionRenderer& r, const CaptionBlock& block,
                                                const CaptionStyle& style, float scale, float max_width_px) {
  shape(r, block, style, scale, max_width_px);
  return {r.width, r.height};
}

CaptionPicture draw_full(CaptionRenderer& r, const CaptionBlock& block, std::size_t current, const CaptionStyle& style,
                         float scale, float max_width_px) {
  CaptionStyle s = style;
  s.entrance = CaptionEntrance::Appear;
  CaptionFrame f;
  f.reveal.assign(block.words.size(), WordReveal{1, 0});
  f.current = current;
  f.opacity = 1;
  f.growth = CaptionGrowth::EntireLine;
  return draw(r, block, f, s, scale, max_width_px);
}

CaptionRenderer warm_up(const CaptionBlock& first, const CaptionStyle& style, std::uint32_t width,
                        std::uint32_t height) {
  CaptionRenderer r = make_renderer();
  draw_full(r, first, 0, style, float(height) / 1080.0f, float(width) * style.max_width);
  return r;
}

}  // namespace palvoro::captions
