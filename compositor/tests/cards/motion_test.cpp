/*
 * Checks how the joins between neighbouring slices are classified, which transition each one
 * plays, and when it plays. The helpers build short timelines, and index i means the join between
 * slice i - 1 and slice i. Join kinds feed the choice of transition, which a part's own setting
 * can override; that choice feeds the lookup by time and the pairs that part_timings takes. Slice
 * bounds and transition lengths are in milliseconds, while take starts and lookup times are in
 * seconds.
 */
#include "compositor/src/cards/motion.h"

#include <gtest/gtest.h>

namespace palvoro {
namespace {

Slice rec(double a, double b) { return Slice::source(a, b); }
// A card has an empty source span, so its length on the timeline comes from the SlideRef alone.
Slice card(double len) {
  Slice s = Slice::source(0, 0);
  s.slide = SlideRef{7, len, false};
  return s;
}
// Like a card this takes no source time, but the true flag and the real source position let it
// count as part of the recording around it.
Slice hold(double at, double len) {
  Slice s = Slice::source(at, at);
  s.slide = SlideRef{9, len, true};
  return s;
}
Slice with(Slice s, Move m, double ms) {
  s.transition = Transition{m, ms};
  return s;
}

// Take starts are in seconds although slices use milliseconds, so rec(11000, 12000) lies in the
// second take of kTwoTakes.
const std::vector<double> kOneTake{0.0};
const std::vector<double> kTwoTakes{0.0, 10.0};  // the second take starts at 10 s

TEST(Joins, KindsOfJoin) {
  struct Case {
    const char* name;
    std::vector<Slice> slices;
    std::optional<JoinKind> kind;
  };
  const std::vector<Case> cases = {
      {"parts that meet", {rec(0, 1000), rec(1000, 2000)}, std::nullopt},
      {"meet within 1e-6 ms", {rec(0, 1000), rec(1000.0000001, 2000)}, std::nullopt},
      {"gap in a take", {rec(0, 1000), rec(3000, 4000)}, JoinKind::WithinTake},
      {"own transition, no gap", {rec(0, 1000), with(rec(1000, 2000), Move::Cut, 0)}, JoinKind::WithinTake},
      {"hold after its part", {rec(0, 1000), hold(1000, 500)}, std::nullopt},
      {"different takes", {rec(0, 1000), rec(11000, 12000)}, JoinKind::BetweenTakes},
      {"a slide card", {rec(0, 1000), card(2000)}, JoinKind::Slide},
      {"two slide cards", {card(1000), card(2000)}, JoinKind::Slide},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(motion::join_kind(kTwoTakes, c.slices, 1), c.kind) << c.name;
    // Two slices have one join, at index 1. Index 0 has no slice before it and index 2 is past the
    // end, so both must give nothing.
    EXPECT_EQ(motion::join_kind(kTwoTakes, c.slices, 0), std::nullopt) << c.name;
    EXPECT_EQ(motion::join_kind(kTwoTakes, c.slices, 2), std::nullopt) << c.name;
  }
  // A hold probes a millisecond before its frame: a hold at the very start of
  // the second take still belongs to the first.
  const std::vector<Slice> edge{hold(10000, 500), rec(10000, 11000)};
  // The hold at 10000 is looked up at 9999 ms, in the first take, while the recording from 10000
  // is in the second.
  EXPECT_EQ(motion::join_kind(kTwoTakes, edge, 1), JoinKind::BetweenTakes);
}

TEST(Joins, DefaultAndOwnTransitions) {
  const MotionStyle def = MotionStyle::defaults();
  const std::vector<Slice> gap{rec(0, 1000), rec(3000, 4000)};
  EXPECT_EQ(motion::join_transition(def, kOneTake, gap, 1), (JoinTransition{Move::Fade, 160}));
  MotionStyle hard = def;
  hard.smooth_cuts = false;
  // With smoothing off the default is still reported, as an explicit cut of 0 ms, but
  // join_transition gives nullopt because nothing plays.
  EXPECT_EQ(motion::default_join_transition(hard, kOneTake, gap, 1), (JoinTransition{Move::Cut, 0}));
  EXPECT_EQ(motion::join_transition(hard, kOneTake, gap, 1), std::nullopt);
  hard.cuts = Transition{Move::ZoomThrough, 300};
  // A transition set in cuts wins even while smooth_cuts is false.
  EXPECT_EQ(motion::join_transition(hard, kOneTake, gap, 1), (JoinTransition{Move::ZoomThrough, 300}));

  // Between two cards only a fade (or a cut) plays.
  MotionStyle floaty = def;
  // Without a slides transition, joins with cards fall back to between and between_ms.
  floaty.slides.reset();
  floaty.between = Move::Float;
  floaty.between_ms = 450;
  const std::vector<Slice> cards{card(1000), card(1000)};
  // The float is replaced by a fade, but its 450 ms length is kept.
  EXPECT_EQ(motion::join_transition(floaty, kOneTake, cards, 1), (JoinTransition{Move::Fade, 450}));
  const std::vector<Slice> into_card{rec(0, 1000), card(1000)};
  EXPECT_EQ(motion::join_transition(def, kOneTake, into_card, 1), (JoinTransition{Move::Float, 600}));
  EXPECT_EQ(motion::join_transition(floaty, kOneTake, into_card, 1), (JoinTransition{Move::Float, 450}));
  const std::vector<Slice> takes{rec(0, 1000), rec(11000, 12000)};
  EXPECT_EQ(motion::join_transition(def, kTwoTakes, takes, 1), (JoinTransition{Move::Fade, 600}));

  // The part's own transition wins where there is a join.
  const std::vector<Slice> own{rec(0, 1000), with(card(1000), Move::SlideOver, 800)};
  EXPECT_EQ(motion::join_transition(def, kOneTake, own, 1), (JoinTransition{Move::SlideOver, 800}));
  EXPECT_EQ(motion::join_transition(def, kOneTake, own, 0), std::nullopt);
}

TEST(Joins, TransitionInProgressOverTheIncomingPart) {
  const MotionStyle def = MotionStyle::defaults();
  // 1000 ms of recording, then a 200 ms card: its 600 ms float is cut to 100.
  const std::vector<Slice> s{rec(0, 1000), card(200), rec(5000, 8000)};
  EXPECT_EQ(motion::join_transition_at(def, kOneTake, s, 0.5), std::nullopt);
  // The limit is half the incoming part: 200 / 2 = 100 ms.
  EXPECT_EQ(motion::join_transition_at(def, kOneTake, s, 1.05), (JoinInProgress{1.0, 100, Move::Float}));
  EXPECT_EQ(motion::join_transition_at(def, kOneTake, s, 1.1), std::nullopt);  // start + length exactly
  // The join is at 1.0 + 0.2 = 1.2 s. The outgoing card is just 200 ms long, yet the full 600 ms
  // stays, as the incoming part lasts 3000 ms.
  EXPECT_EQ(motion::join_transition_at(def, kOneTake, s, 1.3), (JoinInProgress{1.2, 600, Move::Float}));
  EXPECT_EQ(motion::join_transition_at(def, kOneTake, s, -1), std::nullopt);
  EXPECT_EQ(motion::join_transition_at(def, kOneTake, s, 4.2), std::nullopt);  // past the end

  // With the feel off nothing plays, even a part's own transition, though
  // the join still reports it.
  MotionStyle off = MotionStyle::off();
  off.feel = Feel::Off;
  const std::vector<Slice> own{rec(0, 1000), with(card(1000), Move::Fade, 400)};
  EXPECT_EQ(motion::join_transition_at(off, kOneTake, own, 1.1), std::nullopt);
  EXPECT_EQ(motion::join_transition(off, kOneTake, own, 1), (JoinTransition{Move::Fade, 400}));
  // Making the joins explicit turns it into the Cuts look where the own
  // transition now plays.
  motion::make_joins_explicit(off);
  EXPECT_EQ(motion::transition_look_of(off), TransitionLook::Cuts);
  EXPECT_EQ(motion::join_transition_at(off, kOneTake, own, 1.1), (JoinInProgress{1.0, 400, Move::Fade}));
}

TEST(Joins, TransitionLooksRoundTrip) {
  EXPECT_EQ(motion::transition_look_of(MotionStyle::defaults()), TransitionLook::Smart);
  EXPECT_EQ(motion::transition_look_of(MotionStyle::off()), TransitionLook::Cuts);
  for (TransitionLook look : {TransitionLook::Smart, TransitionLook::Gentle, TransitionLook::Lively, TransitionLook::Cuts}) {
    MotionStyle s = MotionStyle::defaults();
    // These values belong to no look: applying one must clear cuts but leave between_ms alone.
    s.cuts = Transition{Move::Fade, 200};
    s.between_ms = 777;
    motion::apply_transition_look(look, s);
    EXPECT_EQ(motion::transition_look_of(s), look) << motion::look_name(look);
    EXPECT_EQ(s.slides->ms, 600);  // the slides transition keeps its length
    EXPECT_EQ(s.between_ms, 777);
    EXPECT_FALSE(s.cuts);
  }
  MotionStyle mix = MotionStyle::defaults();
  mix.opening = Entrance::Grow;
  // One setting that fits none of the looks is enough to give no look at all.
  EXPECT_EQ(motion::transition_look_of(mix), std::nullopt);
  MotionStyle feel_set = MotionStyle::defaults();
  // With joins_feel unset the joins follow feel, and making them explicit writes that value into
  // joins_feel.
  feel_set.joins_feel.reset();
  feel_set.feel = Feel::Lively;
  motion::make_joins_explicit(feel_set);
  EXPECT_EQ(feel_set.joins_feel, Feel::Lively);
}

TEST(Joins, PartTimingsCapOpeningAndEndingAtAThird) {
  const MotionStyle def = MotionStyle::defaults();
  const std::vector<Slice> s{rec(0, 1500), card(200), rec(5000, 9000)};
  // Each entry is a slice index and its start in milliseconds, the sum of the lengths before it:
  // 1500, then 1500 + 200 = 1700.
  const std::vector<PlacedPart> parts{{0, 0}, {1, 1500}, {2, 1700}};
  const auto pairs = motion::join_pairs(def, kOneTake, s, parts);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].second, std::nullopt);
  // Entry i describes the join into part i, so the same entry also gives the out move of part i -
  // 1.
  EXPECT_EQ(pairs[1], (std::pair<double, std::optional<Move>>{100, Move::Float}));
  const auto t = motion::part_timings(s, parts, pairs, def, true);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].opening, Entrance::Rise);
  EXPECT_DOUBLE_EQ(t[0].opening_ms, 500);  // a third of 1500
  EXPECT_EQ(t[0].out_move, Move::Float);
  EXPECT_DOUBLE_EQ(t[0].out_ms, 100);
  EXPECT_DOUBLE_EQ(t[1].end_ms, 1700);
  EXPECT_TRUE(t[1].slide);
  // A third of 4000 ms is about 1333, so the limit does not shorten this 700 ms ending.
  EXPECT_DOUBLE_EQ(t[2].ending_ms, 700);
  EXPECT_EQ(t[2].out_move, std::nullopt);

  // With the last argument false, openings get no time and the moves are dropped, even though
  // pairs still holds them.
  const auto off = motion::part_timings(s, parts, pairs, def, false);
  EXPECT_DOUBLE_EQ(off[0].opening_ms, 0);
  EXPECT_EQ(off[1].in_move, std::nullopt);
}

}  // namespace
}  // namespace palvoro
