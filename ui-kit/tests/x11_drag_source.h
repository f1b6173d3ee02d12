#pragma once
// What a file manager sends while it drags something over a window: the
// drag-and-drop client messages, from `source` (a window of the same
// connection) to `target`. Kept apart from the tests: the X headers' macros
// would clash with the kit's names.

namespace palvoro::ui_kit::testing {

enum class DragMessage { Enter, Position, Leave };

// `files`: the offered types hold "text/uri-list" (else only "text/plain").
bool send_drag_message(void* display, unsigned long target, unsigned long source, DragMessage message, bool files);

}  // namespace palvoro::ui_kit::testing
