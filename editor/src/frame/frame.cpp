#include "editor/src/frame/frame.h"
#include "editor/src/words/word_editor.h"
#include "editor/src/common/slide_pictures.h"
#include "editor/src/projects/projects.h"
#include "editor/src/common/gui_memory.h"

#include <algorithm>
#include <cstdio>
#include <fmt/format.h>

#include "base/src/unicode.h"
#include "base/src/log.h"
#include "base/src/waits.h"
#include "editor/src/commands/guard.h"
#include "editor/src/commands/small_operations.h"
#include "editor/src/frame/deck_import.h"
#include "editor/src/session/opening.h"
#include "editor/src/slides/slide_frame.h"
#include "editor/src/slides/template_sheet.h"
#include "editor/src/slides/typing.h"
#include "editor/src/frame/drops.h"
#include "editor/src/sidebar/camera_look_grid.h"
#include "editor/src/session/saving.h"
#include "editor/src/frame/effects.h"
#include "editor/src/frame/file_choice.h"
#include "editor/src/frame/guide_window.h"
#include "editor/src/frame/playback.h"
#include "editor/src/words/cleanup_sheet.h"
#include "editor/src/takes/record_part_sheet.h"
#include "editor/src/frame/record_yourself_view.h"
#include "editor/src/takes/record_yourself_host.h"
#include "editor/src/frame/recording_overlay.h"
#include "editor/src/frame/imports.h"
#include "editor/src/home/editor_home.h"
#include "editor/src/home/home_screen.h"
#include "editor/src/sheets/editor_sheets.h"
#include "editor/src/stage/stage.h"
#include "editor/src/prefs/settings_sheet.h"
#include "editor/src/frame/hosted_bodies.h"
#include "editor/src/frame/top_bar.h"
#include "editor/src/timeline/focused_block.h"
#include "editor/src/state/edits/look_edits.h"
#include "editor/src/slides/canvas.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/state/edits/slide_clip_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/session/settings_search.h"
#include "editor/src/takes/record_part.h"
#include "editor/src/narration/narration_writer.h"
#include "editor/src/camera/camera_switch.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toast.h"
#include "editor/src/agent/agent_strip.h"
#include "editor/src/sidebar/sidebar.h"
#include "editor/src/timeline/view.h"
#include "base/src/log.h"

