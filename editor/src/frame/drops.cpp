/*
 * Turns a frame's dropped paths into one action for the whole drop. `handle_drops` first discards
 * drops that are held back, then offers the rest to the slide canvas, and then lets `route_drop`
 * choose a route that it hands to the matching importer or opener. `route_drop` changes no state,
 * so the choice depends on the paths and the recording flag. The name for exported captions is
 * worked out here too.
 */
#include "editor/src/frame/drops.h"

#include "editor/src/takes/record_yourself_host.h"

#include <algorithm>

#include "base/src/log.h"
#include "editor/src/session/opening.h"
#include "editor/src/commands/guard.h"
#include "editor/src/commands/small_operations.h"
#include "editor/src/frame/deck_import.h"
#include "editor/src/frame/imports.h"
#include "editor/src/sheets/editor_sheets.h"
#include "base/src/unicode.h"
#include "editor/src/common/gui_memory.h"
#include "editor/src/state/edits/slide_element_edits.h"

namespace palvoro::frame {
namespace {

namespace fs = std::filesystem;

// The extension without its dot, lowered: "Talk.SRT" gives "srt". A name with no extension is
// passed through, as `substr(1)` throws on an empty string.
std::string lower_extension(const fs::path& p) {
  const std::string ext = p.extension().string();
  return unicode::to_lower(ext.empty() ? ext : ext.substr(1));
}

}  // namespace

// `files` must hold at least one path, since `front()` is read without a check; `handle_drops`
// returns early on an empty drop.
DropRoute route_drop(std::span<const fs::path> files, bool recording) {
  const bool deck_shaped = files.size() > 1 || (files.size() == 1 && session::is_pdf_file(files.front()));
  if (deck_shaped) {
    const bool all_slides =
        std::all_of(files.begin(), files.end(), [](const fs::path& f) { return session::is_pdf_file(f) || session::is_picture_path(f); });
    // While recording, a deck ends here as Nothing, so it is ignored quietly instead of falling
    // through to the NotRecording toast. A PDF with a video among the files fails `all_slides`,
    // and the first file then decides.
    if (all_slides) return recording ? DropRoute::Nothing : DropRoute::Deck;
  }
  const fs::path& first = files.front();
  if (session::is_preset_package(first)) return DropRoute::Preset;
  if (session::is_video_file(first)) return DropRoute::Video;
  if (session::is_openable_folder(first)) return DropRoute::Open;
  return DropRoute::NotRecording;
}

bool drops_held_back(const Editor& e) {
  return e.palette.open || e.cleanup_sheet_open || e.export_running || e.agent_batch || e.trash_request.has_value() ||
         e.record_part ||
         sheets::any_open(e);
}

namespace {

// Pictures dropped on the selected slide's canvas: each file becomes a
// picture element (one undo step each), fanned out from the drop point;
// false when the drop is not for the canvas.
bool drop_on_slide(Editor& e, ui_kit::Host& host, std::span<const fs::path> files) {
  const auto area = gui_memory::get_drop_area(host);
  if (!area || edits::selected_slide(*e.project) != area->id) return false;
  const bool any_picture = std::any_of(files.begin(), files.end(), [](const fs::path& f) {
    return !session::is_pdf_file(f) && edits::reads_as_picture(f);
  });
  if (!any_picture) return false;
  std::optional<std::pair<double, double>> point;
  // Without a sized area or a pointer fraction, `point` stays empty and is passed on that way.
  if (area->rect.width() > 0 && area->rect.height() > 0)
    if (const auto at = ui::pointer_fraction_in(host, area->rect)) point = std::pair<double, double>(at->first, at->second);
  // One picture is enough to claim the whole drop, so the other files are tried as well and each
  // refusal gets its own toast. `i` counts refused files too.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto added = edits::drop_picture(*e.project, {area->id, files[i], point, i});
    if (!added) e.toast(ToastLevel::Warning, added.error().to_string(), std::nullopt, 4.5);
  }
  // True even when every file was refused, so that the same drop is not routed a second time as a
  // deck or a recording.
  return true;
}

}  // namespace

void handle_drops(Editor& e, ui_kit::Host& host, const std::vector<std::string>& dropped) {
  if (dropped.empty() || !e.project || drops_held_back(e)) return;
  std::vector<fs::path> files(dropped.begin(), dropped.end());
  // Before routing: two pictures over the selected slide's canvas become elements there, while
  // elsewhere they would make a deck.
  if (drop_on_slide(e, host, files)) return;
  const bool recording = e.voiceover_recording || e.part_recording || takes::record_yourself_open(e);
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
  // Taken once, before the loop, so numbers replace each other: with "talk.srt" and "talk 2.srt"
  // on disk the result is "talk 3.srt", not "talk 2 3.srt".
  const std::string stem = target.stem().string();
  std::error_code ec;
  for (int n = 2; fs::exists(target, ec) && n < 10000; ++n) target.replace_filename(stem + " " + std::to_string(n) + ".srt");
  return target;
}

}  // namespace palvoro::frame
