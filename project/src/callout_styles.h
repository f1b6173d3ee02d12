#pragma once
// Saved callout styles: named callout looks a user keeps for every project,
// stored in "callout-styles.json" in a per-user folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"
#include "project/src/callouts.h"

namespace palvoro {

struct CalloutStyle {
  std::string name;  // as shown to the user
  CalloutLook look = CalloutLook::Label;
  double size = 1.0;
  CalloutColor color;  // Auto by default
  std::optional<CalloutLine> line;
  std::optional<LineEnd> line_end;
  std::optional<CalloutMotion> motion;

  bool operator==(const CalloutStyle&) const = default;
};
PV_JSON(CalloutStyle);

// The root of "callout-styles.json".
struct SavedStyles {
  std::vector<CalloutStyle> styles;  // the user's order, newest first
  bool operator==(const SavedStyles&) const = default;
};
PV_JSON(SavedStyles);

namespace callouts {

// The styles saved in `folder`. Never fails: a missing or damaged file gives
// what can be read of it (an entry that cannot be read is skipped, the others
// are kept), and nothing when nothing can be read.
std::vector<CalloutStyle> read_styles(const std::filesystem::path& folder);

// Writes the list to "callout-styles.json" in `folder`, creating the folder.
// A file there that could not be read whole is first kept aside as
// "callout-styles.json.bak", so no style that failed to read is lost.
Status write_styles(const std::filesystem::path& folder, const std::vector<CalloutStyle>& styles);

// Puts `style` at the front of the list under its tidied name (white space
// collapsed, at most 40 characters), replacing styles of the same name in any
// ASCII letter case. None, and the list unchanged, when the name is empty.
std::optional<std::string> add_style(std::vector<CalloutStyle>& styles, CalloutStyle style, std::string_view name);

}  // namespace callouts
}  // namespace palvoro
