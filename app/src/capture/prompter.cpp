/*
 * Draws the speaker-notes panel, takes its typing, mouse and wheel input, and scrolls the text at
 * a steady pace, by voice level or by recognised words. The panel view and the Prompter share one
 * PrompterView: input handlers change it or raise flags in it, and Prompter::tick acts on those
 * flags, saves, docks, lays out and decides whether frames should run. While they run, each draw
 * first calls back into scroll_step, which feeds the scroll controller and moves the text before
 * it is painted. Layout must precede anything that measures the text, so tick settles font size
 * and docking before it updates word following. Button presses leave as posted actions.
 */
#include "app/src/capture/prompter.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/src/capture/keys.h"
#include "app/src/native/painter.h"
#include "app/src/native/palette.h"
#include "app/src/native/posting.h"
#include "app/src/native/text.h"
#include "app/src/native/widgets.h"
#include "base/src/unicode.h"
#include "project/src/speaker_notes/notes.h"

namespace palvoro::prompter {
namespace {

using widgets::glyph;

// Falls back to two in-process strings, own[1] for the primary selection and own[0] for the
// clipboard, so copy and paste work with nothing installed. Everything here is thread-local, so
// each thread has its own pair.
Selections& selections() {
  thread_local Selections s;
  thread_local std::string own[2];
  // Only set is tested, so a replacement that fills it must fill get too: a paste calls get
  // without checking it.
  if (!s.set) {
    s.set = [](bool primary, const std::string& text) { own[primary ? 1 : 0] = text; };
    s.get = [](bool primary) -> std::optional<std::string> { return own[primary ? 1 : 0]; };
  }
  return s;
}

Font notes_font(double size) { return Font::sans(size, Font::kMedium); }

// Gives NotesText two ways to measure: one character, with a tab counted as four spaces, and a run
// of text. The font is captured by value because both functions outlive this call.
TextMeasure measure_for(double size) {
  const Font font = notes_font(size);
  return {[font](char32_t c) {
            std::string s;
            unicode::append_utf8(s, c);
            return c == '\t' ? style::measure_text("    ", font).width : style::measure_text(s, font).width;
          },
          [font](std::string_view t) { return style::measure_text(t, font).width; }};
}

}  // namespace

// The descent is subtracted, so it counts as negative below the baseline: ascent 0.95, descent
// -0.25 and gap 0 give 1.2. line_height scales the result by the text size.
double em_line() {
  const FontMetrics m = style::font_metrics(Font::kSans, Font::kMedium);
  return m.ascent - m.descent + m.line_gap;
}

namespace {

// True only while the text should move by itself; pausing or editing stops it without changing a
// setting. How it moves, by pace or voice, is not decided here.
bool scrolling(const PrompterView& v) { return v.recording && v.settings.auto_scroll && !v.paused && !v.editing; }

// Counts each step from white space into a word, so runs of spaces and leading or trailing ones
// add nothing: " one  two " gives 2.
std::size_t count_words(std::string_view text) {
  std::size_t n = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const bool space = unicode::is_white_space(unicode::next_code_point(text, pos));
    if (!space && !in_word) ++n;
    in_word = !space;
  }
  return n;
}

bool blank(std::string_view text) { return unicode::trim(text).empty(); }

}  // namespace

// Takes effect for the calling thread alone, so it must run on the thread that handles the panel's
// input.
void set_selections(Selections s) { selections() = std::move(s); }

// Whole numbers lose their decimal point (120.0 gives "120", 32.5 stays "32.5"). The 1e15 bound
// keeps the cast to long long in range, and infinities and NaN show as "0".
std::string short_number(double v) {
  if (!std::isfinite(v)) return "0";
  if (v == std::floor(v) && std::abs(v) < 1e15) return fmt::format("{}", static_cast<long long>(v));
  return fmt::format("{}", v);
}

// The notes' rectangle inside the panel, shared by drawing, layout and hit tests so that they
// agree. A 300 by 200 panel gives 272 by 160 docked and 268 by 116 floating. The minimums keep a
// tiny panel from yielding a zero or negative width to wrap in.
Rect text_area(double w, double h, bool docked) {
  if (docked) return {14, 4, std::max(w - 28, 40.0), std::max(h - 40, 20.0)};
  return {16, 44, std::max(w - 32, 40.0), std::max(h - 84, 40.0)};
}

// Distance down the visible text at which the current words should sit: a third of the way when
// floating, near the top when docked. A docked line height of 30 gives 23.
double reading_line(const PrompterView& v, double area_height) {
  return v.settings.under_camera ? v.line_height / 2 + 8 : area_height / 3;
}

// The first matching test wins, so the order is the priority: switched off, then editing, then not
// recording, then paused. A missing microphone is reported before any state of the voice.
std::pair<std::string, StatusColour> status_line(const PrompterView& v) {
  const auto& s = v.settings;
  // The status values come from Prompter::update_live: 2 is an engine ready with no session, 4 a
  // session with no recent match, 5 a recent match. The others leave the panel describing the
  // voice, not words.
  const bool words = s.follow_voice && (v.follow_status == 2 || v.follow_status == 4 || v.follow_status == 5);
  if (!s.auto_scroll) return {"Scroll yourself", StatusColour::muted};
  if (v.editing) return {"Editing \u00b7 scrolling waits", StatusColour::muted};
  if (!v.recording) {
    if (!s.follow_voice) return {"Scrolls when you record", StatusColour::muted};
    if (words) return {"Follows your words when you record", StatusColour::muted};
    return {"Follows your voice when you record", StatusColour::muted};
  }
  if (v.paused) return {"Paused", StatusColour::yellow};
  if (!s.follow_voice) return {"Scrolling", StatusColour::green};
  if (!v.listening) return {"No microphone \u00b7 steady pace", StatusColour::yellow};
  if (v.follow_status == 5) return {"Following your words", StatusColour::green};
  if (v.follow_status == 4) return {"Listening for your words", StatusColour::secondary};
  if (v.speaking) return {"Following you", StatusColour::green};
  return {"Listening", StatusColour::secondary};
}

