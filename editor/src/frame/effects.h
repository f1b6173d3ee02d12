#pragma once
// The frame's fixed points for deferred work: applying the effect queue,
// answering toast buttons, and the three timed savers (editor preferences,
// window rectangle, the project's autosave with its back-off).

#include <optional>
#include <string>
#include <utility>

#include "editor/src/session/editor.h"

namespace palvoro::frame {

// Applies the whole queue in order: commands through the guard, toasts to
// the kit, edit notices as undo toasts when an edit happened this frame.
void apply_effects(Editor& editor, ui_kit::Host& host);
// A clicked toast button (its action label and toast number): a bound
// command is queued, a bound undo step undone when it is still the newest.
void answer_toast_click(Editor& editor, ui_kit::Host& host, const std::pair<std::string, std::uint64_t>& click);
// Editor preferences 400 ms after their last change; the window rectangle
// 600 ms after it came to rest (only once the preferences were loaded).
void save_preferences(Editor& editor, ui_kit::Host& host, std::optional<editor::WindowBounds> window);
// Saves the project 1 s after its last edit, never while a button is held;
// failures retry after 5, 10, 20, 40, then every 60 s.
void autosave(Editor& editor, ui_kit::Host& host);


}  // namespace palvoro::frame
