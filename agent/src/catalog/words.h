#pragma once
// Agents write the system's values the way people say them ("side by side",
// "Picture-in-picture", "mic", "loupes"). These turn such words into the
// names the documents and tools use. A word a vocabulary does not know comes
// back in its camelCase form (or as none, for timeline sections), for the
// caller to refuse with its own message.

#include <optional>
#include <string>
#include <string_view>

#include "base/src/json/json.h"

namespace palvoro::catalog {

// "side by side", "Side-By-Side", "SIDE_BY_SIDE" and "sideBySide" all give
// "sideBySide"; "SideBySide" gives "sidebyside". Only ASCII letters change case.
std::string camel_case_word(std::string_view word);

// "microphone", "system" or "externalDevice", else the camelCase form.
std::string parse_audio_source_word(std::string_view word);

// "hidden", "bubble", "sideBySide", "fullscreen" or "cutout", else the
// camelCase form.
std::string parse_camera_layout_word(std::string_view word);

// One of the fifteen timeline sections ("clips", "camera_layouts", ...).
std::optional<std::string_view> parse_timeline_section(std::string_view word);

// JSON Merge Patch: applies `patch` to `target` in place.
void merge_patch(json::Value& target, const json::Value& patch);

}  // namespace palvoro::catalog
