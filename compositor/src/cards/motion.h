#pragma once
// Joins between timeline parts: what kind of join stands in front of a part,
// which transition plays there when the part carries none of its own,
// whether a join transition is in progress at an output time, the four
// transition looks, and per-part opening, ending and join timings.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "compositor/src/style/motion.h"
#include "project/src/timeline.h"

namespace palvoro {

enum class JoinKind : std::uint8_t { WithinTake = 0, BetweenTakes = 1, Slide = 2 };

enum class TransitionLook : std::uint8_t { Smart = 0, Gentle = 1, Lively = 2, Cuts = 3 };

struct JoinTransition {
  Move move = Move::Cut;
  double ms = 0;
  bool operator==(const JoinTransition&) const = default;
};

// A join transition in progress: where it started and how long it lasts.
struct JoinInProgress {
  double start_s = 0;
  double ms = 0;
  Move move = Move::Cut;
  bool operator==(const JoinInProgress&) const = default;
};

// One timeline part as placed on the output.
struct PlacedPart {
  std::size_t index = 0;
  double start_ms = 0;
};

struct PartTiming {
  double opening_ms = 0;
  Entrance opening = Entrance::None;
  double ending_ms = 0;
  Entrance ending = Entrance::None;
  double in_ms = 0;
  std::optional<Move> in_move;  // none: no transition into the part
  double out_ms = 0;
  std::optional<Move> out_move;
  std::size_t index = 0;
  double start_ms = 0;
  double end_ms = 0;
  std::optional<SlideRef> slide;
};

namespace motion {

// Session starts are the takes' starts on the source timeline in seconds,
// ascending.
std::optional<JoinKind> join_kind(std::span<const double> session_starts, std::span<const Slice> slices, std::size_t i);
std::optional<JoinTransition> default_join_transition(const MotionStyle& style, std::span<const double> session_starts,
                                                      std::span<const Slice> slices, std::size_t i);
// The part's own transition when there is a join, else the default; a cut
// reads as none.
std::optional<JoinTransition> join_transition(const MotionStyle& style, std::span<const double> session_starts,
                                              std::span<const Slice> slices, std::size_t i);
// What the preview plays at each join (indexed by the slice the join opens;
// entry 0 is the video's opening and stays empty): the move (255 for none)
// and the length it plays, which is at most half the incoming clip, so a
// short clip plays less than the transition's stored length.
struct JoinSpan {
  std::uint8_t move = 255;
  double ms = 0;
  bool operator==(const JoinSpan&) const = default;
};
std::vector<JoinSpan> join_spans(const MotionStyle& style, std::span<const double> session_starts,
                                 std::span<const Slice> slices);
// The join transition in progress at output time t (seconds), if any.
std::optional<JoinInProgress> join_transition_at(const MotionStyle& style, std::span<const double> session_starts,
                                                 std::span<const Slice> slices, double t);

// The join settings spelled out before the editor changes a join.
void make_joins_explicit(MotionStyle& style);
void apply_transition_look(TransitionLook look, MotionStyle& style);
std::optional<TransitionLook> transition_look_of(const MotionStyle& style);
std::string_view look_name(TransitionLook look);
std::string_view look_hint(TransitionLook look);
inline constexpr std::string_view kOwnMixHint = "Your own mix: the joins match none of the looks.";

// The feel that applies at joins.
inline Feel joins_feel(const MotionStyle& s) { return s.joins_feel ? *s.joins_feel : s.feel; }

// One pair (length ms, move) per part for the transition into it, as the
// scene plays it.
std::vector<std::pair<double, std::optional<Move>>> join_pairs(const MotionStyle& style,
                                                               std::span<const double> session_starts,
                                                               std::span<const Slice> slices,
                                                               std::span<const PlacedPart> parts);
std::vector<PartTiming> part_timings(std::span<const Slice> slices, std::span<const PlacedPart> parts,
                                     std::span<const std::pair<double, std::optional<Move>>> joins,
                                     const MotionStyle& style, bool joins_on);

}  // namespace motion
}  // namespace palvoro