// ---- drawing ------------------------------------------------------------------

namespace {

// Where the drawn chrome puts the reading line, the footer's middle, the
// footer's margin and the empty notes' placeholder.
struct PrompterChrome {
  double reading_y = 0, footer = 0, m = 0;
  capture::Point placeholder;
};

// The title row and its buttons (floating), or the strip of buttons at the
// bottom (docked under the camera).
PrompterChrome draw_chrome(Frame& f, const PrompterView& v) {
  Painter& p = f.painter;
  const double w = f.body.width, h = f.body.height;
  const auto& s = v.settings;
  const bool docked = s.under_camera;
  PrompterChrome out;
  if (!docked) {
    style::draw_glyph(p, glyph(0xE348), 16, 1, palette::kAccentLight, 24, 22);
    style::draw_text(p, "Speaker notes", Font::sans(13, Font::kSemiBold), palette::kText, 38, 22, kAlignLeft);
    // The number after the frame is the button's zone, which comes back to on_command. Both
    // layouts use the same numbers, so one command handler serves them.
    widgets::icon_button(f, 1, {w - 38, 8, 28, 28}, glyph(0xE4F6), std::string("Hide speaker notes"), false, true);
    widgets::icon_button(f, 2, {w - 72, 8, 28, 28}, glyph(0xE066), std::string("Back to the top"), false, true);
    widgets::icon_button(f, 8, {w - 102, 8, 28, 28}, glyph(0xE9B2), std::string("Put the notes under the camera"),
                         false, true);
    widgets::icon_button(f, 4, {w - 132, 8, 28, 28}, glyph(0xE3D4), std::string("Larger text"), false,
                         s.font_size < kMaxFont);
    widgets::icon_button(f, 3, {w - 160, 8, 28, 28}, glyph(0xE32A), std::string("Smaller text"), false,
                         s.font_size > kMinFont);
    style::draw_glyph(p, glyph(0xE6EE), 15, 0, palette::kMuted, w - 172, 22);
    widgets::separator(f, 12, w - 12, 40);
    widgets::separator(f, 12, w - 12, h - 40);
    // Repeats the floating top and height of text_area, so the two must change together. A panel
    // 384 high puts the mark at 44 + 300 / 3 = 144.
    out.reading_y = 44 + std::max(h - 84, 40.0) / 3;
    out.footer = h - 20;
    out.m = 10;
    out.placeholder = {24, 64};
  } else {
    widgets::separator(f, 12, w - 12, h - 36);
    const double top = h - 32;
    widgets::icon_button(f, 1, {w - 36, top, 28, 28}, glyph(0xE4F6), std::string("Hide speaker notes"), false, true);
    const Rect under{w - 66, top, 28, 28};
    canvas::hit_zone(f, 8, under, std::string("Float the notes where you like"));
    style::fill_round_rect(p, under, 6, palette::kAccentTile);
    style::draw_glyph(p, glyph(0xE9B2), 18, 1, palette::kAccentLight, w - 52, h - 18);
    // Docked notes keep their own text size, so the limits are tested against docked_font_size
    // here and font_size in the floating layout.
    widgets::icon_button(f, 4, {w - 102, top, 28, 28}, glyph(0xE3D4), std::string("Larger text"), false,
                         s.docked_font_size < kMaxFont);
    widgets::icon_button(f, 3, {w - 130, top, 28, 28}, glyph(0xE32A), std::string("Smaller text"), false,
                         s.docked_font_size > kMinFont);
    // The docked text area starts at 4 and its text 8 below that, so this is the middle of the
    // first line when nothing is scrolled.
    out.reading_y = v.line_height / 2 + 12;
    out.footer = h - 18;
    out.m = 8;
    out.placeholder = {22, v.line_height / 2 + 12};
  }
  return out;
}

void draw_notes(Frame& f, PrompterView& v) {
  Painter& p = f.painter;
  const double w = f.body.width, h = f.body.height;
  const auto& s = v.settings;
  const bool docked = s.under_camera;
  // The notes themselves, clipped to the text area; laid out again when the
  // area's width or the text size changed (a resize, docking).
  const Rect area = text_area(w, h, docked);
  // The 8 points taken off the width are the 4-point margins beside the text. The small tolerance
  // stops rounding from causing a new layout on every frame.
  if (v.editor && v.line_height > 0 &&
      (std::abs(v.editor->wrap_width() - (area.width - 8)) > 0.01 ||
       std::abs(v.editor->line_height() - v.line_height) > 0.01 || v.editor->lines().empty())) {
    v.editor->layout(area.width - 8, v.line_height, measure_for(size_in_use(s)));
  }
  if (v.editor && !v.editor->text().empty()) {
    const NotesText& ed = *v.editor;
    const double size = size_in_use(s);
    const Font font = notes_font(size);
    const double lh = ed.line_height();
    // The text's origin in the panel: 4 in and 8 down from the area, moved up by the scroll.
    // on_press and on_drag undo exactly these offsets, so a change here must be made there too.
    const double ox = area.x + 4, oy = area.y + 8 - ed.scroll();
    const std::size_t dim = ed.dimmed_bytes();
    const auto [sel_a, sel_b] = ed.selection();
    // The selection ends are copied by name because C++17 does not let a lambda capture structured
    // bindings by reference.
    style::with_clip(p, area, 0, [&, sel_a = sel_a, sel_b = sel_b] {
      for (const TextLine& line : ed.lines()) {
        const double top = oy + line.top;
        // Lines wholly above or below the area are skipped, which spares long notes the drawing
        // and spell checking of text that would be clipped.
        if (top + lh < area.y || top > area.y + area.height) continue;
        const double cy = top + lh / 2;
        // A selection that starts exactly at a line's end still counts for that line, so a
        // selected line break shows even when none of the line's characters are selected.
        if (v.editor_focused && sel_a != sel_b && sel_b > line.start && sel_a <= line.end) {
          const double x0 = ed.position_of(std::max(sel_a, line.start)).first;
          // When the selection runs past the line, 6 extra points stand for the break. With a line
          // at bytes 0 to 5 and a selection from 5 to 7, the highlight is just that 6-point strip.
          const double x1 = sel_b > line.end ? ed.position_of(line.end).first + 6 : ed.position_of(sel_b).first;
          style::fill_round_rect(p, {ox + x0, top, std::max(x1 - x0, 0.0), lh}, 0,
                                 style_common::with_alpha(palette::kAccent, 0.35));
        }
        const std::string_view text = std::string_view(ed.text()).substr(line.start, line.end - line.start);
        // Text before dim has been spoken and is muted. For a line at bytes 10 to 20 and dim at
        // 14, the first 4 bytes are muted and the rest is drawn after them, placed by the width
        // the first draw returned.
        if (dim <= line.start) {
          style::draw_text(p, text, font, palette::kText, ox, cy, kAlignLeft);
        } else if (dim >= line.end) {
          style::draw_text(p, text, font, palette::kMuted, ox, cy, kAlignLeft);
        } else {
          const std::string_view spoken = text.substr(0, dim - line.start);
          const double sw = style::draw_text(p, spoken, font, palette::kMuted, ox, cy, kAlignLeft);
          style::draw_text(p, text.substr(dim - line.start), font, palette::kText, ox + sw, cy, kAlignLeft);
        }
        // Spelling marks are left out while recording, paused or not.
        if (v.spelling && !v.recording) {
          // A dotted red line under each word the dictionary does not know.
          for (const auto& [a, b] : v.spelling->misspelt(text)) {
            // The dictionary's offsets count from the start of this line, so line.start is added
            // to place them in the whole text.
            const double x0 = ed.position_of(line.start + a).first, x1 = ed.position_of(line.start + b).first;
            // Dots 1.5 wide every 3 points, never past the word's end: a word 10 points wide gets
            // three, at 0, 3 and 6.
            for (double x = x0; x + 1.5 <= x1; x += 3)
              style::fill_round_rect(p, {ox + x, top + lh - 4, 1.5, 1.5}, 0.75, palette::kRed);
          }
        }
      }
      if (v.editor_focused) {
        const auto [cx, ctop] = ed.position_of(ed.caret());
        style::fill_round_rect(p, {ox + cx, oy + ctop + 2, 1.5, lh - 4}, 0, palette::kAccentLight);
      }
    });
  } else if (v.editor_focused && v.editor) {
    // With no text there is no line to ask for a caret position, so the caret is put where the
    // first character would go.
    const double lh = v.editor->line_height();
    style::fill_round_rect(p, {area.x + 4, area.y + 8 + 2, 1.5, lh - 4}, 0, palette::kAccentLight);
  }
}

// The scrolling buttons, the status line and the speed.
void draw_footer(Frame& f, const PrompterView& v, double footer, double m) {
  Painter& p = f.painter;
  const double w = f.body.width;
  const auto& s = v.settings;
  const bool docked = s.under_camera;
  // Centres the 28-point buttons on the footer's middle line.
  const double btop = footer - 14;
  widgets::icon_button(f, 5, {m, btop, 28, 28}, glyph(s.auto_scroll ? 0xE39E : 0xE3D0),
                       std::string(s.auto_scroll ? "Turn auto-scroll off" : "Scroll by itself while recording"),
                       s.auto_scroll, true);
  std::string follow_tip;
  if (s.follow_voice) {
    follow_tip = "Scroll at a steady pace instead";
  } else if (v.follow_status == 0) {
    follow_tip = "Follow my voice: the notes follow me as I speak";
  } else if (v.follow_status == 1) {
    follow_tip = "Follow my voice: scroll only while I speak";
  } else {
    follow_tip = "Follow my voice: the notes follow the words I say";
  }
  widgets::icon_button(f, 9, {m + 30, btop, 28, 28}, glyph(0xE326), follow_tip, s.follow_voice, s.auto_scroll);

  // Left edge of the Faster button, from which the pace controls are placed leftwards. Docked, it
  // ends at w - 138, clear of the text-size buttons that start at w - 130; floating, at w - 26,
  // clear of the resize grip.
  const double r = docked ? w - 166 : w - 54;
  const bool words = s.follow_voice && (v.follow_status == 2 || v.follow_status == 4 || v.follow_status == 5);
  // Following words has no pace to adjust, so those controls are not drawn and the status takes
  // their room. In a floating panel 300 wide, the status gets 198 points instead of 70.
  const double status_right = words ? r + 28 : r - 100;
  const auto [status, colour] = status_line(v);
  const Colour sc = colour == StatusColour::green    ? palette::kGreen
                    : colour == StatusColour::yellow ? palette::kYellow
                    : colour == StatusColour::secondary ? palette::kSecondary
                                                        : palette::kMuted;
  const Font status_font = Font::sans(12, Font::kMedium);
  const double room = std::max(status_right - (m + 66), 0.0);
  const std::string shown = room > 0 ? style_common::ellipsize(status, status_font, room) : std::string();
  if (!shown.empty()) style::draw_text(p, shown, status_font, sc, m + 66, footer, kAlignLeft);
  if (!words) {
    // The same two buttons adjust words a minute (80 to 260) when following the voice and points a
    // second (5 to 240) otherwise; each goes dead at its end of the range.
    const double value = s.follow_voice ? s.voice_wpm : s.speed;
    const double lo = s.follow_voice ? 80 : 5, hi = s.follow_voice ? 260 : 240;
    widgets::icon_button(f, 6, {r - 92, btop, 28, 28}, glyph(0xE32A), std::string("Slower"), false,
                         s.auto_scroll && value > lo);
    style::draw_text(p, short_number(value) + (s.follow_voice ? " wpm" : " pt/s"), Font::mono(12, Font::kMedium),
                     s.auto_scroll ? palette::kSecondary : palette::kDimGrey, r - 32, footer, kAlignCentre);
    widgets::icon_button(f, 7, {r, btop, 28, 28}, glyph(0xE3D4), std::string("Faster"), false,
                         s.auto_scroll && value < hi);
  }
}

}  // namespace

