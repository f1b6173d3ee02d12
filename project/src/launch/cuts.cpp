#include "project/src/launch/cuts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "project/src/timeline.h"

namespace palvoro {

double Cut::length_ms() const {
  double len = 0;
  for (const auto& s : spans) len += s.end_ms - s.start_ms;
  return len;
}

namespace cuts {
namespace {

double duration(const Segment& s) { return s.outer_end_ms - s.outer_start_ms; }

double gain_of(const Segment& s, double p) {
  double d = duration(s);
  return d * s.value / 1000 - d * p / 1000;
}

double range_gain(std::span<const Segment> segs, Range r, double p) {
  double g = 0;
  for (std::size_t i = r.first; i <= r.second; ++i) g += gain_of(segs[i], p);
  return g;
}

double density(std::span<const Segment> segs, Range r) {
  double num = 0, den = 0;
  for (std::size_t i = r.first; i <= r.second; ++i) {
    num += duration(segs[i]) * segs[i].value;
    den += duration(segs[i]);
  }
  return den > 0 ? num / den : 0;
}

std::optional<std::pair<std::size_t, std::size_t>> active_bounds(std::span<const Segment> segs) {
  std::optional<std::size_t> first, last;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (segs[i].kind == SegmentKind::Idle) continue;
    if (!first) first = i;
    last = i;
  }
  if (!first) return std::nullopt;
  return std::pair{*first, *last};
}

// The working state of one short-cut planning call.
class Planner {
 public:
  Planner(std::span<const Segment> segs, double target)
      : segs_(segs), target_(target), keep_(segs.size(), 0), blocked_(segs.size(), 0) {}

  double kept_len() const {
    auto ranges = kept_ranges(segs_, keep_);
    double len = 0;
    for (const auto& s : range_spans(segs_, ranges)) len += s.end_ms - s.start_ms;
    return len;
  }

  void greedy(std::span<const Run> runs) {
    for (const auto& run : runs) {
      bool any_kept = std::any_of(keep_.begin(), keep_.end(), [](std::uint8_t k) { return k != 0; });
      if (run.gain <= 0 && any_kept) return;
      bool taken = false;
      for (std::size_t i = run.first; i <= run.last; ++i) taken = taken || keep_[i] || blocked_[i];
      if (taken) continue;
      if (kept_len() >= target_ - 2000) return;
      for (std::size_t i = run.first; i <= run.last; ++i) keep_[i] = 1;
      if (kept_len() > target_)
        for (std::size_t i = run.first; i <= run.last; ++i) keep_[i] = 0;
    }
  }

  void bridge() {
    auto ranges = kept_ranges(segs_, keep_);
    for (std::size_t r = 0; r + 1 < ranges.size(); ++r) {
      std::size_t from = ranges[r].second + 1, to = ranges[r + 1].first;
      double gap = 0;
      for (std::size_t i = from; i < to; ++i) gap += duration(segs_[i]);
      if (gap > 2500) continue;
      std::vector<std::uint8_t> before(keep_.begin() + static_cast<std::ptrdiff_t>(from),
                                       keep_.begin() + static_cast<std::ptrdiff_t>(to));
      for (std::size_t i = from; i < to; ++i) keep_[i] = 1;
      if (kept_len() > target_) std::copy(before.begin(), before.end(), keep_.begin() + static_cast<std::ptrdiff_t>(from));
    }
  }

  void extend(double p, double minimum) {
    double threshold = 0.5 * p;
    std::vector<std::uint8_t> tried(segs_.size(), 0);
    while (kept_len() < minimum) {
      std::optional<std::size_t> best;
      auto consider = [&](std::size_t i) {
        if (keep_[i] || blocked_[i] || tried[i] || !(segs_[i].value >= threshold)) return;
        if (!best || timeline::total_less(segs_[*best].value, segs_[i].value) ||
            (segs_[i].value == segs_[*best].value && i < *best))
          best = i;
      };
      for (const auto& r : kept_ranges(segs_, keep_)) {
        if (r.first > 0) consider(r.first - 1);
        if (r.second + 1 < segs_.size()) consider(r.second + 1);
      }
      if (!best) return;
      tried[*best] = 1;
      keep_[*best] = 1;
      if (kept_len() > target_) keep_[*best] = 0;
    }
  }

  void unkeep_block(std::size_t i) {
    keep_[i] = 0;
    blocked_[i] = 1;
  }

  std::span<const std::uint8_t> keep() const { return keep_; }

