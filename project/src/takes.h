#pragma once
// Takes and slice runs: which recorded take each slice shows, the runs of
// consecutive slices of one take, and slice-list rebuilds that insert,
// replace, move and remove whole parts without showing any stretch of the
// recording twice.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "project/src/timeline.h"

namespace palvoro {

// One recorded take, as the loaded recording lists them.
struct TakeSpan {
  std::optional<std::uint64_t> retake_of;  // the take this one records again
  std::uint64_t id = 0;
  double source_start_ms = 0;
  double source_end_ms = 0;
  bool operator==(const TakeSpan&) const = default;
};

// A group of consecutive slices of one take (or one slice without a take).
struct SliceRun {
  bool has_take = false;
  std::uint64_t take_id = 0;
  bool is_slide = false;      // the first slice is a slide slice
  std::uint64_t slide_id = 0;  // the first slice's slide reference id
  std::size_t first = 0;
  std::size_t count = 1;
  bool operator==(const SliceRun&) const = default;
};

enum class TakeUsage { NotUsed, PartlyUsed, WhollyUsed };

namespace takes {

// The first take holding source time t; failing that the last take when t
// lies on its end.
std::optional<TakeSpan> take_at(std::span<const TakeSpan> takes, double t);
// The take of a source slice (by its midpoint); none for slides and holds.
std::optional<TakeSpan> take_of_slice(std::span<const TakeSpan> takes, const Slice& slice);

std::vector<SliceRun> slice_runs(std::span<const Slice> slices, std::span<const TakeSpan> takes);
// The run holding output time t, the last run when no slice lies there.
std::optional<SliceRun> run_at_time(std::span<const Slice> slices, std::span<const TakeSpan> takes, double t);
// The source range (lo, hi) that slice `index` may grow into: within its take
// and clear of the source shown by the other slices.
std::pair<double, double> slice_limits(std::span<const Slice> slices, std::span<const TakeSpan> takes,
                                       std::size_t index);
TakeUsage usage(const TakeSpan& take, std::span<const Slice> slices);
// The takes at least 50 ms long that no other take records again.
std::vector<TakeSpan> current_takes(std::span<const TakeSpan> takes);

// The slices without the source time between a and b; no remnant shorter
// than 50 ms is left.
std::vector<Slice> cut_source_range(std::span<const Slice> slices, double a, double b);
// prefix + inserted + suffix, with the inserted source material cut out of
// prefix and suffix.
std::vector<Slice> splice(std::span<const Slice> prefix, std::span<const Slice> inserted, std::span<const Slice> suffix);
std::vector<Slice> insert_after(std::span<const Slice> slices, std::optional<std::size_t> index,
                                std::span<const Slice> added);
std::vector<Slice> replace_range(std::span<const Slice> slices, std::size_t from, std::size_t to,
                                 std::span<const Slice> added);
std::vector<Slice> replace_slice(std::span<const Slice> slices, std::size_t index, std::span<const Slice> added);
std::vector<Slice> replace_take(std::span<const Slice> slices, const TakeSpan& take, std::span<const Slice> added);
std::vector<Slice> move_slice(std::span<const Slice> slices, std::size_t from, std::size_t to);
std::vector<Slice> move_run(std::span<const Slice> slices, std::span<const TakeSpan> takes, std::size_t from,
                            std::size_t to);
std::vector<Slice> remove_run(std::span<const Slice> slices, std::span<const TakeSpan> takes, std::size_t index);
// The first slice list of a recording with several takes: each take once,
// retakes in place of the take they redo.
std::vector<Slice> default_slices(std::span<const TakeSpan> takes);

}  // namespace takes
}  // namespace palvoro
