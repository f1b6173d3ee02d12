#pragma once
// The transport bar under the preview: the playhead and length, the
// previewed part's pill, frame and edit-point steps, the play button, the
// shuttle rate and, at the right end, full screen, the preview quality menu
// and loop. Every control becomes an editor command in the effect list.

#include <optional>
#include <string>
#include <vector>

#include "editor/src/session/editor_prefs.h"
#include "editor/src/session/editor.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::transport {

struct TransportState {
  std::optional<std::string> previewing;
  double current_ms = 0;
  double total_ms = 0;
  double rate = 0;
  bool playing = false;
  bool looping = false;
};

// 83456 ms gives "1:23.45"; negative times give "0:00.00".
std::string format_time(double ms);
// "◀ 2" for -2, "1.5 ▶" for 1.5.
std::string shuttle_text(double rate);
// "Full quality", "Half resolution", "Quarter resolution".
std::string_view quality_name(editor::Quality q);

void show(ui_kit::Ui& ui, ui_kit::Rect bar, const TransportState& state, editor::Quality* quality, bool fullscreen,
          std::vector<EditorEffect>& out);

// An icon button at `rect`; the command's default shortcut joins the tooltip.
bool command_button(ui_kit::Ui& ui, ui_kit::Rect rect, std::string_view glyph, std::string_view tooltip,
                    EditorCommand command);

}  // namespace palvoro::transport

namespace palvoro::preview_quality {
// The popup's rows: a heading and the three qualities, the current one checked.
void menu(editor::Quality* quality, ui_kit::Ui& ui);
}  // namespace palvoro::preview_quality
