#pragma once
// A speech model from a folder the person picks: a whisper.cpp model file
// (ggml-base.bin, ggml-small.bin, ggml-medium.bin) is copied into the models
// folder; a folder as the model hub keeps it for Python toolkits
// (model.safetensors, config.json, vocab.json) is converted into one. Either
// way the engine of that size is then installed.

#include <filesystem>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "transcribe/src/lib/engine.h"

namespace palvoro::transcribe {

// The engine whose model the folder now provides, or why it provides none.
Result<Engine> import_model_folder(const std::filesystem::path& folder, const CancelFlag& cancel);

}  // namespace palvoro::transcribe
