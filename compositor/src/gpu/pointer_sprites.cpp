/*
 * Turns RGBA pictures into full mip chains on the processor, uploads them as textures and resolves
 * which one a frame draws. Bytes pass through `read_level` into floats, `chain` halves and encodes
 * them level by level, and `create_texture` writes the levels to the device. Built-in shapes are
 * cached by theme and shape number, captured pictures by name, with no name standing for the
 * default arrow. `choose` yields a key and `sprite` looks it up; a shape key is found only after
 * `ensure_shapes` ran for its theme, which `create` does for the classic theme alone.
 */
#include "compositor/src/gpu/pointer_sprites.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <vector>

#include "base/src/cores.h"
#include "base/src/fork_join.h"

namespace palvoro::compositor {

namespace {

using Level = std::vector<std::array<float, 4>>;

// The next level of a chain: the mean of the 2 × 2 texels under each texel,
// rows and columns past the last clamped to the last.
Level halve(const Level& src, std::uint32_t w, std::uint32_t h, std::uint32_t nw, std::uint32_t nh) {
  Level out(std::size_t(nw) * nh);
  for (std::uint32_t y = 0; y < nh; ++y) {
    for (std::uint32_t x = 0; x < nw; ++x) {
      std::array<float, 4> sum{};
      for (std::uint32_t dy = 0; dy < 2; ++dy) {
        for (std::uint32_t dx = 0; dx < 2; ++dx) {
          // A side already 1 texel long stays 1, so both taps along it clamp to index 0 and count
          // that texel twice. A 1 × 8 level thus halves to 1 × 4, and every sum still holds four
          // samples, which is why the division by 4 below is right everywhere.
          std::uint32_t sx = std::min(2 * x + dx, w - 1), sy = std::min(2 * y + dy, h - 1);
          const auto& t = src[std::size_t(sy) * w + sx];
          for (int c = 0; c < 4; ++c) sum[c] += t[c];
        }
      }
      for (int c = 0; c < 4; ++c) out[std::size_t(y) * nw + x][c] = sum[c] / 4;
    }
  }
  return out;
}

// The clamp must come before the cast, as converting a float outside the byte's range is
// undefined. 0.5 gives 127.5, which rounds to 128.
std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f)); }

// The sRGB curve to linear light, straight near black and a power above: 0.5 decodes to about
// 0.214.
float srgb_decode(float e) { return e <= 0.04045f ? e / 12.92f : std::pow((e + 0.055f) / 1.055f, 2.4f); }
// The inverse of `srgb_decode`, with its input first limited to 0..1.
float srgb_encode(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
}

// Keeps the working level in floats and encodes only a copy, so the rounding to bytes in one level
// does not add up in the next. Callers rule out a zero side, for which `w - 1` in `halve` would
// wrap around.
template <class Encode>
std::vector<SpriteLevel> chain(Level level, std::uint32_t w, std::uint32_t h, Encode encode) {
  std::vector<SpriteLevel> out;
  for (;;) {
    SpriteLevel l{std::vector<std::uint8_t>(level.size() * 4), w, h};
    for (std::size_t i = 0; i < level.size(); ++i) {
      auto b = encode(level[i]);
      std::copy(b.begin(), b.end(), l.rgba.begin() + std::ptrdiff_t(i * 4));
    }
    out.push_back(std::move(l));
    // Tested after the push, so a 1 × 1 picture still gives one level. A 32 × 8 one gives six: 32
    // × 8, 16 × 4, 8 × 2, 4 × 1, 2 × 1 and 1 × 1.
    if (w == 1 && h == 1) break;
    std::uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
    level = halve(level, w, h, nw, nh);
    w = nw;
    h = nh;
  }
  return out;
}

// Picture colours are made linear and multiplied by alpha before averaging, so that transparent
// texels add no colour to their neighbours. Mask channels are kept as they are.
Level read_level(std::span<const std::uint8_t> rgba, std::uint32_t w, std::uint32_t h, bool picture) {
  Level l(std::size_t(w) * h);
  for (std::size_t i = 0; i < l.size(); ++i) {
    float a = rgba[i * 4 + 3] / 255.0f;
    for (int c = 0; c < 3; ++c) {
      float v = rgba[i * 4 + std::size_t(c)] / 255.0f;
      l[i][c] = picture ? srgb_decode(v) * a : v;
    }
    l[i][3] = a;
  }
  return l;
}

}  // namespace

