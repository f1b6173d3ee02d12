#include "app/src/app/editor_session.h"

#include <cmath>

#include <fmt/format.h>

#include "app/src/app/open_target.h"
#include "project/src/document.h"
#include "recording-format/src/metadata.h"

namespace palvoro::app {

namespace fs = std::filesystem;

Result<EditorSession> EditorSession::open(const fs::path& path) {
  EditorSession s;
  s.path_ = path;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    if (fs::exists(path / "project.json", ec) || fs::exists(path / "project.json.bak", ec)) {
      auto project = Project::load(path);
      if (!project) return fail(std::move(project.error()).context("opening " + path.string()));
      s.folder_ = path;
      s.recording_ = project->recording;
      s.length_ms_ = project->source_duration_ms;
      if (s.length_ms_ <= 0) {
        if (auto meta = Metadata::read(project->recording))
          for (const Session& session : meta->sessions) s.length_ms_ += session.duration_ms();
      }
      return s;
    }
    auto meta = Metadata::read(path);
    if (!meta) return fail(std::move(meta.error()).context("opening " + path.string()));
    s.recording_ = path;
    for (const Session& session : meta->sessions) s.length_ms_ += session.duration_ms();
    return s;
  }
  if (is_video_path(path) || is_pdf_path(path)) {
    if (!fs::is_regular_file(path, ec)) return fail(Error("the file is missing").context("opening " + path.string()));
    return s;
  }
  return fail(Error("this is not a project, a recording, a video or a PDF").context("opening " + path.string()));
}

std::string EditorSession::project_name() const {
  fs::path p = folder_ ? *folder_ : path_;
  while (!p.empty() && !p.has_filename()) p = p.parent_path();
  std::string stem = p.stem().string();
  return stem.empty() ? std::string("Untitled") : stem;
}

std::string length_text(double ms) {
  if (!std::isfinite(ms) || ms < 0) ms = 0;
  const auto total = static_cast<std::uint64_t>(std::llround(ms / 1000));
  const auto h = total / 3600, m = total / 60 % 60, sec = total % 60;
  if (h > 0) return fmt::format("{}:{:02}:{:02}", h, m, sec);
  return fmt::format("{}:{:02}", m, sec);
}

}  // namespace palvoro::app
