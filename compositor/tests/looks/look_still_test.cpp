/*
 * Runs look_still on small generated pictures, and light_correction and smoothed_light on
 * hand-made light samples. The picture tests start from a style that changes nothing, alter one
 * setting and compare the resulting bytes, so a difference can only come from that setting. The
 * grade table is passed separately from the style that names it, and both are needed. The light
 * tests skip pictures: they feed in measured values and check the gains, the shadow lift and the
 * average over time.
 */
#include "compositor/src/looks/look_still.h"

#include <gtest/gtest.h>

#include <cmath>

#include "compositor/src/camera/portrait.h"

namespace palvoro {
namespace {

using camera_fx::RgbaImage;

RgbaImage portrait_image() {
  auto p = portrait::render(160, 90);
  return {p.width, p.height, p.picture};
}

// Fills all four channels with v, alpha included, so a flat image of 200 is not opaque.
RgbaImage flat(std::uint32_t w, std::uint32_t h, std::uint8_t v) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, v)};
  return img;
}

// Switches the light fix off explicitly; the first test relies on this style returning its input
// byte for byte.
CameraStyle plain() {
  CameraStyle s;
  s.light.fix = false;
  return s;
}

TEST(LookStill, PlainStyleKeepsThePicture) {
  const RgbaImage in = portrait_image();
  EXPECT_EQ(camera_fx::look_still(in, plain(), std::nullopt, nullptr).pixels, in.pixels);
  // Fix my lighting without a light sample has nothing to work from either.
  CameraStyle fix = plain();
  fix.light.fix = true;
  EXPECT_EQ(camera_fx::look_still(in, fix, std::nullopt, nullptr).pixels, in.pixels);
}

TEST(LookStill, SlidersAreClampedAndGradesNeedBothHalves) {
  const RgbaImage in = portrait_image();
  // Each call changes a fresh plain style, so no slider setting carries over into the next
  // comparison.
  auto with = [&](auto change) {
    CameraStyle s = plain();
    change(s);
    return camera_fx::look_still(in, s, std::nullopt, nullptr).pixels;
  };
  EXPECT_EQ(with([](CameraStyle& s) { s.adjust.exposure = 5; }), with([](CameraStyle& s) { s.adjust.exposure = 3; }));
  // Shows that the slider has an effect at all; without this, the equality above would also hold
  // for an exposure that was ignored.
  EXPECT_NE(with([](CameraStyle& s) { s.adjust.exposure = 1; }), in.pixels);
  EXPECT_EQ(with([](CameraStyle& s) { s.adjust.temperature = 2; }),
            with([](CameraStyle& s) { s.adjust.temperature = 1; }));

  const auto mono = lut::builtin_look("mono");
  // Stops here if the table is absent, since a null table below would just repeat the "no table"
  // case.
  ASSERT_NE(mono, nullptr);
  CameraStyle graded = plain();
  graded.lut = LutRef{LutRef::Builtin{"mono"}};
  EXPECT_EQ(camera_fx::look_still(in, graded, std::nullopt, nullptr).pixels, in.pixels);  // no table
  EXPECT_EQ(camera_fx::look_still(in, plain(), std::nullopt, mono.get()).pixels, in.pixels);  // no grade set
  const auto grey = camera_fx::look_still(in, graded, std::nullopt, mono.get());
  EXPECT_NE(grey.pixels, in.pixels);
  // Full strength mono: every pixel grey.
  for (std::size_t i = 0; i < grey.pixels.size(); i += 4) {
    // Comparing red with green and green with blue covers all three channels; the 2 leaves room
    // for rounding. ASSERT ends the test at the first bad pixel instead of reporting thousands.
    ASSERT_NEAR(grey.pixels[i], grey.pixels[i + 1], 2) << i;
    ASSERT_NEAR(grey.pixels[i + 1], grey.pixels[i + 2], 2) << i;
  }
}

TEST(LookStill, Vignette) {
  CameraStyle s = plain();
  s.adjust.vignette = 1;
  const auto out = camera_fx::look_still(flat(160, 90, 200), s, std::nullopt, nullptr);
  // Reads the red byte and decodes it, because the falloff is measured as a ratio of decoded
  // values, not of bytes.
  auto linear = [&](std::uint32_t x, std::uint32_t y) {
    return camera_fx::dec1(out.pixels[(std::size_t{y} * 160 + x) * 4] / 255.0f);
  };
  const float centre = camera_fx::dec1(200 / 255.0f);
  EXPECT_EQ(out.pixels[(std::size_t{40} * 160 + 80) * 4], 200);  // near the raised centre: untouched
  EXPECT_NEAR(linear(159, 89) / centre, 0.4, 0.02);             // corners: down by 60 %
  EXPECT_NEAR(linear(0, 89) / centre, 0.4, 0.02);
  EXPECT_GT(linear(0, 0), linear(0, 89));  // the centre sits above the middle
  // The input alpha was 200, so 255 here means the output is made opaque rather than copying
  // alpha.
  for (std::size_t i = 3; i < out.pixels.size(); i += 4) ASSERT_EQ(out.pixels[i], 255);
}

