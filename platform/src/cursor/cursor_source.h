#pragma once
// The pointer's current picture with its hot spot; the serial number tells
// shapes apart without reading their pixels.
//
// On Linux: XFixes cursor images.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::cursor {

struct CursorShape {
  std::uint64_t serial = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t hotspot_x = 0;
  std::int32_t hotspot_y = 0;
  // Where the pointer was on the desktop (physical pixels) when the shape was
  // read: the hot spot lies there.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha, rows from the top
  // The name the pointer was loaded by ("xterm", "pointer" …), when the
  // program's toolkit gave it one.
  std::string name;
};

class CursorSource {
 public:
  virtual ~CursorSource() = default;
  static Result<std::unique_ptr<CursorSource>> open();
  // The serial of the current shape; nothing while the pointer is hidden.
  virtual Result<std::optional<std::uint64_t>> current_serial() = 0;
  // The current shape with its pixels and the pointer's position.
  virtual Result<CursorShape> current_shape() = 0;
};

}  // namespace palvoro::platform::cursor
