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

// After a progress body: an 8-point gap, then the warning glyph and the
// request's message. Draws nothing without a request.
void deferred_note(ui_kit::Ui& body, const std::optional<DeferredRequest>& request);

// In a progress sheet's footer, left of the cancel control: a ghost button
// with the request's label. A click withdraws the request (it becomes none)
// and returns true; the job runs on. Drawn before the footer is disabled
// for a cancel under way: it is offered then too.
bool withdraw_button(ui_kit::Ui& footer, std::optional<DeferredRequest>& request);

}  // namespace palvoro::pieces
