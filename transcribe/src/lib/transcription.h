#pragma once
// One transcription: a buffer of 16 kHz mono speech in, timed transcript
// words and the spoken language out.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "project/src/transcript/word.h"
#include "transcribe/src/lib/engine.h"
#include "transcribe/src/lib/model_download.h"

namespace palvoro::transcribe {

inline constexpr std::uint32_t kSampleRate = 16000;

struct TranscribeOptions {
  std::string language = "auto";  // "auto", a code ("en") or a locale ("en-US")
  std::string terms;              // the user's key terms, free text
  CancelFlag cancel;
  bool download = false;  // whether a missing model may be downloaded
};

struct Transcription {
  std::vector<Word> words;  // in time order, milliseconds from the buffer's start
  std::string language;     // the code used or detected
};

// Transcribes `samples` (16 kHz, one channel) with `engine`, making its model
// ready first. `progress` follows whisper.cpp's progress; `download_progress`
// is called only while a model downloads.
Result<Transcription> run(Engine engine, std::span<const float> samples, const TranscribeOptions& options,
                          const FractionCallback& progress = {}, const FractionCallback& download_progress = {});

// How a pass decodes: a beam of `beam` candidate texts (1: greedy, the
// likeliest token at each step) and `best_of` samples to choose from where
// a window falls back to a temperature above 0. The program decodes with a
// beam of five and five samples, as whisper.cpp's own command line does: it
// hears better than greedy decoding.
struct Decoding {
  int beam = 5;
  int best_of = 5;
};

// One whisper.cpp pass over the whole buffer with the model at `model_path`.
Result<Transcription> run_whisper(const std::filesystem::path& model_path, std::span<const float> samples,
                                  const TranscribeOptions& options, const FractionCallback& progress = {},
                                  const Decoding& decoding = {});

// The initial prompt made from the key terms, if any.
std::optional<std::string> glossary_prompt(const TranscribeOptions& options);

// The key terms split at ",", ";" and line feeds, trimmed, empty ones
// dropped, at most the first 100.
std::vector<std::string> split_terms(std::string_view terms);

// The language code passed to whisper.cpp for the option: up to the first
// "-" or "_", "auto" when empty.
std::string whisper_language_code(std::string_view language);

// Sends whisper.cpp's and ggml's log messages nowhere (once per process).
void silence_whisper_logs();

// Loads the processor kernels whisper.cpp computes with, once per process:
// of the CPU modules in lib/palvoro beside the program's folder (one per
// x86-64 instruction set level), the best this processor runs. Fails in
// words when the modules are missing.
Status load_whisper_kernels();

// Threads for a whisper.cpp pass: the smaller of 4 and the hardware threads.
int whisper_threads();

}  // namespace palvoro::transcribe
