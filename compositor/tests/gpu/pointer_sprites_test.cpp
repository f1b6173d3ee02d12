#include "compositor/src/gpu/pointer_sprites.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro::compositor {
namespace {

TEST(PointerSprites, ChainsHalveDownToOnePixelWithOddEdgesRepeated) {
  std::vector<std::uint8_t> px(17 * 11 * 4, 0);
  // The last column is white: at level 1 the odd column repeats itself.
  for (std::uint32_t y = 0; y < 11; ++y) {
    for (int c = 0; c < 4; ++c) px[(y * 17 + 16) * 4 + std::size_t(c)] = 255;
  }
  auto levels = mask_levels(px, 17, 11);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  for (const auto& l : levels) sizes.emplace_back(l.width, l.height);
  EXPECT_EQ(sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{17, 11}, {8, 5}, {4, 2}, {2, 1}, {1, 1}}));
  // Level 1 texel 7 covers columns 14 and 15: still black; 17 → 8 drops column 16.
  EXPECT_EQ(levels[1].rgba[7 * 4], 0);
  // Level 0 is the bytes as they are (no colour decoding for masks).
  EXPECT_EQ(levels[0].rgba, px);
  EXPECT_EQ(mask_levels(px, 1, 1).size(), 1u);
  EXPECT_TRUE(mask_levels({px.data(), 10}, 17, 11).empty());

  // 3 × 1: texel 1 of level 1 would read column 2 and the repeated column 2.
  std::vector<std::uint8_t> odd = {0, 0, 0, 0, 0, 0, 0, 0, 200, 200, 200, 200};
  auto l = mask_levels(odd, 3, 1);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1].width, 1u);
  EXPECT_EQ(l[1].rgba[0], 0);
}

