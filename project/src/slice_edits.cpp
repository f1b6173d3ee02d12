/*
 * Edits slice lists using two measures of time: positions on the timeline, which a Layout works
 * out from the slices, and source times held in each slice, with time_scale converting between
 * them. insert_hold and cut_range take timeline positions, while trim_edge and join_next work on
 * source times directly. An index outside the list gives back an unchanged copy, except in
 * join_next, which answers none.
 */
#include "project/src/slice_edits.h"

#include <algorithm>
#include <cmath>

namespace palvoro::timeline {

// Infinity also gives 3000, not the upper limit. The finite test comes first because a clamp would
// let NaN through.
double hold_length(double ms) {
  if (!std::isfinite(ms)) return 3000;
  return std::clamp(ms, 250.0, 60000.0);
}

// Prefers a slice boundary near t and splits a slice only when none is near. With one source slice
// over 0..10000, t = 9900 puts the hold after it, while t = 4000 asks for a split and the hold
// goes between the halves.
std::optional<HoldInsert> insert_hold(std::span<const Slice> slices, double t, std::uint64_t id, double len_ms) {
  Layout layout(slices);
  const double total = layout.total_ms();
  // A list whose lengths do not add up to a number has no place to freeze.
  if (!(total >= 0)) return std::nullopt;
  t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, total);

  std::optional<std::size_t> pos;
  // Only boundaries less than 150 ms away count, and of two equally near the earlier wins.
  double best = 150;
  for (std::size_t i = 0; i <= slices.size(); ++i) {
    double candidate = i < slices.size() ? layout.start_of(i) : total;
    double d = std::abs(candidate - t);
    if (d < best) {
      best = d;
      pos = i;
    }
  }
  std::vector<Slice> list(slices.begin(), slices.end());
  if (!pos) {
    auto i = layout.slice_index_at(t);
    if (!i || !slices[*i].is_source()) return std::nullopt;
    list = split_at(slices, t);
    if (list.size() > slices.size()) {
      pos = *i + 1;
    } else {
      // The list did not grow, so no split was made: the hold goes to whichever edge of the slice
      // is nearer, the start on a tie.
      pos = (t - layout.start_of(*i) > layout.end_of(*i) - t) ? *i + 1 : *i;
    }
  }
  double frozen;
  // The still comes from the end of the slice before, else from the start of the one after.
  // Between two slices without source there is no frame to freeze.
  if (*pos > 0 && list[*pos - 1].is_source()) {
    frozen = list[*pos - 1].source_end_ms;
  } else if (*pos < list.size() && list[*pos].is_source()) {
    frozen = list[*pos].source_start_ms;
  } else {
    return std::nullopt;
  }
  // The empty source range only marks the frozen moment; the length on the timeline is in the
  // slide.
  Slice hold = Slice::source(frozen, frozen);
  hold.slide = SlideRef{id, hold_length(len_ms), true};
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(*pos), hold);
  return HoldInsert{std::move(list), *pos};
}

std::vector<Slice> remove_slice(std::span<const Slice> slices, std::size_t index) {
  std::vector<Slice> out(slices.begin(), slices.end());
  if (index < out.size()) out.erase(out.begin() + static_cast<std::ptrdiff_t>(index));
  return out;
}

// At least 50 ms of source stays, even against the limits: with a start of 1000, an end asked for
// at 1020 becomes 1050.
std::vector<Slice> trim_edge(std::span<const Slice> slices, std::size_t index, bool end_edge, double ms,
                             double min_start_ms, double max_end_ms) {
  std::vector<Slice> out(slices.begin(), slices.end());
  if (index >= out.size() || !out[index].is_source()) return out;
  Slice& s = out[index];
  // A request that is not a number changes nothing; a growth limit that is
  // not a number lets the edge move back but not out past where it is.
  if (std::isnan(ms)) return out;
  if (end_edge) {
    if (std::isnan(max_end_ms)) max_end_ms = s.source_end_ms;
    double lower = s.source_start_ms + 50;
    double upper = std::fmax(max_end_ms, lower);
    s.source_end_ms = std::fmin(std::fmax(ms, lower), upper);
  } else {
    if (std::isnan(min_start_ms)) min_start_ms = s.source_start_ms;
    double upper = s.source_end_ms - 50;
    double lower = std::fmin(min_start_ms, upper);
    s.source_start_ms = std::fmin(std::fmax(ms, lower), upper);
  }
  return out;
}

