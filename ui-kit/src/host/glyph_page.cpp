#include "ui-kit/src/host/glyph_page.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace palvoro::ui_kit {

namespace {

// Faces the bake's names do not cover, and the atlas's own texels.
constexpr int kToolkitFace = -1, kUnnamedFace = -2, kAtlasTexels = -3;
constexpr unsigned kWhitePixel = 0, kLines = 1;
// Bakes whose changes are kept; a window further behind uploads all.
constexpr std::size_t kChangesKept = 16;
constexpr int kLeastWidth = 512, kMostWidth = 8192, kTallest = 8192;

// Room for the glyphs met later (a few sizes a screen shows first, an
// alphabet typed): half as much again as `used` rows, in rows of 64 texels.
int page_rows_for(int used) { return (used + std::max(64, used / 2) + 63) / 64 * 64; }

int page_power_of_two(int v) {
  int p = 1;
  while (p < v) p *= 2;
  return p;
}

// Every visible glyph of the atlas's faces, with the name of its face.
void for_each_glyph(ImFontAtlas& atlas, const std::map<std::pair<int, int>, ImFont*>& faces,
                    const std::function<void(std::pair<int, int>, ImFontGlyph&)>& fn) {
  std::map<const ImFont*, std::pair<int, int>> names;
  for (const auto& [key, font] : faces) names.emplace(font, key);
  for (int i = 0; i < atlas.Fonts.Size; ++i) {
    ImFont* font = atlas.Fonts[i];
    const auto it = names.find(font);
    const std::pair<int, int> face = it != names.end() ? it->second
                                     : i == 0          ? std::pair{kToolkitFace, 0}
                                                       : std::pair{kUnnamedFace, i};
    for (ImFontGlyph& g : font->Glyphs)
      if (g.Visible) fn(face, g);
  }
}

// The texels of the atlas's white pixel (with the pointer shapes beside it
// where the atlas has them) and of its line widths, where it has them.
const ImFontAtlasCustomRect* atlas_texels(const ImFontAtlas& atlas, unsigned which) {
  const int id = which == kWhitePixel ? atlas.PackIdMouseCursors : atlas.PackIdLines;
  if (id < 0 || id >= atlas.CustomRects.Size) return nullptr;
  if (which == kLines && (atlas.Flags & ImFontAtlasFlags_NoBakedLines)) return nullptr;
  const ImFontAtlasCustomRect& r = atlas.CustomRects[id];
  return r.IsPacked() ? &r : nullptr;
}

PageRect page_bounds(const PageRect& a, const PageRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

std::vector<GlyphPage::Item> GlyphPage::items_of(const ImFontAtlas& baked,
                                                 const std::map<std::pair<int, int>, ImFont*>& faces) const {
  std::vector<Item> items;
  auto& atlas = const_cast<ImFontAtlas&>(baked);
  const float tw = float(baked.TexWidth), th = float(baked.TexHeight);
  for_each_glyph(atlas, faces, [&](std::pair<int, int> face, ImFontGlyph& g) {
    const int x0 = int(std::lround(g.U0 * tw)), y0 = int(std::lround(g.V0 * th));
    const int x1 = int(std::lround(g.U1 * tw)), y1 = int(std::lround(g.V1 * th));
    const PageRect from{x0, y0, x1 - x0, y1 - y0};
    if (from.empty() || x0 < 0 || y0 < 0 || x1 > baked.TexWidth || y1 > baked.TexHeight) return;
    items.push_back({{face, unsigned(g.Codepoint)}, from});
  });
  for (unsigned which : {kWhitePixel, kLines})
    if (const ImFontAtlasCustomRect* r = atlas_texels(baked, which))
      items.push_back({{{kAtlasTexels, 0}, which}, {int(r->X), int(r->Y), int(r->Width), int(r->Height)}});
  return items;
}

bool GlyphPage::holds(const Item& item, const ImFontAtlas& baked) const {
  const auto it = placed_.find(item.key);
  if (it == placed_.end() || it->second.w != item.from.w || it->second.h != item.from.h) return false;
  const PageRect& at = it->second;
  for (int row = 0; row < at.h; ++row) {
    const std::uint32_t* mine = pixels_.data() + std::size_t(at.y + row) * std::size_t(width_) + std::size_t(at.x);
    const unsigned* theirs =
        baked.TexPixelsRGBA32 + std::size_t(item.from.y + row) * std::size_t(baked.TexWidth) + std::size_t(item.from.x);
    if (std::memcmp(mine, theirs, std::size_t(at.w) * sizeof(std::uint32_t)) != 0) return false;
  }
  return true;
}

std::optional<PageRect> GlyphPage::place(int w, int h) {
  // Each glyph sits a clear texel right of and below the one before, so
  // that filtering never reaches a neighbour's texels; the page's first
  // row and column stay clear for the texels sampled past its far edges.
  const int cw = w + 1, ch = h + 1;
  Shelf* best = nullptr;
  for (Shelf& s : shelves_)
    if (s.h >= ch && s.h <= ch + 4 + ch / 4 && s.x + cw < width_ && (!best || s.h < best->h)) best = &s;
  if (!best) {
    const int sh = (ch + 3) / 4 * 4;
    if (cw >= width_ || top_ + sh >= height_) return std::nullopt;
    shelves_.push_back({top_, sh, 0});
    top_ += sh;
    best = &shelves_.back();
  }
  const PageRect r{best->x + 1, best->y + 1, w, h};
  best->x += cw;
  return r;
}

bool GlyphPage::grow() {
  const int taller = std::min(kTallest, page_rows_for(height_));
  if (taller <= height_) return false;
  // Rows lie one after another: the new ones go below, clear.
  pixels_.resize(std::size_t(width_) * std::size_t(taller), 0);
  height_ = taller;
  return true;
}

void GlyphPage::lay_out_anew(std::vector<Item>& items, int min_width) {
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.from.h != b.from.h ? a.from.h > b.from.h : a.from.w > b.from.w;
  });
  std::vector<PageRect> to(items.size());
  width_ = std::clamp(page_power_of_two(std::max(min_width, 1)), kLeastWidth, kMostWidth);
  for (;;) {
    shelves_.clear();
    top_ = 0;
    height_ = 1 << 30;
    bool fits = true;
    for (std::size_t i = 0; i < items.size() && fits; ++i) {
      const std::optional<PageRect> r = place(items[i].from.w, items[i].from.h);
      fits = r.has_value();
      if (r) to[i] = *r;
    }
    if ((fits && top_ <= kTallest) || width_ >= kMostWidth) break;
    width_ *= 2;
  }
  height_ = page_rows_for(top_);
  pixels_.assign(std::size_t(width_) * std::size_t(height_), 0);
  placed_.clear();
  laid_out_ = true;
  for (std::size_t i = 0; i < items.size(); ++i) placed_[items[i].key] = to[i];
}

