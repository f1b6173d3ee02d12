#pragma once
// The undo journal of one open project: quick repeats of an edit merge into
// one step, edit groups make one step of many changes, steps that end up
// changing nothing disappear, and at most 1,000 steps are kept. Undo and redo
// work on three stores handed in by the caller: the project, the working
// style and the transcript's words. The journal holds no reference to them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "project/src/change.h"
#include "project/src/transcript/word.h"

namespace palvoro {

struct Style;
struct Transcript;
struct Project;

// A whole-look change. Both looks are shared, immutable heap copies, so the
// change stays small and an unchanged look is never copied twice.
struct StyleChange {
  std::shared_ptr<const Style> previous;
  std::shared_ptr<const Style> next;
};

// A range of transcript words replaced: `previous` stood at `position`,
// `next` stands there now.
struct WordsChange {
  std::size_t position = 0;
  std::vector<Word> previous;
  std::vector<Word> next;
};

using JournalChange = std::variant<ProjectChange, StyleChange, WordsChange>;

struct JournalEntry {
  std::optional<std::uint64_t> group;  // the edit group it was made in
  std::string label;
  std::vector<JournalChange> changes;  // oldest first
  std::uint64_t id = 0;
  double first_ms = 0;  // session clock of the first change
  double last_ms = 0;   // session clock of the latest merged change
};

struct UndoResult {
  std::string label;
  bool touched_project = false;
  bool touched_style = false;
  bool touched_words = false;
};

struct Journal {
  static constexpr std::size_t kMaxEntries = 1000;
  // Same-label changes merge when at most this far from the previous one...
  static constexpr double kMergeGapMs = 100;
  // ...and at most this far from the step's first change.
  static constexpr double kMergeSpanMs = 5000;

  std::optional<std::uint64_t> group;  // the open edit group
  std::uint32_t group_depth = 0;
  std::deque<JournalEntry> entries;  // oldest at the front
  std::vector<JournalEntry> redo;    // newest undone step last
  std::uint64_t next_entry_id = 0;
  std::uint64_t next_group_id = 0;
  std::uint64_t entries_created = 0;
  bool sealed = false;

  bool group_open() const { return group.has_value(); }
  // The newest step's id and label; none when there is nothing to undo.
  std::optional<std::uint64_t> head_id() const;
  const std::string* head_label() const;
};

// What a media path of the history came from; a path is the same media item
// only with the same kind.
enum class MediaKind : std::uint8_t {
  SlidePicture,
  BrandingElement,
  BrandingLogo,
  Background,
  CameraLook,
  CameraBackground,
  Song,
  ClickSound,
};

struct MediaItem {
  std::string path;
  MediaKind kind = MediaKind::SlidePicture;
  auto operator<=>(const MediaItem&) const = default;
};

namespace journal {

// Records one change under `label` at session time `now_ms` (see the merge
// rules in the source); any recorded change empties the redo stack. A
// project change whose previous value equals the list the history holds for
// the project's current value takes that list instead of its own copy.
// Only the newest step holds whole lists (it may still take merged
// changes); a step that a new one follows, or that is undone, keeps of each
// list the items its edit changed and where they stand.
void record(Journal& journal, JournalChange change, const std::string& label, double now_ms);
void begin_group(Journal& journal);
// Closes one level; the outermost drops a step of the group that changed
// nothing, and seals.
void end_group(Journal& journal);
std::optional<UndoResult> undo(Journal& journal, Project& project, Style& style, Transcript* transcript);
std::optional<UndoResult> redo(Journal& journal, Project& project, Style& style, Transcript* transcript);
// Replaces words [position, position + expected.size()) with `replacement`
// when they still equal `expected`; otherwise leaves the transcript alone.
void restore_range(Transcript& transcript, std::size_t position, const std::vector<Word>& expected,
                   const std::vector<Word>& replacement);

// True when the change alters nothing.
bool is_noop(const JournalChange& change);

// The media that the undo and redo history refers to (previous and new
// values alike): slide pictures of every slide list, media of every look, the
// voiceover file names of every voiceover list.
std::set<MediaItem> slide_pictures(const Journal& journal);
std::set<MediaItem> style_media(const Journal& journal);
std::set<std::string> voiceover_files(const Journal& journal);

// Rewrites media paths in every slide list and look of the history.
using PathMap = std::map<MediaItem, std::string>;
void rewrite_paths(Journal& journal, const PathMap& map);

// The heap bytes the step holds (lists or their changed items, texts,
// looks), each list once; for measurements. With `beside`, the lists that
// project holds too are not counted: the bytes the history costs beyond it.
std::size_t entry_bytes(const JournalEntry& entry, const Project* beside = nullptr);
// The heap bytes the whole history holds, each list shared between steps
// (or with `beside`) counted once.
std::size_t journal_bytes(const Journal& journal, const Project* beside = nullptr);

}  // namespace journal
}  // namespace palvoro
