#pragma once
// A structural check of a Whisper model file before whisper.cpp loads it:
// whisper.cpp trusts the lengths in the file and accepts some damaged files
// (one cut after its header loads as an empty model), so every length is
// checked against the file first.

#include <filesystem>

#include "base/src/error.h"

namespace palvoro::transcribe {

// The sizes in a model file's header that tell one model from another.
struct ModelShape {
  int vocabulary = 0;
  int mels = 0;
  int text_width = 0;  // the decoder's state width
  int text_heads = 0;
  int text_layers = 0;
  bool multilingual() const { return vocabulary >= 51865; }
};

// Fails with "<path> is not a whisper model file (...)" or
// "<path> is damaged (...)" when the file cannot be a complete model.
Status check_model_file(const std::filesystem::path& path);

// check_model_file, and the header's sizes of a complete model.
Result<ModelShape> read_model_shape(const std::filesystem::path& path);

}  // namespace palvoro::transcribe
