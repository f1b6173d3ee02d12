#pragma once
// Transcript words from whisper.cpp's word-sized segments: bracketed and
// musical notes joined back together, "nothing heard" notes dropped, and word
// starts moved to where the sound begins.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "project/src/transcript/word.h"

namespace palvoro::transcribe {

// One segment as read back from whisper.cpp; times in milliseconds from the
// start of the buffer.
struct WhisperSegment {
  std::string text;
  double start_ms = 0;
  double end_ms = 0;
  float confidence = 0;
};

std::vector<Word> segments_to_words(std::span<const WhisperSegment> segments);

// Appends a sound word for a bracketed or musical text, or nothing when the
// text only says that nothing was heard.
void push_non_speech(std::vector<Word>& words, std::string_view text, double start_ms, double end_ms,
                     float confidence);

// Moves the start of each long word to the first 10 ms block louder than the
// noise floor, then makes the words follow each other without overlap.
// `samples` are the 16 kHz samples that were transcribed.
void refine_word_starts(std::vector<Word>& words, std::span<const float> samples);

}  // namespace palvoro::transcribe