std::vector<SpriteLevel> mask_levels(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  // A zero side or too few bytes gives an empty chain, which `create_texture` then refuses;
  // surplus bytes are ignored.
  if (width == 0 || height == 0 || rgba.size() < std::size_t(width) * height * 4) return {};
  return chain(read_level(rgba, width, height, false), width, height, [](const std::array<float, 4>& t) {
    return std::array<std::uint8_t, 4>{to_byte(t[0]), to_byte(t[1]), to_byte(t[2]), to_byte(t[3])};
  });
}

std::vector<SpriteLevel> picture_levels(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                        std::uint32_t height) {
  if (width == 0 || height == 0 || rgba.size() < std::size_t(width) * height * 4) return {};
  // Alpha is not on the sRGB curve, so it alone skips the encoding. Colour is encoded after the
  // multiplication, so sampling an sRGB texture gives linear premultiplied values back.
  return chain(read_level(rgba, width, height, true), width, height, [](const std::array<float, 4>& t) {
    return std::array<std::uint8_t, 4>{to_byte(srgb_encode(t[0])), to_byte(srgb_encode(t[1])),
                                       to_byte(srgb_encode(t[2])), to_byte(t[3])};
  });
}

// The mode counts only when there is a real choice: without a cached picture the result is shape
// 0, and without a mapped shape it is the picture.
PointerKey choose_pointer_key(VectorCursors mode, const std::optional<std::string>& name,
                              std::optional<double> captured_scale, std::optional<int> mapped_shape,
                              double largest_zoom, double pointer_size) {
  const PointerKey arrow{0, std::nullopt, true};
  if (!name || !captured_scale) return arrow;
  const PointerKey picture{std::nullopt, name, false};
  if (!mapped_shape) return picture;
  const PointerKey shape{*mapped_shape, std::nullopt, true};
  switch (mode) {
    case VectorCursors::Never: return picture;
    case VectorCursors::Always: return shape;
    case VectorCursors::WhenLowRes: {
      const double k = std::max(largest_zoom, 1.0);
      // The picture loses when it has under three quarters of the pixels the largest zoom asks
      // for. With size 32 and zoom 2 the limit is 1.5, so a scale of 1 takes the shape and a scale
      // of 2 keeps the picture.
      return *captured_scale < pointer_size / 32.0 * k * 0.75 ? shape : picture;
    }
  }
  return picture;
}

Result<PointerSprites> PointerSprites::create(const gpu::Device& device) {
  PointerSprites s;
  // Set before the two calls below, which create their textures on this device.
  s.device_ = device;
  PV_TRY(s.ensure_shapes(CursorTheme::Classic));
  // The default arrow as a captured picture: the classic arrow in its own colours.
  PV_TRY(s.store(std::nullopt, cursor_shapes::themed_sprite(CursorTheme::Classic, cursor_shapes::Shape::Arrow, 2)));
  return s;
}

Result<gpu::GpuTexture> PointerSprites::create_texture(std::span<const SpriteLevel> levels,
                                                       gpu::TextureFormat format) const {
  if (levels.empty()) return fail("a pointer sprite without a picture", ErrorKind::InvalidData);
  gpu::TextureDesc d;
  d.label = "cursor";
  d.width = levels[0].width;
  d.height = levels[0].height;
  // The level count and the base size come from the chain itself, so `levels` must run from the
  // finest down, each side halved.
  d.mip_levels = static_cast<std::uint32_t>(levels.size());
  d.format = format;
  d.usage = gpu::texture_usage::kCopyDst | gpu::texture_usage::kTextureBinding;
  PV_TRY_ASSIGN(gpu::Texture t, device_.create_texture(d));
  for (std::uint32_t l = 0; l < levels.size(); ++l) {
    gpu::TextureCopy dst;
    dst.texture = t;
    dst.level = l;
    // Rows are tightly packed at four bytes a texel, so the row pitch follows each level's own
    // width.
    PV_TRY(device_.queue().write_texture(dst, levels[l].rgba, levels[l].width * 4, levels[l].width, levels[l].height));
  }
  PV_TRY_ASSIGN(gpu::TextureView view, t.create_view(gpu::ViewDesc{}));
  return gpu::GpuTexture{t, view, d.width, d.height, format};
}

ThemeShapes draw_theme_shapes(CursorTheme theme) {
  ThemeShapes out;
  out.theme = theme;
  // Sized before the threads start: each of them then writes only its own slot, with no lock and
  // no reallocation.
  out.shapes.resize(std::size_t(cursor_shapes::kShapeCount));
  // A shape takes some tens of milliseconds of one core and the first frame
  // showing the pointer waits for all of them, so a few threads share them.
  const std::size_t shapes = std::size_t(cursor_shapes::kShapeCount);
  fork_join("pointer shapes", shapes, std::max(usable_cores() / 2, 1u), [&](std::size_t i) {
    auto shape = cursor_shapes::shape_sprite(theme, static_cast<cursor_shapes::Shape>(i));
    const cursor_shapes::Sprite& p = *shape;
    std::vector<SpriteLevel> levels =
        p.mask ? mask_levels(p.rgba, p.width, p.height) : picture_levels(p.rgba, p.width, p.height);
    out.shapes[i] = {std::move(shape), std::move(levels)};
  });
  return out;
}

