// The recording clip, held frame, loupe and voiceover take panels: their
// texts, and their controls used in the editor window, each change one
// undo step under its label.
#include <gtest/gtest.h>

#include "editor/src/sidebar/selection.h"

#include <algorithm>
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

// The index counts from zero, so 1 of 5 reads "Clip 2 of 5". The time scale multiplies the length:
// 10 seconds at 0.5 play in 5. The part's id picks the colour, so ids 2 and 10 match; without an
// id the part name is dropped and the colour is grey.
TEST(ClipPanelTexts, HeadersAndSubtitles) {
  Slice s = Slice::source(20000, 30000);
  s.time_scale = 0.5;
  const auto h = selection::clip_header(s, 1, 5, 2, "Part 2");
  EXPECT_EQ(h.title, "Clip 2 of 5");
  EXPECT_EQ(h.subtitle, "Part 2 · 0:10.00 → plays 0:05.00");
  EXPECT_EQ(h.colour, (ui_kit::Color{0x4F, 0xC7, 0x9A, 255}));
  EXPECT_EQ(selection::clip_header(s, 0, 1, 10, "x").colour, h.colour);  // by id mod 8
  const auto outside = selection::clip_header(s, 0, 1, std::nullopt, "Part 2");
  EXPECT_EQ(outside.subtitle, "Clip · 0:10.00 → plays 0:05.00");
  EXPECT_EQ(outside.colour, (ui_kit::Color{0x3A, 0x3A, 0x3F, 255}));

  EXPECT_EQ(selection::hold_subtitle(4000, 2500), "The picture stops at 0:04.00 for 0:02.50");
  EXPECT_EQ(selection::loupe_title(2), "Loupe · 2.0×");
  EXPECT_EQ(selection::loupe_subtitle(1000, 2500, true), "0:01.00 – 0:02.50 · follows the pointer · disabled");
  // Below a minute the text has one decimal, so 59.94 seconds reads 59.9s. From a minute on it is
  // minutes and whole seconds, with the fraction cut: 65.5 seconds reads 1:05. Negative and NaN
  // lengths read as zero.
  for (auto [ms, text] : {std::pair{4200.0, "4.2s"}, std::pair{59940.0, "59.9s"}, std::pair{65500.0, "1:05"},
                          std::pair{-5.0, "0.0s"}, std::pair{std::nan(""), "0.0s"}})
    EXPECT_EQ(selection::length_text(ms), text) << ms;
}

TEST(VoiceoverTakeTexts, PlaceAndTrim) {
  // One slice from zero makes source time and video time equal, so the anchor at 3000 is shown as
  // 0:03.00.
  const std::vector<Slice> slices = {Slice::source(0, 10000)};
  VoiceoverTake t;
  t.id = 1;
  t.anchor_source_ms = 3000;
  t.duration_ms = 4200;
  t.file_ms = 4200;
  auto place = selection::voiceover_place(t, slices);
  EXPECT_EQ(selection::voiceover_subtitle(t, place), "0:03.00 · 4.2s");
  EXPECT_EQ(selection::trimmed_text(t, place), std::nullopt);
  // 1 ms short of the file does not count as trimmed; more does.
  t.file_ms = 4201;
  EXPECT_EQ(selection::trimmed_text(t, selection::voiceover_place(t, slices)), std::nullopt);
  t.file_ms = 6000;
  EXPECT_EQ(selection::trimmed_text(t, selection::voiceover_place(t, slices)), "uses 4.2s of 6.0s recorded");
  // Cut away: the recorded length, nothing about trimming.
  t.anchor_source_ms = 20000;
  place = selection::voiceover_place(t, slices);
  EXPECT_EQ(selection::voiceover_subtitle(t, place), "cut from the video · 4.2s");
  EXPECT_EQ(selection::trimmed_text(t, place), std::nullopt);
}

// Opens a project, selects an item in it and runs a few frames after each, so that the panel for
// the selection is laid out before a test looks for its controls.
class ClipPanelsDrawn : public PanelFixture {
 protected:
  void open(Project p) {
    open_project_with(p);
    for (int i = 0; i < 3; ++i) frame();
  }
  void select(SelectionKind kind, std::uint64_t id) {
    editor.project->select_item(kind, id);
    for (int i = 0; i < 3; ++i) frame();
  }
  // Counts the journal's entries; tests compare it before and after a click to prove that one
  // action is one undo step.
  std::size_t steps() { return editor.project->journal.entries.size(); }
};

