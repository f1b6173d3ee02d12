#include "editor/src/commands/guard.h"
#include "editor/src/sheets/output_commit.h"
#include "editor/src/session/project_files.h"
#include "editor/src/commands/small_operations.h"
#include "editor/src/takes/record_part_sheet.h"
#include "editor/src/takes/record_yourself_host.h"
#include "editor/src/session/saving.h"

#include <algorithm>
#include <fmt/format.h>

#include "base/src/log.h"
#include "editor/src/projects/projects.h"
#include "editor/src/projects/recent_project.h"
#include "editor/src/sheets/editor_sheets.h"
#include "editor/src/sheets/presets_menu.h"
#include "editor/src/stage/stage.h"
#include "editor/src/words/word_editor.h"
#include "editor/src/narration/narration_pane.h"
#include "editor/src/narration/presenter_commands.h"
#include "editor/src/state/edits/camera_layout_edits.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/look_edits.h"
#include "editor/src/state/edits/selection_edits.h"
#include "editor/src/sidebar/camera_look_grid.h"
#include "editor/src/slides/add_slide.h"
#include "editor/src/camera/camera_switch.h"
#include "editor/src/words/cleanup_sheet.h"
#include "editor/src/takes/record_part.h"
#include "project/src/timeline.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/session/file_choice.h"
#include "editor/src/session/opening.h"