// The bounds may come in either order. A source slice can leave a piece on both sides, whereas a
// slide stays one slice and gets shorter.
std::vector<Slice> cut_range(std::span<const Slice> slices, double a, double b) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  Layout layout(slices);
  std::vector<Slice> out;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const Slice& x = slices[i];
    const double start = layout.start_of(i), end = layout.end_of(i);
    if (start >= hi || lo >= end) {
      out.push_back(x);
      continue;
    }
    if (x.is_source()) {
      if (lo > start) {
        Slice before = x;
        // Timeline distance divided by time_scale gives source distance. For source 0..4000 at
        // scale 0.5, starting at 0, a cut of 500..1000 leaves 0..1000 and 2000..4000.
        before.source_end_ms = x.source_start_ms + (lo - start) / x.time_scale;
        if (before.source_end_ms - before.source_start_ms >= 50) out.push_back(before);
      }
      if (end > hi) {
        Slice after = x;
        after.source_start_ms = x.source_start_ms + (hi - start) / x.time_scale;
        after.transition.reset();
        if (after.source_end_ms - after.source_start_ms >= 50) out.push_back(after);
      }
      continue;
    }
    Slice kept = x;
    kept.slide->len_ms = x.slide->len_ms - (std::min(end, hi) - std::max(start, lo));
    // A slide left too short is dropped whole: a 3000 ms hold that loses 2800 has 200 left, under
    // its 250.
    double minimum = x.slide->hold ? 250 : 1000;
    if (kept.slide->len_ms >= minimum) out.push_back(kept);
  }
  return out;
}

// The joined slice keeps the settings of the first, so both must agree on speed, pointer and
// sound. It also takes in any source between the two.
std::optional<std::vector<Slice>> join_next(std::span<const Slice> slices, std::size_t index) {
  // The second test catches the largest index, where adding one wraps to zero.
  if (index + 1 >= slices.size() || index + 1 < index) return std::nullopt;
  const Slice& a = slices[index];
  const Slice& b = slices[index + 1];
  if (!a.is_source() || !b.is_source()) return std::nullopt;
  // Written as a negated "less than" so that a NaN on either side refuses the join.
  if (!(std::abs(a.time_scale - b.time_scale) < 1e-9) || a.hide_cursor != b.hide_cursor ||
      a.disable_cursor_smoothing != b.disable_cursor_smoothing || a.cursor_style != b.cursor_style) {
    return std::nullopt;
  }
  if (!(std::abs(a.volume - b.volume) < 1e-9) || !(std::abs(a.system_volume - b.system_volume) < 1e-9) ||
      !(std::abs(a.device_volume - b.device_volume) < 1e-9)) {
    return std::nullopt;
  }
  if (!(b.source_start_ms >= a.source_end_ms - 1e-6)) return std::nullopt;
  for (std::size_t k = 0; k < slices.size(); ++k) {
    if (k == index || k == index + 1) continue;
    const Slice& o = slices[k];
    // Refuses when another slice reaches into the source between the two, which the join would
    // show again: joining 0..1000 and 2000..3000 fails if a third slice holds 1200..1500.
    if (o.source_start_ms < b.source_start_ms - 1e-6 && o.source_end_ms > a.source_end_ms + 1e-6) return std::nullopt;
  }
  std::vector<Slice> out(slices.begin(), slices.end());
  out[index].source_end_ms = b.source_end_ms;
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(index) + 1);
  return out;
}

std::vector<Slice> set_speed(std::span<const Slice> slices, std::size_t index, double speed) {
  std::vector<Slice> out(slices.begin(), slices.end());
  if (index >= out.size() || !out[index].is_source()) return out;
  // A speed that is not a number leaves the slice as it is rather than storing NaN.
  if (std::isnan(speed)) return out;
  // The scale is the inverse of speed, so 2 stores 0.5. Clamping before dividing keeps a speed of
  // 0 from dividing by zero; it stores 10.
  out[index].time_scale = 1 / std::clamp(speed, 0.1, 24.0);
  return out;
}

std::vector<Slice> set_volume(std::span<const Slice> slices, std::span<const std::size_t> indexes, SliceSound sound,
                              double value) {
  std::vector<Slice> out(slices.begin(), slices.end());
  // Infinity and NaN fall back to 1 instead of being clamped.
  const double v = std::isfinite(value) ? std::clamp(value, 0.0, 2.0) : 1.0;
  for (auto i : indexes) {
    if (i >= out.size()) continue;
    switch (sound) {
      case SliceSound::Microphone:
        out[i].volume = v;
        break;
      case SliceSound::System:
        out[i].system_volume = v;
        break;
      case SliceSound::Device:
        out[i].device_volume = v;
        break;
    }
  }
  return out;
}

std::vector<Slice> set_cursor_flags(std::span<const Slice> slices, std::size_t index, bool hide_cursor,
                                    bool disable_cursor_smoothing) {
  std::vector<Slice> out(slices.begin(), slices.end());
  if (index < out.size()) {
    out[index].hide_cursor = hide_cursor;
    out[index].disable_cursor_smoothing = disable_cursor_smoothing;
  }
  return out;
}

// An empty style is stored as such, which clears a style set earlier. Indexes outside the list are
// skipped and the rest still apply.
std::vector<Slice> set_cursor_style(std::span<const Slice> slices, std::span<const std::size_t> indexes,
                                    std::optional<SliceCursorStyle> style) {
  std::vector<Slice> out(slices.begin(), slices.end());
  for (auto i : indexes) {
    if (i < out.size()) out[i].cursor_style = style;
  }
  return out;
}

}  // namespace palvoro::timeline
