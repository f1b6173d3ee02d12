/*
 * Checks the records that hold one project list, or the style, before and after an edit. Building
 * a record prepares the new value the way the project stores it, and is_unchanged then compares it
 * with the stored one, so an edit that prepares to the same value makes no undo step. The same
 * record can then be applied to the project and restored, in turn and repeatedly.
 */
#include "project/src/change.h"

#include <gtest/gtest.h>

#include <cmath>

namespace palvoro {
namespace {

// Two zoom spans are needed because a test below swaps the zooms, and the marker gives the project
// a list that other changes must leave alone.
Project base() {
  Project p = Project::create("/r", 60000, std::vector<std::pair<double, double>>{{1000, 3000}, {5000, 8000}});
  Marker m;
  m.id = 1;
  m.source_ms = 100;
  p.markers.push_back(m);
  return p;
}

// The anchor decides the stored order, so tests pass voiceovers out of order by anchor.
VoiceoverTake voice(std::uint64_t id, double anchor) {
  VoiceoverTake v;
  v.id = id;
  v.anchor_source_ms = anchor;
  v.file = "v.wav";
  return v;
}

TEST(ProjectChange, UnchangedListsMakeNoUndoStep) {
  Project p = base();
  p.voiceovers = {voice(1, 100), voice(2, 500)};
  EXPECT_TRUE(ProjectChange::slices(p, p.slices).is_unchanged());
  // Stored prepared: a reordered voiceover list sorts back to the stored one.
  EXPECT_TRUE(ProjectChange::voiceovers(p, {voice(2, 500), voice(1, 100)}).is_unchanged());
  // Zooms are normalised first: reversed ends come back as the stored item.
  std::vector<ZoomItem> zooms = p.zooms;
  std::swap(zooms[0].source_start_ms, zooms[0].source_end_ms);
  std::swap(zooms[0], zooms[1]);
  EXPECT_TRUE(ProjectChange::zooms(p, zooms).is_unchanged());
  // A reordered list that is stored as given is a change.
  std::vector<std::string> keys = {"b", "a"};
  p.dismissed_suggestions = {"a", "b"};
  EXPECT_FALSE(ProjectChange::dismissed_suggestions(p, keys).is_unchanged());
  // A NaN is never equal to itself.
  std::vector<Slice> slices = p.slices;
  p.slices[0].volume = NAN;
  slices[0].volume = NAN;
  EXPECT_FALSE(ProjectChange::slices(p, slices).is_unchanged());
  // -0 equals +0.
  p.slices[0].volume = 0.0;
  slices[0].volume = -0.0;
  EXPECT_TRUE(ProjectChange::slices(p, slices).is_unchanged());
}

TEST(ProjectChange, ListsArePreparedTheWayTheyAreKept) {
  Project p = base();
  Marker a, b, c;
  a.id = 7;
  a.source_ms = -250;
  b.id = 3;
  b.source_ms = 900;
  c.id = 2;
  c.source_ms = 900;
  auto markers = ProjectChange::markers(p, {b, a, c});
  // Ids are chosen against the time order: 7 comes first because its -250 is raised to 0, ahead of
  // the two markers at 900.
  markers.apply(p);
  ASSERT_EQ(p.markers.size(), 3u);
  EXPECT_EQ(p.markers[0].id, 7u);
  EXPECT_EQ(p.markers[0].source_ms, 0);  // below 0 is stored as 0
  EXPECT_EQ(p.markers[1].id, 2u);        // equal times ordered by id
  EXPECT_EQ(p.markers[2].id, 3u);

  LayoutItem l1{1, 5000, 6000, CameraLayout::Bubble, false}, l2{2, 100, 200, CameraLayout::Cutout, false},
      l3{3, 5000, 5500, CameraLayout::Hidden, false};
  ProjectChange::camera_layouts(p, {l1, l2, l3}).apply(p);
  EXPECT_EQ(p.camera_layouts, (std::vector<LayoutItem>{l2, l1, l3}));  // stable: 1 before 3

  // Take labels are ordered by id, so 5, 2 is kept as 2, 5.
  ProjectChange::takes(p, {TakeLabel{5, "", false}, TakeLabel{2, "", false}}).apply(p);
  EXPECT_EQ(p.takes[0].id, 2u);

  NarrationClip n1, n2;
  n1.id = 1;
  n1.anchor_source_ms = 900;
  n2.id = 2;
  n2.anchor_source_ms = 100;
  // Narration goes by anchor, not by id: clip 2 at 100 comes before clip 1 at 900.
  ProjectChange::narration(p, {n1, n2}).apply(p);
  EXPECT_EQ(p.narration[0].id, 2u);

  SlideItem slide;
  slide.id = 4;
  slide.title = std::string(400, 'x');
  ProjectChange::slides(p, {slide}).apply(p);
  // A 400-character title is cut to 280 when the list is prepared.
  EXPECT_EQ(p.slides[0].title.size(), 280u);
  EXPECT_EQ(p.slides[0].id, 4u);

  CameraTake t1, t2;
  t1.id = 9;
  t2.id = 1;
  ProjectChange::camera_takes(p, {t1, t2}).apply(p);
  // Camera takes are ordered by id, like the take labels.
  EXPECT_EQ(p.camera_takes[0].id, 1u);
}

TEST(ProjectChange, ApplyRestoreAndApplyAgain) {
  Project p = base();
  const Project original = p;
  const auto change = ProjectChange::voiceovers(p, {voice(1, 100)});
  // Copied out before the rounds so that the last check can tell whether applying or restoring
  // altered the record.
  const auto kept = *change.next_of<&Project::voiceovers>();
  EXPECT_EQ(change.field(), ProjectChange::Field::Voiceovers);
  // The second round shows that a restored project takes the same record again, as undo followed
  // by redo needs.
  for (int round = 0; round < 2; ++round) {
    change.apply(p);
    change.apply(p);  // twice is once
    EXPECT_EQ(p.voiceovers, kept);
    change.restore(p);
    EXPECT_EQ(p, original);
  }
  EXPECT_EQ(*change.next_of<&Project::voiceovers>(), kept);  // the record is unchanged
  // Asking for a field the record does not hold gives a null pointer, so callers must check before
  // they dereference it.
  EXPECT_EQ(change.previous_of<&Project::slices>(), nullptr);
}

TEST(ProjectChange, StyleChanges) {
  Project p = base();
  EXPECT_TRUE(ProjectChange::style(p, std::nullopt).is_unchanged());
  // An empty style object is not the same as no style, so this counts as a change.
  const auto to_empty = ProjectChange::style(p, json::Value::object());
  EXPECT_FALSE(to_empty.is_unchanged());
  p.style = json::Value::parse(R"({"a": 1, "b": [1, 2]})");
  // Key order and number form don't count, 2 equals 2.0, but the order inside an array does.
  EXPECT_TRUE(ProjectChange::style(p, json::Value::parse(R"({"b": [1, 2.0], "a": 1.0})")).is_unchanged());
  EXPECT_FALSE(ProjectChange::style(p, json::Value::parse(R"({"b": [2, 1], "a": 1})")).is_unchanged());
  const auto removal = ProjectChange::style(p, std::nullopt);
  EXPECT_FALSE(removal.is_unchanged());
  removal.apply(p);
  EXPECT_FALSE(p.style);
  // A removed style leaves no key behind in the written text, not even a null.
  EXPECT_EQ(Project::to_text(p)->find("\"style\""), std::string::npos);
  removal.restore(p);
  EXPECT_TRUE(p.style);
}

}  // namespace
}  // namespace palvoro