void PrompterPanelView::draw(Frame& f) {
  PrompterView& v = *view_;
  Painter& p = f.painter;
  const double w = f.body.width, h = f.body.height;
  const bool docked = v.settings.under_camera;

  // The scroll step runs before any painting, so the frame shows the new position.
  if (v.timer_ticking && v.step) {
    // The first frame of a run has no earlier time to subtract, so it assumes 0.016 seconds.
    // Prompter::tick clears the stored time when the run stops; otherwise the next run would begin
    // with one step as long as the whole rest.
    const double dt = v.last_step_time ? f.time - *v.last_step_time : 0.016;
    v.last_step_time = f.time;
    v.step(dt);
  }

  style::fill_round_rect(p, f.body, 12, palette::kPanel);
  style::stroke_round_rect(p, f.body, 12, 1, palette::kOutline);
  style::with_clip(p, f.body, 12, [&] { style::stroke_line(p, 12, 0.5, w - 12, 0.5, 1, palette::kFaint); });
  const PrompterChrome chrome = draw_chrome(f, v);
  draw_notes(f, v);
  if (v.notes_empty)
    style::draw_text(p, "Write what you want to say. It scrolls by itself while you record.", Font::sans(13),
                     palette::kMuted, chrome.placeholder.x, chrome.placeholder.y, kAlignLeft);

  // The marks on both edges brighten while the text moves by itself.
  const double a = scrolling(v) ? 0.9 : 0.45;
  const Colour mark = style_common::with_alpha(palette::kAccent, a);
  style::fill_round_rect(p, {4, chrome.reading_y - 6, 4, 12}, 2, mark);
  style::fill_round_rect(p, {w - 8, chrome.reading_y - 6, 4, 12}, 2, mark);
  draw_footer(f, v, chrome.footer, chrome.m);
  if (!docked) {
    for (double d : {9.0, 13.0, 17.0}) style::stroke_line(p, w - d, h - 5, w - 5, h - d, 1, palette::kDimGrey);
  }
  // Steps happen only inside draw, so each frame has to ask for the next or the scrolling would
  // stop. Once tick clears timer_ticking and nothing scrolls, the chain ends by itself.
  if (scrolling(v) || v.timer_ticking) f.wants_another_frame = true;
}

