// The outgoing picture of a join and the incoming part's pop: what goes out
// and what comes in while a transition between two parts plays.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/scene/joins.h"
#include "compositor/src/scene/scene.h"
#include "compositor/testing/scene_fixture.h"

namespace palvoro {
namespace {

class JoinsTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::RecordingFixture::one_session(10).write(path("rec"));
    auto r = LoadedRecording::load(path("rec"), {});
    ASSERT_TRUE(r) << test::error_text(r);
    rec_ = std::move(*r);
  }

  // 0–3 s of the recording, then its 5–8 s coming in with `move` over 600 ms.
  Scene scene(std::optional<Move> move, MotionStyle motion = MotionStyle::defaults(), bool slide_first = false) {
    Project p;
    if (slide_first) {
      Slice s;
      s.slide = SlideRef{1, 3000, false};
      SlideItem item;
      item.id = 1;
      item.template_ = SlideTemplate::Title;
      item.title = "Before";
      p.slides.push_back(item);
      p.slices.push_back(s);
    } else {
      p.slices.push_back(Slice::source(0, 3000));
    }
    Slice next = Slice::source(5000, 8000);
    if (move) next.transition = Transition{*move, 600};
    p.slices.push_back(next);
    Style style;
    style.width = 1000;
    style.height = 500;
    style.motion = motion;
    ConstructionInputs in;
    in.recording = &rec_;
    in.project = &p;
    in.project_folder = dir();
    return Scene::from_project(in, style);
  }

  LoadedRecording rec_;
};

TEST_F(JoinsTest, TheOutgoingPictureFollowsTheMoveOfTheJoin) {
  struct Case {
    const char* what;
    std::optional<Move> move;
    double t;
    bool shown;
    double dx = 0, scale = 1;
    bool layer = false;
  };
  const Case cases[] = {
      {"before the join", Move::SlideOver, 2.9, false},
      {"a push at its start", Move::SlideOver, 3.0, true, 0, 1, false},
      {"a push half way", Move::SlideOver, 3.3, true, -0.5, 1, false},
      {"a push at its end", Move::SlideOver, 3.6, false},
      {"a dissolve is mixed", Move::Fade, 3.3, true, 0, 1, true},
      {"a zoom grows and is mixed", Move::ZoomThrough, 3.1, true, 0, 0, true},
      {"a float lies under", Move::Float, 3.1, true, 0, 0, false},
      {"a cut has no outgoing picture", Move::Cut, 3.1, false},
  };
  for (const Case& c : cases) {
    const Scene sc = scene(c.move);
    const auto j = motion::join_at(sc, c.t);
    ASSERT_EQ(j.has_value(), c.shown) << c.what;
    if (!j) continue;
    EXPECT_DOUBLE_EQ(j->from, 3.0) << c.what;
    EXPECT_DOUBLE_EQ(j->frame_time, 3.0 - 0.0001) << c.what;
    EXPECT_GT(j->opacity, 0) << c.what;
    EXPECT_EQ(j->layer, c.layer) << c.what;
    if (c.move == Move::SlideOver) {
      EXPECT_NEAR(j->dx, c.dx, 1e-9) << c.what;
      EXPECT_EQ(j->opacity, 1) << c.what;
    }
    if (c.move == Move::ZoomThrough) {
      EXPECT_GT(j->scale, 1) << c.what;
    } else if (c.move == Move::Float) {
      EXPECT_LT(j->scale, 1) << c.what;
    } else if (c.move == Move::Fade) {
      EXPECT_LT(j->opacity, 1) << c.what;
    }
    // The held picture's join state says the same.
    const compositor::JoinState s = compositor::join_state_at(sc, c.t);
    EXPECT_EQ(s.mode, c.layer ? 1u : 0u) << c.what;
    EXPECT_DOUBLE_EQ(s.start, 3.0) << c.what;
    EXPECT_EQ(s.offset.x, j->dx) << c.what;
  }
  // With the joins feel off nothing goes out, whatever the transition.
  MotionStyle off = MotionStyle::defaults();
  off.joins_feel = Feel::Off;
  EXPECT_FALSE(motion::join_at(scene(Move::SlideOver, off), 3.3));
  EXPECT_EQ(compositor::join_state_at(scene(Move::SlideOver, off), 3.3).mode, 2u);
  // Nonsense times answer nothing.
  EXPECT_FALSE(motion::join_at(scene(Move::SlideOver), std::nan("")));
}

TEST_F(JoinsTest, TheHeldSourceIsTheFrameJustBeforeTheJoin) {
  const Scene sc = scene(Move::Fade);
  const auto h = motion::held_source_at(sc, 3.2);
  ASSERT_TRUE(h);
  EXPECT_DOUBLE_EQ(h->from, 3.0);
  EXPECT_DOUBLE_EQ(h->output_time, 3.0 - 0.0001);
  // The first part plays the recording from 0 at normal speed.
  EXPECT_NEAR(h->source_time, 3.0 - 0.0001, 1e-6);
  EXPECT_FALSE(h->slide);
  EXPECT_FALSE(motion::held_source_at(sc, 4.0));
  // A slide before the join: nothing to decode.
  const auto s = motion::held_source_at(scene(Move::Fade, MotionStyle::defaults(), true), 3.2);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->slide);
}

TEST_F(JoinsTest, TheIncomingPartPopsInWithTheJoin) {
  const Scene sc = scene(Move::SlideOver);
  // Half way through the push the incoming part sits half a frame to the
  // right, and the screen with it.
  const auto m = sc.part_motion_at(3.3);
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->offset.x, 0.5, 1e-9);
  EXPECT_NEAR(m->progress, 0.5, 1e-9);
  EXPECT_EQ(m->opacity, 1);
  {
    // (A frame memo holds one scene's parts.)
    memo::FrameScope frame;
    const ScreenPlacement mid = memo::placement_at(sc, 3.3), after = memo::placement_at(sc, 4.5);
    EXPECT_NEAR(mid.view_centre.x - after.view_centre.x, 0.5 * 1000, 1e-6);
  }
  // Once the transition is over the part stands still.
  const auto rest = sc.part_motion_at(4.5);
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->offset.x, 0);
  EXPECT_EQ(rest->scale, 1);
  // A float comes in from below, fading in.
  const auto f = scene(Move::Float).part_motion_at(3.1);
  ASSERT_TRUE(f);
  EXPECT_GT(f->offset.y, 0);
  EXPECT_LT(f->opacity, 1);
  // A cut has no pop.
  const auto parts = scene(Move::Cut).timeline_parts();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_FALSE(parts[1].pop);
}

}  // namespace
}  // namespace palvoro
