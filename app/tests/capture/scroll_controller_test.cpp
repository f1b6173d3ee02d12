#include "app/src/capture/scroll_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace palvoro::prompter {
namespace {

constexpr double kDt = 0.016;

// Runs the controller on a fake 16 ms clock.
struct Rig {
  ScrollController c;
  ScrollInputs in;
  double position = 0;

  Rig() {
    in.max_scroll = 100000;
    in.dt = kDt;
  }
  ScrollResult step() {
    in.position = position;
    ScrollResult r = c.step(in);
    position = r.position;
    return r;
  }
  // Steps for `seconds`; returns the number of steps taken.
  int run(double seconds) {
    const int n = static_cast<int>(std::lround(seconds / kDt));
    for (int i = 0; i < n; ++i) step();
    return n;
  }
};

TEST(ScrollController, SteadySpeedRisesWithoutOvershootAndPauseDecays) {
  Rig r;
  r.in.active = true;
  r.in.speed = 36;
  double t = 0, highest = 0;
  for (int i = 0; i < 150; ++i) {
    r.step();
    t += kDt;
    highest = std::max(highest, r.c.velocity());
    if (r.c.velocity() < 36) {
      EXPECT_NEAR(r.c.velocity(), 36 * (1 - std::exp(-t / 0.3)), 1e-9) << t;
    }
  }
  EXPECT_EQ(r.c.velocity(), 36);  // snapped once within 0.05
  EXPECT_LE(highest, 36);

  // Paused: decays with 0.2 s, snaps to 0 below 0.05 pt/s after about 1.3 s.
  r.in.active = false;
  int steps = 0;
  while (r.c.velocity() > 0 && steps < 1000) {
    r.step();
    ++steps;
  }
  EXPECT_NEAR(steps * kDt, 0.2 * std::log(36 / 0.05), 0.05);
}

TEST(ScrollController, GlidesToAWordAndStopsOnIt) {
  for (double target : {1000.0, -1.0}) {
    Rig r;
    r.in.active = r.in.follow_voice = r.in.has_tap = true;
    r.position = target > 0 ? 0 : 500;
    r.in.target = target > 0 ? target : 200;  // the second run scrolls backwards
    const double want = *r.in.target;
    for (int i = 0; i < 400 && r.position != want; ++i) {
      r.step();
      EXPECT_LE(std::abs(r.c.velocity()), 900);
    }
    EXPECT_EQ(r.position, want);
    EXPECT_FALSE(r.c.seeking());
    EXPECT_EQ(r.c.velocity(), 0);
  }
}

TEST(ScrollController, ScrollingByHandStopsTheGlideUntilANewTarget) {
  Rig r;
  r.in.active = r.in.follow_voice = r.in.has_tap = true;
  r.in.target = 1000;
  r.run(0.2);
  ASSERT_TRUE(r.c.seeking());
  r.position += 40;  // the person drags the notes
  r.step();
  EXPECT_FALSE(r.c.seeking());
  r.run(2.5);  // the remaining velocity settles, then the notes stay
  EXPECT_EQ(r.c.velocity(), 0);
  const double held = r.position;
  r.run(0.5);
  EXPECT_EQ(r.position, held);
  r.in.target = 1200;
  r.step();
  EXPECT_TRUE(r.c.seeking());
}

// Voice pace: a loud level is speech, silence is not.
constexpr float kSpeech = 0.3f;
constexpr float kSilence = 0.0005f;

Rig pace_rig() {
  Rig r;
  r.in.active = r.in.follow_voice = r.in.has_tap = r.in.words_known = true;
  r.in.points_per_word = 12;
  r.in.voice_wpm = 150;  // 2.5 words/s = 30 pt/s
  r.in.level = kSilence;
  r.run(1.0);  // the detector learns the room's floor
  return r;
}

TEST(ScrollController, VoicePaceStartsAndStopsWithSpeech) {
  Rig r = pace_rig();
  EXPECT_EQ(r.c.velocity(), 0);
  // A cough shorter than 0.08 s does not start the notes.
  r.in.level = kSpeech;
  r.run(0.064);
  EXPECT_FALSE(r.c.speaking());
  r.in.level = kSilence;
  r.run(0.3);
  r.in.level = kSpeech;
  r.run(0.1);
  EXPECT_TRUE(r.c.speaking());
  r.run(3);
  EXPECT_NEAR(r.c.velocity(), 30, 0.05);
  // A pause shorter than 0.6 s keeps them moving.
  r.in.level = kSilence;
  r.run(0.5);
  EXPECT_TRUE(r.c.speaking());
  r.run(0.2);
  EXPECT_FALSE(r.c.speaking());
}

TEST(ScrollController, VoicePaceAdaptsToHandCorrections) {
  // About 5 s of speech at 30 pt/s scroll some 140 points by themselves (and
  // 15 more in the half second before the correction is taken).
  struct Case {
    const char* what;
    double hand_move;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"ahead by hand: at most sqrt(1.25)", 100, std::sqrt(1.25) * 150},
      {"held back: at least sqrt(0.8)", -50, std::sqrt(0.8) * 150},
      {"a ratio above 2 changes nothing", 500, std::nullopt},
      {"a ratio below 0.5 changes nothing", -120, std::nullopt},
  };
  for (const Case& c : cases) {
    Rig r = pace_rig();
    r.in.level = kSpeech;
    r.run(5);
    ASSERT_GT(r.position, 130) << c.what;
    r.position += c.hand_move;
    std::optional<double> got;
    for (int i = 0; i < 60; ++i) {
      if (auto w = r.step().new_wpm) got = w;
    }
    if (c.want) {
      ASSERT_TRUE(got) << c.what;
      EXPECT_NEAR(*got, *c.want, 1e-9) << c.what;
    } else {
      EXPECT_FALSE(got) << c.what;
    }
  }
}

TEST(ScrollController, NudgesGlideOrJumpAndStopAtTheEnds) {
  Rig r;
  r.in.max_scroll = 500;
  r.position = 100;
  r.c.add_nudge(30);
  r.step();
  EXPECT_GT(r.position, 100);
  EXPECT_LT(r.position, 110);  // glides with a 0.08 s time constant
  r.run(1);
  EXPECT_NEAR(r.position, 130, 1e-9);
  EXPECT_EQ(r.c.pending_nudge(), 0);
  // With the system's animations off a line moves at once.
  r.in.instant_nudges = true;
  r.c.add_nudge(30);
  r.step();
  EXPECT_NEAR(r.position, 160, 1e-9);
  // A nudge past the end is dropped there.
  r.c.add_nudge(1000);
  r.step();
  EXPECT_EQ(r.position, 500);
  EXPECT_EQ(r.c.pending_nudge(), 0);
  r.c.add_nudge(-9000);
  r.step();
  EXPECT_EQ(r.position, 0);
  EXPECT_EQ(r.c.pending_nudge(), 0);
}

TEST(ScrollController, BadInputsStayInRange) {
  Rig r;
  r.in.active = true;
  r.in.max_scroll = std::numeric_limits<double>::quiet_NaN();
  r.position = std::numeric_limits<double>::infinity();
  EXPECT_EQ(r.step().position, 0);
  r.in.max_scroll = 300;
  r.in.dt = 5;  // a stalled UI thread moves at most 0.1 s worth
  r.position = 0;
  r.in.speed = 1000;
  r.step();
  EXPECT_LE(r.position, 100);
}

}  // namespace
}  // namespace palvoro::prompter
