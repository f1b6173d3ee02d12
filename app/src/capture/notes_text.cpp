/*
 * Holds one UTF-8 string, edits it and maps between its bytes, its wrapped lines and points on
 * screen. Typing, pasting, cutting and deleting go through replace_selection, which takes an undo
 * snapshot, changes the text and calls changed(); set_text, undo and redo swap the whole text and
 * call changed() themselves. changed() wraps the text again once a width and a measure are known,
 * so lines_ follows text_. Position, hit-test and scroll methods read lines_, and fall back to
 * simple defaults before the first layout.
 */
#include "app/src/capture/notes_text.h"

#include <algorithm>
#include <cmath>

#include "app/src/capture/notes_file.h"
#include "base/src/unicode.h"

namespace palvoro::prompter {
namespace {

// Each step is a full copy of the text, so this bounds memory too; the oldest step goes first.
constexpr std::size_t kUndoDepth = 200;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

std::string normalized(std::string_view text) {
  std::string out = normalize_line_ends(text);
  // Text from outside (a paste) may be broken; never store broken UTF-8.
  if (!unicode::is_valid_utf8(out)) return unicode::to_utf8_lossy(out);
  return out;
}

// `offset` must be a character boundary below the text's size; the callers test for that first.
char32_t code_point_at(std::string_view text, std::size_t offset) {
  std::size_t pos = offset;
  return unicode::next_code_point(text, pos);
}

bool is_word_char(char32_t c) { return c == '_' || c == '\'' || unicode::is_alphanumeric(c); }

}  // namespace

NotesText::NotesText(std::string text) { set_text(text); }

void NotesText::set_text(std::string_view text) {
  text_ = normalized(text);
  caret_ = anchor_ = 0;
  undo_.clear();
  redo_.clear();
  last_run_ = Run::none;
  goal_x_.reset();
  changed();
}

std::pair<std::size_t, std::size_t> NotesText::selection() const {
  return {std::min(caret_, anchor_), std::max(caret_, anchor_)};
}

std::string NotesText::selected_text() const {
  const auto [a, b] = selection();
  return text_.substr(a, b - a);
}

// Both ends are clamped to the text and moved back to the first byte of their character: in "é",
// two bytes long, offset 1 becomes 0. Later edits rely on this to avoid cutting a character in
// half.
void NotesText::select(std::size_t anchor, std::size_t caret) {
  auto boundary = [&](std::size_t o) {
    o = std::min(o, text_.size());
    while (o > 0 && o < text_.size() && is_continuation(static_cast<unsigned char>(text_[o]))) --o;
    return o;
  };
  anchor_ = boundary(anchor);
  caret_ = boundary(caret);
  last_run_ = Run::none;
  goal_x_.reset();
}

void NotesText::select_all() { select(0, text_.size()); }

// Grows left and right separately, so an offset just after a word still takes it: in "foo bar",
// offset 3 selects "foo". With no word character on either side the selection is empty.
void NotesText::select_word_at(std::size_t offset) {
  offset = std::min(offset, text_.size());
  std::size_t a = offset, b = offset;
  while (a > 0) {
    const std::size_t p = prev_char(a);
    if (!is_word_char(code_point_at(text_, p))) break;
    a = p;
  }
  while (b < text_.size() && is_word_char(code_point_at(text_, b))) b = next_char(b);
  select(a, b);
}

// Must run before the text changes, as it stores the state to return to. Typing "abc" stores one
// snapshot, at "a"; "b" and "c" continue the run and add none.
void NotesText::push_undo(Run run) {
  const bool continues = run != Run::none && run == last_run_;
  if (!continues) {
    undo_.push_back({text_, caret_, anchor_});
    if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
  }
  redo_.clear();
  last_run_ = run;
}

void NotesText::replace_selection(std::string_view text, Run run) {
  const auto [a, b] = selection();
  if (a == b && text.empty()) return;
  // A run counts only when nothing is selected, so typing over a selection undoes apart from what
  // is typed after it.
  push_undo(a == b ? run : Run::none);
  text_.replace(a, b - a, text);
  caret_ = anchor_ = a + text.size();
  goal_x_.reset();
  changed();
}

void NotesText::insert(std::string_view text) {
  const std::string clean = normalized(text);
  // A new line ends a typing run, so each line undoes on its own.
  const bool single = !clean.empty() && clean.find('\n') == std::string::npos;
  replace_selection(clean, single ? Run::typing : Run::none);
  // Needed for empty text with no selection, where replace_selection returns before push_undo
  // could end the run.
  if (!single) last_run_ = Run::none;
}

void NotesText::paste(std::string_view text) {
  replace_selection(normalized(text), Run::none);
  last_run_ = Run::none;
}

std::string NotesText::cut() {
  std::string out = selected_text();
  if (!out.empty()) {
    replace_selection({}, Run::none);
    last_run_ = Run::none;
  }
  return out;
}

bool NotesText::undo() {
  if (undo_.empty()) return false;
  redo_.push_back({text_, caret_, anchor_});
  const Snapshot s = std::move(undo_.back());
  undo_.pop_back();
  text_ = s.text;
  caret_ = s.caret;
  anchor_ = s.anchor;
  last_run_ = Run::none;
  goal_x_.reset();
  changed();
  return true;
}

bool NotesText::redo() {
  if (redo_.empty()) return false;
  // Pushed directly, since push_undo would clear the redo steps still to come. The depth cap holds
  // anyway: each redo step came off undo_.
  undo_.push_back({text_, caret_, anchor_});
  const Snapshot s = std::move(redo_.back());
  redo_.pop_back();
  text_ = s.text;
  caret_ = s.caret;
  anchor_ = s.anchor;
  last_run_ = Run::none;
  goal_x_.reset();
  changed();
  return true;
}

std::size_t NotesText::prev_char(std::size_t o) const {
  if (o == 0) return 0;
  --o;
  while (o > 0 && is_continuation(static_cast<unsigned char>(text_[o]))) --o;
  return o;
}

std::size_t NotesText::next_char(std::size_t o) const {
  if (o >= text_.size()) return text_.size();
  ++o;
  while (o < text_.size() && is_continuation(static_cast<unsigned char>(text_[o]))) ++o;
  return o;
}

// Skips separators, then the word before them: in "one two  ", offset 9 goes to 4.
std::size_t NotesText::prev_word(std::size_t o) const {
  while (o > 0 && !is_word_char(code_point_at(text_, prev_char(o)))) o = prev_char(o);
  while (o > 0 && is_word_char(code_point_at(text_, prev_char(o)))) o = prev_char(o);
  return o;
}

// Stops at the end of a word, not the start of the next: in "one two", 0 goes to 3, then 3 to 7.
std::size_t NotesText::next_word(std::size_t o) const {
  while (o < text_.size() && !is_word_char(code_point_at(text_, o))) o = next_char(o);
  while (o < text_.size() && is_word_char(code_point_at(text_, o))) o = next_char(o);
  return o;
}

bool NotesText::key(EditKey k, bool word, bool extend) {
  const auto [a, b] = selection();
  auto move = [&](std::size_t to, bool keep_goal = false) {
    if (!keep_goal) goal_x_.reset();
    caret_ = to;
    if (!extend) anchor_ = to;
    last_run_ = Run::none;
    return true;
  };
  auto vertical = [&](double lines) {
    if (lines_.empty()) return move(caret_);
    const auto [x, top] = position_of(caret_);
    if (!goal_x_) goal_x_ = x;
    const double y = top + lines * line_height_ + line_height_ / 2;
    if (y < 0) return move(0, true);
    if (y >= lines_.back().top + line_height_) return move(text_.size(), true);
    return move(offset_at(*goal_x_, y), true);
  };
  // One line less than fits, so a line stays in view: 100 points of 20-point lines move by 4. At
  // least 1, also before any height is known.
  const double page = std::max(1.0, std::floor(visible_height_ / line_height_) - 1);
  switch (k) {
    case EditKey::left:
      // A plain arrow only collapses a selection to its near end, without a further step.
      if (!extend && a != b) return move(a);
      return move(word ? prev_word(caret_) : prev_char(caret_));
    case EditKey::right:
      if (!extend && a != b) return move(b);
      return move(word ? next_word(caret_) : next_char(caret_));
    case EditKey::up: return vertical(-1);
    case EditKey::down: return vertical(1);
    case EditKey::page_up: return vertical(-page);
    case EditKey::page_down: return vertical(page);
    case EditKey::home:
      if (word || lines_.empty()) return move(0);
      return move(lines_[line_of(caret_)].start);
    case EditKey::end:
      if (word || lines_.empty()) return move(text_.size());
      return move(lines_[line_of(caret_)].end);
    case EditKey::backspace:
      if (a == b) {
        if (caret_ == 0) return false;
        // The character or word to delete is made the selection, which replace_selection then
        // removes.
        anchor_ = word ? prev_word(caret_) : prev_char(caret_);
      }
      replace_selection({}, a == b ? Run::deleting : Run::none);
      return true;
    case EditKey::del:
      if (a == b) {
        if (caret_ >= text_.size()) return false;
        anchor_ = word ? next_word(caret_) : next_char(caret_);
      }
      replace_selection({}, a == b ? Run::deleting : Run::none);
      return true;
    case EditKey::enter: insert("\n"); return true;
    case EditKey::tab: insert("\t"); return true;
  }
  return false;
}

void NotesText::changed() {
  ++revision_;
  if (measure_.advance && wrap_width_ > 0) layout(wrap_width_, line_height_, measure_);
  // Shorter text may leave the greyed count past the end.
  dimmed_ = std::min(dimmed_, utf16_of_byte(text_.size()));
}

void NotesText::layout(double width, double line_height, const TextMeasure& measure) {
  // Unusable sizes are replaced, so offset_at never divides by a zero line height.
  wrap_width_ = std::isfinite(width) && width > 0 ? width : 1;
  line_height_ = std::isfinite(line_height) && line_height > 0 ? line_height : 20;
  measure_ = measure;
  lines_.clear();
  std::size_t start = 0;
  auto push = [&](std::size_t s, std::size_t e, bool hard) {
    lines_.push_back({s, e, static_cast<double>(lines_.size()) * line_height_, hard});
  };
  // Runs at least once, so empty text still has one line, and text ending in "\n" gets an empty
  // last line.
  while (true) {
    const std::size_t nl = text_.find('\n', start);
    const std::size_t para_end = nl == std::string::npos ? text_.size() : nl;
    // Greedy wrapping of one paragraph.
    std::size_t line_start = start, pos = start, last_break = std::string::npos;
    double x = 0;
    while (pos < para_end) {
      std::size_t next = pos;
      const char32_t c = unicode::next_code_point(text_, next);
      next = std::min(next, para_end);
      const double adv = measure_.advance ? measure_.advance(c) : 0;
      // Spaces hang past the edge; they never start a new line.
      const bool space = c == ' ' || c == '\t';
      // The `pos > line_start` test puts at least one character on each line, or a character wider
      // than the line would wrap forever.
      if (!space && x + adv > wrap_width_ && pos > line_start) {
        const std::size_t cut = last_break != std::string::npos ? last_break : pos;
        push(line_start, cut, false);
        line_start = cut;
        last_break = std::string::npos;
        x = 0;
        // Measures the part of the word carried down. At width 50 and advance 10, "aaa bbbb"
        // overflows at byte 5; the cut is at 4, and the one "b" carried over gives x = 10.
        for (std::size_t q = line_start; q < pos;) {
          std::size_t r = q;
          x += measure_.advance ? measure_.advance(unicode::next_code_point(text_, r)) : 0;
          q = r;
        }
      }
      x += adv;
      if (space) last_break = next;
      pos = next;
    }
    push(line_start, para_end, nl != std::string::npos);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

// Returns 0 without lines as well, so callers check for an empty lines_ before indexing.
std::size_t NotesText::line_of(std::size_t offset) const {
  if (lines_.empty()) return 0;
  // The last line starting at or before the offset; a wrapped line's end is
  // shown at the start of the next.
  auto it = std::upper_bound(lines_.begin(), lines_.end(), offset,
                             [](std::size_t o, const TextLine& l) { return o < l.start; });
  return it == lines_.begin() ? 0 : static_cast<std::size_t>(it - lines_.begin() - 1);
}

std::pair<double, double> NotesText::position_of(std::size_t offset) const {
  if (lines_.empty()) return {0, 0};
  const TextLine& l = lines_[line_of(offset)];
  const std::size_t o = std::clamp(offset, l.start, l.end);
  // Uses the shaped width, whereas wrapping and offset_at add up single advances.
  const double x = measure_.width ? measure_.width(std::string_view(text_).substr(l.start, o - l.start)) : 0;
  return {x, l.top};
}

std::size_t NotesText::offset_at(double x, double y) const {
  if (lines_.empty()) return 0;
  if (!std::isfinite(y)) y = 0;
  if (!std::isfinite(x)) x = 0;
  const double index = std::floor(y / line_height_);
  const std::size_t li = index < 0 ? 0 : std::min(static_cast<std::size_t>(index), lines_.size() - 1);
  const TextLine& l = lines_[li];
  double at = 0;
  std::size_t pos = l.start;
  while (pos < l.end) {
    std::size_t next = pos;
    const double adv = measure_.advance ? measure_.advance(unicode::next_code_point(text_, next)) : 0;
    // The nearer edge wins: with 10-point characters, x = 14 gives the offset before the second
    // one, x = 16 the offset after it.
    if (x < at + adv / 2) return pos;
    at += adv;
    pos = std::min(next, l.end);
  }
  return l.end;
}

// Ten 20-point lines in a height of 100 give 180 + 20 + 16 - 100 = 116; text that fits gives 0.
double NotesText::max_scroll(double visible_height) const {
  const double m = last_line_top() + line_height_ + 16 - visible_height;
  return std::isfinite(m) ? std::max(m, 0.0) : 0.0;
}

void NotesText::scroll_to(double y, double visible_height) {
  // Kept for key(), which works out the page size from it.
  visible_height_ = visible_height;
  scroll_ = std::isfinite(y) ? std::clamp(y, 0.0, max_scroll(visible_height)) : 0.0;
}

void NotesText::reveal_caret(double visible_height) {
  visible_height_ = visible_height;
  const double top = position_of(caret_).second;
  if (top < scroll_) {
    scroll_to(top, visible_height);
  } else if (top + line_height_ > scroll_ + visible_height) {
    scroll_to(top + line_height_ - visible_height, visible_height);
  }
}

std::optional<std::size_t> NotesText::char_at(double y) const {
  if (text_.empty() || lines_.empty()) return std::nullopt;
  return utf16_of_byte(offset_at(4, y));
}

double NotesText::char_mid(std::size_t utf16_index) const {
  if (lines_.empty()) return line_height_ / 2;
  return lines_[line_of(byte_of_utf16(utf16_index))].top + line_height_ / 2;
}

// Characters from U+10000 up take two units, so "a😀" is 5 bytes but 3 units. An offset inside a
// character counts the whole of it.
std::size_t NotesText::utf16_of_byte(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < offset;) {
    const char32_t c = unicode::next_code_point(text_, pos);
    units += c >= 0x10000 ? 2 : 1;
  }
  return units;
}

// An index between the two units of a pair gives the offset after that character, never inside it.
// The walk starts at the text's beginning each time.
std::size_t NotesText::byte_of_utf16(std::size_t index) const {
  std::size_t units = 0, pos = 0;
  while (pos < text_.size() && units < index) {
    const char32_t c = unicode::next_code_point(text_, pos);
    units += c >= 0x10000 ? 2 : 1;
  }
  return pos;
}

}  // namespace palvoro::prompter
