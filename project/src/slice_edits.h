#pragma once
// Edits of the slice list: holds, removal, trims, cuts, joins, speed, and the
// sound and pointer settings of slices. Each returns a new list (or none when
// it cannot apply); the given list is never changed.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "project/src/timeline.h"

namespace palvoro::timeline {

struct HoldInsert {
  std::vector<Slice> slices;
  std::size_t index = 0;  // of the new hold slice
};

// A hold's length for a requested one: 250..60000 ms, 3000 when not a number.
double hold_length(double ms);
std::optional<HoldInsert> insert_hold(std::span<const Slice> slices, double t, std::uint64_t id, double len_ms);
std::vector<Slice> remove_slice(std::span<const Slice> slices, std::size_t index);
std::vector<Slice> trim_edge(std::span<const Slice> slices, std::size_t index, bool end_edge, double ms,
                             double min_start_ms, double max_end_ms);
std::vector<Slice> cut_range(std::span<const Slice> slices, double a, double b);
std::optional<std::vector<Slice>> join_next(std::span<const Slice> slices, std::size_t index);
std::vector<Slice> set_speed(std::span<const Slice> slices, std::size_t index, double speed);
std::vector<Slice> set_volume(std::span<const Slice> slices, std::span<const std::size_t> indexes, SliceSound sound,
                              double value);
std::vector<Slice> set_cursor_flags(std::span<const Slice> slices, std::size_t index, bool hide_cursor,
                                    bool disable_cursor_smoothing);
std::vector<Slice> set_cursor_style(std::span<const Slice> slices, std::span<const std::size_t> indexes,
                                    std::optional<SliceCursorStyle> style);

}  // namespace palvoro::timeline
