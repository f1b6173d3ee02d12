/*
 * Maps between output time, which the viewer sees, and source time in the recording, for a list of
 * slices played in order. Layout computes the running output starts once, plus indexes by source
 * time and by slide id, and answers its queries from them. Where lengths or source ranges are out
 * of order, the queries fall back to scanning the list, so both branches of a method must give the
 * same answer. The free functions build a new Layout per call; code with many queries on one list
 * does better to keep a Layout. The JSON records for slices and take labels are also defined here.
 */
#include "project/src/timeline.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/src/json/record.h"

namespace palvoro {

constexpr auto kSliceCursorStyle =
    json::enumeration<SliceCursorStyle>("SliceCursorStyle", {"signature", "classic", "light", "soft", "dot", "glass", "comet",
                                                             "spotlight", "line", "print", "loupe", "laser", "play", "sketch",
                                                             "pixel"})
        .read_also("halo", SliceCursorStyle::Dot);
PV_JSON_IMPL(SliceCursorStyle, kSliceCursorStyle)

namespace {
// Volumes this close to 1 count as the default and are left out of the written JSON.
bool is_unit_volume(const double& v) { return std::abs(v - 1.0) < 1e-12; }
}  // namespace

constexpr auto kSlideRef = json::record<SlideRef>("SlideRef",                     //
                                                  json::req("id", &SlideRef::id),  //
                                                  json::req("lenMs", &SlideRef::len_ms),
                                                  json::def("hold", &SlideRef::hold).skip_if(json::is_false));
PV_JSON_IMPL(SlideRef, kSlideRef)

constexpr auto kSlice = json::record<Slice>(
    "Slice",                                                 //
    json::req("sourceStartMs", &Slice::source_start_ms),     //
    json::req("sourceEndMs", &Slice::source_end_ms),         //
    json::req("timeScale", &Slice::time_scale),              //
    json::def("hideCursor", &Slice::hide_cursor).skip_if(json::is_false),
    json::def("disableCursorSmoothing", &Slice::disable_cursor_smoothing).skip_if(json::is_false),
    json::def("cursorStyle", &Slice::cursor_style).skip_if_none(),
    json::def("volume", &Slice::volume).skip_if(is_unit_volume),
    json::def("systemVolume", &Slice::system_volume).skip_if(is_unit_volume),
    json::def("deviceVolume", &Slice::device_volume).skip_if(is_unit_volume),
    json::def("slide", &Slice::slide).skip_if_none(),  //
    json::def("transition", &Slice::transition).skip_if_none());
PV_JSON_IMPL(Slice, kSlice)

constexpr auto kTakeLabel = json::record<TakeLabel>("TakeLabel",                      //
                                                    json::req("id", &TakeLabel::id).with<json::UsizeCodec>(),  //
                                                    json::def("name", &TakeLabel::name).skip_if_empty(),
                                                    json::def("starred", &TakeLabel::starred));
PV_JSON_IMPL(TakeLabel, kTakeLabel)

Slice Slice::source(double start_ms, double end_ms) {
  Slice s;
  s.source_start_ms = start_ms;
  s.source_end_ms = end_ms;
  return s;
}

// Slides and holds last their own length, whatever the time scale. For the rest the scale
// multiplies duration, so source 2000..3000 at scale 0.5 lasts 500 ms and plays at double speed.
double Slice::output_len_ms() const {
  if (slide) return slide->len_ms;
  return (source_end_ms - source_start_ms) * time_scale;
}

namespace timeline {

namespace {
// Maps a double to an integer whose order is total, which plain < is not once a NaN is present.
// -0.0 becomes -1 and +0.0 becomes 0, so -0.0 sorts just before +0.0.
std::int64_t total_key(double d) {
  auto bits = std::bit_cast<std::int64_t>(d);
  // Negative values: flip the magnitude bits so that larger magnitudes sort first.
  return bits < 0 ? bits ^ INT64_MAX : bits;
}
}  // namespace

bool total_less(double a, double b) { return total_key(a) < total_key(b); }

Layout::Layout(std::span<const Slice> slices) : slices_(slices) {
  const std::size_t n = slices.size();
  // Holds one entry more than there are slices: entry i is the start of slice i and the end of
  // slice i - 1, and the last entry is the total length.
  starts_.resize(n + 1);
  starts_[0] = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    double len = slices[i].output_len_ms();
    // Written as a negated >= so that a NaN length also turns off binary search over the starts.
    if (!(len >= 0)) output_sorted_ = false;
    starts_[i + 1] = starts_[i] + len;
  }
  // Source-time index over source and hold slices, valid only while their
  // source ranges run forward without overlapping.
  bool have_prev = false;
  double prev_end = 0;
  for (std::size_t i = 0; i < n && source_sorted_; ++i) {
    const Slice& s = slices[i];
    if (s.is_slide()) {
      // A slide covers no source time; one that claims some is searched the slow way.
      if (!(s.source_end_ms <= s.source_start_ms)) source_sorted_ = false;
      continue;
    }
    if (!(s.source_start_ms <= s.source_end_ms)) source_sorted_ = false;
    // Ranges may touch but not overlap. Moving a later part of the recording ahead of an earlier
    // one breaks this order and sends source queries to the scans.
    if (have_prev && !(s.source_start_ms >= prev_end)) source_sorted_ = false;
    have_prev = true;
    prev_end = s.source_end_ms;
    // The three by_source_ vectors run in parallel: entry k of each describes the same slice, and
    // by_source_ gives its place in the full list, slides included.
    by_source_.push_back(i);
    by_source_start_.push_back(s.source_start_ms);
    by_source_end_.push_back(s.source_end_ms);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!slices[i].slide) continue;
    refs_.emplace_back(slices[i].slide->id, i);
    // Two indexes are kept because some lookups accept holds and others want real slides alone.
    if (!slices[i].slide->hold) slide_refs_.emplace_back(slices[i].slide->id, i);
  }
  // Pairs sort by id and then by index, which lets find_slide return the earliest slice when an id
  // occurs more than once.
  std::sort(refs_.begin(), refs_.end());
  std::sort(slide_refs_.begin(), slide_refs_.end());
  // Entries gathered before the order broke are incomplete, so they are dropped.
  if (!source_sorted_) {
    by_source_.clear();
    by_source_start_.clear();
    by_source_end_.clear();
  }
}

