/*
 * Checks how a camera's stored style becomes rows of settings and how edits made through those
 * rows reach the style again. Each test fills a CameraStyle, or a plain value, passes it to a row
 * builder or conversion function and compares the labels, choices or stored fields that come back.
 * The controls inside the rows write straight into the style they were built from, so that style
 * has to outlive them. Which rows exist is decided when the builder runs, so a test builds them
 * again after changing a field that shows or hides one.
 */
#include <gtest/gtest.h>

#include "compositor/src/looks/looks.h"
#include "editor/src/cells/control_cells.h"
#include "editor/src/sidebar/camera_sections.h"
#include "editor/src/sidebar/camera_tab.h"

namespace palvoro {
namespace {

std::vector<std::string> labels(const std::vector<SettingSpec>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.label);
  return out;
}

// The segments are 0 for the original picture, 1 for blur, 2 for a solid colour, 3 for an image
// and 4 for dimming. One function maps a stored background to its segment and the other makes a
// fresh background for a segment, with no access to the current one.
TEST(CameraBackgroundRows, EachSegmentStartsFromItsOwnValue) {
  CameraBackground blurred;
  blurred.choice = CameraBackground::Blur{0.12f};
  EXPECT_EQ(camera_tab::background_segment(blurred), 1);
  // Dim and Blur both hold an amount, so a carried-over 0.12 would be easy to miss; the new Dim
  // has to hold its own 0.5.
  const auto dim = camera_tab::background_for_segment(4);
  ASSERT_TRUE(dim && dim->as<CameraBackground::Dim>());
  EXPECT_EQ(dim->as<CameraBackground::Dim>()->amount, 0.5f) << "not carried over from the blur";
  EXPECT_EQ(camera_tab::background_segment(*dim), 4);
  const auto solid = camera_tab::background_for_segment(2);
  ASSERT_TRUE(solid && solid->as<CameraBackground::Solid>());
  EXPECT_EQ(solid->as<CameraBackground::Solid>()->color, (Color{30.0f / 255, 30.0f / 255, 30.0f / 255, 1.0f}));
  EXPECT_EQ(camera_tab::background_for_segment(1)->as<CameraBackground::Blur>()->amount, 0.06f);
  EXPECT_TRUE(camera_tab::background_for_segment(0)->as<CameraBackground::Original>());
  EXPECT_FALSE(camera_tab::background_for_segment(3)) << "a picture is chosen before anything changes";
  CameraBackground image;
  image.choice = CameraBackground::Image{"/pictures/"};
  EXPECT_EQ(camera_tab::background_segment(image), 3);
  EXPECT_EQ(std::get<CameraBackground::Image>(image.choice).path.filename().string(), "")
      << "a path ending in a separator names no file";
}

TEST(CameraTabRows, SkinSwitchesAndTheLightsSideShowOnlyWhileInUse) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*set)(CameraStyle&);
    V touch, light;
  };
  const Case cases[] = {
      {"untouched", [](CameraStyle&) {}, V{"Touch up"}, V{"Fix my lighting", "Key light"}},
      {"touched up", [](CameraStyle& c) { c.touch_up.amount = 0.2f; }, V{"Touch up", "Even out skin tone", "Reduce shine"},
       V{"Fix my lighting", "Key light"}},
      // A switch turned on elsewhere keeps both in view at amount 0.
      {"shine only", [](CameraStyle& c) { c.touch_up.reduce_shine = true; },
       V{"Touch up", "Even out skin tone", "Reduce shine"}, V{"Fix my lighting", "Key light"}},
      {"key light", [](CameraStyle& c) { c.light.key = 0.4f; }, V{"Touch up"}, V{"Fix my lighting", "Key light", "From"}},
  };
  for (const Case& k : cases) {
    CameraStyle c;
    k.set(c);
    EXPECT_EQ(labels(camera_tab::touch_up_rows(c)), k.touch) << k.what;
    EXPECT_EQ(labels(camera_tab::light_rows(c)), k.light) << k.what;
  }
}

// The side row is drawn only while the key light is above zero, yet hiding it must not reset the
// side, so turning the light back up finds the old choice.
TEST(CameraTabRows, RowsWriteTheCameraAndTheSideKeepsItsValueWhenHidden) {
  CameraStyle c;
  c.light.key = 0.5f;
  c.light.key_side = KeySide::Right;
  auto rows = camera_tab::light_rows(c);
  // The control kind is a variant, and std::get throws if the row holds another kind, which fails
  // the test. The value is a reference into c, so the assignment is seen in c.light.key without a
  // separate commit.
  std::get<SettingControl::Float32Slider>(rows[1].control.kind).value() = 0.37f;
  EXPECT_FLOAT_EQ(c.light.key, 0.37f);
  EXPECT_EQ(std::get<SettingControl::Float32Slider>(rows[1].control.kind).scale, 100);
  // Index 2 exists only because the key was 0.5 when the rows were built. The reference points
  // into that vector, so the vector must stay alive and unchanged while the side is used.
  const auto& side = std::get<SettingControl::Choice>(rows[2].control.kind);
  EXPECT_EQ(side.get(), 2u);
  side.set(9);
  EXPECT_EQ(c.light.key_side, KeySide::Right) << "an index past the end is the last side";
  c.light.key = 0;
  EXPECT_EQ(camera_tab::light_rows(c).size(), 2u);
  EXPECT_EQ(c.light.key_side, KeySide::Right);
}