TEST(LightCorrection, Table) {
  struct Case {
    const char* name;
    analysis::LightSample light;
    bool gpu;
    // In the three rows with gpu false both gains are equal; with gpu true they may differ, as in
    // 1.6 for the person against 1.0 for the room.
    float person, room;  // luma-normalised gains (the green gain for a grey room)
    float lift;
  };
  analysis::LightSample dark;
  dark.room_log = 0.02f;
  dark.room = {0.1f, 0.1f, 0.1f};
  analysis::LightSample normal = dark;
  normal.room_log = 0.2f;
  analysis::LightSample bright = dark;
  bright.room_log = 1.6f;
  // Built on the normal sample, whose gains are 1, so whatever differs in the clipped rows comes
  // from the bright share alone.
  analysis::LightSample clipped = normal;
  clipped.bright = 0.22f;  // h = 1
  analysis::LightSample lit_skin = dark;
  lit_skin.skin_share = 0.5f;
  lit_skin.skin = {0.5f, 0.5f, 0.5f};  // already bright: 0.55 / 0.5 = 1.1
  const Case cases[] = {
      {"dark room", dark, true, 2.5f, 2.5f, 0},
      {"normal room", normal, true, 1, 1, 0},
      {"bright room", bright, false, 0.75f, 0.75f, 0},  // sqrt(0.4 / 1.6) = 0.5, floored
      {"clipped, gpu", clipped, true, 1.6f, 1.0f, 0.4f},
      {"clipped, preview", clipped, false, 1.3f, 1.3f, 0.4f},
      {"bright skin caps the person", lit_skin, true, 1.1f, 2.5f, 0},
      {"bright skin, preview", lit_skin, false, 1.1f, 1.1f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = camera_fx::light_correction(c.light, c.gpu);
    EXPECT_NEAR(r.person_gains[1], c.person, 1e-4);
    EXPECT_NEAR(r.room_gains[1], c.room, 1e-4);
    EXPECT_NEAR(r.shadow_lift, c.lift, 1e-6);
    EXPECT_EQ(r.person_gains[0], r.person_gains[2]);  // a grey room needs no white balance
  }
  // A bluish room is warmed: red up, blue down, luma kept.
  analysis::LightSample blue = normal;
  // Only the tint differs from the normal sample, whose gain is 1, so the luma-weighted sum of the
  // three gains must still be 1.
  blue.room = {0.08f, 0.1f, 0.16f};
  const auto r = camera_fx::light_correction(blue, true);
  EXPECT_GT(r.person_gains[0], r.person_gains[2]);
  EXPECT_NEAR(0.2126f * r.person_gains[0] + 0.7152f * r.person_gains[1] + 0.0722f * r.person_gains[2], 1, 1e-4);
}

TEST(LightCorrection, SmoothedLight) {
  std::vector<analysis::LightSample> samples(3);
  samples[0].time = 9;
  samples[0].room_log = 0.1f;
  samples[0].mean = 0.2f;
  samples[1].time = 11;
  samples[1].room_log = 0.1f;
  samples[1].mean = 0.4f;
  samples[2].time = 20;  // too far
  samples[2].mean = 9;
  // Samples at 9 and 11 are equally far from 10, so the mean is (0.2 + 0.4) / 2 = 0.3. Letting in
  // the one at 20 would give 3.2 in a plain average.
  const auto s = camera_fx::smoothed_light(samples, 10);
  ASSERT_TRUE(s);
  EXPECT_NEAR(s->mean, 0.3, 1e-6);
  EXPECT_NEAR(s->room_log, 0.1, 1e-5);
  EXPECT_EQ(s->skin, (std::array<float, 3>{}));
  // The nearest samples to 15 are 4 and 5 away, both out of reach, so there is no result rather
  // than a stale one.
  EXPECT_FALSE(camera_fx::smoothed_light(samples, 15));
}

}  // namespace
}  // namespace palvoro
