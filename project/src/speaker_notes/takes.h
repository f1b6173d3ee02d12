#pragma once
// Choosing between the two takes of a line said twice by the speaker notes:
// when the first take follows the script clearly better, the restart is
// reversed to keep it and cut the second.

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "project/src/speaker_notes/notes.h"
#include "project/src/transcript/restarts.h"
#include "project/src/transcript/word.h"

namespace palvoro::takes {

// (F-score, note coverage) of spoken tokens against note tokens.
std::pair<double, double> take_score(std::span<const std::string> take, std::span<const NoteToken> notes);

void keep_scripted_takes(std::vector<Restart>& restarts, std::span<const Word> words, const SpeakerNotes& notes);

}  // namespace palvoro::takes
