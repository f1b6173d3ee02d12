#pragma once
// Speech engines: the three Whisper model sizes, their identifiers and
// labels, the model file table and where model files live.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/src/hub_download.h"

namespace palvoro::transcribe {

// One downloadable Whisper model file.
struct ModelInfo {
  std::string_view name;          // "base", "small", "medium"
  std::string_view display_name;  // "Base", ...
  std::uint64_t size = 0;         // exact byte length of the published file
  std::string_view sha256;        // 64 lower-case hex digits of the published file
  // What a first download fetches at most: the hub's toolkit files
  // (config.json, vocab.json and model.safetensors of
  // "openai/whisper-<name>"), taken when the published file is not served;
  // and about how much stays on disk once the model is kept with 8-bit
  // matrices.
  std::uint64_t converted_size = 0;
  std::uint64_t kept_size = 0;
};

class Engine {
 public:
  enum Value : std::uint8_t { WhisperBase = 0, WhisperSmall = 1, WhisperMedium = 2 };

  constexpr Engine(Value v) : value_(v) {}  // NOLINT: an engine is its value
  constexpr Value value() const { return value_; }
  friend constexpr bool operator==(Engine a, Engine b) { return a.value_ == b.value_; }

  // "whisper/" + the model name.
  std::string id() const;
  // Exact, case-sensitive match of one of the three identifiers; an engine
  // this build does not have (a transcript made elsewhere) is none.
  static std::optional<Engine> from_id(std::string_view id);
  // "Base · 82 MB", what the model keeps on disk.
  std::string size_label() const;
  // "up to 291 MB to download, 82 MB kept": what a first run fetches and
  // keeps.
  std::string download_note() const;
  // "Whisper Base · 82 MB".
  std::string label() const;
  // "ggml-base.bin".
  std::string model_file_name() const;
  // The model's row of the table.
  const ModelInfo* model() const;
  // A regular file of that name in the models folder (nothing is checked).
  bool model_file_exists() const;
  bool is_installed() const;

  // The engines offered here: base, small, medium.
  static std::vector<Engine> available();
  static Engine default_engine();

 private:
  Value value_;
};

// The models folder inside the per-user data folder.
std::filesystem::path models_dir();
// The model file of a Whisper engine in the models folder.
std::filesystem::path model_path(Engine engine);

// The model hub's address: `HF_ENDPOINT` when it is set (as the hub's own
// clients read it), else the public hub; one for every model the program
// downloads.
using net::hub_endpoint;

// The base address that model files are downloaded from (ends in
// "/resolve/main/"); a process-wide setting, at first the whisper.cpp
// model repository of `hub_endpoint`.
std::string model_base_url();
void set_model_base_url(std::string url);
// The base address followed by the model's file name.
std::string model_url(Engine engine);
// The same model as the hub keeps it for Python toolkits, on the same hub
// as the base address: its "openai/whisper-<name>" repository, ending in
// "/resolve/main/". Empty when the base address is not a hub address.
std::string converted_model_url(Engine engine);

// Every language whisper.cpp knows, as (code, name), in its id order.
std::vector<std::pair<std::string, std::string>> whisper_languages();

}  // namespace palvoro::transcribe
