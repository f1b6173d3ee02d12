/*
 * Runs a small floating card from its opening to the edit it leaves behind. Opening builds the
 * whole state with the narrator's voice and model copied in, so a later change of narrator doesn't
 * alter a line being written. On each frame show_narration_writer places the card, lets
 * writer_body draw it, and turns the outcome, the raw keys and the pointer into one decision: stay
 * open, close, or add the line. The editor's narration_writer pointer is the open state; resetting
 * it closes the card.
 */
#include "editor/src/narration/narration_writer.h"

#include <algorithm>

#include "base/src/unicode.h"
#include "editor/src/session/editor.h"
#include "editor/src/narration/narration_pane.h"
#include "editor/src/state/edits/narration_edits.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::narration_ui {
namespace {

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

constexpr float kWriterWidth = 320;   // the contents
constexpr float kWriterInner = 12;    // the card's padding
constexpr float kWriterGap = 6;       // between rows
constexpr float kWriterHeader = 18, kWriterField = 28, kWriterFooter = 24;

// Encodes a code point as three UTF-8 bytes, which holds just for U+0800 to U+FFFF; the icons used
// here lie in that range. 0xE3D4 gives EE 8F 94.
std::string writer_glyph(char32_t c) {
  std::string s;
  s += static_cast<char>(0xE0 | (c >> 12));
  s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  s += static_cast<char>(0x80 | (c & 0x3F));
  return s;
}

bool blank_line(const std::string& text) { return unicode::trim(text).empty(); }

// Where the card goes: right of and above the anchor, kept inside the window.
Rect writer_rect(Vec2 anchor, Rect window) {
  // With these sizes the card is 320 + 24 = 344 wide and 18 + 28 + 24 + 12 + 24 = 106 high.
  const Vec2 size{kWriterWidth + 2 * kWriterInner, kWriterHeader + kWriterField + kWriterFooter + 2 * kWriterGap + 2 * kWriterInner};
  Vec2 at{anchor.x + 8, anchor.y - size.y - 8};
  // Without room above, the card goes below the anchor: in a window starting at y 0, an anchor at
  // 100 gives 100 - 106 - 8 = -14, so the top moves to 116.
  if (at.y < window.min.y + 8) at.y = anchor.y + 16;
  // The inner max keeps the upper bound from falling under the lower one in a window smaller than
  // the card, where std::clamp would be undefined; the left and top edges then win.
  at.x = std::clamp(at.x, window.min.x + 8, std::max(window.min.x + 8, window.max.x - size.x - 8));
  at.y = std::clamp(at.y, window.min.y + 8, std::max(window.min.y + 8, window.max.y - size.y - 8));
  return Rect::from_size(at, size);
}

bool any_button_down(const ui_kit::FrameInput& in) { return in.primary_down || in.secondary_down || in.middle_down; }

}  // namespace

std::string writer_heading(double at_ms) { return "Narration at " + narration_ui::line_time_text(at_ms); }

std::string writer_footer_text(const std::string& voice_name) {
  return ui_kit::words::in_desktop_words_owned(voice_name.empty() ? std::string("\u21a9 to add \u00b7 choose a voice to speak it")
                                                             : "\u21a9 to add \u00b7 spoken by " + voice_name);
}

WriterOutcome writer_body(Ui& ui, NarrationWriter& w) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  WriterOutcome out;
  const Vec2 origin = ui.max_rect().min;

  // Header: the icon and the moment.
  const Rect header = Rect::from_size(origin, {kWriterWidth, kWriterHeader});
  ui.text({header.min.x, header.center().y - 7}, writer_glyph(0xECA8), FontChoice{FontFamily::Icons, 13}, p.accent);
  ui.text({header.min.x + 13 + kWriterGap, header.center().y - 7}, writer_heading(w.at_ms), FontChoice{FontFamily::SemiBold, 12},
          p.text);

  // The field.
  const Rect field = Rect::from_size({origin.x, header.max.y + kWriterGap}, {kWriterWidth, kWriterField});
  const ui_kit::TextEditResponse typed = narration_ui::line_field(ui, field, ui_kit::make_id("narration-writer-text"), w.text,
                                                                  "What the narrator says here\u2026", w.focus_request);
  // Enter isn't tested for blank words here, while the button is disabled for them;
  // show_narration_writer closes the card without an edit in that case.
  if (typed.submitted) out.submit = true;
  if (typed.cancelled) out.escape = true;

  // Footer: who speaks it, and "Add".
  const Rect footer = Rect::from_size({origin.x, field.max.y + kWriterGap}, {kWriterWidth, kWriterFooter});
  ui.text({footer.min.x, footer.center().y - 6}, writer_footer_text(w.voice_name), FontChoice{FontFamily::Proportional, 11},
          p.text_muted);
  Ui button_area = ui.child({{footer.max.x - 72, footer.min.y}, footer.max}, Ui::Flow::RightToLeft);
  button_area.set_enabled(!blank_line(w.text));
  if (ui_kit::button_ui(button_area, ui_kit::KitButton("Add").with_icon(writer_glyph(0xE3D4)).with_kind(ui_kit::ButtonKind::Primary))
          .clicked)
    out.submit = true;
  return out;
}

