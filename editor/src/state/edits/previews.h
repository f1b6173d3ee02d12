#pragma once
// Looks shown before they are applied: the slide-defaults preview (its logo
// picture) and a style preset laid over the working look. Neither is part of
// the document or of the undo history.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/src/error.h"
#include "project/src/slides/logo.h"

namespace palvoro {

struct EditorState;
struct LoadedPreset;

namespace edits {

// Sets the logo picture of the open preview with that id. A preview that is
// no longer open is ignored; a picture that does not load returns the
// loader's error and the preview keeps its logo.
Status set_defaults_preview_logo(EditorState& s, std::uint64_t preview_id, const std::filesystem::path& path);
// Lays the preset over the working look into `preview_style`, keeping the
// output record, the crops and the size.
Status preview_preset(EditorState& s, const LoadedPreset& preset);

}  // namespace edits
}  // namespace palvoro
