#include "editor/src/presets_menu/presets_menu.h"

#include "editor/src/choosers/dialogs.h"
#include "editor/src/frame/editor.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/edits/previews.h"

namespace palvoro::presets_menu {

namespace fs = std::filesystem;

namespace {

// The look preview taken off the project; the stage draws the working look
// again.
void clear_look_preview(EditorState* editor) {
  if (!editor || !editor->preview_style) return;
  editor->preview_style.reset();
  ++editor->edit_revision;
}

const PresetEntry* selected_entry(const PresetsMenuState& state) {
  for (const PresetEntry& p : state.presets)
    if (p.selected) return &p;
  return nullptr;
}

}  // namespace

std::optional<fs::path> find_folder(PresetsMenuState& state) {
  if (!state.folder) state.folder = presets::presets_folder();
  return state.folder;
}

void reread_list(PresetsMenuState& state) {
  state.presets.clear();
  state.preview_cache.clear();
  state.loaded = true;
  const auto folder = find_folder(state);
  if (!folder) return;
  auto listed = presets::list(*folder);
  if (!listed) return;  // an unreadable folder lists nothing
  for (const PresetSummary& s : *listed) state.presets.push_back({s.name, s.folder, s.is_default, s.is_last_used});
}

void begin_save_preset(PresetsMenuState& state) {
  const PresetEntry* selected = selected_entry(state);
  state.save_name = selected ? selected->name : "My style";
  state.save_sheet_open = true;
  state.error.reset();
}

bool begin_rename(PresetsMenuState& state) {
  if (!state.loaded) reread_list(state);
  const PresetEntry* selected = selected_entry(state);
  if (!selected) return false;
  state.rename = std::pair{selected->name, selected->name};
  state.rename_sheet_open = true;
  state.error.reset();
  return true;
}

void choose_preset_file(PresetsMenuState& state, choosers::Waker waker) {
  // One chooser at a time: a second ask while it is open changes nothing.
  if (state.package_chooser) return;
  state.package_chooser = dialogs::choose_folder(std::move(waker), "Import a Palvoro preset", find_folder(state));
}

void poll_chooser(PresetsMenuState& state, Toasts& toasts) {
  if (!state.package_chooser) return;
  auto answer = state.package_chooser->poll();
  if (!answer) return;
  state.package_chooser.reset();
  if (auto chosen = PendingChooser::first(*answer)) import_preset(state, *chosen, toasts);
}

void import_preset(PresetsMenuState& state, const fs::path& source, Toasts& toasts) {
  if (const auto folder = find_folder(state)) {
    std::error_code ec;
    fs::create_directories(*folder, ec);  // the first preset a person adds makes the folder
    auto imported = presets::import(*folder, source);
    if (!imported) {
      ui_kit::feedback::Toast t(ui_kit::feedback::Tone::Danger, "Couldn\u2019t import that preset");
      t.detail = imported.error().to_string();
      t.duration = 8.0;
      toasts.push_back(std::move(t));
    } else {
      ui_kit::feedback::Toast t(ui_kit::feedback::Tone::Success, "Imported \u201c" + imported->name + "\u201d");
      t.duration = 4.5;
      toasts.push_back(std::move(t));
    }
  }
  reread_list(state);
}

void preview(PresetsMenuState& state, const std::optional<std::string>& name, EditorState* editor) {
  if (!name) {
    if (!state.previewed) return;
    state.previewed.reset();
    clear_look_preview(editor);
    return;
  }
  if (state.previewed == name) return;
  state.previewed = name;
  const LoadedPreset* preset = nullptr;
  if (auto cached = state.preview_cache.find(*name); cached != state.preview_cache.end()) {
    preset = &cached->second;
  } else if (const auto folder = find_folder(state)) {
    if (auto loaded = presets::load_named(*folder, *name))
      preset = &state.preview_cache.insert_or_assign(*name, std::move(*loaded)).first->second;
  }
  // A preset that cannot be had shows no preview, without a word.
  if (!preset || !editor || !edits::preview_preset(*editor, *preset)) clear_look_preview(editor);
}

PresetsMenuState& state_of(Editor& editor) {
  if (!editor.presets_menu) editor.presets_menu = std::make_shared<PresetsMenuState>();
  return *editor.presets_menu;
}

void poll(Editor& editor, ui_kit::Host& host) {
  if (!editor.presets_menu) return;
  Toasts toasts;
  poll_chooser(*editor.presets_menu, toasts);
  for (ui_kit::feedback::Toast& t : toasts) ui_kit::feedback::push_toast(host, std::move(t));
}

void import_dropped(Editor& editor, ui_kit::Host& host, const fs::path& source) {
  Toasts toasts;
  import_preset(state_of(editor), source, toasts);
  for (ui_kit::feedback::Toast& t : toasts) ui_kit::feedback::push_toast(host, std::move(t));
}

}  // namespace palvoro::presets_menu
