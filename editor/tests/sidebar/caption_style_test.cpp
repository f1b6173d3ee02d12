// The caption style page: the position pad's arithmetic, and the page used
// in the editor window, each change one step under its row's label.
#include <gtest/gtest.h>

#include <set>

#include "editor/src/sidebar/captions_tab.h"
#include "editor/src/session/settings_search.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

// Values near 0, 0.5 and 1 snap to them and others are kept: 0.56 becomes 0.5, but 0.57 stays.
// Input outside the range is clamped to an end, and NaN, which no comparison could place, goes to
// the middle.
TEST(CaptionPad, SnapPointAndArea) {
  for (auto [t, want] : {std::pair{0.05, 0.0}, std::pair{0.2, 0.2}, std::pair{0.45, 0.5}, std::pair{0.56, 0.5},
                         std::pair{0.57, 0.57}, std::pair{0.95, 1.0}, std::pair{-3.0, 0.0}, std::pair{7.0, 1.0},
                         std::pair{std::nan(""), 0.5}})
    EXPECT_DOUBLE_EQ(captions_tab::pad_snap(t), want) << t;
  // Without a free position the point comes from the preset, with v at 1 for the default and 0 for
  // Top. Once position01 is set, its numbers are used although the preset is still Top.
  CaptionStyle c;
  EXPECT_DOUBLE_EQ(captions_tab::pad_point(c).v, 1);
  c.position = CaptionPosition::Top;
  EXPECT_DOUBLE_EQ(captions_tab::pad_point(c).v, 0);
  c.position01 = Pair32{0.25f, 0.75f};
  EXPECT_DOUBLE_EQ(captions_tab::pad_point(c).u, 0.25);

  // A margin past 0.45 is drawn as 0.45; a wide caption caps the bar at 70 px.
  const ui_kit::Rect pad{{0, 0}, {132, 76}};
  c.margin = 0.9f;
  c.max_width = 3;
  // The limits show in the numbers: half of the 70 px bar is 35, and the top is 76 × 0.45 + 4.5 =
  // 38.7, not the 72.9 a margin of 0.9 would give.
  auto a = captions_tab::pad_area(pad, c);
  EXPECT_FLOAT_EQ(a.half_width, 35);
  EXPECT_NEAR(a.start.y, 76 * 0.45 + 4.5, 1e-4);
  c.margin = 0;
  c.max_width = 0.1f;
  // With no margin the area begins 6 px in from the pad's left edge plus half the bar's width, so
  // x is 6 + 12 = 18.
  a = captions_tab::pad_area(pad, c);
  EXPECT_FLOAT_EQ(a.half_width, 12);
  EXPECT_FLOAT_EQ(a.start.x, 6 + 12);
}

class CaptionStyleDrawn : public PanelFixture {
 protected:
  // The page is reached as a user would reach it, through the Words tab and its "More…" control.
  // Frames are run before the click so the control has been laid out, and after it so the page has
  // replaced the words.
  void SetUp() override {
    PanelFixture::SetUp();
    open_project_with(Project::create("/nonexistent/recording", 10000, {}));
    editor.tab = InspectorTab::Words;
    for (int i = 0; i < 3; ++i) frame();
    click_control("More…");
    for (int i = 0; i < 3; ++i) frame();
  }
  // Reads from the project at each call, so a check after a click sees the new value.
  const CaptionStyle& captions() { return editor.project->style.captions; }
};

TEST_F(CaptionStyleDrawn, RowsAppearWithWhatTheyNeed) {
  ASSERT_TRUE(node("Back to words"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "caption-style.png").string()));
  click_control("Box");
  EXPECT_EQ(head(), "Highlight");
  EXPECT_EQ(captions().highlight, CaptionHighlight::Box);
  // Growth belongs to this choice, and the next frame draws the rows that fit the new style.
  click_control("Word by word");
  frame();
  EXPECT_TRUE(scrolled_to("Growth"));
  // Scrolling here also brings the background rows into view, so their absence after the click
  // means they were removed and not just left below the fold.
  ASSERT_TRUE(scrolled_to("Opacity"));
  EXPECT_TRUE(node("Fill"));
  click_control("Background");
  frame();
  EXPECT_EQ(head(), "Background");
  EXPECT_FALSE(node("Opacity"));
  EXPECT_FALSE(node("Fill"));
  EXPECT_TRUE(node("Text"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "caption-style-colours.png").string()));
}

