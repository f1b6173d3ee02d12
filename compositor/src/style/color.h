#pragma once
// The colour of every style record and the declaration helpers that all style
// records share.

#include <array>

#include "base/src/json/json.h"

// Declares a style record's reader, writer, `same` comparison (equality where
// a number that is not a number equals the same bits, see style.h) and
// `style_value`, which writes the record straight into a sorted JSON value.
#define PV_STYLE(Type)                      \
  PV_JSON(Type);                            \
  bool same(const Type& a, const Type& b); \
  ::palvoro::json::Value style_value(const Type& v, const ::palvoro::json::WriteOpts& o)

// The same for an enumeration of names.
#define PV_STYLE_ENUM(Type) \
  PV_JSON(Type);            \
  ::palvoro::json::Value style_value(Type v, const ::palvoro::json::WriteOpts& o)

namespace palvoro {

// Four single-precision numbers: sRGB-encoded red, green and blue as
// fractions of full scale, and straight (not premultiplied) alpha. In JSON
// always an array of exactly four numbers; nothing is clamped.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;

  static constexpr Color rgba(float r, float g, float b, float a = 1) { return Color{r, g, b, a}; }
  // A colour from bytes (0..255), as a hexadecimal colour gives them.
  static constexpr Color bytes(int r, int g, int b) {
    return Color{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, 1.0f};
  }
  std::array<float, 4> array() const { return {r, g, b, a}; }

  bool operator==(const Color&) const = default;
};
PV_STYLE(Color);

// Two single-precision numbers, as the inset's origin and a caption position.
using Pair32 = std::array<float, 2>;
// Two double-precision numbers, as the camera bubble's position.
using Pair64 = std::array<double, 2>;

}  // namespace palvoro
