#pragma once
// The callout looks a person keeps for every project ("callout-styles.json"
// in the per-user data folder, read once into a cache, shared by the whole
// process behind its own lock), beside the one-slot style clipboard of "Copy
// style" and "Paste style".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/src/common/copied_callout_style.h"
#include "project/src/callout_styles.h"

namespace palvoro::callout_looks {

inline constexpr std::size_t kMaxSavedStyles = 24;

// The saved list, newest first (a copy).
std::vector<CalloutStyle> saved_styles();

// What saving did: the name it was kept under, the style that made room
// for it (the oldest, past the limit) and, when the file could not be
// written, the error: the style is then kept for this session only.
struct SaveResult {
  std::string name;
  std::optional<std::string> dropped;
  std::optional<std::string> error;
};
// None when the name is empty once its white space is tidied.
std::optional<SaveResult> save_style(CalloutStyle style);
// Removes the styles of that name (any ASCII letter case); the error of a
// failed write, none when it was written or nothing was removed.
std::optional<std::string> delete_style(std::string_view name);
// "My style", else "My style 2", "My style 3" … the first name not taken.
std::string suggest_name();

// The toast a save shows: title and detail.
std::pair<std::string, std::optional<std::string>> save_message(const SaveResult& r);

}  // namespace palvoro::callout_looks
