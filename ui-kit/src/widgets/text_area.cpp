// The several-line editor: the text is laid out by the kit's wrapping each
// frame, and the caret, selection and keys work on that layout's rows.
#include "ui-kit/src/widgets/text_area.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit {

namespace {

// Each snapshot holds the whole text, so the depth also bounds the memory; past 100 the oldest is
// dropped.
constexpr std::size_t kUndoDepth = 100;

struct Snapshot {
  std::string text;
  std::size_t caret = 0;
};

// What the field keeps between frames, under its id.
struct AreaMemory {
  bool editing = false;
  bool dragging = false;
  // The selection runs between the two in either order; equal offsets mean there is none. Both
  // must lie on character starts.
  std::size_t caret = 0, anchor = 0;  // bytes
  std::optional<float> goal_x;        // kept while moving up and down
  float scroll = 0;
  // A caret and optional anchor asked for from outside. It waits here because the text needed to
  // turn characters into bytes is at hand only when the field runs.
  std::optional<std::pair<std::size_t, std::optional<std::size_t>>> placement;  // characters
  std::vector<Snapshot> undo, redo;
};

Id memory_id(Id id) { return make_id("text-area", id); }

// In UTF-8 the bytes after a character's first have the form 10xxxxxx: in "é" (C3 A9), A9 & C0 is
// 80, so A9 is one.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps over a whole UTF-8 character: from 0 in "éa" to 2. At or past the end it stays at the end.
std::size_t next_char(std::string_view t, std::size_t at) {
  if (at >= t.size()) return t.size();
  ++at;
  while (at < t.size() && continuation(t[at])) ++at;
  return at;
}

std::size_t prev_char(std::string_view t, std::size_t at) {
  if (at == 0) return 0;
  at = std::min(at, t.size()) - 1;
  while (at > 0 && continuation(t[at])) --at;
  return at;
}

// A byte offset moved back onto a character's start inside the text.
std::size_t on_boundary(std::string_view t, std::size_t at) {
  at = std::min(at, t.size());
  while (at > 0 && at < t.size() && continuation(t[at])) --at;
  return at;
}

// Stops at the end when the text has fewer characters than asked for. In "aéb" two characters end
// at byte 3.
std::size_t byte_of_char(std::string_view t, std::size_t chars) {
  std::size_t at = 0;
  while (chars > 0 && at < t.size()) {
    at = next_char(t, at);
    --chars;
  }
  return at;
}

bool space(char c) { return c == ' ' || c == '\n' || c == '\t'; }

// Skips the spaces before the offset, then the word before them: from 6 in "ab cd " to 5, then to
// 3.
std::size_t word_left(std::string_view t, std::size_t at) {
  while (at > 0 && space(t[at - 1])) --at;
  while (at > 0 && !space(t[at - 1])) at = prev_char(t, at);
  return at;
}

// Skips spaces first and then the word, so from 2 in "ab cd" it lands on 5, the end of the next
// word.
std::size_t word_right(std::string_view t, std::size_t at) {
  while (at < t.size() && space(t[at])) ++at;
  while (at < t.size() && !space(t[at])) at = next_char(t, at);
  return at;
}

// Only line breaks of all the control characters stay in a text; tabs
// become spaces and Windows line ends single breaks.
std::string clean(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == '\r') {
      // The break itself is added by the '\n' that follows, so "\r\n" gives one break and a lone
      // '\r' also gives one.
      if (i + 1 < in.size() && in[i + 1] == '\n') continue;
      out += '\n';
    } else if (c == '\t') {
      out += ' ';
    } else if (c == '\n' || (c >= 0x20 && c != 0x7F)) {
      out += static_cast<char>(c);
    }
  }
  // C1 controls and the Unicode line and paragraph separators.
  std::string kept;
  kept.reserve(out.size());
  // A second pass over whole characters, since these are encoded in several bytes, all of 0x80 or
  // above, which the bytewise pass lets through.
  for (std::size_t i = 0; i < out.size();) {
    const std::size_t n = next_char(out, i);
    const std::string_view ch(out.data() + i, n - i);
    // U+0080 to U+009F are encoded as C2 80 to C2 9F; from C2 A0 on the characters are printable
    // or spacing and stay.
    const bool c1 = ch.size() == 2 && static_cast<unsigned char>(ch[0]) == 0xC2 &&
                    static_cast<unsigned char>(ch[1]) < 0xA0;
    const bool separator = ch == "\u2028" || ch == "\u2029";
    if (!c1 && !separator) kept.append(ch);
    i = n;
  }
  return kept;
}

