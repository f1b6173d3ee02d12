#include "app/src/quick_export/quick_exports.h"

#include <fmt/format.h>

#include "app/src/quick_export/request.h"
#include "base/src/log.h"
#include "base/src/unicode.h"
#include "platform/src/shell/file_manager.h"

namespace palvoro::quick_export {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStoppedUnexpectedly = "The export stopped unexpectedly.";

fs::path folder_key(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

// The project as the launcher names it: the folder's stem, else the path.
std::string project_label(const fs::path& folder) {
  fs::path p = folder_key(folder);
  std::string stem = unicode::to_utf8_lossy(p.filename().stem().string());
  return stem.empty() ? unicode::to_utf8_lossy(folder.string()) : stem;
}

void log_failure(const std::string& message) { log::line("app", "quick export failed: " + message); }

}  // namespace

bool same_folder(const fs::path& a, const fs::path& b) { return folder_key(a) == folder_key(b); }

Route route(const fs::path& target, const std::optional<fs::path>& editor_project,
            const std::optional<PanelStatusForRoute>& current) {
  if (editor_project && same_folder(*editor_project, target)) return Route::Editor;
  if (!current) return Route::Start;
  if (current->running) return Route::Busy;
  if (current->panel_shown && same_folder(current->project_folder, target)) return Route::Reuse;
  return Route::Start;
}

QuickExports::QuickExports() : QuickExports(Hooks{}) {}
QuickExports::QuickExports(Hooks hooks) : hooks_(std::move(hooks)) {}

QuickExports::~QuickExports() { shut_down(); }

void QuickExports::shut_down() {
  cancel_all();
  // The jobs end behind the window as the states go, once they noticed the
  // flag.
  current_.reset();
  further_.clear();
}

void QuickExports::reveal(const fs::path& path) const {
  if (hooks_.reveal) hooks_.reveal(path);
  else platform::shell::show_in_file_manager(path);
}

std::optional<PanelStatusForRoute> QuickExports::route_status() const {
  if (!current_) return std::nullopt;
  return PanelStatusForRoute{current_->project_folder, current_->running(), current_->panel.has_value()};
}

void QuickExports::open_after_recording(const fs::path& project_folder) {
  if (current_) {
    // A running job stays watched until its outcome; its panel goes.
    if (current_->running()) {
      current_->panel.reset();
      further_.push_back(std::move(*current_));
    }
    current_.reset();
  }
  QuickExportState s;
  s.request = request_from_settings(hooks_.settings_file ? *hooks_.settings_file : settings_path());
  s.project_folder = project_folder;
  const std::string name = project_name(project_folder);
  const std::string length = length_text(recording_seconds(recording_folder(project_folder)));
  const Display display = hooks_.display ? hooks_.display() : panel::display_under_cursor();
  s.panel = create_panel(display, name, length, request_summary(s.request));
  panel::show_inactive(s.panel->panel);
  current_ = std::move(s);
}

void QuickExports::start(bool copy, const fs::path& output_dir) {
  if (!current_ || current_->running()) return;
  QuickExportState& s = *current_;
  // The job's answers find its state wherever it is watched by then (the
  // current one, or a further one after a newer recording).
  const std::uint64_t id = ++last_job_;
  auto job = quick_export::start(
      s.project_folder, s.request, output_dir / "Exports", copy, hooks_.repaint,
      [this, id](QuickExportMsg report) {
        if (QuickExportState* watched = state_of(id)) show_progress(*watched, std::move(report));
      },
      [this, id](Outcome outcome) {
        if (QuickExportState* watched = state_of(id)) watched->job->outcome = std::move(outcome);
      });
  if (!job) {
    if (s.panel) set_start_failed(*s.panel, job.error().to_string());
    return;
  }
  s.job = std::move(*job);
  s.job->id = id;
  s.fraction = 0.0;
  s.last.reset();
  if (s.panel) set_stage(*s.panel, kStarting, copy, 0);
}

bool QuickExports::handle(const actions::Action& action, const fs::path& output_dir, Requests& out) {
  if (const auto* a = std::get_if<actions::QuickExport>(&action)) {
    start(a->to_clipboard, output_dir);
  } else if (std::holds_alternative<actions::CancelQuickExport>(action)) {
    if (current_ && current_->job) current_->job->cancel();
  } else if (std::holds_alternative<actions::OpenQuickExport>(action)) {
    if (!current_) return true;
    out.open_project = current_->project_folder;
    if (!current_->running()) current_.reset();
  } else if (std::holds_alternative<actions::RevealQuickExport>(action)) {
    if (current_ && current_->last) reveal(current_->last->path);
  } else if (std::holds_alternative<actions::DismissQuickExport>(action)) {
    if (!current_) return true;
    current_->panel.reset();
    if (!current_->running()) current_.reset();
  } else {
    return false;
  }
  return true;
}

QuickExportState* QuickExports::state_of(std::uint64_t id) {
  if (current_ && current_->job && current_->job->id == id) return &*current_;
  for (QuickExportState& s : further_)
    if (s.job && s.job->id == id) return &s;
  return nullptr;
}

void QuickExports::show_progress(QuickExportState& s, QuickExportMsg report) {
  const bool copy = s.job->copy;
  if (auto* stage = std::get_if<msg::Stage>(&report)) {
    if (s.panel) set_stage(*s.panel, std::move(stage->label), copy, s.fraction.value_or(0.0));
  } else {
    const auto& frames = std::get<msg::Frames>(report);
    s.fraction = double(frames.done) / double(frames.total == 0 ? 1 : frames.total);
    if (s.panel) set_frames(*s.panel, copy, *s.fraction);
  }
}

std::optional<Outcome> QuickExports::drain(QuickExportState& s) {
  if (!s.job) return std::nullopt;
  // Its reports run here, in the order sent, then its answer.
  s.job->follow();
  std::optional<Outcome> outcome = std::move(s.job->outcome);
  // A job whose answer is gone without running (its set went) has no
  // outcome to wait for.
  if (!outcome && !s.job->job.pending()) outcome = Outcome(tl::unexpected(std::string(kStoppedUnexpectedly)));
  // The job ends right after its answer, by itself.
  if (outcome) s.job.reset();
  return outcome;
}

Requests QuickExports::poll() {
  Requests out;
  for (std::size_t i = 0; i < further_.size();) {
    QuickExportState& s = further_[i];
    std::optional<Outcome> outcome = drain(s);
    if (!outcome) {
      ++i;
      continue;
    }
    if (!*outcome) {
      if (outcome->error() != kCancelled) {
        log_failure(outcome->error());
        out.launcher_notice =
            fmt::format("Exporting \u201c{}\u201d failed: {}", project_label(s.project_folder), outcome->error());
      }
    } else if (!(*outcome)->copied) {
      reveal((*outcome)->path);
    }
    further_.erase(further_.begin() + std::ptrdiff_t(i));
  }

  if (current_) {
    if (std::optional<Outcome> outcome = drain(*current_)) {
      QuickExportState& s = *current_;
      if (!*outcome) {
        const bool cancelled = outcome->error() == kCancelled;
        if (!cancelled) log_failure(outcome->error());
        if (s.panel) set_failed(*s.panel, cancelled, outcome->error());
        else current_.reset();
      } else {
        QuickExportDone& done = **outcome;
        s.last = LastResult{done.path, std::move(done.notes), done.copied};
        out.attention = true;
        if (s.panel) {
          set_done(*s.panel, done.copied, unicode::to_utf8_lossy(done.path.string()));
        } else {
          if (!done.copied) reveal(done.path);
          current_.reset();
        }
      }
    }
  }
  return out;
}

bool QuickExports::cancel_all() {
  bool any = false;
  if (current_ && current_->job) {
    current_->job->cancel();
    any = true;
  }
  for (QuickExportState& s : further_) {
    if (!s.job) continue;
    s.job->cancel();
    any = true;
  }
  return any;
}

bool QuickExports::busy() const {
  if (current_ && current_->running()) return true;
  for (const QuickExportState& s : further_)
    if (s.running()) return true;
  return false;
}

std::optional<double> QuickExports::fraction() const {
  if (current_ && current_->running() && current_->fraction) return current_->fraction;
  for (const QuickExportState& s : further_)
    if (s.running() && s.fraction) return s.fraction;
  return std::nullopt;
}

QuickExports& on_ui_thread() {
  thread_local QuickExports exports;
  return exports;
}

}  // namespace palvoro::quick_export
