// The loaded recording and the scene built over it: timeline mapping,
// source time, pointer path, zoom track, layouts, masks and bad input.

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <thread>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/camera/cache_files.h"
#include "compositor/src/scene/auto_zoom.h"
#include "compositor/src/scene/camera_faces.h"
#include "compositor/src/scene/scene.h"
#include "compositor/testing/scene_fixture.h"
#include "recording-format/src/folder.h"

namespace palvoro {
namespace {

using test::RecordingFixture;

class SceneTest : public test::TempDirTest {
 protected:
  LoadedRecording load(const RecordingFixture& f, LoadOptions options = {}) {
    f.write(dir());
    auto r = LoadedRecording::load(dir(), options);
    EXPECT_TRUE(r) << test::error_text(r);
    return r ? std::move(*r) : LoadedRecording{};
  }

  static Style plain_style() {
    Style s;
    s.cursor.hide_while_typing = false;
    s.cursor.remove_shake_threshold = 0;
    return s;
  }

  static Scene scene_of(const LoadedRecording& rec, std::vector<Slice> slices, std::vector<ZoomItem> zooms = {},
                        Style style = plain_style()) {
    Project p;
    p.slices = std::move(slices);
    p.zooms = std::move(zooms);
    ConstructionInputs in;
    in.recording = &rec;
    in.project = &p;
    return Scene::from_project(in, style);
  }
};

TEST_F(SceneTest, LoadsEventsOntoTheSourceTimeline) {
  auto f = RecordingFixture::one_session(10);
  f.move(3000, 100, 100);
  f.move(1500, 50, 50);  // out of order in the file
  f.move(500, 1, 1);     // before the session: where the pointer is as it starts
  f.down(4000, 960, 540);
  f.up(4100, 960, 540);
  f.down(5000, 3000, 540);  // outside the captured area: a press, not a click
  f.key(6000, "a");
  f.cursor(2000, "hand");
  f.elements.push_back({4000.5, 960, 540, "AXButton", "", "  Save  ", Rect{900, 500, 120, 80}, "App", false});
  f.elements.push_back({5000, 3000, 540, "AXTextField", "AXSecureTextField", "", std::nullopt, "App", true});
  const LoadedRecording rec = load(f);

  ASSERT_EQ(rec.sessions.size(), 1u);
  EXPECT_EQ(rec.duration_s, 10);
  ASSERT_EQ(rec.pointer.samples.size(), 6u);
  EXPECT_EQ(rec.pointer.samples[0], (TimedPoint{0, 1, 1}));
  EXPECT_DOUBLE_EQ(rec.pointer.samples[1].t, 0.5);
  EXPECT_DOUBLE_EQ(rec.pointer.samples[2].t, 2.0);
  EXPECT_EQ(rec.pointer.presses.size(), 2u);
  ASSERT_EQ(rec.clicks.size(), 1u);
  EXPECT_DOUBLE_EQ(rec.clicks[0].x, 0.5);
  ASSERT_EQ(rec.pointer.click_targets.size(), 1u);
  EXPECT_EQ(rec.pointer.click_targets[0].label, "Save");
  EXPECT_TRUE(rec.pointer.click_targets[0].has_rect);
  EXPECT_DOUBLE_EQ(rec.pointer.click_targets[0].width, 120);
  EXPECT_EQ(rec.pointer.keystrokes, std::vector<double>{5.0});
  ASSERT_EQ(rec.pointer.shapes.size(), 1u);
  EXPECT_EQ(rec.pointer.shapes[0].cursor_id, "hand");
  EXPECT_TRUE(rec.session_geometry.empty());
  EXPECT_FALSE(rec.device_kind);
}

// The recorder notes the pointer as a take starts, a moment before its
// first picture; a pointer that rests until the first click stands there,
// not at the click, until it moves, and keeps the shape noted then until
// the next shape comes. Each session of a paused take starts where the
// pointer was as it resumed, in the shape it had then.
TEST_F(SceneTest, UntilItMovesThePointerStandsWhereItWasAsTheSessionBegan) {
  auto f = RecordingFixture::one_session(4);
  Session second = f.meta.sessions[0];
  second.index = 1;
  second.dir = "session-1";
  second.start_process_ms = 8000;
  second.end_process_ms = 10000;
  f.meta.sessions.push_back(second);
  f.move(990, 200, 300);   // noted as the take starts
  f.move(3000, 960, 540);  // moves to the button...
  f.down(3010, 960, 540);  // ...and clicks it
  f.up(3050, 960, 540);
  f.move(6000, 40, 50);    // moved during the pause
  f.down(9000, 40, 50);
  f.cursor(985, "arrow");   // noted as the take starts
  f.cursor(2500, "ibeam");  // over a text field
  f.cursor(6500, "hand");   // changed during the pause
  const LoadedRecording rec = load(f);
  ASSERT_EQ(rec.sessions.size(), 2u);
  EXPECT_EQ(rec.pointer.shapes, (std::vector<ShapeChange>{{0, "arrow"}, {1.5, "ibeam"}, {4, "hand"}}));
  EXPECT_EQ(rec.pointer.position_at(0), (std::pair<double, double>{200, 300}));
  EXPECT_EQ(rec.pointer.position_at(1.9), (std::pair<double, double>{200, 300}));
  EXPECT_EQ(rec.pointer.position_at(2.5), (std::pair<double, double>{960, 540}));
  const double resumed = rec.sessions[1].start;
  EXPECT_EQ(rec.pointer.position_at(resumed), (std::pair<double, double>{40, 50}));
}

// With shake removal on (the default), the place a take began is kept when
// the pointer jumps from it to the first click and rests there: at 0:00 the
// pointer stands where it was, not at the click. A lone glitch that jumps
// away and straight back is still dropped.
TEST_F(SceneTest, ShakeRemovalKeepsWhereTheTakeBeganAndDropsLoneGlitches) {
  auto f = RecordingFixture::one_session(10);
  f.move(990, 200, 300);   // noted as the take starts
  f.move(3000, 960, 540);  // jumps to the button...
  f.down(3010, 960, 540);  // ...and clicks it
  f.up(3050, 960, 540);
  f.move(5000, 980, 560);
  f.move(5100, 1700, 100);  // a glitch...
  f.move(5200, 985, 565);   // ...straight back
  f.move(5300, 990, 570);
  f.move(7000, 400, 400);  // leaves for good
  f.move(7100, 410, 410);
  const LoadedRecording rec = load(f);
  Style style = plain_style();
  style.cursor.remove_shake_threshold = 250;
  ASSERT_EQ(style.cursor.remove_shake_threshold, Style{}.cursor.remove_shake_threshold);
  const Scene sc = scene_of(rec, {Slice::source(0, 10000)}, {}, style);

  std::vector<std::pair<long, long>> kept;
  for (const TimedPoint& s : sc.pointer.samples) kept.emplace_back(std::lround(s.x), std::lround(s.y));
  // The first place twice: the take's own note, then where the video's
  // start has the pointer.
  const std::vector<std::pair<long, long>> want{{200, 300}, {200, 300}, {960, 540}, {960, 540}, {960, 540},
                                                {980, 560}, {985, 565}, {990, 570}, {400, 400}, {410, 410}};
  EXPECT_EQ(kept, want);

  for (double t : {0.0, 1.0}) {
    auto p = sc.pointer_at(t);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->position.x, 200.0 / 1920, 1e-6) << t;
    EXPECT_NEAR(p->position.y, 300.0 / 1080, 1e-6) << t;
  }
}

// The video's start, and each stretch after a cut, shows the pointer where
// the recording has it at that moment, even when a click comes within the
// look-ahead: the pointer heads for the click from there.
TEST_F(SceneTest, EachStretchStartsWithThePointerWhereTheRecordingHasIt) {
  auto f = RecordingFixture::one_session(10);
  f.move(990, 200, 300);   // noted as the take starts
  f.move(1290, 960, 540);  // a quick jump to the first button...
  f.down(1300, 960, 540);  // ...clicked 0.3 s into the take
  f.up(1350, 960, 540);
  f.move(5000, 100, 900);   // where the pointer rests at the cut's far side
  f.move(5890, 1500, 200);  // then a jump to a click 0.4 s after it
  f.down(5900, 1500, 200);
  f.up(5950, 1500, 200);
  const LoadedRecording rec = load(f);
  const Scene sc = scene_of(rec, {Slice::source(0, 3000), Slice::source(4500, 8000)});
  struct Case {
    double t;
    double x, y;
  };
  for (const Case c : {Case{0, 200, 300}, Case{3.0, 100, 900}}) {
    auto p = sc.pointer_at(c.t);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->position.x, c.x / 1920, 1e-6) << c.t;
    EXPECT_NEAR(p->position.y, c.y / 1080, 1e-6) << c.t;
  }
  // On its way, and on the click when it comes.
  const auto before = sc.pointer_at(0.15), at_click = sc.pointer_at(0.3);
  ASSERT_TRUE(before && at_click);
  EXPECT_GT(before->position.x, 200.0 / 1920 + 0.01);
  EXPECT_LT(before->position.x, 960.0 / 1920 - 0.01);
  EXPECT_NEAR(at_click->position.x, 960.0 / 1920, 1e-6);

