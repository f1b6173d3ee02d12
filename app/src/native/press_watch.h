#pragma once
// The press watch: notices a button going down anywhere outside one panel
// (the launcher) and posts `PressOutside`, so that the application can close
// the panel when the person clicks elsewhere. The press always reaches its
// target: the watch only listens.

#include <memory>
#include <optional>

#include "app/src/native/actions.h"
#include "base/src/error.h"
#include "recording-format/src/metadata.h"  // Rect

namespace palvoro {
struct Panel;
}

namespace palvoro::press_watch {

// Watches presses outside `panel` (its frame, edges included); a press
// inside `extra` (points, bottom-left desktop space: the tray icon's
// rectangle) is reported as place 1. Fails with the reason when presses
// cannot be watched; the watch is stored anyway and reports nothing.
Status start(std::weak_ptr<Panel> panel, std::optional<Rect> extra);
// Stops listening and forgets the watch.
void stop();

// What a press at `point` (points, bottom-left space) posts, given the
// panel's frame (none when the panel is gone) and the extra area.
std::optional<Action> classify(double x, double y, std::optional<Rect> panel_frame, std::optional<Rect> extra,
                               std::uint8_t button);

}  // namespace palvoro::press_watch
