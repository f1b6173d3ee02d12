#pragma once
// A recording folder's sessions marked as generated pictures.

#include <filesystem>

#include "base/src/error.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

// Marks every session of a recording folder as a generated picture and
// rewrites its "metadata.json".
Status mark_placeholders(const std::filesystem::path& folder);

}  // namespace palvoro
