/*
 * Checks volume lines: lists of points in time with a gain, interpolated between the points and
 * held flat outside them. The first tests cover reading, evaluating, normalising and editing plain
 * point lists, where the edits return new lists and leave their input alone. The last one places a
 * line over the slices of an edit, so that gains can be looked up per output frame and applied to
 * interleaved samples, with a short crossfade wherever the edit jumps in source time.
 */
#include "project/src/volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/src/json/record.h"
#include "project/src/timeline.h"

namespace palvoro {
namespace {

using Points = std::vector<VolumePoint>;
// Stands for unusable input in several tests: a bad time drops the point, and a bad gain must not
// reach the result of an edit.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Points may mix the object and the array form and are written back as objects. Neither the point
// list nor a gain has a default, so leaving one out is an error.
TEST(VolumeJson, Records) {
  auto line = json::from_value<VolumeLine>(*json::parse(R"({"track": "music", "points": [{"atMs": 5, "gain": 1}, [7, 0.5]]})"));
  ASSERT_TRUE(line);
  EXPECT_EQ(json::to_compact(*line), R"({"track":"music","points":[{"atMs":5.0,"gain":1.0},{"atMs":7.0,"gain":0.5}]})");
  EXPECT_EQ(json::from_value<VolumeLine>(*json::parse(R"({"track": "drums", "points": []})")).error().to_string(),
            "unknown variant `drums`, expected one of `microphone`, `system`, `device`, `narration`, `voiceover`, `music`");
  EXPECT_EQ(json::from_value<VolumeLine>(*json::parse(R"({"track": "music"})")).error().to_string(),
            "missing field `points`");
  EXPECT_EQ(json::from_value<VolumePoint>(*json::parse(R"({"atMs": 1})")).error().to_string(), "missing field `gain`");
}

TEST(Volume, GainAlongALine) {
  // A line without points leaves the sound unchanged.
  EXPECT_EQ(volume::gain_at({}, 5), 1.0);
  const Points one = {{100, 0.3}};
  EXPECT_EQ(volume::gain_at(one, 0), 0.3);
  EXPECT_EQ(volume::gain_at(one, 1e9), 0.3);
  // Two points at the same time make a jump. Just before it the ramp still counts (999 gives
  // 0.999), and at 1000 the later point's gain holds.
  const Points ramp = {{0, 0}, {1000, 1}, {1000, 0.2}, {2000, 0.2}};
  struct Case {
    double t, g;
  } cases[] = {{-5, 0}, {500, 0.5}, {999, 0.999}, {1000, 0.2}, {1500, 0.2}, {2500, 0.2}};
  for (const auto& c : cases) EXPECT_NEAR(volume::gain_at(ramp, c.t), c.g, 1e-12) << c.t;
  const Points opening_pair = {{100, 0.5}, {100, 0.9}, {200, 0.9}};
  EXPECT_EQ(volume::gain_at(opening_pair, 50), 0.5);
  // A time at or before the first point gets that point's gain, so a jump at the very start takes
  // effect just after 100.
  EXPECT_EQ(volume::gain_at(opening_pair, 100), 0.5);
  EXPECT_EQ(volume::gain_at(opening_pair, 150), 0.9);
  (void)volume::gain_at(ramp, kNaN);  // any gain, but no failure
}

TEST(Volume, Normalisation) {
  // Points less than 1 ms apart collapse into one, and the last of them wins with its own time and
  // gain.
  EXPECT_EQ(volume::normalize_points({{5, 0.5}, {5.4, 0.8}, {5.9, 0.3}}), (Points{{5.9, 0.3}}));
  // Time is raised to 0 and gain lowered to 2, the ends of the allowed range.
  EXPECT_EQ(volume::normalize_points({{-3, 2.5}}), (Points{{0, 2}}));
  EXPECT_EQ(volume::normalize_points({{10, kNaN}, {std::numeric_limits<double>::infinity(), 1}, {3, 1}}), (Points{{3, 1}}));
  // Sorting comes before merging; otherwise 10 and 10.5 would be compared with the wrong
  // neighbours.
  EXPECT_EQ(volume::normalize_points({{20, 1}, {10, 0.5}, {10.5, 0.7}}), (Points{{10.5, 0.7}, {20, 1}}));
}

// Sets a gain over a span and adds a ramp point on each side that keeps the line's former gain, so
// the sound outside stays as it was. Reversed ends are swapped. A ramp that would begin before 0
// starts at 0, and for a span from 0.5 it falls within 1 ms of the span's first point and
// vanishes, which shifts the indices to 0 and 1. An unusable gain becomes 1.
TEST(Volume, SetSpan) {
  struct Case {
    Points before;
    double from, to, gain, ramp;
    Points after;
    std::size_t first, second;
  } cases[] = {
      {{}, 2000, 1000, 0, 150, {{850, 1}, {1000, 0}, {2000, 0}, {2150, 1}}, 1, 2},
      {{}, 50, 100, 0.4, 150, {{0, 1}, {50, 0.4}, {100, 0.4}, {250, 1}}, 1, 2},
      {{}, 0.5, 100, 0.4, 150, {{0.5, 0.4}, {100, 0.4}, {250, 1}}, 0, 1},
      {{}, 1000, 1000, 0, 150, {{850, 1}, {1000, 0}, {1001, 0}, {1150, 1}}, 1, 2},
      {{}, 1000, 2000, kNaN, 60, {{940, 1}, {1000, 1}, {2000, 1}, {2060, 1}}, 1, 2},
      {{{0, 0.5}, {5000, 0.5}}, 1000, 2000, 2, 100, {{0, 0.5}, {900, 0.5}, {1000, 2}, {2000, 2}, {2100, 0.5}, {5000, 0.5}}, 2, 3},
  };
  // In the zero-length case the span is widened to 1000..1001, since two points at one time would
  // merge, while the closing ramp still ends at 1000 + 150 = 1150. The two returned indices point
  // at the span's own ends, not at the ramp points.
  for (const auto& c : cases) {
    auto out = volume::set_span(c.before, c.from, c.to, c.gain, c.ramp);
    EXPECT_EQ(out.points, c.after) << c.from << ".." << c.to;
    EXPECT_EQ(out.first, c.first);
    EXPECT_EQ(out.second, c.second);
  }
}

TEST(Volume, PointAndLineEdits) {
  const Points base = {{0, 1}, {1000, 0.5}};
  auto inserted = volume::insert_point(base, 600, 2);
  EXPECT_EQ(inserted.points, (Points{{0, 1}, {600, 2}, {1000, 0.5}}));
  EXPECT_EQ(inserted.index, 1u);
  auto on_line = volume::add_point_on_line(base, 500);
  // The new point takes the gain the line already has there, halfway between 1 and 0.5, so adding
  // it does not change the sound.
  EXPECT_EQ(on_line.points[1], (VolumePoint{500, 0.75}));
  EXPECT_EQ(volume::remove_point(base, 9), base);
  // Index 7 does not exist in a list of two and is skipped.
  const std::size_t which[] = {0, 7};
  EXPECT_EQ(volume::set_point_gains(base, which, kNaN)[0].gain, 1);
  EXPECT_EQ(volume::set_point_gains(base, which, 3)[0].gain, 2);

  // The lines start in the wrong order; the result follows the fixed track order, in which the
  // microphone comes before narration and music comes last.
  std::vector<VolumeLine> lines = {{VolumeTrack::Narration, {{0, 1}}}, {VolumeTrack::Microphone, {{0, 0.5}}}};
  auto replaced = volume::replace_line(lines, VolumeTrack::Music, {{10, 0.2}});
  ASSERT_EQ(replaced.size(), 3u);
  EXPECT_EQ(replaced[0].track, VolumeTrack::Microphone);
  EXPECT_EQ(replaced[1].track, VolumeTrack::Narration);
  EXPECT_EQ(replaced[2].track, VolumeTrack::Music);
  // The single point has no usable time, so nothing remains after normalising and the track's line
  // is removed instead of stored empty.
  EXPECT_EQ(volume::replace_line(replaced, VolumeTrack::Music, {{kNaN, 1}}).size(), 2u);
  EXPECT_EQ(volume::line_points(replaced, VolumeTrack::Music), (Points{{10, 0.2}}));
  EXPECT_TRUE(volume::line_points(replaced, VolumeTrack::System).empty());
}

TEST(PlacedVolumeLine, CrossfadeAtEveryCut) {
  // Without points there is nothing to apply, so no placed line is made.
  EXPECT_FALSE(PlacedVolumeLine::make({}, std::vector<Slice>{Slice::source(0, 1000)}, 48000));
  struct Rate {
    std::uint32_t rate;
    // The crossfade lasts 10 ms: 480 frames at 48000. At 40 frames per second that would be 0.4 of
    // a frame, and the minimum of one applies.
    std::uint64_t frames;
  } rates[] = {{48000, 480}, {8000, 80}, {40, 1}};
  const Points points = {{0, 0}, {1000, 0}, {1000.5, 1}, {5000, 1}};
  for (const auto& r : rates) {
    auto line = PlacedVolumeLine::make(points, std::vector<Slice>{Slice::source(0, 1000)}, r.rate);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->crossfade_frames(), r.frames) << r.rate;
  }
  // Silence up to source 1000, full from 1000.5 on. The edit plays [0, 500)
  // then jumps to [3000, 4000): the gain ramps from 0 to 1 over 10 ms.
  const std::vector<Slice> slices = {Slice::source(0, 500), Slice::source(3000, 4000)};
  auto line = PlacedVolumeLine::make(points, slices, 48000);
  ASSERT_TRUE(line);
  ASSERT_EQ(line->segments().size(), 2u);
  // Segment ends count output frames: 500 ms is 24000 frames, and the next 1000 ms bring it to
  // 72000.
  EXPECT_EQ(line->segments()[0].end_frame, 24000u);
  EXPECT_EQ(line->segments()[1].end_frame, 72000u);
  EXPECT_EQ(line->gain_at_frame(23999), 0.0f);
  EXPECT_EQ(line->gain_at_frame(24000), 0.0f);
  // 240 frames after the cut is half of the 480-frame crossfade, so the gain is midway between 0
  // and 1.
  EXPECT_FLOAT_EQ(line->gain_at_frame(24240), 0.5f);
  EXPECT_EQ(line->gain_at_frame(24480), 1.0f);
  EXPECT_FLOAT_EQ(line->gain_at_ms(505), 0.5f);
  EXPECT_EQ(line->gain_at_frame(10000000), 1.0f);  // past the end: the last segment