  // Where a stretch begins is no movement: a pointer hidden while idle
  // stays hidden across the cut until it moves.
  Style idle = plain_style();
  idle.cursor.hide_when_idle_ms = 1000;
  const Scene quiet = scene_of(rec, {Slice::source(0, 3000), Slice::source(4500, 8000)}, {}, idle);
  EXPECT_EQ(quiet.pointer_visibility_at(quiet.pointer_settings_at(3.1), 3.1), 0);
  EXPECT_EQ(quiet.pointer_visibility_at(quiet.pointer_settings_at(3.45), 3.45), 1);
  EXPECT_EQ(quiet.pointer_visibility_at(quiet.pointer_settings_at(0.1), 0.1), 1);
}

TEST_F(SceneTest, UnfinishedSessionCountsSegmentsAtTheConfiguredLength) {
  auto f = RecordingFixture::one_session(10);
  f.meta.sessions[0].end_process_ms.reset();
  f.meta.sessions[0].end_unix_ms.reset();
  for (int i = 0; i < 12; ++i) test::write_text(dir() / "session-0" / fmt::format("seg-{:05}.m4s", i), "x");
  test::write_text(dir() / "session-0" / "init.mp4", "x");
  EXPECT_EQ(load(f).duration_s, 12);
  LoadOptions two;
  two.segment_duration_secs = 2;
  EXPECT_EQ(load(f, two).duration_s, 24);
}

TEST_F(SceneTest, SessionGeometryOnlyWhenSessionsDiffer) {
  auto f = RecordingFixture::one_session(5);
  Session second = f.meta.sessions[0];
  second.index = 1;
  second.dir = "session-1";
  second.start_process_ms = 7000;
  second.end_process_ms = 9000;
  f.meta.sessions.push_back(second);
  EXPECT_TRUE(load(f).session_geometry.empty());
  f.meta.sessions[1].video_width = 1280;
  f.meta.sessions[1].video_height = 720;
  const LoadedRecording rec = load(f);
  ASSERT_EQ(rec.session_geometry.size(), 2u);
  EXPECT_EQ(rec.sessions[1].start, 5);

  // The second session shows its whole picture at its own size, and the cut
  // between the sessions is a jump of the pointer.
  Scene sc = scene_of(rec, {Slice::source(0, 7000)});
  EXPECT_EQ(sc.view_at_source(6).picture_size, (Vec2{1280, 720}));
  EXPECT_EQ(sc.view_at_source(1).picture_size, (Vec2{1920, 1080}));
  EXPECT_TRUE(times::contains(sc.pointer.jumps, 5.0));
}

