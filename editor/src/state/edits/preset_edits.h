#pragma once
// A saved look preset applied to the open project as one look change.

#include "base/src/error.h"

namespace palvoro {

struct EditorState;
struct LoadedPreset;

namespace edits {

// The preset's look over the project's (its crop and branding carried
// over, its own media taken from the preset's folder), the output size
// fitted to the recording, committed as "Apply “<name>”". Error: "reading
// the preset's style" when the look it makes does not read.
Status apply_preset(EditorState& s, const LoadedPreset& preset);

}  // namespace edits
}  // namespace palvoro