  // Without slices every frame gets the gain at 0 ms.
  auto flat = PlacedVolumeLine::make(Points{{0, 0.25}, {100, 1}}, std::vector<Slice>{}, 48000);
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->gain_at_frame(123456), 0.25f);

  // A block across the cut matches frame by frame; a trailing partial frame is left alone.
  std::vector<float> block(2 * 600 + 1, 1.0f);
  // The 600 frames run from 23900 to 24499 and so include the end of the first segment, the whole
  // crossfade and the start of the steady gain.
  line->apply(block, 23900, 2);
  for (std::uint64_t j = 0; j < 600; ++j) {
    EXPECT_EQ(block[2 * j], line->gain_at_frame(23900 + j)) << j;
    EXPECT_EQ(block[2 * j + 1], line->gain_at_frame(23900 + j)) << j;
  }
  EXPECT_EQ(block.back(), 1.0f);
  std::vector<float> seven(7, 2.0f);
  flat->apply(seven, 0, 2);
  EXPECT_EQ(seven, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 2.0f}));
  std::vector<float> untouched(4, 3.0f);
  // With zero channels there are no frames to work on, and the buffer must stay as it is.
  flat->apply(untouched, 0, 0);
  EXPECT_EQ(untouched, (std::vector<float>(4, 3.0f)));
}

}  // namespace
}  // namespace palvoro