// ---- input --------------------------------------------------------------------

void PrompterPanelView::on_command(std::uint32_t zone, ViewResponse& response) {
  // Settings change in the shared state at once, while the posts are queued in the response. The
  // queued post carries its own copy of the settings, so later changes do not alter it.
  PrompterView& v = *view_;
  switch (apply_command(v.settings, static_cast<int>(zone))) {
    case CommandEffect::hide: response.effects.push_back([] { posting::post(actions::HideSpeakerNotes{}); }); break;
    // Only a flag: Prompter::tick does the scrolling, after any new layout.
    case CommandEffect::back_to_top: v.back_to_top = true; break;
    case CommandEffect::settings_changed:
      response.effects.push_back([s = v.settings] { posting::post(actions::PrompterSettingsChanged{s}); });
      break;
    case CommandEffect::none: break;
  }
}

namespace {

// Key codes that move or edit. Any other code gives nullopt, and on_edit_key then tries the key as
// typed text.
std::optional<EditKey> edit_key(std::uint16_t code) {
  switch (code) {
    case 123: return EditKey::left;
    case 124: return EditKey::right;
    case 125: return EditKey::down;
    case 126: return EditKey::up;
    case 115: return EditKey::home;
    case 119: return EditKey::end;
    case 116: return EditKey::page_up;
    case 121: return EditKey::page_down;
    case 51: return EditKey::backspace;
    case 117: return EditKey::del;
    case 36: case 76: return EditKey::enter;
    case 48: return EditKey::tab;
    default: return std::nullopt;
  }
}

bool on_edit_key(PrompterView& v, NotesText& ed, const KeyEvent& e);

}  // namespace

bool PrompterPanelView::on_key(const KeyEvent& e, ViewResponse&) {
  PrompterView& v = *view_;
  // Without focus in the notes the key is refused, so it stays available to whatever else handles
  // keys.
  if (!v.editor_focused || !v.editor) return false;
  NotesText& ed = *v.editor;
  bool handled = on_edit_key(v, ed, e);
  if (handled) {
    // After a handled key the notes scroll just enough to show the caret; the 16 off the height
    // matches Prompter::visible_height.
    if (const auto p = v.panel.lock())
      ed.reveal_caret(text_area(p->frame.width, p->frame.height, v.settings.under_camera).height - 16);
  }
  return handled;
}

