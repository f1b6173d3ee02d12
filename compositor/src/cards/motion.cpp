/*
 * Decides which transition plays at the join in front of each slice and for how long, and which
 * named look a style's settings amount to. join_kind classifies the join, default_join_transition
 * picks the style's answer, and join_transition lets the slice's own choice override it.
 * join_spans, join_transition_at and join_pairs build on that, report nothing while the joins'
 * feel is off, and cap the length by the incoming slice. part_timings then spreads the pairs over
 * neighbouring parts. apply_transition_look and transition_look_of encode the same settings, so
 * they have to change together.
 */
#include "compositor/src/cards/motion.h"

#include <algorithm>
#include <cmath>

namespace palvoro::motion {
namespace {

constexpr double kMeetEpsilonMs = 1e-6;
constexpr double kSmoothCutMs = 160;

// Finds the last take starting at or before a probe point in seconds. A source slice is probed at
// its midpoint, so 4000 to 6000 ms gives 5 s. A hold is probed 1 ms before its source time, which
// puts a hold standing exactly on a take's start in the take before. A probe ahead of all starts,
// or an empty list, gives take 0.
std::size_t take_of(std::span<const double> starts, const Slice& s) {
  const double probe = s.is_hold() ? std::max(s.source_start_ms - 1, 0.0) / 1000 : (s.source_start_ms + s.source_end_ms) / 2000;
  std::size_t take = 0;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    if (starts[k] <= probe) take = k;
  }
  return take;
}

// A jump backwards counts as a gap too, while slices that meet within the tolerance are one
// continuous stretch.
bool source_gap(const Slice& a, const Slice& b) {
  return a.is_source() && b.is_source() && std::fabs(b.source_start_ms - a.source_end_ms) > kMeetEpsilonMs;
}

std::optional<JoinTransition> not_cut(std::optional<JoinTransition> t) {
  if (!t || t->move == Move::Cut) return std::nullopt;
  return t;
}

// A 400 ms transition into a 600 ms slice plays 300 ms. A NaN length leaves ms uncapped.
double capped(double ms, double len) {
  const double half = len / 2;
  if (std::isnan(half)) return ms;
  return ms < half ? ms : half;
}

bool quiet(const MotionStyle& s) {
  return !s.smooth_cuts && s.opening == Entrance::None && s.ending == Entrance::None && !s.camera_pop;
}

}  // namespace

std::optional<JoinKind> join_kind(std::span<const double> starts, std::span<const Slice> slices, std::size_t i) {
  if (i == 0 || i >= slices.size()) return std::nullopt;
  const Slice& a = slices[i - 1];
  const Slice& b = slices[i];
  if (a.is_slide() || b.is_slide()) return JoinKind::Slide;
  if (take_of(starts, a) != take_of(starts, b)) return JoinKind::BetweenTakes;
  // Continuous footage has no join unless the later slice carries a transition, which makes one by
  // itself.
  if (source_gap(a, b) || b.transition) return JoinKind::WithinTake;
  return std::nullopt;
}

std::optional<JoinTransition> default_join_transition(const MotionStyle& style, std::span<const double> starts,
                                                      std::span<const Slice> slices, std::size_t i) {
  const std::optional<JoinKind> kind = join_kind(starts, slices, i);
  if (!kind) return std::nullopt;
  const Slice& a = slices[i - 1];
  const Slice& b = slices[i];
  switch (*kind) {
    case JoinKind::Slide: {
      JoinTransition t = style.slides ? JoinTransition{style.slides->move, style.slides->ms}
                                      : JoinTransition{style.between, style.between_ms};
      // Two slides in a row fade whatever move the style names, keeping its length; a cut stays a
      // cut.
      if (a.is_slide() && b.is_slide() && t.move != Move::Cut) t.move = Move::Fade;
      return t;
    }
    case JoinKind::BetweenTakes: return JoinTransition{style.between, style.between_ms};
    case JoinKind::WithinTake:
      // Without a gap this join exists only because the slice has its own transition, so the
      // default for it is a cut. With a gap, an explicit cuts setting beats the smooth-cut fade.
      if (source_gap(a, b)) {
        if (style.cuts) return JoinTransition{style.cuts->move, style.cuts->ms};
        if (style.smooth_cuts) return JoinTransition{Move::Fade, kSmoothCutMs};
      }
      return JoinTransition{Move::Cut, 0};
  }
  return std::nullopt;
}

std::optional<JoinTransition> join_transition(const MotionStyle& style, std::span<const double> starts,
                                              std::span<const Slice> slices, std::size_t i) {
  if (!join_kind(starts, slices, i)) return std::nullopt;
  // An own transition of Cut yields none and does not fall back to the style's default.
  if (const auto& own = slices[i].transition) return not_cut(JoinTransition{own->move, own->ms});
  return not_cut(default_join_transition(style, starts, slices, i));
}

