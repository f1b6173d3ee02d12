// The timeline's pure rules: time labels, snapping, the rooms between
// slides, the viewport, the ruler's steps, lane layout and box selection.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/src/timeline/coords.h"
#include "editor/src/timeline/lane.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/menus.h"
#include "editor/src/timeline/texts.h"
#include "editor/src/state/time_labels.h"
#include "editor/src/timeline/view.h"
#include "editor/src/state/edits/block_edits.h"
#include "editor/src/timeline/model.h"
#include "editor/src/timeline/volume_line.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::timeline {
namespace {

TEST(TimelineLabels, EachRuleReadsAsItsLabel) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {format_clock_centis(4250), "0:04.25"},
      {format_clock_centis(-3), "0:00.00"},
      {format_clock_centis(std::nan("")), "0:00.00"},
      {format_clock_centis(3725000), "62:05.00"},
      {format_duration(-5), "0.0s"},
      {format_duration(59999), "60.0s"},  // rounds
      {format_duration(60000), "1:00"},
      {format_duration(3725000), "62:05"},
      {clip_length_label(4590), "4.5s"},  // floors
      {clip_length_label(4500), "4.5s"},
      {clip_length_label(65900), "1:05"},
      {format_trimmed_number(2), "2\xC3\x97"},
      {format_trimmed_number(1.0 / 1.5), "0.67\xC3\x97"},
      {format_trimmed_number(1.25), "1.25\xC3\x97"},
      {format_trimmed_number(0), "0\xC3\x97"},
      {summary_length(59600), "1:00"},
      {summary_length(3725000), "1:02:05"},
      {clips_summary(1, 42000), "1 clip \xC2\xB7 0:42"},
      {clips_summary(12, 3785000), "12 clips \xC2\xB7 1:03:05"},
      {*marks_text(62500, 58000), "0:58.00 \xE2\x86\x92 1:02.50  \xC2\xB7  4.5s"},
      {*marks_text(0, 120000), "0:00.00 \xE2\x86\x92 2:00.00  \xC2\xB7  2:00"},
      {*marks_text(1000, std::nullopt), "In 0:01.00"},
      {*marks_text(std::nullopt, 2000), "Out 0:02.00"},
      {tick_label(5500, 500), "0:05.5"},
      {tick_label(750, 250), "0:00.75"},
      {tick_label(61250, 250), "1:01.25"},
      {tick_label(65000, 5000), "1:05"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_FALSE(marks_text(std::nullopt, std::nullopt));
}

TEST(TimelineSnap, PointsThinAndSnapWithinReachToTheLowerOnTies) {
  SnapState s;
  set_snap_points(s, {10.6, 10.0, 10.3, std::nan(""), 500}, true);
  EXPECT_EQ(s.points, (std::vector<double>{10.0, 10.6, 500}));
  // 0.1 px per ms: 8 px reach 80 ms, inclusive.
  EXPECT_DOUBLE_EQ(snap_time(s, 580, 0.1, false), 500);
  EXPECT_TRUE(s.snapped);
  EXPECT_DOUBLE_EQ(snap_time(s, 580.01, 0.1, false), 580.01);
  EXPECT_FALSE(s.snapped);
  set_snap_points(s, {100, 200}, true);
  EXPECT_DOUBLE_EQ(snap_time(s, 150, 0.1, false), 100);  // halfway: the lower
  EXPECT_DOUBLE_EQ(snap_time(s, 150, 0.1, true), 150);   // Ctrl held
  EXPECT_FALSE(s.snapped);
  set_snap_points(s, {100, 200}, false);
  EXPECT_DOUBLE_EQ(snap_time(s, 101, 0.1, false), 101);  // snapping off
  // A span snaps by its closer edge and keeps its length.
  set_snap_points(s, {1000, 2000}, true);
  EXPECT_DOUBLE_EQ(snap_span(s, 1003, 995, 1, false), 1005);  // start 3 ms off, end 2 ms: the end wins
  EXPECT_DOUBLE_EQ(s.snapped_ms, 2000);
  EXPECT_DOUBLE_EQ(snap_span(s, 1003, 994, 1, false), 1000);  // both 3 ms: the start wins
  EXPECT_DOUBLE_EQ(s.snapped_ms, 1000);
  EXPECT_DOUBLE_EQ(snap_span(s, 5000, 100, 1, false), 5000);
  EXPECT_FALSE(s.snapped);
}

TimelineModel model_of(std::vector<Slice> slices) {
  TimelineModel m;
  m.slices = std::move(slices);
  m.placed = placed_slices(m.slices);
  m.total_ms = total_ms(m.slices);
  return m;
}

Slice slide(std::uint64_t id, double len) {
  Slice s;
  s.slide = SlideRef{id, len, false};
  return s;
}

TEST(TimelineRooms, StretchesBetweenSlidesAndRecordingTimes) {
  // Slides at 2000–5000 and 9000–12000 of a 15 s edit.
  const TimelineModel m = model_of({Slice::source(0, 2000), slide(1, 3000), Slice::source(2000, 6000), slide(2, 3000),
                                    Slice::source(6000, 9000)});
  using P = std::pair<double, double>;
  EXPECT_EQ(cuts_around(m, 7000), (P{5000, 9000}));
  EXPECT_EQ(cuts_around(m, 3000), (P{0, 9000}));
  EXPECT_EQ(room_around(m, 3000), (P{2000, 5000}));
  EXPECT_EQ(room_off_slides(m, 2500), (P{0, 2000}));
  EXPECT_EQ(room_off_slides(m, 4000), (P{5000, 9000}));
  EXPECT_EQ(cuts_around(model_of({Slice::source(0, 4000)}), 100), (P{0, 4000}));
  EXPECT_FALSE(slide_span_at(m, 1000));
  // At the end of a source slice followed by another, the start-inclusive
  // lookup answers the second's start, the end-inclusive one the first's end.
  const TimelineModel cut = model_of({Slice::source(0, 1000), Slice::source(3000, 4000)});
  EXPECT_DOUBLE_EQ(source_ms_at(cut, 1000), 3000);
  EXPECT_DOUBLE_EQ(source_ms_at_playhead(cut, 1000), 1000);
  EXPECT_DOUBLE_EQ(source_ms_at(cut, 99999), 4000);
  EXPECT_DOUBLE_EQ(source_ms_at(TimelineModel{}, 50), 0);
}

TEST(TimelineViewport, FitLimitsScrollAndGlide) {
  Viewport v;
  v.step(0, 1014, 600000, 0);  // width 1000: usable 958
  EXPECT_DOUBLE_EQ(v.px_per_ms, 958.0 / 600000);
  EXPECT_DOUBLE_EQ(v.max_scale(), 2);  // 8 × fit is under 2
  v.scroll_by(500);                    // fitted: nothing to scroll
  EXPECT_DOUBLE_EQ(v.start_ms, 0);
  v.zoom_by_at_once(20, v.left);
  EXPECT_FALSE(v.fitted);
  v.scroll_by(-1e9);
  EXPECT_DOUBLE_EQ(v.start_ms, 0);  // never before 0
  v.scroll_by(1e12);
  EXPECT_DOUBLE_EQ(v.start_ms, v.max_start(v.px_per_ms));  // never past the end
  EXPECT_NEAR(v.x_of(600000), v.left + v.usable_width(), 1e-3);
  // A gliding zoom keeps the anchored time under its x and reaches its target.
  Viewport g;
  g.step(0, 1014, 600000, 0);
  g.zoom_by(4, 500);
  const double anchored = g.anchor_ms;
  for (int i = 0; i < 200 && g.anchored; ++i) g.step(0, 1014, 600000, 1.0 / 60);
  EXPECT_FALSE(g.anchored);
  EXPECT_DOUBLE_EQ(g.px_per_ms, g.target_px_per_ms);
  EXPECT_NEAR(g.t_of(500), anchored, 1);
  // Zooming back to the fit scale fits again; a 1 s edit may zoom to 8 × fit.
  g.zoom_by(1e-6, 500);
  EXPECT_TRUE(g.fitted);
  Viewport shortv;
  shortv.step(0, 1514, 1000, 0);
  EXPECT_DOUBLE_EQ(shortv.max_scale(), 8 * shortv.fit_scale());
  // Following the playhead lands it 10 % from the left.
  Viewport f;
  f.step(0, 1014, 600000, 0);
  f.zoom_by_at_once(0.1 / f.px_per_ms, f.left);
  const auto [a, b] = f.visible();
  f.follow_time(b - 0.01 * (b - a));
  EXPECT_NEAR(f.target_start_ms, (b - 0.01 * (b - a)) - 0.1 * (b - a), 1e-6);
  Viewport z;
  z.step(0, 1014, 0, 0);  // a 0 ms edit still lays out
  EXPECT_DOUBLE_EQ(z.total_ms, 1);
}

TEST(TimelineRuler, StepsFollowTheScale) {
  struct Case {
    double ppm, step, minor;
  };
  for (const Case& c : {Case{0.9, 100, 20}, Case{0.36, 250, 50}, Case{3.5, 100, 10}, Case{1e-6, 3600000, 720000}}) {
    EXPECT_DOUBLE_EQ(ruler_step(c.ppm), c.step) << c.ppm;
    EXPECT_DOUBLE_EQ(ruler_minor_step(c.step, c.ppm), c.minor) << c.ppm;
  }
}

class TimelineLanes : public test::EditFixture {};

TEST_F(TimelineLanes, WhichShowTheirGapsAndHeights) {
  open(test::project_with(10000));
  s.wait_for_waveform();
  s.poll_background_work();
  s.waveform.tracks.clear();
  const auto lanes = make_lanes();
  auto shown = [&](bool volume_lines, bool simple, std::uint8_t tab) {
    std::vector<std::string> ids;
    for (const auto& l : lanes)
      if (lane_is_shown(*l, volume_lines, simple, s, tab)) ids.emplace_back(l->id());
    return ids;
  };
  // No camera, no sound, no callouts: clips and zooms show in the simple view.
  EXPECT_EQ(shown(false, true, 0), (std::vector<std::string>{"clips", "zoom"}));
  EXPECT_EQ(shown(false, true, 8), (std::vector<std::string>{"clips", "zoom", "callouts"}));  // Callouts tab open
  EXPECT_EQ(shown(false, true, 1), (std::vector<std::string>{"clips", "zoom", "captions"}));  // Words tab open
  EXPECT_EQ(shown(false, false, 0),
            (std::vector<std::string>{"clips", "zoom", "callouts", "loupe", "masks", "narration", "captions"}));
  // With sound: the sound lane in the simple view, the audio lanes with all
  // tracks, and the audio lanes in place of it while volume lines are edited.
  s.waveform.tracks.push_back({});
  EXPECT_EQ(shown(false, true, 0), (std::vector<std::string>{"clips", "sound", "zoom"}));
  EXPECT_EQ(shown(false, false, 0)[1], "audio-mic");
  EXPECT_EQ(shown(true, true, 0), (std::vector<std::string>{"clips", "audio-mic", "zoom"}));

  std::vector<const Lane*> list;
  for (const auto& l : lanes)
    if (lane_is_shown(*l, false, true, s, 0)) list.push_back(l.get());
  const auto gaps = lane_gaps(list);
  EXPECT_EQ(gaps, (std::vector<float>{0, 9, 9}));
  // Room for all: natural heights. A short panel shrinks to the floor scale
  // with the clips lane at its minimum, then overflows.
  EXPECT_EQ(lane_heights(list, gaps, s, 300, true, false).heights, (std::vector<float>{60, 26, 26}));
  const LaneHeights tight = lane_heights(list, gaps, s, 80, true, false);
  EXPECT_EQ(tight.heights, (std::vector<float>{52, 15, 15}));
  EXPECT_EQ(tight.overflow, 20);
  EXPECT_TRUE(lane_heights({}, {}, s, 100, true, false).heights.empty());
}

TEST(TimelineBox, SelectsWhatMeetsTheBoxInEitherDirectionWithoutRepeats) {
  const SelectionItem a{SelectionKind::Clip, 1}, b{SelectionKind::Zoom, 7}, c{SelectionKind::Clip, 2};
  const std::vector<ItemHit> hits{{a, {{0, 0}, {100, 20}}}, {b, {{50, 30}, {80, 50}}}, {c, {{120, 0}, {200, 20}}},
                                  {a, {{0, 0}, {100, 20}}}};
  const Rect ltr{{70, 10}, {130, 40}};
  EXPECT_EQ(box_selection(hits, ltr, {}, false), (std::vector<SelectionItem>{a, b, c}));
  EXPECT_EQ(box_selection(hits, {{60, 35}, {70, 36}}, {c}, true), (std::vector<SelectionItem>{c, b}));
  EXPECT_EQ(box_selection(hits, {{60, 35}, {70, 36}}, {c}, false), (std::vector<SelectionItem>{b}));
  EXPECT_TRUE(box_selection(hits, {{300, 0}, {400, 10}}, {}, false).empty());
}

}  // namespace
}  // namespace palvoro::timeline

