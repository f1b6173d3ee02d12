#pragma once
// Selection toggling, the clips a clip command acts on, and deleting the
// selection (timeline items as one undo step, or selected transcript words).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace palvoro {

struct EditorState;
enum class SelectionKind : std::uint8_t;
struct SelectedItem;

namespace edits {

// What a delete removes, counted for its summary.
struct DeleteCounts {
  std::size_t clips = 0;
  std::size_t zooms = 0;
  std::size_t blocks = 0;  // camera layouts, masks, loupes and callouts
  std::size_t narration_lines = 0;
  std::size_t voiceover_takes = 0;
  std::size_t camera_takes = 0;
};
// "2 clips, 1 zoom and 3 blocks", "nothing", "1 voiceover take", ...
std::string delete_summary(const DeleteCounts& counts);
// A summary with a further phrase: "nothing" is replaced, anything else
// joined with " and ".
std::string summary_with(const std::string& summary, const std::string& phrase);

void toggle_selected_item(EditorState& s, SelectionKind kind, std::uint64_t id);
// Replaces the whole selection: the first item that is not `None` becomes
// the primary, the rest follow it without `None` items and without repeats
// of the primary (other repeats stay). The selected slide elements are
// cleared; the word and text selections only when a primary was set.
// Whether the items exist is left to `prune_selection`.
void select_items(EditorState& s, std::vector<SelectedItem> items);
std::vector<std::size_t> selected_indices(const EditorState& s);
// The clip a clip command acts on when no clip is selected: the one the
// keyboard's focus is on in the timeline, else the one under the playhead.
std::optional<std::size_t> unselected_target_clip(const EditorState& s);
// The selected clips, else the one above.
std::vector<std::size_t> target_clips(const EditorState& s);
std::optional<double> target_clip_speed(const EditorState& s);
std::optional<std::string> delete_selection(EditorState& s);
// Whether the selection is the timeline's only clip and nothing else that
// exists: the video keeps at least one clip, so deleting it removes nothing.
bool only_clip_selected(const EditorState& s);
// What the person is told when that delete removes nothing.
inline constexpr std::string_view kOnlyClipTitle = "Can\u2019t delete the only clip";
inline constexpr std::string_view kOnlyClipDetail =
    "The video needs at least one clip. To take part of it out, split the clip and delete that piece.";
// Cuts the listed words out of the timeline ("Delete word", "Delete N
// words"); false when there is no transcript or nothing would change.
bool delete_words(EditorState& s, std::span<const std::size_t> indices);
// Puts the recording time of the words back on the timeline, each within its
// take ("Restore {n} word(s)"); false when nothing changed, there is no
// transcript or under 50 ms of video would be left.
bool restore_words(EditorState& s, std::span<const std::size_t> indices);

}  // namespace edits
}  // namespace palvoro