std::array<float, 4> content_box(const SpriteLevel& level) {
  // The box starts inside out, so a level with no visible texel leaves it that way and is caught
  // by the test after the loops.
  std::uint32_t x0 = level.width, y0 = level.height, x1 = 0, y1 = 0;
  for (std::uint32_t y = 0; y < level.height; ++y) {
    for (std::uint32_t x = 0; x < level.width; ++x) {
      const std::size_t at = (std::size_t{y} * level.width + x) * 4 + 3;
      if (at >= level.rgba.size() || level.rgba[at] == 0) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y);
      // Right and bottom lie one past the last visible texel. Visible columns 4 to 11 of a 32 wide
      // level give 4/32 = 0.125 to 12/32 = 0.375.
      x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    }
  }
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  const float w = float(level.width), h = float(level.height);
  return {float(x0) / w, float(y0) / h, float(x1) / w, float(y1) / h};
}

Status PointerSprites::ensure_shapes(CursorTheme theme, const ThemeShapes* drawn) {
  if (shapes_.contains({theme, 0})) return ok();
  ThemeShapes here;
  // Shapes of another theme or an incomplete set are not used; the theme is drawn here instead.
  // `here` is declared outside this block because `drawn` points to it in the loop below.
  if (!drawn || drawn->theme != theme || drawn->shapes.size() != std::size_t(cursor_shapes::kShapeCount)) {
    here = draw_theme_shapes(theme);
    drawn = &here;
  }
  for (int i = 0; i < cursor_shapes::kShapeCount; ++i) {
    const ThemeShapes::Shape& shape = drawn->shapes[std::size_t(i)];
    const cursor_shapes::Sprite& p = *shape.picture;
    // Mask bytes must reach the shader as stored, while picture bytes are sRGB and are decoded
    // when sampled.
    PV_TRY_ASSIGN(gpu::GpuTexture tex, create_texture(shape.levels, p.mask ? gpu::TextureFormat::Rgba8Unorm
                                                                           : gpu::TextureFormat::Rgba8UnormSrgb));
    shapes_[{theme, i}] = PointerSprite{std::move(tex), "", p.size, p.hotspot, p.scale, p.mask, content_box(shape.levels[0])};
  }
  return ok();
}

Status PointerSprites::store(const std::optional<std::string>& name, const cursor_shapes::Sprite& picture) {
  // A picture with too few bytes gives no levels, and the upload fails before the map is touched,
  // so an older sprite of that name stays.
  const std::vector<SpriteLevel> levels = picture_levels(picture.rgba, picture.width, picture.height);
  PV_TRY_ASSIGN(gpu::GpuTexture tex, create_texture(levels, gpu::TextureFormat::Rgba8UnormSrgb));
  captured_[name] = PointerSprite{std::move(tex), name.value_or(""), picture.size,   picture.hotspot,
                                  picture.scale,  false,             levels.empty() ? std::array<float, 4>{0, 0, 1, 1}
                                                                                    : content_box(levels[0])};
  return ok();
}

PointerKey PointerSprites::choose(VectorCursors mode, const std::optional<std::string>& name, double largest_zoom,
                                  double pointer_size) const {
  // Both stay unset for an unknown name, which `choose_pointer_key` answers with the arrow shape.
  std::optional<double> scale;
  std::optional<int> mapped;
  if (name) {
    if (auto it = captured_.find(name); it != captured_.end()) scale = it->second.scale;
    if (auto it = mapping_.find(*name); it != mapping_.end()) mapped = it->second;
  }
  return choose_pointer_key(mode, name, scale, mapped, largest_zoom, pointer_size);
}

// The pointer leads into the map, where sprites filed later under other keys do not move it.
Result<const PointerSprite*> PointerSprites::sprite(CursorTheme theme, const PointerKey& key) const {
  if (key.shape) {
    auto it = shapes_.find({theme, *key.shape});
    if (it == shapes_.end()) return fail(fmt::format("no pointer shape {} of theme {}", *key.shape, int(theme)));
    return &it->second;
  }
  // A key with neither shape nor name finds the default arrow that `create` stored.
  auto it = captured_.find(key.name);
  if (it == captured_.end()) return fail(fmt::format("no pointer picture \"{}\"", key.name.value_or("")));
  return &it->second;
}

}  // namespace palvoro::compositor
