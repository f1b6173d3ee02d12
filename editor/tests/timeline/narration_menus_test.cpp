// The narration lane's menus and the narration writer, used as a person
// would in whole editor frames: right-click the lane, write a line where
// it was asked for, add it with Enter, "Add" or a click elsewhere, or drop
// it with Escape; a line's menu speaks, rewords, moves and deletes it.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/src/narration/narration_writer.h"
#include "editor/src/narration/narration_pane.h"
#include "editor/src/timeline/lane_menus.h"
#include "editor/tests/timeline/timeline_frame_fixture.h"
#include "ui-kit/testing/raster.h"
#include "editor/src/common/texts.h"

namespace palvoro::test {
namespace {

class NarrationMenus : public TimelineFrameFixture {
 protected:
  void open_with_lines(std::initializer_list<double> starts) {
    Project p = Project::create("/nonexistent/recording", 20000, {});
    std::uint64_t id = 70;
    for (double at : starts) {
      NarrationClip n;
      n.id = id++;
      n.text = "Line " + std::to_string(n.id);
      n.anchor_source_ms = at;
      p.narration.push_back(n);
    }
    open_project_with(p);
    editor.tab = InspectorTab::Narrator;  // the lane shows even when empty
    frame();
    frame();
  }
  std::vector<std::string> menu_rows() {
    std::vector<std::string> out;
    for (const auto& n : host.access_nodes())
      if (n.role == ui_kit::Role::MenuItem) out.push_back(n.label);
    return out;
  }
  // A whole click at `p`, then a quiet frame.
  void click_at(ui_kit::Vec2 p) {
    frame(at(p, false));
    frame(at(p, true));
    frame(at(p, false));
    frame(at(p, false));
  }
  void type(const std::string& text) {
    ui_kit::FrameInput in;
    in.text = text;
    frame(in);
  }
  void key(ui_kit::Key k) {
    ui_kit::FrameInput in;
    in.keys.push_back({k});
    frame(in);
    frame();
  }
  // Opens the writer from the empty stretch's menu at `ms`.
  void write_here(double ms) {
    open_menu(on("narration", ms));
    press("Write a line here");
    ASSERT_TRUE(editor.narration_writer) << "the writer did not open";
  }
  // The writer's "Add" (the timeline's header has an "Add" of its own,
  // drawn before it).
  const ui_kit::AccessNode* writer_add() {
    const ui_kit::AccessNode* last = nullptr;
    for (const auto& n : host.access_nodes())
      if (n.label == "Add") last = &n;
    return last;
  }
  const NarrationClip& line(std::uint64_t id) {
    for (const NarrationClip& n : s().project.narration)
      if (n.id == id) return n;
    ADD_FAILURE() << "no line " << id;
    return s().project.narration.front();
  }
  EditorState& s() { return *editor.project; }
};

TEST(NarrationWriterTexts, TheHeaderAndFooterWords) {
  struct Case {
    double ms;
    const char* heading;
  };
  for (const Case c : {Case{83456.7, "Narration at 1:23.45"}, Case{-250, "Narration at 0:00.00"},
                       Case{0, "Narration at 0:00.00"}, Case{3599999, "Narration at 59:59.99"}})
    EXPECT_EQ(narration_ui::writer_heading(c.ms), c.heading) << c.ms;
  // The return-key glyph reads as a word on this desktop.
  EXPECT_EQ(narration_ui::writer_footer_text(""), "Enter to add \u00b7 choose a voice to speak it");
  EXPECT_EQ(narration_ui::writer_footer_text("Ada"), "Enter to add \u00b7 spoken by Ada");
}

TEST_F(NarrationMenus, TheEmptyStretchOffersWritingAndSpeakingOnlyWithLines) {
  open_with_lines({});
  open_menu(on("narration", 6000));
  EXPECT_EQ(menu_rows(), std::vector<std::string>{"Write a line here"});
  key(ui_kit::Key::Escape);

  open_with_lines({2000});
  open_menu(on("narration", 9000));
  EXPECT_EQ(menu_rows(), (std::vector<std::string>{"Write a line here", "Speak every line"}));
}

TEST_F(NarrationMenus, EnterAddsTheWrittenLineWhereItWasAskedForAsOneStep) {
  open_with_lines({});
  write_here(6000);
  const double at = editor.narration_writer->at_ms;
  EXPECT_NEAR(at, 6000, 2 / editor.timeline->vp.px_per_ms);
  frame();
  type("  Here the report opens  ");
  EXPECT_TRUE(editor.narration_writer);
  frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "narration-writer.png").string()));
  key(ui_kit::Key::Enter);
  EXPECT_FALSE(editor.narration_writer);
  ASSERT_EQ(s().project.narration.size(), 1u);
  const NarrationClip& line = s().project.narration[0];
  EXPECT_EQ(line.text, "Here the report opens");
  EXPECT_NEAR(*line.output_start_ms(s().project.slices), at, 1e-6);
  EXPECT_EQ(editor.written_line, line.id);
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::NarrationClip, line.id}));
  EXPECT_EQ(s().journal.entries.size(), 1u);
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Added a narration line"), titles.end());
  ASSERT_TRUE(s().undo());
  EXPECT_TRUE(s().project.narration.empty());
}

