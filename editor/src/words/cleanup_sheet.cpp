/*
 * Runs the speech clean-up sheet and the speech commands that edit without it. Opening the sheet
 * resets its choices and starts a background job that listens for coughs; each drawing pass then
 * collects the answer, refreshes the cached plan and saving when what they depend on has changed,
 * and draws the rows and buttons. The sheet's state hangs on the editor and outlives closing, so
 * what was heard for a recording is reused when the sheet opens again. The edit itself changes
 * only on the main button or through a command.
 */
#include "editor/src/words/cleanup_sheet.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/src/log.h"
#include "compositor/src/audio/coughs.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/edits/transcript_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/time_labels.h"
#include "project/src/transcript/restarts.h"
#include "editor/src/words/cleanup_list.h"
#include "editor/src/words/word_editor.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::cleanup_ui {
namespace {

using ui_kit::Ui;
namespace sheet = ui_kit::sheet;

// Compares the paths as text, so “a/./b” equals “a/b”; the disk isn't asked and links aren't
// followed.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

// Counts things to cut, not time: with only fillers and noises on, 3 fillers, 2 noise gaps and 1
// noise give 6. A kind switched off adds 0.
std::size_t selected_count(const CleanupPlan& plan, const CleanupChoices& c) {
  return (c.fillers ? plan.fillers.size() : 0) + (c.repeated_lines ? plan.repeated_lines.size() : 0) +
         (c.false_starts ? plan.false_starts.size() : 0) + (c.noises ? plan.noise_gaps.size() + plan.noises.size() : 0) +
         (c.long_pauses ? plan.long_pauses : 0);
}

// The open state is held twice, on the sheet and on the editor, and both must change together. A
// running listen and its result are left alone.
void close(Editor& e, CleanupSheet& sh) {
  sh.open = false;
  e.cleanup_sheet_open = false;
}

}  // namespace

// Made on first use, so commands can read the sheet's settings before it was ever opened. The jobs
// get the editor's `wake` here, which is why callers with an editor should come through this
// function.
CleanupSheet& sheet_of(Editor& e) {
  if (!e.cleanup_sheet) {
    e.cleanup_sheet = std::make_shared<CleanupSheet>();
    e.cleanup_sheet->jobs = std::make_unique<WindowJobs>(e.wake);
  }
  return *e.cleanup_sheet;
}

void open(Editor& e) {
  CleanupSheet& sh = sheet_of(e);
  // Every kind starts switched on at each opening. `count_extra` isn't reset, so that choice
  // carries over.
  sh.choices = CleanupChoices{true, true, true, true, true};
  sh.plan.reset();
  sh.saving.reset();
  sh.open = true;
  e.cleanup_sheet_open = true;
  if (e.project) start_listening(sh, e.project->recording);
}

// Does nothing when this folder has been heard or is being listened to, so reopening the sheet
// never starts a second pass over the same recording. Only one folder's result is held; another
// recording starts afresh.
void start_listening(CleanupSheet& sh, const LoadedRecording& recording) {
  const std::filesystem::path& folder = recording.folder;
  if (sh.noises && same_folder(sh.noises->first, folder)) return;
  if (sh.listening && same_folder(sh.listening->folder, folder)) return;
  listen_with(sh, folder, [folder, sessions = recording.sessions](const CancelFlag&) {
    return find_noises(folder, sessions);
  });
}

void listen_with(CleanupSheet& sh, const std::filesystem::path& folder,
                 std::function<Result<NoiseList>(const CancelFlag&)> listen) {
  if (!sh.jobs) sh.jobs = std::make_unique<WindowJobs>();
  // The sound is read and listened to in one pass that has no step to stop
  // at: the quit gives it its bound and then leaves it. The answer runs only
  // from the sheet's own set, while the sheet lives.
  WindowJob job = sh.jobs->start(
      "cleanup-noises", AtQuit::Abandon,
      [listen = std::move(listen)](const CancelFlag& stop) {
        auto heard = listen(stop);
        // A failure is logged and becomes an empty list. That is stored like any answer, so the
        // sheet stops waiting and this recording isn't tried again while its result is held.
        if (!heard) log::line("editor", "couldn\u2019t listen for coughs (" + heard.error().to_string() + ")");
        return heard ? std::move(*heard) : NoiseList{};
      },
      [sheet = &sh, folder](NoiseList heard) {
        // Stored with its folder, so that `noises` can't hand it out for another recording.
        sheet->noises.emplace(folder, std::make_shared<const NoiseList>(std::move(heard)));
        sheet->listening.reset();
      });
  if (!job) {
    // Not retried for this recording: no coughs are heard.
    sh.listening.reset();
    sh.noises.emplace(folder, std::make_shared<const NoiseList>());
    return;
  }
  sh.listening.emplace(CleanupSheet::Listening{folder, std::move(job)});
}

