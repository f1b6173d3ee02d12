#include "editor/src/sheets/editor_sheets.h"
#include "editor/src/sheets/export_destination.h"
#include "editor/src/sheets/presets_button.h"
#include "editor/src/sheets/output_commit.h"

#include <algorithm>

#include "editor/src/cells/trash_body.h"
#include "editor/src/session/editor.h"
#include "editor/src/session/saving.h"
#include "editor/src/projects/projects.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/session/file_choice.h"
#include "editor/src/session/opening.h"
#include "editor/src/common/gui_memory.h"

namespace palvoro::sheets {

namespace fs = std::filesystem;
using ui_kit::ButtonKind;
using ui_kit::KitButton;
using ui_kit::Ui;
using ui_kit::button_ui;
namespace sheet = ui_kit::sheet;
namespace words = ui_kit::words;

namespace {

// The project leaves the editor; the home screen shows.
void close_project(Editor& e) {
  if (e.project) e.project->discard_session_recordings();
  e.project.reset();
  e.autosave_write.reset();
  e.player.reset();
  e.playing = false;
  e.shuttle_speed = 0;
  e.shuttle_accumulator = 0;
  e.stop_at.reset();
  e.clock_running = false;
  e.clock_playhead = 0;
  e.fullscreen = false;
  e.selected_mask_rect.reset();
}

}  // namespace

TrashSheet trash_sheet_for(const fs::path& project) {
  TrashSheet t;
  t.project = project;
  // The projects beside it and in the projects folder (listed anyway).
  const auto known = home::list_projects(home::recent_paths(), {project});
  t.analysis = home::analyse_trash({project}, known);
  if (!t.analysis.empty() && t.analysis.front().candidate()) {
    t.recording = t.analysis.front().recording;
    t.also_recording = true;
  }
  return t;
}

namespace {

void unsaved_sheet(Editor& e, Ui& ui, EditorSheets& s) {
  if (!e.project) {
    s.unsaved.reset();
    return;
  }
  if (s.unsaved->choosing && !e.file_choice) {
    // The folder chooser answered: saved there, the other project opens;
    // cancelled or failed, the question stays.
    s.unsaved->choosing = false;
    if (e.project->folder && !e.project->dirty) {
      const fs::path target = s.unsaved->open_after;
      s.unsaved.reset();
      return session::open_path(e, target);
    }
  } else if (!s.unsaved->choosing && e.project->folder && !e.project->dirty) {
    // A later save went through (the autosave's retry, say): nothing is
    // left to lose, so the other project opens.
    const fs::path target = s.unsaved->open_after;
    s.unsaved.reset();
    return session::open_path(e, target);
  }
  const UnsavedRequest request = *s.unsaved;
  const bool choosing_folder = request.choosing;
  // A save on its way answers first: its outcome opens the other project or
  // says why not.
  const bool saving = e.project->saving_in_background();
  const UnsavedTexts t = unsaved_texts(e, request);
  sheet::Sheet sh = sheet::width(sheet::subtitle(sheet::make("unsaved-changes", t.title), t.subtitle), 460);
  enum class Act { None, Save, DontSave, Cancel };
  auto shown = sheet::show(
      sh, ui,
      [&](Ui& body) {
        if (request.detail) {
          const ui_kit::Palette pal = ui_kit::theme(body);
          const float w = std::max(1.0f, body.max_rect().width());
          const ui_kit::Galley g = body.layout_text(
              ui_kit::TextLayout::single(*request.detail, {ui_kit::FontFamily::Proportional, 12}, pal.danger, w));
          body.galley(body.allocate(g.size).min, g);
        }
      },
      [&](Ui& footer) {
        sheet::SaveFooter f;
        f.save = t.save;
        f.save_enabled = !choosing_folder && !saving;
        switch (sheet::save_footer(footer, f)) {
          case sheet::SaveAnswer::Save: return Act::Save;
          case sheet::SaveAnswer::DontSave: return Act::DontSave;
          case sheet::SaveAnswer::Cancel: return Act::Cancel;
          case sheet::SaveAnswer::None: break;
        }
        return Act::None;
      });
  Act act = shown.footer.value_or(Act::None);
  if (act == Act::None && !shown.close && !choosing_folder && !saving && editor_input::take_enter(ui.host()))
    act = Act::Save;
  if (act == Act::Save) {
    if (!e.project->folder) {
      // The first save needs a folder: the chooser asks for it, and the
      // question stays (its main button off) until it answers.
      if (session::ask_save_as(e)) s.unsaved->choosing = true;
      return;
    }
    // Written behind the window: once the save is taken in the project is
    // saved and the other one opens (above); a failure keeps the question,
    // saying why.
    const fs::path folder = *e.project->folder;
    const std::string name = e.project->name();
    const auto say_failure = [&e, folder, name](const Status& st) {
      EditorSheets& sheets = sheets_of(e);
      if (!st && sheets.unsaved) sheets.unsaved->detail = export_files::save_failure_words(st.error(), folder, name);
    };
    if (auto st = session::save_in_place(e, {}, say_failure); st && !*st) say_failure(*st);
    return;
  }
  if (act == Act::DontSave) {
    s.unsaved.reset();
    session::open_path(e, request.open_after);
    return;
  }
  if (act == Act::Cancel || shown.close) s.unsaved.reset();
}

void trash_sheet(Editor& e, Ui& ui, EditorSheets& s) {
  if (!s.trash) s.trash = trash_sheet_for(*e.trash_request);
  TrashSheet& t = *s.trash;
  sheet::Sheet sh = sheet::make(
      "trash-project", words::in_desktop_words_owned("Move \u201c" + home::project_label(t.project) + "\u201d to the Trash?"));
  sh = sheet::width(
      sheet::subtitle(std::move(sh),
                      words::in_desktop_words_owned("The project and its edits go to the Trash, where you can restore them.")),
      440);
  enum class Act { None, Confirm, Cancel };
  auto shown = sheet::show(
      sh, ui,
      [&](Ui& body) {
        cells::TrashBody b;
        b.choice_label = cells::trash_choice_label(t.analysis, 1);
        b.choice = &t.also_recording;
        b.notes = home::shared_recording_notes(t.analysis, 1);
        cells::trash_body(body, b);
      },
      [&](Ui& footer) {
        Act act = Act::None;
        if (button_ui(footer, KitButton(words::in_desktop_words_owned("Move to Trash"))
                                  .with_kind(ButtonKind::Danger)
                                  .with_icon("\xee\x92\xa6"))  // U+E4A6
                .clicked)
          act = Act::Confirm;
        if (button_ui(footer, KitButton("Cancel").with_kind(ButtonKind::Ghost)).clicked) act = Act::Cancel;
        return act;
      });
  const Act act = shown.footer.value_or(Act::None);
  if (act == Act::Cancel || shown.close) {
    s.trash.reset();
    e.trash_request.reset();
    return;
  }
  if (act != Act::Confirm) return;
  const TrashSheet request = std::move(t);
  s.trash.reset();
  e.trash_request.reset();
  trash_project(e, request, [&e](const TrashOutcome& o) {
    if (!o.repeated) e.toast(static_cast<ToastLevel>(o.level), o.title, o.detail, o.seconds);
  });
}

}  // namespace

EditorSheets& sheets_of(Editor& e) {
  if (!e.sheets) e.sheets = std::make_shared<EditorSheets>();
  EditorSheets& s = *e.sheets;
  if (!s.export_loaded) {
    s.export_loaded = true;
    // The program keeps its preferences in the per-user folder; so are the
    // remembered export settings. Editors without preference files (tests)
    // keep them in memory.
    if (e.prefs_loaded) load_remembered_export(e, exporting::remembered_path());
  }
  // The program's "Change…" asks the desktop's save chooser, waking the
  // editor's loop when it answers.
  if (e.prefs_loaded && !s.exporting.chooser) s.exporting.chooser = export_sheet::desktop_destination_chooser(e.wake);
  return s;
}

void load_remembered_export(Editor& e, const fs::path& file) {
  if (!e.sheets) e.sheets = std::make_shared<EditorSheets>();
  EditorSheets& s = *e.sheets;
  s.export_loaded = true;
  auto chooser = std::move(s.exporting.chooser);
  auto wake = std::move(s.exporting.wake);
  s.exporting = export_sheet::ExportSheetState::load(file);
  s.exporting.chooser = std::move(chooser);
  s.exporting.wake = wake ? std::move(wake) : std::function<void()>([] { ui_kit::Window::wake(); });
}

void open_with_unsaved_check(Editor& e, const fs::path& path) {
  if (!e.project || !e.project->dirty) return session::open_path(e, path);
  if (e.project->folder) {
    // Saved behind the window: the other project opens once the edits are
    // on disk; a failure asks, saying why.
    const fs::path folder = *e.project->folder;
    const std::string name = e.project->name();
    const auto then = [&e, path, folder, name](const Status& st) {
      if (st) return session::open_path(e, path);
      sheets_of(e).unsaved = UnsavedRequest{path, export_files::save_failure_words(st.error(), folder, name)};
    };
    if (auto st = session::save_in_place(e, {}, then); !st || !*st) then(st.value_or(Status{}));
    return;
  }
  sheets_of(e).unsaved = UnsavedRequest{path, std::nullopt};
}

UnsavedTexts unsaved_texts(const Editor& e, const UnsavedRequest& r) {
  UnsavedTexts t;
  t.title = "Save changes to \u201c" + (e.project ? e.project->name() : std::string()) + "\u201d?";
  const std::string name = r.open_after.filename().string();
  if (e.project && e.project->folder) {
    t.subtitle = "Saving failed, so \u201c" + name + "\u201d isn\u2019t open yet. Unsaved edits are lost if you don\u2019t save.";
    t.save = "Try again";
  } else {
    t.subtitle = "This recording has no project yet. Save it before opening \u201c" + name + "\u201d, or its edits are lost.";
    t.save = "Save\u2026";
  }
  return t;
}

namespace {

bool open_in_editor(const Editor& e, const fs::path& project) {
  return e.project && e.project->folder && home::same_path(*e.project->folder, project);
}

// The move itself, once the open project's edits are on disk.
TrashOutcome move_to_trash_now(Editor& e, const TrashSheet& request) {
  const std::string label = home::project_label(request.project);
  const bool is_open = open_in_editor(e, request.project);
  // The editor's own in-use mark would refuse the move: it goes first, and
  // comes back when the project stays.
  if (is_open) e.open_mark.release();
  if (auto moved = home::move_to_trash(request.project); !moved) {
    if (is_open) e.open_mark = busy_projects::mark(*e.project->folder);
    std::string detail = moved.error().to_string();
    if (!detail.empty() && detail.back() != '.' && detail.back() != '!' && detail.back() != '?') detail += '.';
    return {words::in_desktop_words_owned("Couldn\u2019t move the project to the Trash"), detail + " It stays open.", 8.0,
            4, true};
  }
  if (is_open) close_project(e);
  if (request.recording && request.also_recording) {
    if (auto moved = home::move_to_trash(*request.recording); !moved)
      return {words::in_desktop_words_owned("Moved \u201c" + label + "\u201d to the Trash, but not its recording"),
              moved.error().to_string(), 4.5, 3, false};
  }
  return {words::in_desktop_words_owned("Moved \u201c" + label + "\u201d to the Trash"),
          words::in_desktop_words_owned("Restore it from the Trash."), 4.5, 2, false};
}

}  // namespace

void trash_project(Editor& e, const TrashSheet& request, std::function<void(const TrashOutcome&)> then) {
  const bool is_open = open_in_editor(e, request.project);
  EditorSheets& sheets = sheets_of(e);
  std::shared_ptr<TrashUnderWay>& under_way = sheets.trash_under_way;
  if (under_way && (!e.project || under_way->session != e.project->session_number)) under_way.reset();
  if (is_open && under_way && home::same_path(under_way->project, request.project)) {
    // The same move, asked again while its save is written: made once.
    under_way->told.push_back(std::move(then));
    return;
  }
  // A save on its way writes into the folder: the move waits for it too.
  if (!is_open || (!e.project->dirty && !e.project->saving_in_background()))
    return then(move_to_trash_now(e, request));
  // The edits are written first, on the writer's thread after the saves on
  // their way; the move follows in the frame that takes the write in, so a
  // slow disk never holds the window.
  const fs::path folder = *e.project->folder;
  auto move = std::make_shared<TrashUnderWay>();
  move->project = request.project;
  move->session = e.project->session_number;
  move->told.push_back(std::move(then));
  under_way = move;
  Editor* editor = &e;
  auto answer = [editor, request, move, folder](const Status& saved) {
    std::shared_ptr<TrashUnderWay>& now = sheets_of(*editor).trash_under_way;
    if (now == move) now.reset();
    const TrashOutcome outcome = saved ? move_to_trash_now(*editor, request)
                                       : TrashOutcome{"Couldn\u2019t save the project, so it stays open",
                                                      export_files::plain_write_failure(saved.error(), folder), 8.0,
                                                      4, true};
    const auto told = std::exchange(move->told, {});
    for (std::size_t i = 0; i < told.size(); ++i) {
      TrashOutcome heard = outcome;
      heard.repeated = i > 0;
      told[i](heard);
    }
  };
  const std::optional<Status> queued = session::save_in_place(e, {}, answer);
  if (!queued) return answer(fail("the project has no folder to save into"));
  if (!*queued) answer(*queued);
}

void export_command(Editor& e, CommandTag tag) {
  if (!e.project) return;
  if (tag == CommandTag::SavePreset) return presets_ui::begin_save_preset(sheets_of(e).presets);
  if (tag == CommandTag::ShareLink) {
    if (sheets_of(e).exporting.busy()) return e.toast(ToastLevel::Info, "Let the export finish first");
    return share_sheet::open(sheets_of(e).share, *e.project);
  }
  export_sheet::ExportSheetState& x = sheets_of(e).exporting;
  if (x.busy()) return e.toast(ToastLevel::Info, "Let the export finish first");
  switch (tag) {
    case CommandTag::Export: return export_sheet::open(x, *e.project, false);
    case CommandTag::ExportGif: return export_sheet::open(x, *e.project, true);
    case CommandTag::ExportSound: return export_sheet::open_sound(x, *e.project);
    case CommandTag::QuickExportSettings: return export_sheet::open_quick_settings(x);
    case CommandTag::ExportLaunchPack: return export_sheet::open_launch_pack(x);
    case CommandTag::ExportFrame: return export_sheet::start_frame_export(x, e);
    case CommandTag::ExportDemo:
      x.demo.wake = x.wake;
      return demo_export::open_sheet(x.demo, *e.project);
    case CommandTag::QuickExport:
    case CommandTag::CopyExport: {
      const std::optional<fs::path> into = std::exchange(x.link_folder, std::nullopt);
      const bool copy = tag == CommandTag::CopyExport;
      x.quick_snapshot = x.quick;
      // A link asks for an MP4 in the folder it names; the quick settings
      // give the rest.
      if (into && !copy && x.quick.format == exporting::ExportFormat::Gif) x.quick_snapshot = x.mp4;
      x.gif_chosen = x.quick_snapshot->format == exporting::ExportFormat::Gif;
      x.range_on = false;
      const bool to_folder = into && !copy;
      const auto remembered = x.remembered_folder;
      const auto chosen = x.chosen_output;
      if (to_folder) {
        std::error_code ec;
        fs::create_directories(*into, ec);
        x.chosen_output = *into / "";
      }
      export_sheet::start_export(x, e, copy, to_folder);
      if (to_folder) {
        // The folder is the link's, not a choice the sheet remembers.
        x.remembered_folder = remembered;
        x.chosen_output = chosen;
      }
      x.quick_snapshot.reset();
      e.export_running = x.busy();
      return;
    }
    default: return;
  }
}

void presets_button(Editor& e, Ui& row) { presets_ui::menu(sheets_of(e).presets, row, e); }

bool any_open(const Editor& e) {
  if (!e.sheets) return false;
  const EditorSheets& s = *e.sheets;
  return s.unsaved || s.trash || s.exporting.any_open() || s.presets.save_name || s.presets.rename ||
         !s.share.is_closed();
}

void show_editor_sheets(Editor& e, Ui& ui) {
  EditorSheets& s = sheets_of(e);
  if (s.unsaved) unsaved_sheet(e, ui, s);
  if (e.trash_request) trash_sheet(e, ui, s);
  else s.trash.reset();
  // An export started while the share sheet was open (by a link or a
  // shortcut) shows its progress and its outcome over the share sheet, not
  // under it.
  const bool export_in_front = !std::holds_alternative<export_sheet::phase::Closed>(s.exporting.phase);
  if (!s.share.wake) s.share.wake = s.exporting.wake;
  if (export_in_front) share_sheet::show(s.share, ui, e);
  (void)export_sheet::show(s.exporting, ui, e);
  if (s.exporting.share_requested) {
    s.exporting.share_requested = false;
    if (e.project) share_sheet::open(s.share, *e.project);
  }
  if (!export_in_front) share_sheet::show(s.share, ui, e);
  e.export_running = s.exporting.busy() || s.share.busy();
  presets_ui::poll_choosers(s.presets, e);
  presets_ui::save_sheet(s.presets, ui, e);
  presets_ui::rename_sheet(s.presets, ui, e);
}

}  // namespace palvoro::sheets
