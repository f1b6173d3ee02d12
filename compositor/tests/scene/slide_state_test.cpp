// The reveal of a slide at an output time: intro, points one by one or all
// at once, cue times, and the slide editor's pin.

#include "compositor/src/scene/slide_state.h"

#include <gtest/gtest.h>

#include <limits>

namespace palvoro::scene {
namespace {

Slice card(std::uint64_t id, double len_ms, bool hold = false) {
  Slice s = Slice::source(2000, 2000);
  s.slide = SlideRef{id, len_ms, hold};
  return s;
}

class SlideReveal : public ::testing::Test {
 protected:
  void SetUp() override {
    // 0-2 s recording, a 4 s points slide (2-6 s), a 1 s slide (6-7 s),
    // then a 1 s hold (7-8 s).
    slices_ = {Slice::source(0, 2000), card(7, 4000), card(8, 1000), card(9, 1000, true)};
    SlideItem points;
    points.id = 7;
    points.template_ = SlideTemplate::Points;
    points.title = "Why";
    points.points = {"one", "  ", "two", "three"};
    SlideItem short_one = points;
    short_one.id = 8;
    slides_ = {points, short_one};
    in_.slices = slices_;
    in_.slides = slides_;
    in_.feel = Feel::Calm;
  }
  std::vector<Slice> slices_;
  std::vector<SlideItem> slides_;
  SlideStateInputs in_;
};

TEST_F(SlideReveal, PointsAppearOneByOneAfterTheTitle) {
  // Intro at 2.05 s; first point at 2.4 s, then every 0.908 s, each taking
  // 0.45 s (the last moment for points is 4.667 s).
  struct Case {
    const char* name;
    double t;
    bool animating;
    std::uint64_t index;
    std::uint64_t shown;
  };
  const Case cases[] = {
      {"before the first point", 2.2, false, 0, 0},
      {"first point appearing", 2.5, true, 0, 0},
      {"between points", 3.0, false, 0, 1},
      {"second point appearing", 3.5, true, 1, 1},
      {"all shown", 5.0, false, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = slide_state_at(in_, c.t);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->slide, &slides_[0]);
    EXPECT_EQ(st->point_animating, c.animating);
    if (c.animating) {
      EXPECT_EQ(st->point_index, c.index);
    }
    EXPECT_EQ(st->points_shown, c.shown);
    EXPECT_TRUE(st->animated);
    EXPECT_TRUE(st->paced);
    EXPECT_NEAR(st->elapsed, c.t - 2, 1e-9);
  }
  auto st = slide_state_at(in_, 2.5);
  EXPECT_NEAR(*st->intro_progress, 0.45, 1e-9);
  EXPECT_NEAR(st->point_progress, 1 - std::pow(1 - 0.1 / 0.45, 5), 1e-9);
  EXPECT_NEAR(st->since_reveal, 0.45, 1e-9);
  EXPECT_NEAR(st->half_span, (6 - 2.05) / 2, 1e-9);
  EXPECT_FALSE(slide_state_at(in_, 5.0)->intro_progress);  // settled
}

TEST_F(SlideReveal, NoStateOffSlidesAndStaticOrCrampedSlidesShowEverything) {
  EXPECT_FALSE(slide_state_at(in_, 1.0));  // the recording
  EXPECT_FALSE(slide_state_at(in_, 7.5));  // a hold
  slides_.pop_back();
  in_.slides = slides_;
  EXPECT_FALSE(slide_state_at(in_, 6.5));  // a slide nobody has
  slides_.push_back(slides_[0]);
  slides_.back().id = 8;
  in_.slides = slides_;

  // One second: too little room for 0.08 s per point.
  auto cramped = slide_state_at(in_, 6.5);
  ASSERT_TRUE(cramped);
  EXPECT_FALSE(cramped->point_animating);
  EXPECT_EQ(cramped->points_shown, 3u);

  in_.feel = Feel::Off;
  auto still = slide_state_at(in_, 2.5);
  EXPECT_FALSE(still->animated);
  EXPECT_FALSE(still->intro_progress);
  EXPECT_EQ(still->points_shown, 3u);

  in_.feel = Feel::Calm;
  in_.static_slides = true;
  EXPECT_FALSE(slide_state_at(in_, 2.5)->paced);
  EXPECT_EQ(slide_state_at(in_, 2.5)->points_shown, 3u);

  in_.static_slides = false;
  slides_[0].points = {" ", ""};
  in_.slides = slides_;
  EXPECT_EQ(slide_state_at(in_, 2.5)->points_shown, 0u);
}

TEST_F(SlideReveal, CueTimesOfTheRightCountPlaceThePoints) {
  std::map<std::uint64_t, std::vector<double>> cues = {{7, {0, 2500, 2600}}};
  in_.cues = &cues;
  // The second point waits for its cue (held back to leave room for the
  // third): nothing appears at 3.5 s.
  auto st = slide_state_at(in_, 3.5);
  EXPECT_FALSE(st->point_animating);
  EXPECT_EQ(st->points_shown, 1u);
  EXPECT_TRUE(slide_state_at(in_, 3.9)->point_animating);
  cues[7] = {0, 2500};  // wrong count: evenly spaced
  EXPECT_TRUE(slide_state_at(in_, 3.5)->point_animating);
}

TEST_F(SlideReveal, TheEditorPinsOnlyItsSlide) {
  SlideEdit pin = SlidePinned{7, 1.25, {}, {}};
  in_.edit = &pin;
  auto st = slide_state_at(in_, 5.0);
  EXPECT_EQ(st->elapsed, 1.25);
  EXPECT_EQ(st->edit, &pin);
  pin = SlidePinned{8, 1.25, {}, {}};
  EXPECT_NEAR(slide_state_at(in_, 5.0)->elapsed, 3.0, 1e-9);
}

// A slide the paused stage holds shows everything from its first frame to
// its last: no intro, every point in, whatever counts in long settled. The
// slide editor's pin still wins, and the slides not held reveal as before.
TEST_F(SlideReveal, AHeldSlideShowsEverythingFromItsFirstFrame) {
  const HeldItems held{{}, {7}};
  for (const Feel feel : {Feel::Calm, Feel::Lively, Feel::Crisp, Feel::Off}) {
    SCOPED_TRACE(int(feel));
    in_.feel = feel;
    for (const double t : {2.0, 2.01, 2.5, 3.5, 5.99}) {
      in_.held = nullptr;
      const auto moving = slide_state_at(in_, t);
      in_.held = &held;
      const auto st = slide_state_at(in_, t);
      ASSERT_TRUE(st) << t;
      EXPECT_FALSE(st->animated) << t;
      EXPECT_FALSE(st->intro_progress) << t;
      EXPECT_FALSE(st->intro_time) << t;
      EXPECT_FALSE(st->point_animating) << t;
      EXPECT_EQ(st->points_shown, 3u) << t;
      EXPECT_EQ(st->elapsed, std::numeric_limits<double>::infinity()) << t;
      if (feel != Feel::Off && t < 2.4) {
        EXPECT_LT(moving->points_shown, 3u) << t;
      }
    }
    // The 1 s slide next to it is not held.
    const auto other = slide_state_at(in_, 6.05);
    ASSERT_TRUE(other);
    EXPECT_NEAR(other->elapsed, 0.05, 1e-9);
    EXPECT_EQ(other->animated, feel != Feel::Off);
  }
  in_.feel = Feel::Calm;
  SlideEdit pin = SlidePinned{7, 0.3, {}, {}};
  in_.edit = &pin;
  const auto pinned = slide_state_at(in_, 5.0);
  EXPECT_EQ(pinned->elapsed, 0.3);
  EXPECT_TRUE(pinned->animated);
}

}  // namespace
}  // namespace palvoro::scene
