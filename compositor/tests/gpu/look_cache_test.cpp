/*
 * Checks a look's path to the GPU: its table turned into half-float texels, its intensity turned
 * into shader fields, and the texture kept for the current reference. The first two tests run on
 * the CPU alone, while the fixture opens a real device and is skipped where EGL cannot start. The
 * load counter tells a reused table from one resolved again.
 */
#include "compositor/src/gpu/look_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "base/src/half.h"
#include "base/testing/testing.h"

namespace palvoro::compositor {
namespace {

// Here i counts halves, not bytes: channel c of texel t is at t * 4 + c. The copy avoids reading a
// 16-bit value through a byte pointer.
std::uint16_t half_at(const std::vector<std::uint8_t>& bytes, std::size_t i) {
  std::uint16_t h;
  std::memcpy(&h, &bytes[i * 2], 2);
  return h;
}

TEST(LookTexels, EntriesBecomeRedFastestHalvesWithSaturatedRange) {
  Lut t;
  t.size = 2;
  for (int i = 0; i < 8; ++i) t.entries.push_back(Rgb{float(i), 0.5f, 0});
  // The largest finite half is 65504, so ±70000 must stop there (0x7BFF, 0xFBFF) instead of
  // becoming infinity (0x7C00).
  t.entries[6] = Rgb{70000.f, -70000.f, 1e-6f};
  auto b = lut::to_half_texels(t);
  // 8 entries × 4 channels × 2 bytes.
  ASSERT_EQ(b.size(), 64u);
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == 6) continue;
    EXPECT_EQ(half_at(b, i * 4), half::from_f32(float(i))) << i;  // entry order kept
    EXPECT_EQ(half_at(b, i * 4 + 1), 0x3800);                    // 0.5
    EXPECT_EQ(half_at(b, i * 4 + 3), 0x3C00);                    // alpha 1
  }
  // Entry 6 begins at half 6 × 4 = 24.
  EXPECT_EQ(half_at(b, 24), 0x7BFF);
  EXPECT_EQ(half_at(b, 25), 0xFBFF);
  EXPECT_EQ(half_at(b, 26), 17);  // subnormal: round(1e-6 × 2^24)
}

TEST(LookFields, StrengthIsClampedAndNoTableSwitchesTheGradeOff) {
  auto warm = lut::builtin_look("warm");
  ASSERT_TRUE(warm);
  struct Case {
    float intensity, strength;
  };
  for (Case c : {Case{1.5f, 1}, Case{-0.5f, 0}, Case{0.4f, 0.4f}}) {
    LookFields f = look_fields(warm.get(), c.intensity);
    EXPECT_FLOAT_EQ(f.lut_min[3], c.strength) << c.intensity;
    EXPECT_FLOAT_EQ(f.lut_max[3], float(warm->size));
  }
  LookFields none = look_fields(nullptr, 1);
  EXPECT_EQ(none.lut_min[3], 0);
  EXPECT_EQ(none.lut_max[3], 0);
}

class LookCacheTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    auto d = gpu::Device::request();
    if (!d) GTEST_SKIP() << "EGL cannot start on this machine: " << d.error().to_string();
    device_ = std::move(*d);
    ASSERT_TRUE(device_.make_current());
    auto c = LookCache::create(device_);
    ASSERT_TRUE(c) << test::error_text(c);
    cache_ = std::move(*c);
  }
  static LutRef builtin(const char* name) { return LutRef{LutRef::Builtin{name}}; }
  static LutRef file(std::filesystem::path p) { return LutRef{LutRef::File{std::move(p)}}; }
  gpu::Device device_;
  // Declared after device_, so it is destroyed first, while the device still exists.
  LookCache cache_;
};

TEST_F(LookCacheTest, LoadsOnlyWhenTheReferenceChanges) {
  // The identity texture of size 2 is there before any look.
  EXPECT_EQ(cache_.texture().width, 2u);
  EXPECT_EQ(cache_.update(std::nullopt), nullptr);
  auto warm = cache_.update(builtin("warm"));
  ASSERT_TRUE(warm);
  EXPECT_EQ(warm, lut::builtin_look("warm"));  // the process-wide table itself
  EXPECT_EQ(cache_.texture().width, warm->size);
  EXPECT_EQ(cache_.update(builtin("warm")), warm);
  EXPECT_EQ(cache_.loads(), 1u);

  std::ofstream(path("two.cube")) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  auto two = cache_.update(file(path("two.cube")));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size, 2u);
  EXPECT_EQ(cache_.texture().width, 2u);
  EXPECT_EQ(cache_.update(builtin("warm")), warm);
  // Warm, two.cube and warm again make three: going back to an earlier look counts as a load.
  EXPECT_EQ(cache_.loads(), 3u);
}

TEST_F(LookCacheTest, AFailedLookIsNotTriedAgainUntilTheReferenceChanges) {
  for (const LutRef& bad : {file(path("missing.cube")), builtin("sepia")}) {
    std::uint64_t before = cache_.loads();
    EXPECT_EQ(cache_.update(bad), nullptr);
    EXPECT_EQ(cache_.update(bad), nullptr);
    // The first failure counts as a load, and the second call must answer from the remembered
    // reference.
    EXPECT_EQ(cache_.loads(), before + 1);
  }
  EXPECT_EQ(test::error_text(lut::resolve_look(builtin("sepia"))), "no look called sepia");
  // A relative path is joined to a given base folder.
  std::ofstream(path("two.cube")) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  EXPECT_TRUE(lut::resolve_look(file("two.cube"), dir()));
}

}  // namespace
}  // namespace palvoro::compositor