TEST_F(ClipPanelsDrawn, ClipCursorAndOrder) {
  Project p = Project::create("/nonexistent/recording", 10000, {});
  // Two clips that meet at 4000 let the test check that an edit stays with the selected one, and
  // give that clip somewhere to move.
  p.slices = {Slice::source(0, 4000), Slice::source(4000, 10000)};
  open(p);
  EditorState& s = *editor.project;
  // Selection goes by the clip's id, not its index, and the id is asked for after the project is
  // open.
  select(SelectionKind::Clip, *s.clips.id_at(0));
  ASSERT_TRUE(node("Clip 1 of 2"));
  EXPECT_TRUE(node("Speed"));
  // The panel starts short; the cursor controls used further down are reached through "More".
  EXPECT_FALSE(node("Cursor"));
  click_control("More");
  frame();
  EXPECT_TRUE(node("Source"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "clip-panel.png").string()));
  const std::size_t before = steps();
  click_control("Hide");
  EXPECT_EQ(steps(), before + 1);
  EXPECT_TRUE(s.project.slices[0].hide_cursor);
  EXPECT_FALSE(s.project.slices[1].hide_cursor);
  // A cursor style of its own for this clip, then the video's again.
  click_control("Cursor style");
  // The menu's entries exist only once it has been drawn, so a frame is needed before their
  // position can be looked up.
  frame();
  ASSERT_TRUE(node("Comet"));
  click(node("Comet")->rect.center());
  frame();
  EXPECT_EQ(steps(), before + 2);
  EXPECT_EQ(s.project.slices[0].cursor_style, SliceCursorStyle::Comet);
  EXPECT_EQ(s.project.slices[1].cursor_style, std::nullopt);
  click_control("Cursor style");
  frame();
  click(node("Project style")->rect.center());
  frame();
  // The project style is stored as no style at all, so the clip follows the video's style again.
  EXPECT_EQ(s.project.slices[0].cursor_style, std::nullopt);
  // A recording without takes has no part to record again.
  EXPECT_TRUE(node("Re-record this part"));
  EXPECT_EQ(selection::take_of_clip(s, 0), std::nullopt);
  click_control("Move clip later");
  EXPECT_EQ(head(), "Move clip");
  // The clip that began at source time 0 is now second; the move changes the order and leaves its
  // source range alone.
  EXPECT_DOUBLE_EQ(s.project.slices[1].source_start_ms, 0);
}

// The standard menu has 13 entries, counting "Project style". Light and Glass are not among them,
// so a clip that has one gets it added in second place, making 14. Print is already in the list,
// so it adds nothing.
TEST(ClipCursorStyles, TheClipsOwnOlderStyleIsListedOnlyWhileItHasIt) {
  struct Case {
    std::optional<SliceCursorStyle> current;
    std::vector<std::string_view> first;  // the menu's first entries
  };
  const Case cases[] = {
      {std::nullopt, {"Project style", "Signature", "Classic"}},
      {SliceCursorStyle::Light, {"Project style", "Light", "Signature"}},
      {SliceCursorStyle::Glass, {"Project style", "Glass", "Signature"}},
      {SliceCursorStyle::Print, {"Project style", "Signature", "Classic"}},
  };
  for (const Case& c : cases) {
    const auto options = selection::clip_cursor_styles(c.current);
    std::vector<std::string_view> names;
    for (const auto& o : options) names.push_back(o.second);
    // Compares just the leading entries given in the table; the length and the last name are
    // checked separately.
    EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), names.begin()));
    EXPECT_EQ(names.size(), 13 + (names[1] == "Signature" ? 0 : 1));
    EXPECT_EQ(names.back(), "Pixel");
    // An entry is a plain number with a name, so "no style of its own" needs a reserved number,
    // and it always leads the menu.
    EXPECT_EQ(options.front().first, selection::kProjectCursorStyle);
  }
  // "Halo" stores the ring dot.
  for (const auto& [value, name] : selection::clip_cursor_styles(std::nullopt))
    if (name == "Halo") {
      EXPECT_EQ(value, std::uint8_t(SliceCursorStyle::Dot));
    }
}

