// The host's font atlas record: what it keeps about the faces baked into
// the toolkit atlas; shared by the host's own sources.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/src/window_jobs.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/glyph_page.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

struct FontAtlas {
  bool loaded = false;  // the kit's fonts were given; else the toolkit's built-in font
  FontDefinitions defs;
  std::map<std::pair<int, int>, ImFont*> baked;  // (family, quarter points)
  // Faces looked up in `baked` lately: for each family the last few sizes
  // asked for, exactly as asked (their bits). A screen turns between a
  // handful of sizes of a family (labels, values, headings). Only baked
  // faces are kept.
  struct RecentFaces {
    static constexpr std::size_t kSizes = 4;
    std::array<std::uint32_t, kSizes> size_bits{};
    std::array<ImFont*, kSizes> fonts{};
    std::uint8_t next = 0;  // the slot taken by the next face met
  };
  std::array<RecentFaces, std::size_t(FontFamily::IconsFill) + 1> recent_faces{};  // by family
  std::set<std::pair<int, int>> wanted;
  std::set<ImWchar> extra;  // characters met that the baked faces lacked
  std::set<ImWchar> tried;  // characters already asked for once
  ImVector<ImWchar> text_ranges, icon_ranges, emoji_ranges;  // what the faces were baked for
  bool dirty = false;
  std::uint64_t generation = 0;  // bumped on every rebuild
  // The texture's texels: each rebuild's glyphs are taken in here, those
  // met before keeping their place.
  GlyphPage page;
  // Texts measured with this atlas's faces, by a hash of face, size and
  // text; the text is kept to tell hashes that collide apart.
  struct TextSize {
    const ImFont* font = nullptr;
    float size = 0;
    std::string text;
    Vec2 extent;
  };
  std::unordered_map<std::uint64_t, TextSize> text_sizes;
  // Texts measured lately, by where their characters lie: most are a
  // label's own string, measured from the same place every frame. Entries
  // point into `text_sizes` and are dropped whenever it is cleared.
  struct RecentText {
    const char* data = nullptr;
    const TextSize* size = nullptr;
  };
  std::array<RecentText, 512> recent_texts{};
  void clear_text_sizes() {
    text_sizes.clear();
    recent_texts.fill({});
  }
  // Texts laid out with these faces, by a hash of their layout; the galley
  // holds its layout to tell hashes that collide apart.
  std::unordered_map<std::uint64_t, std::shared_ptr<const Galley>> galleys;

  // Baking in the background: set, a rebuild that faces or characters met
  // while drawing ask for runs on a thread of its own, the frames meanwhile
  // drawing with the faces there are, and this runs once it is done (it
  // wakes the window's loop, which takes the new atlas in between frames).
  std::function<void()> wake_when_baked;
  struct Bake;
  std::shared_ptr<Bake> baking;  // the rebuild under way, if any
  // Where the rebuilds run behind the window; made with the first one, its
  // answers wake the window through `wake_when_baked`.
  std::shared_ptr<WindowJobs> bake_jobs;
};

// The bytes the fonts take: the glyph page's pixels and the face files the
// atlas holds.
std::uint64_t font_bytes(const Host& host);

// Whether `text` in `font` of `family` may be painted now: an icon whose
// glyph is not baked yet would show the face's fallback, another icon, in
// its place; it is left out of the frame that asks for the bake instead.
bool paintable_now(ImFont* font, FontFamily family, std::string_view text);

}  // namespace palvoro::ui_kit