void open_narration_writer(Editor& e, double at_ms, Vec2 anchor) {
  if (!e.project) return;
  NarrationWriter w;
  // NaN and infinities become 0, since this time is both shown in the heading and stored with the
  // line.
  w.at_ms = std::isfinite(at_ms) ? std::max(at_ms, 0.0) : 0.0;
  w.anchor = anchor;
  const narration_ui::NarratorChoice choice = narration_ui::current_narrator(narration_ui::pane_of(e));
  if (choice.voice) {
    w.voice_id = choice.voice->voice_id;
    // An unnamed voice is shown by its id, because an empty voice_name makes the footer say that
    // no voice is chosen.
    w.voice_name = choice.voice->name.empty() ? choice.voice->voice_id : choice.voice->name;
  }
  w.model_id = choice.model;
  // Replaces a writer that is still open, and its words go with it.
  e.narration_writer = std::make_shared<NarrationWriter>(std::move(w));
}

void show_narration_writer(Editor& e, Ui& ui) {
  if (!e.narration_writer) return;
  if (!e.project) {
    e.narration_writer.reset();
    return;
  }
  NarrationWriter& w = *e.narration_writer;
  ui_kit::Host& host = ui.host();
  const ui_kit::FrameInput& in = host.input();
  // The frame it opens on keeps the press that opened it.
  const bool first = !w.opened_frame;
  w.opened_frame = first ? 0 : *w.opened_frame + 1;
  // Counts just the frame on which a button goes down, so a drag that began inside the card and
  // leaves it doesn't submit. buttons_before has to be updated after this test, on every frame.
  const bool pressed = any_button_down(in) && !w.buttons_before;
  w.buttons_before = any_button_down(in);

  const Rect card = writer_rect(w.anchor, ui.max_rect());
  Ui area = ui.child(card);
  area.set_layer(ui_kit::Layer::Foreground);
  const ui_kit::Palette p = ui_kit::theme(ui);
  area.shadow(card, 8, 24, {0, 8}, ui.dark() ? Color{0, 0, 0, 115} : Color{0, 0, 0, 41});
  area.rect(card, 8, ui.dark() ? Color::rgb(0x242427) : Color::rgb(0xFFFFFF), 1, p.border);
  (void)area.interact(card, ui_kit::make_id("narration-writer"), ui_kit::Sense::Click);
  Ui body = area.child(card.shrink(kWriterInner));
  body.set_layer(ui_kit::Layer::Foreground);
  WriterOutcome out = writer_body(body, w);

  // Escape closes it even where the editor's shortcuts read it first.
  const bool escape = out.escape || std::any_of(in.keys.begin(), in.keys.end(),
                                                [](const ui_kit::KeyPress& k) { return k.key == ui_kit::Key::Escape; });
  // Settled before any submit, so Escape wins when both arrive in one frame. The reset may free
  // what `w` refers to, so nothing may touch `w` after it.
  if (escape) {
    e.narration_writer.reset();
    return;
  }
  if (!first && pressed && !card.contains(in.pointer)) out.submit = true;
  if (!out.submit) return;
  const std::string text(unicode::trim(w.text));
  if (!text.empty()) {
    e.written_line = edits::add_narration_line(*e.project, text, w.voice_id, w.model_id, w.at_ms);
    e.push_effect(EditorEffect::edit_notice("Added a narration line"));
  }
  e.narration_writer.reset();
}

}  // namespace palvoro::narration_ui
