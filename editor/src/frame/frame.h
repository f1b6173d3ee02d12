#pragma once
// The editor's per-frame entry points, called by the application once per
// frame each: `editor_logic` from its work step, `draw_editor` from its
// drawing step. The frame runs its steps in one fixed order (see frame.cpp).

#include <chrono>
#include <string_view>
#include <optional>

#include "editor/src/session/editor.h"

namespace palvoro::ui {

// What the window tells the frame.
struct WindowFrame {
  std::optional<editor::WindowBounds> outer;  // the window's outer rectangle, when known
  bool gpu = false;                           // a GPU render state exists (the preview can start)
  std::optional<ui_kit::Vec2> inner;          // its client area's size, when known
  bool files_hovering = false;                // files are dragged over the window
};

void editor_logic(Editor& editor, ui_kit::Host& host);
void draw_editor(Editor& editor, ui_kit::Ui& ui, const WindowFrame& window);
// Saves the editor preferences; saves a changed project unless a save
// dialog is open.
void editor_on_exit(Editor& editor);
// Ends and waits for the threads that draw behind the window and that the
// kit host keeps beyond the editor (the editor home's thumbnails, the
// background gallery): at the quit, before anything they draw with goes.
void stop_drawing_workers(ui_kit::Host& host);
// Writes words still being typed on a slide into the project, so that a
// project about to close or be saved holds everything typed.
void finish_typing(Editor& editor, ui_kit::Host& host);
ui_kit::Color editor_clear_color(bool dark);

// Panel sizes of the editor layout, in points: the top bar is fixed, the
// timeline and the inspector are resized by dragging their inner edge
// within their limits (kept in the kit's memory under their panel ids).
inline constexpr float kTopBarHeight = 52;
inline constexpr float kTimelineHeight = 300;
inline constexpr float kTimelineMin = 168;
inline constexpr float kTimelineMax = 640;
inline constexpr float kInspectorWidth = 412;
inline constexpr float kInspectorMin = 352;
inline constexpr float kInspectorMax = 560;
inline constexpr std::string_view kTopBarId = "ed-topbar";
inline constexpr std::string_view kTimelineId = "ed-timeline";
inline constexpr std::string_view kInspectorId = "ed-inspector";

// The bounds the window tracking remembers: the outer rectangle's corner
// and the client area's size (the outer size where that is all there is);
// for a maximised window the bounds it had before, as the window told them.
std::optional<editor::WindowBounds> tracked_bounds(const WindowFrame& window);

// Where the four panels of one frame lie.
struct EditorLayout {
  ui_kit::Rect top, timeline, inspector, stage;
};
// The panels in `all` for the stored timeline height and inspector width
// (clamped to their limits; the stage takes what is left).
EditorLayout layout_panels(ui_kit::Rect all, float timeline_height, float inspector_width);


}  // namespace palvoro::ui