// One row of the laid-out text with the bytes it shows. The character that
// ends a row (a line break, or the space a wrap took) lies between rows.
struct Row {
  // Byte offsets into the text; end is just past the last character shown, so a caret at end still
  // belongs to this row.
  std::size_t begin = 0, end = 0;
  std::size_t first = 0, count = 0;  // glyphs
  Rect rect;
};

struct Layout {
  Galley galley;
  std::vector<Row> rows;
  float row_height = 13;
};

float align_fraction(TextAreaAlign a) {
  switch (a) {
    case TextAreaAlign::Center: return 0.5f;
    case TextAreaAlign::Right: return 1.0f;
    case TextAreaAlign::Left: break;
  }
  return 0.0f;
}

// Moves every row of `g` across `width` by the alignment's share of the
// room the row leaves; the galley then spans the whole width.
void align_rows(Galley& g, float width, TextAreaAlign align) {
  // For a row 120 wide in a width of 200, centring moves it by 80 × 0.5 = 40. The glyphs move with
  // the row so that hit tests and the caret agree with what is drawn.
  const float share = align_fraction(align);
  if (share <= 0) return;
  for (GalleyRow& row : g.rows) {
    const float dx = std::max(0.0f, width - row.rect.width()) * share;
    row.rect.min.x += dx;
    row.rect.max.x += dx;
    for (std::size_t k = row.first; k < row.first + row.count && k < g.glyphs.size(); ++k) {
      g.glyphs[k].rect.min.x += dx;
      g.glyphs[k].rect.max.x += dx;
    }
  }
  g.size.x = std::max(g.size.x, width);
}

Galley lay_out_aligned(Ui& ui, std::string_view text, Color color, float width, const TextAreaOptions& o) {
  Galley g = ui.layout_text(TextLayout::single(std::string(text), o.font, color, width));
  align_rows(g, width, o.align);
  return g;
}

// Turns the galley's rows into byte ranges. The result holds offsets into this exact text, so it
// must be rebuilt after every edit.
Layout lay_out(Ui& ui, std::string_view text, float width, const TextAreaOptions& o) {
  Layout l;
  width = std::max(1.0f, width);
  l.row_height = std::max(1.0f, finite_or(o.font.size, 13));
  l.galley = lay_out_aligned(ui, text, o.color, width, o);
  std::size_t prev_end = 0;
  bool first = true;
  for (const GalleyRow& gr : l.galley.rows) {
    Row r;
    r.first = gr.first;
    r.count = gr.count;
    r.rect = gr.rect;
    if (gr.count > 0) {
      const GalleyGlyph& a = l.galley.glyphs[gr.first];
      const GalleyGlyph& b = l.galley.glyphs[gr.first + gr.count - 1];
      r.begin = a.byte;
      // The glyph gives the byte where its character starts; the row ends after the whole
      // character.
      r.end = next_char(text, b.byte);
    } else {
      // An empty row has no glyph to take an offset from, so it starts one byte past the previous
      // row's end, over the line break. In "a\n\nb" the first row ends at 1 and the empty one sits
      // at 2.
      r.begin = r.end = first ? 0 : std::min(text.size(), prev_end + 1);
    }
    prev_end = r.end;
    first = false;
    l.rows.push_back(r);
  }
  // There is at least one row, which the callers rely on when they index rows or take the last.
  // For an empty text it is placed where the alignment puts the caret.
  if (l.rows.empty())
    l.rows.push_back({0, 0, 0, 0, Rect::from_size({width * align_fraction(o.align), 0}, {0, l.row_height})});
  return l;
}

