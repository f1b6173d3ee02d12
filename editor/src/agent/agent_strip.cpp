// The agent strip and its row.

#include "editor/src/agent/agent_strip.h"

#include <algorithm>
#include <utility>

#include "editor/src/cells/segmented_options.h"
#include "editor/src/commands/guard.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/common/agent_button.h"
#include "editor/src/common/agent_marks.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::agent_strip {

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::KitButton;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

constexpr float kMargin = 10;       // the frame's inner margin
constexpr float kChangeWidth = 360;  // the change text's widest
constexpr float kFontSize = 13;

// The strip's size as its row last measured it, for the note it was shown for.
struct StripSize {
  // The whole frame's size, with the margin on both sides included.
  Vec2 size;
  std::optional<std::uint64_t> mark;
  std::string label;
  bool measured = false;
};

}  // namespace

// Allocates exactly the laid-out text's size, so the enclosing row's used area, from which show
// sizes the frame, includes it.
void change_text(Ui& ui, const AgentEditNote& note, Color color) {
  const ui_kit::Galley g = ui.layout_text(ui_kit::TextLayout::single(
      agents::edit_phrase(note), FontChoice{FontFamily::Proportional, kFontSize}, color, kChangeWidth));
  const Rect r = ui.allocate({g.size.x, g.size.y});
  ui.galley(r.min, g);
}

// Leaves result alone when nothing is clicked, so the caller must set it to Nothing first.
// input.note is dereferenced without a test and must not be null.
void row(Ui& ui, const RowInput& input, RowResult& result) {
  const AgentEditNote& note = *input.note;
  ui.layout(
      Ui::Flow::LeftToRight, Ui::Align::Center,
      [&](Ui& r) {
        r.set_spacing({10, 0});
        const Rect badge = r.allocate({22, 22});
        const bool own_logo = input.logo && input.logo->agent == note.agent;
        agent_button::paint_badge(r, badge, own_logo ? std::optional<ui_kit::Id>(input.logo->picture) : std::nullopt,
                                  agent_marks::initials(note.agent));
        const FontChoice name_font{FontFamily::Medium, kFontSize};
        const Vec2 name_size = r.measure_text(note.agent, name_font);
        const Rect name = r.allocate(name_size);
        r.text(name.min, note.agent, name_font, input.name_color);
        r.layout(Ui::Flow::LeftToRight, Ui::Align::Center,
                 [&](Ui& cell) { change_text(cell, note, input.text_color); }, "agent-strip-change");
        const std::string undo_tip = ui_kit::words::in_desktop_words_owned("Take back this change (Ctrl+Z)");
        if (ui_kit::button_ui(r, KitButton("Undo").with_icon(segmented::icon_glyph(0xE038)).with_tooltip(undo_tip))
                .clicked)
          result = RowResult::Undo;
        if (ui_kit::button_ui(r, KitButton::icon_button(segmented::icon_glyph(0xE4F6), "Close")).clicked)
          result = RowResult::Close;
      },
      "agent-strip-row");
}

// Must run after the change is in the journal: the mark is the head's id at this moment, and an
// earlier call would store the step before, making note_current false as soon as the change lands.
void note_agent_edit(EditorState& s, std::string agent, std::string label) {
  s.agent_note = AgentEditNote{s.journal.head_id(), std::move(agent), std::move(label), s.now_ms()};
}

bool note_current(const AgentEditNote& note, const EditorState& state) {
  return note.mark == state.journal.head_id();
}

