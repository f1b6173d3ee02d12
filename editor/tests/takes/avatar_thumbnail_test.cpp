// The avatar list's thumbnails: the square cut out of landscape, portrait
// and square pictures (portraits keep their upper part), the result always
// 160 × 160 showing only that square, and bytes that are no picture refused.

#include <gtest/gtest.h>

#include "compositor/src/export/stills.h"
#include "editor/src/takes/avatar_thumbnail.h"

namespace palvoro::avatar_picker {
namespace {

// A w × h PNG that is green inside `inner` and red outside it.
std::vector<std::uint8_t> framed_png(std::uint32_t w, std::uint32_t h, Square inner) {
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool in = x >= inner.left && x < inner.left + inner.side && y >= inner.top && y < inner.top + inner.side;
      std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
      p[0] = in ? 0 : 255;
      p[1] = in ? 255 : 0;
      p[2] = 0;
      p[3] = 255;
    }
  auto png = exporting::encode_png(rgba, w, h);
  EXPECT_TRUE(png);
  return png ? *png : std::vector<std::uint8_t>{};
}

TEST(AvatarThumbnail, TheSquareIsCutFromTheCentreAndPortraitsKeepTheirTop) {
  struct Case {
    std::uint32_t w, h;
    Square square;
  } cases[] = {
      {400, 300, {50, 0, 300}},
      {300, 500, {0, 40, 300}},
      {160, 160, {0, 0, 160}},
      {1, 9, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thumbnail_square(c.w, c.h), c.square) << c.w << "x" << c.h;
    auto thumb = make_thumbnail(framed_png(c.w, c.h, c.square));
    ASSERT_TRUE(thumb) << thumb.error().to_string();
    ASSERT_EQ(thumb->size(), std::size_t(kThumbnailSide) * kThumbnailSide * 4);
    // Only the green square is left, to its very edges.
    for (std::size_t i : {std::size_t(0), std::size_t(kThumbnailSide - 1), thumb->size() / 4 - 1,
                          thumb->size() / 8 + kThumbnailSide / 2}) {
      EXPECT_EQ((*thumb)[i * 4], 0) << c.w << "x" << c.h << " pixel " << i;
      EXPECT_EQ((*thumb)[i * 4 + 1], 255) << c.w << "x" << c.h << " pixel " << i;
    }
  }
}

TEST(AvatarThumbnail, BytesThatAreNoPictureAreRefused) {
  const std::vector<std::uint8_t> html = {'<', 'h', 't', 'm', 'l', '>', 'n', 'o'};
  EXPECT_FALSE(make_thumbnail(html));
  EXPECT_FALSE(make_thumbnail({}));
  std::vector<std::uint8_t> cut = framed_png(40, 30, {5, 0, 30});
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(make_thumbnail(cut)) << "a download that broke off";
}

}  // namespace
}  // namespace palvoro::avatar_picker