namespace palvoro::timeline {
namespace {

TEST(TimelineVolumeLine, ScaleTextsAndHits) {
  const Rect band{{0, 0}, {100, 46}};  // a = 3, b = 43, unity at 15
  // Within 2 px of unity, the edge included, the line sits at exactly 0 dB.
  for (const float y : {15 + 1.9f, 17.0f, 13.0f, 15.0f}) EXPECT_DOUBLE_EQ(volume_line::gain_at_y(y, band), 1) << y;
  EXPECT_LT(volume_line::gain_at_y(17.25f, band), 1);
  EXPECT_GT(volume_line::gain_at_y(12.75f, band), 1);
  EXPECT_DOUBLE_EQ(volume_line::gain_at_y(43, band), 0);
  EXPECT_DOUBLE_EQ(volume_line::gain_at_y(3, band), 2);
  EXPECT_DOUBLE_EQ(volume_line::gain_at_y(-50, band), 2);
  EXPECT_NEAR(volume_line::gain_at_y(volume_line::y_of_gain(0.5, band), band), 0.5, 1e-6);
  // A point's height: 0 on the bottom line, 1 at 70 % of the usable height,
  // 2 on the top line; beyond the range it is drawn at its end.
  for (const auto& [gain, y] : std::vector<std::pair<double, float>>{{0, 43}, {1, 15}, {2, 3}, {3, 3}, {-1, 43}})
    EXPECT_FLOAT_EQ(volume_line::y_of_gain(gain, band), y) << gain;
  EXPECT_EQ(volume_line::gain_text(false, 0.0005), "Silent");
  EXPECT_EQ(volume_line::gain_text(false, 1), "0 dB");
  EXPECT_EQ(volume_line::gain_text(false, 2), "+6.0 dB");
  EXPECT_EQ(volume_line::gain_text(false, 0.5), "\xE2\x88\x92" "6.0 dB");
  EXPECT_EQ(volume_line::gain_text(true, 0.85), "85%");
  using K = volume_line::Hit::Kind;
  const std::vector<Vec2> pts{{10, 10}, {16, 10}};
  EXPECT_EQ(volume_line::hit_test(pts, 30, {13, 10}).point, 0u);  // a tie: the earlier
  EXPECT_EQ(volume_line::hit_test(pts, 30, {15, 11}).point, 1u);
  EXPECT_EQ(volume_line::hit_test(pts, 30, {60, 34}).kind, K::Line);
  EXPECT_EQ(volume_line::hit_test(pts, 30, {60, 36}).kind, K::Elsewhere);
}

TEST(TimelineItemsAtPointer, ItemsBeforeBackgroundsWithoutRepeats) {
  const SelectionItem a{SelectionKind::Clip, 1}, none{};
  const std::vector<ItemHit> hits{{none, {{0, 0}, {100, 10}}}, {a, {{0, 0}, {50, 10}}}, {a, {{40, 0}, {60, 10}}},
                                  {{SelectionKind::Zoom, 3}, {{0, 20}, {50, 30}}}};
  EXPECT_EQ(items_at_pointer(hits, 45, 5, false), (std::vector<SelectionItem>{a, {SelectionKind::Zoom, 3}, none}));
  EXPECT_EQ(items_at_pointer(hits, 45, 5, true), (std::vector<SelectionItem>{a, none}));
  EXPECT_TRUE(items_at_pointer(hits, 500, 5, false).empty());
}

TEST(TimelineVolumePoints, AMovedPointStopsShortOfItsNeighbours) {
  const std::vector<VolumePoint> pts{{100, 1}, {200, 1}, {300, 1}};
  EXPECT_DOUBLE_EQ(volume::move_point(pts, 1, 50, 3)[1].at_ms, 101);
  EXPECT_DOUBLE_EQ(volume::move_point(pts, 1, 50, 3)[1].gain, 2);
  EXPECT_DOUBLE_EQ(volume::move_point(pts, 1, 900, 0.5)[1].at_ms, 299);
  EXPECT_DOUBLE_EQ(volume::move_point(pts, 0, -40, 1)[0].at_ms, 0);
  EXPECT_EQ(volume::move_point(pts, 7, 0, 0), pts);
}

}  // namespace
}  // namespace palvoro::timeline

