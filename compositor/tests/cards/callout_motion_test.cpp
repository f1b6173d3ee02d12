#include "compositor/src/cards/callout_motion.h"

#include <gtest/gtest.h>

namespace palvoro {
namespace {

constexpr float kLong = 100;  // seconds until the end: no exit fade

TEST(CalloutMotion, EasingCurvesRunFromZeroToOne) {
  for (auto* f : {&cards::ease_out, &cards::ease_in_out, &cards::overshoot}) {
    EXPECT_NEAR(f(0), 0, 1e-5);
    EXPECT_NEAR(f(1), 1, 1e-5);
  }
  EXPECT_GT(cards::ease_out(0.3f), 0.5f);   // fast start
  EXPECT_LT(cards::ease_in_out(0.2f), 0.2f);  // slow start
  float peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, cards::overshoot(float(i) / 100));
  EXPECT_GT(peak, 1.0f);
}

TEST(CalloutMotion, FadeInAndQuadraticExit) {
  const float T = 0.5f;
  EXPECT_FALSE(cards::callout_motion(CalloutMotion::Fade, false, 0, kLong, T, 5).visible());
  EXPECT_NEAR(cards::callout_motion(CalloutMotion::Fade, false, 0.32f * T, kLong, T, 5).card_opacity, 1, 1e-4);
  // Half way through the last 0.24 T: g = 1 - 0.5^2.
  EXPECT_NEAR(cards::callout_motion(CalloutMotion::Fade, false, 3, 0.12f * T, T, 5).card_opacity, 0.75f, 1e-4);
  EXPECT_FLOAT_EQ(cards::callout_motion(CalloutMotion::Fade, false, 3, 0, T, 5).shape_opacity, 0);
  // A cut shows fully on its first and last frames.
  const CalloutMotionState cut = cards::callout_motion(CalloutMotion::Cut, true, 0, 0, T, 5);
  EXPECT_FLOAT_EQ(cut.card_opacity, 1);
  EXPECT_FLOAT_EQ(cut.line_progress, 1);
}

TEST(CalloutMotion, PopGrowsPastOneAndSettles) {
  const float T = 0.5f, P = T;
  EXPECT_NEAR(cards::callout_motion(CalloutMotion::Pop, false, 0, kLong, T, 5).card_scale, 0.55f, 1e-4);
  EXPECT_NEAR(cards::callout_motion(CalloutMotion::Pop, false, 0.62f * 0.44f * P, kLong, T, 5).card_scale, 1.05f, 1e-3);
  EXPECT_NEAR(cards::callout_motion(CalloutMotion::Pop, false, 0.44f * P, kLong, T, 5).card_scale, 1.0f, 1e-4);
  float lowest = 2;
  for (int i = 0; i <= 50; ++i) {
    lowest = std::min(lowest, cards::callout_motion(CalloutMotion::Pop, false, float(i) * 0.44f * P / 50, kLong, T, 5).shape_scale);
  }
  EXPECT_LT(lowest, 1.0f);  // the small undershoot
  EXPECT_NEAR(cards::callout_motion(CalloutMotion::Pop, false, 0, kLong, T, 5).shape_scale, 1.3f, 1e-4);
  // No motion time: a linear fade over 0.2 s.
  EXPECT_NEAR(cards::callout_motion(CalloutMotion::Pop, false, 0.05f, kLong, 0, 5).card_opacity, 0.25f, 1e-5);
}

TEST(CalloutMotion, TypingRevealsShortTextsInQuarters) {
  const float T = 1, P = 1;
  const float D = 0.045f * 4 * P;
  for (int step = 0; step < 4; ++step) {
    const float t = 0.12f * P + D * (float(step) + 0.5f) / 4;
    EXPECT_FLOAT_EQ(cards::callout_motion(CalloutMotion::Type, false, t, kLong, T, 3).text_reveal, float(step) / 4);
  }
  EXPECT_FLOAT_EQ(cards::callout_motion(CalloutMotion::Type, false, 0.12f + D, kLong, T, 3).text_reveal, 1);
  // Rise lifts the card by 0.9 font sizes at the start; draw starts from no line.
  EXPECT_NEAR(cards::callout_motion(CalloutMotion::Rise, true, 0, kLong, T, 3).card_lift, 0.9f, 1e-5);
  const CalloutMotionState d = cards::callout_motion(CalloutMotion::Draw, true, 0, kLong, T, 3);
  EXPECT_NEAR(d.line_progress, 0, 1e-5);
  EXPECT_NEAR(d.shape_scale, 0.6f, 1e-5);
}

}  // namespace
}  // namespace palvoro