// A session whose pictures hold the pointer (a desktop that sends it only
// drawn in) gets no second pointer drawn over it, wherever the edit places
// its stretches; the other sessions keep theirs and the clicks keep their
// effects.
TEST_F(SceneTest, NoPointerIsDrawnOverPicturesThatHoldOne) {
  auto f = RecordingFixture::one_session(5);
  Session second = f.meta.sessions[0];
  second.index = 1;
  second.dir = "session-1";
  second.start_process_ms = 7000;
  second.end_process_ms = 12000;
  second.pointer_in_pictures = true;
  f.meta.sessions.push_back(second);
  for (double ms = 1000; ms < 12000; ms += 250) f.move(ms, 100 + ms / 100, 100);
  f.down(9000, 500, 500);
  f.up(9050, 500, 500);
  const LoadedRecording rec = load(f);
  ASSERT_EQ(rec.sessions.size(), 2u);
  EXPECT_FALSE(rec.sessions[0].pointer_in_pictures);
  EXPECT_TRUE(rec.sessions[1].pointer_in_pictures);

  // The second session (source 5..10 s) played first, then a hold of one of
  // its pictures, then the first session.
  Slice hold;
  hold.source_start_ms = 8000;
  hold.source_end_ms = 8000;
  hold.slide = SlideRef{1, 1000, true};
  Style style = plain_style();
  style.cursor.click_style = ClickStyle::Ring;
  style.cursor.click_effect_ms = 1000;
  Scene sc = scene_of(rec, {Slice::source(6000, 10000), hold, Slice::source(0, 5000)}, {}, style);
  struct Case {
    double t;
    bool drawn;
  };
  for (const Case c : {Case{0.5, false}, Case{3.9, false}, Case{4.5, false}, Case{5.5, true}, Case{9.5, true}}) {
    auto p = sc.pointer_at(c.t);
    ASSERT_TRUE(p) << c.t;
    EXPECT_EQ(p->opacity > 0.5, c.drawn) << c.t;
  }
  // The click at source 7 s (output 1 s) still shows its effect.
  EXPECT_FALSE(sc.pointer_at(1.2)->clicks.empty());
  // The same recording without the mark draws its pointer there.
  f.meta.sessions[1].pointer_in_pictures = false;
  const LoadedRecording plain = load(f);
  EXPECT_GT(scene_of(plain, {Slice::source(6000, 10000)}, {}, style).pointer_at(0.5)->opacity, 0.5);
}

TEST_F(SceneTest, MissingMetadataIsAnErrorNamingTheFile) {
  auto r = LoadedRecording::load(dir());
  ASSERT_FALSE(r);
  EXPECT_NE(test::error_text(r).find("metadata.json"), std::string::npos);
  RecordingFixture f;
  f.write(dir());
  EXPECT_NE(test::error_text(LoadedRecording::load(dir())).find("has no recorded sessions"), std::string::npos);
}

