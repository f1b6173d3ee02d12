/*
 * Turns a transcript into rows of word, pause, note and narration chips, gives them positions,
 * then draws them and answers the pointer for one frame. Data goes one way: layout_rows decides
 * the order, place_rows turns rows into rectangles and texts relative to (0, 0), and layout_lines
 * shifts these to the screen and hands each visible chip to the painter for its kind. The painters
 * share a LinesFrame and write what the user asked for into TranscriptLayoutResult, leaving the
 * words themselves untouched. WordDragState carries the drag, the secondary button and the follow
 * request from one frame to the next, so the caller must pass the same one each time.
 */
#include "editor/src/words/word_layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/src/unicode.h"
#include "editor/src/cells/small_labels.h"
#include "editor/src/state/time_labels.h"
#include "project/src/transcript/edit.h"
#include "project/src/transcript/transcript.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::transcript_ui {
namespace {

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Vec2;

// Speech and narration words are measured in this font by place_rows and drawn in it later. Both
// sides must use the same font, or the text no longer fits its chip and char_at picks the wrong
// character.
const FontChoice kWordFont{FontFamily::Proportional, 14};
const FontChoice kSmallFont{FontFamily::Medium, 11};

// Private-use code points, which give the intended icon only when drawn with FontFamily::Icons.
constexpr const char* kUserSound = "\xee\xb2\xa8";   // U+ECA8
constexpr const char* kNote = "\xee\x8d\x88";        // U+E348
constexpr const char* kPause = "\xee\x8e\x9e";       // U+E39E
constexpr const char* kMusicNotes = "\xee\x8d\x80";  // U+E340

// Compares the word first and the offset only within one word, so word 3 offset 4 comes before
// word 4 offset 0.
bool ordered_before(TextPoint a, TextPoint b) { return a.word < b.word || (a.word == b.word && a.offset < b.offset); }

// A selection is stored as anchor then cursor, and a backward drag puts the cursor first in the
// text. Equal points come back unchanged, which layout_lines then reads as a caret.
std::pair<TextPoint, TextPoint> ordered(std::pair<TextPoint, TextPoint> s) {
  return ordered_before(s.second, s.first) ? std::make_pair(s.second, s.first) : s;
}

// Offsets in a TextPoint count Unicode scalars, not bytes: "é" as one scalar counts 1 though it
// takes two bytes in UTF-8. Using size() for an offset would put carets and selection ends in the
// wrong place.
std::size_t chars(std::string_view text) { return unicode::count_scalars(text); }

std::string first_chars(std::string_view text, std::size_t n) { return std::string(unicode::first_chars(text, n)); }

// Every kind other than Speech is treated as a sound, so a kind added to WordKind gets the sound's
// pill, small font and tooltip unless this changes.
bool is_sound(const Word& w) { return w.kind != WordKind::Speech; }

}  // namespace

std::string time_label(double ms) { return timeline::format_clock_centis(ms); }

// A reversed range gives "0.0s" rather than a negative length; 1000 to 2400 gives "1.4s".
std::string gap_label(double from, double to) { return fmt::format("{:.1f}s", std::max(0.0, to - from) / 1000); }

std::string skipped_label(std::string_view text) {
  const std::string_view line = unicode::trim(text);
  // A cut line keeps 37 characters plus the ellipsis, 38 in all. A line of exactly 38 is therefore
  // shown whole, and one of 39 is the shortest that gets cut.
  if (chars(line) >= 39) return "Skipped: \u201c" + first_chars(line, 37) + "\u2026\u201d";
  return "Skipped: \u201c" + std::string(line) + "\u201d";
}

// Builds up to two lines: first a restart or maybe-filler hint, then either the sound's note or
// the word's times with its tags.
std::string word_tooltip(const Word& word, const WordMarks& marks) {
  std::string out;
  auto add = [&](const std::string& part) {
    if (!out.empty()) out += "\n";
    out += part;
  };
  // A restart takes precedence over the filler hint, so the tooltip gives one piece of advice
  // about cutting the word.
  if (marks.restart) {
    std::string label = transcript_ui::restart_label(
        marks.restart->repeated_line ? RestartKind::RepeatedLine : RestartKind::FalseStart, marks.restart->takes);
    label += marks.restart->keeps_closest
                 ? ": Fix restarts cuts this and keeps the first take, which is closer to your notes"
                 : ": Fix restarts cuts this and keeps the next take";
    add(label);
  } else if (marks.maybe_filler && marks.in_edit) {
    add(std::string(ui_kit::words::in_desktop_words("Maybe a filler: select it and press \u232b to cut it")));
  }
  // Sounds stop here and show no times or tags, but a restart or filler hint added above is kept.
  if (is_sound(word)) {
    add("A labelled sound: a caption of its own when Sound labels is on");
    return out;
  }
  std::string line = time_label(word.start_ms) + " \u2013 " + time_label(word.end_ms);
  std::vector<std::string> tags;
  if (word.hidden) tags.push_back("hidden from captions");
  if (!marks.in_edit) tags.push_back("cut");
  // The same limit as in paint_speech, which puts a dotted line under such words. Change both
  // together so the tooltip explains the mark.
  if (word.confidence < 0.4f) tags.push_back("low confidence");
  if (marks.not_in_notes && marks.in_edit) tags.push_back("not in your notes");
  for (const auto& t : tags) line += " \u00b7 " + t;
  add(line);
  return out;
}

