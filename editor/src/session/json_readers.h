#pragma once
// The editor's optional records as they are read from JSON: a null means
// absent, anything else must be the record (an object or an array of its
// values in key order).

#include <optional>
#include <string_view>

#include "base/src/error.h"
#include "base/src/json/json.h"
#include "editor/src/session/editor_prefs.h"
#include "project/src/narration.h"

namespace palvoro::editor_json {

// The spoken audio of a narration line, from the clip's "audio" value.
Result<std::optional<NarrationAudio>> narration_audio(const json::Value& value);
// The editor window's place, from the "window" text of the preferences.
Result<std::optional<editor::WindowBounds>> window_bounds(std::string_view text);

}  // namespace palvoro::editor_json