void GlyphPage::copy_in(const Item& item, const PageRect& to, const ImFontAtlas& baked) {
  for (int row = 0; row < to.h; ++row)
    std::memcpy(pixels_.data() + std::size_t(to.y + row) * std::size_t(width_) + std::size_t(to.x),
                baked.TexPixelsRGBA32 + std::size_t(item.from.y + row) * std::size_t(baked.TexWidth) +
                    std::size_t(item.from.x),
                std::size_t(to.w) * sizeof(std::uint32_t));
}

void GlyphPage::point_atlas_at_page(ImFontAtlas& baked, const std::map<std::pair<int, int>, ImFont*>& faces) const {
  const float tw = float(width_), th = float(height_);
  // As the builder writes them: whole texels over the page's size.
  for_each_glyph(baked, faces, [&](std::pair<int, int> face, ImFontGlyph& g) {
    const auto it = placed_.find({face, unsigned(g.Codepoint)});
    if (it == placed_.end()) return;
    const PageRect& r = it->second;
    g.U0 = float(r.x) / tw;
    g.V0 = float(r.y) / th;
    g.U1 = float(r.x + r.w) / tw;
    g.V1 = float(r.y + r.h) / th;
  });
  baked.TexWidth = width_;
  baked.TexHeight = height_;
  baked.TexUvScale = ImVec2(1.0f / tw, 1.0f / th);
  for (unsigned which : {kWhitePixel, kLines}) {
    ImFontAtlasCustomRect* r = const_cast<ImFontAtlasCustomRect*>(atlas_texels(baked, which));
    const auto it = placed_.find({{kAtlasTexels, 0}, which});
    if (!r || it == placed_.end()) continue;
    r->X = static_cast<unsigned short>(it->second.x);
    r->Y = static_cast<unsigned short>(it->second.y);
    if (which == kWhitePixel) {
      baked.TexUvWhitePixel = ImVec2((float(r->X) + 0.5f) * baked.TexUvScale.x, (float(r->Y) + 0.5f) * baked.TexUvScale.y);
      continue;
    }
    // Each width's row: its solid texels with a clear one each side, read
    // along the row's middle.
    for (unsigned n = 0; n < IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1; ++n) {
      const unsigned pad_left = (r->Width - n) / 2;
      const float u0 = float(r->X + pad_left - 1) * baked.TexUvScale.x;
      const float u1 = float(r->X + pad_left + n + 1) * baked.TexUvScale.x;
      const float v0 = float(r->Y + n) * baked.TexUvScale.y, v1 = float(r->Y + n + 1) * baked.TexUvScale.y;
      const float half_v = (v0 + v1) * 0.5f;
      baked.TexUvLines[n] = ImVec4(u0, half_v, u1, half_v);
    }
  }
}