// Opening a recording clears what writers killed mid-save left in it: the
// metadata's and cursors' temporaries and those of the cursor pictures. A
// running writer's stay, and so does everything else.
TEST_F(SceneTest, OpeningARecordingClearsWhatKilledWritersLeft) {
  RecordingFixture::one_session(2).write(dir());
  const std::string dead = std::to_string(test::dead_pid()), self = std::to_string(::getpid());
  const std::vector<std::filesystem::path> left = {dir() / (".metadata.json.tmp-" + dead + "-3"),
                                                   dir() / (".cursors.json.tmp-" + dead + "-1"),
                                                   dir() / "cursors" / (".ab12.png.tmp-" + dead + "-2")};
  const std::vector<std::filesystem::path> kept = {dir() / (".metadata.json.tmp-" + self + "-4"),
                                                   dir() / "cursors" / "ab12.png"};
  for (const auto& p : left) test::write_text(p, "torn");
  for (const auto& p : kept) test::write_text(p, "kept");
  ASSERT_TRUE(LoadedRecording::load(dir()));
  for (const auto& p : left) EXPECT_FALSE(std::filesystem::exists(p)) << p;
  for (const auto& p : kept) EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

TEST_F(SceneTest, SourceTimeEasesSpeedChangesOnContinuousFootage) {
  const LoadedRecording rec = load(RecordingFixture::one_session(60));
  Slice a = Slice::source(0, 10000);
  Slice b = Slice::source(10000, 15000);
  b.time_scale = 2;  // 5 s of source over 10 s of output
  Scene sc = scene_of(rec, {a, b});
  EXPECT_DOUBLE_EQ(sc.source_time_at(5), 5);
  EXPECT_NEAR(sc.source_time_at(9.8), 9.8, 1e-9);
  EXPECT_NEAR(sc.source_time_at(10.2), 10.1, 1e-9);
  EXPECT_NEAR(sc.source_time_at(12), 11, 1e-9);
  // Continuous and monotonic through the ease.
  double last = sc.source_time_at(9.79);
  for (double t = 9.791; t < 10.21; t += 0.001) {
    const double s = sc.source_time_at(t);
    EXPECT_GE(s, last);
    EXPECT_LT(s - last, 0.0011);
    last = s;
  }
  // A transition or a gap in source means no easing.
  b.transition = Transition{};
  EXPECT_NEAR(scene_of(rec, {a, b}).source_time_at(10.1), 10.05, 1e-9);
  Slice gap = Slice::source(10001, 15000);
  gap.time_scale = 2;
  EXPECT_NEAR(scene_of(rec, {a, gap}).source_time_at(9.9), 9.9, 1e-9);
  // A slide shows the end of the source before it.
  Slice slide;
  slide.slide = SlideRef{7, 3000, false};
  Scene with_slide = scene_of(rec, {a, slide});
  EXPECT_NEAR(with_slide.source_time_at(11), 9.999, 1e-9);
  EXPECT_EQ(scene_of(rec, {}).source_time_at(1), 0);
}

TEST_F(SceneTest, CameraTimeRunsOnThroughAHold) {
  const LoadedRecording rec = load(RecordingFixture::one_session(60));
  Slice hold;
  hold.source_start_ms = 30000;
  hold.source_end_ms = 30000;
  hold.slide = SlideRef{9, 5000, true};
  Scene sc = scene_of(rec, {Slice::source(0, 30000), hold});
  EXPECT_NEAR(sc.camera_time_at(32), 32, 1e-9);
}

TEST_F(SceneTest, PointerHeadsForUpcomingClickAndFollowsDragsExactly) {
  auto f = RecordingFixture::one_session(20);
  f.move(1000, 100, 100);
  f.move(3000, 100, 100);
  f.down(3150, 800, 500);  // press 150 ms after the last move
  f.move(3300, 900, 600);
  f.move(3400, 1000, 700);
  f.up(3600, 1000, 700);
  const LoadedRecording rec = load(f);
  Scene sc = scene_of(rec, {Slice::source(0, 20000)});

  auto at = [&](double t) {
    auto p = sc.pointer_at(t);
    EXPECT_TRUE(p);
    return p ? *p : PointerState{};
  };
  // Before the press the pointer already moves toward it (lookahead 500 ms).
  const PointerState before = at(2.1);
  EXPECT_GT(before.position.x, 100.0 / 1920 + 0.01);
  // While the button is held the pointer is exactly on the recorded path.
  const PointerState drag = at(2.35);
  EXPECT_NEAR(drag.position.x, 900.0 / 1920, 1e-12);
  EXPECT_NEAR(drag.position.y, 600.0 / 1080, 1e-12);
  EXPECT_TRUE(drag.clicked);
  EXPECT_NEAR(drag.since_click, 0.2, 1e-9);
  EXPECT_LT(drag.scale, 1.0);
  // Stateless: the same time gives the same answer.
  const PointerState again = at(2.1);
  EXPECT_EQ(again.position, before.position);
  EXPECT_EQ(again.rotation, before.rotation);
}

TEST_F(SceneTest, PointerClickEffectsHidingAndMorph) {
  auto f = RecordingFixture::one_session(30);
  f.move(1000, 10, 10);
  for (int i = 0; i < 4; ++i) {
    f.down(2000 + i * 100, 500, 500, i == 1 ? MouseButton::Right : MouseButton::Left, i == 2 ? 2 : 1);
    f.up(2050 + i * 100, 500, 500);
  }
  f.cursor(1000, "arrow");
  f.cursor(5000, "hand");
  f.cursor(5100, "hand");
  f.key(8000, "a");
  f.key(8200, "b");
  f.key(8400, "c");
  f.move(10000, 20, 20);
  const LoadedRecording rec = load(f);
  Style style = plain_style();
  style.cursor.click_style = ClickStyle::Ring;
  style.cursor.click_effect_ms = 1000;
  style.cursor.hide_while_typing = true;
  style.cursor.hide_after_keystrokes = 3;
  style.cursor.hide_window_ms = 1800;
  Slice hidden = Slice::source(20000, 30000);
  hidden.hide_cursor = true;
  Scene sc = scene_of(rec, {Slice::source(0, 20000), hidden}, {}, style);

  // Four presses within the effect length: the newest three are reported.
  auto p = sc.pointer_at(1.3);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->clicks.size(), 3u);
  EXPECT_NEAR(p->clicks[0].progress, 0.0, 1e-9);
  EXPECT_TRUE(p->clicks[1].multi);
  EXPECT_TRUE(p->clicks[2].secondary);
  EXPECT_FALSE(sc.pointer_at(3)->clicks.size());

  // Shape morph from arrow to hand over 0.16 s; the repeated id does not restart it.
  auto m = sc.pointer_at(4.08);
  EXPECT_EQ(m->shape, "hand");
  EXPECT_EQ(m->previous_shape, "arrow");
  EXPECT_GT(m->morph, 0.5);
  EXPECT_LT(m->morph, 1);
  EXPECT_NEAR(sc.pointer_at(4.12)->morph, 1 - 0.25 * 0.25 * 0.25, 1e-9);
  EXPECT_EQ(sc.pointer_at(4.17)->morph, 1);
  EXPECT_FALSE(sc.pointer_at(4.17)->previous_shape);

  // Three keys within the window hide the pointer until it moves again.
  EXPECT_EQ(sc.pointer_visibility_at(style.cursor, 7.5), 0);
  EXPECT_LT(sc.pointer_at(8.5)->opacity, 0.01);
  EXPECT_EQ(sc.pointer_visibility_at(style.cursor, 9.1), 1);
  // Inside a hidden slice the pointer is gone at once.
  EXPECT_EQ(sc.pointer_at(21)->opacity, 0);

  Style idle = plain_style();
  idle.cursor.hide_when_idle_ms = 2000;
  Scene quiet = scene_of(rec, {Slice::source(0, 20000)}, {}, idle);
  EXPECT_EQ(quiet.pointer_visibility_at(idle.cursor, 8.9), 0);
  EXPECT_EQ(quiet.pointer_visibility_at(idle.cursor, 9.1), 1);
}

