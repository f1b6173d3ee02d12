#include "editor/src/home/editor_home.h"

#include <memory>

#include "editor/src/choosers/dialogs.h"
#include "editor/src/home/home_screen.h"
#include "editor/src/session/opening.h"

namespace palvoro::home {

namespace {

struct EditorHome {
  std::shared_ptr<HomeState> state = std::make_shared<HomeState>();
  std::vector<fs::path> projects;
  double listed_at = -1e9;
  // Where a project's raw files go: the folder chooser and its project.
  std::optional<PendingChooser> raw_export_choice;
  fs::path raw_export_project;
};

// The folder chooser's answer starts the raw export; a cancel ends the ask.
void poll_raw_export_choice(EditorHome& home) {
  if (!home.raw_export_choice) return;
  auto answer = home.raw_export_choice->poll();
  if (!answer) return;
  home.raw_export_choice.reset();
  home.state->pending_raw_export.reset();
  if (auto folder = PendingChooser::first(*answer)) start_raw_export(*home.state, home.raw_export_project, *folder);
}

ui_kit::Id editor_home_id() { return ui_kit::make_id("editor-home"); }

}  // namespace

void stop_editor_home(ui_kit::Host& host) {
  if (auto* home = host.get<std::shared_ptr<EditorHome>>(editor_home_id()); home && *home) stop_worker(*(*home)->state);
}

void draw_editor_home(Editor& e, ui_kit::Ui& ui) {
  ui_kit::Host& host = ui.host();
  auto& home = host.get_or<std::shared_ptr<EditorHome>>(editor_home_id(), std::make_shared<EditorHome>());
  // The list is read again every two seconds so that projects made or
  // removed elsewhere come and go.
  if (!home->state->wake) home->state->wake = e.wake;
  poll_raw_export_choice(*home);
  if (host.time() - home->listed_at >= 2.0) {
    home->projects = list_projects(home->projects, {});
    home->listed_at = host.time();
  }
  HomeOptions options;
  options.can_record = true;
  options.files_hovering = e.files_hovering;
  options.tray = e.tray_shown;
  set_agent_state(*home->state, e.agent_button);
  home->state->opening.reset();
  if (e.opening && e.opening_folder) home->state->opening = session::opening_label(*e.opening_folder);
  const HomeAction a = draw_home(*home->state, ui, home->projects, options);
  switch (a.kind) {
    case HomeAction::Kind::Open:
      if (is_preset_being_applied(a.path)) {
        e.toast(ToastLevel::Warning, "A preset is being applied to it. Open it again in a moment.");
        break;
      }
      session::open_path(e, a.path);
      home->listed_at = -1e9;
      break;
    case HomeAction::Kind::Reveal: reveal_in_explorer(a.path); break;
    case HomeAction::Kind::NewRecording: e.push_request({RequestKind::NewRecording, {}, {}, {}}); break;
    case HomeAction::Kind::SendFeedback: e.push_request({RequestKind::SendFeedback, {}, {}, {}}); break;
    case HomeAction::Kind::ShowMenu: e.push_request({RequestKind::ApplicationMenu, {}, {}, a.rect}); break;
    case HomeAction::Kind::AgentButton: e.push_request({RequestKind::AgentButton, {}, {}, a.rect}); break;
    case HomeAction::Kind::ExportRaw:
      // The chooser opens beside the project; one at a time.
      if (home->raw_export_choice) break;
      home->raw_export_project = a.path;
      home->raw_export_choice.emplace(
          dialogs::choose_folder(e.wake, "Export the raw recording files to\u2026", a.path.parent_path()));
      break;
    default: break;
  }
}

}  // namespace palvoro::home
