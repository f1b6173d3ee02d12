#pragma once
// The quick-export panel: the small corner panel shown when a recording is
// ready, offering "Save MP4", "Copy" and "Edit", then the progress of the
// export and its outcome. It stays until the person closes it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/src/native/actions.h"
#include "app/src/native/canvas.h"
#include "app/src/native/displays.h"
#include "app/src/native/panel.h"

namespace palvoro::quick_export {

inline constexpr double kPanelWidth = 348;
inline constexpr double kPanelHeight = 128;

namespace status {
struct Ready {
  bool operator==(const Ready&) const = default;
};
struct Exporting {
  bool copy = false;
  double fraction = 0;  // 0..1
  std::string label;
  bool operator==(const Exporting&) const = default;
};
struct Saved {
  bool copy = false;
  std::string path;
  bool operator==(const Saved&) const = default;
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
}  // namespace status
using PanelStatus = std::variant<status::Ready, status::Exporting, status::Saved, status::Failed>;

// What the panel shows; the program writes it only through the handle
// operations below.
struct PanelState {
  std::string name;         // the project folder's stem
  std::string duration;     // "4:05"
  std::string description;  // the request in words
  PanelStatus status;
};

// The panel's buttons, as zone ids.
enum Button : std::uint32_t { kClose = 1, kSave = 2, kCopy = 3, kEdit = 4, kCancel = 5, kReveal = 6 };

class ExportPanelView : public PanelView {
 public:
  explicit ExportPanelView(std::shared_ptr<PanelState> state) : state_(std::move(state)) {}
  void draw(Frame& frame) override;
  void on_command(std::uint32_t zone, ViewResponse& response) override;
  bool can_drag_window() const override { return true; }

 private:
  std::shared_ptr<PanelState> state_;
};

void paint(Frame& frame, const PanelState& state);
// The action a button posts, when it posts one in this state.
std::optional<actions::Action> button_action(const PanelState& state, std::uint32_t button);

using ExportPanel = PanelWindow<PanelState>;

// Where the panel goes: the display's work area, lower-left corner, 24
// points in.
Rect panel_frame(const Display& display);
// Creates the panel (not shown) on `display` with its content, Ready.
ExportPanel create_panel(const Display& display, std::string name, std::string duration, std::string description);

// The handle's operations: each writes the status and repaints.
void set_stage(const ExportPanel& panel, std::string label, bool copy, double fraction);
void set_frames(const ExportPanel& panel, bool copy, double fraction);
void set_done(const ExportPanel& panel, bool copy, std::string path);
void set_failed(const ExportPanel& panel, bool cancelled, std::string message);
void set_start_failed(const ExportPanel& panel, std::string error);

}  // namespace palvoro::quick_export
