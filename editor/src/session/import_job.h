#pragma once
// The import job: a video or a PDF made into a new project, a blank
// project, or a video added to the open project as a new part. It runs as
// the job "import" while its host shows the sheet with its progress; the
// host polls it once a frame and opens what it made.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "base/src/window_jobs.h"
#include "editor/src/common/deferred_note.h"

namespace palvoro::ui_kit {
class Ui;
class Host;
}  // namespace palvoro::ui_kit

namespace palvoro::import {

enum class ImportKind : std::uint8_t { Video = 0, Pdf = 1, Blank = 2, AddVideo = 3 };

struct ImportRequest {
  enum class Kind : std::uint8_t { File, Blank, AddVideo };
  Kind kind = Kind::Blank;
  std::filesystem::path file;     // File, AddVideo
  std::filesystem::path project;  // AddVideo: the open project's folder

  static ImportRequest of_file(std::filesystem::path f) { return {Kind::File, std::move(f), {}}; }
  static ImportRequest blank() { return {}; }
  static ImportRequest add_video(std::filesystem::path f, std::filesystem::path p) {
    return {Kind::AddVideo, std::move(f), std::move(p)};
  }
};

struct Stopped {};
// The job's end: the project folder to open, a stop, or an error text.
using ImportResult = std::variant<std::filesystem::path, Stopped, std::string>;

// What the job reports while it runs; its end is the job's answer.
struct ImportMessage {
  enum class Kind : std::uint8_t { Progress, PagesLeftOut };
  Kind kind = Kind::Progress;
  double done = 0;
  double total = 0;
  std::uint64_t left_out = 0;
};

struct ImportJob {
  ImportRequest request;
  // The person's Cancel and the job's stop: a cancelled import still
  // answers, once what it made is gone.
  CancelFlag cancel;
  double done = 0;
  double total = 0;
  std::uint64_t pages_left_out = 0;
  bool cancelling = false;
  ImportKind kind = ImportKind::Blank;

  // 0..1 once the total is known, else 0.
  float fraction() const;

  // The job owns what it works on: dropped while it runs, it is told to stop
  // and ends behind the window, its end let go. Its set is its own, made
  // with the host's wake, so that whoever holds the job answers it.
  std::unique_ptr<WindowJobs> jobs;
  WindowJob job;
  // Where the job's reports wait, in the order sent, and where its answer
  // puts its end, for the next poll.
  std::shared_ptr<std::vector<ImportMessage>> reports = std::make_shared<std::vector<ImportMessage>>();
  std::shared_ptr<std::optional<ImportResult>> result = std::make_shared<std::optional<ImportResult>>();
};

// The folder name for an imported file: its stem with "/" and ":" as "-"
// and leading dots removed; "Imported video" without a stem.
std::string imported_name(const std::filesystem::path& file);

// Chooses the new project's folder under `projects_folder` (made when
// missing) and starts the job "import". `wake` asks the host for a frame
// from any thread.
Result<ImportJob> start(const ImportRequest& request, const std::filesystem::path& projects_folder,
                        std::function<void()> wake);

// Takes the job's reports; its end once it answered. While the job runs,
// asks for a frame within 250 ms.
std::optional<ImportResult> poll(ImportJob& job, ui_kit::Host* host);

// What the person is told when an import ends: a cancel, a failure (the
// error as its detail), a video made into a project, or a deck that left
// pages out. None when a blank project or a deck of every page was made.
struct ImportToast {
  enum class Tone : std::uint8_t { Info, Success, Error };
  Tone tone = Tone::Info;
  std::string title;
  std::optional<std::string> detail;
  double seconds = 4.5;
};
std::optional<ImportToast> outcome_toast(ImportKind kind, const ImportResult& result, std::uint64_t pages_left_out);

// The kind a request's job takes, and the title of its failure, whether the
// job failed or could not start.
ImportKind kind_of(const ImportRequest& request);
std::string failure_title(ImportKind kind);

// The sheet's texts.
std::string status_line(const ImportJob& job);
std::string sheet_title(ImportKind kind);
std::string sheet_body(ImportKind kind, const std::string& name);
std::string time_text(double seconds);

// Draws the sheet; its cancel button stops the job (Escape does not). With
// a deferred request the sheet shows its note and withdraw button. Returns
// whether the request was withdrawn this frame.
bool sheet(ImportJob& job, ui_kit::Ui& ui, std::optional<DeferredRequest>* deferred = nullptr);

}  // namespace palvoro::import
