#pragma once
// What a transcription is asked to do: which takes, with which recogniser
// and language, and the spellings it should prefer.

#include <string>

namespace palvoro {

struct TranscriptionRequest {
  bool all_takes = true;           // false: only the takes the transcript does not cover
  std::string key_terms;           // the person's key terms, kept with the transcript
  std::string glossary;            // what the recogniser is told: the key terms and the notes' names
  std::string engine;              // an engine's id; empty: the default engine
  std::string language = "auto";   // "auto", a code or a locale
};

}  // namespace palvoro
