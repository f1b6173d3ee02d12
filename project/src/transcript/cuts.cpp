#include "project/src/transcript/cuts.h"

#include <algorithm>
#include <cmath>

#include "project/src/takes.h"
#include "project/src/transcript/fillers.h"
#include "project/src/transcript/transcript.h"

namespace palvoro::transcript {

namespace {

// Margins around cut speech.
constexpr double kReach = 40;     // a cut reaches this far beyond its words
constexpr double kClearance = 30;  // and stays this far from neighbouring speech
constexpr double kSplitBelow = 60;  // a shorter silence is split in the middle
constexpr double kEdgeSnap = 60;   // no sliver shorter than this is left at a slice edge

}  // namespace

std::vector<TimeRange> word_cut_ranges(std::span<const Word> words, std::span<const std::size_t> indices) {
  std::vector<std::size_t> chosen;
  for (std::size_t i : indices) {
    if (i < words.size()) chosen.push_back(i);
  }
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());

  std::vector<TimeRange> ranges;
  std::size_t r = 0;
  while (r < chosen.size()) {
    // A run goes on while only sound words lie between chosen words.
    std::size_t e = r;
    while (e + 1 < chosen.size()) {
      bool only_sounds = true;
      for (std::size_t w = chosen[e] + 1; w < chosen[e + 1]; ++w) {
        if (words[w].kind == WordKind::Speech) {
          only_sounds = false;
          break;
        }
      }
      if (!only_sounds) break;
      ++e;
    }
    const Word& f = words[chosen[r]];
    const Word& l = words[chosen[e]];
    double start = f.start_ms - kReach;
    for (std::size_t w = chosen[r]; w-- > 0;) {
      if (words[w].kind != WordKind::Speech) continue;
      const double g = words[w].end_ms;
      if (g > f.start_ms || std::abs(f.start_ms - g) < kSplitBelow) {
        start = (g + f.start_ms) / 2;
      } else {
        start = std::max(f.start_ms - kReach, g + kClearance);
      }
      break;
    }
    double end = l.end_ms + kReach;
    for (std::size_t w = chosen[e] + 1; w < words.size(); ++w) {
      if (words[w].kind != WordKind::Speech) continue;
      const double h = words[w].start_ms;
      if (h <= l.end_ms || std::abs(l.end_ms - h) < kSplitBelow) {
        end = (h + l.end_ms) / 2;
      } else {
        end = std::min(l.end_ms + kReach, h - kClearance);
      }
      break;
    }
    const double s = std::max(start, 0.0);
    ranges.push_back({s, std::max(end, s)});
    r = e + 1;
  }
  return merge_ranges(std::move(ranges), kSplitBelow);
}

std::vector<TimeRange> merge_ranges(std::vector<TimeRange> ranges, double gap_ms) {
  std::stable_sort(ranges.begin(), ranges.end(), [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
  std::vector<TimeRange> out;
  for (const auto& r : ranges) {
    if (!out.empty() && out.back().end + gap_ms >= r.start) {
      out.back().end = std::max(out.back().end, r.end);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

std::vector<Slice> cut_source_range(std::span<const Slice> slices, double a, double b) {
  return takes::cut_source_range(slices, a, b);
}

std::vector<Slice> remove_source_ranges(std::span<const Slice> slices, std::span<const TimeRange> ranges) {
  std::vector<Slice> out(slices.begin(), slices.end());
  for (const auto& r : ranges) {
    double lo = std::min(r.start, r.end), hi = std::max(r.start, r.end);
    for (const auto& s : out) {
      if (s.source_start_ms < hi && hi < s.source_end_ms && s.source_end_ms - hi < kEdgeSnap) hi = s.source_end_ms;
      if (s.source_start_ms < lo && lo < s.source_end_ms && lo - s.source_start_ms < kEdgeSnap) lo = s.source_start_ms;
    }
    out = cut_source_range(out, lo, hi);
  }
  return out;
}

std::vector<Slice> cut_words(std::span<const Slice> slices, std::span<const Word> words,
                             std::span<const std::size_t> indices) {
  const std::vector<TimeRange> ranges = word_cut_ranges(words, indices);
  return remove_source_ranges(slices, ranges);
}

std::vector<Slice> tighten_pauses(std::span<const Slice> slices, std::span<const Word> words, double threshold_ms) {
  std::vector<Slice> out(slices.begin(), slices.end());
  const double least = std::max(threshold_ms, 201.0);
  for (std::size_t i = 1; i < words.size(); ++i) {
    const double e = words[i - 1].end_ms, f = words[i].start_ms;
    if (f - e >= least) out = cut_source_range(out, e + 100, f - 100);
  }
  return out;
}

std::vector<Slice> cut_fillers(std::span<const Slice> slices, std::string_view language, std::span<const Word> words,
                               bool with_extra) {
  std::vector<std::size_t> kept;
  for (std::size_t i : fillers::filler_indices(fillers::profile_for(language), words, with_extra)) {
    if (word_in_slices(slices, words[i])) kept.push_back(i);
  }
  const std::vector<TimeRange> ranges = word_cut_ranges(words, kept);
  return remove_source_ranges(slices, ranges);
}

}  // namespace palvoro::transcript