TEST(PointerSprites, PicturesAreStoredPremultipliedInSrgb) {
  // A transparent pixel, a half-transparent white one, an opaque mid grey.
  std::vector<std::uint8_t> px = {0, 0, 0, 0, 255, 255, 255, 128, 128, 128, 128, 255, 255, 255, 255, 128};
  auto levels = picture_levels(px, 2, 2);
  ASSERT_EQ(levels.size(), 2u);
  const auto& base = levels[0].rgba;
  EXPECT_EQ((std::vector<std::uint8_t>(base.begin(), base.begin() + 4)), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(base[4], 188);  // sRGB of 0.5 linear
  EXPECT_EQ(base[7], 128);
  EXPECT_EQ(base[8], 128);  // opaque: unchanged
  // A wholly transparent picture stays transparent black at every level.
  std::vector<std::uint8_t> clear(8 * 8 * 4, 0);
  for (std::size_t i = 0; i < clear.size(); i += 4) clear[i] = 255;  // red with alpha 0
  for (const auto& l : picture_levels(clear, 8, 8)) {
    for (std::uint8_t b : l.rgba) ASSERT_EQ(b, 0);
  }
}

TEST(PointerSprites, VectorModeChoosesBetweenPictureAndShape) {
  const std::optional<std::string> name = "hand";
  struct Case {
    const char* what;
    VectorCursors mode;
    std::optional<std::string> name;
    std::optional<double> scale;
    std::optional<int> mapped;
    double zoom;
    PointerKey want;
  };
  const PointerKey arrow{0, std::nullopt, true}, picture{std::nullopt, name, false}, shape{1, std::nullopt, true};
  for (const Case& c : {
           Case{"no name", VectorCursors::Always, std::nullopt, 2.0, 1, 1, arrow},
           Case{"not cached", VectorCursors::Never, name, std::nullopt, 1, 1, arrow},
           Case{"unmapped, always", VectorCursors::Always, name, 2.0, std::nullopt, 5, picture},
           Case{"never", VectorCursors::Never, name, 0.1, 1, 5, picture},
           Case{"always", VectorCursors::Always, name, 9.0, 1, 1, shape},
           Case{"sharp enough", VectorCursors::WhenLowRes, name, 2.0, 1, 0.5, picture},
           Case{"zoomed past it", VectorCursors::WhenLowRes, name, 2.0, 1, 3, shape},
       }) {
    EXPECT_EQ(choose_pointer_key(c.mode, c.name, c.scale, c.mapped, c.zoom, 32), c.want) << c.what;
  }
}

// The shapes are drawn on several threads; each lands in its own place with
// its own chain, the busy wheel's in colour.
TEST(PointerSprites, ThemeShapesComeInShapeOrderWithTheirOwnChains) {
  const ThemeShapes drawn = draw_theme_shapes(CursorTheme::Line);
  EXPECT_EQ(drawn.theme, CursorTheme::Line);
  ASSERT_EQ(drawn.shapes.size(), std::size_t(cursor_shapes::kShapeCount));
  for (int i = 0; i < cursor_shapes::kShapeCount; ++i) {
    const auto& shape = drawn.shapes[std::size_t(i)];
    const auto picture = cursor_shapes::shape_sprite(CursorTheme::Line, static_cast<cursor_shapes::Shape>(i));
    EXPECT_EQ(shape.picture.get(), picture.get()) << "shape " << i;
    const std::vector<SpriteLevel> want = picture->mask ? mask_levels(picture->rgba, picture->width, picture->height)
                                                        : picture_levels(picture->rgba, picture->width, picture->height);
    ASSERT_EQ(shape.levels.size(), want.size()) << "shape " << i;
    for (std::size_t l = 0; l < want.size(); ++l) EXPECT_EQ(shape.levels[l].rgba, want[l].rgba) << "shape " << i;
  }
}

TEST(PointerSprites, CachesHoldShapesPerThemeAndCapturedPictures) {
  auto d = gpu::Device::request();
  if (!d) GTEST_SKIP() << "EGL cannot start on this machine: " << d.error().to_string();
  ASSERT_TRUE(d->make_current());
  auto s = PointerSprites::create(*d);
  ASSERT_TRUE(s) << test::error_text(s);
  auto arrow = s->sprite(CursorTheme::Classic, PointerKey{0, std::nullopt, true});
  ASSERT_TRUE(arrow) << test::error_text(arrow);
  EXPECT_TRUE((*arrow)->mask);
  EXPECT_EQ((*arrow)->texture.width, 256u);
  EXPECT_FALSE(s->sprite(CursorTheme::Pixel, PointerKey{3, std::nullopt, true}));
  ASSERT_TRUE(s->ensure_shapes(CursorTheme::Pixel));
  EXPECT_TRUE(s->sprite(CursorTheme::Pixel, PointerKey{10, std::nullopt, true}));
  // The default arrow is there from the start; a stored picture is chosen by name.
  EXPECT_TRUE(s->sprite(CursorTheme::Classic, PointerKey{std::nullopt, std::nullopt, false}));
  cursor_shapes::Sprite hand;
  hand.rgba.assign(6 * 6 * 4, 255);
  hand.width = hand.height = 6;
  hand.scale = 6.0 / 32;
  ASSERT_TRUE(s->store(std::string("hand"), hand));
  s->map_name("hand", 1);
  PointerKey k = s->choose(VectorCursors::WhenLowRes, std::string("hand"), 1, 32);
  EXPECT_EQ(k, (PointerKey{1, std::nullopt, true}));  // 6 px for a 32-unit pointer is low
  EXPECT_EQ(s->choose(VectorCursors::Never, std::string("hand"), 1, 32).name, "hand");
  auto pic = s->sprite(CursorTheme::Classic, s->choose(VectorCursors::Never, std::string("hand"), 1, 32));
  ASSERT_TRUE(pic) << test::error_text(pic);
  EXPECT_EQ((*pic)->name, "hand");
  EXPECT_EQ((*pic)->texture.width, 6u);
}

}  // namespace
}  // namespace palvoro::compositor
