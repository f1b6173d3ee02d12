// The slide template sheet in the editor window: saving a slide as a
// template (blocked while the source changed until it is reviewed, even by
// Enter in the same frame), what is kept, renaming and deleting a saved one.

#include <gtest/gtest.h>

#include "editor/src/slides/saved_slides.h"
#include "editor/src/slides/template_sheet.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// The slide's clip is appended last, and the deleted-source test relies on that: its pop_back()
// takes exactly this clip off the timeline.
Project with_title_slide() {
  Project p = test::project_with(6000);
  SlideItem x;
  x.id = 7;
  x.template_ = SlideTemplate::Title;
  x.title = "Launch day";
  p.slides = {x};
  Slice c;
  c.slide = SlideRef{7, 3000, false};
  p.slices.push_back(c);
  return p;
}

// Each test gets a project with slide 7 on the timeline and a data folder of its own, so saved
// templates do not carry over from one test to the next.
class TemplateSheetTest : public test::FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    open_project_with(with_title_slide());
  }
  const ui_kit::AccessNode* find(std::string_view name) { return host.find_access(std::string(name)); }
  // The sheet's own button when the panels beneath have one of that name.
  const ui_kit::AccessNode* last(std::string_view name) {
    // The loop runs to the end and keeps overwriting, so the last node of that name wins; the
    // sheet's nodes come after those of the panels beneath.
    const ui_kit::AccessNode* found = nullptr;
    for (const auto& n : host.access_nodes())
      if (n.label == name) found = &n;
    return found;
  }
  // The sheet's buttons answer a pointer that came over them first; the
  // sheet centres itself again a frame after its height changed.
  void press_on(std::string_view label) {
    // The position is read only after these frames, because a rectangle taken before the sheet
    // settled would send the click beside the button. A failed ASSERT_TRUE below leaves this
    // helper alone, and the calling test goes on.
    frame();
    frame();
    const auto* n = last(label);
    ASSERT_TRUE(n) << label;
    const ui_kit::Vec2 at = n->rect.center();
    ui_kit::FrameInput over;
    over.pointer = at;
    frame(over);
    click(at);
  }
  void press(ui_kit::Key k) {
    ui_kit::FrameInput in;
    in.keys.push_back(ui_kit::KeyPress{k});
    frame(in);
  }
  // Enter must reach the sheet through its name field, so the field is clicked first and given a
  // frame to take the keyboard.
  void press_enter_in_name() {
    press_on("Template name");
    frame();
    ui_kit::FrameInput in;
    in.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Enter});
    frame(in);
  }
  // A listing that fails comes back as an empty vector, so an empty result means either no
  // templates or no readable library.
  std::vector<slide_templates::TemplateSummary> saved() {
    auto listed = slide_templates::list(saved_slides::library());
    return listed ? listed->templates : std::vector<slide_templates::TemplateSummary>{};
  }
  // Members are constructed before SetUp() runs, so both variables are in place by the time the
  // project opens.
  test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
  test::ScopedEnv appdata{"APPDATA", std::nullopt};
};

TEST_F(TemplateSheetTest, SavesWhatThePersonSawUnderAFreeName) {
  slide_templates::open_for_save(host, *editor.project, 7);
  ASSERT_TRUE(slide_templates::sheet_open(host));
  EXPECT_EQ(slide_templates::sheet_state(host)->name, "Launch day");
  frame();
  frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-template-sheet.png").string()));
  ASSERT_TRUE(find("Save template"));
  ASSERT_TRUE(find("Keep pictures"));
  EXPECT_TRUE(find("Keep pictures")->disabled) << "the slide has no pictures";

  // The slide's words change elsewhere: saving is blocked, Enter too.
  edits::commit_slide_change(*editor.project, 7, "Slide words", [](SlideItem& x) { x.title = "Launch week"; });
  frame();
  EXPECT_TRUE(find("Review latest slide"));
  // The review button is still showing here. An open sheet and an empty library afterwards prove
  // that the keyboard path is blocked as well as the button.
  press_enter_in_name();
  EXPECT_TRUE(slide_templates::sheet_open(host));
  EXPECT_TRUE(saved().empty());

  press_on("Review latest slide");
  frame();
  EXPECT_FALSE(find("Review latest slide"));
  // A name already taken gets a number.
  ASSERT_TRUE(edits::save_slide_as_template(*editor.project, 7, "Launch day", {}, saved_slides::library()));
  // Counted after the edit of the slide's words above, so only the save itself could change the
  // number.
  const auto before = editor.project->journal.entries.size();
  press_enter_in_name();
  EXPECT_FALSE(slide_templates::sheet_open(host));
  const auto list = saved();
  ASSERT_EQ(list.size(), 2u);
  // The sheet still holds the name it was opened with, "Launch day", although the slide now says
  // "Launch week"; that name was just taken, hence the "(2)". Both places are checked because the
  // order of the list is not part of the rule.
  EXPECT_TRUE(list[0].name == "Launch day (2)" || list[1].name == "Launch day (2)");
  EXPECT_EQ(editor.project->journal.entries.size(), before) << "the project is not changed";
}

