#pragma once
// Narration clips: generated lines of narration placed on the timeline, the
// audio key that tells whether their speech is current, their placement and
// the narration files of the project folder. Also the questions the slide,
// caption and scene code ask about recorded takes on slides.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"
#include "project/src/camera_takes.h"
#include "project/src/timeline.h"
#include "project/src/transcript/word.h"
#include "project/src/volume.h"

namespace palvoro {

struct VoiceoverTake;

// One spoken word with its timing in ms.
struct SpokenWord {
  std::string text;
  double start_ms = 0;
  double end_ms = 0;
  bool operator==(const SpokenWord&) const = default;
};
PV_JSON(SpokenWord);

struct NarrationAudio {
  std::string key;  // the audio key of the voice, model and text it was made from
  double duration_ms = 0;
  std::vector<SpokenWord> words;
  bool operator==(const NarrationAudio&) const = default;
};
PV_JSON(NarrationAudio);

struct NarrationClip {
  std::uint64_t id = 0;
  std::string text;
  double anchor_source_ms = 0;  // recording time, or ms into `slide`
  std::optional<std::uint64_t> slide;
  std::string voice_id;
  std::string model_id;
  std::optional<NarrationAudio> audio;  // may be stale; see `current_audio`

  std::string audio_key() const;
  // The audio when it was made from the clip's present voice, model and text.
  const NarrationAudio* current_audio() const;
  double duration_ms() const;
  std::optional<double> output_start_ms(std::span<const Slice> slices) const;
  std::optional<double> output_start_ms(const timeline::Layout& layout) const;
  // Stores the anchor of an output time.
  void move_to(std::span<const Slice> slices, double out_ms);
  // The clip's words on the output timeline: from its current audio when
  // that has heard words, else spread over its text by length. None when the
  // clip has no place on the timeline.
  static std::optional<std::vector<SpokenWord>> placed_words(const NarrationClip& clip, std::span<const Slice> slices);
  static std::optional<std::vector<SpokenWord>> placed_words(const NarrationClip& clip,
                                                            const timeline::Layout& layout);

  bool operator==(const NarrationClip&) const = default;
};
PV_JSON(NarrationClip);

namespace text {
// True for a text that is blank, or that is one "<...>" tag after trimming.
bool is_placeholder(std::string_view text);
}  // namespace text

namespace narration {

// True for a word that is heard: not blank and not a "<...>" tag such as a
// breath or a noise.
bool is_heard(std::string_view word);

// 16 lower-case hex digits of FNV-1a over voice, model and trimmed text.
std::string audio_key(std::string_view voice_id, std::string_view model_id, std::string_view text);
// max(600, characters of the trimmed text / 15 x 1000).
double estimate_ms(std::string_view text);
std::optional<double> slide_narration_end_ms(std::uint64_t slide_id, std::span<const NarrationClip> clips);

// projectFolder/"narration"/key.wav.
std::filesystem::path audio_path(const std::filesystem::path& project_folder, std::string_view key);
// The WAV's sidecar: its path with the extension replaced by "json".
std::filesystem::path audio_sidecar_path(const std::filesystem::path& project_folder, std::string_view key);
// projectFolder/"camera-takes"/folder/"words.json".
Result<std::filesystem::path> camera_words_path(const std::filesystem::path& project_folder, std::string_view take_folder);
// projectFolder/"voiceover"/file with its extension replaced by "words.json".
Result<std::filesystem::path> voiceover_words_path(const std::filesystem::path& project_folder, std::string_view file);

std::optional<NarrationAudio> load_cached_audio(const std::filesystem::path& project_folder, std::string_view key);
// Gives clips without current audio the cached audio of their key; true when any changed.
bool attach_cached_audio(std::vector<NarrationClip>& clips, const std::filesystem::path& project_folder);
std::vector<SpokenWord> words_from_characters(std::span<const std::string> chars, std::span<const double> starts_s,
                                              std::span<const double> ends_s);
std::vector<AudioClip> audio_clips(std::span<const NarrationClip> clips, std::span<const Slice> slices,
                                   const std::filesystem::path& project_folder);

}  // namespace narration

namespace timeline {
// True when recorded takes speak on the slide.
bool slide_has_takes(std::uint64_t slide_id, std::span<const Slice> slices, std::span<const VoiceoverTake> voiceovers,
                     std::span<const CameraTake> camera_takes);
}  // namespace timeline

namespace slide_voice {
// Takes heard on slides whose words file is missing; camera takes first.
std::vector<TakeRef> takes_without_words(const std::filesystem::path& project_folder, std::span<const Slice> slices,
                                         std::span<const CameraTake> camera_takes,
                                         std::span<const VoiceoverTake> voiceovers);
}  // namespace slide_voice

}  // namespace palvoro
