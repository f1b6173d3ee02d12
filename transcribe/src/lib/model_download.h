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
#include "transcribe/src/lib/model_conversion.h"

namespace palvoro::transcribe {

// Receives a fraction from 0 to 1.
using FractionCallback = std::function<void(float)>;

// The model file of a Whisper engine, ready to load; `progress` hears the
// download fraction, only while downloading.
Result<std::filesystem::path> ensure_model(Engine engine, bool download_allowed, const CancelFlag& cancel,
                                           const FractionCallback& progress = {});

// The lower-case hexadecimal SHA-256 of a file, read in 1 MiB blocks.
Result<std::string> sha256_file(const std::filesystem::path& path);

// The limits of the download (connection, answer, stalls).
using DownloadLimits = net::DownloadLimits;

// The limits of the speech model's download: a hub that takes the
// connection and never answers fails within seconds (10 s to connect, 15 s
// for the answer to begin), so the person is told and can try again instead
// of waiting a minute; a body that stops for a minute stalls.
DownloadLimits model_download_limits();

// One model file to make ready: what `ensure_model` derives from the engine.
struct ModelSource {
  std::string name;       // "base": for the "not downloaded" message
  std::string file_name;  // "ggml-base.bin"
  // The published file's size and SHA-256; when either is unknown (0 or
  // empty), the hub's answer for `url` gives it.
  std::uint64_t size = 0;
  std::string sha256;
  std::string url;
  // Where the hub keeps the same model for Python toolkits (an address
  // ending in "/resolve/main/"); when the hub has no file at `url` (403 or
  // 404), model.safetensors, config.json and the vocabulary come from here
  // and are converted into the file. Empty: no second road.
  std::string converted_from;
  // How the file that is made ready keeps its weight matrices: a file the
  // hub publishes with 16-bit ones is rewritten with 8-bit ones after it is
  // verified, and a converted one is written so.
  MatrixBits matrix_bits = MatrixBits::Eight;
};

// What the hub says of one of its files before sending it: its size and
// digest (`X-Linked-Size`/`X-Linked-Etag` of a redirect to its storage, else
// the answer's own `Content-Length`/`ETag`). The hub's ETag of a large file
// is its SHA-256; of a small one, the Git object name (a SHA-1 of "blob",
// the size, a NUL and the bytes).
struct HubFileInfo {
  std::uint64_t size = 0;  // 0: not said
  std::string sha256;      // lower-case hexadecimal, or empty
  std::string git_sha1;    // lower-case hexadecimal, or empty
};
// Errors: "downloading <url>: the server said 404" (kind NotFound; 403 is
// PermissionDenied), or the connection's failure.
Result<HubFileInfo> probe_hub_file(const std::string& url, const CancelFlag& cancel, const DownloadLimits& limits = {});

// The file that records how a converted model file was made: beside it,
// with ".converted.json" appended ({"convertedFrom": address, "sha256": its
// digest}). A converted file is accepted when its digest is the recorded one.
std::filesystem::path converted_record_path(const std::filesystem::path& model);

// Converts a model folder (safetensors, config and vocabulary) into
// `model`, records the result's digest beside it, and counts it as verified.
Status convert_into(const std::filesystem::path& folder, const std::filesystem::path& model,
                    const std::string& converted_from, const CancelFlag& cancel,
                    MatrixBits bits = MatrixBits::Eight);

// `ensure_model` for any model file in any folder.
Result<std::filesystem::path> ensure_model_file(const ModelSource& source, const std::filesystem::path& folder,
                                                bool download_allowed, const CancelFlag& cancel,
                                                const FractionCallback& progress, const DownloadLimits& limits = {});

// Forgets every verified model (a fresh start of the program, for tests).
void forget_verified_models();

}  // namespace palvoro::transcribe