namespace palvoro {
namespace {

using ui_kit::words::in_desktop_words_owned;

bool part_busy(const Editor& e) { return e.part_recording; }

std::string_view preview_size_name(editor::PreviewSize s) {
  switch (s) {
    case editor::PreviewSize::Fit: return "Fit to window";
    case editor::PreviewSize::Large: return "75 %";
    case editor::PreviewSize::Medium: return "50 %";
  }
  return "Fit to window";
}

std::string_view quality_name(editor::Quality q) {
  switch (q) {
    case editor::Quality::Full: return "Full";
    case editor::Quality::Half: return "Half";
    case editor::Quality::Quarter: return "Quarter";
  }
  return "Full";
}

void set_preview_size(Editor& e, editor::PreviewSize size) {
  e.prefs.preview_size = size;
  e.toast(ToastLevel::Info, fmt::format("Preview size: {}", preview_size_name(size)), std::nullopt, 1.5);
  e.mark_prefs_changed();
}

void set_quality(Editor& e, editor::Quality q) {
  e.prefs.preview_quality = q;
  e.toast(ToastLevel::Info, fmt::format("Preview resolution: {}", quality_name(q)), std::nullopt, 1.5);
}

void set_fullscreen(Editor& e, ui_kit::Host& host, bool on) {
  e.fullscreen = on;
  // The toolkit's own full-screen switch follows only when the window draws
  // its own controls; it stays with the application until the host has one.
  (void)host;
}

void help_request(Editor& e, RequestKind kind, std::string_view page) {
  if (e.app_handles_help) {
    e.push_request(EditorRequest{kind, std::nullopt, std::nullopt, std::nullopt});
    return;
  }
  // Only the documentation address, a setting, is ever opened, and only over https.
  const std::string address = e.docs_address + std::string(page);
  if (address.rfind("https://", 0) != 0) return;
  log::line("editor", "open " + address + ": the browser is the application's");
}

// An interaction mode switched by its menu command; its hint shows only as
// it turns on.
void toggle_mode(Editor& e, bool& mode, std::string title, std::string_view hint, double duration) {
  mode = !mode;
  if (mode) e.toast(ToastLevel::Info, std::move(title), in_desktop_words_owned(std::string(hint)), duration);
}

void run_menu(Editor& e, ui_kit::Host& host, EditorCommand c) {
  const MenuCommand kind = c.menu_kind();
  const bool without_project = kind == MenuCommand::OpenLastProject || kind == MenuCommand::ShortcutsGuide ||
                               kind == MenuCommand::EditorSettings || kind == MenuCommand::ToggleAutosave ||
                               kind == MenuCommand::OpenHelp || kind == MenuCommand::SendFeedback ||
                               kind == MenuCommand::ConnectAgent;
  if (!e.project && !without_project) return;
  switch (kind) {
    case MenuCommand::Blade:
      return toggle_mode(e, e.blade_mode, "Blade tool",
                         "Click to split every lane there · ⇧-click splits only the lane under the pointer · B or Esc to leave", 3.0);
    case MenuCommand::VolumeLines:
      return toggle_mode(e, e.volume_lines_mode, "Volume lines",
                         "Click a lane’s line to add a point and drag it · drag across a lane to turn a section up or "
                         "down · double-click a point to remove it · ⇧V or Esc to leave",
                         4.0);
    case MenuCommand::PlaceZoom:
      return toggle_mode(e, e.place_zoom_mode, "Click the preview where the zoom should aim",
                         "It starts at the playhead · Esc cancels", 3.0);
    case MenuCommand::PreviewBigger:
      set_preview_size(e, e.prefs.preview_size == editor::PreviewSize::Medium ? editor::PreviewSize::Large
                                                                               : editor::PreviewSize::Fit);
      return;
    case MenuCommand::PreviewSmaller:
      set_preview_size(e, e.prefs.preview_size == editor::PreviewSize::Fit ? editor::PreviewSize::Large
                                                                            : editor::PreviewSize::Medium);
      return;
    case MenuCommand::PreviewSize:
      set_preview_size(e, static_cast<editor::PreviewSize>(std::min<std::uint8_t>(c.payload, 2)));
      return;
    case MenuCommand::PreviewSharper:
      set_quality(e, e.prefs.preview_quality == editor::Quality::Quarter ? editor::Quality::Half
                                                                         : editor::Quality::Full);
      return;
    case MenuCommand::PreviewCoarser:
      set_quality(e, e.prefs.preview_quality == editor::Quality::Full ? editor::Quality::Half
                                                                      : editor::Quality::Quarter);
      return;
    case MenuCommand::EnergySaver: {
      const bool saver = e.prefs.energy_mode == editor::EnergyMode::EnergySaver;
      e.prefs.energy_mode = saver ? editor::EnergyMode::Automatic : editor::EnergyMode::EnergySaver;
      e.toast(ToastLevel::Info, fmt::format("Playback: {}", saver ? "Automatic" : "Energy saver"), std::nullopt, 1.5);
      e.mark_prefs_changed();
      return;
    }
    case MenuCommand::ToggleLayoutDisabled: {
      const auto ids = editing::camera_layout_targets(*e.project);
      const int result = ids.empty() ? 2 : edits::set_camera_layouts_enabled(*e.project, ids);
      if (result == 0) e.push_effect(EditorEffect::edit_notice("Camera layout enabled"));
      if (result == 1) e.push_effect(EditorEffect::edit_notice("Camera layout disabled"));
      if (result == 2) e.toast(ToastLevel::Info, "Select a camera layout block first");
      return;
    }
    case MenuCommand::AddMaskRect: {
      const SelectedItem sel = e.project->selected;
      if (sel.kind != SelectionKind::Mask) return e.toast(ToastLevel::Info, "Select a mask first");
      const auto [added, count] = editing::add_mask_rect(*e.project, sel.id);
      if (added) {
        // The new rectangle is selected through the mask's rectangle index.
        e.selected_mask_rect = count;
        e.push_effect(EditorEffect::edit_notice(fmt::format("Mask covers {} areas", count + 1)));
      } else {
        e.toast(ToastLevel::Info, fmt::format("A mask covers at most {} areas", MoreRects::kCapacity + 1));
      }
      return;
    }
    case MenuCommand::CropMode:
      if (!e.project->crop_draft) {
        edits::begin_crop(*e.project);
        e.blade_mode = e.volume_lines_mode = e.place_zoom_mode = false;
      } else if (edits::commit_crop(*e.project)) {
        e.push_effect(EditorEffect::edit_notice("Crop"));
      }
      return;
    case MenuCommand::ShowAllShortcuts: {
      const std::size_t n = edits::show_all_shortcuts(*e.project);
      if (n == 0) return e.toast(ToastLevel::Info, "No shortcut is hidden");
      e.push_effect(EditorEffect::edit_notice(fmt::format("Showing {} hidden shortcut{}", n, n == 1 ? "" : "s")));
      return;
    }
    case MenuCommand::DeleteProject:
      if (!e.project->folder) {
        e.toast(ToastLevel::Info, "This recording has no project yet", "Nothing to move to the Trash.");
      } else {
        e.trash_request = e.project->folder;
      }
      return;
    case MenuCommand::CopyProjectZip:
      if (!e.project->folder) {
        e.toast(ToastLevel::Info, "Save the project first", in_desktop_words_owned("Ctrl+S makes a project to share."));
        return;
      }
      if (e.project->dirty) {
        // Saved behind the window first; the copy follows once the edits
        // are on disk.
        const std::filesystem::path folder = *e.project->folder;
        const std::string name = e.project->name();
        const auto then = [&e, folder, name](const Status& st) {
          if (!st) {
            e.push_effect(EditorEffect::error("Couldn’t save the project", st.error().message()));
            return;
          }
          project_files::copy_project_zip(e, folder, name);
        };
        if (auto st = session::save_in_place(e, {}, then); !st || !*st) then(st.value_or(Status{}));
        return;
      }
      project_files::copy_project_zip(e, *e.project->folder, e.project->name());
      return;
    case MenuCommand::ExtractRaw:
      (void)project_files::ask_raw_export(e);
      return;
    case MenuCommand::ShortcutsGuide:
      e.shortcuts_guide = !e.shortcuts_guide;
      return;
    case MenuCommand::EditorSettings:
      e.settings_sheet = true;
      return;
    case MenuCommand::ToggleAutosave:
      e.prefs.autosave = !e.prefs.autosave;
      e.toast(ToastLevel::Info, e.prefs.autosave ? "Autosave on" : in_desktop_words_owned("Autosave off · Ctrl+S saves"));
      e.mark_prefs_changed();
      return;
    case MenuCommand::OpenHelp:
      help_request(e, RequestKind::OpenHelp, "");
      return;
    case MenuCommand::SendFeedback:
      help_request(e, RequestKind::SendFeedback, "support/");
      return;
    case MenuCommand::ConnectAgent:
      help_request(e, RequestKind::ConnectAgent, "settings/#agents");
      return;
    case MenuCommand::RenamePreset:
      if (!presets_ui::begin_rename(sheets::sheets_of(e).presets))
        e.toast(ToastLevel::Info, "Apply a preset first, then rename it");
      return;
    case MenuCommand::OpenLastProject: {
      const auto other = recent::other_project(home::recent_paths(), e.project ? e.project->folder : std::nullopt);
      if (!other) return e.toast(ToastLevel::Info, "There is no other recent project");
      return workflow::open_other_project(e, *other);
    }
  }
  (void)host;
}

}  // namespace

namespace workflow {

void toggle_play(Editor& e) {
  if (!e.project) return;
  if (!e.playing && e.shuttle_speed == 0) {
    if (e.project->playhead_ms >= e.project->length_ms() - 1) e.project->playhead_ms = 0;
    e.playing = true;
    return;
  }
  e.playing = false;
  e.shuttle_speed = 0;
  e.shuttle_accumulator = 0;
}

void new_blank_project(Editor& e) {
  if (e.import_running) return e.toast(ToastLevel::Info, "Something is being imported already");
  if (e.export_running) return e.toast(ToastLevel::Info, "Let the export finish first");
  if (part_busy(e) || e.voiceover_recording || takes::recording_yourself(e))
    return e.toast(ToastLevel::Info, "Finish recording first");
  // In the program the projects' import job makes it and opens it; the
  // import slot stays free for that job.
  if (e.app_opens_projects) return e.push_request(EditorRequest{RequestKind::NewBlankProject, {}, {}, {}});
  e.import_running = true;  // the import slot holds the blank project's request
}

void open_other_project(Editor& e, std::optional<std::filesystem::path> folder) {
  if (e.project && e.voiceover_recording)
    return e.toast(ToastLevel::Warning, "A voiceover is being recorded",
                   "Stop it (Space) or discard it (Esc), then open the other project.");
  if (e.project && takes::recording_yourself(e))
    return e.toast(ToastLevel::Warning, "You are being recorded",
                   "Stop (Space) or throw the take away (Esc), then open the other project.");
  if (e.app_opens_projects) {
    e.push_request(EditorRequest{RequestKind::OpenedProject, std::move(folder), std::nullopt, std::nullopt});
    return;
  }
  if (folder) return session::open_path(e, *folder);
  session::ask_project_to_open(e);
}

void save_project(Editor& e, bool as_new) {
  if (!e.project) return;
  if (as_new || !e.project->folder) {
    session::ask_save_as(e);
    return;
  }
  // Written behind the window: a failure is said once the writer has tried.
  const std::filesystem::path folder = *e.project->folder;
  const auto say_failure = [&e, folder](const Status& st) {
    if (!st)
      e.push_effect(EditorEffect::error("Couldn’t save the project",
                                        export_files::save_failure_text(st.error(), folder, false)));
  };
  if (auto st = session::save_in_place(e, {}, say_failure); st && !*st) say_failure(*st);
}

void show_tab(Editor& e, InspectorTab tab) {
  if (e.tab == tab) return;
  e.previous_tab = e.tab;
  e.tab = tab;
}

void toggle_tab(Editor& e, InspectorTab tab) {
  const InspectorTab was = e.tab;
  if (e.tab == tab) {
    e.tab = e.previous_tab == tab ? InspectorTab::Frame : e.previous_tab;
  } else {
    e.tab = tab;
  }
  e.previous_tab = was;
}

namespace {

// Playing and shuttling, and the view: full screen, the timeline's zoom,
// snapping and tracks, the preview's resolution and the inspector's tabs.
// False for a command of another kind.
bool play_and_view(Editor& e, ui_kit::Host& host, EditorCommand c) {
  switch (c.tag()) {
    case CommandTag::Play:
      toggle_play(e);
      return true;
    case CommandTag::ShuttleBack: {
      const double s = e.playing ? 1.0 : e.shuttle_speed;
      e.shuttle_speed = s <= -1 ? std::max(2 * s, -8.0) : -1.0;
      e.shuttle_accumulator = 0;
      e.playing = false;
      return true;
    }
    case CommandTag::ShuttleStop:
      e.playing = false;
      e.shuttle_speed = 0;
      e.shuttle_accumulator = 0;
      return true;
    case CommandTag::ShuttleForward: {
      if (e.project->selected.kind == SelectionKind::Zoom) {
        commands::run_command(e, EditorCommand::of(CommandTag::Loupe), e.frame_ms());
        return true;
      }
      const double s = e.playing ? 1.0 : e.shuttle_speed;
      if (s >= 1) {
        e.shuttle_speed = std::min(2 * s, 8.0);
        e.playing = false;
      } else {
        e.playing = true;
        e.shuttle_speed = 0;
      }
      e.shuttle_accumulator = 0;
      return true;
    }
    case CommandTag::Loop:
      e.loop = !e.loop;
      return true;
    case CommandTag::Fullscreen:
      set_fullscreen(e, host, !e.fullscreen);
      return true;
    case CommandTag::Deselect:
      if (e.blade_mode || e.volume_lines_mode || e.place_zoom_mode) {
        e.blade_mode = e.volume_lines_mode = e.place_zoom_mode = false;
      } else if (e.fullscreen) {
        set_fullscreen(e, host, false);
      } else {
        commands::run_command(e, c, e.frame_ms());
      }
      return true;
    case CommandTag::TimelineZoomIn:
      e.timeline_zoom *= 1.6;
      return true;
    case CommandTag::TimelineZoomOut:
      e.timeline_zoom *= 0.625;
      return true;
    case CommandTag::TimelineFit:
      e.timeline_fit_request = true;
      e.timeline_scroll = 0;
      return true;
    case CommandTag::Snapping:
      e.snapping = !e.snapping;
      e.toast(ToastLevel::Info, e.snapping ? "Snapping on" : "Snapping off");
      return true;
    case CommandTag::TimelineTracks:
      e.all_tracks = !e.all_tracks;
      e.prefs.timeline_all_tracks = e.all_tracks;
      e.toast(ToastLevel::Info, e.all_tracks ? "Every track shows" : "Simple timeline");
      return true;
    case CommandTag::PreviewResolution:
      set_quality(e, static_cast<editor::Quality>(std::min<std::uint8_t>(c.payload, 2)));
      return true;
    case CommandTag::Transcript:
      toggle_tab(e, InspectorTab::Words);
      return true;
    case CommandTag::Narration:
      toggle_tab(e, InspectorTab::Narrator);
      return true;
    case CommandTag::Takes:
      show_tab(e, InspectorTab::Parts);
      return true;
    case CommandTag::InspectorTab:
      show_tab(e, static_cast<InspectorTab>(std::min<std::uint8_t>(c.payload, 8)));
      return true;
    default:
      return false;
  }
}

// The work a command starts on the project: slides, saving, exports, the
// words, narration, recording and the camera. False for a command of
// another kind.
bool project_work(Editor& e, ui_kit::Host& host, EditorCommand c) {
  switch (c.tag()) {
    case CommandTag::AddSlide:
      add_slide::open(e);
      return true;
    case CommandTag::Save:
      save_project(e, false);
      return true;
    case CommandTag::SaveAs:
      save_project(e, true);
      return true;
    case CommandTag::ExportDemo:
      if (e.interactive_demos) sheets::export_command(e, c.tag());
      return true;
    case CommandTag::LutStudio:
      lut_studio::open(host);
      return true;
    case CommandTag::Transcribe:
    case CommandTag::TranscribeNewTakes:
      show_tab(e, InspectorTab::Words);
      // Payload 1: the speech model may be downloaded first.
      transcript_ui::transcribe_command(e, c.is(CommandTag::TranscribeNewTakes), c.payload == 1);
      return true;
    case CommandTag::CleanUpSpeech:
    case CommandTag::RemoveFillers:
    case CommandTag::TightenPauses:
    case CommandTag::FixRestarts:
    case CommandTag::NextRestart:
      cleanup_ui::speech_command(e, c.tag());
      return true;
    case CommandTag::ExportSrt:
      if (!e.project || !edits::has_caption_source(*e.project)) {
        e.toast(ToastLevel::Info, "Transcribe the recording first");
        return true;
      }
      session::ask_captions_file(e);
      return true;
    case CommandTag::AddNarration:
      // The line is written in the Narrator tab's box, at the playhead.
      show_tab(e, InspectorTab::Narrator);
      narration_ui::pane_of(e).focus_request = true;
      return true;
    case CommandTag::SpeakNarration:
      show_tab(e, InspectorTab::Narrator);
      narration_ui::speak_lines(narration_ui::pane_of(e), e, {});
      return true;
    case CommandTag::MakePresenterClips:
      show_tab(e, InspectorTab::Narrator);
      presenter::present_lines(narration_ui::pane_of(e), e, {});
      return true;
    case CommandTag::Export:
    case CommandTag::ExportGif:
    case CommandTag::ExportSound:
    case CommandTag::QuickExport:
    case CommandTag::CopyExport:
    case CommandTag::QuickExportSettings:
    case CommandTag::ExportLaunchPack:
    case CommandTag::ExportFrame:
    case CommandTag::SavePreset:
    case CommandTag::ShareLink:
      sheets::export_command(e, c.tag());
      return true;
    case CommandTag::RecordTake:
      takes::ask_record_part(e);
      return true;
    case CommandTag::RevealProject:
      project_files::reveal_project(e);
      return true;
    case CommandTag::AddLayout:
      // The camera switch menu at the playhead picks the layout; without a
      // camera the document command says why nothing can change.
      if (!edits::has_camera(*e.project)) return false;
      takes_ui::open_camera_switch_at(host, e.project->playhead_ms);
      return true;
    default:
      return false;
  }
}

}  // namespace

void guard_command(Editor& e, ui_kit::Host& host, EditorCommand c) {
  // While a voiceover records only play passes, silently; so too while you
  // are recorded, and nothing at all while that flow sets up or counts down.
  if (e.project && e.voiceover_recording && !c.is(CommandTag::Play)) return;
  if (e.project && takes::record_yourself_open(e) && !(takes::recording_yourself(e) && c.is(CommandTag::Play))) return;

  if (c.is(CommandTag::Open)) return open_other_project(e, std::nullopt);
  if (c.is(CommandTag::NewBlankProject)) return new_blank_project(e);
  if (c.is(CommandTag::AddVideo)) {
    if (!e.project || editing::refuse_adding_video(e)) return;
    session::ask_video_to_add(e);
    return;
  }
  if (c.is(CommandTag::ImportPreset)) return presets_ui::choose_preset_file(sheets::sheets_of(e).presets, e);
  if (c.is(CommandTag::ImportVideo)) {
    // In the program the video takes the projects screen's road: its chooser,
    // then the import that makes a project of it and opens that.
    if (e.app_opens_projects) {
      if (e.import_running) return e.toast(ToastLevel::Info, "Something is being imported already");
      return e.push_request(EditorRequest{RequestKind::ImportVideo, {}, {}, {}});
    }
    if (!e.file_choice) (void)session::ask_video_to_open(e);
    return;
  }
  if (c.is(CommandTag::RecordYourself)) return takes::start_record_yourself(e);
  if (c.is(CommandTag::PresentDeck)) {
    if (!e.project || e.file_choice || e.voiceover_recording || takes::record_yourself_open(e)) return;
    (void)session::ask_deck_files(e);
    return;
  }
  if (c.is_menu()) return run_menu(e, host, c);

  if (!e.project) return;
  if (audio_commands::guard(e, c)) return;
  if (!e.project) return;

  if (play_and_view(e, host, c) || project_work(e, host, c)) return;
  commands::run_command(e, c, e.frame_ms());
}

}  // namespace workflow

namespace audio_commands {

bool guard(Editor& e, EditorCommand c) {
  const bool volume = c.is(CommandTag::ClipVolume) || c.is(CommandTag::ClipSystemVolume) ||
                      c.is(CommandTag::ClipDeviceVolume);
  if (!volume && !c.is(CommandTag::RecordVoiceover)) return false;
  EditorState& s = *e.project;
  if (volume) {
    if (s.slice_preview) return true;
    if (s.audio_sources.empty()) {
      e.toast(ToastLevel::Info, "This recording has no sound");
      return true;
    }
    const TrackKind kind = c.is(CommandTag::ClipVolume)         ? TrackKind::Microphone
                           : c.is(CommandTag::ClipSystemVolume) ? TrackKind::SystemAudio
                                                                : TrackKind::DeviceAudio;
    // With no clip at the playhead and none selected there is nothing to set.
    (void)stage::open_clip_volume_menu(e, kind);
    return true;
  }
  if (e.voiceover_recording || s.slice_preview) return true;
  if (s.playhead_ms >= s.length_ms() - 100) {
    e.toast(ToastLevel::Info, "Move the playhead back first",
            "The voiceover records while the edit plays from the playhead.");
    return true;
  }
  stage::begin_voiceover(e);
  return true;
}

}  // namespace audio_commands
}  // namespace palvoro
