#pragma once
// Making a Whisper model file ready: accepted when this process already
// verified it, else checked against its published SHA-256, else downloaded
// (resuming a partial file, verified as it arrives) when the caller allows.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "net/src/download.h"
#include "transcribe/src/lib/engine.h"

namespace palvoro::transcribe {

// Receives a fraction from 0 to 1.
using FractionCallback = std::function<void(float)>;

// The model file of a Whisper engine, ready to load; `progress` hears the
// download fraction, only while downloading.
Result<std::filesystem::path> ensure_model(Engine engine, bool download_allowed, const CancelFlag& cancel,
                                           const FractionCallback& progress = {});

// The lower-case hexadecimal SHA-256 of a file, read in 1 MiB blocks.
Result<std::string> sha256_file(const std::filesystem::path& path);

// One model file to make ready: what `ensure_model` derives from the engine.
struct ModelSource {
  std::string name;       // "base": for the "not downloaded" message
  std::string file_name;  // "ggml-base.bin"
  std::uint64_t size = 0;
  std::string sha256;
  std::string url;
};

// The limits of the download (connection, answer, stalls).
using DownloadLimits = net::DownloadLimits;

// `ensure_model` for any model file in any folder.
Result<std::filesystem::path> ensure_model_file(const ModelSource& source, const std::filesystem::path& folder,
                                                bool download_allowed, const CancelFlag& cancel,
                                                const FractionCallback& progress, const DownloadLimits& limits = {});

// Forgets every verified model (a fresh start of the program, for tests).
void forget_verified_models();

}  // namespace palvoro::transcribe
