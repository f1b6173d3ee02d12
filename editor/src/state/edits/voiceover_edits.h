#pragma once
// The voiceover takes' summary and mute state, and the labelled commit of
// their list.

#include <span>
#include <string>
#include <vector>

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

// The overall volume of everything heard, kept within 0..2 (not a number:
// unchanged at 1), as one undo step "Master volume".
void set_master_volume(EditorState& s, double volume);

}  // namespace palvoro::takes