std::vector<PlacedSlice> Layout::placed() const {
  std::vector<PlacedSlice> out;
  out.reserve(slices_.size());
  for (std::size_t i = 0; i < slices_.size(); ++i) out.push_back(PlacedSlice{i, starts_[i], slices_[i]});
  return out;
}

// A slice ending exactly at t is passed over, as are slices of zero length. The result may start
// after t, for instance when t is negative, so callers that need t inside the slice check its
// start as well.
std::optional<std::size_t> Layout::first_ending_after(double t) const {
  const std::size_t n = slices_.size();
  if (output_sorted_) {
    // The search begins at the second entry because from there on the values are slice ends.
    auto it = std::upper_bound(starts_.begin() + 1, starts_.end(), t);
    if (it == starts_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - (starts_.begin() + 1));
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (end_of(i) > t) return i;
  }
  return std::nullopt;
}

// Slices are half open, so a time on a boundary belongs to the later slice. The very end of the
// list has no later slice and is given to the last one, within 1e-9.
std::optional<std::size_t> Layout::slice_index_at(double t) const {
  const std::size_t n = slices_.size();
  if (n == 0) return std::nullopt;
  if (output_sorted_) {
    auto i = first_ending_after(t);
    if (i && start_of(*i) <= t) return i;
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      if (start_of(i) <= t && t < end_of(i)) return i;
    }
  }
  if (std::abs(t - end_of(n - 1)) < 1e-9) return n - 1;
  return std::nullopt;
}