// Null means no answer yet for this folder; an empty list means the listening is over and found
// nothing. Finished jobs must be answered first, because it is their answer that fills
// `sh.noises`.
std::shared_ptr<const NoiseList> noises(CleanupSheet& sh, const std::filesystem::path& folder) {
  if (sh.jobs) sh.jobs->answer_ready();
  if (sh.noises && same_folder(sh.noises->first, folder)) return sh.noises->second;
  return nullptr;
}

Result<NoiseList> find_noises(const std::filesystem::path& folder, std::span<const SessionSpan> sessions) {
  std::vector<double> lengths;
  for (const SessionSpan& s : sessions) lengths.push_back(s.length);
  auto heard = coughs::listen(folder, lengths);
  if (!heard) return tl::unexpected(heard.error());
  NoiseList out;
  // Scaled by 1000 to the milliseconds the edit uses: a sound from 1.2 to 1.5 becomes 1200 to
  // 1500.
  for (const auto& [from, to] : *heard) out.push_back({from * 1000, to * 1000});
  return out;
}

std::string main_button_label(std::size_t selected, double saving_ms) {
  // Written as a negated comparison so that a saving that is not a number also gets the plain
  // label. With 3 things selected, a saving of 40 shows just “Clean up”.
  if (selected == 0 || !(saving_ms >= 100)) return "Clean up";
  return "Clean up \u00b7 " + timeline::format_duration(saving_ms) + " shorter";
}

void show(Editor& e, Ui& ui) {
  CleanupSheet& sh = sheet_of(e);
  if (!sh.open) return;
  if (!e.project || !e.project->transcript) return close(e, sh);
  EditorState& s = *e.project;

  const auto heard = noises(sh, s.recording.folder);
  // The answer is only picked up by a call to `noises`, so another pass is asked for while
  // waiting.
  if (!heard) ui.host().request_repaint_after(0.2);
  // Static, so the reference below stays valid when nothing has been heard yet.
  static const NoiseList kNone;
  const NoiseList& sounds = heard ? *heard : kNone;

  // The plan is rebuilt only when one of these values differs. The number of sounds is among them,
  // so a plan made while still listening gives way once coughs arrive; an empty answer leaves it
  // standing, as it was made from an empty list too.
  const PlanKey key{s.edit_revision, s.transcript_revision, s.take_spans().size(), sh.count_extra,
                                  sounds.size()};
  if (!sh.plan || !(sh.plan->first == key)) {
    auto plan = edits::speech_cleanup_plan(s, sounds, sh.count_extra);
    if (!plan) return close(e, sh);
    sh.plan.emplace(key, std::make_shared<const CleanupPlan>(std::move(*plan)));
  }
  const std::shared_ptr<const CleanupPlan> plan = sh.plan->second;
  // Adds the choices to the plan's key: flipping a switch recomputes the saving but keeps the
  // plan. The saving is the edit's length before less its length after a trial run, so 60000 and
  // 52500 give 7500.
  const SavingKey saving_key{key, sh.choices};
  if (!sh.saving || !(sh.saving->first == saving_key)) {
    const auto next = cleanup::apply(s.project.slices, s.transcript->words, *plan, sh.choices);
    sh.saving.emplace(saving_key, timeline::total_ms(s.project.slices) - timeline::total_ms(next));
  }
  const double saving = sh.saving->second;
  const std::size_t selected = selected_count(*plan, sh.choices);
  const std::size_t all = selected_count(*plan, CleanupChoices{true, true, true, true, true});
  // Counted with every kind on, whatever the switches say. While listening goes on it stays true,
  // so “nothing to clean up” isn't shown too early.
  const bool anything = all > 0 || !heard;

  sheet::Sheet frame = sheet::width(
      sheet::subtitle(sheet::make("clean-up-speech", "Clean up speech"),
                      ui_kit::words::in_desktop_words_owned("Cuts what makes a take sound unsure, all in one step. "
                                                       "Ctrl+Z brings it back.")),
      480);
  enum class Act { None, Apply, Cancel };
  auto shown = sheet::show(
      frame, ui,
      [&](Ui& body) {
        transcript_ui::CleanupListInput in;
        // The rows write into the sheet's own choices. `selected` and `saving` were worked out
        // before this, so the button follows a flipped switch on the next pass.
        in.choices = &sh.choices;
        in.plan = plan.get();
        in.filler_language = &s.transcript->filler_language();
        in.count_extra = &sh.count_extra;
        in.has_notes = !s.speaker_notes.empty();
        in.heard = heard != nullptr;
        in.anything = anything;
        transcript_ui::cleanup_list(body, in, body.max_rect().width());
      },
      [&](Ui& footer) {
        Act act = Act::None;
        // The footer lays out from the right: the main button, then Cancel.
        footer.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& cell) {
          cell.set_enabled(selected > 0);
          if (ui_kit::button_ui(cell, ui_kit::KitButton(main_button_label(selected, saving))
                                          .with_kind(ui_kit::ButtonKind::Primary))
                  .clicked &&
              selected > 0)
            act = Act::Apply;
        });
        if (ui_kit::button_ui(footer, ui_kit::KitButton("Cancel").with_kind(ui_kit::ButtonKind::Ghost)).clicked)
          act = Act::Cancel;
        return act;
      });
  const Act act = shown.footer.value_or(Act::None);
  if (shown.close || act == Act::Cancel) return close(e, sh);
  if (act != Act::Apply) return;
  const auto next = cleanup::apply(s.project.slices, s.transcript->words, *plan, sh.choices);
  // Success needs both a result that differs from the current edit and an edit that goes through.
  // Otherwise the sheet stays open under the warning, and the choices can be changed.
  if (next != s.project.slices && edits::clean_up_speech(s, *plan, sh.choices)) {
    close(e, sh);
    e.push_effect(EditorEffect::edit_notice(
        saving >= 100 ? "Cleaned up speech \u00b7 " + timeline::format_duration(saving) + " shorter"
                      : std::string("Cleaned up speech")));
    return;
  }
  e.toast(ToastLevel::Warning, "Can\u2019t clean up all of it", "That would cut everything that plays.", 4.5);
}

