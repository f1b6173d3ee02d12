// HEIC and AVIF pictures, as a phone or a camera writes them (encoded here
// by libheif's own encoders): told from their leading bytes, sized from
// their header and decoded.

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstdlib>
#include <string>

#include "base/testing/testing.h"
#include "compositor/src/pictures/codecs.h"
#include "compositor/src/pictures/images.h"

namespace palvoro {
namespace {

// A w × h picture, red on the left half and blue on the right, written as
// `format`; false when this machine's libheif has no encoder for it.
bool write_heif(const std::filesystem::path& path, heif_compression_format format, int w, int h) {
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(ctx, format, &encoder).code != heif_error_Ok) {
    heif_context_free(ctx);
    return false;
  }
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, w, h, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = plane + y * stride + x * 3;
      const bool left = x < w / 2;
      p[0] = left ? 220 : 20;
      p[1] = 20;
      p[2] = left ? 20 : 220;
    }
  heif_image_handle* handle = nullptr;
  bool ok = heif_context_encode_image(ctx, image, encoder, nullptr, &handle).code == heif_error_Ok;
  ok = ok && heif_context_write_to_file(ctx, path.c_str()).code == heif_error_Ok;
  if (handle) heif_image_handle_release(handle);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(ctx);
  return ok;
}

int channel_at(const RgbaPicture& pic, std::uint32_t x, std::uint32_t y, int c) {
  return pic.pixels[(std::size_t(y) * pic.width + x) * 4 + std::size_t(c)];
}

TEST(HeifPictures, HeicAndAvifAreReadLikeEveryOtherPicture) {
  test::TempDir dir{"heif"};
  struct Case {
    const char* file;
    heif_compression_format format;
  } cases[] = {{"phone.heic", heif_compression_HEVC}, {"camera.avif", heif_compression_AV1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = dir.path() / c.file;
    if (!write_heif(path, c.format, 64, 48)) {
      ADD_FAILURE() << "libheif has no encoder for " << c.file << " here";
      continue;
    }
    const std::string bytes = test::read_text(path);
    const auto head = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::min<std::size_t>(bytes.size(), 16));
    EXPECT_EQ(codecs::guess_format(head), codecs::Format::Heif);
    EXPECT_TRUE(images::is_readable_picture(path));
    auto size = images::picture_size(path);
    ASSERT_TRUE(size) << size.error().to_string();
    EXPECT_EQ(*size, (std::pair<std::uint32_t, std::uint32_t>{64, 48}));
    auto pic = images::load_picture(path);
    ASSERT_TRUE(pic) << pic.error().to_string();
    ASSERT_EQ(pic->width, 64u);
    ASSERT_EQ(pic->height, 48u);
    EXPECT_NEAR(channel_at(*pic, 10, 24, 0), 220, 16);
    EXPECT_NEAR(channel_at(*pic, 10, 24, 2), 20, 16);
    EXPECT_NEAR(channel_at(*pic, 54, 24, 0), 20, 16);
    EXPECT_NEAR(channel_at(*pic, 54, 24, 2), 220, 16);
    EXPECT_EQ(channel_at(*pic, 54, 24, 3), 255);
  }
}

// A file that starts like one but is cut short, and one too large for the
// limits, are refused with the reason; nothing is decoded past the limits.
TEST(HeifPictures, CutShortAndOversizedFilesAreRefused) {
  test::TempDir dir{"heif-bad"};
  const auto path = dir.path() / "whole.heic";
  ASSERT_TRUE(write_heif(path, heif_compression_HEVC, 64, 64)) << "libheif has no HEIC encoder here";
  const std::string bytes = test::read_text(path);
  const auto as_span = [](const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  const std::string cut = bytes.substr(0, bytes.size() / 3);
  auto short_one = codecs::decode(codecs::Format::Heif, as_span(cut), {});
  ASSERT_FALSE(short_one);
  EXPECT_EQ(short_one.error().to_string().rfind("HEIF: ", 0), 0u) << short_one.error().to_string();
  codecs::Limits small;
  small.max_width = 32;
  auto too_wide = codecs::decode(codecs::Format::Heif, as_span(bytes), small);
  ASSERT_FALSE(too_wide);
  EXPECT_EQ(too_wide.error().to_string(), "Image size exceeds limit");
}

}  // namespace
}  // namespace palvoro