// The row the caret at `at` shows on: the last one starting at or before it.
std::size_t row_of(const Layout& l, std::size_t at) {
  // In "ab\ncd" offset 2 is the end of the first row and offset 3 the start of the second.
  std::size_t i = 0;
  for (std::size_t k = 0; k < l.rows.size(); ++k)
    if (l.rows[k].begin <= at) i = k;
  return i;
}

// The left edge of the first glyph at or after the offset, or the row's right edge when there is
// none, as at the row's end.
float x_of(const Layout& l, std::size_t row, std::size_t at) {
  const Row& r = l.rows[row];
  for (std::size_t g = r.first; g < r.first + r.count; ++g)
    if (l.galley.glyphs[g].byte >= at) return l.galley.glyphs[g].rect.min.x;
  return r.rect.max.x;
}

// The boundary nearest to x: left of a glyph's middle gives the place before it, past the last
// glyph's middle the row's end.
std::size_t at_x(const Layout& l, std::size_t row, float x) {
  const Row& r = l.rows[row];
  for (std::size_t g = r.first; g < r.first + r.count; ++g) {
    const Rect& gr = l.galley.glyphs[g].rect;
    if (x < (gr.min.x + gr.max.x) * 0.5f) return l.galley.glyphs[g].byte;
  }
  return r.end;
}

// Points above the text fall on the first row and points below it on the last, so a drag outside
// the field still gives an offset.
std::size_t at_point(const Layout& l, Vec2 p) {
  std::size_t row = 0;
  while (row + 1 < l.rows.size() && p.y >= l.rows[row].rect.max.y) ++row;
  return at_x(l, row, p.x);
}

// One frame of the field.
struct AreaRun {
  Ui& ui;
  Host& h;
  Rect rect;
  Id id;
  std::string& text;
  const TextAreaOptions& o;
  // A reference into the host's store, so what is changed here lasts into the next frame.
  AreaMemory& m;
  TextEditResponse out;
  Layout layout;
  std::string before;

  AreaRun(Ui& ui, Rect rect, Id id, std::string& text, const TextAreaOptions& o)
      : ui(ui), h(ui.host()), rect(rect), id(id), text(text), o(o),
        m(ui.host().get_or<AreaMemory>(memory_id(id), {})) {}

  // Two units narrower than the field, which leaves room for the 1.5 wide caret after a full row.
  // text_area_height subtracts the same 2; if they differed, the measured rows would not match the
  // drawn ones.
  float wrap_width() const { return std::max(1.0f, rect.width() - 2); }
  void relayout() { layout = lay_out(ui, text, wrap_width(), o); }
  // From screen to layout coordinates, the reverse of the origin used in painting.
  Vec2 local(Vec2 p) const { return {p.x - rect.min.x, p.y - rect.min.y + m.scroll}; }

  bool has_selection() const { return m.caret != m.anchor; }
  std::pair<std::size_t, std::size_t> selection() const { return std::minmax(m.caret, m.anchor); }

  void move_to(std::size_t at, bool extend) {
    m.caret = at;
    if (!extend) m.anchor = at;
  }

  // Must run before the text changes, as it saves the state to return to. A new edit empties redo,
  // whose snapshots no longer follow from the text.
  void remember() {
    m.undo.push_back({text, m.caret});
    if (m.undo.size() > kUndoDepth) m.undo.erase(m.undo.begin());
    m.redo.clear();
  }

  // Typing, pasting and deleting all go through here, which keeps undo, caret and layout in step
  // with the text. With "hello", anchor 1 and caret 4, putting in "X" gives "hXo" and caret 2.
  void replace_selection(std::string_view with) {
    const auto [a, b] = selection();
    // Leaves no undo step for an edit that does nothing, such as Backspace at the start of the
    // text.
    if (a == b && with.empty()) return;
    remember();
    text.replace(a, b - a, with);
    m.caret = m.anchor = a + with.size();
    relayout();
  }

  // Deletes the selection if there is one; otherwise selects from the caret to the given offset
  // and deletes that.
  void erase_to(std::size_t to) {
    if (has_selection()) {
      replace_selection({});
      return;
    }
    m.anchor = to;
    replace_selection({});
  }

