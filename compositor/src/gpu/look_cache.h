#pragma once
// Colour looks on the GPU: a look reference resolved to its table, the
// table as a 3-D half-float texture ("camera lut"), and the per-compositor
// cache that loads a look only when the camera style's reference changes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "compositor/src/looks/lut.h"
#include "compositor/src/style/camera.h"
#include "gpu/src/gpu.h"

namespace palvoro {
namespace lut {

// A built-in look by id, or a .cube file (a relative path joined to `base`
// when one is given).
Result<std::shared_ptr<const Lut>> resolve_look(const LutRef& ref,
                                                const std::optional<std::filesystem::path>& base = std::nullopt);
// The entries as RGBA half floats (8 bytes a texel), alpha 1.
std::vector<std::uint8_t> to_half_texels(const Lut& table);
// The size³ "camera lut" texture of a table (red fastest).
Result<gpu::GpuTexture> create_texture(const gpu::Device& device, const Lut& table);

}  // namespace lut

namespace compositor {

// The camera step's grade fields for a table and a strength: (domain min,
// strength) and (domain max, size); all 0 without a table.
struct LookFields {
  std::array<float, 4> lut_min{};
  std::array<float, 4> lut_max{};
};
LookFields look_fields(const Lut* table, float intensity);

class LookCache {
 public:
  LookCache() = default;
  // Starts with the texture of a 2³ identity table, so that a look
  // texture is always there to bind.
  static Result<LookCache> create(const gpu::Device& device);

  // The table of the frame's reference (none: no grade). A reference is
  // loaded only when it differs from the last one asked for; a load that
  // fails is reported once on standard error and not tried again until the
  // reference changes.
  std::shared_ptr<const Lut> update(const std::optional<LutRef>& ref);

  const gpu::GpuTexture& texture() const { return texture_; }
  std::uint64_t loads() const { return loads_; }

 private:
  gpu::Device device_;
  bool asked_ = false;
  std::optional<LutRef> key_;
  std::shared_ptr<const Lut> table_;
  gpu::GpuTexture texture_;
  std::uint64_t loads_ = 0;
};

}  // namespace compositor
}  // namespace palvoro