// Sorts and merges the slices' recording ranges once, then finds each word's midpoint by binary
// search instead of testing every slice for every word.
std::vector<char> words_in_edit(std::span<const Slice> slices, std::span<const Word> words) {
  // The recording ranges the edit plays, merged and in order.
  std::vector<std::pair<double, double>> ranges;
  for (const Slice& s : slices) {
    // Empty and reversed slices play nothing, and a reversed range would upset the merge below.
    if (s.source_end_ms > s.source_start_ms) ranges.emplace_back(s.source_start_ms, s.source_end_ms);
  }
  // The merge compares a range only with the last one kept, so it needs them sorted by start.
  // Slices may come in another order, or play the same stretch twice.
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<double, double>> merged;
  for (const auto& r : ranges) {
    // Ranges that merely touch are joined too: 0–500 and 500–900 become 0–900. The max keeps the
    // longer end when one range lies inside another.
    if (!merged.empty() && r.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  std::vector<char> out(words.size(), 0);
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The midpoint decides for words cut part way. A word at 1000–1400 has its midpoint at 1200,
    // so a range ending at 1250 keeps it and one ending at 1200 does not, as the end is exclusive.
    const double m = (words[i].start_ms + words[i].end_ms) / 2;
    // Finds the first range that starts after the midpoint. Merged ranges are sorted and apart, so
    // only the range just before it can hold the midpoint, and there is none when the search stops
    // at begin().
    auto it = std::upper_bound(merged.begin(), merged.end(), m,
                               [](double v, const std::pair<double, double>& r) { return v < r.first; });
    if (it != merged.begin() && m < std::prev(it)->second) out[i] = 1;
  }
  return out;
}

// Works in three passes: words and pauses, then skipped notes beside their anchors, then narration
// by output time. The row order made here is the one place_rows and layout_lines rely on.
std::vector<LayoutRow> layout_rows(const TranscriptLayoutInput& in) {
  using Kind = LayoutRow::Kind;
  std::vector<LayoutRow> base;
  for (const transcript::TranscriptRow& r : transcript::layout_rows(in.words)) {
    if (r.kind == transcript::TranscriptRow::Kind::Gap) base.push_back({Kind::Gap, 0, 0, r.from, r.to});
    else base.push_back({Kind::Word, r.index});
  }
  // Skipped note lines around their anchor words.
  std::vector<LayoutRow> with_notes;
  for (const LayoutRow& r : base) {
    if (r.kind == Kind::Word) {
      // Several notes on one anchor keep their order in `skipped`. A note whose anchor has no word
      // row gets no row at all.
      for (std::size_t k = 0; k < in.skipped.size(); ++k)
        if (in.skipped[k].side == SkippedNoteLine::Side::Before && in.skipped[k].anchor == r.index)
          with_notes.push_back({Kind::Skipped, k});
    }
    with_notes.push_back(r);
    if (r.kind == Kind::Word) {
      for (std::size_t k = 0; k < in.skipped.size(); ++k)
        if (in.skipped[k].side == SkippedNoteLine::Side::After && in.skipped[k].anchor == r.index)
          with_notes.push_back({Kind::Skipped, k});
    }
  }
  // Narration lines woven in where they play.
  std::vector<LayoutRow> out;
  // Marks the lines already woven in, so that each is placed once although later rows also satisfy
  // its time test.
  std::vector<bool> placed(in.narration.size(), false);
  auto place_line = [&](std::size_t line) {
    placed[line] = true;
    for (std::size_t w = 0; w < in.narration[line].words.size(); ++w) out.push_back({Kind::Narration, line, w});
  };
  for (const LayoutRow& r : with_notes) {
    // Stays empty for note rows, which have no time here, and for positions that have no output
    // time. Such rows are passed through without drawing in narration.
    std::optional<double> t;
    if (r.kind == Kind::Word) t = timeline::try_source_to_output_ms(in.slices, in.words[r.index].start_ms);
    if (r.kind == Kind::Gap) t = timeline::try_source_to_output_ms(in.slices, r.from);
    if (t) {
      for (std::size_t line = 0; line < in.narration.size(); ++line) {
        if (placed[line] || in.narration[line].words.empty()) continue;
        // A line goes before the first row that plays at or after the line's first word. With a
        // line starting at 5000 and rows at 4800 and 5100 in output time, it lands just before the
        // row at 5100.
        if (in.narration[line].words.front().start_ms <= *t) place_line(line);
      }
    }
    out.push_back(r);
  }
  // Lines that start later than every timed row go at the end. Lines without words get no row,
  // which spares the code that reads their first word.
  for (std::size_t line = 0; line < in.narration.size(); ++line)
    if (!placed[line] && !in.narration[line].words.empty()) place_line(line);
  return out;
}

// Flows the rows like text: x moves along the line, y steps down on a wrap or a new block. It
// takes `measure` as a function and needs no Ui, so the result can be worked out ahead and passed
// in again through TranscriptLayoutInput.
PlacedRows place_rows(const TranscriptLayoutInput& in, std::span<const LayoutRow> rows, float wrap,
                      const std::function<float(std::string_view, FontChoice)>& measure) {
  using Kind = LayoutRow::Kind;
  PlacedRows out;
  const auto starts_list = edit::paragraph_starts(in.words);
  const std::unordered_set<std::size_t> starts(starts_list.begin(), starts_list.end());
  std::unordered_set<std::size_t> headed;  // words that have their head
  float x = 0, y = 0;
  bool any = false;
  bool after_narration = false;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Set when a note standing before a word has opened that word's block, so that neither a second
  // note nor the word itself breaks again.
  std::size_t block_for = kNone;  // the word a "before" note already broke for
  // Starts a block on a new line, with room for a head when one is given. After chips at y 0, the
  // head goes to 37 and its chips to 53; the very first block has no gap above, so its head is at
  // 0 and its chips at 16.
  auto block = [&](std::optional<Head> head) {
    if (any) y += 37;
    x = 0;
    if (head) {
      head->at = {x, y};
      out.heads.push_back(*head);
      y += 16;
    }
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const LayoutRow& row = rows[r];
    std::string text;
    // Room beside the text, tied to where the painters draw it. A word's text starts 3 in, which
    // leaves 2 on the right; the larger values for pills also make room for the icon. Change these
    // together with the offsets in the chip functions.
    float padding = 5;
    FontChoice font = kWordFont;
    switch (row.kind) {
      case Kind::Word: {
        const Word& w = in.words[row.index];
        const bool handled = block_for == row.index;
        // A paragraph start opens a block, and so does a word that follows narration, which keeps
        // recorded speech off the narration's lines.
        if (!handled && (starts.contains(row.index) || after_narration)) {
          // insert().second is true only the first time, so a word gets at most one head even if
          // its block is opened again.
          block(headed.insert(row.index).second ? std::optional<Head>(Head{false, row.index, {}}) : std::nullopt);
        }
        block_for = kNone;
        text = w.text;
        if (is_sound(w)) {
          padding = 30;
          font = kSmallFont;
        }
        after_narration = false;
        break;
      }
      case Kind::Gap:
        // A pause right after narration opens a block without a head, since heads belong to words
        // and narration lines.
        if (after_narration) block(std::nullopt);
        text = gap_label(row.from, row.to);
        padding = 28;
        font = kSmallFont;
        after_narration = false;
        break;
      case Kind::Skipped: {
        const SkippedNoteLine& note = in.skipped[row.index];
        if (note.side == SkippedNoteLine::Side::Before) {
          // The note opens the block on behalf of its anchor word, so the paragraph's head stands
          // above both. If the word did it, the note would be left at the end of the paragraph
          // before.
          if (block_for != note.anchor && (starts.contains(note.anchor) || after_narration)) {
            block(headed.insert(note.anchor).second ? std::optional<Head>(Head{false, note.anchor, {}})
                                                    : std::nullopt);
            block_for = note.anchor;
          }
        } else if (after_narration) {
          block(std::nullopt);
        }
        text = skipped_label(note.text);
        padding = 30;
        font = kSmallFont;
        after_narration = false;
        break;
      }
      case Kind::Narration:
        // Only the first word of a line opens a block; the others flow on after it.
        if (row.sub == 0) block(Head{true, row.index, {}});
        text = in.narration[row.index].words[row.sub].text;
        after_narration = true;
        break;
    }
    const float width = measure(text, font) + padding;
    // The x > 0 test keeps a chip wider than `wrap` on a line of its own instead of leaving an
    // empty line above it. With wrap 300, a chip of 40 at x 280 would end at 320 and moves down.
    if (x > 0 && x + width > wrap) {
      y += 25;
      x = 0;
    }
    // Chips and texts get one entry per row, in row order, because layout_lines reads all three by
    // the same index.
    out.chips.push_back(Rect::from_size({x, y}, {width, 22}));
    out.texts.push_back(std::move(text));
    x += width + 1;
    any = true;
  }
  // y is the top of the last line, so this covers its chips of 22 and leaves 23 below. With no
  // rows it gives 45, the default height in PlacedRows.
  out.height = y + 45;
  return out;
}

namespace {

// The palette's colours by their place in it.
struct Colours {
  Color raised, control, control_hover, hairline, text, secondary, muted, faint, selection, playing, wash, warning,
      danger;
  // Read from the theme on each layout_lines call, so a changed palette shows in the next frame
  // drawn.
  explicit Colours(const ui_kit::Palette& p)
      : raised(p.panel_bg),
        control(p.surface),
        control_hover(p.surface_hover),
        hairline(p.border),
        text(p.text),
        secondary(p.text_secondary),
        muted(p.text_muted),
        faint(p.text_disabled),
        selection(p.accent),
        playing(p.accent_hover),
        wash(p.accent_soft),
        warning(p.warning),
        danger(p.danger) {}
};

// The x of character k of a text drawn at `left`.
float char_x(const ui_kit::Ui& ui, std::string_view text, std::size_t k, float left) {
  if (k == 0) return left;
  return left + ui.measure_text(first_chars(text, k), kWordFont).x;
}

// The character under x in a text drawn at `left`: the count of characters
// whose middle lies left of x.
std::size_t char_at(const ui_kit::Ui& ui, std::string_view text, float x, float left) {
  const std::size_t n = chars(text);
  for (std::size_t k = 0; k < n; ++k) {
    const float a = char_x(ui, text, k, left), b = char_x(ui, text, k + 1, left);
    if (x < (a + b) / 2) return k;
  }
  return n;
}

void dotted(ui_kit::Ui& ui, float from, float to, float y, float step, float radius, Color c) {
  for (float x = from; x <= to; x += step) ui.circle({x, y}, radius, c);
}

// Dashes of 3 with gaps of 3; the last is cut at `to` so that it does not run past the word.
void dashed(ui_kit::Ui& ui, float from, float to, float y, Color c) {
  for (float x = from; x < to; x += 6) ui.line({x, y}, {std::min(x + 3, to), y}, 1, c);
}

// The menu a secondary click opens on a word: its texts, captions and
// paragraph, the restart it belongs to, and cutting or restoring it. The
// commands act on the selection, which the click made this word's.
void word_menu(ui_kit::Ui& ui, const TranscriptLayoutInput& in, const WordMenuFacts& facts,
               TranscriptLayoutResult& result) {
  ui_kit::Host& host = ui.host();
  // word_pointer and layout_lines make the same id from the same name. The anchor rectangle is
  // kept in the host under a key made from it, as the menu outlives the frame of the click.
  const ui_kit::Id id = ui.id("word-menu");
  if (!host.popup_open(id)) return;
  const Rect anchor = host.get_or<Rect>(ui_kit::make_id("anchor", id), Rect{});
  bool close = false;
  (void)ui.popup(id, anchor, ui_kit::menu::menu_popup_style(220), [&](ui_kit::Ui& m) {
    // Records the command and only marks the menu for closing; the popup is closed once its
    // contents have been built.
    auto item = [&](std::string label, CommandTag tag) {
      if (ui_kit::menu::item(ui_kit::menu::MenuItem(std::move(label)), m).clicked) {
        result.command = EditorCommand::of(tag);
        close = true;
      }
    };
    item("Correct text\u2026", CommandTag::CorrectText);
    item(facts.hidden ? "Show in captions" : "Hide from captions", CommandTag::HideFromCaptions);
    // The first word has no paragraph before it, so neither breaking nor joining there has a
    // meaning.
    if (facts.word > 0)
      item(facts.starts_paragraph ? "Join with the paragraph before" : "Start a paragraph here", CommandTag::ParagraphBreak);
    ui_kit::separator(m);
    // An index past the end means the word belongs to no restart, and the default in WordMenuFacts
    // is such an index.
    if (facts.restart < in.restarts.size()) {
      const std::string& key = in.restarts[facts.restart].key;
      if (ui_kit::menu::item(ui_kit::menu::MenuItem("Cut this restart"), m).clicked) {
        result.cut_restart = key;
        close = true;
      }
      if (ui_kit::menu::item(ui_kit::menu::MenuItem("Keep both takes"), m).clicked) {
        result.keep_both = key;
        close = true;
      }
      ui_kit::separator(m);
    }
    if (!facts.in_edit) item("Restore", CommandTag::RestoreWords);
    item("Cut from the video", CommandTag::Delete);
  });
  if (close) host.close_popup(id);
}

// What every step of one frame of the word rows reads.
struct LinesFrame {
  ui_kit::Ui& ui;
  ui_kit::Host& host;
  const ui_kit::FrameInput& input;
  const Colours& c;
  const TranscriptLayoutInput& in;
  WordDragState& drag;
  TranscriptLayoutResult& result;
  Vec2 origin;
  const std::vector<char>& heard;
  const std::unordered_set<std::size_t>& fillers;
  const std::unordered_set<std::size_t>& maybe;
  // The selection's ends in text order.
  bool has_sel;
  // Both are word 0, offset 0 when nothing is selected. Test has_sel before reading them, or the
  // first word would seem selected.
  TextPoint lo, hi;
  bool caret;
  bool secondary_pressed;
};

// Paragraph and narration line heads.
void heads(LinesFrame& f, const PlacedRows& placed) {
  ui_kit::Ui& ui = f.ui;
  const TranscriptLayoutInput& in = f.in;
  const Colours& c = f.c;
  for (std::size_t h = 0; h < placed.heads.size(); ++h) {
    const Head& head = placed.heads[h];
    const Rect r =
        Rect::from_size({f.origin.x + head.at.x, f.origin.y + head.at.y}, {head.narration ? 220.f : 60.f, 14});
    if (!ui.is_visible(r)) continue;
    if (!head.narration) {
      // The placed rows may have been made by the caller, so indices are checked against the words
      // before use.
      if (head.index >= in.words.size()) continue;
      const auto resp = ui.interact(r, ui.id(fmt::format("para{}", h)), ui_kit::Sense::Click);
      if (resp.hovered) f.host.request_cursor(ui_kit::CursorShape::Hand);
      ui_kit::hover_tooltip(ui, resp, "Go to this paragraph");
      // The label shows the time in the edit, while a click asks for the word's time in the
      // recording. The two differ as soon as anything before the word is cut.
      const double t = timeline::source_to_output_ms_or_next(in.slices, in.words[head.index].start_ms);
      const std::string label = time_label(t);
      const Vec2 size = ui.measure_text(label, kSmallFont);
      ui.text({r.min.x + 3, r.center().y - size.y / 2}, label, kSmallFont, resp.hovered ? c.secondary : c.muted);
      if (resp.clicked) f.result.seek_source_ms = in.words[head.index].start_ms;
    } else {
      if (head.index >= in.narration.size() || in.narration[head.index].words.empty()) continue;
      const NarrationLineView& line = in.narration[head.index];
      const auto resp = ui.interact(r, ui.id(fmt::format("line-head{}", line.id)), ui_kit::Sense::Click);
      if (resp.hovered) f.host.request_cursor(ui_kit::CursorShape::Hand);
      ui_kit::hover_tooltip(ui, resp, "Go to this narration line; double-click a word to reword it");
      const Color colour = resp.hovered ? c.secondary : c.muted;
      // Narration words are already in output time, so the label and the seek need no conversion.
      const std::string label = time_label(line.words.front().start_ms);
      const Vec2 size = ui.measure_text(label, kSmallFont);
      const float right = r.min.x + 3 + size.x;
      ui.text({r.min.x + 3, r.center().y - size.y / 2}, label, kSmallFont, colour);
      ui.glyph({right + 12, r.center().y}, kUserSound, {FontFamily::Icons, 10}, 0, Color::rgb(0xE07A5F));
      const std::string what = line.spoken ? "AI narration" : "AI narration \u00b7 not spoken yet";
      ui.text({right + 20, r.center().y - size.y / 2}, what, kSmallFont, colour);
      if (resp.clicked) f.result.seek_output_ms = line.words.front().start_ms;
    }
  }
}

// A word of a narration line woven in.
void narration_chip(LinesFrame& f, const LayoutRow& row, Rect chip, const std::string& text) {
  ui_kit::Ui& ui = f.ui;
  const TranscriptLayoutInput& in = f.in;
  if (row.index >= in.narration.size() || row.sub >= in.narration[row.index].words.size()) return;
  const NarrationLineView& line = in.narration[row.index];
  const Word& w = line.words[row.sub];
  const auto resp = ui.interact(chip, ui.id(fmt::format("line{}-{}", line.id, row.sub)), ui_kit::Sense::Click);
  if (resp.hovered) {
    f.host.request_cursor(ui_kit::CursorShape::Hand);
    ui.fill_rect(chip, 4, f.c.control_hover);
  }
  ui_kit::hover_tooltip(ui, resp, "AI narration: double-click to reword the line");
  // The end is exclusive, so when one word ends at the moment the next starts, only the next is
  // lit.
  const bool playing = in.playhead_output_ms >= w.start_ms && in.playhead_output_ms < w.end_ms;
  const Vec2 size = ui.measure_text(text, kWordFont);
  ui.text({chip.min.x + 3, chip.center().y - size.y / 2}, text, kWordFont,
          playing ? f.c.playing : (line.spoken ? f.c.text : f.c.muted));
  // Tested before the plain click, so the click that completes a double-click rewords the line
  // without also seeking.
  if (resp.clicked && f.input.double_click) {
    f.result.reword_line = line.id;
  } else if (resp.clicked) {
    f.result.seek_output_ms = w.start_ms;
  }
}

// A line of the notes the edit skipped.
void skipped_chip(LinesFrame& f, const LayoutRow& row, std::size_t r, Rect chip, Rect pill, const std::string& text) {
  ui_kit::Ui& ui = f.ui;
  const Colours& c = f.c;
  if (row.index >= f.in.skipped.size()) return;
  const SkippedNoteLine& note = f.in.skipped[row.index];
  const auto resp = ui.interact(chip, ui.id(fmt::format("skipped{}", r)), ui_kit::Sense::Click);
  if (resp.hovered) f.host.request_cursor(ui_kit::CursorShape::Hand);
  // The chip may show a cut line, so the tooltip gives the note's full text.
  ui_kit::hover_tooltip(ui, resp,
                        "In your notes, not in the edit: \u201c" + std::string(unicode::trim(note.text)) +
                            "\u201d. Click to go where it would have been.");
  ui.rect(pill, 9, resp.hovered ? c.control_hover : c.raised, 1, c.hairline);
  ui.glyph({pill.min.x + 11, pill.center().y}, kNote, {FontFamily::Icons, 10}, 0, c.muted);
  const Vec2 size = ui.measure_text(text, kSmallFont);
  ui.text({pill.min.x + 21, pill.center().y - size.y / 2}, text, kSmallFont, c.muted);
  if (resp.clicked) f.result.seek_source_ms = note.source_ms;
}

// A pause between words.
void gap_chip(LinesFrame& f, const LayoutRow& row, std::size_t r, Rect chip, Rect pill, const std::string& text) {
  ui_kit::Ui& ui = f.ui;
  // A pause has no number of its own, so its id comes from its row; the id changes when rows are
  // added or removed above it.
  const auto resp = ui.interact(chip, ui.id(fmt::format("gap{}", r)), ui_kit::Sense::Click);
  if (resp.hovered) f.host.request_cursor(ui_kit::CursorShape::Hand);
  ui_kit::hover_tooltip(ui, resp, "A pause; Tighten pauses shortens it");
  ui.fill_rect(pill, 9, f.c.control_hover);
  ui.glyph({pill.min.x + 10, pill.center().y}, kPause, {FontFamily::Icons, 9}, 0, f.c.muted);
  const Vec2 size = ui.measure_text(text, kSmallFont);
  ui.text({pill.min.x + 19, pill.center().y - size.y / 2}, text, kSmallFont, f.c.muted);
  if (resp.clicked) f.result.seek_source_ms = row.from;
}

// What a word chip shows of its word.
struct WordFacts {
  bool in_edit = false, playing = false;
  const RestartMark* restart = nullptr;
  bool filler = false, maybe_filler = false, not_in_notes = false, selected = false;
};

// Settles which marks apply before anything is drawn, so the chip, its tooltip and its pointer
// handling agree.
WordFacts word_facts(const LinesFrame& f, std::size_t i) {
  const TranscriptLayoutInput& in = f.in;
  const Word& w = in.words[i];
  WordFacts x;
  x.in_edit = i < f.heard.size() && f.heard[i] != 0;
  // A word that is cut never counts as playing, even when the source playhead stands inside it.
  x.playing = x.in_edit && in.playhead_source_ms >= w.start_ms && in.playhead_source_ms < w.end_ms;
  if (in.restart_of_word) {
    // The index is checked against `restarts` because the map and the list are passed in
    // separately.
    if (auto it = in.restart_of_word->find(i); it != in.restart_of_word->end() && it->second < in.restarts.size())
      x.restart = &in.restarts[it->second];
  }
  x.filler = f.fillers.contains(i);
  // A definite filler hides the "maybe" mark. The notes mark below gives way to a cut, a restart
  // and a definite filler, but not to a maybe filler.
  x.maybe_filler = !x.filler && f.maybe.contains(i);
  x.not_in_notes = x.in_edit && !x.restart && !x.filler && in.not_in_notes && in.not_in_notes->contains(i);
  // Counts every word the range touches, including those selected in part. A bare caret does not
  // count, so a word with just the caret in it still shows its hover.
  x.selected = f.has_sel && !f.caret && f.lo.word <= i && i <= f.hi.word;
  return x;
}

// A spoken word's chip: its background, the selection or caret over it, its
// ink and the line under it.
void paint_speech(LinesFrame& f, std::size_t i, const WordFacts& x, bool hovered, Rect chip, const std::string& text,
                  float left, Vec2 size) {
  ui_kit::Ui& ui = f.ui;
  const Colours& c = f.c;
  const Word& w = f.in.words[i];
  const TextPoint lo = f.lo, hi = f.hi;
  std::optional<Color> back;
  // The first match wins, so hover covers the marks. It is left out during a drag and on selected
  // words, where it would compete with the selection's band.
  if (hovered && !f.drag.dragging && !x.selected) {
    back = c.control_hover;
  } else if (x.restart) {
    back = c.danger.scaled(0.1f);
  } else if (x.filler && x.in_edit) {
    back = c.warning.scaled(0.12f);
  } else if (x.maybe_filler && x.in_edit) {
    back = c.warning.scaled(0.05f);
  } else if (x.not_in_notes) {
    back = c.wash;
  }
  if (back) ui.fill_rect(chip, 4, *back);
  if (f.has_sel && lo.word <= i && i <= hi.word) {
    if (f.caret) {
      // Limits the offset to the word's present length, in case the selection points further than
      // the text reaches.
      const float cx = char_x(ui, w.text, std::min(lo.offset, chars(w.text)), left);
      ui.line({cx, chip.min.y + 3}, {cx, chip.max.y - 3}, 1.5f, c.playing);
    } else {
      const float from = lo.word == i ? char_x(ui, w.text, lo.offset, left) : chip.min.x;
      // Runs 1 past the chip, the gap place_rows leaves between chips, so the band is unbroken
      // across words. The last selected word ends at its own offset instead.
      float to = chip.max.x + 1;
      if (hi.word == i) {
        to = hi.offset >= chars(w.text) ? left + size.x + 1 : char_x(ui, w.text, hi.offset, left);
      }
      if (to - from > 0.5f) ui.fill_rect({{from, chip.min.y}, {to, chip.max.y}}, 3, c.selection.scaled(0.34f));
    }
  }
  // Being cut outranks playing, then come restart or hidden, then filler. The line under the word
  // is chosen separately below, so one word can show several marks at once.
  Color ink = c.text;
  if (!x.in_edit) {
    ink = c.faint;
  } else if (x.playing) {
    ink = c.playing;
  } else if (x.restart || w.hidden) {
    ink = c.muted;
  } else if (x.filler) {
    ink = c.warning;
  }
  ui.text({left, chip.center().y - size.y / 2}, text, kWordFont, ink);
  const float end = left + size.x;
  if (!x.in_edit) {
    ui.line({left, chip.center().y + 0.5f}, {end, chip.center().y + 0.5f}, 1, c.faint);
  } else if (x.playing) {
    ui.line({left, chip.max.y - 1.5f}, {end, chip.max.y - 1.5f}, 2, c.playing);
    // Cleared once used, so one request centres the view once and the user can scroll away
    // afterwards. The y is relative to the content's origin, not the screen.
    if (f.drag.follow) {
      f.result.centre_on_y = chip.center().y - f.origin.y;
      f.drag.follow = false;
    }
  } else if (x.restart) {
    dotted(ui, left, end, chip.max.y - 2, 4, 1, c.danger.scaled(0.85f));
  } else if (!w.hidden && w.confidence < 0.4f) {
    dotted(ui, left, end, chip.max.y - 1.5f, 3, 0.8f, c.warning.scaled(0.8f));
  } else if (w.hidden) {
    dashed(ui, left, end, chip.max.y - 1.5f, c.muted);
  }
}

// The pointer on a word: a drag selects from its start, a double-click
// rewords, a click selects the word (and plays from it when it is heard), a
// secondary press opens the word menu.
void word_pointer(LinesFrame& f, std::size_t i, const WordFacts& x, const ui_kit::Response& resp, Rect chip,
                  float left) {
  ui_kit::Ui& ui = f.ui;
  const ui_kit::FrameInput& input = f.input;
  WordDragState& drag = f.drag;
  TranscriptLayoutResult& result = f.result;
  const Word& w = f.in.words[i];
  if (resp.drag_started) {
    // The character under the press: worked out only when a drag starts.
    const std::size_t offset = is_sound(w) ? (input.pointer.x < chip.center().x ? 0 : chars(w.text))
                                           : char_at(ui, w.text, input.pointer.x, left);
    drag.anchor = (input.shift_held && f.has_sel) ? f.lo : TextPoint{i, offset};
    drag.dragging = true;
    // Without Shift both ends are the same point, so the drag starts as a caret and grows as
    // layout_lines moves the cursor end.
    result.select = {{drag.anchor, TextPoint{i, offset}}};
  }
  // A double-click on a sound falls through to the plain click, as there is no speech to reword.
  if (resp.clicked && input.double_click && !is_sound(w)) {
    result.reword_word = i;
  } else if (resp.clicked) {
    if (input.shift_held && f.in.selection) {
      const TextPoint anchor = f.in.selection->first;
      // The far end is chosen so that the clicked word is taken in whole. With the anchor in word
      // 5, a click on "fine" at word 8 ends at {8, 4}, and a click on word 3 ends at {3, 0}.
      result.select = {{anchor, i >= anchor.word ? TextPoint{i, chars(w.text)} : TextPoint{i, 0}}};
    } else {
      // Clears any range set earlier in this frame, leaving the whole-word selection as the only
      // request.
      result.select.reset();
      result.select_words = {{i, i}};
      if (x.in_edit) result.seek_source_ms = w.start_ms;
    }
  }
  // Only a word outside the selection replaces it. On a selected word the selection stays, so the
  // menu's commands act on all of it.
  if (input.secondary_down && resp.hovered && !x.selected && !drag.dragging) result.select_words = {{i, i}};
  if (f.secondary_pressed && resp.hovered && !drag.dragging) {
    const ui_kit::Id menu = ui.id("word-menu");
    f.host.put(ui_kit::make_id("anchor", menu), Rect{input.pointer, {input.pointer.x + 1, input.pointer.y + 1}});
    // Keeps the word for later frames: layout_lines reads it back for as long as the menu is open,
    // even if the word's chip is no longer drawn.
    f.host.put(ui_kit::make_id("word", menu), i);
    f.host.open_popup(menu);
  }
}

// A recorded word or sound.
void word_chip(LinesFrame& f, const LayoutRow& row, Rect chip, Rect pill, const std::string& text) {
  ui_kit::Ui& ui = f.ui;
  const Colours& c = f.c;
  if (row.index >= f.in.words.size()) return;
  const std::size_t i = row.index;
  const Word& w = f.in.words[i];
  const WordFacts x = word_facts(f, i);
  const auto resp = ui.interact(chip, ui.id(fmt::format("w{}", i)), ui_kit::Sense::ClickAndDrag);
  if (resp.hovered) f.host.request_cursor(ui_kit::CursorShape::Text);
  const float left = chip.min.x + 3;
  const Vec2 size = ui.measure_text(text, is_sound(w) ? kSmallFont : kWordFont);
  if (is_sound(w)) {
    ui.rect(pill, 9, x.selected ? c.selection.scaled(0.34f) : (resp.hovered ? c.control_hover : c.control), 1,
            c.hairline);
    const Color ink = x.in_edit ? c.secondary : c.faint;
    ui.glyph({pill.min.x + 11, pill.center().y}, kMusicNotes, {FontFamily::Icons, 10}, 0, ink);
    ui.text({pill.min.x + 21, pill.center().y - size.y / 2}, text, kSmallFont, ink);
  } else {
    paint_speech(f, i, x, resp.hovered, chip, text, left, size);
  }
  // The tooltip is held back while the menu is open, so it does not cover it.
  if (!f.host.popup_open(ui.id("word-menu")))
    ui_kit::hover_tooltip(ui, resp, word_tooltip(w, {x.in_edit, x.not_in_notes, x.restart, x.maybe_filler}));
  word_pointer(f, i, x, resp, chip, left);
}

}  // namespace

// Gathers what the menu needs from the current input on each call, so an open menu follows changes
// to the word. A word past the end gives false for hidden and in_edit.
WordMenuFacts word_menu_facts(const TranscriptLayoutInput& in, const PlacedRows& placed, std::span<const char> heard,
                              std::size_t word) {
  WordMenuFacts f;
  f.word = word;
  f.hidden = word < in.words.size() && in.words[word].hidden;
  f.in_edit = word < heard.size() && heard[word] != 0;
  f.starts_paragraph =
      word > 0 && std::any_of(placed.heads.begin(), placed.heads.end(),
                              [&](const Head& h) { return !h.narration && h.index == word; });
  if (in.restart_of_word) {
    if (auto it = in.restart_of_word->find(word); it != in.restart_of_word->end()) f.restart = it->second;
  }
  return f;
}

void layout_lines(ui_kit::Ui& ui, WordDragState& drag, const TranscriptLayoutInput& in, TranscriptLayoutResult& result) {
  using Kind = LayoutRow::Kind;
  ui_kit::Host& host = ui.host();
  const Colours c(ui_kit::theme(ui));
  // The chip belongs to one frame only; it stays empty when the selection's first word has no row.
  drag.first_selected.reset();
  // Must come before the origin is read, as it moves the cursor that the origin's y is taken from.
  ui.allocate({0, 12});
  const Vec2 origin{ui.max_rect().min.x + 14, ui.cursor().y};
  std::vector<LayoutRow> own_rows;
  PlacedRows own_placed;
  std::vector<char> own_in_edit;
  // Rows and placement are used only as a pair. If either is absent both are worked out here,
  // because chips placed for other rows would not match by index.
  if (!in.rows || !in.placed) {
    own_rows = layout_rows(in);
    // The origin lies 14 in from the left, so taking off 30 leaves 16 free on the right.
    own_placed = place_rows(in, own_rows, in.width - 30, [&](std::string_view text, FontChoice font) {
      return ui.measure_text(text, font).x;
    });
  }
  if (!in.in_edit) own_in_edit = words_in_edit(in.slices, in.words);
  // A reference to the caller's data or to the locals above, which must therefore live until the
  // end of the frame.
  const std::vector<LayoutRow>& rows = in.rows && in.placed ? *in.rows : own_rows;
  const PlacedRows& placed = in.rows && in.placed ? *in.placed : own_placed;
  const std::vector<char>& heard = in.in_edit ? *in.in_edit : own_in_edit;
  auto at = [&](Rect r) { return Rect{{r.min.x + origin.x, r.min.y + origin.y}, {r.max.x + origin.x, r.max.y + origin.y}}; };
  const std::unordered_set<std::size_t> fillers(in.fillers.begin(), in.fillers.end());
  const std::unordered_set<std::size_t> maybe(drag.maybe_fillers.begin(), drag.maybe_fillers.end());
  const bool has_sel = in.selection.has_value();
  const auto [lo, hi] = has_sel ? ordered(*in.selection) : std::pair<TextPoint, TextPoint>{};
  const ui_kit::FrameInput& input = host.input();
  const bool caret = has_sel && lo == hi;
  // True only in the frame the button goes down. Without it, holding the button would reopen the
  // menu in every frame.
  const bool secondary_pressed = input.secondary_down && !drag.secondary_was_down;
  LinesFrame f{ui, host, input, c, in, drag, result, origin, heard, fillers, maybe, has_sel, lo, hi, caret,
               secondary_pressed};
  // Updated after the comparison above; the other way round, no press would ever be noticed.
  drag.secondary_was_down = input.secondary_down;

  heads(f, placed);

  std::optional<TextPoint> hit;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const LayoutRow& row = rows[r];
    const Rect chip = at(placed.chips[r]);
    const std::string& text = placed.texts[r];
    const Rect pill = Rect::from_size({chip.center().x - (chip.width() - 4) / 2, chip.center().y - 9},
                                      {chip.width() - 4, 18});
    // Comes before the visibility check, so the first selected chip is known even when it is
    // scrolled out of sight.
    if (row.kind == Kind::Word && row.index < in.words.size()) {
      // The hit test runs for every word, drawn or not.
      const Word& w = in.words[row.index];
      // Grown by 1 at the sides and 1.5 above and below, which closes the gaps of 1 and 3 between
      // chips, so a drag does not lose its word there. Where two neighbours overlap, the later one
      // wins.
      const Rect near{{chip.min.x - 1, chip.min.y - 1.5f}, {chip.max.x + 1, chip.max.y + 1.5f}};
      if (near.contains(input.pointer)) {
        hit = TextPoint{row.index, is_sound(w) ? (input.pointer.x < chip.center().x ? 0 : chars(w.text))
                                               : char_at(ui, w.text, input.pointer.x, chip.min.x + 3)};
      }
      if (has_sel && lo.word == row.index && !drag.first_selected) drag.first_selected = chip;
    }
    if (!ui.is_visible(chip)) continue;
    switch (row.kind) {
      case Kind::Narration: narration_chip(f, row, chip, text); break;
      case Kind::Skipped: skipped_chip(f, row, r, chip, pill, text); break;
      case Kind::Gap: gap_chip(f, row, r, chip, pill, text); break;
      case Kind::Word: word_chip(f, row, chip, pill, text); break;
    }
  }
  // Reserves the full height whether or not the chips were drawn, so the scrolled area keeps its
  // length.
  ui.allocate({std::max(0.f, in.width - 2), placed.height});
  if (host.popup_open(ui.id("word-menu"))) {
    const std::size_t word = host.get_or<std::size_t>(ui_kit::make_id("word", ui.id("word-menu")), 0);
    word_menu(ui, in, word_menu_facts(in, placed, heard, word), result);
  }

  // A drag goes on while the button is held.
  if (drag.dragging) {
    if (!input.primary_down) {
      // Skipped when this frame already has a range, which protects the one set at the drag's
      // start. With the pointer off every word there is no hit, and no new range is asked for.
      drag.dragging = false;
    } else if (hit && !result.select) {
      result.select = {{drag.anchor, *hit}};
    }
  }
}

}  // namespace palvoro::transcript_ui
