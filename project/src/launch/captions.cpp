#include "project/src/launch/captions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "base/src/unicode.h"
#include "project/src/narration.h"
#include "project/src/timeline.h"
#include "project/src/transcript/word.h"

namespace palvoro::captions {
namespace {

struct TimedWord {
  std::string text;
  double start = 0;
  double end = 0;
  bool sound = false;
  std::optional<std::uint64_t> clip;  // the narration clip; none for transcript words
};

struct Cue {
  double start = 0;
  double end = 0;
  std::string text;
  bool sound = false;  // opened by a sound label
  std::optional<std::uint64_t> clip;
};

bool ends_sentence(const std::string& text) {
  return !text.empty() && (text.back() == '.' || text.back() == '?' || text.back() == '!');
}

}  // namespace

std::string srt_time(double ms) {
  double r = std::round(ms);
  std::uint64_t t = r > 0 ? (r >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(r)) : 0;
  return fmt::format("{:02}:{:02}:{:02},{:03}", t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000);
}

std::string srt_text(std::span<const Word> words, std::span<const NarrationClip> narration,
                     std::span<const Slice> slices, bool include_sound_labels) {
  timeline::Layout layout(slices);
  std::vector<TimedWord> timed;
  for (const auto& w : words) {
    if (w.hidden) continue;
    bool sound = w.kind == WordKind::SoundLabel;
    if (sound && !include_sound_labels) continue;
    double mid = (w.start_ms + w.end_ms) / 2;
    bool shown = std::any_of(slices.begin(), slices.end(),
                             [&](const Slice& s) { return s.source_start_ms <= mid && mid < s.source_end_ms; });
    if (!shown) continue;
    auto start = layout.try_source_to_output_ms(w.start_ms);
    if (!start) continue;
    auto end = layout.try_source_to_output_ms(std::max(w.end_ms - 1, w.start_ms));
    double e = (end && *end >= *start) ? *end : *start;
    timed.push_back({std::string(unicode::trim(w.text)), *start, e, sound, std::nullopt});
  }
  // Every line the stage captions: a spoken line at its spoken words, a line
  // not spoken yet (or changed since) at its estimated reading time.
  for (const auto& clip : narration) {
    auto placed = NarrationClip::placed_words(clip, layout);
    if (!placed) continue;
    for (auto& w : *placed) timed.push_back({std::string(unicode::trim(w.text)), w.start_ms, w.end_ms, false, clip.id});
  }
  std::stable_sort(timed.begin(), timed.end(),
                   [](const TimedWord& a, const TimedWord& b) { return timeline::total_less(a.start, b.start); });

  std::vector<Cue> cues;
  std::optional<Cue> open;
  for (auto& w : timed) {
    bool fresh = !open || w.end - open->start > 3500 || ends_sentence(open->text) || w.start - open->end >= 1000 ||
                 w.start < open->end - 1 || w.sound || open->sound || w.clip != open->clip;
    if (fresh) {
      if (open) cues.push_back(std::move(*open));
      open = Cue{w.start, w.end, std::move(w.text), w.sound, w.clip};
    } else {
      open->text += ' ';
      open->text += w.text;
      open->end = w.end;
    }
  }
  if (open) cues.push_back(std::move(*open));

  std::string out;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    const Cue& c = cues[i];
    out += fmt::format("{}\n{} --> {}\n{}\n\n", i + 1, srt_time(c.start), srt_time(std::max(c.end, c.start + 1)),
                       c.text);
  }
  return out;
}

}  // namespace palvoro::captions