void speech_command(Editor& e, CommandTag tag) {
  if (!e.project) return;
  EditorState& s = *e.project;
  if (!s.transcript) return e.toast(ToastLevel::Info, "Transcribe the recording first");
  switch (tag) {
    case CommandTag::CleanUpSpeech:
      return open(e);
    case CommandTag::RemoveFillers: {
      // Shares the sheet's setting, so the ambiguous word counts here exactly when it is ticked
      // there.
      const bool extra = sheet_of(e).count_extra;
      // Counted before the removal, since the notice needs the number that was there.
      const std::size_t n = edits::fillers_in_edit(s, extra);
      if (n == 0) return e.toast(ToastLevel::Info, "No filler words left");
      if (!edits::remove_fillers(s, extra))
        return e.toast(ToastLevel::Info, "Can\u2019t remove them all", "The fillers are all that plays; keep something in the edit.");
      return e.push_effect(EditorEffect::edit_notice(fmt::format("Removed {} filler{}", n, n == 1 ? "" : "s")));
    }
    case CommandTag::TightenPauses: {
      // Measured first because `tighten_pauses` changes the slices in place.
      const double before = timeline::total_ms(s.project.slices);
      const bool cut = edits::tighten_pauses(s);
      const double saved = before - timeline::total_ms(s.project.slices);
      if (!cut || saved <= 1) return e.toast(ToastLevel::Info, "No long pauses left");
      return e.push_effect(
          EditorEffect::edit_notice("Tightened pauses \u00b7 " + timeline::format_duration(saved) + " shorter"));
    }
    case CommandTag::FixRestarts:
    case CommandTag::NextRestart: {
      const std::vector<Restart> open_ones = edits::open_restarts(s);
      if (open_ones.empty())
        return e.toast(ToastLevel::Info, "No restarts found", "False starts and lines said twice show up here.");
      if (tag == CommandTag::NextRestart) {
        (void)edits::next_restart(s);
        // The tab is remembered only on a real switch; otherwise a second press would overwrite
        // `previous_tab` with Words.
        if (e.tab != InspectorTab::Words) {
          e.previous_tab = e.tab;
          e.tab = InspectorTab::Words;
        }
        return;
      }
      const double before = timeline::total_ms(s.project.slices);
      auto next = restarts::cut_restarts(s.project.slices, s.transcript->words, open_ones);
      // Checked before the commit, so a refusal leaves the edit untouched. A result of 30 ms is
      // refused, even though something technically remains.
      if (next == s.project.slices || timeline::total_ms(next) < 50)
        return e.toast(ToastLevel::Info, "Can\u2019t fix these restarts", "Nothing else would be left in the edit.");
      edits::commit(s, "Fix restarts", ProjectChange::slices(s.project, std::move(next)));
      edits::seal_unless_grouped(s);
      return e.push_effect(EditorEffect::edit_notice(
          timeline::joins::restart_summary(open_ones.size(), before - timeline::total_ms(s.project.slices))));
    }
    default:
      return;
  }
}

}  // namespace palvoro::cleanup_ui