namespace palvoro::timeline {
namespace {

TEST(TimelineZoomStep, StepsAnchorAtThePlayheadAndLandOnTheFit) {
  Viewport v;
  v.step(0, 1014, 600000, 0);
  zoom_timeline_by(v, 1.6, 300000);
  EXPECT_FALSE(v.fitted);
  EXPECT_TRUE(v.anchored);
  EXPECT_FLOAT_EQ(v.anchor_x, v.x_of(300000));
  for (int i = 0; i < 100; ++i) v.step(0, 1014, 600000, 1.0 / 60);
  zoom_timeline_by(v, 0.625, 300000);  // back down to the fit: fitted again
  EXPECT_TRUE(v.fitted);
  EXPECT_FALSE(v.anchored);
  // A playhead out of view anchors at the middle of the lanes.
  v.zoom_by_at_once(v.max_scale() / v.px_per_ms, v.left);
  zoom_timeline_by(v, 0.9, 590000);
  EXPECT_FLOAT_EQ(v.anchor_x, v.left + v.width * 0.5f);
  v.locked = true;
  const double before = v.target_px_per_ms;
  zoom_timeline_by(v, 1.6, 0);
  EXPECT_DOUBLE_EQ(v.target_px_per_ms, before);
}

}  // namespace
}  // namespace palvoro::timeline

