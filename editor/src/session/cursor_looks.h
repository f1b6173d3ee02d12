#pragma once
// Saved pointer looks: named looks the person keeps and reapplies to any
// project, in `cursor-looks.json` in the per-user data folder, and the copy
// the editor keeps in memory while the program runs.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"
#include "compositor/src/style/cursor.h"

namespace palvoro::editor {

struct SavedLook {
  std::string name;
  CursorTheme theme = CursorTheme::Classic;
  std::optional<CursorColors> colors;  // none: the theme's own colours
  CursorAnimation animation;
  ClickStyle click_style = ClickStyle::Circle;

  bool operator==(const SavedLook&) const = default;
};
PV_JSON(SavedLook);

// The file's text: a pretty array of looks (two-space indent), every key
// written; an empty list is "[]".
std::string looks_text(const std::vector<SavedLook>& looks);
// Reads the file's text; an error for anything that is not such an array.
Result<std::vector<SavedLook>> looks_from_text(std::string_view text);

// The looks file: the per-user data folder joined with "cursor-looks.json";
// none when there is no home folder.
std::optional<std::filesystem::path> looks_path();

class CursorLooks {
 public:
  using List = std::shared_ptr<const std::vector<SavedLook>>;

  // `file` none: the looks live in memory only.
  explicit CursorLooks(std::optional<std::filesystem::path> file);

  // Reads the file; a file that is missing or does not parse gives no looks.
  void load();
  // The in-memory copy, shared by reference.
  List list() const { return list_; }

  // Writes the looks through the atomic write, creating the folder, and only
  // then replaces the in-memory copy: a failed write is logged and returned,
  // and both the old file and the old list stay. Without a file the list
  // changes in memory only.
  Status save_all(std::vector<SavedLook> looks);

 private:
  std::optional<std::filesystem::path> file_;
  List list_;
};

}  // namespace palvoro::editor
