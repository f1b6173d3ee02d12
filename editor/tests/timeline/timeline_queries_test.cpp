// What the timeline asks of the edit: typing runs read from the recording's
// key presses and their badges over the clips, the camera layout in force at
// a time and over slides, the camera band's stretches and gestures, the
// camera layout menu, the narration fingerprint and the slide insertion
// marker.
#include <gtest/gtest.h>

#include "compositor/testing/scene_fixture.h"
#include "editor/src/state/slide_preview.h"
#include "editor/src/common/gui_memory.h"
#include "editor/src/timeline/camera_band.h"
#include "editor/src/timeline/clip_overlays.h"
#include "editor/src/timeline/popover_menus.h"
#include "editor/src/timeline/queries.h"
#include "editor/src/state/time_labels.h"
#include "editor/src/timeline/view.h"
#include "editor/tests/timeline/timeline_frame_fixture.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "ui-kit/testing/raster.h"
#include "editor/src/state/edits/suggestion_edits.h"

namespace palvoro::test {
namespace {

using timeline::QueryCache;

// Checks the timeline's answers at two levels. The query tests build a project and a recording by
// hand and ask the query functions directly, passing one QueryCache through several edits so that
// a stale cached answer would show. The overlay tests run whole frames with pointer input and then
// read the painted shapes, the accessibility nodes, the view's model and the project. Code that
// writes to the state directly, not through an edit, often has to raise a revision counter or call
// after_change() before asking again. In the overlay tests a project must be open and a frame
// drawn before lanes can be looked up or hit.
class TypingRuns : public EditFixture {
 protected:
  // A 20 s recording: a steady burst of 12 keys, a burst too short to
  // offer, and a long burst split in two by a click.
  void SetUp() override {
    // Key and pointer times are written 1000 ms later than the recording times the queries report:
    // the first key, written at 3000, is reported at 2000.
    RecordingFixture rec = RecordingFixture::one_session(20);
    for (int i = 0; i < 12; ++i) rec.key(1000 + 2000 + i * 200, "a");
    for (int i = 0; i < 5; ++i) rec.key(1000 + 7000 + i * 200, "b");
    // These 16 keys run from 11000 to 14000 ms of recording time. The click at 12500 falls between
    // the keys at 12400 and 12600, which leaves two halves of 8 keys, neither of which is offered.
    for (int i = 0; i < 16; ++i) rec.key(1000 + 11000 + i * 200, "c");
    rec.down(1000 + 12500, 100, 100);
    rec.up(1000 + 12550, 100, 100);
    const auto folder = dir_.path() / "rec";
    rec.write(folder);
    auto loaded = LoadedRecording::load(folder);
    ASSERT_TRUE(loaded) << loaded.error().to_string();
    // 12 + 5 + 16 keys. This guards the later checks: a run that is not offered must have been
    // turned down by the rule, not lost in loading.
    ASSERT_EQ(loaded->keys.size(), 33u);
    Project p = Project::create(folder, 20000, {});
    s = EditorState::make(std::move(p), std::move(*loaded), Style::defaults(), dir_.path() / "demo.palvoro");
    // The state reads its clock from the fixture's `now`, so time passes in a test just when the
    // test changes it.
    s.clock_source = [this] { return now; };
  }
  // Shared by the calls within a test, so a query has to notice a dismissal, an undo or a speed
  // change despite what it has stored here.
  QueryCache cache;
};

TEST_F(TypingRuns, OneSteadyBurstIsOfferedUntilDismissedOrSpedUp) {
  const auto runs = timeline::typing_runs(s, cache);
  ASSERT_EQ(runs.size(), 1u) << "a short burst and a burst a click splits are not typing runs";
  // The key is made from the first and last key press: 2000 and 2000 + 11 × 200 = 4200. The run
  // itself is wider, beginning 150 ms before the first press and ending 300 ms after the last.
  EXPECT_EQ(runs[0].key, "typing-2000-4200");
  EXPECT_DOUBLE_EQ(runs[0].source_start_ms, 1850);
  EXPECT_DOUBLE_EQ(runs[0].source_end_ms, 4500);
  EXPECT_EQ(runs[0].keys, 12u);
  EXPECT_DOUBLE_EQ(runs[0].speed, 3);

  // Its badge lies at the same place on an uncut timeline.
  const auto badges = timeline::typing_badges(s, cache);
  ASSERT_EQ(badges.size(), 1u);
  EXPECT_DOUBLE_EQ(badges[0].start_ms, 1850);
  EXPECT_DOUBLE_EQ(badges[0].end_ms, 4500);
  EXPECT_EQ(timeline::typing_badge_tooltip(badges[0]), "12 keystrokes over 2.6s \xE2\x80\x94 click to speed this typing up");

  // Dismissing is an undoable edit, so undo brings the offer back. The speed-up below depends on
  // that.
  edits::dismiss_suggestion(s, runs[0].key);
  EXPECT_TRUE(timeline::typing_runs(s, cache).empty()) << "dismissed";
  ASSERT_TRUE(s.undo());
  ASSERT_EQ(timeline::typing_runs(s, cache).size(), 1u);

  // The speed applied is 4, not the offered 3: a run counts as sped up whatever speed was chosen.
  ASSERT_TRUE(edits::speed_up_typing(s, runs[0], 4));
  EXPECT_TRUE(timeline::typing_runs(s, cache).empty()) << "a run already sped up is not offered again";
}

TEST(TypingBadgeTexts, LabelAndPositionTexts) {
  EXPECT_EQ(timeline::typing_badge_label(2), "Typing \xC2\xB7 2\xC3\x97");
  EXPECT_EQ(timeline::typing_badge_label(1.5), "Typing \xC2\xB7 1.5\xC3\x97");
  struct Case {
    float x;
    const char* text;
  };
  // An x of 10 lies exactly on the left edge and still counts as in view, while 5 is off to the
  // left and 500 off to the right.
  for (const Case& c : {Case{50, "Insert at 0:12.40"}, Case{5, "\xE2\x86\x90 0:12.40 \xC2\xB7 offscreen"},
                        Case{500, "0:12.40 \xC2\xB7 offscreen \xE2\x86\x92"}, Case{10, "Insert at 0:12.40"}})
    EXPECT_EQ(timeline::insertion_position_text(12400, c.x, 10, 400), c.text) << c.x;
}

// A recording of 10 s, a title slide (7) without a camera of its own and a
// points slide (8) in the corner, with camera takes over the first 1.5 s
// of the title and the first 1 s of the points slide.
Project slides_with_presenter() {
  // On the edit's timeline the recording fills 0–10000, slide 7 10000–13000 and slide 8
  // 13000–16000. The presenter is therefore on at 10000–11500 and 13000–14000, the times the
  // checks expect.
  Project p = project_with(10000);
  SlideItem title, points;
  title.id = 7;
  title.template_ = SlideTemplate::Title;
  points.id = 8;
  points.template_ = SlideTemplate::Points;
  points.camera = CameraLayout::Bubble;
  p.slides = {title, points};
  for (std::uint64_t id : {7, 8}) {
    Slice card;
    card.slide = SlideRef{id, 3000, false};
    p.slices.push_back(card);
  }
  LayoutItem cutout;
  cutout.id = 3;
  cutout.source_start_ms = 2000;
  cutout.source_end_ms = 4000;
  cutout.layout = CameraLayout::Cutout;
  p.camera_layouts = {cutout};
  CameraTake take;
  take.id = 1;
  take.folder = "take-1";
  // The last value of a piece is the id of the slide it plays over, with 1500 ms on slide 7 and
  // 1000 ms on slide 8.
  take.pieces = {CameraPiece{0, 0, 1500, 1, 7}, CameraPiece{0, 1500, 1000, 1, 8}};
  p.camera_takes = {take};
  return p;
}

class CameraLayoutQueries : public EditFixture {};

TEST_F(CameraLayoutQueries, TheLayoutInForceOnSlidesAndOverTheRecording) {
  open(slides_with_presenter());
  // No slide and no layout item in this project uses this layout, so an answer of SideBySide
  // proves that the query fell back to the style's default.
  s.style.camera.default_layout = CameraLayout::SideBySide;
  QueryCache cache;
  struct Case {
    double t;
    CameraLayout layout;
    const char* why;
  };
  // The recording is uncut, so up to 10000 the edit's time equals the recording's and 3000 falls
  // inside the cutout item at 2000–4000. On slides the presenter decides first: outside a camera
  // piece the answer is Hidden, even where the slide names its own layout.
  for (const Case& c : {Case{3000, CameraLayout::Cutout, "a layout item holds the recording time"},
                        Case{6000, CameraLayout::SideBySide, "the look's default elsewhere"},
                        Case{10500, CameraLayout::Fullscreen, "a title slide while the presenter is on"},
                        Case{12000, CameraLayout::Hidden, "a slide while no presenter is on"},
                        Case{13500, CameraLayout::Bubble, "the slide's own layout"},
                        Case{15000, CameraLayout::Hidden, "the slide's own layout, presenter gone"},
                        Case{1e9, CameraLayout::SideBySide, "past the end"}})
    EXPECT_EQ(timeline::camera_layout_at_time(s, cache, c.t), c.layout) << c.why;

  using Span = timeline::PresenterLayoutSpan;
  // Lists just the stretches where the presenter is seen. The segments checked next cover each
  // slide from end to end, filling the rest with a no-camera stretch.
  EXPECT_EQ(timeline::presenter_layout_spans(s, cache),
            (std::vector<Span>{{10000, 11500, CameraLayout::Fullscreen}, {13000, 14000, CameraLayout::Bubble}}));
  using Seg = timeline::blocks::SlideCameraSegment;
  EXPECT_EQ(timeline::blocks::slide_camera_segments(s, cache),
            (std::vector<Seg>{{10000, 11500, "Full screen \xC2\xB7 this slide"},
                              {11500, 13000, "No camera on this slide"},
                              {13000, 14000, "Corner \xC2\xB7 this slide"},
                              {14000, 16000, "No camera on this slide"}}));

  // Without any presenter every slide says so whole.
  s.project.camera_takes.clear();
  // The takes were cleared directly on the project, so the revision is raised by hand. The cache
  // already holds answers for the project with takes.
  ++s.edit_revision;
  EXPECT_EQ(timeline::blocks::slide_camera_segments(s, cache),
            (std::vector<Seg>{{10000, 13000, "No camera on this slide"}, {13000, 16000, "No camera on this slide"}}));
}

TEST(CameraBandSegments, FreeStretchesSplitAtSlides) {
  using Seg = timeline::blocks::BandSegment;
  using timeline::blocks::band_segments;
  using Slides = std::vector<timeline::blocks::SlideCameraSegment>;
  // A segment holds its start, its end, whether it is a slide and, for a slide, its index in the
  // slide list. Free stretches carry index 0.
  EXPECT_EQ(band_segments({}, 1000, {}), (std::vector<Seg>{{0, 1000, false, 0}}));
  // Overlapping changes leave nothing between them; one inside another
  // does not move the cursor back.
  EXPECT_EQ(band_segments({{500, 700}, {100, 400}, {300, 600}, {450, 500}}, 1000, {}),
            (std::vector<Seg>{{0, 100, false, 0}, {700, 1000, false, 0}}));
  // The free stretch after the change ends at 800, where the first slide begins. The two slides
  // touch but stay separate segments, with indices 0 and 1.
  const Slides slides{{800, 900, "a"}, {900, 1000, "b"}};
  EXPECT_EQ(band_segments({{100, 400}}, 1000, slides),
            (std::vector<Seg>{{0, 100, false, 0}, {400, 800, false, 0}, {800, 900, true, 0}, {900, 1000, true, 1}}));
  EXPECT_EQ(band_segments({{std::nan(""), 400}}, 1000, {}), (std::vector<Seg>{{0, 1000, false, 0}})) << "a NaN change covers nothing";
}

class RestartQueries : public EditFixture {};

TEST_F(RestartQueries, ALineSaidTwiceIsOfferedUntilDismissed) {
  open(project_with(20000));
  Transcript t;
  t.language = "en";
  // A line said twice.
  double at = 1000;
  // The first line's words start at 1800, 2050 and so on up to 3550, and the second line starts at
  // 4600, 850 ms after the first one ends. The lines differ in one word, \"your\" against \"the\",
  // so the match has to tolerate small differences.
  for (const char* line : {"this is the settings page for your account", "this is the settings page for the account"}) {
    at += 800;
    for (std::string_view rest = line; !rest.empty();) {
      // For the last word find() returns npos, which min() turns into the length of the rest. The
      // whole rest is then taken and the loop ends on an empty view.
      const std::size_t sp = std::min(rest.find(' '), rest.size());
      t.words.push_back(spoken_word(std::string(rest.substr(0, sp)).c_str(), at, at + 200));
      at += 250;
      rest = sp < rest.size() ? rest.substr(sp + 1) : std::string_view{};
    }
  }
  s.transcript = t;
  // The transcript was assigned directly, so its own counter is raised to mark the change.
  ++s.transcript_revision;
  s.recording.session_ranges = {SessionRange{1, 0, 20000}};
  QueryCache cache;
  const std::vector<Restart> plain = timeline::restarts(s, cache);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(plain[0].kind, RestartKind::RepeatedLine);
  EXPECT_FALSE(plain[0].marked);
  // The lookup returns an optional: the equal restart for a known key, and nothing for an unknown
  // one.
  EXPECT_EQ(timeline::restart_by_key(s, cache, plain[0].key), plain[0]);
  EXPECT_FALSE(timeline::restart_by_key(s, cache, "restart-none"));

  // Dismissed, it is no longer offered.
  s.project.dismissed_suggestions = {plain[0].key};
  // No revision was raised for the dismissal and the cache is the same, so dismissed keys must be
  // honoured even when nothing else has changed.
  EXPECT_TRUE(timeline::restarts(s, cache).empty());
}

class TimelineOverlays : public TimelineFrameFixture {
 protected:
  // Looks the project up on each call instead of keeping a reference, because tests open it after
  // the fixture is built. Calling it before open_project() would dereference nothing.
  EditorState& s() { return *editor.project; }
  timeline::TimelineView& v() { return *editor.timeline; }
  // Returns the lane's body as the view last laid it out, so a frame must have run since the lanes
  // changed. A missing lane records a failure and gives an empty rectangle, letting the test run
  // on.
  ui_kit::Rect row(std::string_view id) {
    for (const auto& r : v().rows)
      if (r.id == id) return r.body;
    ADD_FAILURE() << "no lane " << id;
    return {};
  }
  // Rests the pointer on the start, presses there, moves in six even steps and releases at the
  // end. The sixth step already lands on b, so the release adds no movement. The last frame lets
  // the result of the release be drawn.
  void drag(ui_kit::Vec2 a, ui_kit::Vec2 b) {
    frame(at(a, false));
    frame(at(a, true));
    for (int i = 1; i <= 6; ++i) frame(at({a.x + (b.x - a.x) * i / 6, a.y + (b.y - a.y) * i / 6}, true));
    frame(at(b, false));
    frame(at(b, false));
  }
  // Compares the whole text of a shape. \"Corner\" is thus not met by a longer label that begins
  // with it, which the camera band test relies on.
  bool painted(const std::string& text) {
    for (const auto& sh : host.shapes())
      if (sh.text == text) return true;
    return false;
  }
};

TEST_F(TimelineOverlays, ATypingPillOpensTheTypingMenu) {
  open_project(20000);
  for (int i = 0; i < 12; ++i) {
    KeyPress k;
    // These keys go straight into the loaded recording and so are already in recording time,
    // without the 1000 ms added when a recording is written to disk. They give the same run key as
    // the query test.
    k.time_ms = 2000 + i * 200;
    s().recording.keys.push_back(k);
  }
  frame();
  frame();
  EXPECT_TRUE(painted("Typing \xC2\xB7 3\xC3\x97"));
  const ui_kit::Rect clips = row("clips");
  // The pill starts where the padded run does, at 1850 and not at the first key press. The point
  // is 10 px inside it and 16 px above the lane's bottom.
  const ui_kit::Vec2 pill{v().vp.x_of(1850) + 10, clips.max.y - 16};
  frame(at(pill, false));
  frame(at(pill, true));
  frame(at(pill, false));
  frame();
  ASSERT_TRUE(v().typing_menu.open);
  EXPECT_EQ(v().typing_menu.run.key, "typing-2000-4200");
  frame();
  // Saves a picture for looking at. The check is that it could be written, not what it shows.
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "timeline-typing-menu.png").string()));
}

