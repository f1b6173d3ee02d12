#pragma once
// The picture reader: a picture file, or picture bytes held in memory, into
// one upright RGBA picture. Six formats are decoded by the built-in codecs;
// every other file goes to the fallback decoder, which also converts embedded
// colour profiles to sRGB and caps the longer side at 8192. Files named .svg
// are rendered by the logo loader at 4096.

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>
#include <variant>

#include "base/src/error.h"
#include "compositor/src/pictures/picture.h"

namespace palvoro::images {

// What the fallback decoder reads: a file, or a whole picture file in memory.
struct PathSource {
  std::filesystem::path path;
};
struct BytesSource {
  std::span<const std::uint8_t> bytes;
};
using PictureSource = std::variant<PathSource, BytesSource>;

Result<RgbaPicture> load_picture(const std::filesystem::path& path);

// Whether the path names a picture that the reader accepts; never an error.
// The six built-in formats answer true from their signature alone.
bool is_readable_picture(const std::filesystem::path& path);

// The displayed size (after orientation), from the header where it can.
Result<std::pair<std::uint32_t, std::uint32_t>> picture_size(const std::filesystem::path& path);

// The fallback for every format the built-in codecs do not claim: the wider
// codec set, colour profiles converted to sRGB, the longer side capped at 8192.
Result<RgbaPicture> decode_with_fallback(const PictureSource& source);

// True when the extension is `ext` with ASCII case folded.
bool has_extension(const std::filesystem::path& path, std::string_view ext);

}  // namespace palvoro::images