std::optional<double> Layout::output_to_source_ms(double t) const {
  const std::size_t n = slices_.size();
  // The negated comparison rejects NaN along with negative times.
  if (!(t >= 0) || n == 0) return std::nullopt;
  if (auto i = first_ending_after(t)) {
    const Slice& s = slices_[*i];
    if (!s.is_source()) return std::nullopt;
    // Undoes the scaling of output_len_ms: for source 2000..3000 at scale 0.5 starting at output
    // 1000, t = 1250 gives 2000 + 250 / 0.5 = 2500. A slice with scale 0 has no output length and
    // is never picked above, so it does not reach this division.
    return s.source_start_ms + (t - start_of(*i)) / s.time_scale;
  }
  const Slice& last = slices_[n - 1];
  if (last.is_source() && t <= end_of(n - 1) + 1e-9) return last.source_end_ms;
  return std::nullopt;
}

std::optional<double> Layout::shows_recording_at(double t) const {
  if (auto s = output_to_source_ms(t)) return s;
  // A hold shows the frame 1 ms before its source start, but never one before time 0.
  auto hold_frame = [](const Slice& s) { return std::max(s.source_start_ms - 1.0, 0.0); };
  if (output_sorted_) {
    // Lengths never shrink the running start, so the first slice ending
    // after t is the only one that can hold t.
    auto i = first_ending_after(t);
    if (i && start_of(*i) <= t && slices_[*i].is_hold() && t < start_of(*i) + slices_[*i].slide->len_ms) {
      return hold_frame(slices_[*i]);
    }
    return std::nullopt;
  }
  for (std::size_t i = 0; i < slices_.size(); ++i) {
    const Slice& s = slices_[i];
    if (s.is_hold() && start_of(i) <= t && t < start_of(i) + s.slide->len_ms) return hold_frame(s);
  }
  return std::nullopt;
}

// For a time inside a slide or hold this prefers what was shown before it, and falls back on what
// comes after. With source 0..1000 followed by a slide, a time in the slide gives 999. None is
// returned when the list has no source slice.
std::optional<double> Layout::source_ms_near(double t) const {
  if (std::isnan(t)) t = 0;
  if (auto s = output_to_source_ms(std::max(t, 0.0))) return s;
  const std::size_t n = slices_.size();
  if (n == 0) return std::nullopt;
  std::size_t i = first_ending_after(t).value_or(n - 1);
  for (std::size_t k = i; k-- > 0;) {
    const Slice& s = slices_[k];
    // A slice's end is exclusive, so this steps back 1 ms to stay on a frame it shows, without
    // passing its start when it is shorter than that.
    if (s.is_source()) return std::max(s.source_end_ms - 1.0, s.source_start_ms);
  }
  for (std::size_t k = i; k < n; ++k) {
    if (slices_[k].is_source()) return slices_[k].source_start_ms;
  }
  return std::nullopt;
}

std::optional<std::size_t> Layout::first_source_containing(double s) const {
  if (source_sorted_) {
    auto it = std::upper_bound(by_source_start_.begin(), by_source_start_.end(), s);
    if (it == by_source_start_.begin()) return std::nullopt;
    // Ranges do not overlap here, so the last slice starting at or before s is the only candidate.
    std::size_t k = static_cast<std::size_t>(it - by_source_start_.begin()) - 1;
    if (s < by_source_end_[k]) return by_source_[k];
    return std::nullopt;
  }
  for (std::size_t i = 0; i < slices_.size(); ++i) {
    const Slice& x = slices_[i];
    // The half-open test can never match an empty range, so a hold whose source start and end are
    // equal is not found here.
    if (x.source_start_ms <= s && s < x.source_end_ms) return i;
  }
  return std::nullopt;
}

