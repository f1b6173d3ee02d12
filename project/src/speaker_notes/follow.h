#pragma once
// Following the voice through speaker notes: a reading position that moves as
// the person speaks, asking for more evidence before moving far ahead or back.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "project/src/speaker_notes/notes.h"

namespace palvoro {

class NotesFollower {
 public:
  explicit NotesFollower(SpeakerNotes notes, std::size_t position = 0);

  const SpeakerNotes& notes() const { return notes_; }
  // The next token to be read, 0..number of tokens.
  std::size_t position() const { return position_; }
  void set_position(std::size_t p);
  // Where the most recent words (normalised, newest last) put the position;
  // none for no move. The follower itself is not changed.
  std::optional<std::size_t> follow_speech(std::span<const std::string> recent) const;

 private:
  SpeakerNotes notes_;
  std::size_t position_ = 0;
};

}  // namespace palvoro
