#pragma once
// The shortcuts lane: one chip for each keyboard shortcut the keys-on-screen
// overlay shows in the video, at the output time it appears. A click hides
// the shortcut from the video or shows it again; the chip's menu also jumps
// to the press and shows every hidden shortcut again.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "editor/src/timeline/lane.h"
#include "project/src/timeline.h"

namespace palvoro::timeline {

struct ShortcutGroup {
  std::string label;  // the overlay's compact label ("⌘Z"), as the hidden list holds it
  double start = 0;   // output ms of the first press
  double end = 0;     // output ms when the chip ends
  std::uint64_t count = 1;
  std::string text;  // the keycaps as the video shows them ("Super+Z")
  bool operator==(const ShortcutGroup&) const = default;
};

struct ShortcutPress {
  double at_ms = 0;  // output ms
  std::string label;
  std::string text;
};

namespace shortcuts_lane {

// Presses of one label no more than `group_ms` after the chip's last press
// join it; a chip lasts max(hold, 300) ms after its last press and ends
// where the next one starts.
std::vector<ShortcutGroup> group_presses(std::vector<ShortcutPress> presses, double hold_ms, double group_ms);
// The recording's shortcut presses over the slices in effect, grouped.
std::vector<ShortcutGroup> groups(const EditorState& s);
// The same over another list of slices (the timeline as it is shown).
std::vector<ShortcutGroup> groups(const EditorState& s, std::span<const Slice> slices);
// Hides the label from the video or shows it again, as one undo step named
// with the keycaps' `text`; whether it is hidden now.
bool toggle_hidden(EditorState& s, const std::string& label, const std::string& text);
// Shows every hidden shortcut again; how many there were.
std::size_t show_all(EditorState& s);

}  // namespace shortcuts_lane

std::unique_ptr<Lane> make_shortcuts_lane();

}  // namespace palvoro::timeline
