#include "editor/src/frame/drops.h"

#include "editor/src/frame/record_yourself_host.h"

#include <algorithm>

#include "base/src/log.h"
#include "editor/src/commands/guard.h"
#include "editor/src/commands/small_operations.h"
#include "editor/src/frame/deck_import.h"
#include "editor/src/frame/imports.h"
#include "editor/src/sheets/editor_sheets.h"
#include "base/src/unicode.h"

namespace palvoro::frame {
namespace {

namespace fs = std::filesystem;

std::string lower_extension(const fs::path& p) {
  const std::string ext = p.extension().string();
  return unicode::to_lower(ext.empty() ? ext : ext.substr(1));
}

bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

bool is_video_file(const fs::path& p) {
  const auto ext = lower_extension(p);
  return (ext == "mp4" || ext == "mov" || ext == "m4v") && regular_file(p);
}
bool is_pdf_file(const fs::path& p) { return lower_extension(p) == "pdf" && regular_file(p); }
bool is_picture_path(const fs::path& p) {
  const auto ext = lower_extension(p);
  return (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "heic" || ext == "webp" || ext == "tif" ||
          ext == "tiff" || ext == "gif" || ext == "bmp") &&
         regular_file(p);
}
bool is_preset_package(const fs::path& p) {
  const auto ext = lower_extension(p);
  return ext == "palvoropreset" || ext == "hbrspreset";
}
bool is_openable_folder(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_directory(p, ec)) return false;
  return regular_file(p / "project.json") || regular_file(p / "project.json.bak") || regular_file(p / "metadata.json");
}

DropRoute route_drop(std::span<const fs::path> files, bool recording) {
  const bool deck_shaped = files.size() > 1 || (files.size() == 1 && is_pdf_file(files.front()));
  if (deck_shaped) {
    const bool all_slides =
        std::all_of(files.begin(), files.end(), [](const fs::path& f) { return is_pdf_file(f) || is_picture_path(f); });
    if (all_slides) return recording ? DropRoute::Nothing : DropRoute::Deck;
  }
  const fs::path& first = files.front();
  if (is_preset_package(first)) return DropRoute::Preset;
  if (is_video_file(first)) return DropRoute::Video;
  if (is_openable_folder(first)) return DropRoute::Open;
  return DropRoute::NotRecording;
}

bool drops_held_back(const Editor& e) {
  return e.palette.open || e.cleanup_sheet_open || e.export_running || e.trash_request.has_value() || e.record_part ||
         sheets::any_open(e);
}

void handle_drops(Editor& e, ui_kit::Host& host, const std::vector<std::string>& dropped) {
  (void)host;
  if (dropped.empty() || !e.project || drops_held_back(e)) return;
  std::vector<fs::path> files(dropped.begin(), dropped.end());
  const bool recording = e.voiceover_recording || e.part_recording || record_yourself_open(e);
  switch (route_drop(files, recording)) {
    case DropRoute::Video:
      if (auto video = editing::add_video_file(e, files.front())) start_adding_video(e, *video);
      return;
    case DropRoute::Preset:
      return presets_ui::import_file(sheets::sheets_of(e).presets, files.front(), e);
    case DropRoute::Deck:
      return start_deck_import(e, files);
    case DropRoute::Open:
      // The application that opens projects asks about unsaved edits first.
      if (e.app_opens_projects) return workflow::open_other_project(e, files.front());
      return sheets::open_with_unsaved_check(e, files.front());
    case DropRoute::Nothing:
      return;
    case DropRoute::NotRecording:
      e.toast(ToastLevel::Warning, "That isn’t a recording",
              "Drop a Palvoro project, a recording folder, a video to add, a preset, or a PDF to present.");
      return;
  }
}

fs::path captions_target(const fs::path& chosen) {
  if (lower_extension(chosen) == "srt") return chosen;
  fs::path target = chosen;
  target.replace_extension(".srt");
  const std::string stem = target.stem().string();
  std::error_code ec;
  for (int n = 2; fs::exists(target, ec) && n < 10000; ++n) target.replace_filename(stem + " " + std::to_string(n) + ".srt");
  return target;
}

void open_path(Editor& e, const fs::path& folder) {
  if (e.import_running) {
    e.toast(ToastLevel::Info, "Something is being imported already");
    return;
  }
  auto opened = EditorState::open(folder);
  if (!opened) {
    e.push_effect(EditorEffect::error("Couldn’t open the project", opened.error().to_string()));
    return;
  }
  for (const std::string& notice : opened->notices) e.toast(ToastLevel::Warning, notice);
  e.project.emplace(std::move(*opened));
  e.player.reset();
  e.playing = false;
  e.shuttle_speed = 0;
  e.stop_at.reset();
  e.clock_running = false;
  e.autosave_revision_seen = e.project->edit_revision;
  e.retry_deadline.reset();
  e.retry_delay = std::chrono::milliseconds(0);
  e.push_request(EditorRequest{RequestKind::OpenedProject, e.project->folder, std::nullopt, std::nullopt});
}

}  // namespace palvoro::frame
