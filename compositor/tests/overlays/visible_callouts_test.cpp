/*
 * Checks which callouts show at a moment and in what state of motion. The motion tests cover the
 * two inputs, the kind of entrance and its length. The scene tests build a scene with a given
 * callout list, call visible_at at chosen times and compare the spans or motion states returned.
 * The last test also sets the scene's held ids and compares against a copy that holds nothing.
 */
#include "compositor/src/overlays/visible_callouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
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
  // The callout's own motion wins outright, even Type on an Arrow. Without one the style's motion
  // applies, but the look can change it: Marker turns Fade into Draw, and Pop becomes Fade for
  // Spotlight and Glass or Rise for Tooltip and Banner. Cut on an Arrow and Pop on a Sticky stay
  // as they are.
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
  // The length is the feel's base time divided by the speed, with the speed held between 0.5 and
  // 2. Crisp at speed 2 gives 0.3 s, and Calm at speed 5 gives 1.0 / 2 = 0.5 s.
  EXPECT_DOUBLE_EQ(motion_length(Feel::Calm, 1), 1.0);
  EXPECT_DOUBLE_EQ(motion_length(Feel::Lively, 1), 0.9);
  EXPECT_DOUBLE_EQ(motion_length(Feel::Crisp, 2), 0.3);
  EXPECT_DOUBLE_EQ(motion_length(Feel::Off, 1), 0);
  EXPECT_DOUBLE_EQ(motion_length(Feel::Calm, 5), 0.5);   // counts as 2
  EXPECT_DOUBLE_EQ(motion_length(Feel::Calm, 0.1), 2.0); // counts as 0.5
}

// Sets the look both on the callout and on its placed entry, so the two agree whichever one is
// read.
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
  // The inputs hold a pointer to the recording; being static, it outlives every scene built here.
  static const LoadedRecording rec;
  Project p;
  p.slices = std::move(slices);
  ConstructionInputs in;
  in.recording = &rec;
  in.project = &p;
  Style style;
  style.motion.feel = feel;
  Scene scene = Scene::from_project(in, style);
  // The list replaces whatever callouts the scene was built with, so a test sets its spans
  // directly instead of through the project.
  PlacedCallouts pc;
  pc.callouts = std::move(list);
  scene.callouts = std::move(pc);
  return scene;
}

TEST(VisibleCallouts, ShowsSpansInOrderAnimatesShortOnesFasterAndHidesDuringSlides) {
  Slice slide;
  slide.slide = SlideRef{7, 2000, false};
  // The source slice fills the first 10 s and the slide follows it, so the callout from 9 to 12
  // starts before the slide and runs on into it.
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
  // At 1.1 the short callout is 0.1 s into a 0.5 s entrance; at 3.2 the long one is 0.2 s into a
  // full 1 s entrance. Both are at phase 0.2. Using at(0) makes a missing callout throw instead of
  // reading past the end.
  const float short_pop = visible_at(one, 1.1).at(0).motion.card_opacity;
  const float long_pop = visible_at(one, 3.2).at(0).motion.card_opacity;
  // The value has to lie strictly between 0 and 1, otherwise two entrances that had not begun or
  // had both finished would match as well.
  EXPECT_GT(short_pop, 0);
  EXPECT_LT(short_pop, 1);
  EXPECT_NEAR(short_pop, long_pop, 1e-5);

  // Feel off: shown at once. No callouts at all: nothing.
  const Scene off = scene_with({Slice::source(0, 10000)}, {placed(3, 8, CalloutLook::Glass)}, Feel::Off);
  ASSERT_EQ(visible_at(off, 3.05).size(), 1u);
  EXPECT_FLOAT_EQ(visible_at(off, 3.05)[0].motion.card_opacity, 1);
  const Scene calm = scene_with({Slice::source(0, 10000)}, {placed(3, 8, CalloutLook::Glass)}, Feel::Calm);
  // The same look at the same moment is still fading in with Calm, which shows that the full
  // opacity above comes from the feel being off.
  EXPECT_LT(visible_at(calm, 3.05).at(0).motion.card_opacity, 0.9);
  const Scene none = scene_with({Slice::source(0, 10000)}, {}, Feel::Calm);
  EXPECT_TRUE(visible_at(none, 3).empty());
}

