#pragma once
// The camera bubble: a small floating preview of the person's camera while
// they record, mirrored, kept out of the recording. Dragged anywhere, it
// snaps to the nearest work-area edge or centre when let go.

#include <memory>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/src/capture/geometry.h"
#include "app/src/native/canvas.h"
#include "app/src/native/displays.h"
#include "app/src/native/panel.h"

namespace palvoro::camera_bubble {

using settings::BubbleShape;

struct ShapeSize {
  double width, height, radius;
};
ShapeSize size_of(BubbleShape shape);

struct BubbleView {
  BubbleShape shape = BubbleShape::circle;
};

class BubblePanelView : public PanelView {
 public:
  explicit BubblePanelView(std::shared_ptr<BubbleView> state) : state_(std::move(state)) {}
  void draw(Frame& frame) override;
  bool can_drag_window() const override { return true; }
  void on_window_dragged(ViewResponse& response) override;

 private:
  std::shared_ptr<BubbleView> state_;
};

struct Bubble {
  PanelWindow<BubbleView> window;
  std::shared_ptr<void> preview;  // the live camera picture; none when it could not start
};

// Starts the camera picture in the bubble's canvas; the program sets it to
// the camera preview. None when it cannot start.
using PreviewStarter = std::function<std::shared_ptr<void>(const std::optional<std::string>& camera_id,
                                                           const std::shared_ptr<Canvas>& canvas, const Rect& picture,
                                                           double radius)>;
void set_preview_starter(PreviewStarter starter);

// The origin on the display: the saved one when the whole bubble lies in
// the work area (1 point of tolerance), else 24 points in from its
// bottom-left corner; then clear of `keep_clear`.
capture::Point initial_origin(const Display& display, std::span<const Display> all,
                              std::optional<capture::Point> saved, BubbleShape shape,
                              const std::optional<Rect>& keep_clear);

Bubble open(const Display& display, std::optional<capture::Point> saved_origin,
            const std::optional<std::string>& camera_id, BubbleShape shape, const std::optional<Rect>& keep_clear);
void show(const Bubble& bubble);
void hold(const std::shared_ptr<Panel>& panel);
std::shared_ptr<Panel> current();
// The end of a drag: snap into the work area under the pointer, slide there,
// post where it went.
void finish_drag();

}  // namespace palvoro::camera_bubble
