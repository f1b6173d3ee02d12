#pragma once
// Synthetic input on Wayland: the RemoteDesktop portal's pointer and
// keyboard, for the native windows XTest cannot reach. The window facts
// (which window is in front, activating, closing) still come from X, whose
// windows ours are.

#include <memory>

#include "base/src/error.h"
#include "platform/src/input/synthetic_input.h"

namespace palvoro::platform::screen {
class ScreenStream;
}

namespace palvoro::platform::input {

// A RemoteDesktop session with a monitor stream (absolute pointer places
// are given on a stream); `x_input` answers the window questions.
Result<std::unique_ptr<SyntheticInput>> open_portal_input(std::unique_ptr<SyntheticInput> x_input);

// The pointer and keyboard of the session `stream` was started on, when
// the desktop granted them with its pictures; none otherwise. No question
// is put to the person: they answered it for the take.
std::unique_ptr<SyntheticInput> input_on_stream(std::unique_ptr<SyntheticInput> x_input,
                                                std::shared_ptr<screen::ScreenStream> stream);

}  // namespace palvoro::platform::input