TEST_F(SceneTest, TimelineMapsPointerFactsAndCuts) {
  auto f = RecordingFixture::one_session(30);
  f.move(1000, 10, 10);
  f.down(6000, 500, 500);  // source 5 s: cut away below
  f.cursor(6500, "hand");  // source 5.5 s: cut away, shows at the next slice
  f.down(12000, 600, 600);
  const LoadedRecording rec = load(f);
  Slice dotted = Slice::source(10000, 20000);
  dotted.cursor_style = SliceCursorStyle::Dot;
  Slice slide;
  slide.slide = SlideRef{3, 2000, false};
  Scene sc = scene_of(rec, {Slice::source(0, 4000), slide, dotted});
  ASSERT_EQ(sc.pointer.presses.size(), 1u);
  EXPECT_DOUBLE_EQ(sc.pointer.presses[0].t, 4 + 2 + 1);
  ASSERT_EQ(sc.pointer.shapes.size(), 1u);
  EXPECT_DOUBLE_EQ(sc.pointer.shapes[0].t, 6);
  // The slide makes a jump at its own start and at the start of the slice after it.
  EXPECT_TRUE(times::contains(sc.pointer.jumps, 4));
  EXPECT_TRUE(times::contains(sc.pointer.jumps, 6));
  ASSERT_EQ(sc.pointer.style_spans.size(), 1u);
  EXPECT_EQ(sc.pointer.style_spans[0].theme, CursorTheme::Dot);
  EXPECT_EQ(sc.pointer_settings_at(7).theme, CursorTheme::Dot);
  EXPECT_EQ(sc.duration_s, 16);

  // Two contiguous slices at different speeds make no jump.
  Slice fast = Slice::source(4000, 8000);
  fast.time_scale = 0.5;
  Scene joined = scene_of(rec, {Slice::source(0, 4000), fast});
  EXPECT_EQ(joined.pointer.jumps, std::vector<double>{0});
}

