#pragma once
// Speaker notes: the script a person means to say, kept per recording session
// in the project folder, split into tokens and phrases, and the word rules used
// wherever note words and spoken words are compared.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"

namespace palvoro {

struct NoteToken {
  std::string raw;   // the piece as written, punctuation included
  std::string norm;  // normalize_word(raw), never empty
  std::size_t byte_start = 0;
  std::size_t byte_end = 0;
  std::size_t char_start = 0;  // UTF-16 code units
  std::size_t char_end = 0;
  std::size_t phrase = 0;
  double weight = 1.0;
  bool operator==(const NoteToken&) const = default;
};

struct NotePhrase {
  std::string text;  // the tokens' raw texts joined by single spaces
  std::size_t token_start = 0;
  std::size_t token_end = 0;
  bool operator==(const NotePhrase&) const = default;
};

struct SpeakerNotes {
  std::vector<NoteToken> tokens;
  std::vector<NotePhrase> phrases;

  static SpeakerNotes parse(std::string_view text);
  // The first token whose byte end is after the position; tokens.size() when none.
  std::size_t token_at_byte(std::size_t position) const;
};

namespace speaker_notes {

// The comparison form of a word: its letters and digits, lower-cased, with
// the number words zero..nineteen, the tens and "hundred" as digits.
std::string normalize_word(std::string_view text);
std::vector<std::string> normalized_words(std::string_view text);
// The text without the non-alphanumeric characters at both ends.
std::string_view trim_to_alphanumeric(std::string_view text);
bool is_stop_word(std::string_view norm);
// Fewer than 3 characters, or a stop word.
bool is_minor_word(std::string_view norm);
// 0.4 for a minor word, else 1.0.
double word_weight(std::string_view norm);
bool is_hesitation(std::string_view norm);
// The phrase-end test of notes: . ? ! … : ; before closing characters.
bool ends_phrase(std::string_view text);
// Levenshtein distance over characters.
std::size_t edit_distance(std::string_view a, std::string_view b);
// How alike two normalised words are, 0..1.
double similarity(std::string_view a, std::string_view b);

// Names and unusual words of the notes for speech recognition, in text
// order, at most `max`.
std::vector<std::string> key_terms(std::string_view text, std::size_t max);

// Files in the project's "speaker-notes" folder.
std::filesystem::path notes_file_path(const std::filesystem::path& project_dir, std::uint64_t session);
Status save_session_notes(const std::filesystem::path& project_dir, std::uint64_t session, std::string_view text);
std::map<std::uint64_t, std::string> load_all(const std::filesystem::path& project_dir);

}  // namespace speaker_notes
}  // namespace palvoro