Answer show(Ui& ui, Rect editor, float bottom_inset, AgentEditNote& note, double now_ms,
            const std::optional<Logo>& logo) {
  const double remaining = kShowSeconds - (now_ms - note.at_ms) / 1000.0;
  // Written as a negation so that a NaN time also closes the strip.
  if (!(remaining > 0)) return Answer::Closed;
  ui_kit::Host& host = ui.host();
  const ui_kit::Id id = ui_kit::make_id("editor-agent-strip");
  // The frame takes the size its row had last frame; a new note's first
  // frame only measures it.
  StripSize& memory = host.get_or<StripSize>(ui_kit::make_id("editor-agent-strip-size"), StripSize{});
  // A different mark or label means another note, whose width is unknown. It starts from a guess
  // of 420 by 42 points (22 plus two margins of 10) and is measured again.
  if (memory.mark != note.mark || memory.label != note.label) memory = StripSize{{420, 22 + 2 * kMargin}, note.mark, note.label, false};
  // A reference into the host's memory: writing to it further down sets the size of the next
  // frame, while this frame is drawn with the old one.
  Vec2& size = memory.size;
  // This is the strip's bottom left corner, so a larger size grows upwards and to the right. With
  // the editor's bottom at 1000 and an inset of 56, the strip ends at 930.
  const Vec2 corner{editor.min.x + 32, editor.max.y - bottom_inset - 14};
  const Rect frame{{corner.x, corner.y - size.y}, {corner.x + size.x, corner.y}};

  Ui area = ui.child(frame, Ui::Flow::LeftToRight, Ui::Align::Center);
  area.set_layer(ui_kit::Layer::Foreground);
  // Invisible until measured, so the guessed size is never seen. After that the seconds left serve
  // as the opacity: full down to 1 s, and half at 0.5 s.
  area.multiply_opacity(memory.measured ? static_cast<float>(std::min(1.0, remaining)) : 0.0f);
  // Without this the invisible measuring frame could stay until something else asked for a
  // repaint.
  if (!memory.measured) host.request_repaint();
  const ui_kit::Palette p = ui_kit::theme(ui);
  area.shadow(frame, 10, 18, {0, 6}, p.shadow);
  area.rect(frame, 10, p.surface, 1, p.border);
  const ui_kit::Response r = area.interact(frame, id, ui_kit::Sense::Absorb);
  area.access(ui_kit::AccessNode{id, ui_kit::Role::Status, note.agent + " " + agents::edit_phrase(note), {}, false,
                                 false, false, false, frame});

  Ui body = area.child(frame.shrink(kMargin), Ui::Flow::LeftToRight, Ui::Align::Center);
  body.set_layer(ui_kit::Layer::Foreground);
  RowResult result = RowResult::Nothing;
  row(body, RowInput{logo, &note, p.text, p.text_secondary}, result);
  const Rect used = body.used();
  // A row that used no width keeps the earlier size. Otherwise the margins are added back: a row
  // of 400 by 22 gives a frame of 420 by 42.
  if (used.width() > 0) size = {used.width() + 2 * kMargin, std::max(used.height(), 22.0f) + 2 * kMargin};
  memory.measured = true;

  // Resting on the strip keeps it: the 12 seconds start again.
  if (r.hovered || r.held || frame.contains(host.input().pointer)) note.at_ms = now_ms;
  // The fade needs a repaint about every 0.03 s to look smooth; before it the opacity is constant,
  // so looking twice a second is enough to notice the time running out.
  host.request_repaint_after(remaining <= 1 ? 0.03 : 0.5);
  if (result == RowResult::Undo) return Answer::Undo;
  if (result == RowResult::Close) return Answer::Closed;
  return Answer::Showing;
}

void show_in_editor(Editor& e, Ui& ui) {
  if (!e.project || !e.project->agent_note) return;
  EditorState& s = *e.project;
  // Checked on each frame before drawing, so a newer edit or an undo made elsewhere removes the
  // strip without its buttons being used.
  if (!note_current(*s.agent_note, s)) {
    s.agent_note.reset();
    return;
  }
  std::optional<Logo> logo;
  if (e.agent_button && e.agent_button->picture) logo = Logo{*e.agent_button->picture, e.agent_button->label};
  const Answer answer = show(ui, ui.max_rect(), kBottomInset, *s.agent_note, s.now_ms(), logo);
  if (answer == Answer::Showing) return;
  // The note is dropped before the undo runs, so the strip is gone whatever the command does, and
  // s is not touched after it.
  s.agent_note.reset();
  if (answer == Answer::Undo) workflow::guard_command(e, ui.host(), EditorCommand::of(CommandTag::Undo));
}

}  // namespace palvoro::agent_strip
