#pragma once
// The note and withdraw button that a progress sheet shows while the
// application waits for its job (a project to open, the window to close, the
// program to quit).

#include <optional>
#include <string>

#include "ui-kit/src/host/host.h"

namespace palvoro {

// A request of the application's that waits for a running import or
// export (open another project, close the window, quit): its message and the
// label of the button that withdraws it.
struct DeferredRequest {
  std::string message;
  std::string button;
  bool operator==(const DeferredRequest&) const = default;
};

}  // namespace palvoro

namespace palvoro::pieces {

// A progress sheet's body: the bar at `fraction` (0 to 1) across the width,
// then `line` under it in small secondary text, read out as a label.
void progress_body(ui_kit::Ui& body, float fraction, const std::string& line);

// After a progress body: an 8-point gap, then the warning glyph and the
// request's message. Draws nothing without a request.
void deferred_note(ui_kit::Ui& body, const std::optional<DeferredRequest>& request);

// What a progress sheet's footer was clicked for this frame.
struct ProgressFooter {
  bool cancel = false;
  bool withdraw = false;  // the deferred request was withdrawn (it is none now)
};

// A progress sheet's footer, right to left: the cancel control ("Cancelling…",
// disabled, once a cancel is under way; nothing when `cancel_label` is none),
// then, left of it, a ghost button with the deferred request's label, which
// is offered while cancelling too. A withdraw leaves the job running.
ProgressFooter progress_footer(ui_kit::Ui& footer, bool cancelling, std::optional<std::string> cancel_label,
                               std::optional<DeferredRequest>* request);

}  // namespace palvoro::pieces