TEST_F(NarrationMenus, APressOutsideAddsTheLineButNotThePressThatOpenedIt) {
  open_with_lines({});
  // A double-click on the empty lane opens the writer there; the press that
  // opened it lands outside the new card and must not add anything.
  const ui_kit::Vec2 p = on("narration", 4000);
  frame(at(p, false));
  ui_kit::FrameInput second = at(p, true);
  second.double_click = true;
  frame(second);
  frame(at(p, true));
  frame(at(p, false));
  ASSERT_TRUE(editor.narration_writer);
  type("Click elsewhere to keep it");
  EXPECT_TRUE(s().project.narration.empty());
  click_at(on("narration", 15000));
  EXPECT_FALSE(editor.narration_writer);
  ASSERT_EQ(s().project.narration.size(), 1u);
  EXPECT_EQ(s().project.narration[0].text, "Click elsewhere to keep it");
  EXPECT_NEAR(*s().project.narration[0].output_start_ms(s().project.slices), 4000, 2 / editor.timeline->vp.px_per_ms);
}

TEST_F(NarrationMenus, EscapeOrABlankLineClosesTheWriterWithoutAChange) {
  open_with_lines({});
  write_here(5000);
  type("Never mind");
  key(ui_kit::Key::Escape);
  EXPECT_FALSE(editor.narration_writer);

  write_here(5000);
  type("    ");
  const ui_kit::AccessNode* add = writer_add();
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(add->disabled) << "Add must stay disabled for a blank line";
  key(ui_kit::Key::Enter);
  EXPECT_FALSE(editor.narration_writer);
  EXPECT_TRUE(s().project.narration.empty());
  EXPECT_TRUE(s().journal.entries.empty());
}

TEST_F(NarrationMenus, TheAddButtonAddsTheLine) {
  open_with_lines({});
  write_here(3000);
  type("Pressed Add");
  const ui_kit::AccessNode* add = writer_add();
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(add->disabled);
  click_at(add->rect.center());
  EXPECT_FALSE(editor.narration_writer);
  ASSERT_EQ(s().project.narration.size(), 1u);
  EXPECT_EQ(s().project.narration[0].text, "Pressed Add");
}

TEST_F(NarrationMenus, ALineMenuMovesAndDeletesItOneStepEach) {
  open_with_lines({2000, 9000});
  s().set_playhead_clamped(12000);
  open_menu(on("narration", 2300));
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::NarrationClip, 70}));
  EXPECT_EQ(menu_rows(), (std::vector<std::string>{"Speak", "Reword\u2026", "Move to the playhead", "Delete"}));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "narration-line-menu.png").string()));
  press("Move to the playhead");
  EXPECT_EQ(s().playhead_ms, 12000);
  EXPECT_NEAR(*line(70).output_start_ms(s().project.slices), 12000, 1e-6);
  EXPECT_EQ(*s().journal.head_label(), "Move narration");
  EXPECT_TRUE(s().journal.sealed);

  open_menu(on("narration", 12300));
  press("Delete");
  ASSERT_EQ(s().project.narration.size(), 1u);
  EXPECT_EQ(s().project.narration[0].id, 71u);
  EXPECT_EQ(*s().journal.head_label(), "Delete narration");
  EXPECT_EQ(s().journal.entries.size(), 2u);
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Deleted a narration line"), titles.end());
}

TEST_F(NarrationMenus, OpeningALineMenuKeepsTheMultiSelectionItBelongsTo) {
  open_with_lines({2000, 9000});
  editor.tab = InspectorTab::Frame;
  s().select_item(SelectionKind::NarrationClip, 70);
  s().multi_selection = {{SelectionKind::NarrationClip, 71}};
  open_menu(on("narration", 9300));
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::NarrationClip, 70}));
  EXPECT_EQ(s().multi_selection.size(), 1u);
  press("Reword\u2026");
  // Rewording happens in the Narrator tab, with the line selected there and
  // open in its box with its words and the keyboard.
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::NarrationClip, 71}));
  EXPECT_EQ(editor.tab, InspectorTab::Narrator);
  frame();
  frame();
  const ui_kit::AccessNode* box = nullptr;
  for (const auto& n : host.access_nodes())
    if (n.role == ui_kit::Role::TextField && n.focused) box = &n;
  ASSERT_NE(box, nullptr) << "no box took the keyboard";
  EXPECT_EQ(box->value, "Line 71");
  type(" again");
  key(ui_kit::Key::Escape);
  EXPECT_EQ(line(71).text, "Line 71") << "Escape drops the edit";
}

TEST_F(NarrationMenus, TheSpeakItemSaysWhatSpeakingWillDo) {
  open_with_lines({2000});
  EXPECT_EQ(pieces::speak_label(s(), 70, false), "Speak");
  EXPECT_EQ(pieces::speak_label(s(), 70, true), "Speak again");
  // With a presenter chosen, a line whose audio has no presenter clip yet
  // (here: no audio at all) is spoken and presented.
  s().style.camera.presenter.emplace();
  EXPECT_EQ(pieces::speak_label(s(), 70, true), "Speak & present");
  EXPECT_EQ(pieces::speak_label(s(), 999, false), "Speak & present");
}

}  // namespace
}  // namespace palvoro::test
