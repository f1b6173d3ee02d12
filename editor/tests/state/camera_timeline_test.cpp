// Where the camera shows along the video, what a layout picked at the
// playhead applies to, and the camera edits behind the Camera tab.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "editor/src/state/edits/camera_edits.h"
#include "editor/src/sidebar/camera_tab.h"
#include "editor/src/state/camera_timeline.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "editor/src/camera/camera_scope.h"

namespace palvoro {
namespace {

using test::EditFixture;
using Kind = camera_scope::Scope::Kind;

// A take with one piece that plays its file from the beginning at speed 1. `start` is recording
// time, or time within the slide when `slide` is given: 500 on a slide that begins at 10 s in the
// video shows at 10.5 s.
CameraTake take_over(std::uint64_t id, double start, double len, std::optional<std::uint64_t> slide = {}) {
  CameraTake t;
  t.id = id;
  t.folder = "take-" + std::to_string(id);
  t.file_ms = 60000;
  t.pieces = {CameraPiece{start, 0, len, 1.0, slide}};
  return t;
}

SlideItem slide_of(std::uint64_t id, SlideStartKind kind) { return SlideItem::new_default(kind, id); }

Slice slide_slice(std::uint64_t id, double len) {
  Slice s;
  s.slide = SlideRef{id, len, false};
  return s;
}

// A set, so that a comparison ignores the order in which the items are stored.
std::set<std::uint64_t> ids_of(const std::vector<LayoutItem>& items) {
  std::set<std::uint64_t> out;
  for (const auto& i : items) out.insert(i.id);
  return out;
}

class CameraTimeline : public EditFixture {};

TEST_F(CameraTimeline, ChangesMergeNearbyMomentsAndStretchesHoldTheirTime) {
  open(test::project_with(60000));
  auto list = camera_timeline::changes(s);
  ASSERT_EQ(list.size(), 1u);
  // Without layout items there is still one change, at 0, carrying the style's default layout and
  // no item id. Code that walks the list can count on a first entry.
  EXPECT_EQ(list[0], (camera_timeline::Change{0, s.style.camera.default_layout, std::nullopt}));
  EXPECT_TRUE(camera_timeline::stretch_at(s, 30000).whole);
  EXPECT_EQ(camera_timeline::stretch_at(s, 30000).end, 60000);

  // Two items starting 0.6 ms apart: one change, the later one's layout.
  s.project.camera_layouts = {{1, 10000, 20000, CameraLayout::SideBySide, false},
                              {2, 10000.6, 20000, CameraLayout::Fullscreen, false}};
  list = camera_timeline::changes(s);
  // The three are the default from 0, the merged change, and the return to the default at 20 s
  // where both items end. The merged one keeps the earlier moment, 10000, but takes layout and id
  // from the item that starts later.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].at_ms, 10000);
  EXPECT_EQ(list[1].layout, CameraLayout::Fullscreen);
  EXPECT_EQ(list[1].item, 2u);
  // 9999.6 is 0.4 ms before the change and already belongs to the stretch after it. 9999 is a full
  // millisecond before and still belongs to the one starting at 0.
  const auto at = camera_timeline::stretch_at(s, 9999.6);
  EXPECT_EQ(at.start, 10000) << "within half a millisecond of a change";
  EXPECT_EQ(at.end, 20000);
  EXPECT_FALSE(at.whole);
  EXPECT_EQ(camera_timeline::stretch_at(s, 9999).start, 0);
}

TEST_F(CameraTimeline, ASlideCutsTheStripOnlyWhereItShowsOtherwise) {
  // 20 s of recording, a 5 s slide, 35 s more.
  Project p = test::project_with(55000, {Slice::source(0, 20000), slide_slice(7, 5000), Slice::source(20000, 55000)});
  p.slides = {slide_of(7, SlideStartKind::Points)};
  open(p);
  auto runs = camera_timeline::shown_stretches(s);
  // The slide shows the same layout as the recording on both sides of it, so the three parts join
  // into one run of 60 s.
  ASSERT_EQ(runs.size(), 1u) << "a points slide follows the video";
  EXPECT_EQ(runs[0], (camera_timeline::Shown{0, 60000, s.style.camera.default_layout}));
  // Only the slide's kind changes. The slice refers to the slide by id 7, so the timeline stays as
  // it was and just the layout on those 5 s differs.
  s.project.slides = {slide_of(7, SlideStartKind::Title)};
  runs = camera_timeline::shown_stretches(s);
  ASSERT_EQ(runs.size(), 3u) << "a title slide shows you full screen";
  EXPECT_EQ(runs[1], (camera_timeline::Shown{20000, 25000, CameraLayout::Fullscreen}));
}

TEST_F(CameraTimeline, SourcesAndTakeLayouts) {
  Project p = test::project_with(20000, {Slice::source(0, 10000), slide_slice(7, 4000), Slice::source(10000, 20000)});
  p.slides = {slide_of(7, SlideStartKind::EndCard)};
  // The slide pushes later recording time back by 4 s: take 4 at 12 s of the recording shows at 16
  // s of the video. Take 5 counts from the slide's start, 10 s, and shows from 10.5 s.
  p.camera_takes = {take_over(3, 2000, 3000), take_over(4, 12000, 2000), take_over(5, 500, 2000, 7)};
  p.camera_layouts = {{1, 1980, 5030, CameraLayout::SideBySide, false},
                      {2, 12000, 14000, CameraLayout::Cutout, true}};
  open(p);
  s.recording.cameras = {CameraSource{}};
  const auto src = camera_timeline::sources(s);
  // The recording's own camera comes first and spans the whole video, slide included. The takes
  // follow in project order and not by time, which is why the one at 10.5 s is last.
  ASSERT_EQ(src.size(), 4u);
  EXPECT_EQ(src[0], (camera_timeline::Source{0, 24000, camera_timeline::Source::Recording}));
  EXPECT_EQ(src[1], (camera_timeline::Source{2000, 5000, camera_timeline::Source::Take}));
  EXPECT_EQ(src[2], (camera_timeline::Source{16000, 18000, camera_timeline::Source::Take}));
  EXPECT_EQ(src[3], (camera_timeline::Source{10500, 12500, camera_timeline::Source::Take}));
  // A take's end is exclusive: it covers 4999 but no longer 5000.
  ASSERT_TRUE(camera_timeline::take_segment_at(s, 4999));
  EXPECT_EQ(camera_timeline::take_segment_at(s, 4999)->first, 3u);
  EXPECT_EQ(camera_timeline::take_segment_at(s, 5000), std::nullopt);

  struct Case {
    std::uint64_t take;
    CameraLayout layout;
    bool own;
  } cases[] = {
      {3, CameraLayout::SideBySide, true},  // an item within 50 ms at both ends
      {4, CameraLayout::Bubble, false},     // its item is switched off
      {5, CameraLayout::Fullscreen, false},  // an end slide without a camera of its own
      {99, CameraLayout::Bubble, false},
  };
  for (const Case& c : cases) {
    // `own` tells whether a layout item belongs to the take. For take 3 the item starts 20 ms
    // early and ends 30 ms late, which still counts as a match; without one, the layout shown at
    // that place is reported.
    const auto [layout, own] = camera_timeline::take_layout(s, c.take);
    EXPECT_EQ(layout, c.layout) << c.take;
    EXPECT_EQ(own, c.own) << c.take;
  }
  // The number is the take's place in the project's list, not its id: id 4 is the second take. An
  // unknown id gets the bare word.
  EXPECT_EQ(camera_timeline::take_label(s, 4), "Take 2");
  EXPECT_EQ(camera_timeline::take_label(s, 99), "Take");
}

TEST_F(CameraTimeline, TheScopeAtThePlayhead) {
  // The video runs 0–10 s recording, 10–14 s slide 7, 14–16 s slide 8, then 16–26 s recording.
  // After the slides, recording time is 6 s behind video time, so the item at 16990–19020 shows at
  // 22990–25020.
  Project p = test::project_with(20000, {Slice::source(0, 10000), slide_slice(7, 4000), slide_slice(8, 2000),
                                         Slice::source(10000, 20000)});
  p.slides = {slide_of(7, SlideStartKind::Title), slide_of(8, SlideStartKind::Points)};
  p.camera_takes = {take_over(3, 2000, 3000), take_over(4, 17000, 2000)};
  p.camera_layouts = {{1, 16990, 19020, CameraLayout::Cutout, false}};
  open(p);
  struct Case {
    double t;
    Kind kind;
    std::uint64_t id;
    double start, end;
    CameraLayout shown;
  } cases[] = {
      {1000, Kind::Stretch, 0, 0, 22990, CameraLayout::Bubble},
      {3000, Kind::Take, 3, 2000, 5000, CameraLayout::Bubble},
      {11000, Kind::Slide, 7, 10000, 14000, CameraLayout::Fullscreen},
      {15000, Kind::Slide, 8, 14000, 16000, CameraLayout::Bubble},
      // A take with its own item is the item's stretch.
      {23500, Kind::Stretch, 0, 22990, 25020, CameraLayout::Cutout},
  };
  for (const Case& c : cases) {
    const auto scope = camera_scope::scope_at(s, c.t);
    EXPECT_EQ(scope.kind, c.kind) << c.t;
    // Only takes and slides are named by `id`; a stretch names its item in `stretch.item`.
    if (c.kind != Kind::Stretch) {
      EXPECT_EQ(scope.id, c.id) << c.t;
    }
    EXPECT_NEAR(scope.start, c.start, 1e-6) << c.t;
    EXPECT_NEAR(scope.end, c.end, 1e-6) << c.t;
    // The last argument says whether the camera is on. When it is off, the answer is Hidden
    // whatever the scope.
    EXPECT_EQ(camera_scope::shown_layout(s, scope, true), c.shown) << c.t;
    EXPECT_EQ(camera_scope::shown_layout(s, scope, false), CameraLayout::Hidden) << c.t;
  }
}

TEST(CameraTabTexts, TimesAndScopeLines) {
  // Times are rounded to the nearest second, a half going up: 65400 gives 1:05 and 65500 gives
  // 1:06. The hours appear from 3600 s on, so 3725400 ms, or 3725 s, reads 1:02:05. Negative and
  // NaN times read as 0:00.
  const std::pair<double, const char*> times[] = {{65000, "1:05"},        {65400, "1:05"},  {65500, "1:06"},
                                                  {3725400, "1:02:05"},    {-20, "0:00"},    {NAN, "0:00"},
                                                  {3600000, "1:00:00"}};
  for (const auto& [ms, text] : times) EXPECT_EQ(camera_scope::scope_time(ms), text) << ms;
  camera_scope::Scope whole;
  whole.stretch.whole = true;
  whole.end = 150000;
  EXPECT_EQ(camera_scope::scope_text(whole, std::nullopt, false), "For the whole video");
  // A named source makes the text give the range even though the stretch is the whole video, since
  // the name needs a range to belong to.
  EXPECT_EQ(camera_scope::scope_text(whole, std::string("Take 2"), false), "For 0:00 – 2:30 (Take 2)");
  camera_scope::Scope take;
  take.kind = Kind::Take;
  take.start = 4500;
  take.end = 12400;
  // Both ends are rounded on their own: 4.5 s goes up to 0:05 and 12.4 s goes down to 0:12.
  EXPECT_EQ(camera_scope::scope_text(take, std::string("Take 1"), false), "For 0:05 – 0:12 (Take 1)");
  camera_scope::Scope slide;
  slide.kind = Kind::Slide;
  slide.start = 3600000;
  slide.end = 3608000;
  EXPECT_EQ(camera_scope::scope_text(slide, std::nullopt, false), "For this slide, 1:00:00 – 1:00:08");
  EXPECT_EQ(camera_scope::scope_text(slide, std::nullopt, true),
            "For this slide, 1:00:00 – 1:00:08 · you show here when you record yourself or the AI presenter speaks");
}

TEST(CameraTabTexts, SegmentsShowWhatTheCameraStores) {
  CameraStyle c;
  c.bubble_shape = BubbleShape::Circle;
  // The match has a small tolerance: 1.005 still counts as the round choice, 1.02 does not. 255
  // means that no segment is highlighted, so a value set elsewhere is not passed off as one of the
  // choices.
  c.aspect = 1.005;
  EXPECT_EQ(camera_tab::shape_segment(c), 1);
  c.aspect = 1.02;
  EXPECT_EQ(camera_tab::shape_segment(c), 255);
  c.bubble_shape = BubbleShape::RoundedRect;
  c.aspect = 16.0 / 9;
  EXPECT_EQ(camera_tab::shape_segment(c), 2);
  // Auto takes its direction from the video's width and height, so the same stored style lights
  // segment 2 for a tall video and 0 for a wide one. A fixed direction ignores the size: Vertical
  // without the flip is 3 even at 1920 by 1080.
  c.split.direction = SplitDirection::Auto;
  c.split.flip = true;
  EXPECT_EQ(camera_tab::side_segment(c, 1080, 1920), 2) << "a tall video splits top and bottom";
  EXPECT_EQ(camera_tab::side_segment(c, 1920, 1080), 0);
  c.split.direction = SplitDirection::Vertical;
  c.split.flip = false;
  EXPECT_EQ(camera_tab::side_segment(c, 1920, 1080), 3);
  // A position is matched with a tolerance as well: 0.51 still lights segment 1, while 0.7 lies
  // too far from every choice.
  c.cutout.position_x = 0.51;
  EXPECT_EQ(camera_tab::cutout_segment(c), 1);
  c.cutout.position_x = 0.7;
  EXPECT_EQ(camera_tab::cutout_segment(c), 255);
}

TEST(CameraTabTexts, TheStripSaysWhatShowsAndFromWhere) {
  using camera_timeline::Shown;
  using camera_timeline::Source;
  const std::vector<Shown> runs{{0, 10000, CameraLayout::Bubble}, {10000, 20000, CameraLayout::Hidden},
                                {20000, 30000, CameraLayout::Bubble}};
  // The sources overlap on purpose. At 22.5 s the recording, the second take and the presenter all
  // cover the moment and the take wins; at 23.5 s the take has ended and the presenter wins over
  // the recording.
  const std::vector<Source> src{{0, 30000, Source::Recording}, {11000, 14000, Source::Take},
                                {21000, 23000, Source::Take}, {22000, 24000, Source::Presenter}};
  EXPECT_EQ(camera_tab::strip_hover_text(runs, src, true, 5000), "Corner: from the recording");
  EXPECT_EQ(camera_tab::strip_hover_text(runs, src, true, 12500), "Hidden") << "under a hidden stretch";
  EXPECT_EQ(camera_tab::strip_hover_text(runs, src, true, 22500), "Corner: recorded later");
  EXPECT_EQ(camera_tab::strip_hover_text(runs, src, true, 23500), "Corner: ai presenter");
  EXPECT_EQ(camera_tab::strip_hover_text(runs, src, false, 5000), "Hidden") << "with the camera off";
}

class CameraEdits : public EditFixture {
 protected:
  // Picks a layout the way the Camera tab does and returns the label the pick left on the tab. No
  // label means that the working style has nothing to commit. Edits to layout items go straight to
  // the project instead, and messages are added to `requests`.
  std::optional<std::string> apply(const camera_scope::Scope& scope, CameraLayout layout, Style& working,
                                   std::vector<EditorEffect>& requests) {
    inspector::StyleTab tab{std::nullopt, s, working, requests, std::nullopt, false};
    camera_scope::apply_layout_choice(s, tab, scope, layout);
    return tab.label;
  }
};

TEST_F(CameraEdits, APickedLayoutGoesWhereTheScopeSays) {
  Project p = test::project_with(60000);
  open(p);
  // The pick for the whole video changes this copy and leaves the project's style alone, which is
  // why no undo step appears.
  Style working = s.style;
  std::vector<EditorEffect> requests;
  // No layout items: the whole video, which is the default layout.
  auto scope = camera_scope::scope_at(s, 1000);
  EXPECT_EQ(apply(scope, CameraLayout::Cutout, working, requests), "Camera layout");
  EXPECT_EQ(working.camera.default_layout, CameraLayout::Cutout);
  EXPECT_EQ(requests.back().title, "Cutout for the whole video");
  EXPECT_EQ(steps(), 0u) << "the look's change is the inspector's to commit";

  s.project.camera_layouts = {{1, 65000, 70000, CameraLayout::Fullscreen, false}};
  s.project.source_duration_ms = 3725400;
  s.project.slices = {Slice::source(0, 3725400)};
  s.project.camera_layouts = {{1, 65000, 3725400, CameraLayout::Fullscreen, false}};
  // The scope has to be worked out again, as the earlier one still describes the whole video. At
  // 70 s it is now item 1, from 65 s to the end.
  scope = camera_scope::scope_at(s, 70000);
  ASSERT_EQ(scope.stretch.item, 1u);
  working = s.style;
  working.camera.enabled = false;
  // One pick has two effects here: the item's layout changes in an undo step of its own, and the
  // camera is switched on in the working style. The second is what the returned label stands for.
  EXPECT_EQ(apply(scope, CameraLayout::Bubble, working, requests), "Camera layout");
  EXPECT_EQ(requests.back().title, "Corner from 1:05 to 1:02:05");
  EXPECT_TRUE(working.camera.enabled) << "a layout but Hidden shows you";
  EXPECT_EQ(head_label(), "Camera: Corner");
  EXPECT_EQ(s.project.camera_layouts[0].layout, CameraLayout::Bubble);
}

TEST_F(CameraEdits, ARefusedPickSaysSoUnlessItShowedYou) {
  // The recording played backwards: 5–10 s, then 0–5 s. The stretch from
  // 2.5 s to 7.5 s maps to no one recording range.
  open(test::project_with(10000, {Slice::source(5000, 10000), Slice::source(0, 5000)}));
  camera_scope::Scope scope;
  // In recording time this stretch is 7.5–10 s followed by 0–2.5 s. A layout item holds a single
  // start and end, so it cannot describe both pieces.
  scope.stretch = {std::nullopt, 2500, 7500, false, CameraLayout::Bubble};
  scope.start = 2500;
  scope.end = 7500;
  Style working = s.style;
  working.camera.enabled = false;
  std::vector<EditorEffect> requests;
  // Hidden does not switch the camera on, so with the stretch refused nothing has changed: there
  // is no label, and the message explains why.
  EXPECT_EQ(apply(scope, CameraLayout::Hidden, working, requests), std::nullopt);
  EXPECT_EQ(requests.back().title, "This stretch runs across moved parts: change it on the Camera row");
  // The stretch is refused again, but this layout switches the camera on. That is a change to
  // commit, so the label is set and the message reports success, with 2.5 s and 7.5 s rounded up
  // to 0:03 and 0:08.
  EXPECT_EQ(apply(scope, CameraLayout::Bubble, working, requests), "Camera layout");
  EXPECT_EQ(requests.back().title, "Corner from 0:03 to 0:08") << "switched on although the stretch was refused";
  EXPECT_EQ(steps(), 0u);
}

TEST_F(CameraEdits, SlidesAndTakesTakeTheirOwnLayoutAsOneStepEach) {
  Project p = test::project_with(30000, {Slice::source(0, 30000), slide_slice(7, 3000)});
  p.slides = {slide_of(7, SlideStartKind::Title)};
  p.camera_takes = {take_over(1, 1000, 1000), take_over(2, 4000, 1000), take_over(3, 5000, 4000),
                    take_over(4, 500, 1000, 7)};
  open(p);
  EXPECT_TRUE(camera_edits::set_camera_on_slide(s, 7, CameraLayout::Bubble));
  EXPECT_EQ(head_label(), "You on this slide");
  // Seals the step just made, so that the count taken next is a fixed mark for the two refused
  // edits.
  s.seal();
  const std::size_t before = steps();
  EXPECT_FALSE(camera_edits::set_camera_on_slide(s, 7, CameraLayout::Bubble)) << "already so";
  // No slide has id 70, so the edit returns false and adds no step, just like repeating the layout
  // a slide already has.
  EXPECT_FALSE(camera_edits::set_camera_on_slide(s, 70, CameraLayout::Bubble));
  EXPECT_EQ(steps(), before);

  EXPECT_TRUE(camera_edits::set_camera_take_layout(s, 3, CameraLayout::SideBySide));
  EXPECT_EQ(head_label(), "Take 3: Side by side");
  // The layout is read back through the timeline, which shows that the edit stored an item
  // matching the take's own span of 5–9 s.
  EXPECT_EQ(camera_timeline::take_layout(s, 3), std::make_pair(CameraLayout::SideBySide, true));
  EXPECT_FALSE(camera_edits::set_camera_take_layout(s, 99, CameraLayout::Cutout));
}

TEST_F(CameraEdits, BigAtStartAndEndAndRemovingChanges) {
  Project p = test::project_with(60000);
  p.camera_takes = {take_over(1, 1000, 6000), take_over(2, 20000, 7500)};
  // Layout items draw their ids from the same counter as zooms, so the first new item gets 40.
  p.next_zoom_id = 40;
  open(p);
  struct Case {
    std::uint64_t take;
    std::vector<std::uint64_t> ids;
    std::vector<std::pair<double, double>> spans;
  } cases[] = {{1, {40}, {{1000, 3500}}}, {2, {41, 42}, {{20000, 22500}, {25000, 27500}}}};
  for (const Case& c : cases) {
    EXPECT_EQ(camera_edits::make_take_big_at_ends(s, c.take), c.ids);
    EXPECT_EQ(head_label(), "Big at start and end");
    for (std::size_t i = 0; i < c.spans.size(); ++i) {
      // New items are appended, so the ones just made are the last `c.spans.size()` in the list.
      // For the second take these are indices 1 and 2 of three.
      const LayoutItem& item = s.project.camera_layouts[s.project.camera_layouts.size() - c.spans.size() + i];
      EXPECT_EQ(item.source_start_ms, c.spans[i].first);
      EXPECT_EQ(item.source_end_ms, c.spans[i].second);
      EXPECT_EQ(item.layout, CameraLayout::Fullscreen);
    }
    s.seal();
  }
  // Three ids were handed out from 40 on, so the next free one is 43.
  EXPECT_EQ(s.project.next_zoom_id, 43u);
  // An unknown take yields no ids instead of an error.
  EXPECT_TRUE(camera_edits::make_take_big_at_ends(s, 9).empty());
  const std::vector<std::uint64_t> gone{41, 42};
  camera_edits::remove_layout_items(s, gone);
  EXPECT_EQ(head_label(), "Not big at start and end");
  EXPECT_EQ(ids_of(s.project.camera_layouts), (std::set<std::uint64_t>{40}));
  s.seal();

  // Removing the middle of three adjoining items: the first covers its time.
  s.project.camera_layouts = {{1, 0, 5000, CameraLayout::Bubble, false},
                              {2, 5020, 9000, CameraLayout::Cutout, false},
                              {3, 9000, 12000, CameraLayout::SideBySide, false}};
  // The 2 is an item id, not an index. The 20 ms gap between 5000 and 5020 still counts as
  // adjoining, so item 1 grows to 9000, where the removed item ended and item 3 begins.
  camera_edits::remove_camera_change(s, 2);
  EXPECT_EQ(head_label(), "Remove camera change");
  ASSERT_EQ(s.project.camera_layouts.size(), 2u);
  EXPECT_EQ(s.project.camera_layouts[0].source_end_ms, 9000);
}

TEST_F(CameraEdits, AShortItemIsStretchedAndIdsStayUniqueAfterAnAgentsItems) {
  Project p = test::project_with(60000);
  // Items an agent made, with the counter left behind them.
  p.camera_layouts = {{3, 0, 20000, CameraLayout::SideBySide, false},
                      {4, 10000, 30000, CameraLayout::Cutout, false},
                      {9, 40000, 40060, CameraLayout::Cutout, false}};
  // The counter points at an id already in use, and 4 and 9 are taken as well. Handing out ids by
  // counting up from here would give duplicates.
  p.next_zoom_id = 3;
  p.camera_takes = {take_over(1, 5000, 20000)};
  open(p);
  // The stretch lasts 60 ms. Its start is kept and its end moved to 40000 + 100.
  camera_timeline::Stretch short_one{9, 40000, 40060, false, CameraLayout::Cutout};
  EXPECT_TRUE(camera_edits::set_stretch_layout(s, short_one, CameraLayout::Fullscreen));
  EXPECT_EQ(s.project.camera_layouts[2].source_end_ms, 40100) << "at least 100 ms";
  EXPECT_EQ(head_label(), "Camera: Full screen");
  s.seal();

  // The take covers 5–25 s and overlaps items 3 and 4, so giving it a layout means making room
  // among them. Whatever ids this hands out must miss 3, 4 and 9.
  ASSERT_TRUE(camera_edits::set_camera_take_layout(s, 1, CameraLayout::Bubble));
  std::set<std::uint64_t> seen;
  for (const LayoutItem& i : s.project.camera_layouts) {
    EXPECT_TRUE(seen.insert(i.id).second) << "id " << i.id << " twice";
    // The counter must end up above every stored id, otherwise a later edit could hand one out
    // again.
    EXPECT_LT(i.id, s.project.next_zoom_id);
  }
  // `seen` holds the ids from before this edit, so a reused one would be found in it.
  const auto added = camera_edits::make_take_big_at_ends(s, 1);
  for (std::uint64_t id : added) EXPECT_FALSE(seen.count(id)) << id;
}

TEST_F(CameraEdits, PlacementSettersAndTheZoomAmount) {
  Project p = test::project_with(60000);
  ZoomItem a, b;
  a.id = 1;
  b.id = 2;
  p.zooms = std::vector<ZoomItem>{a, b};
  open(p);
  Style off = s.style;
  off.camera.enabled = false;
  // A free position is stored first so that the corner pick below has something to clear.
  off.camera.position = Pair64{0.3, 0.4};
  s.set_style(off, "Camera off");
  s.seal();
  // Choosing a layout also switches the camera on, since a layout picked with the camera off would
  // not be seen.
  camera_edits::choose_camera_layout(s, "Camera layout", CameraLayout::Cutout);
  EXPECT_TRUE(s.style.camera.enabled);
  EXPECT_EQ(s.style.camera.default_layout, CameraLayout::Cutout);
  EXPECT_EQ(head_label(), "Camera layout");
  s.seal();
  camera_edits::choose_camera_corner(s, "Camera corner", Corner::TopLeft);
  EXPECT_FALSE(s.style.camera.position) << "a corner drops a place of one's own";
  EXPECT_EQ(s.style.camera.corner, Corner::TopLeft);
  s.seal();

  const std::vector<std::uint64_t> one{1};
  // The amount is kept within 1 to 8: 0.5 becomes 1, 12 becomes 8, and 3.25 is stored unrounded.
  const std::pair<double, double> amounts[] = {{0.5, 1}, {12, 8}, {3.25, 3.25}};
  for (const auto& [asked, stored] : amounts) {
    camera_edits::set_zoom_scale(s, one, asked);
    EXPECT_EQ(s.project.zooms[0].level, stored) << asked;
    EXPECT_EQ(s.project.zooms[1].level, 2.0) << "not chosen";
    s.seal();
  }
  // The label shows one decimal of the last amount, 3.25, while the stored level keeps both.
  EXPECT_EQ(head_label(), "Zoom 3.2×");
  const std::size_t before = steps();
  const std::vector<std::uint64_t> none{77};
  camera_edits::set_zoom_scale(s, none, 4);
  EXPECT_EQ(steps(), before) << "no zoom named: no step";
}

TEST(LeastCrowdedCorner, KeepsTheCurrentCornerUnlessAnotherIsFreer) {
  auto at = [](double x, double y, double t) { return NormalizedClick{x, y, t}; };
  // Click times are in seconds and the ranges below in milliseconds: a click at 1 lies at 1000.
  // Positions run from 0 to 1 starting at the top left, so a small y is near the top.
  const std::vector<NormalizedClick> top_right{at(0.95, 0.05, 1), at(0.9, 0.1, 2), at(0.85, 0.2, 3)};
  const std::vector<NormalizedClick> centre{at(0.5, 0.5, 1), at(0.45, 0.55, 2)};
  const std::vector<NormalizedClick> edges{at(0.05, 0.05, 1), at(0.95, 0.95, 2)};
  struct Case {
    const char* what;
    const std::vector<NormalizedClick>& points;
    double start, end;
    Corner current, expected;
  } cases[] = {
      {"no points in range", top_right, 5000, 9000, Corner::TopRight, Corner::TopRight},
      {"crowded where it is", top_right, 0, 9000, Corner::TopRight, Corner::BottomRight},
      {"all in the centre", centre, 0, 9000, Corner::BottomLeft, Corner::BottomLeft},
      // The click at the end is left out, the one at the start counted.
      {"range ends", edges, 1000, 2000, Corner::TopLeft, Corner::BottomRight},
      {"free already", top_right, 0, 9000, Corner::BottomLeft, Corner::BottomLeft},
  };
  for (const Case& c : cases)
    EXPECT_EQ(camera_edits::least_crowded_corner(c.points, c.start, c.end, c.current), c.expected) << c.what;
}

}  // namespace
}  // namespace palvoro
