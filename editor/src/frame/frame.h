#pragma once
// The editor's per-frame entry points, called by the application once per
// frame each: `editor_logic` from its work step, `draw_editor` from its
// drawing step. The frame runs its steps in one fixed order (see frame.cpp).

#include <chrono>
#include <optional>

#include "editor/src/frame/editor.h"

namespace palvoro::ui {

// What the window tells the frame.
struct WindowFrame {
  std::optional<editor::WindowBounds> outer;  // the window's outer rectangle, when known
  bool gpu = false;                           // a GPU render state exists (the preview can start)
};

void editor_logic(Editor& editor, ui_kit::Host& host);
void draw_editor(Editor& editor, ui_kit::Ui& ui, const WindowFrame& window);
// Saves the editor preferences; saves a changed project unless a save
// dialog is open.
void editor_on_exit(Editor& editor);
ui_kit::Color editor_clear_color(bool dark);

// Panel sizes of the editor layout, in points.
inline constexpr float kTopBarHeight = 52;
inline constexpr float kInspectorWidth = 340;
inline constexpr float kTimelineHeight = 260;

}  // namespace palvoro::ui
