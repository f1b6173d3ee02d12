#pragma once
// Narration lines spoken once per voice, model and text: the speech is kept
// as a WAV file and a timings file named by the line's audio key in the
// base folder's "narration" folder, and later calls are answered from them.

#include <filesystem>
#include <memory>
#include <string_view>

#include "ai/src/speech.h"
#include "base/src/error.h"
#include "project/src/narration.h"

namespace palvoro::speech_cache {

Result<NarrationAudio> speak(const std::shared_ptr<const SpeechProvider>& provider,
                             const std::filesystem::path& base_folder, std::string_view voice_id,
                             std::string_view model_id, std::string_view text);

}  // namespace palvoro::speech_cache