TEST_F(TimelineOverlays, APreviewedSlideShowsWhereItWouldLand) {
  open_project(20000);
  s().set_playhead_clamped(5000);
  frame();
  ASSERT_TRUE(edits::open_slide_preview(s(), 5000, false));
  frame();
  frame();
  // Points into the host's own list of nodes, so it is read before another frame() can rebuild
  // that list.
  const ui_kit::AccessNode* marker = nullptr;
  for (const auto& n : host.access_nodes())
    if (n.label.rfind("Slide insertion preview: ", 0) == 0) marker = &n;
  ASSERT_NE(marker, nullptr);
  const auto at = edits::preview_insertion_ms(s());
  ASSERT_TRUE(at);
  const auto len = timeline::insertion_length_ms(s());
  ASSERT_TRUE(len);
  EXPECT_EQ(marker->label, "Slide insertion preview: Insert at " + timeline::format_clock_centis(*at) + "; duration " +
                               timeline::format_clock_centis(*len));
  EXPECT_GE(marker->rect.width(), 190.f);
  EXPECT_TRUE(painted("+ Title \xC2\xB7 " + timeline::format_clock_centis(*len)));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "timeline-slide-insertion.png").string()));

  // The lanes show the edit as it would be after Insert: the recording cut
  // at the slide's clip and going on after it, the playhead on the slide.
  auto shows_draft_clip = [&] {
    for (const auto& n : host.access_nodes())
      if (n.label.rfind("Slide to insert: ", 0) == 0) return true;
    return false;
  };
  // The project as it would be after Insert, built on the side. Comparing the view's slices with
  // it keeps the preview and the real insertion in agreement.
  auto placed = edits::preview_template(s());
  ASSERT_TRUE(placed);
  EXPECT_EQ(v().model.slices, placed->slices);
  // The slide at 5000 cuts the single recording clip in two: recording, slide, recording. The
  // total grows by the slide's length.
  EXPECT_EQ(v().model.slices.size(), 3u);
  EXPECT_NEAR(v().model.total_ms, 20000 + *len, 1);
  EXPECT_TRUE(shows_draft_clip());
  EXPECT_EQ(v().playhead_ms, edits::slide_draft_shown_ms(s()).value());
  // Only shown: a click on the recording after the slide selects nothing.
  const ui_kit::Rect clips = row("clips");
  const ui_kit::Vec2 later{v().vp.x_of(5000 + *len + 3000), clips.center().y};
  // The local variable `at` hides the fixture's at(), hence `this->`.
  frame(this->at(later, false));
  frame(this->at(later, true));
  frame(this->at(later, false));
  frame();
  EXPECT_EQ(s().selected.kind, SelectionKind::None);
  // The project still has its one uncut slice, because the preview lives beside it in the state
  // and not in its slices.
  EXPECT_EQ(s().project.slices.size(), 1u);
  // A new place for the slide, which changes nothing in the project, moves
  // it on the lanes.
  s().slide_preview->location = InsertionLocation::AtEnd;
  frame();
  frame();
  placed = edits::preview_template(s());
  ASSERT_TRUE(placed);
  EXPECT_EQ(v().model.slices, placed->slices);
  // At the end nothing is cut: the recording stays whole as slice 0 and the slide follows as slice
  // 1.
  EXPECT_EQ(v().model.draft_index, 1u);
  EXPECT_EQ(v().model.slices.size(), 2u);

  edits::cancel_slide_preview(s());
  frame();
  frame();
  for (const auto& n : host.access_nodes()) EXPECT_NE(n.label.rfind("Slide insertion preview: ", 0), 0u);
  EXPECT_FALSE(shows_draft_clip());
  EXPECT_EQ(v().model.slices, s().project.slices);
}

