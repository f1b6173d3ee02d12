#include "editor/src/stage/preview_action.h"

namespace palvoro::preview {

namespace {

PreviewAction worker_action(const PreviewFacts& f) {
  PreviewAction action;
  RenderState state = f.render_state;
  bool current = state == RenderState::Shown && f.shown_is_request;
  // Its pictures were not decoded when it was drawn: asked again once.
  if (current && f.playing && !f.shown_exact && !f.asked_again_for_t) {
    action.ask_again_for_t = true;
    current = false;
    state = RenderState::MustRender;
  }
  // Paused, a frame drawn before its pictures were decoded shows the
  // picture before it, or none: asked again each time more pictures came,
  // until it is the time's own.
  if (current && !f.playing && !f.shown_exact && f.more_pictures) {
    current = false;
    state = RenderState::MustRender;
  }
  action.must_render = state == RenderState::MustRender && f.render_state != RenderState::MustRender;
  // Asked ahead and not finished by its time: asked again, so that its end
  // wakes the window.
  const bool asked = f.asked_is_request && !f.asked_ahead && state != RenderState::MustRender;
  if (f.player_behind) return action;
  if (!current && !asked) {
    action.step = PreviewStep::Ask;
  } else if (current && f.paced && !f.asked_is_next) {
    action.step = PreviewStep::AskAhead;
  }
  return action;
}

}  // namespace

PreviewAction next_preview_action(const PreviewFacts& f) {
  if (f.worker) return worker_action(f);
  PreviewAction action;
  const bool skip = f.render_state == RenderState::Shown && f.shown_is_request;
  // Paused, a frame drawn before its pictures were decoded is drawn again
  // each time more pictures came, until it is the time's own.
  if (!skip || (!f.playing && !f.shown_exact && f.more_pictures)) action.step = PreviewStep::DrawHere;
  return action;
}

}  // namespace palvoro::preview
