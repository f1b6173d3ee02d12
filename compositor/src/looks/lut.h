#pragma once
// Colour-look tables: the 3-D table that regrades gamma-encoded RGB, the
// .cube reader and writer, and the built-in looks.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"

namespace palvoro {

struct Rgb {
  float r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Lut {
  // size³ entries; red varies fastest, then green, then blue.
  std::vector<Rgb> entries;
  std::optional<std::string> title;
  std::uint32_t size = 0;
  Rgb domain_min{0, 0, 0};
  Rgb domain_max{1, 1, 1};

  // Trilinear lookup; inputs outside the domain take the edge.
  Rgb sample(Rgb c) const;
  // The lookup mixed with the input by `strength` (clamped to 0..1), each
  // channel clamped to 0..1.
  Rgb apply(Rgb c, float strength) const;
  std::string to_cube() const;
};

namespace lut {

inline constexpr std::uint32_t kMax3dSize = 129;
inline constexpr std::uint32_t kMax1dSize = 65536;
inline constexpr std::uint64_t kMaxFileBytes = 64ull << 20;

Result<Lut> parse_cube(std::string_view text);
Result<Lut> read_cube_file(const std::filesystem::path& path);

struct BuiltinLook {
  const char* id;
  const char* label;
  const char* description;
  Rgb (*function)(Rgb);
};

// The nine looks in their order.
const std::vector<BuiltinLook>& builtin_looks();
const BuiltinLook* find_builtin(std::string_view id);
// The look's 33³ table, built on first use and shared for the life of the
// process; null for an unknown id (ids match exactly).
std::shared_ptr<const Lut> builtin_look(std::string_view id);
// The saturation factor the vivid look gives a linear colour (it spares skin
// and colours that are already saturated).
float vivid_factor(Rgb linear);

}  // namespace lut
}  // namespace palvoro
