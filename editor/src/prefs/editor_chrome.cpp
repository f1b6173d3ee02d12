#include "editor/src/prefs/editor_chrome.h"

#include <algorithm>

namespace palvoro::editor_chrome {

namespace {
struct ChromeState {
  bool applied = false;
  bool restored = false;
};
}  // namespace

void apply(ui_kit::Host& host, WindowChrome& window, bool editor_open, float home_min_width, float home_min_height,
           const std::function<editor::EditorPrefsHandle()>& load) {
  const ui_kit::Id id = ui_kit::make_id(kMemoryKey);
  ChromeState state = host.get_or<ChromeState>(id, ChromeState{});
  if (state.applied == editor_open) return;
  if (editor_open) {
    window.set_min_inner_size(kEditorMinWidth, kEditorMinHeight);
    if (!state.restored) {
      state.restored = true;
      const editor::EditorPrefsHandle prefs = load ? load() : editor::EditorPrefsHandle{};
      if (prefs.window) {
        window.move_outer_to(prefs.window->x, prefs.window->y);
        // A file written under other limits never makes the window smaller
        // than the editor can lay out.
        window.set_inner_size(std::max(prefs.window->width, kEditorMinWidth),
                              std::max(prefs.window->height, kEditorMinHeight));
        // The bounds above are where it goes when the person restores it.
        if (prefs.window->maximized) window.maximize();
      }
    }
  } else {
    window.set_min_inner_size(home_min_width, home_min_height);
  }
  state.applied = editor_open;
  host.put(id, state);
}

}  // namespace palvoro::editor_chrome
