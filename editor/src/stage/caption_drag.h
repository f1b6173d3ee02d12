#pragma once
// Caption dragging on the stage: the caption block showing at the playhead
// is outlined on the preview and can be dragged anywhere in the frame (its
// free position snaps to the edges and the centre); a double-click puts the
// captions back at bottom centre.

#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "compositor/src/overlays/captions.h"
#include "compositor/src/scene/scene.h"
#include "editor/src/session/editor.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::caption_drag {

// Where the drag began: the block (output pixels) and its position then.
struct CaptionDrag {
  float x = 0, y = 0, w = 0, h = 0;
  std::array<float, 2> start{0.5f, 1.0f};
};

// The free position, else the preset's: (0.5, 1) bottom, (0.5, 0) top.
std::array<float, 2> current_position(const CaptionStyle& style);

// The position after a drag of `delta` output pixels from `start` for a
// block of w × h in a W × H frame: within 0..1, and within 0.03 of 0, 0.5
// or 1 snapped there.
std::array<float, 2> dragged_position(std::array<float, 2> start, std::array<float, 2> delta, float W, float H,
                                      float w, float h, float margin);

// The process's caption layout fonts, made once on the "caption-fonts"
// thread; none (and the thread started) until they are ready. The renderer
// is used under the returned lock.
struct LockedFonts {
  std::unique_lock<std::mutex> lock;
  CaptionRenderer* renderer = nullptr;
};
std::optional<LockedFonts> caption_fonts();
// Starts the fonts when needed and waits up to `timeout` for them.
bool wait_for_caption_fonts(std::chrono::milliseconds timeout);

// The block's rectangle on the preview in this frame (points), kept for the
// views drawn over the stage; none while no caption shows.
std::optional<ui_kit::Rect> caption_rect(ui_kit::Host& host);

// The tool for one frame. `press`: where the current press began.
void show(ui_kit::Ui& ui, EditorState& editor, const Scene& scene, ui_kit::Rect frame,
          std::optional<ui_kit::Vec2> press, std::vector<EditorEffect>& out);

}  // namespace palvoro::caption_drag
