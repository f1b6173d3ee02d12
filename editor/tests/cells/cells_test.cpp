// Control cells and segmented builders: the colour conversions, the camera
// aspect and corner rules, and cells drawn headless (named by their row,
// values outside the range never written).

#include "editor/src/cells/control_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/testing/testing.h"
#include "editor/tests/cells/drawn_area.h"

namespace palvoro::test {
namespace {

TEST(SegmentedBuilders, OptionsKeepTheirCallOrderAndValues) {
  auto values = [](const SegmentedControl& c) {
    std::vector<int> out;
    for (const auto& o : c.options) out.push_back(o.value);
    return out;
  };
  auto labels = [](const SegmentedControl& c) {
    std::vector<std::string> out;
    for (const auto& o : c.options) out.push_back(o.label.value_or(""));
    return out;
  };
  // An option of value 1 added first stays before the one of value 0.
  const SegmentedControl later_first =
      segmented::option_u8(segmented::option_with_icon({}, 1, segmented::icon_glyph(0xE3D0), "Video"), 0, "Stills");
  EXPECT_EQ(values(later_first), (std::vector<int>{1, 0}));
  EXPECT_EQ(labels(later_first), (std::vector<std::string>{"Video", "Stills"}));
  // Icon-only options carry no text, only their tooltip.
  const auto corner = segmented::camera_corner();
  ASSERT_EQ(corner.options.size(), 4u);
  EXPECT_FALSE(corner.options[3].label);
  EXPECT_EQ(corner.options[3].tooltip, "Bottom right");
  EXPECT_EQ(corner.options[3].icon, segmented::icon_glyph(0xE042));

  // The click sound: "Off" is 255; a sound beyond the first three joins as a fifth.
  EXPECT_EQ(values(segmented::click_sound(std::nullopt)), (std::vector<int>{255, 0, 1, 2}));
  EXPECT_EQ(values(segmented::click_sound(1)), (std::vector<int>{255, 0, 1, 2}));
  EXPECT_EQ(labels(segmented::click_sound(5)),
            (std::vector<std::string>{"Off", "Soft", "Crisp", "Trackpad", "Mechanical"}));
  EXPECT_EQ(cells::click_sound_value(true, 5), 5);
  EXPECT_EQ(cells::click_sound_value(false, 5), 255);
}

TEST(ColourCell, ConvertsWithoutDividingByZeroAndRoundTripsOpaqueColours) {
  EXPECT_EQ(cells::to_swatch({1, 0.5f, 0, 0}), (ui_kit::Color{0, 0, 0, 0}));
  EXPECT_EQ(cells::from_swatch({0, 0, 0, 0}), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(cells::from_swatch({10, 20, 30, 0}), (std::array<float, 4>{0, 0, 0, 0}));
  // Half alpha: premultiplied on the way in, undone on the way out.
  EXPECT_EQ(cells::to_swatch({1, 1, 1, 0.5f}), (ui_kit::Color{128, 128, 128, 128}));
  const auto back = cells::from_swatch({128, 128, 128, 128});
  EXPECT_FLOAT_EQ(back[0], 1.0f);
  // NaN and values outside 0..1 are clamped.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(cells::to_swatch({nan, 2, -1, 1}), (ui_kit::Color{0, 255, 0, 255}));
  for (int v = 0; v < 256; v += 17) {
    const std::array<float, 4> c{v / 255.0f, 1 - v / 255.0f, 0.2f, 1};
    const auto round = cells::from_swatch(cells::to_swatch(c));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(round[i] * 255, std::round(c[i] * 255)) << v;
  }
}

TEST(CameraCells, AspectChoicesAndCorners) {
  EXPECT_EQ(cells::aspect_choice(1.3350), 1u);  // 4:3 within 0.005
  EXPECT_EQ(cells::aspect_choice(1.34), 6u);    // Custom
  EXPECT_NEAR(cells::aspect_after_choice(16.0 / 9.0, 6), 16.0 / 9.0 * 1.1, 1e-12);
  EXPECT_NEAR(cells::aspect_after_choice(0.8, 6), 0.88, 1e-12);
  EXPECT_NEAR(cells::aspect_after_choice(1.0, 6), 1.1, 1e-12);
  EXPECT_EQ(cells::aspect_after_choice(1.34, 6), 1.34);
  EXPECT_EQ(cells::aspect_after_choice(1.34, 4), 0.5625);
  EXPECT_EQ(cells::shown_corner(2, true), std::nullopt);
  EXPECT_EQ(cells::shown_corner(2, false), 2);
}

TEST(InspectorCells, CropWords) {
  EXPECT_EQ(cells::crop_text(Rect01{}), "Whole recording");
  EXPECT_EQ(cells::crop_text(Rect01{0.25, 0, 0.5, 1}), "50 % × 100 %");
  EXPECT_EQ(cells::crop_text(Rect01{0.9, 0, 0.5, 1}), "50 % × 100 %");  // clamped into the frame first
}

class DrawnCells : public ::testing::Test {
 protected:
  template <class F>
  void frame(F&& draw, ui_kit::FrameInput in = {}) {
    drawn.frame(draw, std::move(in));
  }
  const ui_kit::AccessNode* slider_node() {
    for (const auto& n : host.access_nodes())
      if (n.role == ui_kit::Role::Slider) return &n;
    return nullptr;
  }
  DrawnArea drawn{{{100, 20}, {700, 48}}, ui_kit::Ui::Flow::LeftToRight, {800, 200}, ui_kit::Ui::Align::Center};
  ui_kit::Host& host = drawn.host;
};

TEST_F(DrawnCells, APercentageShowsWholeNumbersAndWritesOnlyWhenMoved) {
  // A stored fraction shown as a percentage, as the shadow rows have it.
  double stored = 0.354;
  const SettingSpec opacity{"Opacity", std::nullopt,
                            SettingControl{SettingControl::Float64Slider{[&]() -> double& { return stored; }, 100, 0, 1,
                                                                         0.35, "%", std::nullopt, 0}}};
  bool changed = false;
  auto draw = [&](ui_kit::Ui& row) { changed |= cells::setting_control_cell(opacity, row, 300); };
  frame(draw);
  frame(draw);
  const auto* n = slider_node();
  ASSERT_TRUE(n);
  EXPECT_EQ(n->label, "Opacity") << "the control is named by its row";
  EXPECT_EQ(n->value, "35%");
  EXPECT_EQ(stored, 0.354);
  // Double-click returns to the reset value, in stored units.
  ui_kit::FrameInput twice;
  twice.pointer = n->rect.center();
  twice.double_click = true;
  frame(draw, twice);
  EXPECT_TRUE(changed);
  EXPECT_DOUBLE_EQ(stored, 0.35);
}

TEST_F(DrawnCells, OutOfRangeAndNaNValuesAreShownClampedAndNeverWritten) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), -5.0, 1e9}) {
    double stored = bad;
    const SettingSpec damping{"Damping", std::nullopt,
                              SettingControl{SettingControl::Float64Slider{[&]() -> double& { return stored; }, 1, 1, 150,
                                                                           60, "", std::nullopt, 0}}};
    bool changed = false;
    for (int i = 0; i < 3; ++i)
      frame([&](ui_kit::Ui& row) { changed |= cells::setting_control_cell(damping, row, 300); });
    EXPECT_FALSE(changed);
    if (std::isnan(bad)) {
      EXPECT_TRUE(std::isnan(stored));
    } else {
      EXPECT_EQ(stored, bad);
    }
    const auto* n = slider_node();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->value, bad > 100 ? "150" : "1");
  }
}