class CameraBand : public TimelineOverlays {
 protected:
  // The camera is added to a project already open, so frames must run before the camera lane can
  // be found by row().
  void SetUp() override {
    TimelineOverlays::SetUp();
    open_project(10000);
    s().recording.cameras = {CameraSource{}};
    frame();
    frame();
  }
  // Works from the current viewport and lane layout, so a point should be asked for just before it
  // is used and not kept across a zoom or a layout change.
  ui_kit::Vec2 on_band(double ms) {
    const ui_kit::Rect r = row("camera");
    return {v().vp.x_of(ms), r.min.y + 13};
  }
  // The pointer leads into the project's vector, which an edit may rebuild. The tests therefore
  // look the item up anew after each edit, and null means it is gone.
  const LayoutItem* item(std::uint64_t id) {
    for (const LayoutItem& l : s().project.camera_layouts)
      if (l.id == id) return &l;
    return nullptr;
  }
};

TEST_F(CameraBand, AClickPicksTheLayoutFromThereAndADragDrawsACameraChange) {
  EXPECT_TRUE(painted("Corner \xC2\xB7 Click where it should change"));
  frame(at(on_band(5000), false));
  frame(at(on_band(5000), true));
  frame(at(on_band(5000), false));
  const auto menu = gui_memory::get_camera_switch_menu(host);
  ASSERT_TRUE(menu);
  // Item 0 means that the click met a free stretch of the band and not an existing camera change.
  EXPECT_EQ(menu->layout_item, 0u);
  // The time is read back from a pointer position in pixels, so it is compared with some slack.
  EXPECT_NEAR(menu->time_ms, 5000, 20);
  EXPECT_NEAR(s().playhead_ms, 5000, 20);
  // Clears the menu so that the one found after the drag can only have been opened by the drag.
  gui_memory::remove_camera_switch_menu(host);

  const std::size_t steps = s().journal.entries.size();
  drag(on_band(2000), on_band(4000));
  ASSERT_EQ(s().project.camera_layouts.size(), 1u);
  // A copy, because the following edits move the item in the project while its id and first values
  // are still needed.
  const LayoutItem made = s().project.camera_layouts[0];
  EXPECT_EQ(made.layout, CameraLayout::SideBySide);
  EXPECT_NEAR(made.source_start_ms, 2000, 20);
  EXPECT_NEAR(made.source_end_ms, 4000, 20);
  // The six moves of the drag make a single undo step.
  EXPECT_EQ(s().journal.entries.size(), steps + 1);
  EXPECT_EQ(*s().journal.head_label(), "Add camera layout");
  const auto opened = gui_memory::get_camera_switch_menu(host);
  ASSERT_TRUE(opened) << "the new camera change's layout is picked next";
  EXPECT_EQ(opened->layout_item, made.id);
  gui_memory::remove_camera_switch_menu(host);
  frame();
  EXPECT_TRUE(painted("Corner")) << "the stretches beside it say the default layout alone";

  // Moved by its body: one step.
  drag(on_band(3000), on_band(5000));
  ASSERT_NE(item(made.id), nullptr);
  EXPECT_NEAR(item(made.id)->source_start_ms, 4000, 40);
  EXPECT_EQ(*s().journal.head_label(), "Move camera layout");
  EXPECT_EQ(s().journal.entries.size(), steps + 2);

  // The lane's menu adds a 2 s change at the playhead.
  s().set_playhead_clamped(8500);
  // 7000 is a free stretch, clear of the change now at 4000–6000. The new change starts at the
  // playhead's 8500, not at the clicked place, and its 2 s would reach 10500, past the 10000 ms
  // end.
  open_menu(on_band(7000));
  press("Add camera change at playhead");
  ASSERT_EQ(s().project.camera_layouts.size(), 2u);
  EXPECT_NEAR(s().project.camera_layouts[1].source_start_ms, 8500, 1);
  EXPECT_NEAR(s().project.camera_layouts[1].source_end_ms, 10000, 1) << "cut at the end of the video";
}