namespace palvoro::timeline {
namespace {

TEST(TimelineTexts, RestartSummariesAndQuotes) {
  EXPECT_EQ(joins::restart_summary(1, 3400), "Fixed 1 restart \xC2\xB7 3.4s shorter");
  EXPECT_EQ(joins::restart_summary(3, 65000), "Fixed 3 restarts \xC2\xB7 1:05 shorter");
  EXPECT_EQ(joins::restart_summary(2, -10), "Fixed 2 restarts \xC2\xB7 0.0s shorter");
  const std::string s64(64, 'a'), s65 = std::string(62, 'b') + "  cc";
  EXPECT_EQ(joins::quote_words(s64), "\xE2\x80\x9C" + s64 + "\xE2\x80\x9D");
  EXPECT_EQ(joins::quote_words(s65), "\xE2\x80\x9C" + std::string(62, 'b') + "\xE2\x80\xA6\xE2\x80\x9D");  // space trimmed
  std::vector<Word> words(4);
  const char* texts[] = {"so", "we", "so", "then"};
  for (std::size_t i = 0; i < 4; ++i) {
    words[i].text = texts[i];
    words[i].start_ms = 100.0 * static_cast<double>(i);
    words[i].end_ms = words[i].start_ms + 90;
  }
  words[3].hidden = true;
  Restart r;
  r.cut_words = {0, 1, 9};
  r.kept_start_ms = 200;
  r.kept_end_ms = 400;
  const auto [cut, kept] = joins::restart_quotes(words, r);
  EXPECT_EQ(cut, "\xE2\x80\x9Cso we\xE2\x80\x9D");
  EXPECT_EQ(kept, "\xE2\x80\x9Cso\xE2\x80\xA6\xE2\x80\x9D");
}

TEST(TimelineTexts, MarkerHoverTexts) {
  struct Case {
    const char* label;
    double ms;
    bool recorded;
    const char* text;
  };
  for (const Case c : {Case{"Intro", 4259, false, "Intro \xC2\xB7 0:04.25"},
                       Case{"", 65000, true, "Marker \xC2\xB7 1:05.00 \xC2\xB7 recorded"},
                       Case{"Before", -30, false, "Before \xC2\xB7 0:00.00"}})
    EXPECT_EQ(marker_tooltip(c.label, c.ms, c.recorded), c.text) << c.ms;
}

}  // namespace
}  // namespace palvoro::timeline

