// Joins on a real project: what the card says of a join, what each of its
// results stores and says, and the chips over the clips lane.
#include <gtest/gtest.h>

#include "editor/src/frame/effects.h"
#include "editor/src/frame/playback.h"
#include "editor/src/session/editor.h"
#include "editor/src/timeline/joins.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::test {
namespace {

using timeline::joins::apply_card_result;
using timeline::joins::describe;
using timeline::joins::JoinCard;
using timeline::joins::JoinCardResult;
using timeline::joins::JoinInfo;
using timeline::joins::JoinRef;

class JoinCardTest : public EditFixture {
 protected:
  // One take with two cuts in it (3 s and 65 s cut out) and a slide card at the end.
  void open_cuts() {
    Project p = project_with_slide(120000, 7, 3000);
    Slice card = p.slices.back();
    p.slices = {Slice::source(0, 5000), Slice::source(8000, 12000), Slice::source(77000, 90000), card};
    open(p);
  }
  JoinInfo info(std::size_t k) {
    auto i = describe(s, timeline::joins::between(s, k));
    EXPECT_TRUE(i.has_value()) << k;
    return i.value_or(JoinInfo{});
  }
  bool apply(std::size_t k, JoinCardResult r) {
    return apply_card_result(card, s, info(k), r, actions, now / 1000);
  }
  static JoinCardResult pick(std::uint8_t tile) {
    JoinCardResult r{JoinCardResult::Kind::Pick};
    r.tile = tile;
    return r;
  }
  std::string last_notice() const {
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
      if (it->kind == EffectKind::EditNotice) return it->title;
    return "(none)";
  }

