// The camera legend's entries: the sources in their order, then "Hidden"
// unless every part of the video shows the camera.

#include <gtest/gtest.h>

#include "editor/src/cells/camera_legend.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/testing/script.h"

namespace palvoro::camera_legend {
namespace {

TEST(CameraLegend, SourcesInTheirOrderThenHiddenUnlessEverythingShows) {
  const ui_kit::Color grey = ui_kit::Color::rgb(0x777777);
  using K = SourceKind;
  // Two things add "Hidden" at the end: the camera being off, or at least one span that isn't
  // visible. An empty span list with the camera on counts as visible throughout, so the first case
  // has no such entry.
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
  // A camera that is off still lists its source first. The source has a fixed colour, while
  // "Hidden" takes the colour the caller passes in.
  const auto e = entries(std::vector<K>{K::RecordedLater}, false, {}, grey);
  EXPECT_EQ(e[0].color, ui_kit::Color::rgb(0x8F86F2));
  EXPECT_EQ(e[1].color, grey);
}

TEST(CameraLegend, EachEntryIsABorderedSwatchThenItsNameInOneRow) {
  ui_kit::testing::Script script;
  ui_kit::install(script.host);
  script.in.screen = {600, 100};
  // The reverse of the order in the table above: the legend follows the caller's list and doesn't
  // sort the kinds itself.
  const std::vector<SourceKind> kinds = {SourceKind::Recording, SourceKind::Presenter};
  // The second span is hidden, which brings in the third entry.
  const std::vector<VisibilitySpan> spans = {{0, 10, true}, {10, 20, false}};
  const ui_kit::Color hidden = ui_kit::Color::rgb(0x333333);
  // Filled inside the frame, because the theme is asked of the Ui being drawn, and kept for the
  // text colour checks afterwards.
  ui_kit::Palette p;
  script.frame([&](ui_kit::Ui& ui) {
    p = ui_kit::theme(ui);
    show(ui, kinds, true, spans, hidden);
  });
  const char* names[] = {"From the recording", "AI presenter", "Hidden"};
  const ui_kit::Color colours[] = {ui_kit::Color::rgb(0x8FB99C), ui_kit::Color::rgb(0xE07A5F), hidden};
  // Right edge of the previous entry's name; negative means there is none yet, so the first entry
  // skips the gap check.
  float last_end = -1;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const ui_kit::Shape* text = script.text(names[i]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font.size, 12);
    EXPECT_EQ(text->fill, p.text_secondary);
    // Its swatch: the last 10 by 10 square left of the name.
    const ui_kit::Shape* swatch = nullptr;
    for (const ui_kit::Shape* r : script.shapes(ui_kit::ShapeKind::Rect))
      if (r->fill == colours[i] && r->rect.max.x <= text->rect.min.x) swatch = r;
    ASSERT_NE(swatch, nullptr);
    EXPECT_FLOAT_EQ(swatch->rect.width(), 10);
    EXPECT_FLOAT_EQ(swatch->rect.height(), 10);
    EXPECT_EQ(swatch->rounding, 3);
    EXPECT_EQ(swatch->stroke_width, 1);
    // Centres less than 2 points apart put swatch and name on one line.
    EXPECT_LT(std::abs(swatch->rect.center().y - text->rect.center().y), 2.0f);
    if (last_end >= 0) {
      EXPECT_NEAR(swatch->rect.min.x - last_end, 12, 0.5) << "12 points between entries";
    }
    last_end = text->rect.max.x;
  }
}

}  // namespace
}  // namespace palvoro::camera_legend