TEST_F(SceneTest, ZoomTrackFromItems) {
  auto f = RecordingFixture::one_session(30);
  f.move(1000, 100, 100);
  f.down(3000, 960, 540);
  f.move(4000, 1500, 900);
  f.down(9000, 480, 270);
  const LoadedRecording rec = load(f);
  auto zoom = [](double a, double b, double level, ZoomMode mode = ZoomAuto{}) {
    ZoomItem z;
    z.source_start_ms = a;
    z.source_end_ms = b;
    z.level = level;
    z.mode = mode;
    return z;
  };
  Slice slide;
  slide.slide = SlideRef{5, 1000, false};
  const std::vector<Slice> cut{Slice::source(0, 5000), slide, Slice::source(6000, 30000)};
  Scene sc = scene_of(rec, cut,
                      {zoom(0, 10000, 2), zoom(0, 1000, 1.0), zoom(0, 1000, 1.000000001), zoom(0, 1000, 1.0000001),
                       zoom(6000, 7000, 3, ZoomManual{{0.25, 0.75}}), zoom(0, 9000, 2, ZoomFollowMouse{})});
  // The first item is split in two by the slide; levels at or below 1.000000001 give nothing.
  EXPECT_EQ(sc.zoom_track.size(), 2u + 1 + 1 + 2);
  for (std::size_t i = 1; i < sc.zoom_track.size(); ++i) {
    EXPECT_LE(sc.zoom_track[i - 1].start, sc.zoom_track[i].start);
  }
  const ZoomSegment* first = nullptr;
  const ZoomSegment* manual = nullptr;
  for (const ZoomSegment& z : sc.zoom_track) {
    if (z.level == 2 && z.start == 0 && !first && z.end == 5) first = &z;
    if (z.fixed) manual = &z;
  }
  ASSERT_TRUE(first);
  ASSERT_EQ(first->clicks.size(), 1u);
  EXPECT_NEAR(first->clicks[0].x, 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(first->clicks[0].t, 2);
  ASSERT_TRUE(manual);
  EXPECT_EQ(manual->target, (Vec2{0.25, 0.75}));
  EXPECT_TRUE(manual->path.empty());
}

TEST_F(SceneTest, DefaultProjectZoomsAtClicks) {
  auto f = RecordingFixture::one_session(30);
  f.down(11000, 960, 540);  // source 10 s
  f.down(12000, 960, 540);
  const LoadedRecording rec = load(f);
  ZoomSettings z;
  Project p = compositor::project_for_recording(rec, {z});
  ASSERT_EQ(p.zooms.size(), 1u);
  EXPECT_NEAR(p.zooms[0].source_start_ms, 9700, 1e-6);
  EXPECT_NEAR(p.zooms[0].source_end_ms, 13500, 1e-6);
  ASSERT_EQ(p.slices.size(), 1u);
  z.auto_zoom = false;
  EXPECT_TRUE(compositor::project_for_recording(rec, {z}).zooms.empty());
}

// Every module makes a recording's project the same way: the default look's
// zooms unless the caller's look says otherwise, none when the person turned
// automatic zooms off whatever the look says, the recording's folder stored
// whole.
TEST_F(SceneTest, AProjectFromARecordingTakesOnlyWhatItsCallerChooses) {
  auto f = RecordingFixture::one_session(30);
  f.down(11000, 960, 540);
  const LoadedRecording rec = load(f);
  const Project plain = compositor::project_for_recording(rec);
  EXPECT_EQ(plain.zooms.size(), compositor::project_for_recording(rec, {Style::defaults().zoom}).zooms.size());
  EXPECT_EQ(plain.zooms.size(), 1u);
  EXPECT_TRUE(plain.recording.is_absolute()) << plain.recording;
  EXPECT_EQ(plain.recording, std::filesystem::absolute(rec.folder));
  compositor::NewProjectChoices no_auto_zooms(ZoomSettings{});
  no_auto_zooms.auto_zooms = false;
  const Project off = compositor::project_for_recording(rec, no_auto_zooms);
  EXPECT_TRUE(off.zooms.empty());
  EXPECT_EQ(off.slices.size(), plain.slices.size());
}

TEST_F(SceneTest, CameraLayoutsSnapToCuts) {
  auto f = RecordingFixture::one_session(30);
  f.meta.sessions[0].camera = CameraTrackInfo{"session-0/camera", 1280, 720, 0, 0, 0};
  const LoadedRecording rec = load(f);
  Project p;
  p.slices = {Slice::source(0, 10000), Slice::source(12000, 30000)};
  LayoutItem a{1, 12300, 20000, CameraLayout::Fullscreen, false};   // starts 0.3 s after the cut at 10 s
  LayoutItem b{2, 25000, 25040, CameraLayout::SideBySide, false};  // too short
  LayoutItem c{3, 0, 5000, CameraLayout::Bubble, true};            // disabled
  p.camera_layouts = {a, b, c};
  ConstructionInputs in;
  in.recording = &rec;
  in.project = &p;
  Scene sc = Scene::from_project(in, Style{});
  ASSERT_TRUE(sc.camera);
  ASSERT_EQ(sc.camera->layout_spans.size(), 1u);
  EXPECT_DOUBLE_EQ(sc.camera->layout_spans[0].start, 10);
  EXPECT_EQ(sc.camera_layout_at(11), CameraLayout::Fullscreen);
  EXPECT_EQ(sc.camera_layout_at(1), Style{}.camera.default_layout);

  // Without a camera the layouts are ignored.
  const LoadedRecording plain = load(RecordingFixture::one_session(30));
  in.recording = &plain;
  EXPECT_FALSE(Scene::from_project(in, Style{}).camera);
}

TEST_F(SceneTest, MasksMagnifiersAndKeysOnTheOutputTimeline) {
  Mask m;
  m.id = 4;
  m.source_start_ms = 0;
  m.source_end_ms = 10000;
  m.more_rects.count = 2;
  m.rect.x = std::nan("");
  Mask off = m;
  off.disabled = true;
  MagnifierItem big{1, 0, 1000, 40, 0, false};
  MagnifierItem odd{2, 0, 1000, 2, std::nan(""), false};
  std::vector<KeyPress> keys{{"a", 4500, 0, {}}, {"b", 7000, 0, {}}};
  // A slide between the two pieces keeps their output ranges apart (pieces
  // that touch on the output timeline are one range).
  Slice slide;
  slide.slide = SlideRef{8, 1000, false};
  const std::vector<Slice> cut{Slice::source(0, 4000), slide, Slice::source(5000, 10000)};
  PlacedMasks out = Scene::place_masks(std::vector<Mask>{m, off}, std::vector<MagnifierItem>{big, odd}, keys, cut);
  ASSERT_EQ(out.masks.size(), 6u);
  EXPECT_EQ(out.masks[0].rect_index, 0u);
  EXPECT_EQ(out.masks[2].rect_index, 2u);
  EXPECT_EQ(out.masks[3].start, 5);
  EXPECT_TRUE(std::isfinite(out.masks[0].rect.x));
  ASSERT_EQ(out.magnifiers.size(), 2u);
  EXPECT_EQ(out.magnifiers[0].magnification, 16);
  EXPECT_EQ(out.magnifiers[0].radius, 0.02);
  EXPECT_EQ(out.magnifiers[1].radius, 0.15);
  ASSERT_EQ(out.key_presses.size(), 1u);
  EXPECT_DOUBLE_EQ(out.key_presses[0].t, 7);
  EXPECT_EQ(scene::audio_track_settings(std::vector<AudioTrackSettings>{{"system", 0.5, true, TrackPreset::Voice},
                                                                         {"music", 1, false, TrackPreset::None}})
                .size(),
            1u);
}

TEST_F(SceneTest, DeviceTurnsAnimateAQuarterTurn) {
  auto f = RecordingFixture::one_session(20);
  f.meta.sessions[0].video_width = 1179;
  f.meta.sessions[0].video_height = 2556;
  ExternalDeviceInfo device;
  device.name = "Phone";
  device.kind = DeviceKind::IPhone;
  device.orientation_file = "orientation.ndjson";
  f.meta.external_device = device;
  f.write(dir());
  auto line = [](double ms, const char* o, int rotation) {
    return fmt::format(
        "{{\"processMs\":{},\"unixMs\":0,\"session\":0,\"orientation\":\"{}\",\"rotation\":{},\"width\":1,"
        "\"height\":1}}\n",
        ms, o, rotation);
  };
  // Portrait from the start (3 ms in counts as 0), landscape at 5 s, back at 10 s.
  test::write_text(dir() / "orientation.ndjson",
                   line(1003, "portrait", 0) + line(6000, "landscape", 90) + line(11000, "portrait", 0));
  auto rec = LoadedRecording::load(dir());
  PV_ASSERT_OK(rec);
  ASSERT_EQ(rec->orientation.size(), 3u);
  EXPECT_EQ(rec->orientation[0].time, 0);
  EXPECT_EQ(rec->orientation[1].animation, TurnAnimation::Clockwise);
  EXPECT_EQ(rec->orientation[2].animation, TurnAnimation::CounterClockwise);
  EXPECT_EQ(rec->orientation[2].turns, 0);

  Scene sc = scene_of(*rec, {Slice::source(0, 20000)});
  EXPECT_EQ(sc.style.device.frame, DeviceFrame::Phone);
  const double q = std::numbers::pi / 4;
  EXPECT_NEAR(sc.orientation_at(4.7).angle, 0, 1e-9);
  EXPECT_EQ(sc.orientation_at(4.99).quarters, 0);
  EXPECT_NEAR(sc.orientation_at(4.9999).angle, q, 1e-3);
  EXPECT_EQ(sc.orientation_at(5).quarters, 1);
  EXPECT_NEAR(sc.orientation_at(5).angle, -q, 1e-9);
  EXPECT_NEAR(sc.orientation_at(5.3).angle, 0, 1e-9);
  // A quarter turn swaps the fitted picture's sides.
  EXPECT_GT(sc.screen_fit_at(7).screen_size.x, sc.screen_fit_at(7).screen_size.y);
  EXPECT_LT(sc.screen_fit_at(2).screen_size.x, sc.screen_fit_at(2).screen_size.y);
  EXPECT_EQ(sc.content_size_at(7), (Vec2{2556, 1179}));
  EXPECT_EQ(sc.content_size_at(2), (Vec2{1179, 2556}));

  // A turn whose moment is cut away switches without animation.
  Scene cut = scene_of(*rec, {Slice::source(0, 4000), Slice::source(6000, 20000)});
  EXPECT_EQ(cut.orientation_at(4.1).angle, 0);
  EXPECT_EQ(cut.orientation_at(4.1).quarters, 1);
  // Without a device: all zero.
  const LoadedRecording plain = load(RecordingFixture::one_session(5));
  EXPECT_EQ(scene_of(plain, {Slice::source(0, 5000)}).orientation_at(1).quarters, 0);
}

TEST_F(SceneTest, DeviceTurnsSnapToTheSessionsVideoFrames) {
  // A turn logged 5.000 s into the session moves to the first frame after
  // 4.996 s of the session's video; without a readable video it stays.
  struct Case {
    const char* name;
    std::vector<double> frames_ms;  // empty: no video; {-1}: a damaged one
    double expected;
  };
  const Case cases[] = {
      {"next frame after", {0, 4990, 5023, 5056}, 5.023},
      {"frame just before", {0, 4990, 4997, 5030}, 4.997},
      {"frames in several segments", {0, 1000, 2000, 3000, 4000, 5010, 6000}, 5.010},
      {"no video", {}, 5.0},
      {"damaged video", {-1}, 5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir());
    auto f = RecordingFixture::one_session(20);
    ExternalDeviceInfo device;
    device.name = "Phone";
    device.kind = DeviceKind::IPhone;
    device.orientation_file = "orientation.ndjson";
    f.meta.external_device = device;
    f.write(dir());
    if (c.frames_ms == std::vector<double>{-1}) {
      std::filesystem::create_directories(dir() / "session-0");
      test::write_text(dir() / "session-0" / "init.mp4", "not a video");
    } else if (!c.frames_ms.empty()) {
      test::write_session_video(dir() / "session-0", c.frames_ms, 3);
    }
    test::write_text(dir() / "orientation.ndjson",
                     "{\"processMs\":1003,\"unixMs\":0,\"session\":0,\"orientation\":\"portrait\",\"rotation\":0,"
                     "\"width\":1,\"height\":1}\n"
                     "{\"processMs\":6000,\"unixMs\":0,\"session\":0,\"orientation\":\"landscape\",\"rotation\":90,"
                     "\"width\":1,\"height\":1}\n");
    auto rec = LoadedRecording::load(dir());
    PV_ASSERT_OK(rec);
    ASSERT_EQ(rec->orientation.size(), 2u);
    EXPECT_EQ(rec->orientation[0].time, 0);
    EXPECT_NEAR(rec->orientation[1].time, c.expected, 1e-9);
  }
}

TEST_F(SceneTest, CameraFacesFromTheAnalysisCacheOnTheOutputTimeline) {
  auto f = RecordingFixture::one_session(20);
  CameraTrackInfo cam;
  cam.dir = "session-0/camera";
  cam.width = 1280;
  cam.height = 720;
  f.meta.sessions[0].camera = cam;
  f.write(dir());
  // Faces at 1 s, 5 s and 9 s of camera time in the first block's cache.
  std::vector<webcam::Face> found;
  for (double t : {1.0, 5.0, 9.0}) found.push_back({t, {0.4, 0.3}, {0.2, 0.25}, 0.9f});
  const auto cam_dir = dir() / "session-0" / "camera";
  const auto block = webcam::analysis_block_path(cam_dir, 0);
  std::filesystem::create_directories(block.parent_path());
  PV_ASSERT_OK(webcam::write_block_file(block, found, {}));

  const LoadedRecording rec = load(f);
  const auto pairs = rec.camera_pairs();
  ASSERT_EQ(pairs.size(), 1u);
  ASSERT_TRUE(pairs[0].second);
  // Every holder of one camera video shares its analysis.
  EXPECT_EQ(pairs[0].second, camera_analysis::shared(cam_dir, 20));

  // The face at 5 s is cut away; the one at 9 s shows at 7 s.
  Scene sc = scene_of(rec, {Slice::source(0, 4000), Slice::source(6000, 20000)});
  ASSERT_TRUE(sc.camera);
  ASSERT_EQ(sc.camera->faces.size(), 2u);
  EXPECT_DOUBLE_EQ(sc.camera->faces[0].t, 1);
  EXPECT_DOUBLE_EQ(sc.camera->faces[1].t, 7);
  EXPECT_EQ(sc.camera->faces[1].center, (Vec2{0.4, 0.3}));
  EXPECT_EQ(sc.camera->faces[1].size, (Vec2{0.2, 0.25}));

  // All faces in cuts: a camera track with no faces.
  Scene cut = scene_of(rec, {Slice::source(10000, 20000)});
  ASSERT_TRUE(cut.camera);
  EXPECT_TRUE(cut.camera->faces.empty());
}

TEST_F(SceneTest, CameraHidesWhileTheMicrophoneIsSilent) {
  // Six seconds: speech for 2 s, 3 s of silence, speech again; a camera.
  auto f = RecordingFixture::one_session(6);
  CameraTrackInfo cam;
  cam.dir = "session-0/camera";
  cam.width = 1280;
  cam.height = 720;
  f.meta.sessions[0].camera = cam;
  AudioTrackInfo mic;
  mic.kind = AudioKind::Microphone;
  mic.dir = "session-0/audio-mic";
  mic.sample_rate = 48000;
  mic.channels = 1;
  mic.frames = 6 * 48000;
  f.meta.sessions[0].audio_tracks = {mic};
  f.write(dir());
  std::string bytes(mic.frames * 4, '\0');
  for (std::size_t i = 0; i < mic.frames; ++i) {
    const float v = (i < 2 * 48000 || i >= 5 * 48000) ? (i % 2 ? 0.5f : -0.5f) : 0.0f;
    std::memcpy(&bytes[4 * i], &v, 4);
  }
  std::filesystem::create_directories(dir() / mic.dir);
  test::write_text(dir() / mic.dir / audio_chunk_file_name(0), bytes);
  test::ScopedEnv cache("PALVORO_CACHE_DIR", (dir() / "cache").string());

  const LoadedRecording rec = load(f);
  const auto levels = rec.levels();
  ASSERT_TRUE(levels);
  ASSERT_EQ(levels->size(), 600u);
  EXPECT_NEAR((*levels)[50], 0.5, 1e-3);
  EXPECT_NEAR((*levels)[300], 0, 1e-6);
  // Every copy of the recording shares the one measured track.
  EXPECT_EQ(LoadedRecording(rec).levels(), levels);

  Style style = plain_style();
  style.camera.hide_during_silence_ms = 1000;
  style.audio.silence.margin_ms = 100;
  // The first second is cut: the silence shows from 1 s to 4 s, less the
  // margin at each end.
  Scene sc = scene_of(rec, {Slice::source(1000, 6000)}, {}, style);
  ASSERT_TRUE(sc.camera);
  ASSERT_EQ(sc.camera->hide_spans.size(), 1u);
  EXPECT_NEAR(sc.camera->hide_spans[0].start, 1.1, 0.02);
  EXPECT_NEAR(sc.camera->hide_spans[0].end, 3.9, 0.02);
  // A longer minimum than the silence: no hiding; no setting: no hiding.
  style.camera.hide_during_silence_ms = 3500;
  EXPECT_TRUE(scene_of(rec, {Slice::source(0, 6000)}, {}, style).camera->hide_spans.empty());
  style.camera.hide_during_silence_ms.reset();
  EXPECT_TRUE(scene_of(rec, {Slice::source(0, 6000)}, {}, style).camera->hide_spans.empty());
}

TEST_F(SceneTest, NoMicrophoneNoLevelTrack) {
  const LoadedRecording rec = load(RecordingFixture::one_session(3));
  EXPECT_FALSE(rec.levels());
  EXPECT_FALSE(LoadedRecording{}.levels());
}

TEST_F(SceneTest, ThreadsAskingOneSceneGetTheSameAnswers) {
  auto f = RecordingFixture::one_session(20);
  for (int i = 0; i < 200; ++i) f.move(1000 + i * 90, (i * 37) % 1900, (i * 53) % 1000);
  for (int i = 0; i < 10; ++i) f.down(1500 + i * 1700, 400 + i * 100, 300);
  const LoadedRecording rec = load(f);
  const Scene sc = scene_of(rec, {Slice::source(0, 8000), Slice::source(9000, 20000)});
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) times.push_back(i * 0.0937);
  auto run = [&](std::vector<Vec2>& out) {
    for (double t : times) {
      auto p = sc.pointer_at(t);
      out.push_back(p ? p->position : Vec2{-1, -1});
    }
  };
  std::vector<Vec2> alone;
  run(alone);
  std::vector<std::vector<Vec2>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&run, &r] { run(r); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, alone);
}