TEST_F(CameraBand, TheMenuSetsTheLayoutAndSwitchesItOff) {
  LayoutItem l;
  l.id = 9;
  l.source_start_ms = 2000;
  l.source_end_ms = 5000;
  l.layout = CameraLayout::SideBySide;
  s().project.camera_layouts = {l};
  // The list was replaced without an edit function, so the state is told of the change before the
  // frames draw it.
  s().after_change();
  frame();
  frame();
  open_menu(on_band(3500));
  // Opening the menu on a change also selects it.
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::CameraLayout, 9}));
  for (const char* r : {"Hidden", "Corner", "Side by side", "Cutout", "Full screen", "Disabled", "Split at playhead", "Delete"})
    EXPECT_NE(node(r), nullptr) << r;
  EXPECT_EQ(node("Tidy up"), nullptr) << "a 3 s change is not brief";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "timeline-camera-menu.png").string()));
  ASSERT_NE(node("Side by side"), nullptr);
  EXPECT_TRUE(node("Side by side")->checked);
  press("Corner");
  EXPECT_EQ(item(9)->layout, CameraLayout::Bubble);
  EXPECT_EQ(*s().journal.head_label(), "Camera layout");
  // The change's panel shows layout cards too; the menu's own entry is gone.
  EXPECT_EQ(node("Disabled"), nullptr) << "the menu closed";

  open_menu(on_band(3500));
  press("Disabled");
  EXPECT_TRUE(item(9)->disabled);
  EXPECT_EQ(*s().journal.head_label(), "Disable camera layout");

  // A brief change offers the tidy-up.
  s().project.camera_layouts[0].source_end_ms = 2800;
  s().project.camera_layouts[0].disabled = false;
  s().after_change();
  frame();
  open_menu(on_band(2400));
  EXPECT_NE(node("Tidy up"), nullptr);
  // Resting the pointer on the brief change says why it is marked.
  ui_kit::FrameInput escape = at(on_band(7000), false);
  escape.keys = {ui_kit::KeyPress{ui_kit::Key::Escape}};
  frame(escape);
  frame(at(on_band(7000), false));
  frame(at(on_band(7000), false));
  auto warned = [&] {
    for (const auto& sh : host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && sh.text.starts_with("Shows for under 1.5 s")) return true;
    return false;
  };
  EXPECT_FALSE(warned());
  bool shown = false;
  // The tooltip appears after the pointer has rested for a while, so frames are run until it
  // shows, at most 120 of them.
  for (int i = 0; i < 120 && !shown; ++i) {
    frame(at(on_band(2400), false));
    shown = warned();
  }
  EXPECT_TRUE(shown) << "the brief change's tooltip";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "timeline-camera-brief.png").string()));
}

}  // namespace
}  // namespace palvoro::test
