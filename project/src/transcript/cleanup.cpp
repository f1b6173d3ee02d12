#include "project/src/transcript/cleanup.h"

#include <algorithm>
#include <array>

#include "base/src/unicode.h"
#include "project/src/transcript/cuts.h"
#include "project/src/transcript/fillers.h"
#include "project/src/transcript/transcript.h"

namespace palvoro::cleanup {

namespace {

constexpr double kMargin = 100;  // kept on each side of a shortened pause

// The part of the source range [a, b) that the edit's source slices show.
double shown_ms(std::span<const Slice> slices, double a, double b) {
  double sum = 0;
  for (const auto& s : slices) {
    if (!s.is_source()) continue;
    sum += std::max(0.0, std::min(b, s.source_end_ms) - std::max(a, s.source_start_ms));
  }
  return sum;
}

}  // namespace

bool is_noise(const Word& word) {
  const std::string_view t = unicode::trim(word.text);
  if (word.kind == WordKind::Speech) {
    if (t.empty() || (t.front() != '[' && t.front() != '(' && t.front() != '*')) return false;
  }
  const std::string lower = unicode::to_lower(t);
  static constexpr std::array<std::string_view, 7> kSounds{"cough", "throat", "sneez", "sniff",
                                                            "hiccup", "clears", "clearing"};
  return std::any_of(kSounds.begin(), kSounds.end(),
                     [&](std::string_view s) { return lower.find(s) != std::string::npos; });
}

std::vector<std::size_t> noise_indices(std::span<const Word> words, std::span<const Slice> slices) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (is_noise(words[i]) && transcript::word_in_slices(slices, words[i])) out.push_back(i);
  }
  return out;
}

std::vector<TimeRange> noise_gaps(std::span<const Word> words, std::span<const Slice> slices,
                                  std::span<const TimeRange> sounds, std::span<const double> protected_times) {
  std::vector<TimeRange> out;
  if (sounds.empty() || slices.empty()) return out;
  std::vector<const Word*> speech;
  for (const auto& w : words) {
    if (w.kind == WordKind::Speech) speech.push_back(&w);
  }
  for (std::size_t i = 1; i < speech.size(); ++i) {
    const double e = speech[i - 1]->end_ms, f = speech[i]->start_ms;
    const double a = e + kMargin, b = f - kMargin;
    if (!(b - a >= 200)) continue;
    if (std::any_of(protected_times.begin(), protected_times.end(), [&](double x) { return e < x && x < f; })) {
      continue;
    }
    const bool heard = std::any_of(sounds.begin(), sounds.end(), [&](const TimeRange& s) {
      return std::min(s.end, f) - std::max(s.start, e) >= 120;
    });
    if (!heard) continue;
    if (shown_ms(slices, a, b) >= 200) out.push_back({a, b});
  }
  return out;
}

std::size_t count_long_pauses(std::span<const Word> words, std::span<const Slice> slices) {
  if (slices.empty() || words.size() < 2) return 0;
  std::size_t count = 0;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const double e = words[i - 1].end_ms, f = words[i].start_ms;
    if (f - e >= 1000 && shown_ms(slices, e + kMargin, f - kMargin) > 100) ++count;
  }
  return count;
}

CleanupPlan plan(std::span<const Word> words, std::span<const Slice> slices, std::string_view language,
                 bool with_extra, std::span<const Restart> restarts, std::span<const TimeRange> sounds,
                 std::span<const double> protected_times) {
  CleanupPlan p;
  for (std::size_t i : fillers::filler_indices(fillers::profile_for(language), words, with_extra)) {
    if (transcript::word_in_slices(slices, words[i])) p.fillers.push_back(i);
  }
  for (const auto& r : restarts) {
    (r.kind == RestartKind::RepeatedLine ? p.repeated_lines : p.false_starts).push_back(r);
  }
  p.noise_gaps = noise_gaps(words, slices, sounds, protected_times);
  p.noises = noise_indices(words, slices);
  p.long_pauses = count_long_pauses(words, slices);
  return p;
}

std::vector<Slice> apply(std::span<const Slice> slices, std::span<const Word> words, const CleanupPlan& plan,
                         const CleanupChoices& choices) {
  std::vector<Slice> out(slices.begin(), slices.end());
  std::vector<std::size_t> restart_words;
  auto add_cuts = [&](const std::vector<Restart>& list) {
    for (const auto& r : list) restart_words.insert(restart_words.end(), r.cut_words.begin(), r.cut_words.end());
  };
  if (choices.repeated_lines) add_cuts(plan.repeated_lines);
  if (choices.false_starts) add_cuts(plan.false_starts);
  if (!restart_words.empty()) {
    std::sort(restart_words.begin(), restart_words.end());
    restart_words.erase(std::unique(restart_words.begin(), restart_words.end()), restart_words.end());
    out = transcript::remove_source_ranges(out, transcript::word_cut_ranges(words, restart_words));
  }
  std::vector<std::size_t> chosen;
  if (choices.fillers) chosen.insert(chosen.end(), plan.fillers.begin(), plan.fillers.end());
  if (choices.noises) chosen.insert(chosen.end(), plan.noises.begin(), plan.noises.end());
  if (!chosen.empty()) out = transcript::remove_source_ranges(out, transcript::word_cut_ranges(words, chosen));
  if (choices.noises && !plan.noise_gaps.empty()) out = transcript::remove_source_ranges(out, plan.noise_gaps);
  if (choices.long_pauses) out = transcript::tighten_pauses(out, words, 1000);
  return out;
}

}  // namespace palvoro::cleanup
