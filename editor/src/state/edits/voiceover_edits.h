#pragma once
// The small voiceover edits and queries by take id: the takes' summary and
// mute state, trims, files and spans, and the master volume.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "project/src/timeline.h"
#include "project/src/voiceover.h"

namespace palvoro {
struct EditorState;
}  // namespace palvoro

namespace palvoro::takes {

// "1 take · 1.5s", "3 takes · 1:30" (negative lengths count as 0).
std::string voiceover_summary(std::span<const VoiceoverTake> takes);
// True when there is at least one take and every one is muted.
bool all_voiceovers_muted(std::span<const VoiceoverTake> takes);

// The voiceover list replaced as one undo step named `label`; an
// unchanged list records nothing.
void set_labelled_edit(EditorState& s, const std::string& label, std::vector<VoiceoverTake> list);
// The take re-trimmed at one edge by `trim_ms` (positive shortens,
// negative lengthens; "Trim voiceover"); unknown ids change nothing.
void trim_voiceover(EditorState& s, std::uint64_t id, bool at_end, double trim_ms);
// The take's audio file, or none for an unknown id or an unsaved project.
std::optional<std::filesystem::path> voiceover_file(const EditorState& s, std::uint64_t id);
// The take's span on the output timeline, or none.
std::optional<TimeRange> voiceover_span(const EditorState& s, std::uint64_t id);
// The master volume, held to 0..2 ("Master volume").
void set_master_volume(EditorState& s, double volume);

}  // namespace palvoro::takes
