/*
 * Derives every name, label, path and address of a speech engine from its row in a fixed model
 * table. Both download addresses start from one process-wide base address behind a mutex: the
 * published file's name is appended to it, while the converted model's address is built by cutting
 * it back to the hub. An engine counts as installed as soon as a regular file of its name is
 * present.
 */
#include "transcribe/src/lib/engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include <fmt/format.h>
#include <whisper.h>

#include "base/src/dirs.h"
#include "base/src/unicode.h"

namespace palvoro::transcribe {
namespace {

// The fetched sizes are those of the hub's toolkit files that a conversion
// takes (config.json, vocab.json and model.safetensors of
// "openai/whisper-<name>"); the kept ones those of the converted files.
constexpr std::array<ModelInfo, 3> kModels = {{
    {"base", "Base", 147951465, "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe", 291241469,
     82000000},
    {"small", "Small", 487601967, "1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b", 967832597,
     264000000},
    {"medium", "Medium", 1533763059, "6c14d5adee5f86394037b4e4e8b59f1673b6cee10e3cf0b11bbdbee79c156208", 3056381845,
     823000000},
}};

// "82 MB", "1.5 GB".
std::string megabytes(std::uint64_t bytes) {
  // Units are decimal: 1533763059 bytes is 1533.76 MB, which rounds to 15 tenths and prints "1.5
  // GB".
  const double mb = static_cast<double>(bytes) / 1e6;
  if (mb < 1000) return fmt::format("{} MB", static_cast<long long>(std::round(mb)));
  return fmt::format("{:.1f} GB", std::round(mb / 100.0) / 10.0);
}

constexpr std::string_view kModelRepo = "/ggerganov/whisper.cpp/resolve/main/";

std::mutex g_url_mutex;
// Callers hold g_url_mutex while they use the reference. The default is built on the first call,
// so the hub address is read once and later changes to it are not seen here.
std::string& base_url_slot() {
  static std::string url = hub_endpoint() + std::string(kModelRepo);
  return url;
}

}  // namespace

// The enum value is the row index, so Engine::Value and kModels must keep the same order.
const ModelInfo* Engine::model() const { return &kModels[value_]; }

std::string Engine::id() const {
  return "whisper/" + std::string(model()->name);
}

std::optional<Engine> Engine::from_id(std::string_view id) {
  for (Engine e : {Engine(WhisperBase), Engine(WhisperSmall), Engine(WhisperMedium)}) {
    if (id == e.id()) return e;
  }
  return std::nullopt;
}

std::string Engine::size_label() const {
  const ModelInfo* m = model();
  return fmt::format("{} \u00b7 {}", m->display_name, megabytes(m->kept_size));
}

std::string Engine::download_note() const {
  const ModelInfo* m = model();
  return fmt::format("up to {} to download, {} kept", megabytes(std::max(m->size, m->converted_size)),
                     megabytes(m->kept_size));
}

std::string Engine::label() const {
  return "Whisper " + size_label();
}

std::string Engine::model_file_name() const {
  return "ggml-" + std::string(model()->name) + ".bin";
}

bool Engine::model_file_exists() const {
  std::error_code ec;
  // The error_code overload turns a missing or unreadable folder into false instead of an
  // exception.
  return std::filesystem::is_regular_file(model_path(*this), ec);
}

bool Engine::is_installed() const { return model_file_exists(); }

// The order matters: default_engine() takes the first entry.
std::vector<Engine> Engine::available() { return {WhisperBase, WhisperSmall, WhisperMedium}; }

Engine Engine::default_engine() { return available().front(); }

std::filesystem::path models_dir() { return app_data_dir() / "models"; }

std::filesystem::path model_path(Engine engine) { return models_dir() / engine.model_file_name(); }

std::string model_base_url() {
  std::lock_guard lock(g_url_mutex);
  return base_url_slot();
}

void set_model_base_url(std::string url) {
  std::lock_guard lock(g_url_mutex);
  base_url_slot() = std::move(url);
}

// Joined without a separator, so the base address has to end in a slash.
std::string model_url(Engine engine) { return model_base_url() + engine.model_file_name(); }

std::string converted_model_url(Engine engine) {
  const ModelInfo* m = engine.model();
  // "<hub>/<owner>/<repo>/resolve/main/": the hub is what precedes the
  // repository.
  const std::string base = model_base_url();
  constexpr std::string_view kTail = "/resolve/main/";
  if (base.size() <= kTail.size() || !base.ends_with(kTail)) return {};
  // A view into the local copy `base`, which must stay alive until the address is formatted.
  std::string_view root(base.data(), base.size() - kTail.size());
  const auto scheme = root.find("://");
  if (scheme == std::string_view::npos) return {};
  for (int i = 0; i < 2; ++i) {
    const auto slash = root.rfind('/');
    if (slash == std::string_view::npos || slash <= scheme + 3) return {};
    root = root.substr(0, slash);
  }
  return fmt::format("{}/openai/whisper-{}/resolve/main/", root, m->name);
}

std::vector<std::pair<std::string, std::string>> whisper_languages() {
  std::vector<std::pair<std::string, std::string>> out;
  const int max_id = whisper_lang_max_id();
  // The maximum id is itself a valid language, hence the inclusive bound.
  for (int i = 0; i <= max_id; ++i) {
    const char* code = whisper_lang_str(i);
    const char* name = whisper_lang_str_full(i);
    if (!code || !name) continue;
    out.emplace_back(code, name);
  }
  return out;
}

}  // namespace palvoro::transcribe
