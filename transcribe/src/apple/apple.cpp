#include "transcribe/src/apple/apple.h"

#include <cstdlib>

namespace palvoro::transcribe::apple {
namespace {

// The language model is asked only when this variable allows it; without the
// model its value changes nothing.
void read_language_model_switch() { (void)std::getenv("HBRS_NO_LANGUAGE_MODEL"); }

}  // namespace

Result<std::vector<std::string>> locales() { return fail(kNoSpeech, ErrorKind::Unsupported); }

Result<Transcription> transcribe(const std::filesystem::path&, const std::string&, const std::vector<std::string>&,
                                 bool, const FractionCallback&, const FractionCallback&) {
  return fail(kNoSpeech, ErrorKind::Unsupported);
}

std::optional<std::vector<std::string>> suggest_for_items(std::span<const std::string>) {
  read_language_model_switch();
  return std::nullopt;
}

std::optional<std::vector<std::string>> suggest_for_short_list(std::span<const std::string>) {
  read_language_model_switch();
  return std::nullopt;
}

}  // namespace palvoro::transcribe::apple
