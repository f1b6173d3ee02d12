#pragma once
// A structural check of a Whisper model file before whisper.cpp loads it:
// whisper.cpp trusts the lengths in the file and accepts some damaged files
// (one cut after its header loads as an empty model), so every length is
// checked against the file first.

#include <filesystem>

#include "base/src/error.h"

namespace palvoro::transcribe {

// Fails with "<path> is not a whisper model file (...)" or
// "<path> is damaged (...)" when the file cannot be a complete model.
Status check_model_file(const std::filesystem::path& path);

}  // namespace palvoro::transcribe