TEST_F(ClipPanelsDrawn, CursorStyleMenuSetsAndClearsTheClipsStyle) {
  Project p = Project::create("/nonexistent/recording", 10000, {});
  p.slices = {Slice::source(0, 4000), Slice::source(4000, 10000)};
  p.slices[0].cursor_style = SliceCursorStyle::Light;
  open(p);
  EditorState& s = *editor.project;
  select(SelectionKind::Clip, *s.clips.id_at(0));
  click_control("More");
  frame();
  // Opens the menu and clicks the entry with the given name. It returns false when there is no
  // such entry, and then the menu stays open, which the caller has to deal with.
  const auto pick = [&](std::string_view option) {
    click_control("Cursor style");
    frame();
    // The role is checked as well as the label, because the same words can appear outside the
    // menu, for example on a control showing the current style.
    const ui_kit::AccessNode* item = nullptr;
    for (const auto& n : host.access_nodes())
      if ((n.role == ui_kit::Role::MenuItem || n.role == ui_kit::Role::MenuItemCheckBox) && n.label == option) item = &n;
    if (!item) return false;
    click(item->rect.center());
    frame();
    return true;
  };
  std::size_t before = steps();
  ASSERT_TRUE(pick("Light")) << "the clip's own Light is listed";
  EXPECT_EQ(steps(), before) << "the style it already has makes no step";
  ASSERT_TRUE(pick("Print"));
  // The increment checks for exactly one new step and also moves the baseline on for the next
  // check.
  EXPECT_EQ(steps(), ++before);
  EXPECT_EQ(head(), "Cursor style in clip");
  EXPECT_EQ(s.project.slices[0].cursor_style, SliceCursorStyle::Print);
  EXPECT_FALSE(s.project.slices[1].cursor_style) << "only the selected clip";
  EXPECT_FALSE(pick("Light")) << "no longer listed once another style is chosen";
  ui_kit::FrameInput escape;  // closes the menu left open
  // The failed pick left the menu open, and the next pick begins by clicking the control that
  // opens it, so the menu must be closed first.
  escape.keys.push_back({ui_kit::Key::Escape});
  frame(escape);
  frame();
  ASSERT_TRUE(pick("Project style"));
  EXPECT_EQ(steps(), ++before);
  // Clearing the style is recorded under a different name from choosing one, so the undo history
  // tells them apart.
  EXPECT_EQ(head(), "Project cursor style in clip");
  EXPECT_FALSE(s.project.slices[0].cursor_style);
}

TEST_F(ClipPanelsDrawn, LoupeSwitchIsOneStep) {
  Project p = Project::create("/nonexistent/recording", 10000, {});
  MagnifierItem g;
  // The same id is used to select the loupe below.
  g.id = 3;
  g.source_start_ms = 1000;
  g.source_end_ms = 2500;
  p.magnifiers = {g};
  open(p);
  select(SelectionKind::Loupe, 3);
  ASSERT_TRUE(node("Loupe · 2.0×"));
  // The title's node carries the subtitle as its value. Nothing is said about being disabled,
  // since the loupe is still on.
  EXPECT_EQ(node("Loupe · 2.0×")->value, "0:01.00 – 0:02.50 · follows the pointer");
  EXPECT_TRUE(node("Magnify"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "loupe-panel.png").string()));
  click_control("Switch it off (it stays on the timeline)");
  EXPECT_EQ(head(), "Toggle loupe");
  // Switching off sets a flag and keeps the item in the project, so it can be switched on again.
  EXPECT_TRUE(editor.project->project.magnifiers.front().disabled);
}

// The take is built to raise both notices: its folder does not exist, and it starts at 8000 and
// lasts 3000, ending at 11000 in a video of 10000.
TEST_F(ClipPanelsDrawn, VoiceoverTakeMutesAndMoves) {
  Project p = Project::create("/nonexistent/recording", 10000, {});
  VoiceoverTake t;
  t.id = 4;
  t.file = "take-1.wav";
  t.anchor_source_ms = 8000;
  t.duration_ms = 3000;
  t.file_ms = 3000;
  p.voiceovers = {t};
  open(p);
  select(SelectionKind::VoiceoverTake, 4);
  ASSERT_TRUE(node("Voiceover take"));
  EXPECT_EQ(node("Voiceover take")->value, "0:08.00 · 3.0s");
  EXPECT_TRUE(node("The recorded file is missing"));
  EXPECT_TRUE(node("Runs past the end of the video"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "voiceover-panel.png").string()));
  click_control("Switch it off (it stays on the timeline)");
  EXPECT_EQ(head(), "Mute voiceover");
  // The switch has the same label as the loupe's, but for a take it sets the muted flag and has
  // its own undo name.
  EXPECT_TRUE(editor.project->project.voiceovers.front().muted);
  // The playhead is set directly, so a frame is run for the panel to take it in before the click.
  // Video and source time agree in this project, so the anchor becomes 2000.
  editor.project->playhead_ms = 2000;
  frame();
  click_control("Move to playhead");
  EXPECT_EQ(head(), "Move voiceover");
  EXPECT_DOUBLE_EQ(editor.project->project.voiceovers.front().anchor_source_ms, 2000);
}

}  // namespace
}  // namespace palvoro::test
