/*
 * Draws the shortcuts guide into a UI host and reads back the text shapes, the accessibility nodes
 * and the view's query to see what a person would get. A caller keeps one view, one list of
 * sections and one close flag, and passes them to the drawing call on every frame. The query and
 * the flag therefore carry over from frame to frame, and the order of the frames matters in both
 * tests.
 */
#include <gtest/gtest.h>

#include "editor/tests/common/guide_entry.h"

#include <cstdlib>

#include "editor/src/frame/guide_window.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/testing/raster.h"

namespace palvoro {
namespace {

using shortcuts_guide::Entry;

using testing::guide_entry;

// Two sections with one entry each, so a query that matches one entry must hide the other.
std::vector<shortcuts_guide::Section> guide_sections() {
  std::vector<shortcuts_guide::Section> all;
  shortcuts_guide::add_entry(all, "Timeline", guide_entry("Zoom in", "Ctrl+="));
  shortcuts_guide::add_entry(all, "Editing", guide_entry("Split at playhead", "S"));
  return all;
}

// Compares the whole text of a shape, so part of a label does not count as painted.
bool painted(const ui_kit::Host& host, std::string_view text) {
  for (const auto& s : host.shapes()) {
    if (s.kind == ui_kit::ShapeKind::Text && s.text == text) return true;
  }
  return false;
}

TEST(ShortcutsGuide, DrawsTheSearchTheSectionsAndClosesOnEscape) {
  ui_kit::Host host;
  // The query is lower case and the entry is "Split at playhead", so the checks below also need a
  // search that ignores case.
  shortcuts_guide::GuideView view{true, "split"};
  const auto all = guide_sections();
  bool close = false;

  ui_kit::FrameInput in;
  in.screen = {520, 640};
  auto ui = host.begin_frame(in);
  shortcuts_guide::content(view, ui, all, close);
  EXPECT_TRUE(painted(host, "Split at playhead"));
  EXPECT_TRUE(painted(host, "Editing"));
  EXPECT_FALSE(painted(host, "Zoom in"));
  EXPECT_TRUE(host.find_access("Close") != nullptr);
  host.end_frame();

  // PALVORO_UI_GALLERY names a folder for a picture of the whole guide.
  if (const char* dir = std::getenv("PALVORO_UI_GALLERY")) {
    ui_kit::Host shown;
    shown.set_fonts(ui_kit::build_fonts(true).definitions);
    shortcuts_guide::GuideView everything{true, ""};
    for (int frame = 0; frame < 2; ++frame) {
      auto u = shown.begin_frame(in);
      shortcuts_guide::content(everything, u, all, close);
      shown.end_frame();
    }
    EXPECT_TRUE(ui_kit::testing::write_frame_png(shown, 520, 640, std::string(dir) + "/shortcuts-guide.png"));
  }

  // Escape first empties the query, then asks to close.
  in.keys = {{ui_kit::Key::Escape}};
  // The key stays in the input for two frames, so each sees an Escape: the first turns "split"
  // into an empty query, the second finds it empty and sets the flag.
  auto ui2 = host.begin_frame(in);
  shortcuts_guide::content(view, ui2, all, close);
  host.end_frame();
  EXPECT_TRUE(view.query.empty());
  EXPECT_FALSE(close);
  auto ui3 = host.begin_frame(in);
  shortcuts_guide::content(view, ui3, all, close);
  host.end_frame();
  EXPECT_TRUE(close);

  view.query = "nothing like this";
  // With Escape still in the input, the frame would empty the new query before its message could
  // be checked.
  in.keys.clear();
  auto ui4 = host.begin_frame(in);
  shortcuts_guide::content(view, ui4, all, close);
  EXPECT_TRUE(painted(host, "Nothing matches “nothing like this”"));
  host.end_frame();
}

// A list longer than the window scrolls under the search row, which stays.

TEST(ShortcutsGuide, ALongListScrollsUnderTheHeader) {
  std::vector<shortcuts_guide::Section> all;
  for (int i = 0; i < 40; ++i) shortcuts_guide::add_entry(all, "Editing", guide_entry("Entry " + std::to_string(i), "S"));
  ui_kit::Host host;
  shortcuts_guide::GuideView view{true, ""};
  bool close = false;
  ui_kit::FrameInput in;
  in.screen = {380, 320};
  // Over the list, below the search row, so that the wheel reaches the list.
  in.pointer = {190, 200};
  // Where the last entry and the search field are painted, and whether the
  // last entry shows inside its clip.
  auto draw = [&](float wheel) {
    in.scroll = {0, wheel};
    auto ui = host.begin_frame(in);
    shortcuts_guide::content(view, ui, all, close);
    host.end_frame();
    // Both stay empty when the last entry is not painted, which the assertions check before
    // reading them.
    std::optional<ui_kit::Rect> last, clip;
    for (const auto& s : host.shapes())
      if (s.kind == ui_kit::ShapeKind::Text && s.text == "Entry 39") {
        last = s.rect;
        clip = s.clip;
      }
    return std::pair{last, clip};
  };
  (void)draw(0);
  auto [before, clip_before] = draw(0);
  ASSERT_TRUE(before && clip_before);
  EXPECT_GT(before->min.y, 320) << "below the window at first";
  EXPECT_LE(clip_before->max.y, 320);
  // Far more than 40 rows need, so the list has to stop at its own end.
  auto [after, clip_after] = draw(-5000);
  (void)draw(0);
  ASSERT_TRUE(after && clip_after);
  EXPECT_LT(after->max.y, 321) << "scrolled to the end, the last entry shows";
  EXPECT_GT(after->min.y, clip_after->min.y) << "and stays below the search row";
  EXPECT_TRUE(host.find_access("Close") != nullptr);
}

}  // namespace
}  // namespace palvoro
