#include "compositor/src/overlays/visible_callouts.h"

#include <gtest/gtest.h>

#include <vector>

namespace palvoro::callouts {
namespace {

TEST(CalloutMotionChoice, FollowsTheCalloutThenTheStyleAndTheLook) {
  struct Case {
    std::optional<CalloutMotion> own;
    CalloutMotion style;
    CalloutLook look;
    CalloutMotion want;
  };
  const Case cases[] = {
      {CalloutMotion::Type, CalloutMotion::Cut, CalloutLook::Arrow, CalloutMotion::Type},
      {std::nullopt, CalloutMotion::Cut, CalloutLook::Arrow, CalloutMotion::Cut},
      {std::nullopt, CalloutMotion::Fade, CalloutLook::Marker, CalloutMotion::Draw},
      {std::nullopt, CalloutMotion::Rise, CalloutLook::Label, CalloutMotion::Rise},
      {std::nullopt, CalloutMotion::Pop, CalloutLook::Spotlight, CalloutMotion::Fade},
      {std::nullopt, CalloutMotion::Pop, CalloutLook::Glass, CalloutMotion::Fade},
      {std::nullopt, CalloutMotion::Pop, CalloutLook::Tooltip, CalloutMotion::Rise},
      {std::nullopt, CalloutMotion::Pop, CalloutLook::Banner, CalloutMotion::Rise},
      {std::nullopt, CalloutMotion::Pop, CalloutLook::Sticky, CalloutMotion::Pop},
  };
  for (const Case& c : cases) {
    CardStyle cards;
    cards.motion = c.style;
    Callout callout;
    callout.motion = c.own;
    callout.look = c.look;
    EXPECT_EQ(effective_motion(cards, callout), c.want) << int(c.look) << " " << int(c.style);
  }
  // Without its own look the callout takes the style's.
  CardStyle cards;
  cards.look = CalloutLook::Circle;
  EXPECT_EQ(effective_motion(cards, Callout{}), CalloutMotion::Draw);
}

TEST(CalloutMotionChoice, LengthByFeelAndClampedSpeed) {
  EXPECT_DOUBLE_EQ(motion_length(Feel::Calm, 1), 1.0);
  EXPECT_DOUBLE_EQ(motion_length(Feel::Lively, 1), 0.9);
  EXPECT_DOUBLE_EQ(motion_length(Feel::Crisp, 2), 0.3);
  EXPECT_DOUBLE_EQ(motion_length(Feel::Off, 1), 0);
  EXPECT_DOUBLE_EQ(motion_length(Feel::Calm, 5), 0.5);   // counts as 2
  EXPECT_DOUBLE_EQ(motion_length(Feel::Calm, 0.1), 2.0); // counts as 0.5
}

PlacedCallout placed(double start, double end, CalloutLook look = CalloutLook::Label) {
  PlacedCallout c;
  c.callout.text = "Save";
  c.callout.look = look;
  c.start = start;
  c.end = end;
  c.look = look;
  return c;
}

Scene scene_with(std::vector<Slice> slices, std::vector<PlacedCallout> list, Feel feel) {
  static const LoadedRecording rec;
  Project p;
  p.slices = std::move(slices);
  ConstructionInputs in;
  in.recording = &rec;
  in.project = &p;
  Style style;
  style.motion.feel = feel;
  Scene scene = Scene::from_project(in, style);
  PlacedCallouts pc;
  pc.callouts = std::move(list);
  scene.callouts = std::move(pc);
  return scene;
}

TEST(VisibleCallouts, ShowsSpansInOrderAnimatesShortOnesFasterAndHidesDuringSlides) {
  Slice slide;
  slide.slide = SlideRef{7, 2000, false};
  const Scene scene = scene_with({Slice::source(0, 10000), slide},
                                 {placed(1, 2.1), placed(1.5, 4), placed(9, 12)}, Feel::Calm);
  struct Case {
    double t;
    std::vector<double> starts;
  };
  const Case cases[] = {
      {0.5, {}},
      {1.5, {1, 1.5}},
      {2.1, {1.5}},   // the end is not shown
      {9.5, {9}},
      {10.5, {}},     // inside the slide, although the span covers it
  };
  for (const Case& c : cases) {
    const std::vector<VisibleCallout> v = visible_at(scene, c.t);
    std::vector<double> starts;
    for (const VisibleCallout& x : v) starts.push_back(x.callout->start);
    EXPECT_EQ(starts, c.starts) << c.t;
  }
  EXPECT_TRUE(in_slide_at(scene, 10.5));
  EXPECT_FALSE(in_slide_at(scene, 9.5));

  // The 1.1 s callout animates in 0.5 s (1.1 / 2.2): the same phase as a
  // long callout at twice the time.
  const Scene one = scene_with({Slice::source(0, 10000)}, {placed(1, 2.1), placed(3, 8)}, Feel::Calm);
  const float short_pop = visible_at(one, 1.1).at(0).motion.cardOpacity;
  const float long_pop = visible_at(one, 3.2).at(0).motion.cardOpacity;
  EXPECT_GT(short_pop, 0);
  EXPECT_LT(short_pop, 1);
  EXPECT_NEAR(short_pop, long_pop, 1e-5);

  // Feel off: shown at once. No callouts at all: nothing.
  const Scene off = scene_with({Slice::source(0, 10000)}, {placed(3, 8, CalloutLook::Glass)}, Feel::Off);
  ASSERT_EQ(visible_at(off, 3.05).size(), 1u);
  EXPECT_FLOAT_EQ(visible_at(off, 3.05)[0].motion.cardOpacity, 1);
  const Scene calm = scene_with({Slice::source(0, 10000)}, {placed(3, 8, CalloutLook::Glass)}, Feel::Calm);
  EXPECT_LT(visible_at(calm, 3.05).at(0).motion.cardOpacity, 0.9);
  const Scene none = scene_with({Slice::source(0, 10000)}, {}, Feel::Calm);
  EXPECT_TRUE(visible_at(none, 3).empty());
}

}  // namespace
}  // namespace palvoro::callouts
