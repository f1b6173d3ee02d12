#include "editor/src/frame/effects.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "editor/src/commands/guard.h"
#include "editor/src/session/chosen_media.h"
#include "editor/src/frame/file_choice.h"
#include "editor/src/narration/narration_writer.h"
#include "editor/src/takes/record_part.h"
#include "editor/src/session/saving.h"
#include "editor/src/narration/narration_pane.h"
#include "editor/src/narration/presenter_commands.h"
#include "editor/src/sheets/editor_sheets.h"
#include "editor/src/sheets/output_commit.h"
#include "editor/src/slides/element_names.h"
#include "editor/src/slides/slide_defaults.h"
#include "ui-kit/src/widgets/toast.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/session/file_choice.h"
#include "editor/src/session/toasts.h"
#include "project/src/timeline.h"

namespace palvoro::frame {
namespace {

using namespace std::chrono_literals;
double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace


namespace {

// A panel's request for a chooser; with one already open it is dropped.
void ask_for_media(Editor& editor, const EditorEffect& e) {
  switch (e.purpose) {
    case FileChoicePurpose::BackgroundPicture:
      (void)session::ask_camera_background(editor);
      return;
    case FileChoicePurpose::SlidePicture:
      if (e.slide_id) (void)session::ask_slide_picture(editor, *e.slide_id, e.slot);
      return;
    case FileChoicePurpose::Logo:
      (void)session::ask_logo(editor, e.slide_id);
      return;
    case FileChoicePurpose::ItemLogo:
      (void)session::ask_item_logo(editor, e.index);
      return;
    case FileChoicePurpose::Song:
      (void)session::ask_song(editor, e.index);
      return;
    case FileChoicePurpose::ElementPicture:
      if (e.slide_id) slide_elements::replace_picture(editor, *e.slide_id, std::uint64_t(e.index));
      return;
    default:
      return;
  }
}

}  // namespace

namespace {

void stamp_edit_notices(const Editor& editor, std::vector<EditorEffect>& effects) {
  if (!editor.project) return;
  for (EditorEffect& e : effects)
    if (e.kind == EffectKind::EditNotice && !e.since_revision) e.since_revision = editor.revision_at_frame_start;
}

}  // namespace

void apply_effects(Editor& editor, ui_kit::Host& host) {
  // Commands may queue more effects; those wait for the next application.
  std::vector<EditorEffect> queue = std::move(editor.effects);
  editor.effects.clear();
  stamp_edit_notices(editor, queue);
  for (EditorEffect& e : queue) {
    switch (e.kind) {
      case EffectKind::RunCommand:
        workflow::guard_command(editor, host, e.command);
        break;
      case EffectKind::Toast:
        session::show_toast(host, e);
        break;
      case EffectKind::EditNotice: {
        if (!editor.project) break;
        EditorState& s = *editor.project;
        const auto head = s.journal.head_id();
        // Shown when an edit landed since the frame its action ran in began.
        if (!head || s.edit_revision == e.since_revision.value_or(editor.revision_at_frame_start)) break;
        EditorEffect t = EditorEffect::toast(ToastLevel::Success, std::move(e.title),
                                             ui_kit::words::in_desktop_words_owned("Ctrl+Z to undo"), 4.5);
        t.action = "Undo";
        session::bind_undo_toast(editor, host, t);
        break;
      }
      case EffectKind::CommandToast:
        editor.command_toasts.emplace_back(session::show_toast(host, e), e.command);
        break;
      case EffectKind::ChooseBackground:
        (void)session::ask_background_picture(editor);
        break;
      case EffectKind::ChooseMedia:
        ask_for_media(editor, e);
        break;
      case EffectKind::AddSlideElement:
        slide_elements::add_element(editor, e.slide_id.value_or(0), e.element_kind);
        break;
      case EffectKind::SpeakLines: {
        if (!editor.project) break;
        narration_ui::PaneState& pane = narration_ui::pane_of(editor);
        if (narration_ui::presenter_mode(pane, *editor.project)) presenter::present_lines(pane, editor, e.ids);
        else narration_ui::speak_lines(pane, editor, e.ids);
        break;
      }
      case EffectKind::PresentLines:
        if (editor.project) presenter::present_lines(narration_ui::pane_of(editor), editor, e.ids);
        break;
      case EffectKind::RemakePresenterClips:
        if (editor.project) presenter::remake_for_engine(narration_ui::pane_of(editor), editor, e.ids);
        break;
      case EffectKind::WriteNarration:
        narration_ui::open_narration_writer(editor, e.at_ms, e.anchor);
        break;
      case EffectKind::RecordPartAgain:
        takes::ask_record_part_again(editor, e.item_id);
        break;
      case EffectKind::RecordClipAgain:
        takes::ask_record_clip_again(editor, e.index);
        break;
      case EffectKind::RecordRunAgain:
        takes::ask_record_run_again(editor, e.index);
        break;
      case EffectKind::OpenSlideDefaults:
        if (editor.project) slide_defaults::open(editor, std::nullopt);
        break;
      case EffectKind::PlayRange: {
        if (!editor.project) break;
        EditorState& s = *editor.project;
        const double total = timeline::total_ms(s.live_slices());
        const double from = std::clamp(std::isfinite(e.at_ms) ? e.at_ms : 0.0, 0.0, total);
        const double to = std::clamp(std::isfinite(e.to_ms) ? e.to_ms : total, from, total);
        // A player already running starts again from the range's start.
        if (editor.player && editor.player->playing()) editor.player->pause();
        editor.clock_running = false;
        editor.shuttle_speed = 0;
        s.set_playhead_clamped(from);
        editor.stop_at = std::pair{to, to};
        editor.playing = true;
        break;
      }
      case EffectKind::RewordNarration:
        narration_ui::show_line(editor, e.item_id);
        break;
    }
  }
  // Notices the handlers queued belong to this frame's edits, even when
  // they are shown in the next one.
  stamp_edit_notices(editor, editor.effects);
}

void answer_toast_click(Editor& editor, ui_kit::Host& host, const std::pair<std::string, std::uint64_t>& click) {
  const std::uint64_t toast = click.second;
  auto by_command = std::find_if(editor.command_toasts.begin(), editor.command_toasts.end(),
                                 [&](const auto& b) { return b.first == toast; });
  if (by_command != editor.command_toasts.end()) {
    const EditorCommand command = by_command->second;
    editor.command_toasts.erase(by_command);
    editor.push_effect(EditorEffect::run(command));
    return;
  }
  auto by_entry = std::find_if(editor.undo_toasts.begin(), editor.undo_toasts.end(),
                               [&](const auto& b) { return b.first == toast; });
  if (by_entry != editor.undo_toasts.end()) {
    const std::uint64_t entry = by_entry->second;
    editor.undo_toasts.erase(by_entry);
    if (editor.project && editor.project->journal.head_id() == entry) {
      editor.project->undo();
    } else {
      editor.toast(ToastLevel::Warning, "Can’t undo that from here",
                   ui_kit::words::in_desktop_words_owned("Newer edits came after it; use Ctrl+Z."));
    }
    return;
  }
  if (editor.sheets && export_sheet::reveal_frame(editor.sheets->exporting, toast)) return;
  editor.unclaimed_toast_click = click;
  (void)host;
}

void save_preferences(Editor& editor, ui_kit::Host& host, std::optional<editor::WindowBounds> window) {
  const Instant now = editor.now();
  if (editor.prefs_loaded && window) {
    if (editor.window_seen != window) {
      editor.window_seen = window;
      editor.window_seen_at = now;
    } else if (now - editor.window_seen_at > 600ms && editor.prefs.window != window) {
      editor.prefs.window = window;
      editor.prefs_changed = now;
    } else if (editor.prefs.window != window) {
      host.request_repaint_after(seconds(600ms - (now - editor.window_seen_at)) + 0.001);
    }
  }
  if (auto failed = editor.prefs.take_later_failure())
    editor.push_effect(EditorEffect::error("Couldn’t save the editor settings", failed->to_string()));
  if (!editor.prefs_changed) return;
  if (now - *editor.prefs_changed > 400ms) {
    editor.prefs_changed.reset();
    editor.prefs.save_if_changed_later(editor.wake);
  } else {
    host.request_repaint_after(0.45);
  }
}

namespace {

// A failed autosave is tried again after 5 s, then after twice as long each
// time up to a minute; only the first failure of a run tells the person.
void autosave_failed(Editor& editor, const Error& error, const std::filesystem::path& folder, Instant now) {
  const bool first = editor.retry_delay.count() == 0;
  editor.retry_delay = first ? std::chrono::milliseconds(5s) : std::min<std::chrono::milliseconds>(editor.retry_delay * 2, 60s);
  editor.retry_deadline = now + editor.retry_delay;
  if (first) editor.push_effect(EditorEffect::error("Autosave failed", export_files::save_failure_text(error, folder, true)));
}

// Takes in how the autosave's write went, once the written saves taken in
// have answered it. False while it is still being written (its end wakes
// the window).
bool take_autosave_outcome(Editor& editor, Instant now) {
  if (!editor.autosave_write) return true;
  // Another project's session: the answer went with the project it saved.
  const bool same_session = editor.project->session_number == editor.autosave_write->session;
  if (same_session && !*editor.autosave_write->outcome) return false;
  const Editor::AutosaveWrite asked = std::move(*editor.autosave_write);
  editor.autosave_write.reset();
  if (!same_session) return true;
  const Status& outcome = **asked.outcome;
  if (!outcome) {
    autosave_failed(editor, outcome.error(), asked.folder, now);
    return true;
  }
  // The disk took it: the retries end, even when edits made while it was
  // written are still to be saved.
  editor.retry_deadline.reset();
  editor.retry_delay = std::chrono::milliseconds(0);
  if (asked.after_failures) editor.toast(ToastLevel::Success, "Saved again", std::nullopt, 2.0);
  return true;
}

}  // namespace

void autosave(Editor& editor, ui_kit::Host& host) {
  if (!editor.project) return;
  const Instant now = editor.now();
  // The written saves first: the autosave's answer runs among them, as what
  // it wrote is taken in.
  session::take_written_saves(editor);
  if (!editor.project) return;  // an answer opened another project
  const bool written = take_autosave_outcome(editor, now);
  EditorState& s = *editor.project;
  if (s.edit_revision != editor.autosave_revision_seen) {
    editor.autosave_revision_seen = s.edit_revision;
    editor.autosave_changed_at = now;
  }
  if (!written) return;
  // Half an agent's batch is never saved: it is saved once it is whole.
  if (!editor.prefs.autosave || !editor.options.autosave_allowed || editor.save_dialog_open || !s.folder ||
      !s.dirty || editor.timeline_dragging || editor.agent_batch || host.any_button_held())
    return;
  if (now - editor.autosave_changed_at < 1s) {
    host.request_repaint_after(seconds(1s - (now - editor.autosave_changed_at)));
    return;
  }
  if (editor.retry_deadline && now < *editor.retry_deadline) {
    host.request_repaint_after(seconds(*editor.retry_deadline - now));
    return;
  }
  // Another save (an agent's change, a rename) is being written: its end
  // wakes the window, and what is still unsaved then is saved from here.
  if (s.saving_in_background()) return;
  // Written on the project's writer, so that a slow disk never holds the
  // window; the project counts as saved once the writer says it is on disk.
  Editor::AutosaveWrite asked;
  asked.after_failures = editor.retry_delay.count() > 0;
  asked.folder = *s.folder;
  asked.session = s.session_number;
  const auto queued =
      session::save_in_place(editor, {}, [outcome = asked.outcome](const Status& st) { *outcome = st; });
  if (!queued) return;  // the project has its folder here
  if (!*queued) {
    autosave_failed(editor, queued->error(), asked.folder, now);
    return;
  }
  editor.autosave_write = std::move(asked);
}

}  // namespace palvoro::frame