namespace {

// Tries Escape, then the Ctrl shortcuts, then the editing keys, then plain text. False means the
// key was not used.
bool on_edit_key(PrompterView& v, NotesText& ed, const KeyEvent& e) {
  if (e.key == capture::keys::kEscape) {
    // Giving up focus also ends editing at the next tick, which lets automatic scrolling go on.
    v.editor_focused = false;
    return true;
  }
  if (e.ctrl && !e.alt) {
    // Lower-cased so that Shift or Caps Lock does not hide a shortcut: Ctrl+Shift+Z may arrive as
    // "Z", matches "z" and, with Shift held, redoes.
    const std::string t = e.text.size() == 1 ? std::string(1, static_cast<char>(std::tolower(e.text[0]))) : e.text;
    if (t == "a") {
      ed.select_all();
      selections().set(true, ed.selected_text());
      return true;
    }
    if (t == "c" || t == "x") {
      // With nothing selected the key is still consumed but the clipboard keeps what it had.
      if (ed.has_selection()) selections().set(false, t == "x" ? ed.cut() : ed.selected_text());
      return true;
    }
    if (t == "v") {
      // No clipboard text leaves the notes untouched, though the key still counts as handled.
      if (auto text = selections().get(false)) ed.paste(*text);
      return true;
    }
    // The comma discards what undo or redo returns, so the key is consumed even when there is
    // nothing to undo.
    if (t == "z") return e.shift ? ed.redo() : ed.undo(), true;
    if (t == "y") return ed.redo(), true;
  }
  if (const auto k = edit_key(e.key)) {
    // Ctrl+Tab is handed back instead of typing a tab.
    if (*k == EditKey::tab && e.ctrl) return false;
    ed.key(*k, e.ctrl, e.shift);
    if (ed.has_selection()) selections().set(true, ed.selected_text());
    return true;
  }
  // Control characters are never inserted, nor is anything typed with Ctrl or Alt. The cast
  // matters where char is signed: "é" starts with byte 0xC3, which would otherwise be negative and
  // fail the test.
  if (!e.text.empty() && !e.ctrl && !e.alt && static_cast<unsigned char>(e.text[0]) >= 0x20 && e.text[0] != 0x7f) {
    ed.insert(e.text);
    return true;
  }
  return false;
}

// The notes wrapped for the text area of a panel of that frame, their scroll
// kept within what the area shows.
void lay_out_notes(PrompterView& v, const Rect& frame, double em_line) {
  // Needs v.editor to be set. It also stores the new line height in the shared state, where
  // drawing, nudging and the reading line read it.
  const double size = size_in_use(v.settings);
  v.line_height = line_height(size, em_line);
  const Rect area = text_area(frame.width, frame.height, v.settings.under_camera);
  v.editor->layout(area.width - 8, v.line_height, measure_for(size));
  // Scrolling to the present position looks idle, but the new layout may be shorter, and this
  // brings the scroll back within it.
  v.editor->scroll_to(v.editor->scroll(), area.height - 16);
}

}  // namespace

// A press starts a resize in the bottom right corner, starts a selection in the text, or takes
// focus away from the notes.
bool PrompterPanelView::on_press(double x, double y, std::uint32_t clicks, ViewResponse&) {
  PrompterView& v = *view_;
  const auto p = v.panel.lock();
  const double w = p ? p->frame.width : 0, h = p ? p->frame.height : 0;
  if (!v.settings.under_camera && x > w - 18 && y > h - 18 && p) {
    // The pointer is taken in desktop coordinates, because panel coordinates shift as the frame
    // changes under it. The frame at the press is kept as the base for the whole drag.
    const auto [px, py] = panel::cursor_pos();
    v.resizing = true;
    v.resize_pointer = {px, py};
    v.resize_frame = p->frame;
    return true;
  }
  const Rect area = text_area(w, h, v.settings.under_camera);
  if (v.editor && x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height) {
    v.editor_focused = true;
    NotesText& ed = *v.editor;
    // Turns a panel point into a text point. In a floating panel scrolled by 40, a press at (60,
    // 100) becomes (60 - 16 - 4, 100 - 44 - 8 + 40) = (40, 88).
    const std::size_t at = ed.offset_at(x - area.x - 4, y - area.y - 8 + ed.scroll());
    if (clicks >= 2) {
      ed.select_word_at(at);
    } else {
      // An empty selection places the caret and the anchor from which on_drag extends.
      ed.select(at, at);
    }
    v.selecting = true;
    return true;
  }
  v.editor_focused = false;
  return false;
}

// Three lines a step, as the desktop scrolls text.
bool PrompterPanelView::on_wheel(double x, double y, std::int32_t steps, ViewResponse&) {
  PrompterView& v = *view_;
  const auto p = v.panel.lock();
  if (!v.editor || !p) return false;
  const Rect area = text_area(p->frame.width, p->frame.height, v.settings.under_camera);
  if (!(x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height)) return false;
  NotesText& ed = *v.editor;
  // Positive steps move towards the start: two steps with 30-point lines take 180 points off the
  // scroll.
  ed.scroll_to(ed.scroll() - double(steps) * 3 * ed.line_height(), area.height - 16);
  return true;
}

void PrompterPanelView::on_drag(double x, double y, ViewResponse&) {
  PrompterView& v = *view_;
  const auto p = v.panel.lock();
  if (v.resizing && p) {
    const auto [px, py] = panel::cursor_pos();
    // Worked out from the frame and pointer at the press, not from the last drag event, so
    // rounding and limits do not build up along the way.
    panel::set_frame(p, resized_frame(v.resize_frame, v.resize_pointer, {px, py}));
    return;
  }
  if (v.selecting && v.editor && p) {
    const Rect area = text_area(p->frame.width, p->frame.height, v.settings.under_camera);
    NotesText& ed = *v.editor;
    // The anchor stays fixed and only the other end follows the pointer, so dragging back past the
    // start turns the selection round.
    ed.select(ed.anchor(), ed.offset_at(x - area.x - 4, y - area.y - 8 + ed.scroll()));
  }
}

