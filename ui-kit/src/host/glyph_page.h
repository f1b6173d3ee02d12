// The font texture the window samples: one page of glyphs where a glyph
// keeps its place from one bake to the next. A bake lays its glyphs out
// anew; taken in, each glyph whose pixels the page holds already is pointed
// at them, and only the glyphs met for the first time are given room and
// copied in, so that the window uploads that room alone and every text
// drawn before draws the same vertices from the same texels. Only when the
// page is full does it grow taller (laid out anew once it is as tall as it
// may be), and then all of it changed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

struct ImFontAtlas;
struct ImFont;

namespace palvoro::ui_kit {

// Whole texels of the page: x, y and the size.
struct PageRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const PageRect&) const = default;
};

// What of the page changed: all of it, or the part (empty for nothing).
struct PageChange {
  bool all = true;
  PageRect part;
};

class GlyphPage {
 public:
  // Takes in a freshly baked atlas, whose faces `faces` names by (family,
  // quarter points); its first face, the toolkit's own, needs no name. The
  // atlas's glyphs, white pixel and line texels are pointed into the page,
  // its own pixels are let go of, and `generation` names what changed.
  void take_in(ImFontAtlas& baked, const std::map<std::pair<int, int>, ImFont*>& faces, std::uint64_t generation);

  const std::uint32_t* pixels() const { return pixels_.data(); }
  int width() const { return width_; }
  int height() const { return height_; }
  std::uint64_t bytes() const { return std::uint64_t(pixels_.size()) * sizeof(std::uint32_t); }
  // The texels changed after `generation`: all when the page was laid out
  // anew since, or that was too long ago to tell.
  PageChange changed_since(std::uint64_t generation) const;

 private:
  // What a glyph is known by across bakes: its face and character (faces
  // of no name and the atlas's own texels by negative families).
  using Key = std::pair<std::pair<int, int>, unsigned>;
  struct Item {
    Key key;
    PageRect from;  // in the baked atlas
  };
  struct Shelf {
    int y = 0, h = 0, x = 0;  // x: where the next glyph goes
  };
  std::vector<Item> items_of(const ImFontAtlas& baked, const std::map<std::pair<int, int>, ImFont*>& faces) const;
  bool holds(const Item& item, const ImFontAtlas& baked) const;
  // Room for w × h texels with a clear texel above and left of it.
  std::optional<PageRect> place(int w, int h);
  // Half as tall again (no more than a page may be); false when it cannot.
  bool grow();
  // A new page for all of `items`, each given its room (sorted tallest first).
  void lay_out_anew(std::vector<Item>& items, int min_width);
  void copy_in(const Item& item, const PageRect& to, const ImFontAtlas& baked);
  void point_atlas_at_page(ImFontAtlas& baked, const std::map<std::pair<int, int>, ImFont*>& faces) const;
  void note_change(std::uint64_t generation, PageChange change);

  std::vector<std::uint32_t> pixels_;
  int width_ = 0, height_ = 0;
  std::vector<Shelf> shelves_;
  int top_ = 0;  // where the next shelf begins
  std::map<Key, PageRect> placed_;
  // What each of the last bakes changed.
  struct Change {
    std::uint64_t generation = 0;
    PageChange change;
  };
  std::vector<Change> changes_;
  std::uint64_t generation_ = 0;
  bool laid_out_ = false;
};

}  // namespace palvoro::ui_kit
