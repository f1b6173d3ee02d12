#pragma once
// The main window's shape while the editor shows: its minimum size, and the
// editor's saved bounds put back the first time the editor opens (not on
// every return to it), maximised again when it was left maximised. A window
// left maximised shows maximised from the first screen on, whichever it is.

#include <functional>
#include <string_view>

#include "editor/src/session/editor_prefs.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::editor_chrome {

// What the window lets the editor change.
class WindowChrome {
 public:
  virtual ~WindowChrome() = default;
  virtual void set_min_inner_size(float width, float height) = 0;
  virtual void move_outer_to(float x, float y) = 0;
  virtual void set_inner_size(float width, float height) = 0;
  // Asks the window manager to maximise the window.
  virtual void maximize() = 0;
};

// Where the host keeps whether the chrome is applied and the bounds restored.
inline constexpr std::string_view kMemoryKey = "hbrs-editor-chrome";

inline constexpr float kEditorMinWidth = 1080;
inline constexpr float kEditorMinHeight = 680;

// What the window shows in this frame.
enum class Showing { Nothing, OtherScreen, Editor };

// Called every frame with what the window shows and the home screen's
// minimum inner size (560 by 420). Changes the window only when the window
// first shows and when the editor's state changed since the last call.
// `load` is called once, when the window first shows.
void apply(ui_kit::Host& host, WindowChrome& window, Showing showing, float home_min_width, float home_min_height,
           const std::function<editor::EditorPrefsHandle()>& load = editor::EditorPrefsHandle::load);

}  // namespace palvoro::editor_chrome
