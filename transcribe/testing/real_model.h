#pragma once
// The smallest real Whisper model for recognition tests, fetched once per
// build folder by the program's own download road (the hub's ggml file, or
// the hub's toolkit files converted) into a cache folder under the build
// tree, and kept there between test runs.

#include <filesystem>
#include <optional>
#include <string>

#include "base/src/error.h"
#include "transcribe/src/lib/model_download.h"

namespace palvoro::transcribe::testing {

// The tiny model's source on the hub named by `HF_ENDPOINT` (or the public
// hub).
ModelSource tiny_model_source();

// The folder the tests keep downloaded models in.
std::filesystem::path model_cache_dir();

// The tiny model, downloaded at the first call of the process.
Result<std::filesystem::path> real_model();

// The default engine's model (Whisper base), fetched by the same road as a
// person's copy: the published ggml file, or the hub's safetensors
// converted, into the tests' model folder at the first call of the process.
Result<std::filesystem::path> default_model();

// Why the hub could not give the model, when that is why `real_model`
// failed (no connection, no answer, a refusal); none for any other failure,
// which is a fault to report.
std::optional<std::string> hub_unreachable(const Error& error);

}  // namespace palvoro::transcribe::testing