TEST_F(TemplateSheetTest, ADeletedSourceOnlyCancels) {
  slide_templates::open_for_save(host, *editor.project, 7);
  frame();
  auto slices = editor.project->project.slices;
  slices.pop_back();
  editor.project->set_slices(std::move(slices), false, 0);
  frame();
  // With the slide's clip gone there is no latest slide to review, so the sheet offers no way to
  // unblock saving.
  EXPECT_FALSE(find("Review latest slide"));
  ASSERT_TRUE(find("Save template"));
  EXPECT_TRUE(find("Save template")->disabled);
  press_on("Cancel");
  EXPECT_FALSE(slide_templates::sheet_open(host));

  slide_templates::open_for_save(host, *editor.project, 7);
  EXPECT_FALSE(slide_templates::sheet_open(host)) << "a slide off the timeline cannot be saved";
}

TEST_F(TemplateSheetTest, EscapeClosesTheSheetAndKeepsTheSelection) {
  // Selected before the sheet opens, so an Escape that got past the sheet to the editor would show
  // up as a lost selection.
  editor.project->select_item(SelectionKind::Clip, *editor.project->clips.id_at(1));
  slide_templates::open_for_save(host, *editor.project, 7);
  frame();
  press(ui_kit::Key::Escape);  // the name field lets the keyboard go
  press(ui_kit::Key::Escape);
  EXPECT_FALSE(slide_templates::sheet_open(host));
  EXPECT_EQ(editor.project->selected.kind, SelectionKind::Clip);
}

TEST_F(TemplateSheetTest, RenameKeepsTheIdAndDeleteRemoves) {
  auto saved_one = edits::save_slide_as_template(*editor.project, 7, "Intro", {}, saved_slides::library());
  ASSERT_TRUE(saved_one);
  // The last argument picks the sheet's job: false offers renaming, true offers deleting.
  slide_templates::open_manage_sheet(host, saved_slides::library(), saved_one->id, false);
  frame();
  frame();
  EXPECT_TRUE(find("Rename template"));
  // The name is put straight into the sheet's state instead of being typed; the button saves what
  // stands there.
  slide_templates::sheet_state(host)->name = "Opening";
  press_on("Rename template");
  EXPECT_FALSE(slide_templates::sheet_open(host));
  ASSERT_EQ(saved().size(), 1u);
  // One entry with the same id means the template was renamed in place, not saved again under a
  // second id.
  EXPECT_EQ(saved()[0].id, saved_one->id);
  EXPECT_EQ(saved()[0].name, "Opening");

  slide_templates::open_manage_sheet(host, saved_slides::library(), saved_one->id, true);
  frame();
  press_on("Delete template");
  EXPECT_TRUE(saved().empty());

  // A template already gone: the error stays in the sheet.
  slide_templates::open_manage_sheet(host, saved_slides::library(), saved_one->id, true);
  frame();
  press_on("Delete template");
  EXPECT_TRUE(slide_templates::sheet_open(host));
  EXPECT_TRUE(slide_templates::sheet_state(host)->error);
}

TEST_F(TemplateSheetTest, AnotherProjectClosesTheSaveSheet) {
  slide_templates::open_for_save(host, *editor.project, 7);
  frame();
  // The project and slide 7 stay the same; only the session number tells the sheet that it belongs
  // to another session. It closes when the next frame is drawn, not at the increment.
  ++editor.project->session_number;
  frame();
  EXPECT_FALSE(slide_templates::sheet_open(host));
}

}  // namespace
}  // namespace palvoro
