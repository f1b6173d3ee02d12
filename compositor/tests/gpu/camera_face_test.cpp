#include "compositor/src/gpu/camera_face.h"

#include <gtest/gtest.h>

#include <vector>

namespace palvoro::compositor {
namespace {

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
    ASSERT_EQ(got.has_value(), c.cx.has_value());
    if (got) {
      EXPECT_NEAR(got->box.center[0], *c.cx, 1e-9);
    }
  }
}

TEST(FaceAt, EyesAndMouthFromTheBoxAndTheStepFields) {
  auto f = face_at(std::vector<analysis::Face>{face(1.0, 0.5, 0.2)}, 1.1);
  ASSERT_TRUE(f);
  EXPECT_NEAR(f->points.left_eye[0], 0.5 - 0.21 * 0.2, 1e-6);
  EXPECT_NEAR(f->points.left_eye[1], 0.4 - 0.14 * 0.3, 1e-6);
  EXPECT_NEAR(f->points.right_eye[0], 0.5 + 0.21 * 0.2, 1e-6);
  EXPECT_NEAR(f->points.mouth[1], 0.4 + 0.28 * 0.3, 1e-6);
  EXPECT_DOUBLE_EQ(f->points.time, 1.1);
  camera_fx::Fx fx;
  set_face_fields(fx, f);
  EXPECT_FLOAT_EQ(fx.face[0], 0.5f);
  EXPECT_FLOAT_EQ(fx.face[2] * 4096, std::round(0.2 * 4096));  // on the 1/4096 grid
  EXPECT_FLOAT_EQ(fx.gain_p[3] * 4096, std::round(0.22 * 0.2 * 4096));
  EXPECT_FLOAT_EQ(fx.gain_p[0], 1);  // the gains stay
  set_face_fields(fx, std::nullopt);
  EXPECT_FLOAT_EQ(fx.face[2], 0);
  EXPECT_FLOAT_EQ(fx.gain_p[3], 0);
}

}  // namespace
}  // namespace palvoro::compositor
