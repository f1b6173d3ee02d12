// The inspector drawn in the editor window: each tab to a picture, and a
// click on a frame preset as one undo step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "compositor/src/export/stills.h"
#include "editor/src/frame/effects.h"
#include "editor/src/frame/file_choice.h"
#include "editor/src/inspector/inspector.h"
#include "editor/tests/frame/frame_fixture.h"
#include "ui-kit/tests/raster.h"

namespace palvoro::test {
namespace {

// Draws the inspector through the fixture's host and checks both the pictures and the project
// state behind them. Targets are found by their accessibility label and pressed at the centre of
// their rectangle, so a test needs a drawn frame before it can look anything up. The effect of an
// edit is then read back from the project's journal, style and effects, and not from the drawing.
class InspectorDrawn : public FrameFixture {
 protected:
  const ui_kit::AccessNode* node(std::string_view label) { return host.find_access(label); }
  // A click takes two frames at the same point: one with the button down, then one whose input
  // leaves it at its default, which ends the press.
  void click(ui_kit::Vec2 at) {
    ui_kit::FrameInput down;
    down.pointer = at;
    down.primary_down = true;
    frame(down);
    ui_kit::FrameInput up;
    up.pointer = at;
    frame(up);
  }
  std::filesystem::path out() const {
    const char* gallery = std::getenv("PALVORO_UI_GALLERY");
    return gallery ? std::filesystem::path(gallery) : dir.path();
  }
};

TEST_F(InspectorDrawn, EachTabDrawsAndAFramePresetIsOneUndoStep) {
  open_project();
  for (InspectorTab t : {InspectorTab::Parts, InspectorTab::Words, InspectorTab::Frame, InspectorTab::Zoom,
                         InspectorTab::Callouts}) {
    editor.tab = t;
    // Two frames run before the check, so a tab that drawing changes on either of them fails it.
    frame();
    frame();
    EXPECT_EQ(editor.tab, t) << "the tab stays where a command put it";
    const std::string title(inspector::tab_info(t).label);
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (out() / ("inspector-" + title + ".png")).string()));
  }
  // The rail's tab chooses; the Frame tab's "Roomy" tile writes its three values.
  const auto* rail = node("Frame");
  ASSERT_TRUE(rail);
  click(rail->rect.center());
  EXPECT_EQ(editor.tab, InspectorTab::Frame);
  // The presets sit below the background gallery: scroll down to them.
  ui_kit::FrameInput wheel;
  wheel.pointer = {rail->rect.max.x + 120, rail->rect.center().y};
  wheel.scroll = {0, -1700};
  frame(wheel);
  // This frame carries no wheel input. The tile is looked up after it, so its rectangle is the
  // scrolled one.
  frame();
  const auto* roomy = node("Roomy: lots of space and a deeper shadow");
  ASSERT_TRUE(roomy);
  // Both bounds lie well inside the 800 high picture, so the click at the tile's centre lands on
  // something visible.
  ASSERT_GT(roomy->rect.min.y, 60) << "the presets are in view";
  ASSERT_LT(roomy->rect.max.y, 500);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (out() / "inspector-Frame-presets.png").string()));
  const std::size_t before = editor.project->journal.entries.size();
  click(roomy->rect.center());
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(*editor.project->journal.head_label(), "Frame");
  EXPECT_FLOAT_EQ(editor.project->style.padding, 0.14f);
  EXPECT_FLOAT_EQ(editor.project->style.corner_radius, 28);
  EXPECT_FALSE(editor.project->preview_style) << "a committed frame shows no preview";
  ASSERT_TRUE(editor.project->undo());
  EXPECT_FLOAT_EQ(editor.project->style.padding, Style::defaults().padding);
}

TEST_F(InspectorDrawn, AChosenBackgroundPictureIsOneStepAndANonPictureIsRefused) {
  open_project();
  // The name ends in .png but the content is text, so a check of the extension alone would let it
  // through.
  const auto not_a_picture = dir / "notes.png";
  std::ofstream(not_a_picture) << "plain words";
  frame::set_background_picture(editor, not_a_picture);
  EXPECT_TRUE(editor.project->journal.entries.empty());
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects[0].title, "That picture can’t be used");
  // Emptied so that the last check speaks only of the second call.
  editor.effects.clear();

  const std::vector<std::uint8_t> rgba(4 * 4 * 4, 200);
  auto png = exporting::encode_png(rgba, 4, 4);
  ASSERT_TRUE(png);
  const auto picture = dir / "backdrop.png";
  // Binary mode keeps the bytes from newline translation, and the temporary stream closes at the
  // end of the statement, so the file is complete before it is read.
  std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  frame::set_background_picture(editor, picture);
  ASSERT_EQ(editor.project->journal.entries.size(), 1u);
  EXPECT_EQ(*editor.project->journal.head_label(), "Background");
  const auto* img = editor.project->style.background.as<Background::Image>();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->path, picture);
  EXPECT_TRUE(editor.effects.empty());
}

}  // namespace
}  // namespace palvoro::test
