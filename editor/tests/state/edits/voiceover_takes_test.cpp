// Cutting an output span out of the voiceover takes and splitting a new take
// at slice edges, on a timeline of three one-second slices.

#include <gtest/gtest.h>

#include "editor/src/state/edits/voiceover_takes.h"
#include "project/src/camera_takes.h"

namespace palvoro::voiceover_takes {
namespace {

// Checks takes by where they play on the timeline and by the ids their parts get. take_over lays a
// take across the slices, the function under test cuts or splits it, and spans turns the result
// into plain output ranges to compare. New ids are drawn from the project's next_zoom_id, so each
// case also checks how far that counter moved.
const std::vector<Slice> kSlices = {Slice::source(0, 1000), Slice::source(1000, 2000), Slice::source(2000, 3000)};

VoiceoverTake take_over(std::uint64_t id, double start, double length) {
  VoiceoverTake v;
  v.id = id;
  v.file = "take.wav";
  v.file_ms = length;
  v.duration_ms = length;
  v.pieces = camera_takes::place_pieces(kSlices, start, length, start);
  // Must follow the placing, since it brings the take's own fields in line with its pieces.
  v.refresh_from_pieces();
  return v;
}

struct Span {
  std::uint64_t id;
  double start, end;
  bool operator==(const Span&) const = default;
};

std::vector<Span> spans(const std::vector<VoiceoverTake>& takes) {
  std::vector<Span> out;
  for (const auto& t : takes) {
    auto s = t.output_span(kSlices);
    // A take with no place in the output shows as -1, -1. Rounding keeps tiny floating-point
    // differences out of the exact comparison.
    out.push_back({t.id, s ? std::round(s->start) : -1, s ? std::round(s->end) : -1});
  }
  return out;
}

TEST(VoiceoverCut, TrimsOrSplitsTheTakesThatReachIntoTheCut) {
  struct Case {
    const char* name;
    double a, b;
    std::vector<Span> expected;
    std::uint64_t next_id;
  };
  // The take plays from 500 to 2500. A cut from 600 leaves 100 ms on the left, which stays as id
  // 1; a cut from 599 leaves 99 and that rest is dropped. The right part gets id 50 in both, but
  // keeps id 1 when the cut starts before the take.
  const std::vector<Case> cases = {
      {"ends where the take starts", 0, 500, {{1, 500, 2500}}, 50},
      {"covers the whole take", 400, 2600, {}, 50},
      {"leaves 99 ms on the left", 599, 1000, {{50, 1000, 2500}}, 51},
      {"leaves 100 ms on the left", 600, 1000, {{1, 500, 600}, {50, 1000, 2500}}, 51},
      {"starts before the take", 300, 1000, {{1, 1000, 2500}}, 50},
      {"reaches the end of the video", 1000, 3000, {{1, 500, 1000}}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project;
    project.next_zoom_id = 50;
    const std::vector<VoiceoverTake> takes = {take_over(1, 500, 2000)};
    // The slices stay uncut, so what follows the cut keeps its old times and does not move up.
    EXPECT_EQ(spans(cut_span(takes, kSlices, c.a, c.b, project)), c.expected);
    EXPECT_EQ(project.next_zoom_id, c.next_id);
  }
}

TEST(VoiceoverSplit, OnePartPerSliceWithNewIdsAfterTheFirst) {
  Project project;
  project.next_zoom_id = 7;
  // 100 to 900 lies inside the first slice: one part, the same id, no new id drawn.
  EXPECT_EQ(spans(split_at_slice_edges(take_over(1, 100, 800), kSlices, project)), (std::vector<Span>{{1, 100, 900}}));
  EXPECT_EQ(project.next_zoom_id, 7u);
  const auto parts = split_at_slice_edges(take_over(1, 500, 2000), kSlices, project);
  EXPECT_EQ(spans(parts), (std::vector<Span>{{1, 500, 1000}, {7, 1000, 2000}, {8, 2000, 2500}}));
  EXPECT_EQ(project.next_zoom_id, 9u);
  // Each part plays its own stretch of the file.
  ASSERT_EQ(parts.size(), 3u);
  // The first part plays 500 ms of the file, so the second starts there; that one plays 1000 more,
  // so the third starts at 1500.
  EXPECT_EQ(parts[1].trim_start_ms, 500);
  EXPECT_EQ(parts[2].trim_start_ms, 1500);
}

}  // namespace
}  // namespace palvoro::voiceover_takes
