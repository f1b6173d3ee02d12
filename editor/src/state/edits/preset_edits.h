#pragma once
// A saved look preset applied to the open project as one look change.

#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro {

struct EditorState;
struct LoadedPreset;
struct Style;

namespace edits {

// A copy of the working look whose relative media paths are made absolute
// under the project folder (as they are without one): the form a look takes
// when it leaves the project, as a preset or as the look kept for the next
// project.
Style style_with_absolute_paths(const EditorState& s);

// The preset's look over the project's (its crop and branding carried
// over, its own media taken from the preset's folder), the output size
// fitted to the recording, committed as "Apply “<name>”". Media of the look
// that are no longer usable are left out; `missing`, when given, receives
// what was left out in words ("background picture", "camera background
// picture", "music"). Error: "reading the preset's style" when the look it
// makes does not read.
Status apply_preset(EditorState& s, const LoadedPreset& preset, std::vector<std::string>* missing = nullptr);

}  // namespace edits
}  // namespace palvoro