TEST_F(SceneTest, BadInputStillBuildsAndAnswersFiniteValues) {
  auto f = RecordingFixture::one_session(20);
  f.move(2000, 1e300, -1e300);
  f.move(2500, std::nan(""), 5);
  f.down(3000, 1e12, 1e12);
  f.move(std::numeric_limits<double>::max(), 1, 1);
  f.move(4000, 100, 100);
  f.write(dir());
  // A damaged line in the middle of the events file is passed over.
  std::string events = test::read_text(dir() / "events.ndjson");
  test::write_text(dir() / "events.ndjson", "{\"type\":\"mouseMove\",\"x\":\n" + events + "garbage\n");
  test::write_text(dir() / "elements.ndjson", "not json\n");
  auto loaded = LoadedRecording::load(dir());
  PV_ASSERT_OK(loaded);

  Project p;
  const double nan = std::nan("");
  Slice weird = Slice::source(0, 20000);
  Slice broken = Slice::source(nan, 5000);
  broken.time_scale = nan;
  p.slices = {weird, broken};
  ZoomItem z;
  z.source_start_ms = nan;
  z.source_end_ms = 1e308;
  z.level = 3;
  p.zooms = {z};
  Style style;
  style.fps = 0;
  style.padding = static_cast<float>(nan);
  style.cursor.click_lookahead_ms = nan;
  ConstructionInputs in;
  in.recording = &*loaded;
  in.project = &p;
  Scene sc = Scene::from_project(in, style);
  for (double t : {-5.0, 0.0, 1.0, 2.7, 3.5, 19.99, 1e9, nan, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(std::isfinite(sc.source_time_at(t)));
    EXPECT_TRUE(std::isfinite(sc.camera_time_at(t)) || std::isnan(t) || std::isinf(t));
    const ScreenFit fit = sc.screen_fit_at(t);
    EXPECT_TRUE(std::isfinite(fit.screen_size.x) && std::isfinite(fit.screen_center.y));
    if (auto ptr = sc.pointer_at(t)) {
      EXPECT_TRUE(std::isfinite(ptr->position.x) && std::isfinite(ptr->position.y));
      EXPECT_TRUE(std::isfinite(ptr->scale) && std::isfinite(ptr->rotation) && std::isfinite(ptr->speed));
      for (const ClickEffect& c : ptr->clicks) EXPECT_TRUE(std::isfinite(c.position.x));
    }
  }
  // A recording with no readable events still gives a scene, just no pointer.
  test::write_text(dir() / "events.ndjson", "");
  auto empty = LoadedRecording::load(dir());
  PV_ASSERT_OK(empty);
  in.recording = &*empty;
  EXPECT_FALSE(Scene::from_project(in, Style{}).pointer_at(1));
}

}  // namespace
}  // namespace palvoro