void PrompterPanelView::on_release(double, double, ViewResponse&) {
  PrompterView& v = *view_;
  // The frame is stored once, when the resize ends, not at every step of the drag.
  if (v.resizing) {
    v.resizing = false;
    store_frame();
  }
  if (v.selecting && v.editor && v.editor->has_selection()) selections().set(true, v.editor->selected_text());
  v.selecting = false;
}

void PrompterPanelView::on_window_dragged(ViewResponse&) { store_frame(); }

void PrompterPanelView::store_frame() {
  PrompterView& v = *view_;
  const auto p = v.panel.lock();
  // A docked frame is computed by tick, not chosen by the user; storing it would overwrite the
  // floating place to return to.
  if (!p || v.settings.under_camera) return;
  v.settings.frame = settings::Frame{p->frame.x, p->frame.y, p->frame.width, p->frame.height};
  PrompterSettings s = v.settings;
  s.under_camera = false;
  posting::post(actions::PrompterSettingsChanged{s});
}

CursorKind PrompterPanelView::cursor() const { return view_->editor_focused ? CursorKind::IBeam : CursorKind::Arrow; }

// ---- the prompter ----------------------------------------------------------------

std::unique_ptr<Prompter> Prompter::open(const Rect& frame, const PrompterSettings& settings,
                                         std::filesystem::path notes_path) {
  std::unique_ptr<Prompter> pr(new Prompter());
  pr->em_line_ = em_line();
  auto view = std::make_shared<PrompterView>();
  view->settings = settings;
  const double size = size_in_use(settings);
  view->line_height = line_height(size, pr->em_line_);
  auto canvas = canvas::create(frame, std::make_shared<PrompterPanelView>(view));
  canvas->activate_on_click = true;
  panel::CreateOptions options;
  options.name = "Speaker notes";
  auto p = panel::create(frame, 1, true, canvas, options);
  panel::set_shadow(p, true);
  // The panel holds the canvas and the canvas this view, so the view keeps only a weak reference
  // back; a strong one would be a cycle that never frees.
  view->panel = p;
  pr->window_ = {p, canvas, view};
  pr->notes_ = NotesFile::open(std::move(notes_path));
  view->editor = std::make_shared<NotesText>(pr->notes_.current());
  view->spelling = std::make_shared<Spelling>();
  view->notes_empty = blank(pr->notes_.current());
  Prompter* self = pr.get();
  // Holds a plain pointer to the Prompter, which stays valid when the unique_ptr is moved. The
  // destructor clears this function before the object goes.
  view->step = [self](double dt) { self->scroll_step(dt); };
  // Each time the panel is placed, shown or hidden, the notes are laid out
  // for its frame (a move alone changes nothing); the handler holds weak
  // references only.
  panel::set_handler(p, [weak_view = std::weak_ptr<PrompterView>(view), weak_panel = std::weak_ptr<Panel>(p),
                         em = pr->em_line_, laid = Rect{}]() mutable {
    const auto v = weak_view.lock();
    const auto pn = weak_panel.lock();
    if (!v || !pn || !v->editor) return;
    // Compares only the size, so dragging the panel about does not wrap the text again. laid
    // starts as a default Rect, so the first real size gets a layout.
    if (pn->frame.width == laid.width && pn->frame.height == laid.height) return;
    laid = pn->frame;
    lay_out_notes(*v, pn->frame, em);
  });
  // Reads the window, its state and the editor, so all three must be in place by now.
  pr->place_editor();
  // Recording what was just applied keeps the first tick from taking the size or docking for a
  // change and laying out again.
  pr->applied_font_size_ = size;
  pr->docked_ = settings.under_camera;
  canvas->request_repaint();
  return pr;
}

Prompter::~Prompter() {
  PrompterView& v = *window_.state;
  // The view is shared with the canvas and may outlive this object; draw checks step before
  // calling it, so clearing it stops calls into a destroyed Prompter.
  v.step = nullptr;
  follow_.live.stop();
  // Hands over the final text, so edits made since the last tick are not lost.
  notes_.flush(v.editor->text());
}

void Prompter::place_editor() { lay_out_notes(*window_.state, window_.panel->frame, em_line_); }

// The height of text that shows at once: the area less the 8-point inset above and as much below.
// Other code here repeats the 16 and must agree with it, or the scroll limits would differ.
double Prompter::visible_height() const {
  const PrompterView& v = *window_.state;
  return text_area(window_.panel->frame.width, window_.panel->frame.height, v.settings.under_camera).height - 16;
}

double Prompter::reading_offset() const {
  const PrompterView& v = *window_.state;
  return reading_line(v, visible_height());
}

// Equal settings return early, which covers the panel's own changes coming back. Only the values
// are stored; tick notices a new size or docking and lays out for it.
void Prompter::sync_settings(const PrompterSettings& s) {
  PrompterView& v = *window_.state;
  if (s == v.settings) return;
  window_.update([&](PrompterView& view) { view.settings = s; });
}

void Prompter::set_recording(bool recording, bool paused) {
  PrompterView& v = *window_.state;
  if (v.recording == recording && v.paused == paused) return;
  window_.update([&](PrompterView& view) {
    view.recording = recording;
    view.paused = paused;
  });
}

