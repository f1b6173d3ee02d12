#include "app/src/native/glyphs.h"

#include <cmath>
#include <limits>
#include <span>
#include <string_view>
#include <unordered_map>

#include "compositor/src/text/face_probe.h"
#include "ui-kit/src/host/embedded_fonts.h"

namespace palvoro::glyph {

namespace {

struct IconKeyHash {
  std::size_t operator()(const IconKey& k) const {
    return std::hash<std::uint64_t>()((std::uint64_t(k.codepoint) << 33) ^ (std::uint64_t(k.filled) << 32) ^ k.size16);
  }
};

std::span<const unsigned char> embedded(std::string_view name) {
  for (const ui_kit::EmbeddedFont& f : ui_kit::embedded_fonts()) {
    if (std::string_view(f.name) == name) return {f.begin, std::size_t(f.end - f.begin)};
  }
  return {};
}

struct IconCache {
  std::unordered_map<IconKey, std::shared_ptr<const IconMask>, IconKeyHash> masks;
  std::unique_ptr<text::OutlineFace> faces[2];
  bool tried[2] = {false, false};

  text::OutlineFace* face(bool filled) {
    const int i = filled ? 1 : 0;
    if (!tried[i]) {
      tried[i] = true;
      faces[i] = text::OutlineFace::open(embedded(filled ? "phosphor-fill" : "phosphor"));
    }
    return faces[i].get();
  }
};

IconCache& cache() {
  thread_local IconCache c;
  return c;
}

}  // namespace

IconKey icon_key(char32_t codepoint, bool filled, double size_px) {
  const double v = std::round(size_px * 16);
  const std::uint32_t s = !(v > 0) ? 0 : (v >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max() : std::uint32_t(v));
  return IconKey{std::uint32_t(codepoint), filled, s};
}

std::shared_ptr<const IconMask> icon_mask(char32_t codepoint, bool filled, double size_px) {
  IconCache& c = cache();
  const IconKey key = icon_key(codepoint, filled, size_px);
  if (auto it = c.masks.find(key); it != c.masks.end()) return it->second;
  if (c.masks.size() > kIconCacheLimit) c.masks.clear();
  std::shared_ptr<const IconMask> mask;
  if (text::OutlineFace* face = c.face(filled)) {
    const double size = std::isnan(size_px) ? 0.0 : std::max(size_px, 0.0);
    if (auto bitmap = face->render(face->glyph_for(codepoint), size)) {
      auto m = std::make_shared<IconMask>();
      m->width = bitmap->width;
      m->height = bitmap->height;
      m->coverage = std::move(bitmap->coverage);
      mask = std::move(m);
    }
  }
  c.masks.emplace(key, mask);
  return mask;
}

std::size_t icon_cache_size() { return cache().masks.size(); }

}  // namespace palvoro::glyph
