#include "compositor/src/gpu/held_picture.h"

#include <gtest/gtest.h>

namespace palvoro::compositor {
namespace {

JoinState join(double start, double dx, double scale, std::uint32_t mode = 0) {
  JoinState j;
  j.start = start;
  j.offset = {dx, 0};
  j.scale = scale;
  j.opacity = 1.4;
  j.mode = mode;
  return j;
}

TEST(HeldPicture, ParamsFollowTheJoinAndBlurOnlyWithinOneJoin) {
  const HeldPlacement place{{960, 540}, {1000, 540}, {800, 450}};
  // No join: no held picture.
  EXPECT_EQ(held_params(JoinState{}, join(1, 0, 1), place, 1920, 1080, 0.5, 16).mode, 2u);

  // The first frame of a join (the frame before lies before its start).
  HeldParams first = held_params(join(2, 0.1, 0.9, 1), JoinState{}, place, 1920, 1080, 0.5, 16);
  EXPECT_EQ(first.mode, 1u);
  EXPECT_DOUBLE_EQ(first.offset.x, 192);
  EXPECT_DOUBLE_EQ(first.offset_prev.x, 192);
  EXPECT_DOUBLE_EQ(first.scale_prev, 0.9);
  EXPECT_EQ(first.samples, 1u);
  EXPECT_DOUBLE_EQ(first.opacity, 1);  // clamped
  EXPECT_DOUBLE_EQ(first.center.x, 960);

  // Within the join the far end of the shutter lies part way to the frame before.
  HeldParams moving = held_params(join(2, 0.1, 0.9), join(2, 0.0, 1.0), place, 1920, 1080, 0.5, 16);
  EXPECT_DOUBLE_EQ(moving.offset_prev.x, 96);
  EXPECT_DOUBLE_EQ(moving.scale_prev, 0.95);
  EXPECT_EQ(moving.samples, 16u);
  // Without motion blur the shutter is 0: one sample.
  EXPECT_EQ(held_params(join(2, 0.1, 0.9), join(2, 0.0, 1.0), place, 1920, 1080, 0, 16).samples, 1u);
  // Another join's frame is not the same join.
  EXPECT_EQ(held_params(join(2, 0.1, 0.9), join(1, 0.0, 1.0), place, 1920, 1080, 0.5, 16).samples, 1u);

  Uniforms u;
  apply_held(u, moving);
  EXPECT_FLOAT_EQ(u.held_offset_prev.x, 96);
  EXPECT_EQ(u.held_samples, 16u);
  EXPECT_EQ(u.held_mode, 1u);  // under the incoming part
  apply_held(u, held_params(join(2, 0.1, 0.9, 1), JoinState{}, place, 1920, 1080, 0.5, 16));
  EXPECT_EQ(u.held_mode, 2u);  // mixed with it
  apply_held(u, held_params(JoinState{}, JoinState{}, place, 1920, 1080, 0.5, 16));
  EXPECT_EQ(u.held_mode, 0u);
  EXPECT_EQ(u.held_samples, 0u);
  EXPECT_FLOAT_EQ(u.held_offset_prev.x, 0);
}

}  // namespace
}  // namespace palvoro::compositor
