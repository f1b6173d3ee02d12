/*
 * Tests how recorded face positions and camera style settings become the fields of camera_fx::Fx
 * that drive the camera step. face_at picks or mixes face records for a time, and set_face_fields
 * writes the result into an Fx. camera_step_settings builds a whole Fx from a style and its
 * sources, and camera_step_needed tells whether that Fx changes the picture. Several values are
 * rounded to fixed grids, which is why some tolerances are one grid step.
 */
#include "compositor/src/gpu/camera_face.h"
#include "compositor/src/gpu/camera_look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace palvoro::compositor {
namespace {

// The centre's y of 0.4 and the height of 0.3 are fixed; the eye, mouth and key light numbers
// below rely on them.
analysis::Face face(double time, double cx, double w = 0.2) {
  analysis::Face f;
  f.time = time;
  f.center = {cx, 0.4};
  f.size = {w, 0.3};
  return f;
}

TEST(FaceAt, NearestRecordOrTheMixOfTwoCloseOnes) {
  struct Case {
    const char* name;
    std::vector<analysis::Face> faces;
    double t;
    std::optional<double> cx;  // none: no face
  };
  // Records 0.2 or 0.3 s apart are mixed by time: at 1.0 between 0.9 and 1.2 the weight is a
  // third, so 0.3 and 0.6 give 0.4. Records 0.5 s apart are not mixed; the nearer one wins, and
  // the earlier on a tie. A record 0.25 s away still counts, one 0.5 s away does not.
  const Case cases[] = {
      {"0.3 s before, 0.2 s after: the later one", {face(0.7, 0.1), face(1.2, 0.5)}, 1.0, 0.5},
      {"0.1 s either side: the midpoint", {face(0.9, 0.2), face(1.1, 0.6)}, 1.0, 0.4},
      {"0.25 s either side, 0.5 s apart: the earlier", {face(0.75, 0.2), face(1.25, 0.6)}, 1.0, 0.2},
      {"0.1 and 0.2 s, 0.3 s apart: a third of the way", {face(0.9, 0.3), face(1.2, 0.6)}, 1.0, 0.4},
      {"only one before, near", {face(0.8, 0.3)}, 1.0, 0.3},
      {"only one before, far", {face(0.5, 0.3)}, 1.0, std::nullopt},
      {"only one after, near", {face(1.25, 0.3)}, 1.0, 0.3},
      {"both far", {face(0.5, 0.3), face(1.5, 0.6)}, 1.0, std::nullopt},
      {"exactly on a record", {face(0.5, 0.1), face(1.0, 0.3), face(1.1, 0.7)}, 1.0, 0.3},
      {"no records", {}, 1.0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = face_at(c.faces, c.t);
    // Fatal, so that the expected centre is not read when the case has none.
    ASSERT_EQ(got.has_value(), c.cx.has_value());
    if (got) {
      EXPECT_NEAR(got->box.center[0], *c.cx, 1e-9);
    }
  }
}

TEST(FaceAt, EyesAndMouthFromTheBoxAndTheStepFields) {
  auto f = face_at(std::vector<analysis::Face>{face(1.0, 0.5, 0.2)}, 1.1);
  ASSERT_TRUE(f);
  // Eyes and mouth are fixed fractions of the box around its centre: the left eye's x is 0.5 -
  // 0.042 = 0.458.
  EXPECT_NEAR(f->points.left_eye[0], 0.5 - 0.21 * 0.2, 1e-6);
  EXPECT_NEAR(f->points.left_eye[1], 0.4 - 0.14 * 0.3, 1e-6);
  EXPECT_NEAR(f->points.right_eye[0], 0.5 + 0.21 * 0.2, 1e-6);
  EXPECT_NEAR(f->points.mouth[1], 0.4 + 0.28 * 0.3, 1e-6);
  // The points carry the time asked for, not the record's 1.0.
  EXPECT_DOUBLE_EQ(f->points.time, 1.1);
  camera_fx::Fx fx;
  set_face_fields(fx, f);
  EXPECT_FLOAT_EQ(fx.face[0], 0.5f);
  // 0.2 * 4096 is 819.2, which rounds to 819.
  EXPECT_FLOAT_EQ(fx.face[2] * 4096, std::round(0.2 * 4096));  // on the 1/4096 grid
  EXPECT_FLOAT_EQ(fx.gain_p[3] * 4096, std::round(0.22 * 0.2 * 4096));
  EXPECT_FLOAT_EQ(fx.gain_p[0], 1);  // the gains stay
  // Without a face the size fields go to zero, so an Fx used before keeps no old face.
  set_face_fields(fx, std::nullopt);
  EXPECT_FLOAT_EQ(fx.face[2], 0);
  EXPECT_FLOAT_EQ(fx.gain_p[3], 0);
}

}  // namespace
}  // namespace palvoro::compositor

