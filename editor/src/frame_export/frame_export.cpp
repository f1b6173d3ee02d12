#include "editor/src/frame_export/frame_export.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "compositor/src/export/stills.h"
#include "editor/src/frame/editor.h"
#include "editor/src/sheets/output_commit.h"
#include "editor/src/state/editor_state.h"
#include "platform/src/shell/file_manager.h"
#include "ui-kit/src/widgets/toast.h"

namespace palvoro::frame_export {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMostStillRows = 2160;

// A file that lands between the choice of a name and the rename keeps its
// name: the picture takes the next free one instead.
Answer commit_picture(const fs::path& partial, fs::path final_path, const std::vector<fs::path>& taken) {
  for (int tries = 0; tries < 8; ++tries) {
    const std::error_code ec = export_files::move_no_clobber(partial, final_path);
    if (!ec) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      return final_path;
    }
    if (ec != std::errc::file_exists) return fmt::format("couldn\u2019t name the picture {}: {}", final_path.filename().string(), ec.message());
    final_path = export_files::unique_file_path(final_path.parent_path(), final_path.stem().string(), "png", taken);
  }
  return std::string("no free name for the picture");
}

void tell_frame_result(Editor& editor, ui_kit::Host& host, const Answer& answer) {
  using ui_kit::feedback::Tone;
  if (const auto* path = std::get_if<fs::path>(&answer)) {
    ui_kit::feedback::Toast t(Tone::Success, "Frame exported");
    t.detail = path->filename().string();
    t.action = "Reveal";
    t.duration = 4.5;
    auto& reveal = editor.frame_exports->reveal_toasts;
    reveal.emplace_back(ui_kit::feedback::push_toast(host, std::move(t)), *path);
    if (reveal.size() > 16) reveal.erase(reveal.begin());  // long gone from the screen
  } else {
    editor.push_effect(EditorEffect::error("Couldn\u2019t export the frame", std::get<std::string>(answer)));
  }
}

}  // namespace

std::string file_stem(std::string_view project_name, std::int64_t ms) {
  ms = std::max<std::int64_t>(ms, 0);
  return fmt::format("{} frame {}m{:02}.{:03}s", project_name, ms / 60000, (ms / 1000) % 60, ms % 1000);
}

fs::path output_folder(const EditorState& state) {
  if (state.folder && state.folder->has_parent_path()) return state.folder->parent_path();
  if (!state.recording.folder.empty() && state.recording.folder.has_parent_path())
    return state.recording.folder.parent_path();
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  return ec ? fs::path(".") : here;
}

std::uint32_t still_short_side(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t short_side = std::min(width, height);
  if (height <= kMostStillRows || height == 0) return short_side;
  return std::max<std::uint32_t>(
      2, static_cast<std::uint32_t>(std::lround(double(short_side) * kMostStillRows / double(height))));
}

FrameExports::~FrameExports() {
  cancel.cancel();
  // The threads see the flag at their next frame check; joining here only
  // waits for that, never for a whole render.
  for (Running& r : running) r.thread.join();
}

std::vector<fs::path> FrameExports::paths_in_use() const {
  std::vector<fs::path> out;
  for (const Running& r : running) out.push_back(r.path);
  return out;
}

void export_current_frame(Editor& editor) {
  if (!editor.project) return;
  if (editor.export_running) return editor.toast(ToastLevel::Info, "Let the export finish first");
  if (!editor.frame_exports) editor.frame_exports = std::make_shared<FrameExports>();
  FrameExports& exports = *editor.frame_exports;
  EditorState& state = *editor.project;

  const std::uint32_t width = state.style.width, height = state.style.height;
  const std::int64_t ms = std::max<std::int64_t>(0, std::llround(std::isfinite(state.playhead_ms) ? state.playhead_ms : 0));
  const std::vector<fs::path> taken = exports.paths_in_use();
  const fs::path final_path =
      export_files::unique_file_path(output_folder(state), file_stem(state.name(), ms), "png", taken);
  const fs::path partial = export_files::partial_path(final_path, "png");

  auto lock = std::make_shared<std::mutex>();
  auto answer = std::make_shared<std::optional<Answer>>();
  auto scene = std::make_shared<Scene>(state.build_scene_at(width, height));
  const std::uint32_t short_side = still_short_side(width, height);
  const CancelFlag cancel = exports.cancel;
  const std::function<void()> wake = editor.wake;
  auto thread = Thread::spawn("export-frame", [=] {
    Answer result;
    const exporting::ExportOutcome outcome = exporting::render_still(*scene, double(ms) / 1000.0, short_side, partial, cancel);
    if (std::holds_alternative<exporting::ExportCancelled>(outcome)) {
      result = std::string("cancelled");
    } else if (const Error* error = std::get_if<Error>(&outcome)) {
      result = error->to_string();
    } else {
      result = commit_picture(partial, final_path, taken);
    }
    if (!std::holds_alternative<fs::path>(result)) {
      std::error_code ignored;
      fs::remove(partial, ignored);
    }
    {
      std::lock_guard guard(*lock);
      *answer = std::move(result);
    }
    if (wake) wake();
  });
  if (!thread) {
    editor.push_effect(EditorEffect::error("Couldn\u2019t export the frame", thread.error().to_string()));
    return;
  }
  exports.running.push_back(Running{final_path, lock, answer, std::move(*thread)});
  editor.toast(ToastLevel::Info, "Exporting the current frame\u2026", std::nullopt, 1.5);
}

void poll(Editor& editor, ui_kit::Host& host) {
  if (!editor.frame_exports) return;
  FrameExports& exports = *editor.frame_exports;
  for (auto it = exports.running.begin(); it != exports.running.end();) {
    if (!it->answer) {  // told already
      ++it;
      continue;
    }
    std::optional<Answer> done;
    {
      std::lock_guard guard(*it->lock);
      done = *it->answer;
    }
    if (!done) {
      ++it;
      continue;
    }
    it->thread.join();  // it has handed its answer over and is ending
    tell_frame_result(editor, host, *done);
    // The name stays reserved until no frame export is left running.
    it->answer.reset();
    it->lock.reset();
    ++it;
  }
  const bool all_done = std::all_of(exports.running.begin(), exports.running.end(),
                                    [](const Running& r) { return !r.answer; });
  if (all_done) exports.running.clear();

  if (editor.unclaimed_toast_click) {
    const std::uint64_t toast = editor.unclaimed_toast_click->second;
    auto by_toast = std::find_if(exports.reveal_toasts.begin(), exports.reveal_toasts.end(),
                                 [&](const auto& r) { return r.first == toast; });
    if (by_toast != exports.reveal_toasts.end()) {
      (void)platform::shell::show_in_file_manager(by_toast->second);
      exports.reveal_toasts.erase(by_toast);
      editor.unclaimed_toast_click.reset();
    }
  }
}

}  // namespace palvoro::frame_export
