#include "compositor/src/gpu/card_cache.h"
#include "compositor/src/overlays/sprites.h"

#include <gtest/gtest.h>

namespace palvoro::overlays {
namespace {

const float kInfo[4] = {3, 4, 100, 50};

TEST(CardCache, KeepsRecentEntriesAndPrunesOnlyWhenLarge) {
  CardCache cache;
  cache.begin_frame();
  // 40 cards from frame 1, then 20 more at frame 100: 60 entries, so the 40
  // unused for 99 frames go.
  for (std::uint64_t k = 0; k < 40; ++k) cache.insert(k, {}, kInfo);
  while (cache.frame() < 100) cache.begin_frame();
  for (std::uint64_t k = 100; k < 120; ++k) cache.insert(k, {}, kInfo);
  ASSERT_NE(cache.use(5), nullptr);  // one old card is used again now
  cache.prune();
  EXPECT_EQ(cache.size(), 21u);
  EXPECT_NE(cache.find(5), nullptr);
  EXPECT_EQ(cache.find(6), nullptr);
  EXPECT_FLOAT_EQ(cache.find(100)->info[2], 100);

  // At most 48 entries: nothing is dropped however old.
  CardCache small;
  small.begin_frame();
  for (std::uint64_t k = 0; k < 48; ++k) small.insert(k, {}, kInfo);
  for (int i = 0; i < 500; ++i) small.begin_frame();
  small.prune();
  EXPECT_EQ(small.size(), 48u);

  // Above 96 after the first rule: only this frame's and the last frame's stay.
  CardCache busy;
  busy.begin_frame();
  for (std::uint64_t k = 0; k < 60; ++k) busy.insert(k, {}, kInfo);
  busy.begin_frame();
  for (std::uint64_t k = 60; k < 90; ++k) busy.insert(k, {}, kInfo);
  busy.begin_frame();
  for (std::uint64_t k = 90; k < 130; ++k) busy.insert(k, {}, kInfo);
  busy.prune();
  EXPECT_EQ(busy.size(), 70u);
  EXPECT_EQ(busy.find(59), nullptr);
  EXPECT_NE(busy.find(60), nullptr);
}

TEST(CardCache, SpriteRectPutsTheOriginOnThePlacementAndScalesAboutO) {
  struct Case {
    CardPlacementPx p;
    float x, y, w, h, opacity;
  };
  const Case cases[] = {
      {{200, 100, 0, 0, 1, 1}, 197, 96, 100, 50, 1},       // scale 1: the origin lands on P
      {{200, 100, 200, 100, 0.5f, 0.4f}, 198.5f, 98, 50, 25, 0.4f},  // half size about O = P
      {{200, 100, 0, 0, 2, 3}, 394, 192, 200, 100, 1},     // opacity clamped
  };
  for (const Case& c : cases) {
    const SpriteUniforms u = card_sprite(c.p, 3, 4, 100, 50, 1920, 1080);
    EXPECT_FLOAT_EQ(u.rect[0], c.x);
    EXPECT_FLOAT_EQ(u.rect[1], c.y);
    EXPECT_FLOAT_EQ(u.rect[2], c.w);
    EXPECT_FLOAT_EQ(u.rect[3], c.h);
    EXPECT_FLOAT_EQ(u.opacity, c.opacity);
    EXPECT_FLOAT_EQ(u.output_size[0], 1920);
  }
  EXPECT_TRUE(CardCache::fits(10, 10, 16));
  EXPECT_FALSE(CardCache::fits(0, 10, 16));
  EXPECT_FALSE(CardCache::fits(17, 10, 16));
}

}  // namespace
}  // namespace palvoro::overlays
