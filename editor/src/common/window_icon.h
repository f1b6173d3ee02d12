#pragma once
// The windows' icon: a 256 by 256 RGBA picture decoded once per process from
// the PNG embedded in the program, shared by every window that shows it.

#include <cstdint>
#include <memory>
#include <vector>

namespace palvoro::app_icon {

struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // top-down rows
};

// Never null; an icon that could not be decoded is empty (0 by 0).
std::shared_ptr<const Icon> shared();

}  // namespace palvoro::app_icon
