/*
 * Checks the decision of what the preview does next as a pure function: facts go in, and a step
 * with two flags comes out, with no stage or device involved. Every row starts from the same
 * resting facts and changes a few of them, so the row's name and its changes together state one
 * rule. Neighbouring rows often differ by a single fact, which shows what tips the decision.
 */
#include "editor/src/stage/preview_action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/testing.h"

namespace palvoro::preview {
namespace {

using RS = RenderState;
using PS = PreviewStep;

// A frame shown for the request, exact, nothing on its way: a paused stage
// at rest. Each case changes what it names.
PreviewFacts at_rest() {
  // Facts not set here keep their defaults; the table relies on a worker being present and the
  // shown frame being exact unless a row says otherwise.
  PreviewFacts f;
  f.render_state = RS::Shown;
  f.shown_is_request = true;
  return f;
}

// The stage's ask-and-show decision, case by case, without a device: what
// is asked, what waits, and when a frame shown is asked again.
TEST(NextPreviewAction, AsksWaitsOrAsksAheadByWhatTheStageKnows) {
  struct Case {
    std::string name;
    PreviewFacts facts;
    PreviewStep step;
    // Rows that leave out the two flags expect both to be false.
    bool must_render = false;
    bool ask_again_for_t = false;
  };
  // Each call changes a fresh copy, so no row affects another.
  auto with = [](auto change) {
    PreviewFacts f = at_rest();
    change(f);
    return f;
  };
  const std::vector<Case> cases = {
      {"at rest, nothing to do", at_rest(), PS::Wait},
      {"an edit asks its frame", with([](PreviewFacts& f) { f.shown_is_request = false; }), PS::Ask},
      {"a frame that must be drawn again", with([](PreviewFacts& f) { f.render_state = RS::MustRender; }), PS::Ask},
      {"the frame asked is on its way",
       with([](PreviewFacts& f) {
         f.render_state = RS::Incomplete;
         f.asked_is_request = true;
       }),
       PS::Wait},
      {"an ask ahead not done by its time is asked again",
       with([](PreviewFacts& f) {
         f.render_state = RS::Incomplete;
         f.asked_is_request = true;
         // The only difference from the row above, and it turns waiting into asking.
         f.asked_ahead = true;
       }),
       PS::Ask},
      {"playing, a frame short of pictures is asked again once",
       with([](PreviewFacts& f) {
         f.playing = true;
         // The frame shown already answers the request, so must_render is needed to have it drawn
         // again. The second flag lets the caller remember the repeat, and the next row shows that
         // it then stops.
         f.shown_exact = false;
         f.asked_is_request = true;
       }),
       PS::Ask, true, true},
      {"playing, asked again already: it stays",
       with([](PreviewFacts& f) {
         f.playing = true;
         f.shown_exact = false;
         f.asked_again_for_t = true;
       }),
       PS::Wait},
      {"paused, more pictures came for a frame short of them",
       with([](PreviewFacts& f) {
         f.shown_exact = false;
         // While paused, new pictures trigger the repeat, not the once-per-time flag, so that flag
         // stays false.
         f.more_pictures = true;
         f.asked_is_request = true;
       }),
       PS::Ask, true},
      {"paused, no more pictures yet", with([](PreviewFacts& f) { f.shown_exact = false; }), PS::Wait},
      {"a player behind an edit is asked nothing",
       with([](PreviewFacts& f) {
         f.shown_is_request = false;
         // This outranks the changed request, which on its own would be asked.
         f.player_behind = true;
       }),
       PS::Wait},
      {"paced, the next picture's frame is asked ahead",
       with([](PreviewFacts& f) {
         f.playing = true;
         f.paced = true;
       }),
       PS::AskAhead},
      {"paced, the next one asked already",
       with([](PreviewFacts& f) {
         f.playing = true;
         f.paced = true;
         // Keeps the frame ahead from being asked twice.
         f.asked_is_next = true;
       }),
       PS::Wait},
      {"without a worker, at rest", with([](PreviewFacts& f) { f.worker = false; }), PS::Wait},
      {"without a worker, an edit is drawn here",
       with([](PreviewFacts& f) {
         // Without a worker the same need is met by drawing on the spot instead of asking.
         f.worker = false;
         f.shown_is_request = false;
       }),
       PS::DrawHere},
      {"without a worker, more pictures for a frame short of them",
       with([](PreviewFacts& f) {
         f.worker = false;
         f.shown_exact = false;
         // Here must_render stays false, unlike the paused row with a worker.
         f.more_pictures = true;
       }),
       PS::DrawHere},
  };
  test::for_each_case(cases, [](const Case& c) {
    const PreviewAction a = next_preview_action(c.facts);
    EXPECT_EQ(int(a.step), int(c.step));
    EXPECT_EQ(a.must_render, c.must_render);
    EXPECT_EQ(a.ask_again_for_t, c.ask_again_for_t);
  });
}

}  // namespace
}  // namespace palvoro::preview
