#pragma once
// Small texts several rooms show: a capitalised error, a short path, the
// name of a callout look, the first item of a narration line's menu.

#include <filesystem>
#include <string>
#include <cstdint>
#include <string_view>

#include "project/src/callouts.h"

namespace palvoro {
struct EditorState;
}

namespace palvoro::pieces {

// The text with its first character upper-cased.
std::string capitalised(std::string_view text);

// A path inside the home folder as "~/…", any other as it is.
std::string short_path(const std::filesystem::path& path);

// "Pill", "Ring", … as the notes name a look (steps shows as Pill).
std::string callout_look_name(CalloutLook look);

// The line menu's first item: "Speak" or "Speak again"; with a presenter
// chosen, "Speak & present" unless the line's current audio already has its
// presenter clip.
std::string speak_label(const EditorState& s, std::uint64_t line_id, bool has_audio);

}  // namespace palvoro::pieces
