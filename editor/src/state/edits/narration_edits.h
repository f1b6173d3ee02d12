#pragma once
// Narration lines, the written lines an AI voice speaks over the video: a new
// line at an output time, changed words and deleted lines.
// After each change the slides' lengths follow their narration again, in the
// same undo step.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "project/src/narration.h"

namespace palvoro {

struct EditorState;

namespace edits {

// "Add narration": a line with the trimmed words at output time t (on the
// slide or hold under it, else at the recording time shown there); it is
// selected. Returns its id, taken from the project's item counter.
std::uint64_t add_narration_line(EditorState& s, const std::string& text, const std::string& voice_id,
                                 const std::string& model_id, double t);
// "Delete narration" for one id, "Delete narration lines" otherwise.
void delete_narration_lines(EditorState& s, std::span<const std::uint64_t> ids);
// "Edit narration": the line's words, trimmed; blank words change nothing.
// Audio made for the old words is kept and counts as stale.
void edit_narration_text(EditorState& s, std::uint64_t id, const std::string& text);

}  // namespace edits
}  // namespace palvoro

namespace palvoro::narration {

// The clip's words split in two at `offset_ms` into the clip: by the heard
// words' start times when they match the text word for word, else by the
// share of characters. Fewer than two words: none.
std::optional<std::pair<std::string, std::string>> split_text_at(const NarrationClip& clip, double offset_ms);

}  // namespace palvoro::narration
