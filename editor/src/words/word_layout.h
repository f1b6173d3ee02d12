#pragma once
// The body of the word editor: the transcript as a flowing text of word
// chips with its pauses, paragraph heads, skipped note lines and the AI
// narration lines woven in where they play. It draws, answers the pointer
// and hands every change back as requests; it never edits the project.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "editor/src/session/catalogue.h"
#include "project/src/timeline.h"
#include "project/src/transcript/word.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::transcript_ui {

struct TextPoint {
  std::size_t word = 0;
  std::size_t offset = 0;  // characters into the word
  bool operator==(const TextPoint&) const = default;
};

struct SkippedNoteLine {
  enum class Side : std::uint8_t { Before, After };
  Side side = Side::Before;
  std::size_t anchor = 0;
  std::string text;
  double source_ms = 0;
  bool operator==(const SkippedNoteLine&) const = default;
};

struct RestartMark {
  std::string key;
  std::size_t takes = 2;
  bool repeated_line = false;    // else a false start
  bool keeps_closest = false;    // the kept take is the one closest to the notes
};

// One AI narration line: its words in output time.
struct NarrationLineView {
  std::vector<Word> words;
  std::uint64_t id = 0;
  bool spoken = false;
};

struct PlacedRows;
struct LayoutRow;

struct TranscriptLayoutInput {
  std::optional<std::pair<TextPoint, TextPoint>> selection;  // anchor, cursor (either order)
  // Rows placed earlier for these same words, width and fonts, and whether
  // each word is in the edit; worked out here when absent.
  const std::vector<LayoutRow>* rows = nullptr;
  const PlacedRows* placed = nullptr;
  const std::vector<char>* in_edit = nullptr;
  std::span<const Word> words;
  std::span<const std::size_t> fillers;
  const std::unordered_set<std::size_t>* not_in_notes = nullptr;
  std::span<const SkippedNoteLine> skipped;
  std::span<const RestartMark> restarts;
  const std::unordered_map<std::size_t, std::size_t>* restart_of_word = nullptr;  // word → restart index
  std::span<const Slice> slices;
  std::span<const NarrationLineView> narration;
  double playhead_source_ms = -1;
  double playhead_output_ms = 0;
  float width = 0;
};

// Kept by the word editor between frames.
struct WordDragState {
  bool dragging = false;
  TextPoint anchor;
  std::vector<std::size_t> maybe_fillers;
  std::optional<ui_kit::Rect> first_selected;  // the chip of the selection's first word, this frame
  bool follow = false;                          // scroll the playing word into view
  bool secondary_was_down = false;
};

struct TranscriptLayoutResult {
  std::optional<double> seek_source_ms;
  std::optional<std::pair<TextPoint, TextPoint>> select;
  std::optional<std::pair<std::size_t, std::size_t>> select_words;
  std::optional<std::size_t> reword_word;
  std::optional<double> seek_output_ms;
  std::optional<std::uint64_t> reword_line;
  std::optional<std::string> cut_restart;
  std::optional<std::string> keep_both;
  std::optional<EditorCommand> command;
  std::optional<float> centre_on_y;  // content y the view should centre on
};

// ---- The pure part: rows and where they go.

struct LayoutRow {
  enum class Kind : std::uint8_t { Word, Gap, Skipped, Narration };
  Kind kind = Kind::Word;
  std::size_t index = 0;  // word, skipped line or narration line
  std::size_t sub = 0;    // Narration: the word within the line
  double from = 0;        // Gap: the pause's start and end (source ms)
  double to = 0;
  bool operator==(const LayoutRow&) const = default;
};
std::vector<LayoutRow> layout_rows(const TranscriptLayoutInput& in);

struct Head {
  bool narration = false;
  std::size_t index = 0;  // word or narration line
  ui_kit::Vec2 at;
  bool operator==(const Head&) const = default;
};
struct PlacedRows {
  std::vector<ui_kit::Rect> chips;  // one per row, relative to the origin
  std::vector<std::string> texts;   // what each chip says
  std::vector<Head> heads;
  float height = 45;                // what the content reserves
};
// Places rows from (0, 0), wrapping at `wrap`; `measure` gives a text's width
// in a font.
PlacedRows place_rows(const TranscriptLayoutInput& in, std::span<const LayoutRow> rows, float wrap,
                      const std::function<float(std::string_view, ui_kit::FontChoice)>& measure);

// "1.4s"; "Skipped: “…”" with long lines cut.
std::string gap_label(double from, double to);
std::string skipped_label(std::string_view text);
// m:ss.cc from floor(max(t, 0) / 10) hundredths.
std::string time_label(double ms);
// The hover text of a word chip.
struct WordMarks {
  bool in_edit = true;
  bool not_in_notes = false;
  const RestartMark* restart = nullptr;
  bool maybe_filler = false;
};
std::string word_tooltip(const Word& word, const WordMarks& marks);

// Whether each word is heard in the edit (its midpoint inside a slice's
// recording range), for all words at once.
std::vector<char> words_in_edit(std::span<const Slice> slices, std::span<const Word> words);

// What the word menu offers for a word.
struct WordMenuFacts {
  std::size_t word = 0;
  bool hidden = false;
  bool starts_paragraph = false;  // never for the first word
  bool in_edit = true;
  std::size_t restart = ~std::size_t{0};  // an index into the restarts; none when past them
};
WordMenuFacts word_menu_facts(const TranscriptLayoutInput& in, const PlacedRows& placed, std::span<const char> heard,
                              std::size_t word);

// Draws the body for one frame into `ui` (a scrolled area) and fills
// `result`.
void layout_lines(ui_kit::Ui& ui, WordDragState& drag, const TranscriptLayoutInput& in, TranscriptLayoutResult& result);

}  // namespace palvoro::transcript_ui
