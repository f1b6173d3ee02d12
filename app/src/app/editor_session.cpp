#include "app/src/app/editor_session.h"

#include <cmath>

#include <fmt/format.h>

#include "app/src/app/open_target.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::app {

namespace fs = std::filesystem;

Result<EditorSession> EditorSession::open(const fs::path& path) {
  EditorSession s;
  s.path_ = path;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    auto state = EditorState::open(path);
    if (!state) return fail(std::move(state.error()));
    s.state_ = std::make_unique<EditorState>(std::move(*state));
    return s;
  }
  if (is_video_path(path) || is_pdf_path(path)) {
    if (!fs::is_regular_file(path, ec)) return fail(Error("the file is missing").context("opening " + path.string()));
    return s;
  }
  return fail(Error("this is not a project, a recording, a video or a PDF").context("opening " + path.string()));
}

EditorSession::EditorSession(EditorSession&&) noexcept = default;
EditorSession& EditorSession::operator=(EditorSession&&) noexcept = default;
EditorSession::~EditorSession() = default;

std::optional<fs::path> EditorSession::folder() const { return state_ ? state_->folder : std::nullopt; }

std::string EditorSession::project_name() const {
  if (state_) return state_->name();
  fs::path p = path_;
  while (!p.empty() && !p.has_filename()) p = p.parent_path();
  std::string stem = p.stem().string();
  return stem.empty() ? std::string("Untitled") : stem;
}

double EditorSession::length_ms() const { return state_ ? state_->length_ms() : 0; }

std::optional<fs::path> EditorSession::recording() const {
  if (!state_ || state_->project.recording.empty()) return std::nullopt;
  return state_->project.recording;
}

const std::vector<std::string>& EditorSession::notices() const {
  static const std::vector<std::string> kNone;
  return state_ ? state_->notices : kNone;
}

bool EditorSession::has_unsaved_changes() const { return state_ && state_->dirty; }

Status EditorSession::save() { return state_ ? state_->save() : ok(); }

void EditorSession::poll_background_work() {
  if (state_) state_->poll_background_work();
}

std::string length_text(double ms) {
  if (!std::isfinite(ms) || ms < 0) ms = 0;
  const auto total = static_cast<std::uint64_t>(std::llround(ms / 1000));
  const auto h = total / 3600, m = total / 60 % 60, sec = total % 60;
  if (h > 0) return fmt::format("{}:{:02}:{:02}", h, m, sec);
  return fmt::format("{}:{:02}", m, sec);
}

}  // namespace palvoro::app