// Gives nothing for source time that was cut out. A source time shared by two slices maps to the
// one that starts there: with source 0..1000, a 500 ms slide and source 1000..2000, s = 1000 gives
// 1500, after the slide.
std::optional<double> Layout::try_source_to_output_ms(double s) const {
  const std::size_t n = slices_.size();
  if (auto i = first_source_containing(s)) {
    const Slice& x = slices_[*i];
    return start_of(*i) + (s - x.source_start_ms) * x.time_scale;
  }
  // No slice contains the end of the last source slice, since ends are exclusive, so it is matched
  // by exact comparison. The loop stops at the first source slice found from the back.
  for (std::size_t k = n; k-- > 0;) {
    if (slices_[k].is_source()) {
      if (s == slices_[k].source_end_ms) return end_of(k);
      break;
    }
  }
  if (source_sorted_) {
    // Starts at the first entry within tolerance of s and leaves once past it, so just the entries
    // around s are tested. The first matching hold wins and yields its end.
    auto it = std::lower_bound(by_source_start_.begin(), by_source_start_.end(), s - 1e-6);
    for (auto k = static_cast<std::size_t>(it - by_source_start_.begin()); k < by_source_.size(); ++k) {
      if (by_source_start_[k] >= s + 1e-6) break;
      const Slice& x = slices_[by_source_[k]];
      if (x.is_hold() && std::abs(x.source_start_ms - s) < 1e-6) return end_of(by_source_[k]);
    }
    return std::nullopt;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Slice& x = slices_[i];
    if (x.is_hold() && std::abs(x.source_start_ms - s) < 1e-6) return end_of(i);
  }
  return std::nullopt;
}

// Always gives a time, moving cut-out source back to the end of what was shown before it. A
// boundary belongs to the slice that ends there, unlike in try_source_to_output_ms: with source
// 0..1000, a 500 ms slide and source 1000..2000, s = 1000 gives 1000, before the slide.
double Layout::source_to_output_ms(double s) const {
  const std::size_t n = slices_.size();
  if (source_sorted_) {
    // 1. The last hold at s.
    auto lo = std::lower_bound(by_source_start_.begin(), by_source_start_.end(), s - 1e-6);
    std::optional<std::size_t> hold;
    for (auto k = static_cast<std::size_t>(lo - by_source_start_.begin()); k < by_source_.size(); ++k) {
      if (by_source_start_[k] >= s + 1e-6) break;
      const Slice& x = slices_[by_source_[k]];
      if (x.is_hold() && std::abs(x.source_start_ms - s) < 1e-6) hold = by_source_[k];
    }
    // Holds come first: the result lies after the freeze, although a source slice may end at the
    // same s.
    if (hold) return end_of(*hold);
    // 2. The source slice with start < s <= end.
    auto it = std::lower_bound(by_source_start_.begin(), by_source_start_.end(), s);
    // Entries before the found position start strictly below s, and the nearest of them is the
    // only one that can reach s.
    if (it != by_source_start_.begin()) {
      std::size_t k = static_cast<std::size_t>(it - by_source_start_.begin()) - 1;
      const Slice& x = slices_[by_source_[k]];
      if (x.is_source() && x.source_start_ms < s && s <= x.source_end_ms) {
        return start_of(by_source_[k]) + (s - x.source_start_ms) * x.time_scale;
      }
    }
    // 3. The latest source slice ending at or before s.
    auto e = std::upper_bound(by_source_end_.begin(), by_source_end_.end(), s,
                              [](double v, double end) { return total_less(v, end); });
    // Walks back over holds, which do not count as shown source here. With source 0..1000 and
    // 2000..3000 at scale 1, s = 1500 gives 1000.
    for (auto k = static_cast<std::size_t>(e - by_source_end_.begin()); k-- > 0;) {
      if (slices_[by_source_[k]].is_source()) return end_of(by_source_[k]);
    }
    return 0;
  }
  // The same three steps by scanning; going from the back makes the last hold win, as above.
  for (std::size_t k = n; k-- > 0;) {
    const Slice& x = slices_[k];
    if (x.is_hold() && std::abs(x.source_start_ms - s) < 1e-6) return end_of(k);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Slice& x = slices_[i];
    if (x.is_source() && x.source_start_ms < s && s <= x.source_end_ms) {
      return start_of(i) + (s - x.source_start_ms) * x.time_scale;
    }
  }
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < n; ++i) {
    const Slice& x = slices_[i];
    if (!x.is_source() || total_less(s, x.source_end_ms)) continue;
    // On equal ends the later slice replaces the earlier, matching the indexed branch.
    if (!best || !total_less(x.source_end_ms, slices_[*best].source_end_ms)) best = i;
  }
  return best ? end_of(*best) : 0.0;
}

