#pragma once
// References inside one edit call: every time, clip, part and word number
// means what it meant on the timeline the agent read, even after an earlier
// operation of the same call cut, moved or added something. The timeline is
// captured once before the first operation; a reference is resolved against
// that capture into terms that survive edits (a recording time, a place in a
// slide or hold, an edge of the video) and only then placed on the timeline
// as it is at that point of the call.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "editor/src/agent/moment.h"
#include "project/src/timeline.h"

namespace palvoro {
struct EditorState;
}

namespace palvoro::agents {

template <class T>
using Refd = std::variant<T, std::string>;  // the value, or why it names nothing

struct TimelineAsRead {
  struct ReadWord {
    double start_ms = 0;
    double end_ms = 0;
    bool in_video = false;
  };
  struct ReadMarker {
    std::uint64_t id = 0;
    double source_ms = 0;
    std::string label;
  };

  std::vector<Slice> slices;
  std::vector<double> clicks;  // recording ms, in order
  std::vector<ReadWord> words;
  std::vector<ReadMarker> markers;  // removed markers left out
  std::vector<std::uint64_t> clip_ids;
  std::vector<std::size_t> parts;  // first clip index of each part
  double total_ms = 0;
  double playhead_ms = 0;

  static TimelineAsRead capture(const EditorState& state);
  // The read slices laid out, built on first use and kept for the call
  // (every reference of a batch is resolved against the same capture).
  const timeline::Layout& layout() const;

 private:
  // Dropped on copy: a copy lays out its own slices.
  struct LayoutCache {
    std::unique_ptr<timeline::Layout> layout;
    LayoutCache() = default;
    LayoutCache(const LayoutCache&) {}
    LayoutCache(LayoutCache&&) noexcept {}
    LayoutCache& operator=(const LayoutCache&) {
      layout.reset();
      return *this;
    }
    LayoutCache& operator=(LayoutCache&&) noexcept {
      layout.reset();
      return *this;
    }
  };
  mutable LayoutCache cache_;
};

struct ResolvedMoment {
  enum class Kind : std::uint8_t { Recording, Piece, Start, End };
  Kind kind = Kind::Start;
  double value = 0;                // recording ms (Recording)
  std::uint64_t piece = 0;         // slide or hold id (Piece)
  double into_ms = 0;              // from the piece's start (Piece)
  double extra_ms = 0;             // the moment's offset, added after placement
  bool as_end = false;
};

Refd<ResolvedMoment> moment_at_output_ms(const TimelineAsRead& read, double t, bool as_end);
Refd<ResolvedMoment> resolve_moment(const TimelineAsRead& read, const Moment& moment, bool as_end);
// The output time on the current timeline.
Refd<double> place_moment(const EditorState& state, const ResolvedMoment& moment);
Refd<double> moment_to_ms(const TimelineAsRead& read, const EditorState& state, const Moment& moment, bool as_end);
// (from, to) on the current output timeline; `to` at least 1 ms after `from`.
Refd<std::pair<double, double>> moment_range_ms(const TimelineAsRead& read, const EditorState& state, const Moment& from,
                                               const Moment& to);
// (from, to) in recording time, for items kept there; a missing side keeps
// its default.
Refd<std::pair<double, double>> recording_range_ms(const TimelineAsRead& read, const EditorState& state,
                                                  const std::optional<Moment>& from, const std::optional<Moment>& to,
                                                  double default_from, double default_to);

// The recording time an output time ends on: the slice that plays just
// before t (half a millisecond earlier) mapped at t.
std::optional<double> end_side_source_ms(std::span<const Slice> slices, double t);
std::optional<double> end_side_source_ms(const timeline::Layout& layout, double t);

// A clip or part number as read, as its index now.
Refd<std::size_t> clip_index_now(const std::vector<std::uint64_t>& read_ids, const EditorState& state, std::uint64_t n);
Refd<std::size_t> part_index_now(const TimelineAsRead& read, const EditorState& state, std::uint64_t n);
// first..last inclusive, checked against the transcript's word count.
Refd<std::vector<std::size_t>> word_range(std::size_t count, std::uint64_t first, std::uint64_t last);

}  // namespace palvoro::agents
