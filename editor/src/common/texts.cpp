/*
 * Builds short display strings from text, paths, callout looks and narration state; the functions
 * are independent of each other and keep nothing between calls.
 */
#include "editor/src/common/texts.h"

#include <algorithm>
#include <optional>

#include "base/src/dirs.h"
#include "base/src/unicode.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/presenter_lookup.h"
#include "project/src/presenter.h"

namespace palvoro::pieces {

namespace fs = std::filesystem;

std::string capitalised(std::string_view text) {
  if (text.empty()) return {};
  // The cut is counted in bytes but falls after a whole character, so a first letter of several
  // UTF-8 bytes is not split.
  const std::size_t first = unicode::first_chars(text, 1).size();
  return unicode::to_upper(text.substr(0, first)) + std::string(text.substr(first));
}

std::string short_path(const fs::path& path) {
  const std::optional<fs::path> home = home_dir();
  if (!home || home->empty()) return path.string();
  // Compared by text alone, without following links on disk: with home "/home/u", "/home/u/a/../b"
  // gives "b" and is shown as "~/b".
  const fs::path rel = path.lexically_normal().lexically_relative(home->lexically_normal());
  // Empty means no relative path exists, "." is the home folder itself, and a leading ".." lies
  // outside it, as "/home/u2/x" gives "../u2/x". These return the path as it was given, not
  // normalised.
  if (rel.empty() || rel == "." || *rel.begin() == "..") return path.string();
  return "~/" + rel.string();
}

std::string callout_look_name(CalloutLook look) {
  switch (look) {
    case CalloutLook::Label:
    case CalloutLook::Steps: return "Pill";
    case CalloutLook::Spotlight: return "Spotlight";
    case CalloutLook::Ring: return "Ring";
    case CalloutLook::Tooltip: return "Tooltip";
    case CalloutLook::Tag: return "Tag";
    case CalloutLook::Bubble: return "Bubble";
    case CalloutLook::Glass: return "Glass";
    case CalloutLook::Sticky: return "Sticky";
    case CalloutLook::Leader: return "Leader";
    case CalloutLook::Banner: return "Banner";
    case CalloutLook::Frame: return "Frame";
    case CalloutLook::Beacon: return "Beacon";
    case CalloutLook::Circle: return "Circle";
    case CalloutLook::Arrow: return "Arrow";
    case CalloutLook::Underline: return "Underline";
    case CalloutLook::Marker: return "Marker";
  }
  // Reached only by a value that matches no case above; leaving out a default label lets compilers
  // warn about a look missing from the switch.
  return "Pill";
}

std::string speak_label(const EditorState& s, std::uint64_t line_id, bool has_audio) {
  const char* plain = has_audio ? "Speak again" : "Speak";
  if (!s.style.camera.presenter) return plain;
  const auto& lines = s.project.narration;
  const auto line = std::find_if(lines.begin(), lines.end(), [&](const NarrationClip& c) { return c.id == line_id; });
  if (line == lines.end() || !line->current_audio()) return "Speak & present";
  // The clip is looked up for the presenter's chosen look, so has_audio decides the wording only
  // once that clip is found.
  if (!narration::presenter_clip(*line, presenter_folders(s), s.style.camera.presenter->look_id)) return "Speak & present";
  return plain;
}

}  // namespace palvoro::pieces
