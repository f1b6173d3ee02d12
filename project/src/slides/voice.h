#pragma once
// Slide voice: the words heard over a slide (narration clips, voiceover
// takes and camera takes laid on the output timeline), where a slide's
// points and cued elements are said among them, and the reveal times that
// follow. Nothing here fails: missing words give fewer times.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "project/src/narration.h"
#include "project/src/take_words.h"

namespace palvoro {

struct Project;
struct SlideItem;
struct SlideElement;

namespace slide_voice {

// The loaded words of the takes: camera takes by folder, voiceover takes by
// file name.
struct TakeWords {
  take_words::Table camera;
  take_words::Table voiceover;
};
// Reads every take's words file; a missing or unreadable file gives none.
TakeWords load_take_words(const std::filesystem::path& project_folder, std::span<const CameraTake> camera_takes,
                          std::span<const VoiceoverTake> voiceovers);

// projectFolder/"voiceover"/file with its extension replaced by "words.json".
Result<std::filesystem::path> voiceover_words_path(const std::filesystem::path& project_folder, std::string_view file);

// The words heard over a slide's first placement, times in ms from its
// start (never negative), sorted by start.
std::vector<SpokenWord> spoken_words(std::uint64_t slide_id, std::span<const Slice> slices,
                                     std::span<const NarrationClip> narration, std::span<const VoiceoverTake> voiceovers,
                                     std::span<const CameraTake> camera_takes, const TakeWords& words);

// The words that identify a phrase: 3 characters or more and not a stop
// word, or holding a digit.
std::vector<std::string> key_words(std::span<const std::string> normalized);

// Looks for `text` among the slide words from `position` on; when found
// gives the start of the word it was found at and moves `position` past it.
std::optional<double> find_cue(std::string_view text, std::span<const std::string> normalized,
                               std::span<const SpokenWord> words, std::size_t& position);

struct Match {
  bool found = false;
  double start_ms = 0;
  bool operator==(const Match&) const = default;
};
// Looks for each point in order, each after the previous one's match.
std::vector<Match> match_points(std::span<const std::string> points, std::span<const SpokenWord> words);
// One time per point: found points keep theirs, the others are spread
// between and around them by `step_ms`; never decreasing. None without any
// found point.
std::optional<std::vector<double>> spread_times(std::span<const Match> matches, std::size_t count, double step_ms);

// Reveal times (ms from the slide start, 150 ms early) of the non-blank
// points of every building points slide, by slide id.
std::map<std::uint64_t, std::vector<double>> point_times(std::span<const SlideItem> slides,
                                                         std::span<const Slice> slices,
                                                         std::span<const NarrationClip> narration,
                                                         std::span<const VoiceoverTake> voiceovers,
                                                         std::span<const CameraTake> camera_takes,
                                                         const TakeWords& words);

// Key of a shared element's cue: its id with the top bit set.
inline constexpr std::uint64_t kSharedElementBit = std::uint64_t{1} << 63;

// Seconds from the slide start (150 ms early) at which each "when I say it"
// element comes in, by (slide id, element key).
std::map<std::pair<std::uint64_t, std::uint64_t>, double> cue_times(const Project& project,
                                                                    std::span<const SlideElement> shared,
                                                                    const TakeWords& words);

}  // namespace slide_voice
}  // namespace palvoro
