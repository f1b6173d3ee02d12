#include <gtest/gtest.h>

#include "editor/src/state/editor_ui.h"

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
  EXPECT_EQ(short_error("heygen: render failed: The avatar is busy. Try later. Thanks."), "The avatar is busy");
  const std::string seventy(70, 'x');
  std::string cut(59, 'x');
  cut.append("…");
  EXPECT_EQ(short_error(seventy), cut);

  using Row = PresenterStatusRow;
  PresenterStatusInput none;
  EXPECT_EQ(presenter_status(none).kind, Row::Kind::NoClip);
  EXPECT_EQ(presenter_status(none).button->label, "Make");

  PresenterJob running{true, "Rendering on HeyGen", std::nullopt};
  PresenterStatusInput busy;
  busy.job = &running;
  busy.clip = ClipMeta{};
  EXPECT_EQ(presenter_status(busy).kind, Row::Kind::Running);
  EXPECT_EQ(presenter_status(busy).text, "Rendering on HeyGen");

  PresenterJob failed{false, "", std::string("heygen: Quota exceeded. Upgrade.")};
  PresenterStatusInput broke;
  broke.job = &failed;
  broke.audio_seconds = 65;
  const auto f = presenter_status(broke);
  EXPECT_EQ(f.badge, std::optional<std::string>("Presenter failed"));
  EXPECT_EQ(f.text, "Quota exceeded");
  EXPECT_EQ(f.button->label, "Retry");
  EXPECT_NE(f.button->tooltip.find("for 1 min 5 s of video with"), std::string::npos) << f.button->tooltip;

  PresenterStatusInput ready;
  ready.clip = ClipMeta{};
  ready.clip->engine = "avatar_iii";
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
  EXPECT_FALSE(gui_memory::get_rect(host, gui_memory::kCameraDragProbe));
  // Stored with another type: absent.
  host.put(ui_kit::make_id(gui_memory::kSlideElementDropArea), 5);
  EXPECT_FALSE(gui_memory::get_drop_area(host));
  EXPECT_FALSE(gui_memory::is_camera_switch_menu_open(host));
  gui_memory::put_camera_switch_menu(host, {7, {}, {}});
  EXPECT_EQ(gui_memory::get_camera_switch_menu(host)->layout_item, 7u);
  gui_memory::remove_camera_switch_menu(host);
  EXPECT_FALSE(gui_memory::is_camera_switch_menu_open(host));
  gui_memory::put_gradient_editor_hovered(host, true);
  EXPECT_EQ(gui_memory::gradient_editor_hovered(host), std::optional<bool>(true));
}

TEST(EditorInput, PastedElementsAndConsumedShortcuts) {
  const std::vector<std::string> pastes = {"plain", "palvoro-elements:[1]", "palvoro-elements:[2]"};
  EXPECT_EQ(editor_input::pasted_elements(pastes), std::optional<std::string>("palvoro-elements:[1]"));
  EXPECT_FALSE(editor_input::pasted_elements(std::vector<std::string>{"palvoro-element"}));

  ui_kit::Host host;
  ui_kit::FrameInput in;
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
