#pragma once
// The platform's own speech recogniser and language model. This build has
// neither: every request is refused with a fixed message.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "transcribe/src/lib/model_download.h"
#include "transcribe/src/lib/transcription.h"

namespace palvoro::transcribe::apple {

inline constexpr const char* kNoSpeech = "this build has no Apple speech transcription (it needs the macOS 26 SDK)";
inline constexpr const char* kNoLanguageModel =
    "this build can\u2019t use Apple\u2019s language model (it needs the macOS 26 SDK)";

// The recogniser's locales.
Result<std::vector<std::string>> locales();

// Words of a sound file in a locale, with key terms.
Result<Transcription> transcribe(const std::filesystem::path& wav, const std::string& locale,
                                 const std::vector<std::string>& terms, bool download,
                                 const FractionCallback& progress, const FractionCallback& download_progress);

// The two requests to the on-device language model (1 to 24 and 1 to 12
// items); no result means no suggestions.
std::optional<std::vector<std::string>> suggest_for_items(std::span<const std::string> items);
std::optional<std::vector<std::string>> suggest_for_short_list(std::span<const std::string> items);

}  // namespace palvoro::transcribe::apple