void Prompter::set_mic_tap(std::shared_ptr<RecorderStatus> tap) {
  if (tap == follow_.mic_tap) return;
  follow_.mic_tap = std::move(tap);
  window_.update([&](PrompterView& v) {
    v.listening = follow_.mic_tap != nullptr;
    // Without a tap no new level can come in, so a leftover speaking state is cleared at once.
    if (!v.listening) v.speaking = false;
  });
}

std::string Prompter::notes_text() const { return window_.state->editor->text(); }

void Prompter::show() { panel::show(window_.panel, false); }

void Prompter::restart_follow() {
  if (follow_.live.session) follow_.live.session->clear_words();
  sync_follow_position();
}

// Moves the follower to the word at the reading line. Notes at the very top start from the first
// word instead, although the reading line lies further down.
void Prompter::sync_follow_position() {
  LiveFollow& live = follow_.live;
  if (!live.follower) return;
  const NotesText& ed = *window_.state->editor;
  std::size_t index = 0;
  if (ed.scroll() > 0.5) {
    if (const auto c = ed.char_at(ed.scroll() + reading_offset())) {
      const auto& tokens = live.follower->notes().tokens;
      // The first token that ends after the character: with ends at 5, 11 and 18 and character 11,
      // it is the third. If none does, the index equals the token count, which scroll_step reads
      // as everything spoken.
      const auto it = std::find_if(tokens.begin(), tokens.end(), [&](const NoteToken& t) { return t.char_end > *c; });
      index = static_cast<std::size_t>(it - tokens.begin());
    }
  }
  live.follower->set_position(index);
  // No real offset is negative, so -1 makes the next scroll_step set the dimming again.
  live.dimmed = -1;
}

void Prompter::nudge(double lines) {
  PrompterView& v = *window_.state;
  const double delta = lines * v.line_height;
  if (std::isfinite(delta)) {
    follow_.controller.add_nudge(delta);
    // When voice pace is converted through points per word, a nudge also tells the controller that
    // its pace was off. In the other modes it merely moves the text.
    const bool pace = scrolling(v) && v.settings.follow_voice && follow_.mic_tap && follow_.words_known;
    if (pace && delta != 0) follow_.controller.add_correction(delta);
  }
  // Starts the frames at once rather than at the next tick; the two flags are kept equal so that
  // draw and tick agree.
  v.timer_ticking = timer_running_ = true;
  window_.request_repaint();
}

// Brings word following in line with the settings, recording state, microphone and text. It may be
// called at any time: a session starts only when all of them allow it and stops when recording or
// following ends.
void Prompter::update_live() {
  PrompterView& v = *window_.state;
  LiveFollow& live = follow_.live;
  const std::string& notes = v.editor->text();
  const std::size_t words = count_words(notes);
  // Fewer than three words give no useful average. Ten lines of 30 points holding 60 words come to
  // 300 / 60 = 5 points a word.
  if (words >= 3) {
    const double total = v.editor->last_line_top() + v.line_height;
    const double ppw = total / static_cast<double>(words);
    follow_.words_known = std::isfinite(ppw) && ppw >= 0;
    follow_.points_per_word = ppw;
  } else {
    follow_.words_known = false;
  }
  const bool wanted = v.settings.auto_scroll && v.settings.follow_voice && !blank(notes);
  if (wanted) live.prepare_engine();
  live.poll_engine();
  if (wanted && v.recording) {
    const bool engine_ready = live.engine && live.engine->ready;
    if (!engine_ready || !follow_.mic_tap) {
      // Losing the microphone ends the session and brings the dimmed words back. An engine that is
      // not ready yet just waits for a later call.
      if (!follow_.mic_tap && live.session && live.stop()) v.editor->dim_before(0);
    } else if (!live.session) {
      const auto terms = speaker_notes::key_terms(notes, 60);
      if (auto session = live_api().start ? live_api().start(*live.engine, terms) : nullptr) {
        // The tap is switched on only once a session exists to use it.
        follow_.mic_tap->tap.set_on(true);
        live.session = std::move(session);
        live.session_tap = follow_.mic_tap;
        // Kept to notice edits made while the session runs.
        live.notes_copy = notes;
        live.follower.emplace(SpeakerNotes::parse(notes), 0);
        sync_follow_position();
      }
    }
  } else if (live.session) {
    if (live.stop()) v.editor->dim_before(0);
  }
  // The text was edited under a running session, so the words are parsed again and the follower is
  // put at the byte where it stood. If the notes shrank from 60 bytes to 25 and the old word began
  // at 40, it goes to 25.
  if (live.session && live.follower && notes != live.notes_copy) {
    const auto& tokens = live.follower->notes().tokens;
    std::size_t a = notes.size();
    if (!tokens.empty()) {
      const std::size_t i = std::min(live.follower->position(), tokens.size() - 1);
      a = std::min(notes.size(), tokens[i].byte_start);
    }
    SpeakerNotes parsed = SpeakerNotes::parse(notes);
    // Must be found before the parsed notes are moved into the follower.
    const std::size_t at = parsed.token_at_byte(a);
    live.follower.emplace(std::move(parsed), at);
    live.notes_copy = notes;
    live.dimmed = -1;
  }
  std::uint8_t status = 0;
  if (v.settings.follow_voice) {
    if (!live.session) {
      // No engine gives 0, one still getting ready 1, a ready one 2. With a session, an error
      // gives 1 and a session not yet ready 3.
      status = !live.engine ? 0 : live.engine->ready ? 2 : 1;
    } else if (live.session->error()) {
      status = 1;
    } else if (!live.session->ready()) {
      status = 3;
    } else {
      // A match counts as recent for under four seconds: one 3 seconds old gives 5, one 4 seconds
      // old gives 4.
      status = live.last_match_at && now_() - *live.last_match_at < std::chrono::seconds(4) ? 5 : 4;
    }
  }
  if (status != v.follow_status) window_.update([&](PrompterView& view) { view.follow_status = status; });
}

