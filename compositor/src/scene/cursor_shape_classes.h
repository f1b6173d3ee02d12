#pragma once
// Sorting a cursor picture into a shape class (arrow, pointing hand, text
// beam ...) from a few measures of its opaque pixels.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace palvoro {
struct CursorInfo;
}

namespace palvoro::cursor_shapes {

enum class CursorShapeClass : std::uint8_t {
  Arrow = 0,
  Hand = 1,
  Beam = 2,
  Cross = 3,
  FilledTall = 4,
  FilledSquare = 5,
  Wide = 6,
  Tall = 7,
  DiagonalDown = 8,
  DiagonalUp = 9,
  Colourful = 10,
  Unknown = 255,
};

// 8-bit RGBA pixels, row after row; `pixels` holds width × height × 4 bytes.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> pixels;
};

// The cursor record's width and hot spot, in cursor units, and the name the
// desktop gave the pointer (empty when it gave none).
struct CursorRecord {
  double width = 0;
  double hotspot_x = 0;
  double hotspot_y = 0;
  std::string_view name;
};

struct CursorFeatures {
  double hx = 0;  // hot spot inside the opaque box, 0..1
  double hy = 0;
  double aspect = 0;
  double fill = 0;
  double brightness = 0;
  double colourfulness = 0;
  double diagonal = 0;  // positive: along top-left to bottom-right
  double size = 0;      // drawn width in cursor units
};

// None with fewer than 16 opaque pixels (alpha 128 or more).
std::optional<CursorFeatures> features(const Picture& picture, const CursorRecord& record);
// A pointer the desktop named is of the class its name says; one of the X
// server's own cursor-font pointers is known by its outline and hot spot;
// any other is sorted by the measures of its opaque pixels.
CursorShapeClass classify(const Picture& picture, const CursorRecord& record);

// The class of an X cursor name (the cursor font's "xterm", "hand2" …) or of
// a freedesktop cursor theme name ("text", "pointer", "ns-resize" …); none
// for a name that says no shape the classes know.
std::optional<CursorShapeClass> class_of_name(std::string_view name);
// The class of a pointer of the X server's cursor font, told by its opaque
// pixels and hot spot (its colours are the program's); none for any other
// picture.
std::optional<CursorShapeClass> class_of_cursor_font_picture(const Picture& picture, const CursorRecord& record);

// Decodes a PNG cursor image and classifies it; Unknown when it cannot be read.
CursorShapeClass classify_file(const std::filesystem::path& path, const CursorRecord& record);

}  // namespace palvoro::cursor_shapes
