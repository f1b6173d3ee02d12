#include "editor/src/prefs/editor_chrome.h"

#include <algorithm>
#include <optional>

namespace palvoro::editor_chrome {

namespace {
struct ChromeState {
  bool applied = false;   // the editor's minimum holds
  bool shown = false;     // the window has shown a screen
  bool restored = false;  // the saved bounds were put back
  std::optional<editor::WindowBounds> saved;
};

// Puts the window at the saved bounds, then maximises it over them when it
// was left maximised: those bounds are where restoring it takes it.
void put_back(WindowChrome& window, const editor::WindowBounds& saved) {
  window.move_outer_to(saved.x, saved.y);
  // A file written under other limits never makes the window smaller than
  // the editor can lay out.
  window.set_inner_size(std::max(saved.width, kEditorMinWidth), std::max(saved.height, kEditorMinHeight));
  if (saved.maximized) window.maximize();
}
}  // namespace

void apply(ui_kit::Host& host, WindowChrome& window, Showing showing, float home_min_width, float home_min_height,
           const std::function<editor::EditorPrefsHandle()>& load) {
  const ui_kit::Id id = ui_kit::make_id(kMemoryKey);
  ChromeState state = host.get_or<ChromeState>(id, ChromeState{});
  const bool editor_open = showing == Showing::Editor;
  const bool first_shown = !state.shown && showing != Showing::Nothing;
  if (!first_shown && state.applied == editor_open) return;
  if (first_shown) {
    state.shown = true;
    state.saved = load ? load().window : std::nullopt;
    // Another screen keeps the window where it opened, unless it was left
    // maximised: it shows maximised over the editor's bounds, which the
    // editor then finds in place.
    if (!editor_open && state.saved && state.saved->maximized) {
      put_back(window, *state.saved);
      state.restored = true;
    }
  }
  if (editor_open && !state.applied) {
    window.set_min_inner_size(kEditorMinWidth, kEditorMinHeight);
    if (!state.restored && state.saved) put_back(window, *state.saved);
    state.restored = true;
  } else if (!editor_open && state.applied) {
    window.set_min_inner_size(home_min_width, home_min_height);
  }
  state.applied = editor_open;
  host.put(id, state);
}

}  // namespace palvoro::editor_chrome
