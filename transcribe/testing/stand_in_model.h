#pragma once
// A stand-in speech model for tests and benchmarks: whisper's model file
// format with the tensor layout of its smallest (four-layer, multilingual)
// architecture, scaled down to a width of 64, filled with seeded random
// weights. It loads and runs through every step of a transcription; what it
// "hears" is noise, so nothing about recognition quality can be tested with
// it.

#include <cstdint>
#include <filesystem>

#include "base/src/error.h"

namespace palvoro::transcribe::testing {

// Writes the model file (about 7 MB). The same seed gives the same bytes.
// `text_context` is how many tokens its decoder holds (32 to the real
// models' 448): a pass says at most half of them, less four, before it
// gives up on a window.
Status write_stand_in_model(const std::filesystem::path& path, std::uint32_t seed = 1,
                            std::int32_t text_context = 448);

// A stand-in model in the layout the hub keeps for Python toolkits (the
// folder's model.safetensors, config.json and vocab.json): width 64, one
// layer each way, the real contexts and vocabulary size, 16-bit weights.
void write_toolkit_model(const std::filesystem::path& folder);

// A stand-in model written once per test program in a temporary folder that
// lives until the program ends.
const std::filesystem::path& shared_stand_in_model();

}  // namespace palvoro::transcribe::testing