void Prompter::tick() {
  PrompterView& v = *window_.state;
  const Clock::time_point now = now_();
  NotesText& ed = *v.editor;
  notes_.tick(ed.text(), now);
  // Focus alone is not enough: a caret left in a panel behind other windows must not hold up the
  // scrolling.
  const bool editing = v.editor_focused && panel::is_foreground(window_.panel);
  const bool empty = blank(ed.text());
  if (editing != v.editing || empty != v.notes_empty) {
    window_.update([&](PrompterView& view) {
      view.editing = editing;
      view.notes_empty = empty;
    });
  }
  // Taken and cleared here but carried out after the layout below, so the jump to the top uses the
  // final height.
  const bool back = v.back_to_top;
  v.back_to_top = false;

  const double size = size_in_use(v.settings);
  // Catches the size buttons as well as docking, since each layout has its own text size.
  if (std::abs(size - applied_font_size_) > 0.01) {
    applied_font_size_ = size;
    place_editor();
    window_.request_repaint();
    follow_.controller.forget_activity();
  }
  // A docked panel is placed again on every tick, so it follows changes of display. A floating one
  // is placed only on the tick that undocks it and is otherwise left where the user put it.
  if (v.settings.under_camera || v.settings.under_camera != docked_) {
    std::vector<DisplayArea> areas;
    for (const Display& d : panel::displays()) areas.push_back({d.frame, d.visible_frame, d.built_in});
    const Display under = panel::display_under_cursor();
    const Rect r = panel_rect(v.settings, areas, {under.frame, under.visible_frame, false}, em_line_);
    const Rect& f = window_.panel->frame;
    // Differences up to half a point are ignored, so rounding does not move the panel on every
    // tick.
    if (std::abs(r.x - f.x) > 0.5 || std::abs(r.y - f.y) > 0.5 || std::abs(r.width - f.width) > 0.5 ||
        std::abs(r.height - f.height) > 0.5) {
      panel::set_frame(window_.panel, r);  // its handler lays the notes out again
      window_.canvas->set_size(r.width, r.height);
    }
    if (docked_ != v.settings.under_camera) {
      docked_ = v.settings.under_camera;
      place_editor();
      follow_.controller.forget_activity();
      window_.request_repaint();
    }
  }
  if (back) {
    ed.scroll_to(0, visible_height());
    follow_.controller.forget_activity();
  }
  // Needs the finished layout, as points per word come from the height of the laid-out text.
  update_live();
  follow_.instant_nudges = !panel::animations_on();  // whole-line jumps when the desktop animates nothing

  const bool idle = !scrolling(v);
  // Frames go on after scrolling ends until the text has nearly stopped and less than a quarter
  // point of nudge remains; otherwise a nudge would break off midway.
  if (idle && std::abs(follow_.controller.velocity()) < 0.05 && std::abs(follow_.controller.pending_nudge()) < 0.25) {
    if (timer_running_) {
      timer_running_ = v.timer_ticking = false;
      v.last_step_time.reset();
      follow_.controller.forget_activity();
    }
  } else if (!timer_running_) {
    timer_running_ = v.timer_ticking = true;
    // The steps run inside draw, so without this repaint the timer would be marked as running but
    // never move.
    window_.request_repaint();
  }
}

void Prompter::scroll_step(double dt) {
  PrompterView& v = *window_.state;
  NotesText& ed = *v.editor;
  const double p = ed.scroll(), h = visible_height();
  LiveFollow& live = follow_.live;
  // Pumped before the follower's position is read below.
  live.pump(now_());
  std::optional<double> target;
  long long n = 0;
  if (live.session_usable() && live.follower && !live.follower->notes().tokens.empty()) {
    const auto& tokens = live.follower->notes().tokens;
    const std::size_t i = live.follower->position();
    // The position may be one past the last token, when every word has been said. The last token
    // then still gives the target, and its end is used so that it is dimmed too.
    const NoteToken& tok = i < tokens.size() ? tokens[i] : tokens.back();
    target = ed.char_mid(tok.char_start) - reading_offset();
    n = static_cast<long long>(i < tokens.size() ? tok.char_start : tok.char_end);
  }
  // Without a usable session n stays 0, which brings all text back to full colour. Comparing with
  // the last value avoids setting the same dimming on every frame.
  if (n != live.dimmed) {
    ed.dim_before(static_cast<std::size_t>(n));
    live.dimmed = n;
  }
  ScrollInputs in;
  in.words_known = follow_.words_known;
  in.points_per_word = follow_.points_per_word;
  in.target = target;
  in.has_tap = follow_.mic_tap != nullptr;
  in.level = follow_.mic_tap ? follow_.mic_tap->mic_level() : 0.0f;
  in.speed = v.settings.speed;
  in.voice_wpm = v.settings.voice_wpm;
  in.position = p;
  in.max_scroll = ed.max_scroll(h);
  in.active = scrolling(v);
  in.follow_voice = v.settings.follow_voice;
  in.instant_nudges = follow_.instant_nudges;
  in.dt = dt;
  const ScrollResult r = follow_.controller.step(in);
  // Skips the call when the controller left the position where it was.
  if (std::abs(r.position - p) > 1e-6) ed.scroll_to(r.position, h);
  v.speaking = follow_.controller.speaking();
  // The controller has settled on a new voice pace, so it is kept in the shared settings, where
  // the footer shows it, and posted with the rest.
  if (r.new_wpm) {
    v.settings.voice_wpm = *r.new_wpm;
    posting::post(actions::PrompterSettingsChanged{v.settings});
  }
}

}  // namespace palvoro::prompter
