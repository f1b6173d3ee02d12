#pragma once
// The word-level transcript of a project and the per-session word files, with
// the small questions the rest of the system asks of them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/src/json/json.h"
#include "project/src/transcript/fillers.h"
#include "project/src/transcript/word.h"

namespace palvoro {

struct Slice;
struct TakeSpan;
struct SessionFile;
struct Transcript;

// One recording session whose words are in a transcript.
struct SessionInfo {
  std::uint64_t index = 0;  // the n of its session-{n}.json
  double source_start_ms = 0;
  double source_end_ms = 0;
  std::string engine;    // "whisper/" + model name; a transcript made elsewhere may name another engine
  std::string language;  // as the recogniser names it
  std::uint64_t generated_at_ms = 0;  // Unix time the words were made

  static SessionInfo from_file(const SessionFile& file);
  bool operator==(const SessionInfo&) const = default;
};
PV_JSON(SessionInfo);

struct Transcript {
  static constexpr std::uint32_t kVersion = 1;

  std::uint32_t version = kVersion;
  std::string language;
  std::string model;
  std::vector<Word> words;  // ordered by start
  std::vector<SessionInfo> sessions;  // ordered by index; empty in older transcripts
  std::string key_terms;  // comma separated, kept as typed

  // Replaces the words and record of one session by freshly transcribed ones.
  void merge_session(SessionInfo session, std::vector<Word> new_words);
  // Session records made up from the takes, for a transcript that has none.
  void fill_missing_sessions(std::span<const TakeSpan> takes);
  bool has_session(std::uint64_t index) const;
  const FillerProfile& filler_language() const;

  bool operator==(const Transcript&) const = default;
};
PV_JSON(Transcript);

// One session's words as stored in transcripts/session-{n}.json, with times
// relative to the session's start.
struct SessionFile {
  struct Location {
    std::string type = "session";  // not checked on reading
    std::uint64_t session_index = 0;
    bool operator==(const Location&) const = default;
  };

  std::uint32_t version = Transcript::kVersion;
  Location location;
  double source_start_ms = 0;
  double source_end_ms = 0;
  std::string engine;
  std::string language;
  std::uint64_t generated_at_ms = 0;
  std::vector<Word> words;

  // The file of one session of a transcript: the words assigned to it, with
  // relative times.
  static SessionFile from_session(const Transcript& transcript, const SessionInfo& session);
  bool operator==(const SessionFile&) const = default;
};
PV_JSON(SessionFile::Location);
PV_JSON(SessionFile);

namespace transcript {

// One row of the transcript view: a word, or a pause of a second or more.
struct TranscriptRow {
  enum class Kind : std::uint8_t { Word, Gap };
  Kind kind = Kind::Word;
  std::size_t index = 0;  // Word: the word's index
  double from = 0;  // Gap: end of the word before
  double to = 0;    // Gap: start of the word after
  bool operator==(const TranscriptRow&) const = default;
};

// The one test of whether a word is still heard: its midpoint lies in some
// slice's source range.
bool word_in_slices(std::span<const Slice> slices, const Word& word);

std::vector<TranscriptRow> layout_rows(std::span<const Word> words);

// The fillers of a language name or code.
std::vector<std::size_t> filler_indices(std::string_view language, std::span<const Word> words, bool with_extra);

}  // namespace transcript
}  // namespace palvoro