// A callout the paused stage holds stands at rest over its whole span,
// whatever its entrance and look; the others in the same scene, and every
// callout of a scene that holds nothing (an export's), keep their motion.
TEST(VisibleCallouts, AHeldCalloutIsAtRestFromItsFirstFrameToItsLast) {
  const CalloutMotion motions[] = {CalloutMotion::Pop, CalloutMotion::Fade, CalloutMotion::Rise,
                                   CalloutMotion::Type, CalloutMotion::Draw};
  const CalloutLook looks[] = {CalloutLook::Label, CalloutLook::Spotlight, CalloutLook::Ring,
                               CalloutLook::Sticky, CalloutLook::Arrow, CalloutLook::Circle};
  // A default-constructed state is the definition of rest. The comparison below leaves out the
  // time field, because that keeps running for a held callout.
  const CalloutMotionState rest;
  auto at_rest = [&](const CalloutMotionState& m) {
    return m.shape_opacity == rest.shape_opacity && m.shape_scale == rest.shape_scale &&
           m.card_opacity == rest.card_opacity && m.card_scale == rest.card_scale && m.card_lift == rest.card_lift &&
           m.line_progress == rest.line_progress && m.line_opacity == rest.line_opacity &&
           m.text_reveal == rest.text_reveal && m.ramp_in == rest.ramp_in;
  };
  for (const CalloutMotion motion : motions) {
    for (const CalloutLook look : looks) {
      SCOPED_TRACE(testing::Message() << "motion " << int(motion) << ", look " << int(look));
      // The two callouts differ only in id, so any difference in their motion comes from the hold.
      // The held one is first in the list, which is why it is looked up as v[0] below.
      PlacedCallout held = placed(1, 4, look), free = placed(1, 4, look);
      held.callout.id = 5;
      free.callout.id = 6;
      held.callout.motion = free.callout.motion = motion;
      Scene scene = scene_with({Slice::source(0, 10000)}, {held, free}, Feel::Calm);
      // This copy has to be taken before the held id is set, or it would hold the callout too.
      const Scene unheld = scene;
      scene.held.callouts = {5};
      // The times cover the first frame, the entrance, the middle and the last moments before the
      // end.
      for (const double t : {1.0, 1.02, 1.3, 2.5, 3.9, 3.999}) {
        const std::vector<VisibleCallout> v = visible_at(scene, t);
        ASSERT_FALSE(v.empty()) << t;
        ASSERT_EQ(v[0].callout->callout.id, 5u) << t;
        EXPECT_TRUE(at_rest(v[0].motion)) << t;
        EXPECT_FLOAT_EQ(v[0].motion.time, float(t - 1)) << t;  // the beacon still pulses
        // The one not held moves as it does in the scene that holds nothing.
        auto motion_of = [](const std::vector<VisibleCallout>& list, std::uint64_t id) {
          // The result is optional because the moving callout may not be shown at a given time;
          // the check below then requires it to be absent from both scenes.
          const auto it = std::find_if(list.begin(), list.end(),
                                       [&](const VisibleCallout& x) { return x.callout->callout.id == id; });
          return it == list.end() ? std::optional<CalloutMotionState>() : std::optional(it->motion);
        };
        const auto moving = motion_of(v, 6), plain = motion_of(visible_at(unheld, t), 6);
        ASSERT_EQ(moving.has_value(), plain.has_value()) << t;
        if (plain) {
          // Compares the states byte for byte, time included, so even a tiny numeric change in the
          // free callout's motion fails.
          EXPECT_EQ(std::memcmp(&*moving, &*plain, sizeof *plain), 0) << t;
        }
      }
      // Unheld, its first frame is before its entrance: not shown at rest.
      const std::vector<VisibleCallout> first = visible_at(unheld, 1.0);
      EXPECT_TRUE(first.empty() || !at_rest(first[0].motion));
      EXPECT_TRUE(visible_at(scene, 4.0).empty());  // the end is not shown, held or not
    }
  }
}

}  // namespace
}  // namespace palvoro::callouts