 private:
  std::span<const Segment> segs_;
  double target_;
  std::vector<std::uint8_t> keep_;
  std::vector<std::uint8_t> blocked_;
};

double snap(std::span<const Bin> bins, double lo, double hi) { return highlights::quiet_point(bins, lo, hi); }

}  // namespace

double segment_start(const Segment& s) {
  switch (s.kind) {
    case SegmentKind::Speech: return std::fmax(s.inner_start_ms - 250, s.outer_start_ms);
    case SegmentKind::Activity: return s.inner_start_ms;
    case SegmentKind::Idle: break;
  }
  return s.outer_start_ms;
}

double segment_end(const Segment& s) {
  switch (s.kind) {
    case SegmentKind::Speech: return std::fmin(s.inner_end_ms + 450, s.outer_end_ms);
    case SegmentKind::Activity: return s.inner_end_ms;
    case SegmentKind::Idle: break;
  }
  return s.outer_end_ms;
}

std::vector<Range> kept_ranges(std::span<const Segment> segments, std::span<const std::uint8_t> keep) {
  std::vector<Range> out;
  std::size_t n = std::min(segments.size(), keep.size());
  std::size_t i = 0;
  while (i < n) {
    if (keep[i] != 1) {
      ++i;
      continue;
    }
    std::size_t first = i, last = i;
    while (last + 1 < n && keep[last + 1] != 0) ++last;
    i = last + 1;
    while (first <= last && segments[first].kind == SegmentKind::Idle) ++first;
    if (first > last) continue;
    while (last > first && segments[last].kind == SegmentKind::Idle) --last;
    out.emplace_back(first, last);
  }
  return out;
}

std::vector<CutSpan> range_spans(std::span<const Segment> segments, std::span<const Range> ranges) {
  std::vector<CutSpan> out;
  out.reserve(ranges.size());
  for (const auto& r : ranges) out.push_back({segment_start(segments[r.first]), segment_end(segments[r.second])});
  return out;
}

std::vector<Run> candidate_runs(std::span<const Segment> segments, double min_ms, double max_ms, double penalty) {
  std::vector<Run> runs;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (segments[s].kind == SegmentKind::Idle) continue;
    double start = segment_start(segments[s]);
    double gain = 0;
    for (std::size_t e = s; e < segments.size(); ++e) {
      gain += gain_of(segments[e], penalty);
      double len = segment_end(segments[e]) - start;
      if (len > max_ms) break;
      if (segments[e].kind == SegmentKind::Idle || len < min_ms) continue;
      runs.push_back({s, e, gain});
    }
  }
  return runs;
}

std::optional<Cut> short_cut_with(const Highlights& h, double target) {
  std::span<const Segment> segs = h.segments;
  const double p = h.baseline;
  auto bounds = active_bounds(segs);
  if (!bounds) {
    if (h.total_ms > 0) return Cut{{{0, std::min(h.total_ms, target)}}, 0};
    return std::nullopt;
  }
  auto [F, L] = *bounds;
  if (segment_end(segs[L]) - segment_start(segs[F]) <= target)
    return Cut{{{segment_start(segs[F]), segment_end(segs[L])}}, range_gain(segs, {F, L}, p)};

  auto runs = candidate_runs(segs, 4000, std::min(target, 25000.0), p);
  std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
    if (timeline::total_less(b.gain, a.gain)) return true;
    if (timeline::total_less(a.gain, b.gain)) return false;
    return a.first < b.first;
  });

  Planner plan(segs, target);
  auto fill = [&] {
    plan.greedy(runs);
    plan.bridge();
    plan.extend(p, 0.75 * target);
  };
  fill();
  for (int pass = 0; pass < 4; ++pass) {
    auto ranges = kept_ranges(segs, plan.keep());
    if (ranges.empty()) break;
    const std::size_t a = ranges.front().first, b = ranges.front().second;
    bool changed = false;
    std::size_t k = a;
    auto room_after = [&](std::size_t i) { return segment_end(segs[b]) - segment_start(segs[i + 1]) >= 4000; };
    if (a < b && segs[a].value < p && room_after(a)) {
      plan.unkeep_block(a);
      changed = true;
      k = a + 1;
      while (k != b && segs[k].value < p && room_after(k)) {
        plan.unkeep_block(k);
        ++k;
      }
    }
    double best = 0;
    for (const auto& r : ranges) best = std::max(best, density(segs, r));
    best *= 0.7;
    if (ranges.size() > 1 && density(segs, {k, b}) < best) {
      for (std::size_t i = k; i <= b; ++i) plan.unkeep_block(i);
    } else if (!changed) {
      break;
    }
    fill();
  }
  auto ranges = kept_ranges(segs, plan.keep());
  if (ranges.empty()) return std::nullopt;
  Cut cut;
  cut.spans = range_spans(segs, ranges);
  for (const auto& r : ranges) cut.score += range_gain(segs, r, p);
  return cut;
}

