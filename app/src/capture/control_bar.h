#pragma once
// The control bar: the small floating bar that shows the recording time and
// pauses, restarts, marks, discards or stops a recording. The program feeds
// it through the commands below; it answers only with actions.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/src/capture/control_bar_state.h"
#include "app/src/capture/geometry.h"
#include "app/src/native/canvas.h"
#include "app/src/native/displays.h"
#include "app/src/native/panel.h"

namespace palvoro::control_bar {

class ControlBarView : public PanelView {
 public:
  explicit ControlBarView(std::shared_ptr<ControlBarState> state) : state_(std::move(state)) {}
  void draw(Frame& frame) override;
  void on_command(std::uint32_t zone, ViewResponse& response) override;
  bool on_key(const KeyEvent& event, ViewResponse& response) override;
  bool can_drag_window() const override { return true; }
  void on_window_dragged(ViewResponse& response) override;

 private:
  std::shared_ptr<ControlBarState> state_;
};

// The bar's frame on a display: centred 28 points above the work area's
// bottom, or the saved origin when the whole bar lies in the work area; then
// clear of `keep_clear`.
Rect initial_frame(const Display& display, std::span<const Display> all, std::optional<capture::Point> saved_origin,
                   const std::optional<Rect>& keep_clear);

// Creates the bar (not shown) and remembers it for the end of a drag.
PanelWindow<ControlBarState> open(const Display& display, std::optional<capture::Point> saved_origin,
                                  const std::optional<Rect>& keep_clear);

// Paints the bar for `state` at `now` (the view's draw; the benchmark calls
// it directly).
void paint(Frame& frame, ControlBarState& state, Clock::time_point now);

// The end of a drag: snaps the remembered bar into its display's work area,
// slides it there and posts where it went.
void finish_drag();

// ---- commands
struct Labels {
  std::string stop;
  std::optional<std::string> pause;
  std::optional<std::string> marker;
  std::optional<std::string> discard;
};
void configure(const PanelWindow<ControlBarState>& w, Labels labels, bool has_level,
               std::optional<std::string> notice);
void show_notice(const PanelWindow<ControlBarState>& w, std::string text);
void set_paused(const PanelWindow<ControlBarState>& w, bool paused);
void begin(const PanelWindow<ControlBarState>& w, std::function<float()> level_source);
void begin_paused(const PanelWindow<ControlBarState>& w, std::function<float()> level_source);
void reset(const PanelWindow<ControlBarState>& w);
void set_progress(const PanelWindow<ControlBarState>& w, double elapsed, std::uint64_t markers, bool marker_added);
void ask_discard(const PanelWindow<ControlBarState>& w);

}  // namespace palvoro::control_bar