// Moves cut-out source forward, where source_to_output_ms moves it back. With source 0..1000, a
// 500 ms slide and source 2000..3000, s = 1500 gives 1500, the start of the last slice, instead of
// 1000. With no source after s the result is the total length.
double Layout::source_to_output_ms_or_next(double s) const {
  if (auto t = try_source_to_output_ms(s)) return *t;
  if (source_sorted_) {
    auto it = std::upper_bound(by_source_start_.begin(), by_source_start_.end(), s,
                               [](double v, double start) { return total_less(v, start); });
    for (auto k = static_cast<std::size_t>(it - by_source_start_.begin()); k < by_source_.size(); ++k) {
      if (slices_[by_source_[k]].is_source()) return start_of(by_source_[k]);
    }
    return total_ms();
  }
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < slices_.size(); ++i) {
    const Slice& x = slices_[i];
    if (!x.is_source() || !total_less(s, x.source_start_ms)) continue;
    // Strict comparison keeps the earlier slice when two start at the same source time.
    if (!best || total_less(x.source_start_ms, slices_[*best].source_start_ms)) best = i;
  }
  return best ? start_of(*best) : total_ms();
}

namespace {
// Joins ranges that meet in output time even when their source is not continuous, so a cut alone
// does not split the result. Ranges must arrive in output order, since just the last one is
// compared.
void push_merged(std::vector<TimeRange>& out, TimeRange r) {
  if (!out.empty() && std::abs(r.start - out.back().end) < 1e-6) {
    out.back().end = r.end;
  } else {
    out.push_back(r);
  }
}
}  // namespace

std::vector<TimeRange> Layout::output_ranges(double from, double to) const {
  std::vector<TimeRange> out;
  auto visit = [&](std::size_t i) {
    const Slice& x = slices_[i];
    if (x.is_slide()) return;
    if (x.is_hold()) {
      double h = x.source_start_ms;
      // A hold belongs to the range that ends at its source time, not the one that begins there.
      // With a hold at 1000, the range 0..1000 includes it and 1000..2000 does not, so adjoining
      // ranges do not count it twice.
      if (from < h && h <= to) push_merged(out, {start_of(i), start_of(i) + x.slide->len_ms});
      return;
    }
    // Clips the slice to from..to in source time before scaling the rest to output time.
    double lo = std::max(from, x.source_start_ms);
    double hi = std::min(to, x.source_end_ms);
    if (lo < hi) {
      push_merged(out, {start_of(i) + (lo - x.source_start_ms) * x.time_scale,
                        start_of(i) + (hi - x.source_start_ms) * x.time_scale});
    }
  };
  if (source_sorted_) {
    // Only the stretch of the index that can meet from..to, in list order.
    auto it = std::upper_bound(by_source_end_.begin(), by_source_end_.end(), from);
    for (auto k = static_cast<std::size_t>(it - by_source_end_.begin()); k < by_source_.size(); ++k) {
      // Goes on while a start equals to, because a hold exactly there still counts.
      if (by_source_start_[k] > to) break;
      visit(by_source_[k]);
    }
    // A hold sitting exactly at `from` ends the stretch above before it starts; it is outside from..to anyway.
    return out;
  }
  for (std::size_t i = 0; i < slices_.size(); ++i) visit(i);
  return out;
}

