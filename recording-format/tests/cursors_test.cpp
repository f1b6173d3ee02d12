#include "recording-format/src/cursors.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>

#include "base/src/json/record.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

class CursorFiles : public test::TempDirTest {};

CursorImage solid(std::uint32_t w, std::uint32_t h, std::int32_t hx, std::int32_t hy, std::uint8_t shade) {
  CursorImage img{w, h, hx, hy, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, shade), {}};
  for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

TEST(Cursors, IdsAndEntries) {
  const CursorImage a = solid(4, 4, 1, 1, 0);
  CursorImage moved = a;
  moved.hotspot_x = 2;
  const std::string id = cursors::image_id(a);
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(cursors::image_id(solid(4, 4, 1, 1, 0)), id);
  EXPECT_NE(cursors::image_id(moved), id);
  EXPECT_NE(cursors::image_id(solid(4, 4, 1, 1, 1)), id);
  // Equal bytes but another shape are another image.
  EXPECT_NE(cursors::image_id(solid(2, 8, 1, 1, 0)), id);

  EXPECT_EQ(CursorInfo::describe("ab", 48, 48, 12, 6, 1.5), (CursorInfo{"ab.png", 32, 32, 8, 4, 1.5, {}}));
  EXPECT_EQ(CursorInfo::describe("ab", 10, 10, 0, 0, 0.05).scale, 0.1);
  EXPECT_EQ(CursorInfo::describe("ab", 10, 10, 0, 0, NAN).scale, 1.0);
}

std::vector<std::uint8_t> decode_png(const std::vector<std::uint8_t>& png, std::uint32_t& w, std::uint32_t& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  w = image.width;
  h = image.height;
  return out;
}

TEST(Cursors, PngKeepsEveryPixel) {
  CursorImage img = solid(7, 3, 0, 0, 0);
  for (std::size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = static_cast<std::uint8_t>(i * 37);
  auto png = cursors::encode_png(img);
  ASSERT_TRUE(png);
  std::uint32_t w = 0, h = 0;
  EXPECT_EQ(decode_png(*png, w, h), img.rgba);
  EXPECT_EQ(w, 7u);
  EXPECT_EQ(h, 3u);
  img.rgba.pop_back();
  EXPECT_FALSE(cursors::encode_png(img));
}

TEST_F(CursorFiles, StoreSavesEachImageOnceAcrossTakes) {
  const fs::path folder = dir() / "cursors";
  const fs::path file = dir() / "cursors.json";
  test::write_text(file, "{ not json");
  test::write_text(folder / "old.png", "kept");
  auto store = CursorStore::open(folder, file, 2.0);
  PV_ASSERT_OK(store);
  EXPECT_EQ(test::read_text(file), "{\n  \"cursors\": {}\n}");  // an unreadable file starts again empty
  EXPECT_EQ(test::read_text(folder / "old.png"), "kept");

  const CursorImage arrow = solid(32, 32, 0, 0, 0);
  CursorImage arrow_moved = arrow;
  arrow_moved.hotspot_y = 4;
  auto a = store->add(arrow);
  auto b = store->add(arrow_moved);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(fs::exists(folder / (*a + ".png")));
  EXPECT_TRUE(fs::exists(folder / (*b + ".png")));
  const auto saved = fs::last_write_time(folder / (*a + ".png"));
  EXPECT_EQ(*store->add(arrow), *a);

  auto again = CursorStore::open(folder, file, 1.0);  // the next take
  ASSERT_TRUE(again);
  EXPECT_EQ(again->info().cursors.size(), 2u);
  EXPECT_EQ(*again->add(arrow), *a);
  EXPECT_EQ(fs::last_write_time(folder / (*a + ".png")), saved);
  const CursorInfo entry = again->info().cursors.at(*b);
  EXPECT_EQ(entry, (CursorInfo{*b + ".png", 16, 16, 0, 2, 2, {}}));
  // Images first, then the file: no temporary names are left.
  for (const auto& e : fs::directory_iterator(folder)) EXPECT_NE(e.path().filename().string()[0], '.');
}

TEST_F(CursorFiles, CursorsFileAlwaysReadsBack) {
  CursorsInfo info;
  info.cursors["b"] = CursorInfo{"b.png", NAN, INFINITY, 1, 2, 1, {}};
  info.cursors["a"] = CursorInfo{"a.png", 16, 16, 0.5, 0.25, 1.25, {}};
  ASSERT_TRUE(info.write(dir() / "cursors.json"));
  const std::string text = test::read_text(dir() / "cursors.json");
  EXPECT_LT(text.find("\"a\""), text.find("\"b\""));
  auto back = json::from_text<CursorsInfo>(text);
  ASSERT_TRUE(back) << text;
  EXPECT_EQ(back->cursors.at("a"), info.cursors.at("a"));
  EXPECT_EQ(back->cursors.at("b").width, 0.0);
}

TEST_F(CursorFiles, StoreNamesAFolderItCannotCreate) {
  test::write_text(dir() / "blocker", "x");
  auto store = CursorStore::open(dir() / "blocker" / "cursors", dir() / "cursors.json", 1);
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().chain().front(), "creating " + (dir() / "blocker" / "cursors").string());
}

}  // namespace
}  // namespace palvoro