TEST_F(DrawnCells, DataDescribedCells) {
  // A choice with no labels draws an empty strip and never calls its setter.
  int set_calls = 0;
  SettingSpec empty{"Look", std::nullopt,
                    SettingControl{SettingControl::Choice{[] { return std::size_t(0); }, {}, [&](std::size_t) { ++set_calls; }}}};
  frame([&](ui_kit::Ui& row) { EXPECT_FALSE(cells::setting_control_cell(empty, row, 200)); });
  EXPECT_EQ(set_calls, 0);

  // An optional number switched on takes its default; switched off, its slider goes.
  std::optional<double> limit;
  SettingSpec optional{"Limit", std::nullopt,
                       SettingControl{SettingControl::OptionalNumber{[&]() -> std::optional<double>& { return limit; }, 40,
                                                                     0, 100, "%"}}};
  auto draw = [&](ui_kit::Ui& row) { (void)cells::setting_control_cell(optional, row, 300); };
  frame(draw);
  EXPECT_FALSE(slider_node());
  const ui_kit::AccessNode* toggle = host.find_access("Limit");
  ASSERT_TRUE(toggle);
  ui_kit::FrameInput down;
  down.pointer = toggle->rect.center();
  down.primary_down = true;
  frame(draw, down);
  ui_kit::FrameInput up;
  up.pointer = down.pointer;
  frame(draw, up);
  EXPECT_EQ(limit, 40.0);
  frame(draw);
  ASSERT_TRUE(slider_node());
  EXPECT_EQ(slider_node()->value, "40%");
}

}  // namespace
}  // namespace palvoro::test
