// The main menu in the application: the state its rules read, the popup
// request, and the keys that open it or run its items.

#include "app/src/app/app.h"
#include "app/src/native/host.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::app {

main_menu::MainMenuState App::menu_state() const {
  main_menu::MainMenuState st;
  const bool idle = std::holds_alternative<rec::Idle>(recording_);
  st.recording =
      std::holds_alternative<rec::CountingDown>(recording_) || std::holds_alternative<rec::Recording>(recording_);
  st.idle = idle && !quit_request_;
  st.main_window_shown = screen_.kind != ScreenKind::Hidden;
  st.editor_shown = screen_.kind == ScreenKind::Editor && editor_ && editor_->folder().has_value();
  st.editor_busy = leave_.has_value();
  if (editor_ && editor_->state()) {
    const EditorState& es = *editor_->state();
    if (const std::string* label = es.journal.head_label()) {
      st.can_undo = true;
      if (!label->empty()) st.undo_label = *label;
    }
    if (!es.journal.redo.empty()) {
      st.can_redo = true;
      if (!es.journal.redo.back().label.empty()) st.redo_label = es.journal.redo.back().label;
    }
    st.editor_condition = !es.selection_list().empty();
  }
  st.can_save = editor_ && editor_->has_unsaved_changes();
  st.has_project = (editor_ && editor_->folder()) || !settings_.recent.empty();
  st.speaker_notes = shown_speaker_notes_.effective(settings_.speaker_notes);
  st.highlight_area = shown_highlight_area_.effective(settings_.highlight_area);
  st.control_bar = shown_recording_widget_.effective(settings_.recording_widget);
  st.rich_edit_focused = host_.text_field_active();
  const UpdateShown update = update_shown();
  st.update_check_shown = update.present;
  st.update_check_enabled = update.idle;
  st.update_version = update.ready_version;
  return st;
}

void App::show_main_menu(std::optional<main_menu::Anchor> anchor) {
  if (menus_record_shortcut_ != settings_.stop_shortcut) {
    menus_record_shortcut_ = settings_.stop_shortcut;
    menus_ = menus::build(settings_.stop_shortcut);
  }
  std::vector<main_menu::RecentPath> recent;
  for (const fs::path& p : settings_.recent) recent.push_back({p.string(), 0});
  main_menu::request(menus_, std::move(recent), menu_state(), anchor);
  host::post(host::kMainMenu);
}

void App::route_menu_keys() {
  const ui_kit::FrameInput& in = host_.input();
  if (screen_.kind == ScreenKind::Hidden) return;
  bool open = false;
  std::optional<main_menu::MainMenuState> state;
  for (const ui_kit::KeyPress& k : in.keys) {
    const bool no_modifier = !k.ctrl && !k.command && !k.alt && !k.shift;
    if (k.key == ui_kit::Key::F10 && no_modifier) {
      if (host_.consume_key_if([](const ui_kit::KeyPress& p) {
            return p.key == ui_kit::Key::F10 && !p.ctrl && !p.command && !p.alt && !p.shift;
          }))
        open = true;
      continue;
    }
    if (!(k.ctrl || k.command)) continue;
    const auto text = menus::key_text(k.key);
    if (!text) continue;
    // Ctrl+Shift+N is the editor's own while it takes commands; elsewhere
    // the menu's New Blank Project answers it.
    const bool wanted =
        k.shift ? !k.alt && *text == "n" && screen_.kind != ScreenKind::Editor
                : (!k.alt && (*text == "," || *text == "m" || *text == "q" || *text == "w" || *text == "p")) ||
                      *text == "h";
    if (!wanted) continue;
    if (!state) state = menu_state();
    const auto command = main_menu::find_shortcut(menus_, *state, *text, k.alt, k.shift);
    if (!command) continue;
    const ui_kit::KeyPress press = k;
    if (!host_.consume_key_if([&](const ui_kit::KeyPress& p) {
          return p.key == press.key && p.ctrl == press.ctrl && p.command == press.command && p.alt == press.alt &&
                 p.shift == press.shift;
        }))
      continue;
    // Actions go through the application's own channel (a test's private
    // one too); the rest act on the window at once.
    if (const auto* a = std::get_if<Action>(&*command); a && options_.channel) options_.channel->post(*a);
    else main_menu::run_command(*command);
  }
  menus::KeyRouter::Frame f;
  f.time = in.time;
  f.alt_held = in.alt_held;
  f.ctrl_held = in.ctrl_held;
  f.shift_held = in.shift_held;
  f.focused = !in.alt_held || window_.in_front();
  f.other_input = !in.keys.empty() || !in.text.empty() || in.primary_down || in.secondary_down || in.middle_down;
  if (menu_keys_.alt_tap(f)) open = true;
  if (open) show_main_menu(std::nullopt);
}

}  // namespace palvoro::app