std::optional<Cut> short_cut(const Highlights& h) { return short_cut_with(h, 60000); }

std::optional<Cut> vertical_cut_with(const Highlights& h, double target) {
  std::span<const Segment> segs = h.segments;
  const double p = h.baseline;
  auto bounds = active_bounds(segs);
  if (!bounds) {
    if (h.total_ms > 0) return Cut{{{0, std::min(h.total_ms, target)}}, 0};
    return std::nullopt;
  }
  auto [F, L] = *bounds;
  auto runs = candidate_runs(segs, 0, target, 0.9 * p);
  if (runs.empty()) return std::nullopt;
  const double want = std::min(target, std::min(segment_end(segs[L]) - segment_start(segs[F]), 10000.0));
  const double bonus = 2 * std::max(p, 0.1);
  auto len = [&](std::size_t s, std::size_t e) { return segment_end(segs[e]) - segment_start(segs[s]); };

  std::optional<std::vector<Range>> best;
  double best_score = 0;
  auto offer = [&](std::vector<Range> pieces, double score) {
    if (!best || score > best_score + 1e-9) {
      best = std::move(pieces);
      best_score = score;
    }
  };
  for (const auto& r : runs)
    if (len(r.first, r.last) >= want - 1e-6) offer({{r.first, r.last}}, r.gain);
  for (const auto& a : runs) {
    std::size_t g = a.last + 1;
    if (a.last + 2 >= segs.size()) continue;
    if (!(segs[g].value < p) || duration(segs[g]) > 8000) continue;
    double a_len = len(a.first, a.last);
    if (a_len < 3000) continue;
    // The runs come ordered by their first segment: those starting after
    // the gap are one block.
    auto from = std::lower_bound(runs.begin(), runs.end(), a.last + 2,
                                 [](const Run& r, std::size_t first) { return r.first < first; });
    for (auto it = from; it != runs.end() && it->first == a.last + 2; ++it) {
      const Run& b = *it;
      double b_len = len(b.first, b.last);
      double total = a_len + b_len;
      if (total > target || b_len < 3000 || total < want - 1e-6) continue;
      offer({{a.first, a.last}, {b.first, b.last}}, a.gain + b.gain - bonus);
    }
  }
  if (!best) return std::nullopt;

  auto& pieces = *best;
  auto total_len = [&] {
    double t = 0;
    for (const auto& r : pieces) t += len(r.first, r.second);
    return t;
  };
  auto& [s, e] = pieces.front();
  while (s < e && segs[s].value < p) {
    std::size_t next = s + 1;
    if (segs[next].kind == SegmentKind::Idle || len(next, e) < 3000) break;
    std::size_t old = s;
    s = next;
    if (total_len() < want) {
      s = old;
      break;
    }
  }
  return Cut{range_spans(segs, pieces), best_score};
}

std::optional<Cut> vertical_cut(const Highlights& h) { return vertical_cut_with(h, 30000); }

std::optional<Cut> gif_cut_with(const Highlights& h, double target) {
  const auto& bins = h.bins;
  const std::size_t n = bins.size();
  if (n == 0) return std::nullopt;
  std::vector<double> activity(n);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    activity[i] = std::max(bins[i].score, 0.0) * 0.15 + bins[i].visual;
    sum += activity[i];
  }
  double shift = sum / static_cast<double>(n) + 0.02;
  std::vector<double> prefix(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + activity[i] - shift;

  auto whole_bins = [](double ms) -> std::size_t {
    double b = std::floor(ms / 100);
    if (!(b > 0)) return 0;
    return b >= 1e15 ? static_cast<std::size_t>(1e15) : static_cast<std::size_t>(b);
  };
  std::size_t longest = std::min(whole_bins(target), n);
  if (longest == 0) longest = 1;
  std::size_t shortest = std::min(whole_bins(std::min(h.total_ms, 4000.0)), longest);
  if (shortest == 0) shortest = 1;

  double best = -std::numeric_limits<double>::infinity();
  std::size_t w0 = 0, w1 = longest;
  // The best window end for each start, kept by a sliding maximum over the
  // prefix sums: a start whose best cannot beat the best so far is skipped,
  // and the others are searched as before, so ties resolve the same way.
  std::vector<std::size_t> window;  // prefix indexes, values decreasing
  std::size_t head = 0, next = shortest;
  for (std::size_t l = 0; l < n; ++l) {
    const std::size_t last = std::min(l + longest, n);
    for (; next <= last; ++next) {
      while (window.size() > head && prefix[window.back()] <= prefix[next]) window.pop_back();
      window.push_back(next);
    }
    while (head < window.size() && window[head] < l + shortest) ++head;
    if (head == window.size() || !(prefix[window[head]] - prefix[l] > best + 1e-9)) continue;
    for (std::size_t m = shortest; m <= longest && l + m <= n; ++m) {
      double v = prefix[l + m] - prefix[l];
      if (v > best + 1e-9) {
        best = v;
        w0 = l;
        w1 = l + m;
      }
    }
  }
  double start = static_cast<double>(w0) * 100;
  double end = std::min(static_cast<double>(w1) * 100, h.total_ms);
  auto lo = std::lower_bound(h.click_times.begin(), h.click_times.end(), start);
  auto hi = std::lower_bound(h.click_times.begin(), h.click_times.end(), end);
  if (lo < hi) {
    start = std::min(start, std::max(*lo - 600, 0.0));
    end = std::max(end, std::min(*(hi - 1) + 1000, h.total_ms));
  }
  if (end - start > target) end = start + target;
  double new_start = snap(bins, std::max(start - 300, 0.0), start);
  double new_end = snap(bins, end, std::min(end + 300, h.total_ms));
  if (new_end > new_start && new_end - new_start <= target) {
    start = new_start;
    end = new_end;
  }
  return Cut{{{start, std::min(end, h.total_ms)}}, best};
}

