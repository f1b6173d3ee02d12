/*
 * Selects the masks to draw at a given time, reduces them to a limited number and packs them for
 * the GPU. Masks fall into two groups with different timing: sensitive ones (blur, pixelate,
 * redact) fade outside their span so they are at full strength during it, while highlights fade
 * inside theirs. Spans of the same group that follow closely are linked, so a rectangle moves into
 * its successor instead of fading out and in. Rectangles stay fractions of the output until the
 * encoding step scales them.
 */
#include "compositor/src/overlays/masks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace palvoro::masks {

namespace {

double smoothstep01(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3 - 2 * x);
}

bool is_highlight(MaskKind k) { return k == MaskKind::Highlight; }

// NaN, infinite, zero and negative amounts all become 0.
double amount_of(const PlacedMask& m) { return std::isfinite(m.blur) && m.blur > 0 ? m.blur : 0.0; }
double dim_of(const PlacedMask& m) {
  return std::isfinite(m.highlight_opacity) ? std::clamp(m.highlight_opacity, 0.0, 1.0) : 0.5;
}

// Entries that agree on these three values are rectangles of one span, told apart by rect_index.
bool same_span(const PlacedMask& a, const PlacedMask& b) { return a.id == b.id && a.start == b.start && a.end == b.end; }

// At most one is set: continuation is the index of the rectangle this one turns into, next_start
// the start of a following span that has no matching rectangle.
struct Links {
  std::optional<std::size_t> continuation;
  std::optional<double> next_start;
};

Links links_of(std::span<const PlacedMask> spans, std::size_t i) {
  const PlacedMask& s = spans[i];
  const bool hl = is_highlight(s.kind);
  std::optional<std::size_t> succ;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const PlacedMask& o = spans[k];
    if (is_highlight(o.kind) != hl || same_span(o, s)) continue;
    // A successor starts between this span's end, give or take rounding, and 0.4 s later; of
    // several, the earliest wins.
    if (o.start < s.end - 1e-9 || o.start >= s.end + 0.4) continue;
    if (!succ || o.start < spans[*succ].start) succ = k;
  }
  Links l;
  if (!succ) return l;
  const PlacedMask& n = spans[*succ];
  for (std::size_t k = 0; k < spans.size(); ++k) {
    if (same_span(spans[k], n) && spans[k].rect_index == s.rect_index) {
      l.continuation = k;
      return l;
    }
  }
  // Lets a sensitive mask hold until the next span takes over. If it ends at 3.0 and the next
  // starts at 3.3, it begins to fade at 3.3.
  if (!hl) l.next_start = n.start;
  return l;
}

bool has_predecessor(std::span<const PlacedMask> spans, std::size_t i) {
  const PlacedMask& s = spans[i];
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const PlacedMask& o = spans[k];
    if (k == i || is_highlight(o.kind) != is_highlight(s.kind)) continue;
    if (!(o.end > s.start - 0.4 && o.end <= s.start + 1e-9)) continue;
    // Asks links_of rather than testing times alone, so both ends agree on the link. Otherwise a
    // mask could skip its fade-in with nothing turning into it.
    if (links_of(spans, k).continuation == i) return true;
  }
  return false;
}

MaskFrameItem item_of(const PlacedMask& m, double opacity) {
  const MaskRect r = MaskRect::normalized(m.rect);
  // The radius of -1 tells encode to use the style's corner radius.
  return {{r.x, r.y, r.width, r.height}, opacity, amount_of(m), dim_of(m), m.kind, -1};
}

}  // namespace

std::vector<MaskFrameItem> visible_at(std::span<const PlacedMask> spans, const MaskStyle& style, double t,
                                      const HeldItems* held) {
  // The longest fade plus the 0.4 s link window, the furthest from its span that a mask can still
  // show. Skipping the rest early avoids the link searches, which go through all spans.
  const double reach = std::max({style.sensitive_fade_ms, style.highlight_fade_ms, 1.0}) / 1000 + 0.4;
  std::vector<MaskFrameItem> out;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const PlacedMask& s = spans[i];
    if (t < s.start - reach || t >= s.end + reach) continue;
    const double g = s.start, h = s.end;
    const bool hl = is_highlight(s.kind);
    double u = std::max((hl ? style.highlight_fade_ms : style.sensitive_fade_ms) / 1000, 0.001);
    const Links links = links_of(spans, i);
    const bool pred = has_predecessor(spans, i);
    if (links.continuation) {
      const PlacedMask& c = spans[*links.continuation];
      // During the gap the earlier mask stands in for both, blending rectangle, amount and dim at
      // full opacity. The successor appears only from its own start, so the pair isn't drawn
      // twice.
      if (h <= t && t < c.start) {
        const double f = smoothstep01((t - h) / std::max(c.start - h, 0.000001));
        MaskFrameItem a = item_of(s, 1), b = item_of(c, 1);
        for (int k = 0; k < 4; ++k) a.rect[std::size_t(k)] += (b.rect[std::size_t(k)] - a.rect[std::size_t(k)]) * f;
        a.amount += (b.amount - a.amount) * f;
        a.dim += (b.dim - a.dim) * f;
        out.push_back(a);
        continue;
      }
    }
    double d, c;
    if (!hl) {
      // With a start of 2.0 and a 0.2 s fade, the mask appears from 1.8 and is complete at 2.0,
      // before the content it covers is due.
      d = pred ? 1.0 : smoothstep01((t - (g - u)) / u);
      double v = h;
      if (links.next_start) v = std::max(*links.next_start, h);
      c = links.continuation ? 1.0 : 1 - smoothstep01((t - v) / u);
      const double from = pred ? g : g - u;
      const double until = links.continuation ? h : v + u;
      if (t < from || t >= until) continue;
    } else {
      if (t < g || t >= h) continue;
      // A held callout keeps its highlight at full opacity through the whole span, without fades.
      if (held && s.callout && held->holds_callout(*s.callout)) {
        out.push_back(item_of(s, 1));
        continue;
      }
      // Caps each fade at half the span, so a short highlight still reaches full opacity.
      u = std::min(u, std::max((h - g) / 2, 0.001));
      d = pred ? 1.0 : smoothstep01((t - g) / u);
      c = links.continuation ? 1.0 : smoothstep01((h - t) / u);
    }
    const double opacity = std::min(d, c);
    if (opacity <= 0.0001) continue;
    out.push_back(item_of(s, opacity));
  }
  // Puts sensitive masks ahead of highlights while keeping the order within each group.
  std::stable_partition(out.begin(), out.end(), [](const MaskFrameItem& m) { return !is_highlight(m.kind); });
  return out;
}