TEST(CameraTabRows, TheLookNoteCountsWhatDiffersFromTheClosestLook) {
  CameraStyle c;
  camera_looks::apply_look(camera_looks::CameraLook::Soft, c);
  EXPECT_EQ(camera_tab::look_note(c), "") << "a camera that is a look has no note";
  // Flipping the flag, not setting it to a fixed value, makes it differ from the look whichever
  // way the look stores it. With that single difference the note reads "Soft, 1 changed".
  c.light.fix = !c.light.fix;
  const auto [look, differ] = camera_looks::closest_look(c);
  ASSERT_EQ(look, camera_looks::CameraLook::Soft);
  EXPECT_EQ(camera_tab::look_note(c), "Soft, " + std::to_string(differ.size()) + " changed");
  EXPECT_EQ(differ.size(), 1u);
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

// Section rows wrap a SettingSpec together with an undo name, so the label is one level deeper
// than in the tab's own rows.
std::vector<std::string> row_labels(const std::vector<camera_sections::Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.spec.label);
  return out;
}

TEST(CameraSections, RowsShowOnlyWhereTheyApply) {
  using V = std::vector<std::string>;
  CameraStyle c;
  c.bubble_shape = BubbleShape::Circle;
  EXPECT_EQ(row_labels(camera_sections::corner_rows(c)), (V{"Margin", "Shadow", "When zoomed"}));
  c.bubble_shape = BubbleShape::RoundedRect;
  c.roundness = 0.3;
  const auto rows = camera_sections::corner_rows(c);
  EXPECT_EQ(row_labels(rows), (V{"Roundness", "Margin", "Shadow", "When zoomed"}));
  // Roundness comes first only for the rounded rectangle; with a circle, index 0 would be Margin.
  EXPECT_EQ(std::get<SettingControl::Float64Slider>(rows[0].spec.control.kind).value(), 0.3) << "the stored value";
  c.split.padding = false;
  c.split.corner_radius = 0.07;
  EXPECT_EQ(row_labels(camera_sections::split_rows(c)), (V{"Gap"}));
  c.split.padding = true;
  EXPECT_EQ(row_labels(camera_sections::split_rows(c)), (V{"Gap", "Corners"}));
  EXPECT_EQ(c.split.corner_radius, 0.07) << "kept while hidden";
  // Every row names its own step; the two spring rows share one, so quick
  // changes to both merge.
  const auto spring = camera_sections::spring_rows(c);
  EXPECT_EQ(spring[0].undo, "Camera spring");
  EXPECT_EQ(spring[1].undo, "Camera spring");
  SilenceSettings silence;
  // These rows are built from two objects, the camera and the silence settings, and both must live
  // as long as the rows.
  auto pauses = camera_sections::pause_rows(c, silence);
  EXPECT_EQ(row_labels(pauses), (V{"Hide after", "Quiet below", "Margins", "Window"}));
  auto& hide = std::get<SettingControl::OptionalNumber>(pauses[0].spec.control.kind);
  EXPECT_EQ(hide.default_value, 2000);
  // The control's default is separate from the stored number: the camera field gets 2000 here
  // because it is written through the control.
  hide.value() = 2000;
  EXPECT_EQ(c.hide_during_silence_ms, 2000);
  const auto groups = camera_sections::adjust_groups(c.adjust);
  // The size is asserted first because the checks below index into the groups, up to the third.
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(row_labels(groups[0].second), (V{"Exposure", "Shadows", "Highlights", "Contrast"}));
  EXPECT_EQ(std::get<SettingControl::Float32Slider>(groups[0].second[0].spec.control.kind).decimals, 1u);
  EXPECT_EQ(std::get<SettingControl::Float32Slider>(groups[2].second[0].spec.control.kind).min, 0.0f)
      << "sharpen has no negative side";
}

// Choice 6 is the custom entry. A ratio close to a preset still counts as that preset: 1.004 is
// read as choice 0, while 1.006 is already custom.
TEST(CameraSections, TheAspectMenuAndItsCustomRatio) {
  struct Case {
    double aspect;
    std::size_t choice;
  } shown[] = {{1.004, 0}, {1.006, 6}, {16.0 / 9, 2}, {0.5625, 4}, {3.8, 6}};
  for (const Case& c : shown) EXPECT_EQ(cells::aspect_choice(c.aspect), c.choice) << c.aspect;
  // Choosing custom from a preset has to leave the preset, or the menu would go on showing 16:9.
  // The ratio is therefore scaled by 1.1, from about 1.778 to about 1.956.
  EXPECT_NEAR(cells::aspect_after_choice(16.0 / 9, 6), 16.0 / 9 * 1.1, 1e-9);
  EXPECT_EQ(cells::aspect_after_choice(3.8, 6), 3.8) << "already custom";
  EXPECT_EQ(cells::aspect_after_choice(3.8, 3), 0.75);
  EXPECT_EQ(cells::aspect_after_choice(3.7, 7), 3.7) << "past the menu";
  CameraStyle c;
  // A custom ratio adds the Ratio row, and a stored position adds Across and Down; the two
  // conditions are tried separately.
  c.aspect = 1.006;
  EXPECT_EQ(row_labels(camera_sections::placement_rows(c)), (std::vector<std::string>{"Ratio"}));
  c.aspect = 1;
  c.position = Pair64{0.2, 0.7};
  const auto rows = camera_sections::placement_rows(c);
  EXPECT_EQ(row_labels(rows), (std::vector<std::string>{"Across", "Down"}));
  // Row 1 is Down, which writes the second number of the stored pair.
  std::get<SettingControl::Float64Slider>(rows[1].spec.control.kind).value() = 0.25;
  EXPECT_EQ((*c.position)[1], 0.25);
}

}  // namespace
}  // namespace palvoro
