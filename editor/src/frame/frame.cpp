#include "editor/src/frame/frame.h"

#include <algorithm>
#include <cstdio>
#include <fmt/format.h>

#include "editor/src/commands/guard.h"
#include "editor/src/frame/drops.h"
#include "editor/src/frame/effects.h"
#include "editor/src/frame/playback.h"
#include "editor/src/home/editor_home.h"
#include "editor/src/stage/stage.h"
#include "editor/src/state/settings_search.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toast.h"

namespace palvoro::ui {
namespace {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Vec2;

// Step 3.2: every edit from a button press to the release of every button
// is one undo step.
void open_gesture_group(Editor& e, ui_kit::Host& host) {
  const bool held = host.any_button_held();
  const bool activity = held || e.buttons_held_before;
  e.buttons_held_before = held;
  if (!activity || e.gesture_group || !e.project) return;
  e.project->begin_edit_group();
  e.gesture_group = true;
}

void close_gesture_group(Editor& e, ui_kit::Host& host) {
  if (!e.gesture_group || host.any_button_held()) return;
  if (e.project) {
    e.project->flush_pending_edit();
    if (e.project->journal.group_open()) {
      e.project->journal.group_depth = 1;
      e.project->end_edit_group();
    }
  }
  e.gesture_group = false;
}

// Step 7: shortcuts to commands, and the palette.
void dispatch_keys(Editor& e, ui_kit::Ui& ui) {
  ui_kit::Host& host = ui.host();
  if (e.palette.entries.empty()) commands::fill_palette(e.palette, e.interactive_demos);
  if (!e.palette.open && !e.cleanup_sheet_open && e.project) {
    for (EditorCommand c : commands::all(e.interactive_demos)) {
      const CommandInfo info = commands::describe(c);
      if (!info.shortcut) continue;
      // A bare key belongs to the text field that has the keyboard.
      if (e.had_text_focus && commands::has_plain_shortcut(c)) continue;
      if (ui_kit::consume_shortcut(host, *info.shortcut)) workflow::guard_command(e, host, c);
    }
  }
  if (auto chosen = ui_kit::command_palette::show(e.palette, ui)) {
    const auto choice = commands::palette_choice(*chosen, e.interactive_demos);
    if (choice.command) workflow::guard_command(e, host, *choice.command);
    if (choice.setting_row) {
      e.fullscreen = false;
      e.revealed_setting = *choice.setting_row;
    }
  }
}

// A panel that has not landed yet: its frame and name, so the layout shows.
void stand_in_panel(ui_kit::Ui& ui, Rect r, std::string_view name, bool dark) {
  const Color fill = dark ? Color{28, 27, 26, 255} : Color{255, 253, 250, 255};
  const Color line = dark ? Color{52, 50, 48, 255} : Color{226, 222, 216, 255};
  const Color text = dark ? Color{110, 106, 101, 255} : Color{150, 145, 139, 255};
  ui.fill_rect(r, 0, fill);
  ui.stroke_rect(r, 0, 1, line);
  const Vec2 size = ui.measure_text(name, 13);
  ui.text({(r.min.x + r.max.x - size.x) / 2, (r.min.y + r.max.y - size.y) / 2}, name, 13, text);
}

void draw_layout(Editor& e, ui_kit::Ui& ui) {
  const Rect all = ui.max_rect();
  const bool dark = ui.dark();
  if (!e.project) {
    home::draw_editor_home(e, ui);
    return;
  }
  if (e.fullscreen) {
    stage::show(e, ui, all);
    return;
  }
  const Rect top{all.min, {all.max.x, all.min.y + kTopBarHeight}};
  const Rect bottom{{all.min.x, std::max(top.max.y, all.max.y - kTimelineHeight)}, all.max};
  const Rect side{{std::max(all.min.x, all.max.x - kInspectorWidth), top.max.y}, {all.max.x, bottom.min.y}};
  const Rect stage{{all.min.x, top.max.y}, {side.min.x, bottom.min.y}};
  stand_in_panel(ui, top, e.project->name(), dark);
  stand_in_panel(ui, bottom, "Timeline", dark);
  stand_in_panel(ui, side, "Inspector", dark);
  stage::show(e, ui, stage);
}

void collect_job_notices(Editor& e, ui_kit::Host& host) {
  std::vector<JobHandle> running;
  for (JobHandle& job : e.jobs) {
    auto notice = job.poll();
    if (!notice) {
      running.push_back(std::move(job));
      continue;
    }
    if (notice->kind == JobNotice::Kind::Other) continue;
    e.toast(ToastLevel::Info, notice->title, notice->detail);
    if (notice->kind != JobNotice::Kind::Plain && notice->file && e.prefs_loaded)
      e.reveal_requests.push_back(*notice->file);
  }
  e.jobs = std::move(running);
  (void)host;
}

}  // namespace

void editor_logic(Editor& editor, ui_kit::Host& host) {
  // The take recorder lands with the recording overlay; while a part records
  // the frame keeps drawing so its panel stays live.
  if (editor.part_recording) host.request_repaint_after(0.1);
}

void draw_editor(Editor& e, ui_kit::Ui& ui, const WindowFrame& window) {
  const auto frame_start = std::chrono::steady_clock::now();
  ui_kit::ActivityScope activity("drawing the editor");
  ui_kit::Host& host = ui.host();

  if (!e.ui_installed) {
    ui_kit::install(host);
    e.ui_installed = true;
  }
  ui_kit::paint_window_background(ui);

  if (e.project) {
    e.project->poll_background_work();
    open_gesture_group(e, host);
    e.revision_at_frame_start = e.project->edit_revision;
  } else {
    e.buttons_held_before = host.any_button_held();
  }

  frame::handle_drops(e, host, host.input().dropped_files);  // steps 4 to 6
  dispatch_keys(e, ui);
  frame::run_playback_clock(e, host, host.dt());
  draw_layout(e, ui);

  // Step 12: the default zoom level follows the preferences.
  if (e.project) e.project->default_zoom_level = std::clamp(e.prefs.default_zoom_level, 1.0, 8.0);

  collect_job_notices(e, host);
  frame::save_preferences(e, host, window.outer);
  if (e.shortcuts_guide && host.consume_key(ui_kit::Key::Escape)) e.shortcuts_guide = false;

  frame::apply_effects(e, host);
  if (auto click = ui_kit::feedback::show_toasts(ui)) frame::answer_toast_click(e, host, *click);
  frame::apply_effects(e, host);

  close_gesture_group(e, host);
  frame::autosave(e, host);
  e.had_text_focus = host.focused() != 0;
  e.stats->record(frame_start, e.stage ? e.stage->last_preview_ms : 0.0, e.playing || e.shuttle_speed != 0);
}

void editor_on_exit(Editor& e) {
  if (!e.prefs_file.empty()) (void)editor::save_prefs(e.prefs_file, e.prefs);
  if (!e.project) return;
  if (e.project->dirty && e.project->folder) {
    if (e.save_dialog_open) return;
    if (auto st = e.project->save(); !st)
      std::fprintf(stderr, "editor: saving on exit failed: %s\n", st.error().to_string().c_str());
  } else if (!e.project->dirty) {
    e.project->purge_unused_voiceover_files();
  }
}

Color editor_clear_color(bool dark) { return dark ? Color{18, 18, 18, 255} : Color{247, 245, 242, 255}; }

}  // namespace palvoro::ui
