/*
 * Loads a colour look, built in or from a file, into a 3D half-float texture and keeps the latest
 * one for later frames. A reference is resolved to a table, the table is packed into texels and
 * uploaded, and the cache holds table and texture together. The block fields are derived
 * separately from the table that the cache returns.
 */
#include "compositor/src/gpu/look_cache.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/src/half.h"
#include "base/src/log_print.h"

namespace palvoro {
namespace lut {

Result<std::shared_ptr<const Lut>> resolve_look(const LutRef& ref, const std::optional<std::filesystem::path>& base) {
  if (const auto* b = ref.as<LutRef::Builtin>()) {
    auto table = builtin_look(b->name);
    if (!table) return fail(fmt::format("no look called {}", b->name), ErrorKind::NotFound);
    return table;
  }
  // A relative path is joined to the base only when one is given; the cache gives none.
  std::filesystem::path path = ref.as<LutRef::File>()->path;
  if (base && path.is_relative()) path = *base / path;
  PV_TRY_ASSIGN(Lut table, read_cube_file(path));
  return std::shared_ptr<const Lut>(std::make_shared<Lut>(std::move(table)));
}

std::vector<std::uint8_t> to_half_texels(const Lut& table) {
  std::vector<std::uint8_t> out(table.entries.size() * 8);
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const Rgb& e = table.entries[i];
    // 0x3C00 is 1.0 as a half float, an opaque alpha. Four halves make the 8 bytes per texel that
    // the upload's row pitch counts on.
    const std::uint16_t h[4] = {half::from_f32(e.r), half::from_f32(e.g), half::from_f32(e.b), 0x3C00};
    std::memcpy(&out[i * 8], h, 8);
  }
  return out;
}

Result<gpu::GpuTexture> create_texture(const gpu::Device& device, const Lut& table) {
  const std::uint32_t n = table.size;
  // The upload describes n rows of n texels in n layers, so the entry count must be exactly the
  // cube: 4913 for size 17.
  if (n < 2 || table.entries.size() != std::size_t(n) * n * n) {
    return fail(fmt::format("a colour table of size {} holds {} entries", n, table.entries.size()),
                ErrorKind::InvalidData);
  }
  gpu::TextureDesc d;
  d.label = "camera lut";
  d.width = d.height = d.depth = n;
  d.dimension = gpu::TextureDimension::D3;
  d.format = gpu::TextureFormat::Rgba16Float;
  d.usage = gpu::texture_usage::kTextureBinding | gpu::texture_usage::kCopyDst;
  PV_TRY_ASSIGN(gpu::Texture t, device.create_texture(d));
  gpu::TextureCopy dst;
  dst.texture = t;
  PV_TRY(device.queue().write_texture(dst, to_half_texels(table), 8 * n, n, n, n));
  return gpu::GpuTexture{t, t.default_view(), n, n, d.format};
}

}  // namespace lut

namespace compositor {

// Without a table the default fields are returned; otherwise the fourth components carry the
// clamped intensity and the table's size.
LookFields look_fields(const Lut* table, float intensity) {
  LookFields f;
  if (!table) return f;
  f.lut_min = {table->domain_min.r, table->domain_min.g, table->domain_min.b, std::clamp(intensity, 0.0f, 1.0f)};
  f.lut_max = {table->domain_max.r, table->domain_max.g, table->domain_max.b, float(table->size)};
  return f;
}

Result<LookCache> LookCache::create(const gpu::Device& device) {
  LookCache c;
  c.device_ = device;
  Lut identity;
  identity.size = 2;
  // Red varies fastest, then green, then blue, matching the texture's x, y and z: entry 1 is (1,
  // 0, 0) and entry 6 is (0, 1, 1). This gives the cache a valid texture before any look is
  // loaded.
  for (int b = 0; b < 2; ++b) {
    for (int g = 0; g < 2; ++g) {
      for (int r = 0; r < 2; ++r) identity.entries.push_back(Rgb{float(r), float(g), float(b)});
    }
  }
  PV_TRY_ASSIGN(c.texture_, lut::create_texture(device, identity));
  return c;
}

std::shared_ptr<const Lut> LookCache::update(const std::optional<LutRef>& ref) {
  if (!ref) return nullptr;
  // A failed load is remembered too: the same reference then returns null without being tried
  // again each frame. Asking for no look leaves the entry alone, so returning to it needs no
  // reload.
  if (asked_ && key_ == ref) return table_;
  asked_ = true;
  key_ = ref;
  ++loads_;
  table_ = nullptr;
  auto loaded = lut::resolve_look(*ref);
  Result<gpu::GpuTexture> tex = loaded ? lut::create_texture(device_, **loaded)
                                       : Result<gpu::GpuTexture>(tl::unexpected(loaded.error()));
  if (!tex) {
    // The old texture stays, unused while the table is none.
    palvoro::log::print("camera look not applied: %s\n", tex.error().to_string().c_str());
    return nullptr;
  }
  // Replaced only once both load and upload have succeeded, so a non-null table always matches the
  // texture.
  texture_ = std::move(*tex);
  table_ = std::move(*loaded);
  return table_;
}

}  // namespace compositor
}  // namespace palvoro
