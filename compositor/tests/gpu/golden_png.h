#pragma once
// A drawn frame (BGRA) written as a PNG into PALVORO_GOLDEN_DIR when that is
// set, so a person can look at what a test drew; nothing happens otherwise.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/fsutil.h"
#include "recording-format/src/cursors.h"

namespace palvoro::test {

inline void write_golden_bgra(const std::string& name, std::uint32_t width, std::uint32_t height,
                              const std::vector<std::uint8_t>& bgra) {
  const char* dir = std::getenv("PALVORO_GOLDEN_DIR");
  if (!dir) return;
  CursorImage img;
  img.width = width;
  img.height = height;
  img.rgba = bgra;
  for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) std::swap(img.rgba[i], img.rgba[i + 2]);
  auto png = cursors::encode_png(img);
  ASSERT_TRUE(png);
  ASSERT_TRUE(fsutil::write_atomic(std::filesystem::path(dir) / name,
                                   std::string_view(reinterpret_cast<const char*>(png->data()), png->size())));
}

}  // namespace palvoro::test
