#include "editor/src/frame/top_bar.h"

#include <functional>
#include <optional>

#include "editor/src/common/agent_button.h"
#include "editor/src/session/editor.h"
#include "editor/src/sheets/presets_button.h"
#include "editor/src/takes/record_yourself_host.h"
#include "editor/src/titlebar/title_bar.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::frame {

using ui_kit::Ui;

void top_bar(Editor& e, Ui& ui) {
  if (!e.project) return;
  title_bar::WindowFlags flags;
  flags.frameless = e.options.own_window_controls;
  flags.export_busy = e.export_running;
  flags.exporting = e.export_running || e.agent_export_running;
  flags.recording = takes::recording_into_project(e);
  flags.projects_button = e.app_opens_projects;
  // The agents button opens the application's agent panel under itself.
  std::function<std::optional<ui_kit::Rect>(Ui&)> agents;
  if (e.agent_button) {
    agents = [&e](Ui& row) { return agent_button::show(row, *e.agent_button, ui_kit::available_width(row)); };
  }
  title_bar::carry_out(e, title_bar::draw(e.rename, ui, *e.project, flags, agents,
                    [&e](Ui& row) { sheets::presets_button(e, row); }));
}

}  // namespace palvoro::frame