void GlyphPage::note_change(std::uint64_t generation, PageChange change) {
  changes_.push_back({generation, change});
  if (changes_.size() > kChangesKept) changes_.erase(changes_.begin());
  generation_ = generation;
}

void GlyphPage::take_in(ImFontAtlas& baked, const std::map<std::pair<int, int>, ImFont*>& faces,
                        std::uint64_t generation) {
  if (!baked.TexPixelsRGBA32) {
    unsigned char* p = nullptr;
    int w = 0, h = 0;
    baked.GetTexDataAsRGBA32(&p, &w, &h);
  }
  if (!baked.TexPixelsRGBA32) return;
  std::vector<Item> items = items_of(baked, faces);
  std::vector<const Item*> met;
  if (laid_out_)
    for (const Item& item : items)
      if (!holds(item, baked)) met.push_back(&item);
  std::sort(met.begin(), met.end(), [](const Item* a, const Item* b) {
    return a->from.h != b->from.h ? a->from.h > b->from.h : a->from.w > b->from.w;
  });
  // The glyphs met for the first time go where there is room; where one
  // finds none the page grows taller, every glyph keeping its texels (their
  // corners in the texture's coordinates change, so all of it changed), and
  // a page as tall as it may be is laid out anew for this bake's glyphs.
  bool anew = !laid_out_;
  const int height = height_;
  std::vector<PageRect> to;
  for (const Item* item : met) {
    if (anew) break;
    std::optional<PageRect> r = place(item->from.w, item->from.h);
    while (!r && grow()) r = place(item->from.w, item->from.h);
    if (!r) anew = true;
    else to.push_back(*r);
  }
  // Grown, it keeps room for the glyphs met later.
  if (!anew && height_ != height && page_rows_for(top_) > height_) {
    pixels_.resize(std::size_t(width_) * std::size_t(std::min(kTallest, page_rows_for(top_))), 0);
    height_ = std::min(kTallest, page_rows_for(top_));
  }
  PageRect part;
  if (anew) {
    lay_out_anew(items, baked.TexWidth);
    for (const Item& item : items) copy_in(item, placed_.at(item.key), baked);
  } else {
    for (std::size_t i = 0; i < met.size(); ++i) {
      copy_in(*met[i], to[i], baked);
      placed_[met[i]->key] = to[i];
      part = page_bounds(part, to[i]);
    }
  }
  point_atlas_at_page(baked, faces);
  baked.ClearTexData();  // its pixels are the page's now
  note_change(generation, PageChange{anew || height_ != height, part});
}

PageChange GlyphPage::changed_since(std::uint64_t generation) const {
  PageChange out;
  if (!laid_out_ || generation > generation_) return out;
  if (generation == generation_) return {false, {}};
  if (changes_.empty() || changes_.front().generation > generation + 1) return out;
  out.all = false;
  for (const Change& c : changes_) {
    if (c.generation <= generation) continue;
    if (c.change.all) return {};
    out.part = page_bounds(out.part, c.change.part);
  }
  return out;
}

}  // namespace palvoro::ui_kit
