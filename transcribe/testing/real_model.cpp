/*
 * Fetches real whisper models for tests and tells network trouble from genuine faults. Each of the
 * two fetching functions keeps its first result in a static behind its own mutex and returns
 * copies of it. Failures are kept as well, so a failed download is not tried again within the
 * process. A test can pass such an error to hub_unreachable to learn whether the network was to
 * blame.
 */
#include "transcribe/testing/real_model.h"

#include <mutex>

#include "base/src/cancel.h"
#include "transcribe/src/lib/engine.h"

#ifndef PALVORO_MODEL_CACHE
#error "PALVORO_MODEL_CACHE names the tests' model folder"
#endif

namespace palvoro::transcribe::testing {

ModelSource tiny_model_source() {
  ModelSource s;
  s.name = "tiny";
  s.file_name = "ggml-tiny.bin";
  const std::string hub = hub_endpoint();
  s.url = hub + "/ggerganov/whisper.cpp/resolve/main/ggml-tiny.bin";
  s.converted_from = hub + "/openai/whisper-tiny/resolve/main/";
  // At 8 bits this model hears 30 % of the two voices' words wrong (15 % at
  // 16 bits); the engines the program offers lose none.
  s.matrix_bits = MatrixBits::Sixteen;
  return s;  // size and digest: from the hub's answer
}

std::filesystem::path model_cache_dir() { return PALVORO_MODEL_CACHE; }

Result<std::filesystem::path> real_model() {
  static std::mutex mutex;
  static std::optional<Result<std::filesystem::path>> result;
  // Held through the download, so callers on other threads wait for it and then share its result.
  std::lock_guard lock(mutex);
  if (!result) {
    DownloadLimits limits;
    limits.connect = std::chrono::seconds(15);
    limits.response_head = std::chrono::seconds(30);
    limits.stall = std::chrono::seconds(60);
    result = ensure_model_file(tiny_model_source(), model_cache_dir(), true, CancelFlag(), {}, limits);
  }
  return *result;
}

Result<std::filesystem::path> default_model() {
  static std::mutex mutex;
  static std::optional<Result<std::filesystem::path>> result;
  std::lock_guard lock(mutex);
  if (!result) {
    const Engine engine = Engine::default_engine();
    ModelSource source;
    source.name = std::string(engine.model()->name);
    source.file_name = engine.model_file_name();
    // Unlike the tiny model, this one has its size and digest given up front by the engine's own
    // record.
    source.size = engine.model()->size;
    source.sha256 = std::string(engine.model()->sha256);
    source.url = model_url(engine);
    source.converted_from = converted_model_url(engine);
    DownloadLimits limits;
    limits.connect = std::chrono::seconds(15);
    limits.response_head = std::chrono::seconds(30);
    limits.stall = std::chrono::seconds(60);
    result = ensure_model_file(source, model_cache_dir(), true, CancelFlag(), {}, limits);
  }
  return *result;
}

std::optional<std::string> hub_unreachable(const Error& error) {
  const std::string text = error.to_string();
  // Tested before the text, so wrong data is reported even when its message begins with
  // "downloading ".
  if (error.kind() == ErrorKind::InvalidData) return std::nullopt;  // a wrong file is a fault
  // Goes by the wording of the error: a message reworded elsewhere would no longer match here.
  if (text.rfind("downloading ", 0) == 0 || text.find("download stalled") != std::string::npos) {
    return "the model hub can't be reached (" + text + ")";
  }
  return std::nullopt;
}

}  // namespace palvoro::transcribe::testing
