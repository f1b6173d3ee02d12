#pragma once
// A text-to-speech service behind one operation. The ElevenLabs and HeyGen
// clients both implement it; the narration speech cache speaks through it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "project/src/narration.h"

namespace palvoro {

struct Speech {
  std::vector<std::int16_t> samples;  // mono
  std::vector<SpokenWord> words;      // ms from the start of the samples
  std::uint32_t sample_rate = 0;
};

class SpeechProvider {
 public:
  virtual ~SpeechProvider() = default;
  virtual Result<Speech> speak(std::string_view text, std::string_view voice_id, std::string_view model_id) const = 0;
};

}  // namespace palvoro