namespace {

// No join plays a transition: the feel is off, or nothing asks for one.
bool joins_still(const MotionStyle& style, std::span<const Slice> slices) {
  // An off feel silences even the slices' own transitions. The rest is only a shortcut: it may
  // answer false when every join cuts, and the callers then come to the same empty result join by
  // join.
  if (joins_feel(style) == Feel::Off) return true;
  auto cut_or_none = [](const std::optional<Transition>& tr) { return !tr || tr->move == Move::Cut; };
  return style.opening == Entrance::None && style.ending == Entrance::None && style.between == Move::Cut &&
         cut_or_none(style.slides) && cut_or_none(style.cuts) && !style.smooth_cuts && !style.camera_pop &&
         std::none_of(slices.begin(), slices.end(), [](const Slice& s) { return s.transition.has_value(); });
}

}  // namespace

std::vector<JoinSpan> join_spans(const MotionStyle& style, std::span<const double> starts,
                                 std::span<const Slice> slices) {
  std::vector<JoinSpan> out(slices.size());
  if (joins_still(style, slices)) return out;
  for (std::size_t i = 1; i < slices.size(); ++i) {
    const std::optional<JoinTransition> tr = join_transition(style, starts, slices, i);
    if (!tr || tr->move == Move::Cut) continue;
    out[i].move = static_cast<std::uint8_t>(tr->move);
    out[i].ms = capped(tr->ms, slices[i].output_len_ms());
  }
  return out;
}

std::optional<JoinInProgress> join_transition_at(const MotionStyle& style, std::span<const double> starts,
                                                 std::span<const Slice> slices, double t) {
  if (joins_still(style, slices)) return std::nullopt;
  const double t_ms = t * 1000;
  // Written as a negation so that NaN leaves here along with negative times.
  if (!(t_ms >= 0)) return std::nullopt;
  double start = 0;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const double len = slices[i].output_len_ms();
    // Slices are laid end to end from 0, each covering its start but not its end. With slices of
    // 2000 and 600 ms and a 400 ms transition into the second, the cap gives 300 ms, so t = 2.2
    // lies inside the join and t = 2.35 does not.
    if (start <= t_ms && t_ms < start + len) {
      const std::optional<JoinTransition> tr = join_transition(style, starts, slices, i);
      if (!tr) return std::nullopt;
      const double ms = capped(tr->ms, len);
      if (start + ms > t_ms) return JoinInProgress{start / 1000, ms, tr->move};
      return std::nullopt;
    }
    start += len;
  }
  return std::nullopt;
}

// Gives the joins a feel of their own; once they have one, a call changes nothing. A general feel
// that is on is simply copied. When it is off, the joins become Calm but the style's moves all
// turn into cuts, so the style itself starts no animation; the slides' length is kept.
void make_joins_explicit(MotionStyle& s) {
  if (s.joins_feel) return;
  if (s.feel != Feel::Off) {
    s.joins_feel = s.feel;
    return;
  }
  s.joins_feel = Feel::Calm;
  s.slides = Transition{Move::Cut, s.slides ? s.slides->ms : s.between_ms};
  s.cuts.reset();
  s.opening = Entrance::None;
  s.ending = Entrance::None;
  s.between = Move::Cut;
  s.smooth_cuts = false;
  s.camera_pop = false;
}

void apply_transition_look(TransitionLook look, MotionStyle& s) {
  struct Row {
    Move slides;
    Entrance opening, ending;
    Feel joins;
    Move between;
    bool smooth, pop;
  };
  static constexpr Row kRows[4] = {
      {Move::Float, Entrance::Rise, Entrance::Fade, Feel::Calm, Move::Fade, true, true},
      {Move::Fade, Entrance::Fade, Entrance::Fade, Feel::Calm, Move::Fade, true, true},
      {Move::Float, Entrance::Zoom, Entrance::Fade, Feel::Lively, Move::SlideOver, true, true},
      {Move::Cut, Entrance::None, Entrance::None, Feel::Calm, Move::Cut, false, false},
  };
  // Rows follow the enum's values, and the mask keeps the index within the four rows.
  const Row& r = kRows[std::size_t(look) & 3];
  s.slides = Transition{r.slides, s.slides ? s.slides->ms : s.between_ms};
  // A cuts setting left in place would outrank smooth_cuts and keep transition_look_of from
  // recognising the look.
  s.cuts.reset();
  s.opening = r.opening;
  s.ending = r.ending;
  s.joins_feel = r.joins;
  s.between = r.between;
  s.smooth_cuts = r.smooth;
  s.camera_pop = r.pop;
}

