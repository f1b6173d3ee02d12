#pragma once
// What the stage does with the preview's frames once a frame, decided from
// what it knows alone, so that the decision reads (and is tested) apart
// from any device or worker: ask the worker for the frame of the time
// shown, ask ahead for the next picture's frame while this one shows, draw
// here (a slot without a worker), or wait for what is on its way.

#include <cstdint>

#include "editor/src/stage/preview.h"

namespace palvoro::preview {

// What the stage knows as it decides.
struct PreviewFacts {
  bool worker = true;        // the slot draws on a worker (else here)
  RenderState render_state = RenderState::Incomplete;
  bool shown_is_request = false;  // the frame shown was drawn for this request
  bool playing = false;
  bool shown_exact = true;   // the frame shown had all its pictures decoded
  bool asked_again_for_t = false;  // this time's frame was asked again once already
  bool more_pictures = false;      // pictures were decoded since the last ask
  bool asked_is_request = false;   // the last ask was for this request
  bool asked_ahead = false;        // the last ask was one ahead of its time
  bool player_behind = false;      // the player has not taken an edit yet
  bool paced = false;              // playing at a paced rate
  bool asked_is_next = false;      // the next picture's frame is asked already
};

enum class PreviewStep : std::uint8_t {
  Wait,      // what shows stays; a frame on its way wakes the window
  Ask,       // ask the worker for this request's frame
  AskAhead,  // ask the worker for the next picture's frame
  DrawHere,  // draw this request's frame on the calling thread
};

struct PreviewAction {
  PreviewStep step = PreviewStep::Wait;
  // The frame shown is drawn again: the render state goes to MustRender.
  bool must_render = false;
  // The frame is asked again for its pictures, once for this time.
  bool ask_again_for_t = false;
};

PreviewAction next_preview_action(const PreviewFacts& facts);

}  // namespace palvoro::preview
