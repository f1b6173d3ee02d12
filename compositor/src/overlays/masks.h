#pragma once
// Masks over the recorded screen: which show at an output time and how
// strongly (fades outside sensitive spans, inside highlight spans, glides
// between masks that follow each other), the 128-item limit that keeps every
// sensitive rectangle covered, and the GPU record the mask pass reads.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "compositor/src/scene/scene.h"
#include "compositor/src/style/overlays.h"

namespace palvoro {

struct MaskFrameItem {
  std::array<double, 4> rect{};  // x, y, width, height in content fractions
  double opacity = 0;
  double amount = 0;  // blur strength or pixel cell, reference px
  double dim = 0;
  MaskKind kind = MaskKind::Blur;
  double radius = -1;  // own corner radius (reference px) for extra masks; < 0: the style's
  bool operator==(const MaskFrameItem&) const = default;
};

// GPU layout (std140 and WGSL agree here): 48 bytes an item.
struct MaskItemGpu {
  float rect[4];    // x0, y0, x1, y1 in content px
  float params[4];  // kind, opacity, corner radius (content px), amount
  float color[4];   // redact fill (linear); pixelate: x = pyramid level
};
static_assert(sizeof(MaskItemGpu) == 48);

inline constexpr std::size_t kMaxMaskItems = 128;

struct MaskUniforms {
  float size[2];
  std::uint32_t count;
  float aa;
  float feather;
  float pad[3];
  MaskItemGpu items[kMaxMaskItems];
};
static_assert(sizeof(MaskUniforms) == 6176);

namespace masks {

// A spotlight mask of a callout in `held` shows fully over the callout's
// span, without its fades.
std::vector<MaskFrameItem> visible_at(std::span<const PlacedMask> spans, const MaskStyle& style, double t,
                                      const HeldItems* held = nullptr);
std::vector<MaskFrameItem> limit(std::vector<MaskFrameItem> items, std::size_t max = kMaxMaskItems);
// `scale`: content px per reference px; (W, H): the screen frame in px.
MaskUniforms encode(std::span<const MaskFrameItem> items, const MaskStyle& style, double scale, double W, double H);

}  // namespace masks
}  // namespace palvoro
