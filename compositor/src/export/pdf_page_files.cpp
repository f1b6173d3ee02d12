#include "compositor/src/export/pdf_page_files.h"

#include <cmath>
#include <vector>

#include "base/src/fsutil.h"
#include "compositor/src/export/stills.h"
#include "media/src/movie_writer.h"

namespace palvoro::pdf {

Status save_page_png(const RgbaPicture& page, const std::filesystem::path& path) {
  PV_TRY_ASSIGN(std::vector<std::uint8_t> png, exporting::encode_png(page.pixels, page.width, page.height));
  return fsutil::write_atomic(path, std::span<const std::uint8_t>(png));
}

Status write_page_movie(const RgbaPicture& page, const std::filesystem::path& path, double seconds) {
  if (page.width < 16 || page.height < 16) return fail("the page is too small", ErrorKind::InvalidInput);
  if (page.pixels.size() < page.byte_size()) return fail("a picture of the wrong size", ErrorKind::InvalidInput);
  const std::uint32_t w = page.width & ~1u, h = page.height & ~1u;
  std::vector<std::uint8_t> bgra(std::size_t(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* src = page.pixels.data() + std::size_t(y) * page.width * 4;
    std::uint8_t* dst = bgra.data() + std::size_t(y) * w * 4;
    for (std::uint32_t x = 0; x < w; ++x) {
      dst[4 * x] = src[4 * x + 2];
      dst[4 * x + 1] = src[4 * x + 1];
      dst[4 * x + 2] = src[4 * x];
      dst[4 * x + 3] = 255;
    }
  }
  MovieSettings settings;
  settings.path = path;
  settings.rate = RateControl::mean_bitrate(4'000'000);
  settings.width = w;
  settings.height = h;
  settings.frame_rate = 30;
  settings.codec = VideoCodec::H264;
  PV_TRY_ASSIGN(MovieWriter writer, MovieWriter::start(settings));
  const double n = std::round(seconds * 30);
  const std::uint64_t frames = !(n >= 1) ? 1 : n >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(n);
  for (std::uint64_t i = 0; i < frames; ++i) {
    // A failed push drops the writer, which writes no movie.
    PV_TRY(writer.push_frame(bgra));
  }
  return writer.finish();
}

}  // namespace palvoro::pdf