  JoinCard card;
  std::vector<EditorEffect> actions;
};

TEST_F(JoinCardTest, TheCardDescribesEachJoin) {
  open_cuts();
  const JoinInfo cut = info(1);
  EXPECT_EQ(cut.klass, 0);
  EXPECT_EQ(cut.title, "Cut in the clip");  // a recording without takes names no part
  EXPECT_EQ(cut.position, "Cut \xC2\xB7 3.0s cut out \xC2\xB7 0:05.00");
  EXPECT_EQ(cut.same_class, 1u);
  EXPECT_EQ(cut.same_class_different, 0u);
  EXPECT_FALSE(cut.overridden);
  EXPECT_EQ(timeline::joins::card_tiles(cut), (std::vector<std::uint8_t>{0, 255, 1, 2, 3, 4}));
  EXPECT_EQ(timeline::joins::scope_message(cut), "Both cuts use this.");

  const JoinInfo slide = info(3);
  EXPECT_EQ(slide.klass, 2);
  EXPECT_EQ(slide.title.rfind("Into ", 0), 0u) << slide.title;
  EXPECT_EQ(timeline::joins::card_tiles(slide).size(), 5u);
  EXPECT_EQ(timeline::joins::scope_message(slide), "New slides get this too.");

  const auto opening = describe(s, JoinRef{});
  ASSERT_TRUE(opening);
  EXPECT_EQ(opening->title, "How the video opens");
  EXPECT_EQ(opening->position, "Start \xC2\xB7 0:00.00");
  JoinRef end;
  end.at = JoinRef::At::End;
  EXPECT_EQ(describe(s, end)->position, "End \xC2\xB7 0:25.00");

  // The first slice has no join before it; a deleted slice's join is gone.
  EXPECT_FALSE(describe(s, timeline::joins::between(s, 0)));
  const JoinRef gone = timeline::joins::between(s, 2);
  auto slices = s.project.slices;
  slices.erase(slices.begin() + 2);
  s.set_slices(slices, false, 0);
  EXPECT_FALSE(describe(s, gone));
}

TEST_F(JoinCardTest, EachCardResultStoresOneStepAndSaysWhatItDid) {
  open_cuts();
  // Smooth: exactly 160 ms, under the usual 200 ms minimum; or nothing of
  // its own where the style already gives the smooth cut.
  const bool style_smooth = info(1).kind == 1 && std::abs(info(1).ms - 160) < 0.5;
  EXPECT_TRUE(apply(1, pick(1)));  // Dissolve
  ASSERT_TRUE(s.project.slices[1].transition);
  EXPECT_EQ(s.project.slices[1].transition->move, Move::Fade);
  EXPECT_EQ(head_label(), "Transition");
  EXPECT_TRUE(info(1).overridden);
  EXPECT_EQ(timeline::joins::scope_message(info(1)).rfind("Just this cut. The other cuts use ", 0), 0u);

  // A length change, then another move keeps the length.
  JoinCardResult len{JoinCardResult::Kind::Length};
  len.ms = 800;
  const std::size_t before = steps();
  EXPECT_TRUE(apply(1, len));
  EXPECT_DOUBLE_EQ(s.project.slices[1].transition->ms, 800);
  EXPECT_TRUE(card.replay_at.has_value());
  wait(1000);
  EXPECT_TRUE(apply(1, pick(3)));  // Push
  EXPECT_EQ(s.project.slices[1].transition->move, Move::SlideOver);
  EXPECT_DOUBLE_EQ(s.project.slices[1].transition->ms, 800);
  EXPECT_EQ(steps(), before + 2);

  wait(1000);
  EXPECT_TRUE(apply(1, pick(255)));
  if (style_smooth) {
    EXPECT_FALSE(s.project.slices[1].transition);
  } else {
    ASSERT_TRUE(s.project.slices[1].transition);
    EXPECT_DOUBLE_EQ(s.project.slices[1].transition->ms, 160);
  }
  EXPECT_EQ(timeline::joins::current_tile(info(1)), 255);
  EXPECT_FALSE(timeline::joins::card_length(info(1)));

  // Reset clears the slice's own; undo brings it back.
  wait(1000);
  EXPECT_TRUE(apply(1, pick(2)));
  ASSERT_TRUE(s.project.slices[1].transition);
  wait(1000);
  EXPECT_TRUE(apply(1, JoinCardResult{JoinCardResult::Kind::Reset}));
  EXPECT_FALSE(s.project.slices[1].transition);
  EXPECT_FALSE(info(1).overridden);
  s.undo();
  ASSERT_TRUE(s.project.slices[1].transition);
  EXPECT_EQ(s.project.slices[1].transition->move, Move::Float);

  // Apply to all: every cut plays it, no cut keeps its own, the card closes.
  wait(1000);
  EXPECT_FALSE(apply(1, JoinCardResult{JoinCardResult::Kind::ApplyToAll}));
  EXPECT_EQ(head_label(), "Use everywhere");
  EXPECT_FALSE(s.project.slices[1].transition);
  EXPECT_EQ(info(2).kind, 2);
  EXPECT_EQ(info(1).same_class_different, 0u);
  EXPECT_EQ(last_notice().find(" at every cut"), last_notice().size() - 13) << last_notice();
}

// "Apply to all" at a cut writes the look for cuts and leaves each cut to
// follow it; a seamless join keeps a transition of its own only when the
// chosen one is a real transition, since without one it is no join at all.
TEST_F(JoinCardTest, ApplyToAllAtACutWritesTheLookAndKeepsSeamlessJoins) {
  struct Case {
    const char* name;
    std::uint8_t tile;
    std::optional<double> ms;
    bool smooth_cuts;
    std::optional<Transition> cuts, seamless_own;
  } cases[] = {
      {"the smooth cut", 255, std::nullopt, true, std::nullopt, std::nullopt},
      {"a push of 400 ms", 3, 400.0, true, Transition{Move::SlideOver, 400}, Transition{Move::SlideOver, 400}},
      {"a straight cut", 0, std::nullopt, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = project_with_slide(120000, 7, 3000);
    const Slice slide = p.slices.back();
    Slice seamless = Slice::source(5000, 9000);
    seamless.transition = Transition{Move::Float, 600};
    p.slices = {Slice::source(0, 5000), seamless, Slice::source(12000, 20000), slide};
    open(p);
    ASSERT_EQ(info(1).klass, 0);
    ASSERT_EQ(info(2).klass, 0);
    EXPECT_TRUE(apply(2, pick(c.tile)));
    if (c.ms) {
      wait(1000);
      JoinCardResult len{JoinCardResult::Kind::Length};
      len.ms = *c.ms;
      EXPECT_TRUE(apply(2, len));
    }
    wait(1000);
    EXPECT_FALSE(apply(2, JoinCardResult{JoinCardResult::Kind::ApplyToAll}));
    EXPECT_EQ(head_label(), "Use everywhere");
    EXPECT_EQ(s.style.motion.smooth_cuts, c.smooth_cuts);
    EXPECT_EQ(s.style.motion.cuts, c.cuts);
    EXPECT_EQ(s.project.slices[1].transition, c.seamless_own);
    EXPECT_FALSE(s.project.slices[2].transition);
    EXPECT_TRUE(s.project.slices[3].transition == slide.transition) << "slide joins are left alone";
  }
}

TEST_F(JoinCardTest, ApplyingAStraightCutEverywhereSaysSo) {
  open_cuts();
  EXPECT_TRUE(apply(1, pick(0)));
  wait(1000);
  EXPECT_EQ(info(1).kind, timeline::joins::kNoMove);
  EXPECT_FALSE(apply(1, JoinCardResult{JoinCardResult::Kind::ApplyToAll}));
  EXPECT_EQ(last_notice(), "A straight cut at every cut");
  EXPECT_EQ(info(2).kind, timeline::joins::kNoMove);
}

TEST_F(JoinCardTest, OpeningAndEndingTilesSetTheLook) {
  open_cuts();
  JoinRef end;
  end.at = JoinRef::At::End;
  const JoinInfo e = *describe(s, end);
  EXPECT_EQ(timeline::joins::card_tiles(e), (std::vector<std::uint8_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(apply_card_result(card, s, e, pick(4), actions, 0));
  EXPECT_EQ(s.style.motion.ending, Entrance::Grow);
  EXPECT_EQ(head_label(), "End");
  const JoinInfo o = *describe(s, JoinRef{});
  JoinCardResult len{JoinCardResult::Kind::Length};
  len.ms = 1200;
  wait(1000);
  EXPECT_TRUE(apply_card_result(card, s, o, len, actions, 0));
  EXPECT_DOUBLE_EQ(s.style.motion.opening_ms, 1200);
  EXPECT_EQ(head_label(), "Start");
  EXPECT_TRUE(apply_card_result(card, s, o, pick(255), actions, 0));  // no smooth cut at the edges
  EXPECT_DOUBLE_EQ(s.style.motion.opening_ms, 1200);
}

TEST_F(JoinCardTest, ChipsNameEachJoinAndWhatWasCut) {
  open_cuts();
  const auto all = timeline::joins::chips(s, -100, 1e9);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all.front().join.at, JoinRef::At::Start);
  EXPECT_EQ(all.back().join.at, JoinRef::At::End);
  EXPECT_TRUE(all[1].tooltip.ends_with(" \xC2\xB7 3.0s cut out here \xC2\xB7 click to change")) << all[1].tooltip;
  EXPECT_TRUE(all[2].tooltip.ends_with(" \xC2\xB7 1:05 cut out here \xC2\xB7 click to change")) << all[2].tooltip;
  EXPECT_TRUE(all[3].tooltip.ends_with(" \xC2\xB7 click to change"));
  EXPECT_DOUBLE_EQ(all[3].at_ms, 22000);
  // Only what is in view.
  const auto middle = timeline::joins::chips(s, 4000, 6000);
  ASSERT_EQ(middle.size(), 1u);
  EXPECT_DOUBLE_EQ(middle[0].at_ms, 5000);

  // One slice: the opening and ending only.
  open(project_with(10000));
  EXPECT_EQ(timeline::joins::chips(s, -100, 1e9).size(), 2u);
}

// A clip too short for its transition plays less of it: the chip says how
// much, and the join's replay covers that much and stops after it.
TEST_F(JoinCardTest, AShortClipsJoinSaysWhatItPlaysAndItsReplayStopsAfterIt) {
  Project p = project_with(20000);
  Slice short_clip = Slice::source(8000, 8400);
  short_clip.transition = Transition{Move::Fade, 800};
  p.slices = {Slice::source(0, 5000), short_clip, Slice::source(12000, 16000)};
  open(p);
  const auto all = timeline::joins::chips(s, -100, 1e9);
  ASSERT_GE(all.size(), 3u);
  EXPECT_NE(all[1].tooltip.find("0.8 s (0.2 s here: the clip is short)"), std::string::npos) << all[1].tooltip;
  // A clip long enough says nothing of it.
  p.slices[1] = Slice::source(8000, 11000);
  p.slices[1].transition = Transition{Move::Fade, 800};
  open(p);
  EXPECT_EQ(timeline::joins::chips(s, -100, 1e9)[1].tooltip.find("the clip is short"), std::string::npos);

  p.slices[1] = short_clip;
  open(p);
  actions.clear();
  timeline::joins::play_join(s, 1, actions);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, EffectKind::PlayRange);
  EXPECT_DOUBLE_EQ(actions[0].at_ms, 5000 - 900);
  EXPECT_DOUBLE_EQ(actions[0].to_ms, 5000 + 200 + 900);

  // Played by the editor, the replay stops at its end.
  Editor e{EditorOptions{}};
  e.project.emplace(std::move(s));
  ui_kit::Host host;
  e.effects = actions;
  frame::apply_effects(e, host);
  EXPECT_TRUE(e.playing);
  EXPECT_DOUBLE_EQ(e.project->playhead_ms, 4100);
  for (int i = 0; i < 200 && e.playing; ++i) frame::run_playback_clock(e, host, 0.05);
  EXPECT_FALSE(e.playing);
  EXPECT_DOUBLE_EQ(e.project->playhead_ms, 6100);
}

}  // namespace
}  // namespace palvoro::test