  // Serves undo and redo with the two stacks swapped: the present state goes onto the other stack
  // before the snapshot replaces it, so each step can be reversed.
  void restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    if (from.empty()) return;
    to.push_back({text, m.caret});
    text = std::move(from.back().text);
    m.caret = m.anchor = on_boundary(text, from.back().caret);
    from.pop_back();
    relayout();
  }

  // Undo covers one stretch of editing. The caret starts at the end; a press or a waiting
  // placement moves it later in the same frame.
  void begin_editing() {
    m.editing = true;
    m.goal_x.reset();
    m.undo.clear();
    m.redo.clear();
    m.scroll = 0;
    m.caret = m.anchor = text.size();
    h.hold_keyboard(id);
  }

  // drop_focus is false when focus has already gone to something else, which must keep it.
  void end_editing(bool drop_focus) {
    m.editing = m.dragging = false;
    h.release_keyboard(id);
    if (drop_focus && h.focused() == id) h.clear_focus();
    out.lost_focus = true;
  }

  void apply_placement() {
    if (!m.placement) return;
    m.caret = byte_of_char(text, m.placement->first);
    m.anchor = m.placement->second ? byte_of_char(text, *m.placement->second) : m.caret;
    m.placement.reset();
  }

  // Focus, presses and the pointer's drag.
  void settle() {
    // The order matters: endings are settled first, then editing may begin, then a waiting
    // placement is applied, and last the press, which therefore wins over the placement.
    Response r = ui.interact(rect, id, Sense::Text);
    out.response = r;
    if (r.hovered) h.request_cursor(CursorShape::Text);
    if (!r.enabled) {
      if (m.editing) end_editing(true);
      return;
    }
    // Editing that the host ended while the field was not drawn (or that
    // another field took over) is over.
    if (m.editing && h.text_field() != id) m.editing = m.dragging = false;
    const bool press_here = h.primary_pressed() && r.hovered;
    if (m.editing && h.primary_pressed() && !r.hovered) {
      end_editing(true);  // a press elsewhere
      return;
    }
    if (m.editing && !r.has_focus && !press_here) {
      end_editing(false);  // focus moved on
      return;
    }
    if (press_here && !m.editing) h.request_focus(id);
    // Focus alone, without a press, also starts editing, so the field can be reached from the
    // keyboard.
    if (!m.editing && (press_here || r.has_focus)) begin_editing();
    if (!m.editing) return;
    h.hold_keyboard(id);
    apply_placement();
    m.caret = on_boundary(text, m.caret);  // the caller may have changed the text
    m.anchor = on_boundary(text, m.anchor);
    if (press_here) {
      const std::size_t at = on_boundary(text, at_point(layout, local(h.input().pointer)));
      // A double-click selects outwards from the pressed offset: at 5 in "foo bar" from 4 to 7.
      if (h.input().double_click) {
        m.anchor = word_left(text, at);
        m.caret = word_right(text, at);
      } else {
        // With Shift the anchor stays, so the press extends the selection.
        move_to(at, h.input().shift_held);
      }
      m.goal_x.reset();
      m.dragging = true;
    } else if (m.dragging) {
      // Only the caret follows the pointer; the anchor stays where the press left it. Being
      // outside the field does not stop the drag, only releasing the button does.
      if (!h.input().primary_down) m.dragging = false;
      else m.caret = on_boundary(text, at_point(layout, local(h.input().pointer)));
    }
  }

  // Ctrl or Command with Enter submits whatever the options say; plain Enter only with
  // enter_submits, and Shift then still gives a line break.
  bool submit_key(const KeyPress& k) const {
    if (k.key != Key::Enter) return false;
    if (k.ctrl || k.command) return true;
    return o.enter_submits && !k.shift;
  }

  // Returns false when the key ended editing.
  bool key(const KeyPress& k) {
    const bool ctrl = k.ctrl || k.command;
    const bool shift = k.shift;
    const bool vertical = k.key == Key::Up || k.key == Key::Down;
    if (!vertical) m.goal_x.reset();
    switch (k.key) {
      case Key::Escape:
        out.cancelled = true;
        end_editing(true);
        return false;
      case Key::Enter:
        if (submit_key(k)) {
          out.submitted = true;
          end_editing(true);
          return false;
        }
        replace_selection("\n");
        break;
      case Key::Left:
        // Without Shift a selection collapses to its left end rather than moving a character on
        // from the caret.
        if (has_selection() && !shift) move_to(selection().first, false);
        else move_to(ctrl ? word_left(text, m.caret) : prev_char(text, m.caret), shift);
        break;
      case Key::Right:
        if (has_selection() && !shift) move_to(selection().second, false);
        else move_to(ctrl ? word_right(text, m.caret) : next_char(text, m.caret), shift);
        break;
      case Key::Up:
      case Key::Down: {
        const std::size_t row = row_of(layout, m.caret);
        // The x is taken once and kept over a run of Up and Down, so passing through a short row
        // does not lose the column.
        if (!m.goal_x) m.goal_x = x_of(layout, row, m.caret);
        // Up on the first row goes to the start of the text and Down on the last row to its end.
        if (k.key == Key::Up) move_to(row == 0 ? 0 : at_x(layout, row - 1, *m.goal_x), shift);
        else move_to(row + 1 >= layout.rows.size() ? text.size() : at_x(layout, row + 1, *m.goal_x), shift);
        break;
      }
      case Key::Home:
        move_to(ctrl ? 0 : layout.rows[row_of(layout, m.caret)].begin, shift);
        break;
      case Key::End:
        move_to(ctrl ? text.size() : layout.rows[row_of(layout, m.caret)].end, shift);
        break;
      case Key::PageUp:
        move_to(0, shift);
        break;
      case Key::PageDown:
        move_to(text.size(), shift);
        break;
      case Key::Backspace:
        erase_to(ctrl ? word_left(text, m.caret) : prev_char(text, m.caret));
        break;
      case Key::Delete:
        erase_to(ctrl ? word_right(text, m.caret) : next_char(text, m.caret));
        break;
      case Key::A:
        m.anchor = 0;
        m.caret = text.size();
        break;
      case Key::C:
      case Key::Copy:
      case Key::X:
      case Key::Cut:
        // With nothing selected the clipboard keeps what it has.
        if (has_selection()) {
          const auto [a, b] = selection();
          h.set_clipboard_text(text.substr(a, b - a));
          if (k.key == Key::X || k.key == Key::Cut) replace_selection({});
        }
        break;
      case Key::V:
      case Key::Paste:
        // Pasted text keeps its line breaks, unlike typed text, and goes in as one undo step.
        replace_selection(clean(h.clipboard()));
        break;
      case Key::Z:
        if (shift) restore(m.redo, m.undo);
        else restore(m.undo, m.redo);
        break;
      case Key::Y:
        restore(m.redo, m.undo);
        break;
      default:
        break;
    }
    return true;
  }

  // Letters count only with Ctrl or Command; otherwise they arrive as typed text. Keys refused
  // here are not consumed by the field.
  static bool editor_key(const KeyPress& k) {
    switch (k.key) {
      case Key::Escape: case Key::Enter: case Key::Left: case Key::Right: case Key::Up: case Key::Down:
      case Key::Home: case Key::End: case Key::PageUp: case Key::PageDown: case Key::Backspace: case Key::Delete:
      case Key::Space: case Key::Copy: case Key::Cut: case Key::Paste:
        return true;
      case Key::A: case Key::C: case Key::V: case Key::X: case Key::Y: case Key::Z:
        return k.ctrl || k.command;
      default:
        return false;
    }
  }

  // Keys and typed characters in the order they came: the characters typed
  // before a key go in before it acts.
  void edit() {
    if (!m.editing) return;
    const std::string typed = h.take_text();
    std::size_t done = 0;
    // Inserts the typed bytes from done up to end. With "ab" typed into an empty field and Left
    // pressed at 1, "a" goes in, the caret moves before it, and "b" follows: "ba".
    auto type_up_to = [&](std::size_t end) {
      end = std::min(end, typed.size());
      if (end <= done) return;
      std::string kept;
      // Line breaks are dropped from typed text, because the Enter key inserts them itself and
      // they would otherwise come twice or slip in on a submit.
      for (char c : clean(typed.substr(done, end - done)))
        if (c != '\n') kept += c;
      done = end;
      if (!kept.empty()) replace_selection(kept);
    };
    KeyPress k{};
    while (m.editing && h.consume_key_if([&](const KeyPress& p) {
      if (!editor_key(p)) return false;
      // The key is copied out in the test, since the position among the characters and the
      // modifiers are needed once it is consumed.
      k = p;
      return true;
    })) {
      if (k.key == Key::Space) continue;  // typed as a character
      // A press with no place among the characters acts before them.
      if (k.text_at != kAfterText) type_up_to(k.text_at);
      // After Escape or a submit, the characters typed later are not inserted.
      if (!key(k)) return;
    }
    type_up_to(typed.size());
  }

  // Keeps the caret's row inside the field.
  void follow_caret() {
    const float content = layout.rows.back().rect.max.y;
    const float view = rect.height();
    if (m.editing) {
      const Rect& row = layout.rows[row_of(layout, m.caret)].rect;
      if (row.min.y < m.scroll) m.scroll = row.min.y;
      if (row.max.y > m.scroll + view) m.scroll = row.max.y - view;
    }
    // Also covers a text that has become shorter; when it fits the field the scroll is 0. Above, a
    // row ending at 39 in a view of 30 scrolls to 9.
    m.scroll = std::clamp(m.scroll, 0.0f, std::max(0.0f, content - view));
  }

  void paint() {
    Ui area = ui.child(rect);
    area.set_clip(ui.clip().intersect(rect));
    const Vec2 origin{rect.min.x, rect.min.y - m.scroll};
    if (m.editing && has_selection()) {
      const auto [a, b] = selection();
      for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        const Row& row = layout.rows[i];
        if (row.end < a || row.begin > b) continue;
        // The selection is cut to this row's bytes before being turned into x positions.
        const float x0 = x_of(layout, i, std::max(a, row.begin));
        float x1 = x_of(layout, i, std::min(b, row.end));
        if (b > row.end) x1 += 4;  // the line break is selected too
        // Comes after the widening, so a selected empty row still shows a strip of 4 while a row
        // merely touched at its edge draws nothing.
        if (x1 <= x0) continue;
        area.fill_rect({{origin.x + x0, origin.y + row.rect.min.y}, {origin.x + x1, origin.y + row.rect.max.y}}, 0,
                       o.selection);
      }
    }
    // The hint shows whenever the text is empty, also while editing, and wraps and aligns as the
    // text does.
    if (text.empty() && !o.hint.empty()) {
      const Galley hint = lay_out_aligned(ui, o.hint, o.hint_color, wrap_width(), o);
      area.galley(origin, hint, o.hint_color);
    } else if (!text.empty()) {
      area.galley(origin, layout.galley, o.color);
    }
    if (m.editing) {
      const std::size_t row = row_of(layout, m.caret);
      const Rect& rr = layout.rows[row].rect;
      const float x = origin.x + x_of(layout, row, m.caret);
      area.fill_rect({{x, origin.y + rr.min.y}, {x + 1.5f, origin.y + rr.max.y}}, 0, o.caret);
    }
  }

  void record() {
    AccessNode n;
    n.id = id;
    n.role = Role::TextField;
    n.label = o.label.empty() ? o.hint : o.label;
    n.value = text;
    n.disabled = !out.response.enabled;
    n.focused = m.editing;
    n.rect = rect;
    ui.access(std::move(n), characters_for_access());
  }

  // Each character's box as the rows lay it out, scrolled as drawn; one a
  // row does not draw (its line break, the space a wrap took) an empty box
  // after the character before it. The caret and selection in characters.
  AccessText characters_for_access() const {
    AccessText t;
    // Maps byte offsets to character indexes, with one entry more for the end. For "aéb" it holds
    // 0, 1, 2, 2, 3; only the entries at character starts and the end are meant to be read.
    std::vector<std::int32_t> char_at(text.size() + 1, 0);
    std::int32_t count = 0;
    for (std::size_t b = 0; b < text.size(); ++b) {
      char_at[b] = count;
      if ((static_cast<unsigned char>(text[b]) & 0xC0) != 0x80) ++count;
    }
    char_at[text.size()] = count;
    const Vec2 origin{rect.min.x, rect.min.y - m.scroll};
    t.characters.assign(std::size_t(count), Rect{});
    std::vector<bool> drawn(std::size_t(count), false);
    for (const GalleyGlyph& g : layout.galley.glyphs) {
      if (g.byte >= text.size()) continue;
      const auto c = std::size_t(char_at[g.byte]);
      t.characters[c] = {{origin.x + g.rect.min.x, origin.y + g.rect.min.y}, {origin.x + g.rect.max.x, origin.y + g.rect.max.y}};
      drawn[c] = true;
    }
    // Runs forwards because an undrawn character takes its place from the one before it, which may
    // itself have been filled in just now.
    for (std::size_t c = 0; c < t.characters.size(); ++c) {
      if (drawn[c]) continue;
      const Rect before = c > 0 ? t.characters[c - 1] : Rect{origin, {origin.x, origin.y + layout.row_height}};
      t.characters[c] = {{before.max.x, before.min.y}, {before.max.x, before.max.y}};
    }
    const auto at = [&](std::size_t byte) { return char_at[std::min(byte, text.size())]; };
    // When not editing, the caret is reported at the end of the text, where editing would begin.
    t.caret = m.editing ? at(m.caret) : count;
    t.selection_start = t.selection_end = t.caret;
    if (m.editing && has_selection()) {
      t.selection_start = at(std::min(m.caret, m.anchor));
      t.selection_end = at(std::max(m.caret, m.anchor));
    }
    return t;
  }
};

}  // namespace

