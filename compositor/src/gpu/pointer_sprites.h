#pragma once
// The pointer's sprite textures: the built-in shapes of each pointer theme
// (colour masks the composite pass paints in the look's colours) and the
// pointer pictures captured with a recording (premultiplied, their own
// colours), each with a full mip chain built once on the processor, and the
// choice between a captured picture and the matching built-in shape.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compositor/src/scene/cursor_shapes.h"
#include "compositor/src/style/cursor.h"
#include "gpu/src/gpu.h"

namespace palvoro::compositor {

struct PointerSprite {
  gpu::GpuTexture texture;  // "cursor", every level down to 1 × 1
  std::string name;         // the captured picture's name; empty for built-in shapes
  ::palvoro::Vec2 size{32, 32};  // design units, double precision
  ::palvoro::Vec2 hotspot;       // design units
  double scale = 1;         // texture pixels per design unit
  bool mask = false;        // colour mask, else a premultiplied picture
  // The uv box of the texels that show (alpha above 0) at the finest level.
  std::array<float, 4> content{0, 0, 1, 1};
};

// Which sprite a frame draws: a built-in shape, or a captured picture
// (none: the default arrow).
struct PointerKey {
  std::optional<int> shape;
  std::optional<std::string> name;
  bool mask = false;
  bool operator==(const PointerKey&) const = default;
};

// One level of a sprite's chain: RGBA bytes, rows top to bottom.
struct SpriteLevel {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

// The chain of a colour mask: level 0 is the bytes as they are, each next
// level the mean of the 2 × 2 texels under it (an odd edge repeats itself),
// down to 1 × 1.
std::vector<SpriteLevel> mask_levels(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);
// The chain of a straight-alpha sRGB picture, averaged in linear
// premultiplied light and stored premultiplied in sRGB bytes.
std::vector<SpriteLevel> picture_levels(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                        std::uint32_t height);

// The uv box (left, top, right, bottom) of a level's texels whose alpha is
// above 0; an empty box at 0 when none is.
std::array<float, 4> content_box(const SpriteLevel& level);

// The built-in shapes of one theme drawn on the processor, each with its
// mip chain, ready to upload (drawn ahead on a warm-up thread).
struct ThemeShapes {
  CursorTheme theme = CursorTheme::Classic;
  struct Shape {
    std::shared_ptr<const cursor_shapes::Sprite> picture;
    std::vector<SpriteLevel> levels;
  };
  std::vector<Shape> shapes;  // by shape number
};
ThemeShapes draw_theme_shapes(CursorTheme theme);

// The choice between a captured picture (`captured_scale` its texture px
// per unit, present when cached) and the built-in shape it maps to.
// `largest_zoom`: the scene's largest zoom level; `pointer_size`: the
// pointer settings' size.
PointerKey choose_pointer_key(VectorCursors mode, const std::optional<std::string>& name,
                              std::optional<double> captured_scale, std::optional<int> mapped_shape,
                              double largest_zoom, double pointer_size);

class PointerSprites {
 public:
  PointerSprites() = default;
  // Files the default arrow and the shapes of the first theme.
  static Result<PointerSprites> create(const gpu::Device& device);

  // The 11 built-in shapes of `theme`, made unless they exist (uploaded
  // from `drawn` when it holds that theme's shapes).
  Status ensure_shapes(CursorTheme theme, const ThemeShapes* drawn = nullptr);
  // A captured picture (straight-alpha sRGB RGBA) under `name` (none: the
  // default arrow); an older sprite of that name is released.
  Status store(const std::optional<std::string>& name, const cursor_shapes::Sprite& picture);
  // Captured picture name → built-in shape, from a recording's pointer pictures.
  void map_name(const std::string& name, int shape) { mapping_[name] = shape; }

  bool has_shapes(CursorTheme theme) const { return shapes_.contains({theme, 0}); }

  PointerKey choose(VectorCursors mode, const std::optional<std::string>& name, double largest_zoom,
                    double pointer_size) const;
  // The sprite of a key; a built-in key needs its theme's shapes made first.
  Result<const PointerSprite*> sprite(CursorTheme theme, const PointerKey& key) const;

  Result<gpu::GpuTexture> create_texture(std::span<const SpriteLevel> levels, gpu::TextureFormat format) const;

 private:
  gpu::Device device_;
  std::map<std::pair<CursorTheme, int>, PointerSprite> shapes_;
  std::map<std::optional<std::string>, PointerSprite> captured_;
  std::map<std::string, int> mapping_;
};

}  // namespace palvoro::compositor
