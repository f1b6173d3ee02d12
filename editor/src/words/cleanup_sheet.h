#pragma once
// "Clean up speech": the sheet that offers the five kinds of clean-up with
// their counts and how much shorter the video becomes, applies the chosen
// cuts as one undo step, and listens to the recording's microphone behind
// the window (the "cleanup-noises" job) for coughs and throat clears that
// speech recognition does not write down. The heard list is kept per
// recording, so reopening the sheet does not listen again.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "base/src/window_jobs.h"
#include "compositor/src/scene/recording.h"
#include "editor/src/session/catalogue.h"
#include "project/src/transcript/cleanup.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

struct Editor;

namespace cleanup_ui {

using NoiseList = std::vector<TimeRange>;  // recording milliseconds

// What the plan and the saving were worked out for.
struct PlanKey {
  std::uint64_t edit_revision = 0, transcript_revision = 0;
  std::size_t takes = 0;
  bool count_extra = false;
  std::size_t noises = 0;
  bool operator==(const PlanKey&) const = default;
};
struct SavingKey {
  PlanKey plan;
  CleanupChoices choices;
  bool operator==(const SavingKey& o) const {
    return plan == o.plan && choices.fillers == o.choices.fillers &&
           choices.repeated_lines == o.choices.repeated_lines && choices.false_starts == o.choices.false_starts &&
           choices.noises == o.choices.noises && choices.long_pauses == o.choices.long_pauses;
  }
};

struct CleanupSheet {
  bool open = false;
  CleanupChoices choices;
  bool count_extra = false;  // the language's ambiguous word counts as a filler

  std::optional<std::pair<PlanKey, std::shared_ptr<const CleanupPlan>>> plan;
  std::optional<std::pair<SavingKey, double>> saving;  // ms shorter

  std::optional<std::pair<std::filesystem::path, std::shared_ptr<const NoiseList>>> noises;  // the last heard
  // The listening under way, for one recording. Replaced (another
  // recording) or dropped with the sheet, it is told to stop and its answer
  // never lands; it owns what it reads and ends behind the window.
  struct Listening {
    std::filesystem::path folder;
    WindowJob job;
  };
  std::optional<Listening> listening;
  // Made with the sheet, with the editor's wake.
  std::unique_ptr<WindowJobs> jobs;
};

// The editor's sheet state, made when first asked for.
CleanupSheet& sheet_of(Editor& editor);

// Opens the sheet: every kind on, the caches empty, listening started.
void open(Editor& editor);
// Starts listening for the recording's coughs unless that is done or under
// way for this recording.
void start_listening(CleanupSheet& sheet, const LoadedRecording& recording);
// Listens for `folder`'s coughs with `listen`, run behind the window, in
// place of any listening under way; what it hears lands at a later
// `noises` (nothing heard when it fails).
void listen_with(CleanupSheet& sheet, const std::filesystem::path& folder,
                 std::function<Result<NoiseList>(const CancelFlag&)> listen);
// The heard coughs of a recording: collects an answer that arrived; none
// while listening or for another recording.
std::shared_ptr<const NoiseList> noises(CleanupSheet& sheet, const std::filesystem::path& folder);
// Listens to a recording's microphone (its one track when it has no
// microphone; nothing with several other tracks) for coughs.
Result<NoiseList> find_noises(const std::filesystem::path& folder, std::span<const SessionSpan> sessions);

// "Clean up · 4.2s shorter", or "Clean up" when nothing is chosen or the
// saving is under 100 ms.
std::string main_button_label(std::size_t selected, double saving_ms);

// Draws the sheet while it is open.
void show(Editor& editor, ui_kit::Ui& ui);

// The transcript's clean-up commands: "clean-up-speech" opens the sheet;
// "remove-fillers", "tighten-pauses" and "fix-restarts" cut in one step;
// "next-restart" goes to the next restart and shows the words. Each says
// what it did or why not; without a transcript, "Transcribe the recording
// first".
void speech_command(Editor& editor, CommandTag tag);

}  // namespace cleanup_ui
}  // namespace palvoro
