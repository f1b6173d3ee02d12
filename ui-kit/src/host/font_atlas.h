// The host's font atlas record: what it keeps about the faces baked into
// the toolkit atlas; shared by the host's own sources.
#pragma once

#include <imgui.h>

#include <map>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

struct FontAtlas {
  bool loaded = false;  // the kit's fonts were given; else the toolkit's built-in font
  FontDefinitions defs;
  std::map<std::pair<int, int>, ImFont*> baked;  // (family, quarter points)
  // The last face looked up in `baked`; texts of one face come in runs.
  std::pair<int, int> last_key{-1, -1};
  ImFont* last_font = nullptr;
  std::set<std::pair<int, int>> wanted;
  std::set<ImWchar> extra;  // characters met that the baked faces lacked
  std::set<ImWchar> tried;  // characters already asked for once
  ImVector<ImWchar> text_ranges, icon_ranges;
  bool dirty = false;
  std::uint64_t generation = 0;  // bumped on every rebuild
  // Texts measured with this atlas's faces, by a hash of face, size and
  // text; the text is kept to tell hashes that collide apart.
  struct TextSize {
    const ImFont* font = nullptr;
    float size = 0;
    std::string text;
    Vec2 extent;
  };
  std::unordered_map<std::uint64_t, TextSize> text_sizes;
};

// The bytes the fonts take: the atlas pixels and the face files it holds.
std::uint64_t font_bytes(const Host& host);

}  // namespace palvoro::ui_kit
