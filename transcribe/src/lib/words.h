#pragma once
// Transcript words from whisper.cpp's word-sized segments: bracketed and
// musical notes joined back together, "nothing heard" notes dropped, times
// taken from the model's alignment of its tokens to the sound, and each
// word's start and end placed on the speech the samples hold.

#include <optional>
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
  // Where the model's alignment puts the end of the segment's last spoken
  // token, and where it moves on past its last token (a full stop after a
  // word lasts through the pause that follows it), when it was aligned.
  std::optional<double> aligned_end_ms;
  std::optional<double> aligned_next_ms;
};

// Times from the alignment: an aligned segment ends at its aligned end and
// starts where the model moved on past the aligned segment before it (the
// first keeps its own start, when that is earlier). Segments without an
// alignment keep their times.
void align_segments(std::vector<WhisperSegment>& segments);

std::vector<Word> segments_to_words(std::span<const WhisperSegment> segments);

// Appends a sound word for a bracketed or musical text, or nothing when the
// text only says that nothing was heard.
void push_non_speech(std::vector<Word>& words, std::string_view text, double start_ms, double end_ms,
                     float confidence);

// Where the samples hold sound: runs of 10 ms blocks louder than the noise
// floor, silences too short to be a pause bridged, lone clicks dropped.
struct SoundRun {
  double start_ms = 0;
  double end_ms = 0;
};
std::vector<SoundRun> sound_runs(std::span<const float> samples);
// Those runs, and the quiets inside them (bridged, shorter than a pause
// between phrases) of 120 ms or more: where a voice stops for a comma, or
// between sentences said in one breath. The samples are measured once for
// both.
struct RunsAndPauses {
  std::vector<SoundRun> runs;
  std::vector<SoundRun> pauses;
};
RunsAndPauses runs_and_pauses(std::span<const float> samples);

// Places each speech word on the sound: a word that starts in silence
// starts where the next run of sound does, and so does the first word that
// starts in a run; a word ends no later than the run it starts in, and the
// last word of a run ends with it. A pause between two runs goes after the
// word near it that ends a phrase (a comma, a sentence's end); inside a
// run, a word after such a word starts after the short pause near it.
// Sound words keep their times. Then the words follow each other without
// overlap. `samples` are the 16 kHz samples that were transcribed; without
// samples the times stay as they are.
void place_words_on_sound(std::vector<Word>& words, std::span<const float> samples);

}  // namespace palvoro::transcribe
