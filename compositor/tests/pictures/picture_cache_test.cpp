/*
 * Writes small generated pictures into a temporary directory and asks a CardContext for them by
 * path, checking what comes back and how many bytes are held. Each test has its own context, so no
 * cached picture, failure or text scale carries over. Expected byte counts follow from the
 * dimensions, at four bytes per pixel.
 */
#include "compositor/src/pictures/picture_cache.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/tests/pictures/picture_files.h"

namespace palvoro {
namespace {

namespace pf = test::pictures;

class PictureCache : public test::TempDirTest {};

TEST_F(PictureCache, HitsShareOnePictureAndAChangedFileReloads) {
  CardContext ctx;
  test::write_text(path("a.png"), pf::png(pf::gradient(10, 5)));
  const SharedPicture first = ctx.picture_full_size(path("a.png"));
  ASSERT_TRUE(first);
  EXPECT_EQ(ctx.picture_full_size(path("a.png")), first);  // the same shared picture
  EXPECT_EQ(ctx.cached_bytes(), 10u * 5 * 4);
  // A new modification time loads again.
  test::write_text(path("a.png"), pf::png(pf::gradient(20, 5)));
  // Without this push, two quick writes could carry the same modification time and the change
  // might go unnoticed.
  std::filesystem::last_write_time(path("a.png"), std::filesystem::last_write_time(path("a.png")) + std::chrono::seconds(5));
  const SharedPicture second = ctx.picture_full_size(path("a.png"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->width, 20u);
}

TEST_F(PictureCache, FailuresAreCachedUntilTheFileAppears) {
  CardContext ctx;
  EXPECT_FALSE(ctx.picture_full_size(path("late.png")));
  EXPECT_FALSE(ctx.picture_full_size(path("late.png")));
  test::write_text(path("late.png"), pf::png(pf::gradient(4, 4)));
  EXPECT_TRUE(ctx.picture_full_size(path("late.png")));
}

TEST_F(PictureCache, BigPicturesAreStoredAt3200AndSizesComeInSteps) {
  CardContext ctx;
  test::write_text(path("big.png"), pf::png(pf::gradient(6000, 40)));
  const SharedPicture big = ctx.picture_full_size(path("big.png"));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 3200u);
  EXPECT_EQ(big->height, 21u);  // 21.33 rounded
  // Sized requests go through the logo rules: the longer side is the step.
  test::write_text(path("logo.svg"),
                   R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)");
  EXPECT_EQ(ctx.sized_picture(path("logo.svg"), 100)->width, 128u);
  // Requests are rounded up to a step: 100 gives 128, and even 1 gives 64.
  EXPECT_EQ(ctx.sized_picture(path("logo.svg"), 1)->width, 64u);
  EXPECT_EQ(ctx.sized_picture(path("logo.svg"), 5000)->width, 3200u);  // 4096, stored at 3200
}

TEST_F(PictureCache, TextScaleMemoryEmptiesWholePastItsLimit) {
  CardContext ctx;
  EXPECT_EQ(ctx.text_scale(1), 1.0f);
  // The inclusive bound stores 4097 entries, keys 0 to 4096. Key 7 is still there afterwards,
  // because the memory is emptied only when the next store finds it over the limit.
  for (std::uint64_t k = 0; k <= 4096; ++k) ctx.store_text_scale(k, 0.5f);
  EXPECT_EQ(ctx.text_scale(7), 0.5f);
  ctx.store_text_scale(99999, 0.25f);  // 4097 entries: emptied first
  EXPECT_EQ(ctx.text_scale(7), 1.0f);
  EXPECT_EQ(ctx.text_scale(99999), 0.25f);
}

TEST_F(PictureCache, WarmUpRequestsTheFirstOfEachCollection) {
  test::write_text(path("a.png"), pf::png(pf::gradient(8, 8)));
  test::write_text(path("b.png"), pf::png(pf::gradient(4, 4)));
  auto ctx = cards::warm_up({{path("a.png"), true}, {path("missing.png"), false}}, {path("b.png")});
  // The two files that exist add 256 and 64 bytes, 320 together. The missing one adds nothing and
  // does not keep the others from loading.
  EXPECT_EQ(ctx->cached_bytes(), 8u * 8 * 4 + 4 * 4 * 4);
}

}  // namespace
}  // namespace palvoro