namespace palvoro::compositor {
namespace {

TEST(CameraStepSettings, FromTheStyleTheFaceAndTheLight) {
  CameraStyle style;
  CameraStepSources src;
  src.width = 640;
  src.height = 480;
  camera_fx::Fx plain = camera_step_settings(style, src);
  EXPECT_FALSE(camera_step_needed(plain));
  EXPECT_FLOAT_EQ(plain.step[0], 0.5f);  // no face
  EXPECT_FLOAT_EQ(plain.aspect, 640.0f / 480.0f);

  // Exposure doubles both gains; warmth lifts red and lowers blue.
  style.adjust.exposure = 1;
  style.adjust.temperature = 1;
  camera_fx::Fx warm = camera_step_settings(style, src);
  // Red is 2 * 1.1 = 2.2, stored as 2253 / 1024; hence the tolerance of one grid step.
  EXPECT_NEAR(warm.gain_p[0], 2 * 1.1, 1.0 / 1024);
  EXPECT_NEAR(warm.gain_p[1], 2, 1e-6);
  EXPECT_NEAR(warm.gain_r[2], 2 * 0.88, 1.0 / 1024);
  EXPECT_FLOAT_EQ(warm.gain_p[0] * 1024, std::round(warm.gain_p[0] * 1024));
  // Each part resets its settings, so that the next one starts from a neutral style.
  style.adjust = {};

  // Touch-up needs a face and its skin in the light reading.
  style.touch_up.amount = 0.6f;
  style.touch_up.even_tone = true;
  EXPECT_FLOAT_EQ(camera_step_settings(style, src).touch[0], 0);
  src.face = face_at(std::vector<analysis::Face>{face(1.0, 0.5, 0.25)}, 1.0);
  analysis::LightSample light;
  light.skin_share = 0.3f;
  light.skin_ycc = {0.6f, -0.05f, 0.07f};
  light.skin_spread = 0.001f;
  src.light = light;
  camera_fx::Fx touched = camera_step_settings(style, src);
  EXPECT_FLOAT_EQ(touched.touch[0], 0.6f);
  EXPECT_FLOAT_EQ(touched.touch[1], 0.7f);
  EXPECT_NEAR(touched.skin[3], 0.004, 1.0 / 4096);  // the spread's floor
  // The face is 640 * 0.25 = 160 pixels wide, which gives a step of about 1.14 instead of the 0.5
  // used without a face.
  EXPECT_NEAR(touched.step[0], 640 * 0.25 / 70 * 0.5, 1.0 / 64);
  EXPECT_TRUE(camera_step_needed(touched));
  style.touch_up = {};

  // A key light from the left falls on the right when the picture is mirrored.
  style.light.key = 1.5f;
  style.light.key_side = KeySide::Left;
  camera_fx::Fx key = camera_step_settings(style, src);
  // The face set for touch-up is still in src, and the light is placed relative to it: x is 0.395,
  // and 0.605 once mirrored.
  EXPECT_NEAR(key.key[0], 0.5 - 0.25 * 0.42, 1.0 / 4096);
  EXPECT_NEAR(key.key[1], 0.4 - 0.3 * 0.24, 1.0 / 4096);
  EXPECT_FLOAT_EQ(key.key[3], 1);
  src.mirrored = true;
  EXPECT_NEAR(camera_step_settings(style, src).key[0], 0.5 + 0.25 * 0.42, 1.0 / 4096);
  style.light = {};

  // A dimmed room; the other backgrounds dim nothing.
  style.background.choice = CameraBackground::Dim{0.7f};
  EXPECT_FLOAT_EQ(camera_step_settings(style, src).fx[3], 0.7f);
  style.background.choice = CameraBackground::Blur{0.7f};
  EXPECT_FLOAT_EQ(camera_step_settings(style, src).fx[3], 0);
}

}  // namespace
}  // namespace palvoro::compositor
