#pragma once
// Transcript words for tests: text and source times, speech unless told.

#include <string>
#include <utility>

#include "project/src/transcript/word.h"

namespace palvoro {

inline Word word(std::string text, double start, double end, WordKind kind = WordKind::Speech, bool hidden = false) {
  Word w;
  w.text = std::move(text);
  w.start_ms = start;
  w.end_ms = end;
  w.kind = kind;
  w.hidden = hidden;
  return w;
}

}  // namespace palvoro
