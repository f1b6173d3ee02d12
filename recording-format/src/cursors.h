#pragma once
// The recorded pointer images: one PNG per distinct image in the cursor
// images folder, and the cursors file that maps each image's id to its file,
// logical size, hot spot and scale.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro {

struct CursorInfo {
  std::string file;  // the id + ".png", inside the cursor images folder
  double width = 0;  // logical units: pixels / scale
  double height = 0;
  double hotspot_x = 0;
  double hotspot_y = 0;
  double scale = 1;  // image pixels per logical unit, at least 0.1
  // The desktop's name for the pointer ("xterm", "pointer" …) when it has
  // one; written only then.
  std::optional<std::string> name;

  // The entry of an image of `width` x `height` pixels with its hot spot at
  // (hx, hy) pixels, recorded at the display's scale factor.
  static CursorInfo describe(std::string_view id, std::uint32_t width, std::uint32_t height, std::int32_t hx,
                             std::int32_t hy, double display_scale);

  bool operator==(const CursorInfo&) const = default;
};
PV_JSON(CursorInfo);

struct CursorsInfo {
  std::map<std::string, CursorInfo, std::less<>> cursors;  // by id, written in ascending order

  // Replaces the cursors file at `path` atomically. A number that is not
  // finite is written as the nearest finite value, so the file always reads.
  Status write(const std::filesystem::path& path) const;

  bool operator==(const CursorsInfo&) const = default;
};
PV_JSON(CursorsInfo);

// An RGBA image, 8 bits per channel, rows from the top without padding.
struct CursorImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t hotspot_x = 0;
  std::int32_t hotspot_y = 0;
  std::vector<std::uint8_t> rgba;
  std::string name;  // the desktop's name for it; empty when it has none
};

namespace cursors {

// 16 lower-case hex digits: FNV-1a 64 of the pixels followed by the width,
// height and hot spot as little-endian doubles.
std::string image_id(const CursorImage& image);

// The image as a PNG file: RGBA, 8 bits per channel.
Result<std::vector<std::uint8_t>> encode_png(const CursorImage& image);

}  // namespace cursors

// The cursor images of one recording folder while recording: images already
// saved by earlier takes are reused, new ones are saved once, each before its
// entry is in the cursors file.
class CursorStore {
 public:
  // Creates the images folder when missing ("creating <path>"), reads the
  // cursors file (unreadable counts as empty) and writes it back at once.
  static Result<CursorStore> open(const std::filesystem::path& images_folder,
                                  const std::filesystem::path& cursors_file, double display_scale);

  // The image's id; a new image is saved as "<id>.png" and the cursors file
  // rewritten first.
  Result<std::string> add(const CursorImage& image);

  const CursorsInfo& info() const { return info_; }
  double scale() const { return scale_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
  double scale_ = 1;
  CursorsInfo info_;
};

}  // namespace palvoro
