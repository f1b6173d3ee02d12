// The camera legend's entries: the sources in their order, then "Hidden"
// unless every part of the video shows the camera.

#include <gtest/gtest.h>

#include "editor/src/cells/camera_legend.h"

namespace palvoro::camera_legend {
namespace {

TEST(CameraLegend, SourcesInTheirOrderThenHiddenUnlessEverythingShows) {
  const ui_kit::Color grey = ui_kit::Color::rgb(0x777777);
  using K = SourceKind;
  struct Case {
    const char* name;
    std::vector<K> kinds;
    bool shown;
    std::vector<VisibilitySpan> spans;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"shown without spans", {K::Presenter, K::Recording}, true, {}, {"AI presenter", "From the recording"}},
      {"all spans visible", {K::RecordedLater}, true, {{0, 10, true}, {10, 20, true}}, {"Recorded later"}},
      {"one span hidden", {K::Recording}, true, {{0, 10, true}, {10, 20, false}}, {"From the recording", "Hidden"}},
      {"camera off", {}, false, {}, {"Hidden"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> labels;
    for (const auto& e : entries(c.kinds, c.shown, c.spans, grey)) labels.push_back(e.label);
    EXPECT_EQ(labels, c.labels);
  }
  const auto e = entries(std::vector<K>{K::RecordedLater}, false, {}, grey);
  EXPECT_EQ(e[0].color, ui_kit::Color::rgb(0x8F86F2));
  EXPECT_EQ(e[1].color, grey);
}

}  // namespace
}  // namespace palvoro::camera_legend
