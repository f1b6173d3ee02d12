#pragma once
// The transcript word record: one recognised word on the recording's source
// timeline with its confidence and editing marks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/json/json.h"

namespace palvoro {

enum class WordKind : std::uint8_t { Speech, SoundLabel };
PV_JSON(WordKind);

struct Word {
  std::string text;
  double start_ms = 0;
  double end_ms = 0;
  float confidence = 1.0f;
  WordKind kind = WordKind::Speech;
  bool hidden = false;  // left out of captions only
  std::optional<bool> paragraph;  // none: the automatic rule decides
  bool operator==(const Word&) const = default;
};
PV_JSON(Word);

namespace transcript {


}  // namespace transcript
}  // namespace palvoro
