// The frame under the playhead written as a picture: named and staged on the
// UI thread, rendered on its own thread "export-frame", answered by a toast.
#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "base/src/retire.h"
#include "base/src/unicode.h"
#include "compositor/src/export/stills.h"
#include "compositor/src/scene/scene.h"
#include "editor/src/session/editor.h"
#include "editor/src/projects/projects.h"
#include "editor/src/sheets/export_sheet.h"
#include "editor/src/sheets/output_commit.h"
#include "editor/src/state/editor_state.h"
#include "recording-format/src/folder.h"
#include "ui-kit/src/widgets/toast.h"

namespace palvoro::export_sheet {

namespace fs = std::filesystem;
namespace feedback = ui_kit::feedback;

namespace {

// "Demo frame 1m05.250s" for 65.25 s of the project "Demo".
std::string frame_stem(const std::string& name, double playhead_ms) {
  const auto ms = static_cast<std::uint64_t>(std::llround(std::max(0.0, std::isfinite(playhead_ms) ? playhead_ms : 0.0)));
  return fmt::format("{} frame {}m{:02}.{:03}s", name, ms / 60000, ms / 1000 % 60, ms % 1000);
}

fs::path frame_folder(const EditorState& e) {
  if (e.folder && e.folder->has_parent_path()) return e.folder->parent_path();
  if (!e.project.recording.empty() && e.project.recording.has_parent_path()) return e.project.recording.parent_path();
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  return ec ? fs::path(".") : here;
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

}  // namespace

FrameResult frame_thread_main(const Scene& scene, double seconds, const fs::path& staged, const fs::path& final_path) {
  const CancelFlag cancel;  // never set: a frame is quick
  // The camera near the picture's moment is analysed first, as for a
  // movie, so that its cutout and backgrounds are in the picture.
  if (auto failed = export_prep::analyze_camera(scene, cancel, [](std::string) {}, {}, seconds)) {
    remove_quietly(staged);
    return tl::unexpected(std::move(*failed));
  }
  const std::uint32_t short_side = std::min<std::uint32_t>(std::min(scene.style.width, scene.style.height), 2160);
  exporting::ExportOutcome got = exporting::render_still(scene, seconds, short_side, staged, cancel);
  if (std::holds_alternative<exporting::ExportCancelled>(got)) {
    remove_quietly(staged);
    return tl::unexpected(std::string(kCancelled));
  }
  if (const Error* e = std::get_if<Error>(&got)) {
    remove_quietly(staged);
    return tl::unexpected(e->to_string());
  }
  // The name was free when it was picked; a file that took it since is kept
  // and the frame goes to the next free name.
  fs::path target = final_path;
  for (int attempt = 0;; ++attempt) {
    const std::error_code ec = export_files::move_no_clobber(staged, target);
    if (!ec) break;
    if (ec != std::errc::file_exists || attempt == 20) {
      remove_quietly(staged);
      return tl::unexpected(save_error_message(target, Error::from_code(ec)));
    }
    const fs::path taken[] = {target};
    target = export_files::unique_file_path(final_path.parent_path(), final_path.stem().string(), "png", taken);
  }
  remove_quietly(staged);  // the hard link left the staged name behind
  return target;
}

void start_frame_export(ExportSheetState& s, Editor& editor) {
  if (!editor.project) return;
  EditorState& state = *editor.project;
  const double playhead = std::max(0.0, state.playhead_ms);
  const fs::path final_path =
      export_files::unique_file_path(frame_folder(state), frame_stem(state.name(), playhead), "png", s.frame_paths);
  const fs::path staged = export_files::partial_path(final_path, "png");
  auto scene = std::make_shared<Scene>(state.build_scene_at(state.style.width, state.style.height));
  const double seconds = std::round(playhead) / 1000;

  if (!s.frame_jobs.set) s.frame_jobs.set = std::make_unique<WindowJobs>(s.wake);
  // A frame the person asked for is their output: the quit lets it end.
  WindowJob job = s.frame_jobs.set->start(
      "export-frame", AtQuit::Finish,
      [scene, seconds, staged, final_path](const CancelFlag&) -> FrameResult {
        try {
          return frame_thread_main(*scene, seconds, staged, final_path);
        } catch (const std::exception& e) {
          remove_quietly(staged);
          return tl::unexpected(std::string(e.what()));
        }
      },
      [done = s.frame_jobs.done](FrameResult r) { done->push_back(std::move(r)); });
  if (!job) {
    editor.push_effect(EditorEffect::error("Couldn\u2019t export the frame", "the export could not start"));
    return;
  }
  s.frame_paths.push_back(final_path);
  s.frame_jobs.running.push_back(std::move(job));
  editor.toast(ToastLevel::Info, "Exporting the current frame\u2026", std::nullopt, 1.5);
}

std::vector<FrameResult> take_frame_results(FrameJobs& jobs) {
  if (jobs.set) jobs.set->answer_ready();
  std::erase_if(jobs.running, [](const WindowJob& j) { return !j.pending(); });
  return std::exchange(*jobs.done, {});
}

void forget_frame_path(std::vector<fs::path>& paths, const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  std::erase_if(paths, [&](const fs::path& p) { return p.lexically_normal() == normal; });
}

bool reveal_frame(ExportSheetState& s, std::uint64_t toast) {
  auto it = std::find_if(s.reveal_targets.begin(), s.reveal_targets.end(),
                         [&](const auto& t) { return t.first == toast; });
  if (it == s.reveal_targets.end()) return false;
  const fs::path path = it->second;
  s.reveal_targets.erase(it);
  home::reveal_in_explorer(path);
  return true;
}

// First thing every frame: the toasts of finished frame exports.
void poll_frame_exports(ExportSheetState& s, ui_kit::Host& host) {
  if (s.frame_jobs.empty()) {
    s.frame_paths.clear();
    return;
  }
  for (FrameResult& r : take_frame_results(s.frame_jobs)) {
    if (r) {
      // The picked name stays reserved until now, also when the frame went
      // to another one.
      if (!s.frame_paths.empty()) forget_frame_path(s.frame_paths, *r);
      feedback::Toast t(feedback::Tone::Success, "Frame exported");
      t.detail = unicode::to_utf8_lossy(r->filename().string());
      t.action = "Reveal";
      t.duration = 4.5;
      s.reveal_targets.emplace_back(feedback::push_toast(host, std::move(t)), *r);
    } else {
      feedback::Toast t(feedback::Tone::Danger, "Couldn\u2019t export the frame");
      t.detail = r.error();
      t.duration = 8.0;
      (void)feedback::push_toast(host, std::move(t));
    }
  }
  if (s.frame_jobs.empty()) s.frame_paths.clear();
}

}  // namespace palvoro::export_sheet
