/*
 * Edits the slice list of a timeline in terms of the recorded takes its source slices come from. A
 * slice carries no take id here; its midpoint in source time is looked up in the take list, and
 * neighbouring slices of one take are grouped into runs. The insert and replace functions all go
 * through splice, which removes the inserted source ranges from the slices around them. The
 * functions return new lists and leave their input alone, and an index out of range is clamped or
 * gives an unchanged copy.
 */
#include "project/src/takes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace palvoro {
namespace takes {
namespace {

constexpr double kSame = 1e-6;   // times closer than this are one point
constexpr double kMinPiece = 50;  // no source piece shorter than this is left

double midpoint(const Slice& s) { return (s.source_start_ms + s.source_end_ms) * 0.5; }

// The take a slice belongs to when grouping runs: holds count too, by the
// moment just before the frozen frame.
std::optional<TakeSpan> run_take(std::span<const TakeSpan> takes, const Slice& s) {
  if (s.is_source()) return take_at(takes, midpoint(s));
  if (s.is_hold()) {
    // A hold placed exactly where one take ends and the next begins belongs to the earlier one: at
    // 5000 the lookup uses 4999. The frozen moment itself is tried only when that finds no take.
    double before = s.source_start_ms - 1;
    if (std::isnan(before)) before = 0;
    if (auto t = take_at(takes, std::max(before, 0.0))) return t;
    return take_at(takes, s.source_start_ms);
  }
  return std::nullopt;
}

std::vector<Slice> concat(std::span<const Slice> a, std::span<const Slice> b, std::span<const Slice> c) {
  std::vector<Slice> out;
  out.reserve(a.size() + b.size() + c.size());
  out.insert(out.end(), a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  out.insert(out.end(), c.begin(), c.end());
  return out;
}

bool midpoint_in(const Slice& s, const TakeSpan& take) {
  const double m = midpoint(s);
  return s.is_source() && take.source_start_ms <= m && m < take.source_end_ms;
}

Slice take_slice(const TakeSpan& take) { return Slice::source(take.source_start_ms, take.source_end_ms); }

}  // namespace

std::optional<TakeSpan> take_at(std::span<const TakeSpan> takes, double t) {
  // NaN compares false with everything, so it is turned away before the range tests.
  if (std::isnan(t)) return std::nullopt;
  for (const auto& take : takes) {
    if (take.source_start_ms <= t && t < take.source_end_ms) return take;
  }
  // Ranges exclude their end, so a time on a shared border belongs to the later take. The very end
  // of the last take has no successor and is counted as part of it.
  if (!takes.empty() && std::fabs(t - takes.back().source_end_ms) <= kSame) return takes.back();
  return std::nullopt;
}

std::optional<TakeSpan> take_of_slice(std::span<const TakeSpan> takes, const Slice& slice) {
  if (!slice.is_source()) return std::nullopt;
  return take_at(takes, midpoint(slice));
}

// Runs cover all slices in order and without gaps, and move_run and remove_run rely on this when
// they use first and count. Two slices of a take, a slide and another slice of that take make
// three runs with counts 2, 1 and 1.
std::vector<SliceRun> slice_runs(std::span<const Slice> slices, std::span<const TakeSpan> takes) {
  std::vector<SliceRun> runs;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const Slice& s = slices[i];
    const auto take = run_take(takes, s);
    // Slices without a take never merge, so two slides in a row remain two runs.
    if (!runs.empty() && runs.back().has_take && take && take->id == runs.back().take_id) {
      ++runs.back().count;
      continue;
    }
    SliceRun run;
    run.has_take = take.has_value();
    run.take_id = take ? take->id : 0;
    run.is_slide = s.is_slide();
    run.slide_id = s.slide ? s.slide->id : 0;
    run.first = i;
    run.count = 1;
    runs.push_back(run);
  }
  return runs;
}

std::optional<SliceRun> run_at_time(std::span<const Slice> slices, std::span<const TakeSpan> takes, double t) {
  const auto runs = slice_runs(slices, takes);
  if (runs.empty()) return std::nullopt;
  if (auto index = timeline::slice_index_at(slices, t)) {
    for (const auto& run : runs) {
      if (*index >= run.first && *index < run.first + run.count) return run;
    }
  }
  // A time for which no slice is found is answered with the last run.
  return runs.back();
}

std::pair<double, double> slice_limits(std::span<const Slice> slices, std::span<const TakeSpan> takes,
                                       std::size_t index) {
  if (index >= slices.size()) return {0, 0};
  const Slice& me = slices[index];
  // Without a take to bound it, the slice may grow to the right until another slice's source
  // begins.
  double lo = 0, hi = std::numeric_limits<double>::infinity();
  if (auto take = take_of_slice(takes, me)) {
    lo = take->source_start_ms;
    hi = take->source_end_ms;
  }
  for (std::size_t j = 0; j < slices.size(); ++j) {
    const Slice& other = slices[j];
    if (j == index || !other.is_source()) continue;
    // Neighbours are sought in source time, not in list order. For a slice of 1000 to 2000 in a
    // take of 0 to 10000, with others at 0 to 800 and 2500 to 4000, the limits are 800 and 2500.
    if (other.source_end_ms <= me.source_start_ms + kSame && other.source_end_ms > lo) lo = other.source_end_ms;
    if (other.source_start_ms >= me.source_end_ms - kSame && other.source_start_ms < hi) hi = other.source_start_ms;
  }
  return {lo, hi};
}

TakeUsage usage(const TakeSpan& take, std::span<const Slice> slices) {
  double used = 0;
  for (const auto& s : slices) {
    if (!s.is_source()) continue;
    const double overlap = std::min(s.source_end_ms, take.source_end_ms) - std::max(s.source_start_ms, take.source_start_ms);
    if (overlap > 0) used += overlap;
  }
  // One millisecond of slack at both ends absorbs rounding: of a 10000 ms take, 0.5 ms used counts
  // as not used and 9999 ms as wholly used.
  if (used < 1) return TakeUsage::NotUsed;
  if (used >= take.source_end_ms - take.source_start_ms - 1) return TakeUsage::WhollyUsed;
  return TakeUsage::PartlyUsed;
}

std::vector<TakeSpan> current_takes(std::span<const TakeSpan> takes) {
  std::vector<TakeSpan> out;
  for (const auto& take : takes) {
    // Written as a negated comparison so that a NaN length is skipped as well.
    if (!(take.source_end_ms - take.source_start_ms >= kMinPiece)) continue;
    // In a chain where 2 redoes 1 and 3 redoes 2, only 3 is left.
    const bool redone = std::any_of(takes.begin(), takes.end(), [&](const TakeSpan& t) { return t.retake_of == take.id; });
    if (!redone) out.push_back(take);
  }
  return out;
}

std::vector<Slice> cut_source_range(std::span<const Slice> slices, double a, double b) {
  // An undefined range cuts nothing, rather than every slice it cannot be
  // compared with.
  if (std::isnan(a) || std::isnan(b)) return {slices.begin(), slices.end()};
  // The ends may come in either order.
  const double lo = std::min(a, b), hi = std::max(a, b);
  std::vector<Slice> out;
  out.reserve(slices.size() + 1);
  for (const auto& s : slices) {
    if (!s.is_source() || s.source_end_ms <= lo || s.source_start_ms >= hi) {
      out.push_back(s);
      continue;
    }
    // A remnant under 50 ms is dropped with the cut. Cutting 300 to 970 from a slice of 0 to 1000
    // leaves 0 to 300, and the last 30 ms go too.
    if (lo - s.source_start_ms >= kMinPiece) {
      Slice before = s;
      before.source_end_ms = lo;
      out.push_back(before);
    }
    if (s.source_end_ms - hi >= kMinPiece) {
      Slice after = s;
      after.source_start_ms = hi;
      // The transition stays with the front remnant; the back one starts without any.
      after.transition.reset();
      out.push_back(after);
    }
  }
  return out;
}

// The inserted slices go in unchanged, and the source they show is cut from both sides, so no
// moment appears both in them and around them. Slides and holds have no range to cut and are
// passed over.
std::vector<Slice> splice(std::span<const Slice> prefix, std::span<const Slice> inserted, std::span<const Slice> suffix) {
  std::vector<Slice> before(prefix.begin(), prefix.end());
  std::vector<Slice> after(suffix.begin(), suffix.end());
  for (const auto& s : inserted) {
    if (!s.is_source()) continue;
    before = cut_source_range(before, s.source_start_ms, s.source_end_ms);
    after = cut_source_range(after, s.source_start_ms, s.source_end_ms);
  }
  return concat(before, inserted, after);
}

std::vector<Slice> insert_after(std::span<const Slice> slices, std::optional<std::size_t> index,
                                std::span<const Slice> added) {
  // No index means the front, and one past the end means the back. The position is fixed before
  // splice cuts anything, so slices lost from the prefix do not shift it.
  const std::size_t pos = index ? std::min(*index + 1, slices.size()) : 0;
  return splice(slices.first(pos), added, slices.subspan(pos));
}

std::vector<Slice> replace_range(std::span<const Slice> slices, std::size_t from, std::size_t to,
                                 std::span<const Slice> added) {
  if (!(from < to && to <= slices.size())) return {slices.begin(), slices.end()};
  return splice(slices.first(from), added, slices.subspan(to));
}

std::vector<Slice> replace_slice(std::span<const Slice> slices, std::size_t index, std::span<const Slice> added) {
  if (index >= slices.size()) return {slices.begin(), slices.end()};
  return splice(slices.first(index), added, slices.subspan(index + 1));
}

std::vector<Slice> replace_take(std::span<const Slice> slices, const TakeSpan& take, std::span<const Slice> added) {
  // When no slice has its midpoint in the take, the position stays at the end and the new slices
  // are appended.
  std::size_t pos = slices.size();
  for (std::size_t i = 0; i < slices.size(); ++i) {
    if (midpoint_in(slices[i], take)) {
      pos = i;
      break;
    }
  }
  std::vector<Slice> suffix;
  // Slices before pos are known not to belong to the take, so only the rest needs filtering. Other
  // material between the take's slices is kept and follows the new slices.
  for (std::size_t i = pos; i < slices.size(); ++i) {
    if (!midpoint_in(slices[i], take)) suffix.push_back(slices[i]);
  }
  return splice(slices.first(pos), added, suffix);
}

std::vector<Slice> move_slice(std::span<const Slice> slices, std::size_t from, std::size_t to) {
  std::vector<Slice> out(slices.begin(), slices.end());
  if (from >= out.size()) return out;
  Slice moved = out[from];
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(from));
  // The target counts in the list after removal, which is one shorter; the largest value therefore
  // puts the slice last.
  const std::size_t at = std::min(to, slices.size() - 1);
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
  return out;
}

