#pragma once
// One small mark on the captions lane for each place where a sentence was
// begun again or a line said twice: its pill and underline, what it is on
// hover, and on a click the playhead moved there and the restart selected
// for the timeline's restart menu.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ui-kit/src/host/host.h"

namespace palvoro {
struct EditorState;
}

namespace palvoro::restart_marks {

// A restart placed on the output timeline.
struct DetectedRestart {
  std::string text;  // what selects it
  std::uint32_t takes = 2;
  bool repeated_line = false;  // a line said twice; else a false start
  double start_ms = 0;
  double end_ms = 0;
  bool operator==(const DetectedRestart&) const = default;
};

struct SelectedRestart {
  DetectedRestart restart;
  ui_kit::Rect mark;  // the anchor of the restart menu
};

struct View {
  double px_per_ms = 0.1;
  double start_ms = 0;
  float left = 0;
  float width = 0;
};

// "False start · 4.2s — click to fix it or keep it", with the takes named
// from three on.
std::string hover_text(const DetectedRestart& r);

void show(ui_kit::Ui& ui, EditorState& s, const View& view, std::span<const DetectedRestart> restarts,
          std::optional<SelectedRestart>& selected, ui_kit::Id parent, ui_kit::Rect lane);

}  // namespace palvoro::restart_marks