TextAreaOptions text_area_options(Ui& ui, FontChoice font) {
  const TextEditOptions line = text_edit_options(ui, font);
  TextAreaOptions o;
  o.font = font;
  o.color = line.color;
  o.selection = line.selection;
  o.hint_color = line.hint_color;
  o.caret = toolkit_style(ui.host(), ui.dark()).text_cursor;
  return o;
}

// With rows 2 and max_rows 5, seven laid-out rows of 13 give 5 × 13 = 65 and one row gives 26. A
// max_rows of 0 sets no limit, and one below rows is raised to it.
float text_area_height(Ui& ui, std::string_view text, float width, const TextAreaOptions& o) {
  const Layout l = lay_out(ui, text, std::max(1.0f, width - 2), o);
  int rows = static_cast<int>(l.rows.size());
  rows = std::max(rows, std::max(1, o.rows));
  if (o.max_rows > 0) rows = std::min(rows, std::max(o.max_rows, o.rows));
  return static_cast<float>(rows) * l.row_height;
}

// The layout must exist before settle, which maps the pointer onto it; edits lay it out again; the
// scroll follows the final caret; painting and the accessibility record then use that same scroll
// and layout.
TextEditResponse text_area(Ui& ui, Rect rect, Id id, std::string& text, const TextAreaOptions& o) {
  AreaRun run(ui, rect, id, text, o);
  run.before = text;
  run.relayout();
  run.settle();
  run.edit();
  run.follow_caret();
  run.paint();
  run.record();
  // Compares the text itself, so an edit undone within the same frame is no change.
  run.out.changed = text != run.before;
  run.out.response.changed = run.out.changed;
  run.out.editing = run.m.editing;
  run.out.response.has_focus = ui.host().focused() == id;
  return run.out;
}

// Creates the memory if the field has none yet; the request is kept until the field is being
// edited.
void text_area_place_caret(Host& host, Id id, std::size_t caret, std::optional<std::size_t> anchor) {
  host.get_or<AreaMemory>(memory_id(id), {}).placement = std::make_pair(caret, anchor);
}

// Gives nothing unless the field is being edited. The offsets are bytes, whereas
// text_area_place_caret takes characters.
std::optional<TextAreaCaret> text_area_caret(Host& host, Id id) {
  const AreaMemory* m = host.get<AreaMemory>(memory_id(id));
  if (!m || !m->editing) return std::nullopt;
  return TextAreaCaret{m->caret, m->anchor};
}

}  // namespace palvoro::ui_kit