std::optional<TransitionLook> transition_look_of(const MotionStyle& s) {
  const Feel feel = joins_feel(s);
  if (feel == Feel::Off) return TransitionLook::Cuts;
  if (s.cuts) return std::nullopt;
  const bool q = quiet(s);
  // Without a slides setting, slides follow `between`, so only Cuts and Gentle, whose slides and
  // parts both fade, can match; Smart and Lively need floating slides.
  if (!s.slides) {
    if (feel != Feel::Calm) {
      if (s.between == Move::Cut && q) return TransitionLook::Cuts;
      return std::nullopt;
    }
    if (s.between == Move::Cut) return q ? std::optional(TransitionLook::Cuts) : std::nullopt;
    if (s.between != Move::Fade) return std::nullopt;
    if (s.ending == Entrance::Fade && s.opening == Entrance::Fade && s.smooth_cuts && s.camera_pop)
      return TransitionLook::Gentle;
    return std::nullopt;
  }
  const bool plain = q && s.slides->move == Move::Cut;
  if (feel == Feel::Lively) {
    if (s.between == Move::Cut) return plain ? std::optional(TransitionLook::Cuts) : std::nullopt;
    if (s.between != Move::SlideOver) return std::nullopt;
    if (s.ending == Entrance::Fade && s.slides->move == Move::Float && s.opening == Entrance::Zoom && s.smooth_cuts &&
        s.camera_pop)
      return TransitionLook::Lively;
    return std::nullopt;
  }
  if (s.between != Move::Cut && feel != Feel::Calm) return std::nullopt;
  if (s.between == Move::Cut) return plain ? std::optional(TransitionLook::Cuts) : std::nullopt;
  if (s.between != Move::Fade) return std::nullopt;
  if (s.camera_pop && s.ending == Entrance::Fade && s.slides->move == Move::Float && s.smooth_cuts &&
      s.opening == Entrance::Rise)
    return TransitionLook::Smart;
  if (s.ending == Entrance::Fade && s.opening == Entrance::Fade && s.smooth_cuts && s.slides->move == Move::Fade &&
      s.camera_pop)
    return TransitionLook::Gentle;
  return std::nullopt;
}

std::string_view look_name(TransitionLook look) {
  switch (look) {
    case TransitionLook::Smart: return "Smart";
    case TransitionLook::Gentle: return "Gentle";
    case TransitionLook::Lively: return "Lively";
    case TransitionLook::Cuts: return "Cuts";
  }
  return "Cuts";
}

std::string_view look_hint(TransitionLook look) {
  switch (look) {
    case TransitionLook::Smart: return "Smart: parts dissolve, slides float in, cuts in a take go smooth";
    case TransitionLook::Gentle: return "Gentle: a soft dissolve at every join, for talks and walkthroughs";
    case TransitionLook::Lively: return "Lively: parts push, slides float, with a bounce";
    case TransitionLook::Cuts: return "Cuts: straight cuts everywhere";
  }
  return "";
}

std::vector<std::pair<double, std::optional<Move>>> join_pairs(const MotionStyle& style,
                                                               std::span<const double> starts,
                                                               std::span<const Slice> slices,
                                                               std::span<const PlacedPart> parts) {
  const bool on = joins_feel(style) != Feel::Off;
  std::vector<std::pair<double, std::optional<Move>>> out;
  out.reserve(parts.size());
  for (const PlacedPart& p : parts) {
    std::pair<double, std::optional<Move>> pair{0, std::nullopt};
    if (on && p.index < slices.size()) {
      if (const auto tr = join_transition(style, starts, slices, p.index)) {
        const double ms = capped(tr->ms, slices[p.index].output_len_ms());
        // A length of 0 drops the move as well, so the pair reads as no transition.
        if (ms > 0) pair = {ms, tr->move};
      }
    }
    out.push_back(pair);
  }
  return out;
}

// Expects joins in the order of parts, as join_pairs returns them: entry k leads into part k and
// is also the way out of part k - 1. If entry 1 is a 300 ms Fade, part 0 ends with it and part 1
// begins with it.
std::vector<PartTiming> part_timings(std::span<const Slice> slices, std::span<const PlacedPart> parts,
                                     std::span<const std::pair<double, std::optional<Move>>> joins,
                                     const MotionStyle& style, bool joins_on) {
  std::vector<PartTiming> out;
  const std::size_t n = parts.size();
  auto edge_len = [&](double ms, double len) {
    if (!joins_on) return 0.0;
    // Opening and ending take at most a third of the part each, so a single part can hold both:
    // 500 ms on a 900 ms part becomes 300.
    const double m = std::min(ms, len / 3);
    return std::isnan(m) ? ms : std::max(0.0, m);
  };
  for (std::size_t k = 0; k < n; ++k) {
    PartTiming t;
    const PlacedPart& p = parts[k];
    // An index past the slices gives an empty part: length 0, end equal to start, no slide.
    const double len = p.index < slices.size() ? slices[p.index].output_len_ms() : 0;
    if (k == 0) t.opening = style.opening, t.opening_ms = edge_len(style.opening_ms, len);
    if (k + 1 == n) t.ending = style.ending, t.ending_ms = edge_len(style.ending_ms, len);
    if (k < joins.size() && joins_on) t.in_ms = joins[k].first, t.in_move = joins[k].second;
    if (k + 1 < n && k + 1 < joins.size() && joins_on) t.out_ms = joins[k + 1].first, t.out_move = joins[k + 1].second;
    t.index = p.index;
    t.start_ms = p.start_ms;
    t.end_ms = p.start_ms + len;
    if (p.index < slices.size()) t.slide = slices[p.index].slide;
    out.push_back(t);
  }
  return out;
}

}  // namespace palvoro::motion
