#include "compositor/src/export/recorded_markers.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/testing/scene_fixture.h"

namespace palvoro::markers {
namespace {

// One 10 s session starting at process ms 1000, placed at source 5 s.
class RecordedMarkers : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::RecordingFixture::one_session(10).write(dir());
    project.recording = dir();
    project.next_zoom_id = 7;
  }
  Project project;
  const std::vector<SessionPlacement> placements = {{5, 10}};
};

TEST_F(RecordedMarkers, ImportsOnceAtTheirSourceTime) {
  MarkerLog log;
  log.markers = {{"a", 0, 3000, "Intro"}, {"b", 0, 11000, std::nullopt}, {"early", 0, 999, "x"}, {"gone", 0, 4000, "y"}};
  PV_ASSERT_OK(MarkerLog::write(dir(), log));
  // "gone" was removed by the person and stays removed.
  project.markers = {Marker{3, 1, "", MarkerOrigin::Removed, "gone"}};
  auto list = import_recorded(project, placements);
  PV_ASSERT_OK(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[1], (Marker{7, 7000, "Intro", MarkerOrigin::Recorded, "a"}));
  // Dropped exactly at the session's end: kept.
  EXPECT_EQ((*list)[2], (Marker{8, 15000, "", MarkerOrigin::Recorded, "b"}));
  EXPECT_EQ(project.next_zoom_id, 9u);
  project.markers = *list;
  auto again = import_recorded(project, placements);
  PV_ASSERT_OK(again);
  EXPECT_EQ(*again, *list);
  EXPECT_EQ(project.next_zoom_id, 9u);
}

TEST_F(RecordedMarkers, MissingAndDamagedFiles) {
  // No markers.json: the project's markers, normalised.
  project.markers = {Marker{2, 50, "", MarkerOrigin::User, std::nullopt}, Marker{1, -5, "", MarkerOrigin::User, std::nullopt}};
  auto list = import_recorded(project, placements);
  PV_ASSERT_OK(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, 1u);
  EXPECT_EQ((*list)[0].source_ms, 0);
  // A damaged markers.json or metadata.json is an error, the project untouched.
  test::write_text(dir() / "markers.json", "{");
  const auto before = project;
  const auto bad = test::error_text(import_recorded(project, placements));
  EXPECT_NE(bad.find("markers.json"), std::string::npos) << bad;
  std::filesystem::remove(dir() / "markers.json");
  test::write_text(dir() / "metadata.json", "[");
  EXPECT_FALSE(import_recorded(project, placements));
  EXPECT_EQ(project, before);
}

}  // namespace
}  // namespace palvoro::markers