namespace palvoro::ui {
namespace {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Vec2;

// Step 3.2: every edit from a button press to the release of every button
// is one undo step.
void open_gesture_group(Editor& e, ui_kit::Host& host) {
  const bool held = host.any_button_held();
  const bool activity = held || e.buttons_held_before;
  e.buttons_held_before = held;
  if (!activity || e.gesture_group || !e.project) return;
  e.project->begin_edit_group();
  e.gesture_group = true;
}

void close_gesture_group(Editor& e, ui_kit::Host& host) {
  if (!e.gesture_group || host.any_button_held()) return;
  if (e.project) {
    e.project->flush_pending_edit();
    if (e.project->journal.group_open()) {
      e.project->journal.group_depth = 1;
      e.project->end_edit_group();
    }
  }
  e.gesture_group = false;
}

// Step 7: shortcuts to commands, and the palette.
bool command_key(const ui_kit::Shortcut& s) { return s.ctrl || s.mac_cmd || s.command; }

// Commands whose keys a focused text field types with.
bool typed_over(EditorCommand c, const ui_kit::Shortcut& s) {
  using ui_kit::Key;
  if (commands::has_plain_shortcut(c) || c.is(CommandTag::Undo) || c.is(CommandTag::Redo) ||
      c.is(CommandTag::SelectAll))
    return true;
  switch (s.key) {
    case Key::Down: case Key::Left: case Key::Right: case Key::Up: case Key::Tab: case Key::Backspace:
    case Key::Enter: case Key::Delete: case Key::Home: case Key::End: case Key::PageUp: case Key::PageDown:
      return true;
    case Key::A: case Key::C: case Key::V: case Key::X: case Key::Z: return command_key(s);
    default: return false;
  }
}

// Plain keys an open preview's panel answers itself: Enter confirms it, and
// in the slide picker 1 to 6 choose a kind.
bool preview_key(const EditorState& state, const ui_kit::Shortcut& s) {
  using ui_kit::Key;
  if (s.shift || s.alt || command_key(s)) return false;
  if (s.key == Key::Enter) return state.slide_preview || state.defaults_preview;
  if (!state.slide_preview) return false;
  switch (s.key) {
    case Key::Num1: case Key::Num2: case Key::Num3: case Key::Num4: case Key::Num5: case Key::Num6: return true;
    default: return false;
  }
}

// A key the focused control takes itself: Space and Enter press a button,
// a clip or a tile, the arrows move within a set of radios or tabs, and a
// slider or a number box takes its arrows, pages and ends (with Shift or
// Alt too, which change its step) and the digits typed into it. Its
// shortcut (Space plays) waits until the focus is elsewhere.
bool taken_by_focus(const ui_kit::Host& host, const ui_kit::Shortcut& s) {
  return !command_key(s) && host.focus_takes_key(s.key, s.shift || s.alt);
}

std::optional<EditorCommand> by_id(const Editor& e, std::string_view id) { return commands::find(id, e.interactive_demos); }

// Slides, slide elements and pictures through the clipboard. Copying and
// pictures need a selected slide; a copied slide pastes at the playhead
// whatever is selected.
void slide_clipboard(Editor& e, ui_kit::Host& host) {
  EditorState& s = *e.project;
  std::optional<std::size_t> index;
  std::uint64_t slide = 0;
  if (s.selected.kind == SelectionKind::Clip) {
    index = s.clips.index_of(s.selected.id);
    if (index && *index < s.project.slices.size() && s.project.slices[*index].is_slide())
      slide = s.project.slices[*index].slide->id;
    else
      index.reset();
  }
  if (index && ui_kit::consume_shortcut(host, ui_kit::Shortcut{false, true, false, false, false, ui_kit::Key::C})) {
    if (s.selected_elements.empty()) {
      if (auto text = edits::copy_slide(s, *index)) {
        host.set_clipboard_text(*text);
        e.toast(ToastLevel::Info, ui_kit::words::in_desktop_words_owned("Copied slide. Ctrl+V pastes it at the playhead"));
      }
    } else if (auto text = edits::copy_slide_elements(s, slide, s.selected_elements)) {
      host.set_clipboard_text(*text);
    }
  }
  if (!ui_kit::consume_shortcut(host, ui_kit::Shortcut{false, true, false, false, false, ui_kit::Key::V})) return;
  if (index && e.clipboard_picture) {
    if (auto picture = e.clipboard_picture()) {
      auto added = edits::paste_clipboard_picture(s, slide, picture->width, picture->height, picture->rgba);
      if (!added) e.toast(ToastLevel::Warning, added.error().to_string());
      return;
    }
  }
  const std::string text = host.clipboard();
  if (unicode::trim(text).starts_with(edits::kSlideMarker)) {
    if (!edits::paste_slide(s, text, s.playhead_ms)) e.toast(ToastLevel::Info, "That slide couldn't be pasted here");
  } else if (index) {
    (void)edits::paste_slide_elements(s, slide, text);
  }
}

// Whether a place of the window lies outside the stage and the timeline.
bool on_a_panel(Editor& e, ui_kit::Ui& ui, Rect r) {
  if (e.fullscreen) return false;
  ui_kit::Host& host = ui.host();
  const EditorLayout l = layout_panels(ui.max_rect(), host.get_or<float>(ui.id(kTimelineId), kTimelineHeight),
                                       host.get_or<float>(ui.id(kInspectorId), kInspectorWidth));
  const Vec2 c = r.center();
  return !l.stage.contains(c) && !l.timeline.contains(c);
}

// The words a command opened for typing (a callout's or a slide's on the
// stage, a new text box), as what tells them apart; their box shows a frame
// or a few later, once the picture under it is drawn.
std::optional<std::array<std::uint64_t, 4>> typing_opened(const Editor& e) {
  if (!e.project) return std::nullopt;
  const EditorState& s = *e.project;
  if (s.stage_text_target) return std::array<std::uint64_t, 4>{1, std::uint64_t(s.stage_text_target->kind), s.stage_text_target->id, 0};
  if (s.typing_request) return std::array<std::uint64_t, 4>{2, s.typing_request->first, s.typing_request->second, 0};
  if (s.stage_slide_slot && !e.playing) {
    const SlideTextSlot& slot = *s.stage_slide_slot;
    return std::array<std::uint64_t, 4>{3, slot.slide_id, std::uint64_t(slot.part), std::uint64_t(slot.row)};
  }
  return std::nullopt;
}

// How long keys wait for a box that does not come before they are let go:
// both this many frames and this many seconds. However slowly frames come,
// the box gets as many of them to show in; however fast they come (held
// keys ask for the next frame at once, and on a busy processor the window
// turns out frames while the preview's worker, the one that brings the
// box, waits its turn), it gets that long.
constexpr std::uint32_t kTypingWaitFrames = 600;
constexpr double kTypingWaitSeconds = 30;

// When the keys began to wait for the box awaited now (input time).
const ui_kit::Id kTypingWaitSince = ui_kit::make_id("editor-typing-wait-since");

// The wait for the words `what`, begun now when it is another's.
Editor::TypingWait& typing_wait_for(Editor& e, ui_kit::Host& host, const std::array<std::uint64_t, 4>& what) {
  if (!e.typing_wait || e.typing_wait->what != what) {
    e.typing_wait = Editor::TypingWait{what, 0, false};
    host.put<double>(kTypingWaitSince, host.time());
  }
  return *e.typing_wait;
}

// The words opened for typing are no longer awaited: their box never
// came, or a press went elsewhere. What was typed for them goes with them,
// this frame's and what waits for the next, never run as a command.
void give_up_typing(Editor::TypingWait& wait, ui_kit::Host& host) {
  host.consume_typing();
  host.drop_held_typing();
  wait.done = true;
}

// Whether the keys of this frame belong to words opened for typing whose box
// has not taken the keyboard yet. A key means what the state it was pressed
// in made it: every key after the one that opened the words is typing until
// the box has taken them, however late it shows. Keys that waited for a box
// that went away without opening are dropped, never run as commands.
bool awaiting_typing(Editor& e, ui_kit::Host& host) {
  const auto what = typing_opened(e);
  if (!what) {
    if (e.typing_wait && !e.typing_wait->done) {
      host.consume_typing();
      host.drop_held_typing();
    }
    e.typing_wait.reset();
    return false;
  }
  Editor::TypingWait& wait = typing_wait_for(e, host, *what);
  if (wait.done) return false;
  if (host.text_field_active() || e.had_text_focus) {
    wait.done = true;
    return false;
  }
  const double waited = host.time() - host.get_or<double>(kTypingWaitSince, host.time());
  if ((++wait.frames > kTypingWaitFrames && waited > kTypingWaitSeconds) || host.primary_pressed()) {
    give_up_typing(wait, host);
    return false;
  }
  return true;
}

// After this frame's commands: words one of them opened get what is left of
// the frame's keys once their box shows.
void hold_keys_for_opened_typing(Editor& e, ui_kit::Host& host) {
  const auto what = typing_opened(e);
  if (!what || host.text_field_active() || e.had_text_focus) return;
  if (!typing_wait_for(e, host, *what).done) host.hold_typing();
}

// X, Delete or Backspace on an effect's block in its lane removes that
// block, selected or not, as X removes the clip the focus is on.
void remove_focused_block(EditorState& s, ui_kit::Host& host, std::vector<EditorCommand>& run) {
  const std::optional<SelectedItem> item = timeline::focused_block(host);
  if (!item) return;
  for (const ui_kit::Key k : {ui_kit::Key::X, ui_kit::Key::Delete, ui_kit::Key::Backspace}) {
    if (!ui_kit::consume_shortcut(host, ui_kit::Shortcut{false, false, false, false, false, k})) continue;
    s.select_item(item->kind, item->id);
    run.push_back(EditorCommand::of(CommandTag::Delete));
    return;
  }
}

// After the frame is drawn: words still open whose box had the keyboard
// and was left out of this frame (the stage's scene did not show it for a
// moment) are awaited again, as a box just opened is, and get the keys it
// did not read, in order, when it shows again. They were typed into it.
const ui_kit::Id kBoxLeftOut = ui_kit::make_id("editor-typing-box-left-out");

void hold_keys_for_a_box_left_out(Editor& e, ui_kit::Host& host) {
  const auto what = typing_opened(e);
  if (!what || host.text_field_editing()) {
    host.forget(kBoxLeftOut);
    return;
  }
  Editor::TypingWait& wait = typing_wait_for(e, host, *what);
  // A field holds the keyboard yet was not drawn, and the note typed on is
  // still the one chosen (the stage shows it): its box was left out.
  const EditorState& s = *e.project;
  const auto chosen = s.selection_list();
  const bool note_still_chosen =
      s.stage_text_target && s.stage_text_target->kind == SelectionKind::Callout &&
      (chosen.empty() || (chosen.size() == 1 && chosen[0].kind == SelectionKind::Callout &&
                          chosen[0].id == s.stage_text_target->id));
  if (host.text_field_active() && wait.done && note_still_chosen) {
    wait = Editor::TypingWait{*what, 0, false};
    host.put<double>(kTypingWaitSince, host.time());
    host.put<bool>(kBoxLeftOut, true);
  }
  const bool* left_out = host.get<bool>(kBoxLeftOut);
  if (!left_out || wait.done || (!host.any_key_left() && host.input().text.empty())) return;
  host.hold_typing();
}

void dispatch_keys(Editor& e, ui_kit::Ui& ui) {
  ui_kit::Host& host = ui.host();
  if (e.palette.entries.empty()) commands::fill_palette(e.palette, e.interactive_demos);
  std::vector<EditorCommand> run;
  // Without a press left this frame no shortcut can run: the commands are
  // not described one by one (most frames of a drag or of playing).
  const bool keys = host.any_key_left();
  // The clip the focus was on last frame counts while it still has it.
  if (e.project && e.project->keyboard_clip && e.project->keyboard_clip->second != host.focused())
    e.project->keyboard_clip.reset();
  if (!e.project) {
    // The home screen: opening, and the menu commands that need no project.
    if (keys && !e.settings_sheet && !e.trash_request) {
      for (EditorCommand c : commands::menu_commands()) {
        using M = MenuCommand;
        if (!(c.is(M::OpenLastProject) || c.is(M::ShortcutsGuide) || c.is(M::EditorSettings) ||
              c.is(M::ToggleAutosave) || c.is(M::OpenHelp) || c.is(M::SendFeedback) || c.is(M::ConnectAgent)))
          continue;
        const CommandInfo info = commands::describe(c);
        if (info.shortcut && ui_kit::consume_shortcut(host, *info.shortcut)) run.push_back(c);
      }
    }
    if (auto open = keys ? by_id(e, "open") : std::nullopt;
        open && ui_kit::consume_shortcut(host, *commands::describe(*open).shortcut))
      run.push_back(*open);
  } else if (!e.part_recording && !e.export_running && !e.agent_batch && !e.palette.open && !e.cleanup_sheet_open &&
             !e.settings_sheet && !e.trash_request && !e.record_part && !e.project->crop_draft && !sheets::any_open(e) &&
             !slide_templates::sheet_open(host) && !lut_studio::is_open(host) &&
             (!takes::record_yourself_open(e) || takes::recording_yourself(e))) {
    EditorState& s = *e.project;
    // Only a text that takes typing holds the shortcuts back: a focus ring
    // on a tile or a button leaves every shortcut working. Words opened for
    // typing hold them back from the press that opened them, before their
    // box shows: what follows is typing.
    const bool awaiting = awaiting_typing(e, host);
    const bool typing = host.text_field_active() || e.had_text_focus || awaiting;
    // With no field to type in, one press a frame runs as a command and the
    // rest wait for the next frame (which comes at once): a press that opens
    // words for typing is read before the keys typed after it.
    if (!typing && keys) host.hold_after_first_press();
    // Typing, an Escape leaves the words: what was pressed after it in the
    // same frame (Escape, then Ctrl+Z at once on a busy machine) is the
    // editor's, read once the field let go.
    if (typing && keys) host.hold_after_key(ui_kit::Key::Escape);
    // Tab out of a text onto a control of a panel, then more typing: those
    // were words meant for a field, and no letter of them may run a
    // one-key command (nor press the control). On the stage or the timeline
    // the keys are the editor's as ever; any other key or a press gives
    // them back everywhere.
    if (const auto ring = host.ring_after_typing(); ring && !typing && on_a_panel(e, ui, *ring)) host.consume_typing();
    if (keys && !typing && s.word_selection) {
      if (auto hide = by_id(e, "hide-from-captions");
          hide && ui_kit::consume_shortcut(host, ui_kit::Shortcut{false, true, false, false, false, ui_kit::Key::Backspace}))
        run.push_back(*hide);
    }
    const bool recording = e.voiceover_recording || takes::recording_yourself(e);
    if (!typing && !recording) {
      slide_elements::keyboard(host, s);
      slide_clipboard(e, host);
    }
    if (keys && !typing && !recording) remove_focused_block(s, host, run);
    // Letters typed over a selection in the transcript are words for it.
    const bool over_words = !typing && transcript_ui::takes_typing(e, host);
    if (keys) {
      for (EditorCommand c : commands::all(e.interactive_demos)) {
        const CommandInfo info = commands::describe(c);
        if (!info.shortcut) continue;
        if (typing && typed_over(c, *info.shortcut)) continue;
        if (over_words && commands::has_plain_shortcut(c)) continue;
        if (recording && !c.is(CommandTag::Play)) continue;
        if (c.is(CommandTag::Delete) && host.text_field_active()) continue;
        if (c.is(CommandTag::Deselect) && e.shortcuts_guide) continue;  // Escape closes the guide
        if (c.is(CommandTag::Deselect) && host.any_popup_open()) continue;  // and an open menu
        if (c.is(CommandTag::Deselect) && (s.slide_preview || s.defaults_preview)) continue;  // Escape cancels the preview
        if (preview_key(s, *info.shortcut)) continue;
        if (taken_by_focus(host, *info.shortcut)) continue;
        if (ui_kit::consume_shortcut(host, *info.shortcut)) run.push_back(c);
      }
    }
    if (auto zoom_in = keys ? by_id(e, "timeline-zoom-in") : std::nullopt;
        zoom_in && ui_kit::consume_shortcut(host, ui_kit::Shortcut{false, true, false, false, false, ui_kit::Key::Equals}))
      run.push_back(*zoom_in);
    if (!typing && ui_kit::consume_shortcut(host, ui_kit::Shortcut{false, false, false, false, false, ui_kit::Key::Delete}))
      run.push_back(EditorCommand::of(CommandTag::Delete));
  }
  // The crop tool takes the arrows, Enter and Escape while it is open.
  if (e.project && e.project->crop_draft && !e.palette.open && !e.settings_sheet && !sheets::any_open(e) &&
      editing::crop_keys(host, *e.project, host.text_field_active() || e.had_text_focus))
    run.push_back(EditorCommand::menu(MenuCommand::CropMode));
  for (EditorCommand c : run) workflow::guard_command(e, host, c);
  // The words typed after a press that opened a box wait for the box.
  hold_keys_for_opened_typing(e, host);
  if (auto chosen = ui_kit::command_palette::show(e.palette, ui)) {
    const auto choice = commands::palette_choice(*chosen, e.interactive_demos);
    if (choice.command) workflow::guard_command(e, host, *choice.command);
    if (choice.setting_row) {
      e.fullscreen = false;
      e.revealed_setting = *choice.setting_row;
    }
  }
}

// A panel that has not landed yet: its frame and name, so the layout shows.
void stand_in_panel(ui_kit::Ui& ui, Rect r, std::string_view name, bool dark) {
  const Color fill = dark ? Color{28, 27, 26, 255} : Color{255, 253, 250, 255};
  const Color line = dark ? Color{52, 50, 48, 255} : Color{226, 222, 216, 255};
  const Color text = dark ? Color{110, 106, 101, 255} : Color{150, 145, 139, 255};
  ui.fill_rect(r, 0, fill);
  ui.stroke_rect(r, 0, 1, line);
  const Vec2 size = ui.measure_text(name, 13);
  ui.text({(r.min.x + r.max.x - size.x) / 2, (r.min.y + r.max.y - size.y) / 2}, name, 13, text);
}

// A panel's body, or its name while no body is set.
void draw_panel(Editor& e, ui_kit::Ui& ui, Rect r, std::string_view name, const PanelBody& body) {
  if (r.width() <= 0 || r.height() <= 0) return;
  ui_kit::Ui inner = ui.child(r);
  inner.set_clip(r);
  if (body) return body(e, inner);
  stand_in_panel(inner, r, name, ui.dark());
}

// The inner edge of a resizable panel: dragging it moves the edge within
// the panel's limits. `horizontal`: the edge is a line across (the timeline).
float resize_edge(ui_kit::Ui& ui, std::string_view id, Rect edge, float size, float lo, float hi, bool horizontal) {
  const ui_kit::Response r = ui.interact(edge, ui.id(id), ui_kit::Sense::Drag);
  if (r.hovered || r.held) ui.host().request_cursor(horizontal ? ui_kit::CursorShape::ResizeRow : ui_kit::CursorShape::ResizeColumn);
  if (r.dragged) size -= horizontal ? r.drag_delta.y : r.drag_delta.x;
  return std::clamp(size, lo, hi);
}

void draw_layout(Editor& e, ui_kit::Ui& ui) {
  const Rect all = ui.max_rect();
  if (!e.project) {
    if (e.panels.home) draw_panel(e, ui, all, "Home", e.panels.home);
    else home::draw_editor_home(e, ui);
    return;
  }
  if (e.fullscreen) {
    if (e.panels.stage) draw_panel(e, ui, all, "Stage", e.panels.stage);
    else stage::show(e, ui, all);
    return;
  }
  ui_kit::Host& host = ui.host();
  float& timeline = host.get_or<float>(ui.id(kTimelineId), kTimelineHeight);
  float& inspector = host.get_or<float>(ui.id(kInspectorId), kInspectorWidth);
  EditorLayout l = layout_panels(all, timeline, inspector);
  constexpr float kGrip = 3;
  timeline = resize_edge(ui, "ed-timeline-edge", {{all.min.x, l.timeline.min.y - kGrip}, {all.max.x, l.timeline.min.y + kGrip}},
                         timeline, kTimelineMin, kTimelineMax, true);
  inspector = resize_edge(ui, "ed-inspector-edge",
                          {{l.inspector.min.x - kGrip, l.inspector.min.y}, {l.inspector.min.x + kGrip, l.inspector.max.y}},
                          inspector, kInspectorMin, kInspectorMax, false);
  l = layout_panels(all, timeline, inspector);
  draw_panel(e, ui, l.top, e.project->name(), e.panels.top_bar ? e.panels.top_bar : PanelBody(frame::top_bar));
  draw_panel(e, ui, l.timeline, "Timeline", e.panels.timeline ? e.panels.timeline : PanelBody(timeline::show));
  draw_panel(e, ui, l.inspector, "Inspector", e.panels.inspector ? e.panels.inspector : PanelBody(inspector::show));
  if (e.panels.stage) draw_panel(e, ui, l.stage, "Stage", e.panels.stage);
  else stage::show(e, ui, l.stage);
}

// Painted window controls: three grey circles at the top left.
void draw_window_controls(const Editor& e, ui_kit::Ui& ui) {
  if (!e.options.own_window_controls || !e.options.painted_controls_state) return;
  const Rect r = ui.max_rect();
  for (float x : {20.0f, 40.0f, 60.0f}) {
    const Vec2 c{r.min.x + x, r.min.y + 26};
    ui.circle(c, 6, Color{0x3A, 0x3A, 0x3A, 255}, 0.5f, Color{0, 0, 0, 0x5A});
  }
}

void collect_job_notices(Editor& e, ui_kit::Host& host) {
  // The file jobs' answers first: their notices are what the list shows.
  if (e.file_jobs) e.file_jobs->answer_ready();
  std::vector<JobHandle> running;
  for (JobHandle& job : e.jobs) {
    auto notice = job.poll();
    if (!notice) {
      running.push_back(std::move(job));
      continue;
    }
    if (notice->kind == JobNotice::Kind::Other) continue;
    e.toast(static_cast<ToastLevel>(std::clamp<std::uint8_t>(notice->level, 1, 4)), notice->title, notice->detail,
            notice->seconds);
    if (notice->kind != JobNotice::Kind::Plain && notice->file && e.prefs_loaded)
      home::reveal_in_explorer(*notice->file);
  }
  e.jobs = std::move(running);
  (void)host;
}

}  // namespace

void editor_logic(Editor& editor, ui_kit::Host& host) {
  // While a part records the frame keeps drawing so its panel stays live.
  takes::poll_take(editor, host);
  if (editor.part_recording && editor.take_recorder) host.request_repaint_after(0.1);
}

void draw_editor(Editor& e, ui_kit::Ui& ui, const WindowFrame& window) {
  const auto frame_start = std::chrono::steady_clock::now();
  ui_kit::ActivityScope activity("drawing the editor");
  ui_kit::Host& host = ui.host();
  e.files_hovering = window.files_hovering;

  frame::host_bodies(e);
  if (!e.ui_installed) {
    // The program's window has the kit installed already; a host of the
    // editor's own gets it here, once.
    if (!ui_kit::theme_installed(host)) ui_kit::install(host);
    if (!e.project) home::prepare_fonts(host);  // the home screen shows first
    e.ui_installed = true;
  }
  ui_kit::paint_window_background(ui);
  session::take_opened_projects(e);

  if (e.project) {
    // Slide pictures (the slide picker's tiles, the saved slides) wait for
    // their drawing context, whose fonts take a while to load: it is made
    // as soon as a project shows, before the person first asks for one.
    slide_pictures::prepare_card_context();
    e.project->poll_background_work(e.wake);
    open_gesture_group(e, host);
    e.revision_at_frame_start = e.project->edit_revision;
  } else {
    e.buttons_held_before = host.any_button_held();
  }

  frame::poll_file_choice(e, host);                           // step 4
  frame::poll_import(e, ui);                                   // step 5
  frame::show_agent_batch(e, ui);
  frame::poll_deck_import(e, ui);
  slide_frame::poll_capture(e, host);
  frame::handle_drops(e, host, host.input().dropped_files);  // step 6
  gui_memory::remove_drop_area(host);  // the slide canvas drawn below registers it again
  dispatch_keys(e, ui);
  frame::run_playback_clock(e, host, host.dt());
  draw_layout(e, ui);
  sheets::show_editor_sheets(e, ui);  // the frame's own sheets, over the panels
  slide_templates::sheet(e, ui);
  takes::show_record_part(e, ui);
  frame::show_record_yourself(e, ui);
  narration_ui::show_narration_writer(e, ui);
  cleanup_ui::show(e, ui);
  lut_studio::show(e, ui);
  if (e.project) takes_ui::camera_switch_menu(e, ui);
  frame::deck_import_pill(e, ui);
  agent_strip::show_in_editor(e, ui);

  // Step 12: the default zoom level follows the preferences.
  if (e.project) e.project->set_default_zoom_level(e.prefs.default_zoom_level);

  settings_sheet::show_in_editor(e, ui);  // step 13
  collect_job_notices(e, host);
  frame::save_preferences(e, host, tracked_bounds(window));
  frame::show_shortcuts_guide(e, ui);
  recording_overlay::draw(e, ui);
  if (e.shortcuts_guide && host.consume_key(ui_kit::Key::Escape)) e.shortcuts_guide = false;

  frame::apply_effects(e, host);
  if (auto click = ui_kit::feedback::show_toasts(ui)) frame::answer_toast_click(e, host, *click);
  frame::apply_effects(e, host);

  close_gesture_group(e, host);
  frame::autosave(e, host);
  frame::give_back_heap_at_rest(e, host);
  hold_keys_for_a_box_left_out(e, host);
  e.had_text_focus = host.text_field_editing();
  draw_window_controls(e, ui);
  e.stats->record(frame_start, e.stage ? e.stage->last_preview_ms : 0.0, e.playing || e.shuttle_speed != 0);
  // Frames keep coming while the statistics are on, so the numbers move.
  if (e.stats->enabled()) host.request_repaint_after(0.25);
}

std::optional<editor::WindowBounds> tracked_bounds(const WindowFrame& window) {
  if (!window.outer) return std::nullopt;
  editor::WindowBounds b = *window.outer;
  // A maximised window tells the bounds it had before, inner size included.
  if (window.inner && !b.maximized) {
    b.width = window.inner->x;
    b.height = window.inner->y;
  }
  return b;
}

EditorLayout layout_panels(Rect all, float timeline_height, float inspector_width) {
  const float timeline = std::clamp(timeline_height, kTimelineMin, kTimelineMax);
  const float inspector = std::clamp(inspector_width, kInspectorMin, kInspectorMax);
  EditorLayout l;
  l.top = {all.min, {all.max.x, std::min(all.max.y, all.min.y + kTopBarHeight)}};
  l.timeline = {{all.min.x, std::max(l.top.max.y, all.max.y - timeline)}, all.max};
  l.inspector = {{std::max(all.min.x, all.max.x - inspector), l.top.max.y}, {all.max.x, l.timeline.min.y}};
  l.stage = {{all.min.x, l.top.max.y}, {l.inspector.min.x, l.timeline.min.y}};
  return l;
}

void finish_typing(Editor& e, ui_kit::Host& host) {
  if (e.project) slide_elements::commit_left_behind(host, *e.project, true);
}

void editor_on_exit(Editor& e) {
  // The window as it was last seen, even when it changed (was maximised,
  // say) moments before the quit: the next start opens it so.
  if (e.prefs_loaded && e.window_seen) e.prefs.window = e.window_seen;
  (void)e.prefs.save_if_changed();
  // An open chooser is closed; its thread ends soon after.
  const bool saving_as = e.save_dialog_open;
  e.file_choice.reset();
  choosers::close_all();
  e.save_dialog_open = saving_as;
  // A write the writer finished since the last frame is taken in first: the
  // edits it holds are on disk, and writing them again would make the quit
  // wait for the disk a second time.
  session::take_written_saves(e);
  if (e.project && e.project->dirty && e.project->folder && !e.save_dialog_open) {
    // Through the writer, after the saves on their way.
    const auto said = [](const Status& st) {
      if (!st) log::line("editor", "saving on exit failed: " + st.error().to_string());
    };
    if (auto st = session::save_in_place(e, {}, said); st && !*st) said(*st);
  }
  // The quit keeps the person's edits, those of projects closed while their
  // writes were still under way too: it waits for every write (as long as
  // the saves asked for).
  session::finish_every_write();
  if (!e.project) return;
  if (e.save_dialog_open && e.project->dirty) return;
  session::take_written_saves(e);
  // Once what is on disk is what the person keeps, the takes recorded in this
  // session that it does not use go.
  if (!e.project->dirty) e.project->discard_session_recordings();
}

void stop_drawing_workers(ui_kit::Host& host) {
  home::stop_editor_home(host);
  inspector::stop_gallery(host);
}

Color editor_clear_color(bool dark) { return dark ? Color{18, 18, 18, 255} : Color{247, 245, 242, 255}; }

}  // namespace palvoro::ui