std::vector<Slice> move_run(std::span<const Slice> slices, std::span<const TakeSpan> takes, std::size_t from,
                            std::size_t to) {
  const auto runs = slice_runs(slices, takes);
  if (from >= runs.size()) return {slices.begin(), slices.end()};
  const auto moved = slices.subspan(runs[from].first, runs[from].count);
  std::vector<Slice> out;
  out.reserve(slices.size());
  std::size_t k = 0;  // index among the remaining runs
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (r == from) continue;
    // The target counts among the runs that remain. Moving run 0 of A, B, C to 1 gives B, A, C.
    if (k == to) out.insert(out.end(), moved.begin(), moved.end());
    const auto run = slices.subspan(runs[r].first, runs[r].count);
    out.insert(out.end(), run.begin(), run.end());
    ++k;
  }
  // A target at or past the number of remaining runs has not been met in the loop, so the run goes
  // last.
  if (to >= k) out.insert(out.end(), moved.begin(), moved.end());
  return out;
}

std::vector<Slice> remove_run(std::span<const Slice> slices, std::span<const TakeSpan> takes, std::size_t index) {
  const auto runs = slice_runs(slices, takes);
  if (index >= runs.size()) return {slices.begin(), slices.end()};
  std::vector<Slice> out(slices.begin(), slices.end());
  const auto first = out.begin() + static_cast<std::ptrdiff_t>(runs[index].first);
  out.erase(first, first + static_cast<std::ptrdiff_t>(runs[index].count));
  return out;
}

// Builds the first timeline from the takes in their given order. With takes 1 and 2 and a third
// that redoes 1, the result is 3, 2.
std::vector<Slice> default_slices(std::span<const TakeSpan> takes) {
  std::vector<Slice> list;
  for (const auto& take : takes) {
    if (!(take.source_end_ms - take.source_start_ms >= kMinPiece)) continue;
    const Slice added = take_slice(take);
    if (take.retake_of) {
      auto redone = std::find_if(takes.begin(), takes.end(), [&](const TakeSpan& t) { return t.id == *take.retake_of; });
      // A retake moves into its original's place only while the original is still in the list;
      // otherwise it is appended like a new take.
      if (redone != takes.end() && usage(*redone, list) != TakeUsage::NotUsed) {
        list = replace_take(list, *redone, std::span<const Slice>(&added, 1));
        continue;
      }
    }
    list.push_back(added);
  }
  return list;
}

}  // namespace takes
}  // namespace palvoro
