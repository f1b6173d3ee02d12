#pragma once
// The speaker notes' text model: what the prompter's text area edits. UTF-8
// text with "\n" line ends, a caret and a selection anchor (byte offsets on
// character boundaries), undo and redo, lines wrapped to a width, hit tests
// between positions and characters, a scroll position, and the count of
// characters greyed as spoken. Character counts that cross into the voice
// follower are UTF-16 units, as the follower counts them.
//
// Drawing, keys and the clipboard are the prompter panel's; this class only
// needs to know how wide text is.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvoro::prompter {

// Widths of text in points at the editor's font.
struct TextMeasure {
  // The advance of one character.
  std::function<double(char32_t)> advance;
  // The width of a run of text on one line (shaped; may differ slightly from
  // the sum of advances).
  std::function<double(std::string_view)> width;
};

struct TextLine {
  std::size_t start = 0;  // byte offsets; `end` excludes the line's "\n"
  std::size_t end = 0;
  double top = 0;  // points from the top of the content
  bool hard_end = false;  // ends with "\n"
};

enum class EditKey : std::uint8_t {
  left,
  right,
  up,
  down,
  home,
  end,
  page_up,
  page_down,
  backspace,
  del,
  enter,
  tab,
};

class NotesText {
 public:
  explicit NotesText(std::string text = {});

  // The text with "\n" line ends.
  const std::string& text() const { return text_; }
  // Replaces everything (no undo step) and puts the caret at the start.
  void set_text(std::string_view text);

  std::size_t caret() const { return caret_; }
  std::size_t anchor() const { return anchor_; }
  bool has_selection() const { return caret_ != anchor_; }
  std::pair<std::size_t, std::size_t> selection() const;
  std::string selected_text() const;
  void select(std::size_t anchor, std::size_t caret);
  void select_all();
  // The word around a byte offset (a double click).
  void select_word_at(std::size_t offset);

  // Typing: replaces the selection with `text` ("\r\n" and "\r" read as "\n").
  // Consecutive typed characters undo together.
  void insert(std::string_view text);
  // Pasting: like typing, but always its own undo step.
  void paste(std::string_view text);
  // Cutting the selection; returns what was cut.
  std::string cut();
  // An editing or moving key. `word` moves by words (Ctrl), `extend` keeps the
  // anchor (Shift). True when the key did something to text or caret.
  bool key(EditKey key, bool word, bool extend);

  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }
  bool undo();
  bool redo();

  // ---- layout
  // Wraps the text at `width` points with lines `line_height` apart. Words
  // break at spaces; a word wider than the line breaks between characters.
  void layout(double width, double line_height, const TextMeasure& measure);
  const std::vector<TextLine>& lines() const { return lines_; }
  double wrap_width() const { return wrap_width_; }
  double line_height() const { return line_height_; }
  std::size_t line_of(std::size_t offset) const;
  // The caret position of an offset, in content points (x, line top).
  std::pair<double, double> position_of(std::size_t offset) const;
  // The offset nearest to a point of the content.
  std::size_t offset_at(double x, double y) const;

  // ---- scrolling, in points of the content
  // Until the bottom of the last line is 16 points above the visible bottom.
  double max_scroll(double visible_height) const;
  double scroll() const { return scroll_; }
  void scroll_to(double y, double visible_height);
  // Scrolls the least that shows the caret's line.
  void reveal_caret(double visible_height);
  // The top of the last line (points of the content).
  double last_line_top() const { return lines_.empty() ? 0 : lines_.back().top; }
  // The character (UTF-16 index) at a height of the content, 4 points from
  // the left; none when there is no text there.
  std::optional<std::size_t> char_at(double y) const;
  // The middle of the line holding a character (UTF-16 index).
  double char_mid(std::size_t utf16_index) const;

  // ---- greying spoken words
  // Characters (UTF-16 units) from the start drawn in the spoken colour.
  void dim_before(std::size_t utf16_count) { dimmed_ = utf16_count; }
  std::size_t dimmed_utf16() const { return dimmed_; }
  // The same as a byte offset into the text (clamped to its end).
  std::size_t dimmed_bytes() const { return byte_of_utf16(dimmed_); }

  std::size_t utf16_of_byte(std::size_t offset) const;
  std::size_t byte_of_utf16(std::size_t index) const;

  // Count of edits since creation; lets a view notice a change cheaply.
  std::uint64_t revision() const { return revision_; }

 private:
  struct Snapshot {
    std::string text;
    std::size_t caret = 0;
    std::size_t anchor = 0;
  };
  enum class Run : std::uint8_t { none, typing, deleting };

  void replace_selection(std::string_view text, Run run);
  void push_undo(Run run);
  std::size_t prev_char(std::size_t offset) const;
  std::size_t next_char(std::size_t offset) const;
  std::size_t prev_word(std::size_t offset) const;
  std::size_t next_word(std::size_t offset) const;
  void changed();

  std::string text_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::vector<Snapshot> undo_;
  std::vector<Snapshot> redo_;
  Run last_run_ = Run::none;
  std::optional<double> goal_x_;  // kept across up/down moves

  std::vector<TextLine> lines_;
  double line_height_ = 20;
  double wrap_width_ = 0;
  TextMeasure measure_;
  double scroll_ = 0;
  double visible_height_ = 0;  // the last height given to the scroll calls
  std::size_t dimmed_ = 0;
  std::uint64_t revision_ = 0;
};

}  // namespace palvoro::prompter
