#pragma once
// A drawn PDF page as files: a PNG picture, and a short movie of the page as
// one still frame (what the editor imports as the recording of a deck).

#include <filesystem>

#include "base/src/error.h"
#include "compositor/src/pictures/picture.h"

namespace palvoro::pdf {

// The page picture as a PNG file, written under a hidden name and renamed
// into place.
Status save_page_png(const RgbaPicture& page, const std::filesystem::path& path);

// An H.264 movie at 30 frames a second and 4 Mbit/s that shows the page for
// `seconds` (at least one frame); an odd last column or row is dropped.
// Pages under 16 pixels either way are refused.
Status write_page_movie(const RgbaPicture& page, const std::filesystem::path& path, double seconds);

}  // namespace palvoro::pdf