std::optional<Cut> gif_cut(const Highlights& h) { return gif_cut_with(h, 12000); }

double mean_score(std::span<const Bin> bins, double from_ms, double to_ms) {
  auto clamp = [&](double v) -> std::size_t {
    if (!(v > 0)) return 0;
    if (v >= static_cast<double>(bins.size())) return bins.size();
    return static_cast<std::size_t>(v);
  };
  std::size_t b0 = clamp(std::floor(from_ms / 100)), b1 = clamp(std::ceil(to_ms / 100));
  if (b1 <= b0) return 0;
  double sum = 0;
  for (std::size_t b = b0; b < b1; ++b) sum += bins[b].score;
  return sum / static_cast<double>(b1 - b0);
}

std::optional<StillMoment> thumbnail(const Highlights& h) {
  const double total = h.total_ms;
  if (!(total > 0)) return std::nullopt;
  const double lo = std::min(0.5 * total, 1000.0);
  const double hi = std::max(total - 500, lo);
  std::optional<StillMoment> best;
  auto near_before = [](const std::vector<double>& times, double c, double ahead, double behind) {
    // Some t with t <= c + ahead and c - t < behind.
    auto it = std::upper_bound(times.begin(), times.end(), c + ahead);
    return it != times.begin() && c - *(it - 1) < behind;
  };
  // A zoom that follows the pointer pans while the pointer travels and
  // settles a little after it stops.
  auto travels = [&](double c) {
    auto it = std::upper_bound(h.pointer_travel.begin(), h.pointer_travel.end(), c - 700,
                               [](double x, const TimeRange& r) { return x < r.end; });
    return it != h.pointer_travel.end() && it->start <= c + 100;
  };
  for (std::size_t i = 0; i < h.bins.size(); ++i) {
    double c = (static_cast<double>(i) + 0.5) * 100;
    if (c < lo || c > hi) continue;
    double d = 0;
    bool zoomed = false;
    auto j = std::upper_bound(h.joins.begin(), h.joins.end(), c - 600);
    if (j != h.joins.end() && *j < c + 600) d = -2;
    for (const auto& s : h.cursor_hidden_spans) {
      if (s.start <= c && c < s.end) {
        d -= 1;
        break;
      }
    }
    // The picture is still only when every zoom over the moment is: one
    // that is still moving in or out, or one that pans after a travelling
    // pointer, blurs the frame whatever the others do. The first zoom over
    // the moment gives the depth.
    const ZoomSpan* first = nullptr;
    bool moving = false;
    for (const auto& z : h.zoom_spans) {
      if (!(z.start <= c && c < z.end)) continue;
      if (!first) first = &z;
      if (!(c >= z.start + 1200 && c <= z.end - 800) || (z.follows_pointer && travels(c))) moving = true;
    }
    if (first && moving) {
      d -= 0.5;
    } else if (first) {
      d += 1 + 0.5 * std::min(std::max((first->level - 1) / 1.5, 0.0), 1.0);
      zoomed = true;
    }
    if (near_before(h.click_times, c, 300, 3000) || near_before(h.key_times, c, 300, 3000)) d += 0.4;
    if (near_before(h.click_times, c, 0, 250)) d -= 0.3;
    d += 0.25 * mean_score(h.bins, c - 1000, c + 1000);
    if (!best || d > best->score + 1e-9) best = StillMoment{c, d, zoomed};
  }
  if (!best) return StillMoment{0.5 * total, 0, false};
  return best;
}

}  // namespace cuts
}  // namespace palvoro