// Unlike output_ranges, leaves out the time of holds that cover no source, so playback frozen in
// the middle splits the result in two.
std::vector<TimeRange> Layout::source_output_ranges(double from, double to) const {
  std::vector<TimeRange> out;
  auto visit = [&](std::size_t i) {
    const Slice& x = slices_[i];
    double lo = std::max(from, x.source_start_ms);
    double hi = std::min(to, x.source_end_ms);
    if (lo < hi) {
      push_merged(out, {start_of(i) + (lo - x.source_start_ms) * x.time_scale,
                        start_of(i) + (hi - x.source_start_ms) * x.time_scale});
    }
  };
  if (source_sorted_) {
    auto it = std::upper_bound(by_source_end_.begin(), by_source_end_.end(), from);
    for (auto k = static_cast<std::size_t>(it - by_source_end_.begin()); k < by_source_.size(); ++k) {
      // A slice starting at to has no overlap with the range, so the loop can stop on equality
      // here.
      if (by_source_start_[k] >= to) break;
      visit(by_source_[k]);
    }
    return out;
  }
  for (std::size_t i = 0; i < slices_.size(); ++i) visit(i);
  return out;
}

// Finds slides and holds alike; slide_at filters the holds out. The slice covering t decides, so a
// source slice there means no result.
std::optional<SlideAt> Layout::slide_ref_at(double t) const {
  const std::size_t n = slices_.size();
  auto decide = [&](std::size_t i) -> std::optional<SlideAt> {
    const Slice& x = slices_[i];
    if (x.is_source()) return std::nullopt;
    return SlideAt{*x.slide, start_of(i), end_of(i)};
  };
  auto covers = [&](std::size_t i) {
    if (start_of(i) > t) return false;
    // The last slice also owns its end, with a small tolerance, so that the final moment of a
    // closing slide still finds it.
    return t < end_of(i) || (i + 1 == n && t <= end_of(i) + 1e-6);
  };
  if (output_sorted_) {
    if (n == 0) return std::nullopt;
    auto i = first_ending_after(t);
    if (i && covers(*i)) return decide(*i);
    // Needed when t is at the total length, where no slice ends after t.
    if (covers(n - 1)) return decide(n - 1);
    return std::nullopt;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (covers(i)) return decide(i);
  }
  return std::nullopt;
}

std::optional<std::size_t> Layout::find_slide(std::uint64_t id, bool holds_too) const {
  const auto& refs = holds_too ? refs_ : slide_refs_;
  // Index 0 is the smallest possible partner, so the search lands on the first entry with this id
  // if there is one.
  auto it = std::lower_bound(refs.begin(), refs.end(), std::pair<std::uint64_t, std::size_t>{id, 0});
  if (it == refs.end() || it->first != id) return std::nullopt;
  return it->second;
}

std::optional<TimeRange> Layout::slide_span(std::uint64_t id) const {
  auto i = find_slide(id, false);
  if (!i) return std::nullopt;
  return TimeRange{start_of(*i), start_of(*i) + slices_[*i].slide->len_ms};
}

std::optional<TimeRange> Layout::slide_ref_span(std::uint64_t id) const {
  auto i = find_slide(id, true);
  if (!i) return std::nullopt;
  return TimeRange{start_of(*i), start_of(*i) + slices_[*i].slide->len_ms};
}

// Expresses an output time relative to the content shown there: an offset into a slide or hold, or
// else a source time. For a slide starting at 1000, t = 1200 gives its id and 200.
TimelineAnchor Layout::anchor_at(double t) const {
  double limit = std::max(total_ms() - 1.0, 0.0);
  // fmax and fmin ignore a NaN operand, so NaN becomes 0. The upper limit lies 1 ms before the
  // end, which keeps t within the content when the list is longer than that.
  t = std::fmin(std::fmax(t, 0.0), limit);
  if (auto at = slide_ref_at(t)) return TimelineAnchor{at->ref.id, t - at->start};
  if (auto s = output_to_source_ms(t)) return TimelineAnchor{std::nullopt, *s};
  if (slices_.empty()) return TimelineAnchor{std::nullopt, 0};
  return TimelineAnchor{std::nullopt, slices_.back().source_end_ms};
}

// Free functions: one layout per call.