namespace {
// Merges items into their bounding box with the strongest opacity, amount and dim; kind and radius
// come from the first. The input must not be empty.
MaskFrameItem cover(std::span<const MaskFrameItem> items) {
  MaskFrameItem c = items.front();
  double x0 = c.rect[0], y0 = c.rect[1], x1 = c.rect[0] + c.rect[2], y1 = c.rect[1] + c.rect[3];
  for (const MaskFrameItem& m : items) {
    x0 = std::min(x0, m.rect[0]);
    y0 = std::min(y0, m.rect[1]);
    x1 = std::max(x1, m.rect[0] + m.rect[2]);
    y1 = std::max(y1, m.rect[1] + m.rect[3]);
    c.opacity = std::max(c.opacity, m.opacity);
    c.amount = std::max(c.amount, m.amount);
    c.dim = std::max(c.dim, m.dim);
  }
  c.rect = {x0, y0, x1 - x0, y1 - y0};
  return c;
}
}  // namespace

std::vector<MaskFrameItem> limit(std::vector<MaskFrameItem> items, std::size_t max) {
  // The merging below sets three slots aside, so a limit under 4 just keeps the first entries.
  if (items.size() <= max || max < 4) return items.size() <= max ? items : std::vector<MaskFrameItem>(items.begin(), items.begin() + std::ptrdiff_t(max));
  std::vector<MaskFrameItem> sensitive, highlights;
  for (const MaskFrameItem& m : items) (is_highlight(m.kind) ? highlights : sensitive).push_back(m);
  std::vector<MaskFrameItem> out;
  if (sensitive.size() < max) {
    out = sensitive;
    // Sensitive masks all stay, and one slot is reserved for merged highlights. With max 8, 5
    // sensitive and 6 highlights, 2 highlights stay and the other 4 become one.
    const std::size_t keep = max - 1 - sensitive.size();
    out.insert(out.end(), highlights.begin(), highlights.begin() + std::ptrdiff_t(std::min(keep, highlights.size())));
    if (highlights.size() > keep) out.push_back(cover(std::span(highlights).subspan(keep)));
    return out;
  }
  // Here highlights are dropped. The first max - 3 sensitive masks stay and the rest merge into
  // one box per kind, so the areas remain covered and the result fits in max.
  out.assign(sensitive.begin(), sensitive.begin() + std::ptrdiff_t(max - 3));
  for (MaskKind k : {MaskKind::Blur, MaskKind::Pixelate, MaskKind::Redact}) {
    std::vector<MaskFrameItem> rest;
    for (std::size_t i = max - 3; i < sensitive.size(); ++i) {
      if (sensitive[i].kind == k) rest.push_back(sensitive[i]);
    }
    if (!rest.empty()) out.push_back(cover(rest));
  }
  return out;
}

MaskUniforms encode(std::span<const MaskFrameItem> items, const MaskStyle& style, double s, double W, double H) {
  MaskUniforms u;
  std::memset(&u, 0, sizeof u);
  u.size[0] = float(W);
  u.size[1] = float(H);
  // Items past kMaxMaskItems are not sent, so longer lists should go through limit first.
  u.count = std::uint32_t(std::min(items.size(), kMaxMaskItems));
  u.aa = float(std::max(0.75 * s, 1.0));
  u.feather = float(style.highlight_feather * s);
  auto lin = [](double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); };
  for (std::size_t i = 0; i < u.count; ++i) {
    const MaskFrameItem& m = items[i];
    MaskItemGpu& g = u.items[i];
    g.rect[0] = float(m.rect[0] * W);
    g.rect[1] = float(m.rect[1] * H);
    // The GPU gets the right and bottom edges, not width and height.
    g.rect[2] = float((m.rect[0] + m.rect[2]) * W);
    g.rect[3] = float((m.rect[1] + m.rect[3]) * H);
    g.params[0] = float(int(m.kind));
    g.params[1] = float(m.opacity);
    g.params[2] = float((m.radius >= 0 ? m.radius : style.corner_radius) * s);
    switch (m.kind) {
      case MaskKind::Blur: g.params[3] = 0; break;
      case MaskKind::Pixelate: {
        const double cell = std::max(m.amount * s, 2.0);
        g.params[3] = float(cell);
        // Each doubling of the cell adds one: a 16 px cell gives 3, and the smallest, 2 px, gives
        // 0.
        g.color[0] = float(std::max(std::log2(cell) - 1, 0.0));
        break;
      }
      case MaskKind::Redact:
        g.params[3] = 0;
        g.color[0] = float(lin(style.redact_color.r));
        g.color[1] = float(lin(style.redact_color.g));
        g.color[2] = float(lin(style.redact_color.b));
        g.color[3] = style.redact_color.a;
        break;
      case MaskKind::Highlight: g.params[3] = float(m.dim); break;
    }
  }
  return u;
}

}  // namespace palvoro::masks