// A caption setting found by search opens the page's section of its name,
// so every such name must be one the page draws.
TEST_F(CaptionStyleDrawn, SearchedCaptionSettingsNameItsSections) {
  // Headers are gathered over many scroll positions because one frame need not show the whole
  // page. The set absorbs headers seen in several overlapping views.
  std::set<std::string> headers;
  for (int i = 0; i < 30; ++i) {
    for (const auto& a : host.access_nodes())
      if (a.role == ui_kit::Role::CollapsingHeader) headers.insert(a.label);
    ui_kit::FrameInput in;
    // The pointer has to rest over the panel for the scroll to go there. Each pass collects before
    // it scrolls, so the top of the page is included.
    in.pointer = {1100, 300};
    in.scroll = {0, -60.0f};
    frame(in);
    frame();
  }
  for (const auto& row : settings_search::table())
    if (row.place == 2) {
      EXPECT_TRUE(headers.count(std::string(row.label))) << row.title << ": " << row.label;
    }
}

TEST_F(CaptionStyleDrawn, PerLineShowsAutoForCountsItDoesNotOffer) {
  Style five = editor.project->style;
  // Five has no button of its own, so it is written through the project. The page then marks Auto,
  // although the stored count stays 5 until another button is clicked.
  five.captions.max_words = 5;
  editor.project->set_style(five, "Per line");
  editor.project->seal();
  for (int i = 0; i < 2; ++i) frame();
  const auto* autos = scrolled_to("Auto");
  ASSERT_TRUE(autos);
  EXPECT_TRUE(autos->selected);
  click_control("6");
  EXPECT_EQ(head(), "Per line");
  EXPECT_EQ(captions().max_words, 6u);
}

TEST_F(CaptionStyleDrawn, ThePadPlacesAndResets) {
  const auto* pad = node_with_role("Caption position", ui_kit::Role::Slider);
  ASSERT_TRUE(pad);
  // The centre is copied out because it is used again after more frames have been drawn.
  const ui_kit::Vec2 centre = pad->rect.center();
  const std::size_t before = editor.project->journal.entries.size();
  // A click 2 px off centre must land on exactly 0.5 in both directions, which shows that the pad
  // snaps, and the whole click must add a single step.
  click({centre.x + 2, centre.y - 2});
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(head(), "Caption position");
  ASSERT_TRUE(captions().position01);
  EXPECT_FLOAT_EQ((*captions().position01)[0], 0.5f);
  EXPECT_FLOAT_EQ((*captions().position01)[1], 0.5f);
  ui_kit::FrameInput twice;
  twice.pointer = centre;
  // A double click clears the free position, so placement falls back to the preset, which was
  // never changed from Bottom.
  twice.double_click = true;
  frame(twice);
  frame();
  EXPECT_FALSE(captions().position01);
  EXPECT_EQ(captions().position, CaptionPosition::Bottom);
}

// Resting the pointer on the captions' "Colours" label shows a tooltip
// naming what the swatches beside it choose from. The window is tall
// enough for the whole captions card above the words.
class CaptionsSection : public PanelFixture {
 protected:
  void SetUp() override {
    screen = {1280, 1100};
    PanelFixture::SetUp();
    open_project_with(Project::create("/nonexistent/recording", 10000, {}));
    Style on = editor.project->style;
    // The swatches and their label are drawn only with captions switched on.
    on.captions.enabled = true;
    editor.project->set_style(on, "Show captions");
    editor.project->seal();
    editor.tab = InspectorTab::Words;
  }
};

TEST_F(CaptionsSection, TheColoursLabelHasItsHoverText) {
  ASSERT_TRUE(in_view("Own colours")) << "the swatches are not drawn";
  // The label is looked up among the painted texts. The start value of zero doubles as "not
  // found", which the assertion below relies on.
  ui_kit::Vec2 label{};
  for (const ui_kit::Shape& shape : host.shapes())
    if (shape.kind == ui_kit::ShapeKind::Text && shape.text == "Colours") label = shape.rect.center();
  ASSERT_GT(label.x, 0) << "no Colours label";
  // The tooltip wraps its text into lines: its texts are read as one,
  // without the spaces.
  const auto squeezed = [](std::string_view text) {
    std::string out;
    for (char c : text)
      if (c != ' ' && c != '\n') out += c;
    return out;
  };
  const std::string hover = squeezed("Caption colours from one of the themes slides and callouts use, or your own");
  ui_kit::FrameInput rest;
  rest.pointer = label;
  std::string tip;
  // A tooltip waits for the pointer to rest, so the same position is sent for up to 90 frames,
  // stopping once the text is complete. The text is cleared on each frame so that pieces from
  // different frames are never joined.
  for (int i = 0; i < 90 && tip.find(hover) == std::string::npos; ++i) {
    frame(rest);
    tip.clear();
    for (const ui_kit::Shape& shape : host.shapes())
      if (shape.layer == ui_kit::Layer::Tooltip && shape.kind == ui_kit::ShapeKind::Text) tip += squeezed(shape.text);
  }
  EXPECT_NE(tip.find(hover), std::string::npos) << "the Colours label has no hover text: " << tip;
}

}  // namespace
}  // namespace palvoro::test