double total_ms(std::span<const Slice> slices) {
  // Adding to -0.0 leaves every value as it is, including the sign of a zero; an empty list gives
  // -0.0, which compares equal to 0.
  double sum = -0.0;
  for (const auto& s : slices) sum += s.output_len_ms();
  return sum;
}

std::vector<PlacedSlice> placed_slices(std::span<const Slice> slices) { return Layout(slices).placed(); }

std::optional<std::size_t> slice_index_at(std::span<const Slice> slices, double t) {
  return Layout(slices).slice_index_at(t);
}

std::optional<double> output_to_source_ms(std::span<const Slice> slices, double t) {
  return Layout(slices).output_to_source_ms(t);
}

std::optional<double> shows_recording_at(std::span<const Slice> slices, double t) {
  return Layout(slices).shows_recording_at(t);
}

std::optional<double> source_ms_near(std::span<const Slice> slices, double t) { return Layout(slices).source_ms_near(t); }

std::optional<double> try_source_to_output_ms(std::span<const Slice> slices, double s) {
  return Layout(slices).try_source_to_output_ms(s);
}

double source_to_output_ms(std::span<const Slice> slices, double s) { return Layout(slices).source_to_output_ms(s); }

double source_to_output_ms_or_next(std::span<const Slice> slices, double s) {
  return Layout(slices).source_to_output_ms_or_next(s);
}

std::vector<TimeRange> output_ranges(std::span<const Slice> slices, double from, double to) {
  return Layout(slices).output_ranges(from, to);
}

std::vector<TimeRange> source_output_ranges(std::span<const Slice> slices, double from, double to) {
  return Layout(slices).source_output_ranges(from, to);
}

std::optional<SlideAt> slide_ref_at(std::span<const Slice> slices, double t) { return Layout(slices).slide_ref_at(t); }

std::optional<SlideAt> slide_at(std::span<const Slice> slices, double t) {
  auto r = slide_ref_at(slices, t);
  if (r && r->ref.hold) return std::nullopt;
  return r;
}

std::optional<TimeRange> slide_span(std::span<const Slice> slices, std::uint64_t id) {
  return Layout(slices).slide_span(id);
}

std::optional<TimeRange> slide_ref_span(std::span<const Slice> slices, std::uint64_t id) {
  return Layout(slices).slide_ref_span(id);
}

std::vector<HoldSpan> hold_spans(std::span<const Slice> slices) {
  Layout layout(slices);
  std::vector<HoldSpan> out;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    if (slices[i].is_hold()) {
      out.push_back({slices[i].slide->id, layout.start_of(i), layout.start_of(i) + slices[i].slide->len_ms});
    }
  }
  return out;
}

// Expects a directly before b in play order. Source that jumps in either direction is a cut; a
// hold placed at the point where the source continues is not.
bool is_cut_between(const PlacedSlice& a, const PlacedSlice& b) {
  if (a.slice.is_slide() || b.slice.is_slide()) return true;
  return std::abs(b.slice.source_start_ms - a.slice.source_end_ms) > 1e-6;
}

TimelineAnchor anchor_at(std::span<const Slice> slices, double t) { return Layout(slices).anchor_at(t); }

std::vector<Slice> split_at(std::span<const Slice> slices, double t) {
  std::vector<Slice> out(slices.begin(), slices.end());
  Layout layout(slices);
  auto i = layout.slice_index_at(t);
  auto s = layout.output_to_source_ms(t);
  // A slide or hold has an index but no source time, so the list comes back unsplit.
  if (!i || !s) return out;
  const Slice& x = slices[*i];
  // The limit is in source time: at scale 0.5, a 50 ms piece lasts 25 ms on the output. Times on
  // or near a slice's edge are refused here too.
  if (*s - x.source_start_ms < 50 || x.source_end_ms - *s < 50) return out;
  Slice second = x;
  second.source_start_ms = *s;
  // The second piece copies the other settings, but the transition stays with the first piece so
  // that it does not appear again at the split.
  second.transition.reset();
  out[*i].source_end_ms = *s;
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(*i) + 1, second);
  return out;
}

}  // namespace timeline
}  // namespace palvoro
