/*
 * Keeps the saved pointer looks as a JSON list on disk and a shared read-only list in memory.
 * Loading and saving both replace the in-memory list with a new one instead of changing it, so a
 * list handed out earlier keeps its contents for as long as its holder needs it.
 */
#include "editor/src/session/cursor_looks.h"

#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "base/src/json/record.h"
#include "base/src/log.h"

namespace palvoro::editor {

// A look missing a key takes the pointer settings' default for it, so that
// one older look does not empty the whole list.
constexpr auto kSavedLook = json::record<SavedLook>("SavedLook",                              //
                                                    json::req("name", &SavedLook::name),      //
                                                    json::def("theme", &SavedLook::theme),    //
                                                    json::def("colors", &SavedLook::colors),  //
                                                    json::def("animation", &SavedLook::animation),  //
                                                    json::def("clickStyle", &SavedLook::click_style));
PV_JSON_IMPL(SavedLook, kSavedLook)

std::string looks_text(const std::vector<SavedLook>& looks) { return json::to_pretty(looks); }

Result<std::vector<SavedLook>> looks_from_text(std::string_view text) {
  return json::from_text<std::vector<SavedLook>>(text);
}

std::optional<std::filesystem::path> looks_path() {
  if (!home_dir()) return std::nullopt;
  return app_data_dir() / "cursor-looks.json";
}

// The list starts empty but not null, so list() can be dereferenced before load() has run.
CursorLooks::CursorLooks(std::optional<std::filesystem::path> file)
    : file_(std::move(file)), list_(std::make_shared<const std::vector<SavedLook>>()) {}

void CursorLooks::load() {
  // Stays empty when there is no file, the read fails or the text does not parse, and then still
  // replaces whatever list was held before.
  std::vector<SavedLook> looks;
  if (file_) {
    auto text = fsutil::read_file(*file_, fsutil::own_file(fsutil::kSmallFileLimit));
    if (text) {
      auto read = looks_from_text(*text);
      if (read) looks = std::move(*read);
    }
  }
  list_ = std::make_shared<const std::vector<SavedLook>>(std::move(looks));
}

// Takes the complete list, not an addition: to add one look, pass the present looks together with
// the new one.
Status CursorLooks::save_all(std::vector<SavedLook> looks) {
  if (file_) {
    Status written = [&]() -> Status {
      if (auto made = fsutil::create_private_dirs(file_->parent_path()); !made) {
        return fail(std::move(made.error()).context("creating " + file_->parent_path().string()));
      }
      return fsutil::write_atomic(*file_, looks_text(looks));
    }();
    if (!written) {
      log::line("editor", "saving cursor looks: " + written.error().to_string());
      return written;
    }
  }
  // Must follow the write, since looks_text reads `looks` before this line moves it away.
  list_ = std::make_shared<const std::vector<SavedLook>>(std::move(looks));
  return ok();
}

}  // namespace palvoro::editor
