#pragma once
// Masks: blur, pixelate, redact or highlight boxes over the recording for a
// stretch of recording time. Rectangles are fractions of the frame.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/src/json/json.h"

namespace palvoro {

struct MaskRect {
  double x = 0.35;
  double y = 0.45;
  double width = 0.3;
  double height = 0.1;

  // Finite, inside the unit square, at least 0.005 on each side; a negative
  // width or height flips the rectangle.
  static MaskRect normalized(MaskRect r);
  static MaskRect make(double x, double y, double width, double height);
  // A box of w x h pixels centred in a frame of the given pixel size.
  static MaskRect centered(double w, double h, double frame_w, double frame_h);
  // Shifted and kept inside the frame, size unchanged.
  static MaskRect moved_by(MaskRect r, double dx, double dy);

  bool operator==(const MaskRect&) const = default;
};
PV_JSON(MaskRect);

// Up to seven further rectangles; slots past `count` take no part in
// equality, writing or drawing.
struct MoreRects {
  static constexpr std::size_t kCapacity = 7;
  std::array<MaskRect, kCapacity> slots{};
  std::size_t count = 0;

  bool operator==(const MoreRects& o) const;
};
PV_JSON(MoreRects);

enum class MaskKind : std::uint8_t { Blur, Pixelate, Redact, Highlight };
PV_JSON(MaskKind);

struct Mask {
  std::uint64_t id = 0;
  double source_start_ms = 0;
  double source_end_ms = 0;
  MaskKind kind = MaskKind::Blur;
  MaskRect rect;
  double blur = 32.0;
  double highlight_opacity = 0.5;
  bool disabled = false;
  MoreRects more_rects;

  // Main rectangle, then the extra ones.
  static std::vector<MaskRect> rects(const Mask& m);
  // Index 0: the main rectangle; k >= 1: extra rectangle k, when present.
  static std::optional<MaskRect> rect_at(const Mask& m, std::size_t index);
  // A rectangle beside the last one for a new extra rectangle.
  static MaskRect next_rect(const Mask& m);

  bool operator==(const Mask&) const = default;
};
PV_JSON(Mask);

namespace masks {

std::vector<Mask> normalized(std::vector<Mask> list);
Mask new_mask(std::uint64_t id, std::span<const Mask> list, MaskKind kind, double start_ms, double end_ms, MaskRect fallback);
std::vector<Mask> upsert(std::span<const Mask> list, const Mask& mask);
std::vector<Mask> set_rect(std::span<const Mask> list, std::uint64_t id, MaskRect rect);
std::vector<Mask> set_rect_at(std::span<const Mask> list, std::uint64_t id, std::size_t index, MaskRect rect);
std::vector<Mask> add_rect(std::span<const Mask> list, std::uint64_t id, MaskRect rect);
std::vector<Mask> remove_rect(std::span<const Mask> list, std::uint64_t id, std::size_t index);
std::vector<Mask> set_span(std::span<const Mask> list, std::uint64_t id, double start_ms, double end_ms);
std::vector<Mask> split_at(std::span<const Mask> list, std::uint64_t id, double at_ms, std::uint64_t new_id);
std::vector<Mask> set_kind(std::span<const Mask> list, std::uint64_t id, MaskKind kind);
std::vector<Mask> set_blur(std::span<const Mask> list, std::uint64_t id, double value);
std::vector<Mask> set_opacity(std::span<const Mask> list, std::uint64_t id, double value);
std::vector<Mask> set_highlight_opacity(std::span<const Mask> list, double value);
std::vector<Mask> set_all_disabled(std::span<const Mask> list, bool disabled);
std::vector<Mask> toggle_disabled(std::span<const Mask> list, std::uint64_t id);

}  // namespace masks
}  // namespace palvoro