namespace palvoro::timeline {
namespace {

TEST(TimelineRows, OverlappingSpansStackAndTouchingOnesShareARow) {
  const StackedRows r = stack_rows({{0, 1000}, {500, 1500}, {1000.4, 2000}, {1200, 1300}, {5000, 6000}});
  EXPECT_EQ(r.row_of, (std::vector<std::size_t>{0, 1, 0, 2, 0}));
  EXPECT_EQ(r.rows, 3u);
  EXPECT_EQ(stack_rows({}).rows, 1u);
}

}  // namespace
}  // namespace palvoro::timeline

#include "compositor/src/cards/motion.h"
#include "editor/src/timeline/joins.h"

namespace palvoro::test {
namespace {

TEST(JoinLabels, MovesAndLooksReadAsPhrases) {
  using timeline::joins::look_label;
  using timeline::joins::move_label;
  const struct {
    double ms;
    std::optional<Move> move;
    const char* text;
  } moves[] = {
      {600, std::nullopt, "a straight cut"}, {600, Move::Cut, "a straight cut"},
      {160.3, Move::Fade, "a smooth cut"},   {600, Move::Fade, "Dissolve, 0.6 s"},
      {650, Move::Float, "Float, 0.65 s"},   {1000, Move::SlideOver, "Push, 1.0 s"},
      {400, Move::ZoomThrough, "Zoom, 0.4 s"},
  };
  for (const auto& c : moves) EXPECT_EQ(move_label(c.ms, c.move), c.text) << c.ms;
  EXPECT_EQ(look_label(Entrance::None, 900), "no move");
  EXPECT_EQ(look_label(Entrance::SlideRight, 900), "Float, 0.9 s");
  EXPECT_EQ(look_label(Entrance::Grow, 750), "Zoom, 0.75 s");
  EXPECT_EQ(look_label(Entrance::SlideLeft, 500), "Push, 0.5 s");
}

class Joins : public EditFixture {};

// A join set to its own transition keeps it; the style's default again
// leaves the slice without one, so the join follows the style.
TEST_F(Joins, TheDefaultAgainFollowsTheStyle) {
  open(project_with_slide(20000, 7, 3000));
  std::size_t k = 0;
  for (std::size_t i = 0; i < s.project.slices.size(); ++i)
    if (s.project.slices[i].is_slide() && i > 0) k = i;
  ASSERT_GT(k, 0u);
  timeline::joins::set_join(s, k, 900, Move::Fade);
  ASSERT_TRUE(s.project.slices[k].transition.has_value());
  EXPECT_EQ(head_label(), "Transition");
  const std::size_t after_one = steps();
  const auto def = motion::default_join_transition(s.style.motion, {}, s.live_slices(), k);
  ASSERT_TRUE(def.has_value());
  timeline::joins::set_join(s, k, def->ms + 0.3, def->move);
  EXPECT_FALSE(s.project.slices[k].transition.has_value());
  EXPECT_EQ(steps(), after_one + 1);
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::timeline {
namespace {

// A block moved keeps the slice part (and the caches keyed by its stamp),
// the markers and the narration lines; a changed list or cut still shows.
class TimelineModelRefresh : public test::EditFixture {};

TEST_F(TimelineModelRefresh, AnEditRebuildsOnlyWhatItChanged) {
  Project p = test::project_with(60000, {Slice::source(0, 20000), Slice::source(30000, 60000)});
  ZoomItem z;
  z.id = 7;
  z.source_start_ms = 1000;
  z.source_end_ms = 4000;
  p.zooms.push_back(z);
  Marker mk;
  mk.id = 8;
  mk.source_ms = 40000;
  mk.label = "Here";
  p.markers.push_back(mk);
  NarrationClip n;
  n.id = 9;
  n.text = "Open the menu";
  n.anchor_source_ms = 35000;
  p.narration.push_back(n);
  open(p);
  TimelineModel m;
  EXPECT_TRUE(refresh(m, s));
  const std::uint64_t stamp = m.slice_stamp;
  ASSERT_EQ(m.markers.size(), 1u);
  ASSERT_EQ(m.narration.size(), 1u);
  EXPECT_DOUBLE_EQ(m.markers[0].t_ms, 30000);
  EXPECT_DOUBLE_EQ(m.narration[0].start_ms, 25000);

  edits::set_zoom_span(s, 7, 2000, 5000, false);
  EXPECT_FALSE(refresh(m, s));
  EXPECT_EQ(m.slice_stamp, stamp);
  ASSERT_EQ(m.zooms.size(), 1u);
  EXPECT_DOUBLE_EQ(m.zooms[0].start_ms, 2000);
  EXPECT_DOUBLE_EQ(m.markers[0].t_ms, 30000);
  EXPECT_DOUBLE_EQ(m.narration[0].start_ms, 25000);

  // The lists themselves changed, the slices did not.
  s.project.narration[0].text = "Open the other menu";
  s.project.markers[0].label = "There";
  ++s.project_revision;
  EXPECT_FALSE(refresh(m, s));
  EXPECT_EQ(m.narration[0].text, "Open the other menu");
  EXPECT_EQ(m.markers[0].label, "There");

  // A cut moves every item after it and renews the stamp.
  s.project.slices[0].source_end_ms = 10000;
  ++s.edit_revision;
  ++s.project_revision;
  EXPECT_TRUE(refresh(m, s));
  EXPECT_NE(m.slice_stamp, stamp);
  EXPECT_DOUBLE_EQ(m.markers[0].t_ms, 20000);
  EXPECT_DOUBLE_EQ(m.narration[0].start_ms, 15000);
}

}  // namespace
}  // namespace palvoro::timeline
