/*
 * Checks the parts of the editor's interface that need no window: the shortcuts guide, the
 * presenter's status row, values remembered between frames, and pasted or pressed input. The text
 * and status functions are called directly with plain values. The rest runs against a
 * ui_kit::Host, which takes its input in begin_frame and can then be asked for the shapes and
 * controls of that frame. The drawing tests keep one host and one view over several frames, so
 * each frame starts from the state the last one left.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/src/state/editor_ui.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/testing/raster.h"

namespace palvoro {
namespace {

using shortcuts_guide::Entry;

Entry entry(std::string label, std::string shortcut, std::vector<std::string> extra = {}) {
  Entry e;
  e.label = std::move(label);
  e.shortcut_text = std::move(shortcut);
  e.extra_words = std::move(extra);
  return e;
}

// Entries join the section of the same title even when another section was added in between, and
// sections stay in the order they first appeared.
TEST(ShortcutsGuide, GroupsEntriesAndMatchesEveryWord) {
  std::vector<shortcuts_guide::Section> all;
  shortcuts_guide::add_entry(all, "Timeline", entry("Zoom in", "Ctrl+="));
  shortcuts_guide::add_entry(all, "Editing", entry("Split at playhead", "S"));
  shortcuts_guide::add_entry(all, "Timeline", entry("Zoom out", "Ctrl+-", {"shrink"}));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].entries.size(), 2u);
  EXPECT_EQ(all[0].entries[1].label, "Zoom out");

  struct Case {
    const char* query;
    std::size_t sections;
    std::size_t entries;
  };
  // Each word must match the same entry, but may do so in its label, its section title or its
  // extra words. "zoom timeline" finds both zoom entries through the title, while "split zoom"
  // finds none, as no entry has both. Sections left empty are dropped.
  const Case cases[] = {
      {"", 2, 3}, {"zoom timeline", 1, 2}, {"ZOOM Timeline", 1, 2}, {"shrink", 1, 1}, {"split zoom", 0, 0},
  };
  for (const auto& c : cases) {
    const auto got = shortcuts_guide::filtered(all, c.query);
    std::size_t n = 0;
    for (const auto& s : got) n += s.entries.size();
    EXPECT_EQ(got.size(), c.sections) << c.query;
    EXPECT_EQ(n, c.entries) << c.query;
  }
  EXPECT_EQ(shortcuts_guide::empty_message("  split zoom "), "Nothing matches “split zoom”");
}

TEST(PresenterStatus, ShowsOneStateWithItsTextsAndRequests) {
  // The leading "name:" parts go, and only the first sentence stays, without its full stop.
  EXPECT_EQ(short_error("heygen: render failed: The avatar is busy. Try later. Thanks."), "The avatar is busy");
  const std::string seventy(70, 'x');
  // Cut to 60 characters in all: 59 of the text and the ellipsis.
  std::string cut(59, 'x');
  cut.append("…");
  EXPECT_EQ(short_error(seventy), cut);

  using Row = PresenterStatusRow;
  PresenterStatusInput none;
  EXPECT_EQ(presenter_status(none).kind, Row::Kind::NoClip);
  EXPECT_EQ(presenter_status(none).button->label, "Make");

  PresenterJob running{true, "Rendering on HeyGen", std::nullopt};
  // There is a clip as well as a running job here; the job is what the row shows. The input holds
  // only a pointer, so the job has to outlive it.
  PresenterStatusInput busy;
  busy.job = &running;
  busy.clip = ClipMeta{};
  EXPECT_EQ(presenter_status(busy).kind, Row::Kind::Running);
  EXPECT_EQ(presenter_status(busy).text, "Rendering on HeyGen");

  PresenterJob failed{false, "", std::string("heygen: Quota exceeded. Upgrade.")};
  PresenterStatusInput broke;
  broke.job = &failed;
  // 65 seconds must read as "1 min 5 s" in the tooltip of the retry button.
  broke.audio_seconds = 65;
  const auto f = presenter_status(broke);
  EXPECT_EQ(f.badge, std::optional<std::string>("Presenter failed"));
  EXPECT_EQ(f.text, "Quota exceeded");
  EXPECT_EQ(f.button->label, "Retry");
  EXPECT_NE(f.button->tooltip.find("for 1 min 5 s of video with"), std::string::npos) << f.button->tooltip;

  PresenterStatusInput ready;
  ready.clip = ClipMeta{};
  ready.clip->engine = "avatar_iii";
  // Redo is offered only while the engine to use differs from the one the clip was made with; once
  // both are avatar_iii the button is gone.
  ready.engine_to_use = "avatar_v";
  const auto r = presenter_status(ready);
  EXPECT_EQ(r.text, " Presenter clip ready · Avatar III");
  EXPECT_EQ(r.button->label, "Redo in Avatar V");
  EXPECT_EQ(r.button->request, Row::kRedoRequest);
  ready.engine_to_use = "avatar_iii";
  EXPECT_FALSE(presenter_status(ready).button);
}

TEST(GuiMemory, ValuesLiveUnderTheirKeysAndReadAsAbsentOtherwise) {
  ui_kit::Host host;
  EXPECT_FALSE(gui_memory::get_rect(host, gui_memory::kCropModeProbe));
  gui_memory::put_rect(host, gui_memory::kCropModeProbe, ui_kit::Rect{{1, 2}, {3, 4}});
  ASSERT_TRUE(gui_memory::get_rect(host, gui_memory::kCropModeProbe));
  // A rectangle stored under one probe must not show up under another.
  EXPECT_FALSE(gui_memory::get_rect(host, gui_memory::kCameraDragProbe));
  // Stored with another type: absent.
  host.put(ui_kit::make_id(gui_memory::kSlideElementDropArea), 5);
  EXPECT_FALSE(gui_memory::get_drop_area(host));
  EXPECT_FALSE(gui_memory::is_camera_switch_menu_open(host));
  // The menu counts as open for as long as its value is stored, so removing the value closes it.
  gui_memory::put_camera_switch_menu(host, {7, {}, {}});
  EXPECT_EQ(gui_memory::get_camera_switch_menu(host)->layout_item, 7u);
  gui_memory::remove_camera_switch_menu(host);
  EXPECT_FALSE(gui_memory::is_camera_switch_menu_open(host));
  gui_memory::put_gradient_editor_hovered(host, true);
  EXPECT_EQ(gui_memory::gradient_editor_hovered(host), std::optional<bool>(true));
}

TEST(EditorInput, PastedElementsAndConsumedShortcuts) {
  const std::vector<std::string> pastes = {"plain", "palvoro-elements:[1]", "palvoro-elements:[2]"};
  // The first matching paste wins, and it comes back with its prefix still on.
  EXPECT_EQ(editor_input::pasted_elements(pastes), std::optional<std::string>("palvoro-elements:[1]"));
  EXPECT_FALSE(editor_input::pasted_elements(std::vector<std::string>{"palvoro-element"}));

  ui_kit::Host host;
  ui_kit::FrameInput in;
  // Two equal presses in one frame. Each consume_shortcut takes away just one of them, and asking
  // for Ctrl+Shift+Z takes none.
  in.keys = {{ui_kit::Key::Z, false, true}, {ui_kit::Key::Z, false, true}};
  host.begin_frame(in);
  ui_kit::KeyPress ctrl{ui_kit::Key::Z, false, true};
  ui_kit::KeyPress ctrl_shift{ui_kit::Key::Z, true, true};
  EXPECT_FALSE(editor_input::consume_shortcut(host, ctrl_shift, ui_kit::Key::Z));
  EXPECT_TRUE(editor_input::consume_shortcut(host, ctrl, ui_kit::Key::Z));
  EXPECT_TRUE(host.key_pressed(ui_kit::Key::Z));  // the second press stays
  EXPECT_TRUE(editor_input::consume_shortcut(host, ctrl, ui_kit::Key::Z));
  EXPECT_FALSE(host.key_pressed(ui_kit::Key::Z));
  host.end_frame();
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

std::vector<shortcuts_guide::Section> guide_sections() {
  std::vector<shortcuts_guide::Section> all;
  shortcuts_guide::add_entry(all, "Timeline", entry("Zoom in", "Ctrl+="));
  shortcuts_guide::add_entry(all, "Editing", entry("Split at playhead", "S"));
  return all;
}

// Compares whole strings, so a label painted only in part or shortened does not count.
bool painted(const ui_kit::Host& host, std::string_view text) {
  for (const auto& s : host.shapes()) {
    if (s.kind == ui_kit::ShapeKind::Text && s.text == text) return true;
  }
  return false;
}

TEST(ShortcutsGuide, DrawsTheSearchTheSectionsAndClosesOnEscape) {
  ui_kit::Host host;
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
    // A host of its own, so the picture's fonts and frames leave the checks around it alone. It
    // shares the close flag, which stays false because the input holds no Escape yet.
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
  // The same input serves two frames, so Escape arrives in each. The first finds "split" in the
  // query and clears it; the second finds nothing to clear and sets close.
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
  // Without this the Escape still in the input would empty the new query before its message could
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
  for (int i = 0; i < 40; ++i) shortcuts_guide::add_entry(all, "Editing", entry("Entry " + std::to_string(i), "S"));
  ui_kit::Host host;
  shortcuts_guide::GuideView view{true, ""};
  bool close = false;
  ui_kit::FrameInput in;
  in.screen = {380, 320};
  // Over the list, so that the wheel scrolls it.
  in.pointer = {190, 200};
  // Where the last entry and the search field are painted, and whether the
  // last entry shows inside its clip.
  auto draw = [&](float wheel) {
    in.scroll = {0, wheel};
    auto ui = host.begin_frame(in);
    shortcuts_guide::content(view, ui, all, close);
    host.end_frame();
    std::optional<ui_kit::Rect> last, clip;
    for (const auto& s : host.shapes())
      if (s.kind == ui_kit::ShapeKind::Text && s.text == "Entry 39") {
        last = s.rect;
        clip = s.clip;
      }
    // Both stay empty if the last entry was not painted at all, which the assertions on the
    // results catch first.
    return std::pair{last, clip};
  };
  (void)draw(0);
  // Measured on the second frame, after one that had no earlier layout to go by.
  auto [before, clip_before] = draw(0);
  ASSERT_TRUE(before && clip_before);
  // The entry is among the shapes although it lies outside the window, so its position and its
  // clip have to be compared, not just its presence.
  EXPECT_GT(before->min.y, 320) << "below the window at first";
  EXPECT_LE(clip_before->max.y, 320);
  // Far more than 40 entries need, so the list has to stop at its end instead of scrolling the
  // last entry out at the top.
  auto [after, clip_after] = draw(-5000);
  (void)draw(0);
  ASSERT_TRUE(after && clip_after);
  EXPECT_LT(after->max.y, 321) << "scrolled to the end, the last entry shows";
  EXPECT_GT(after->min.y, clip_after->min.y) << "and stays below the search row";
  EXPECT_TRUE(host.find_access("Close") != nullptr);
}

}  // namespace
}  // namespace palvoro
