// The block menus: a zoom's level buttons, what it follows, instant and
// switched off, duplicating it; a blur's treatment and opacity; a loupe's
// magnification; the blocks' labels; and where a duplicate zoom goes.
#include <gtest/gtest.h>

#include "editor/src/state/edits/zoom_edits.h"
#include "editor/src/timeline/block_popovers.h"
#include "editor/src/timeline/view.h"
#include "editor/tests/timeline/timeline_frame_fixture.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::test {
namespace {

// A block's title is its level to one decimal, so 2.04 reads 2.0×. Its detail follows a
// precedence: "Disabled" hides everything else, a zoom on a slide says so in place of what it
// follows, and "instant" is appended. The escapes are the UTF-8 bytes of × and of the middle dot.
TEST(ZoomBlockLabel, LevelAndWhatItFollows) {
  struct Case {
    ZoomItem z;
    const char* title;
    const char* detail;
  };
  ZoomItem mouse = zoom_item(1, 0, 1, 1.6), manual = zoom_item(1, 0, 1), slide = zoom_item(1, 0, 1, 2.4), off = zoom_item(1, 0, 1);
  mouse.mode = ZoomFollowMouse{};
  manual.mode = ZoomManual{{0.2, 0.3}};
  slide.slide = 4;
  slide.instant = true;
  // Both flags are set on purpose: the expected detail is "Disabled" alone, with no "instant"
  // after it.
  off.disabled = true;
  off.instant = true;
  for (const Case& c : {Case{zoom_item(1, 0, 1, 2.04), "2.0\xC3\x97", "Follows clicks"}, Case{mouse, "1.6\xC3\x97", "Follows mouse"},
                        Case{manual, "2.0\xC3\x97", "Manual"}, Case{slide, "2.4\xC3\x97", "On the slide \xC2\xB7 instant"},
                        Case{off, "2.0\xC3\x97", "Disabled"}}) {
    const auto label = timeline::blocks::zoom_label(&c.z);
    EXPECT_EQ(label.title, c.title);
    EXPECT_EQ(label.detail, std::optional<std::string>(c.detail));
  }
  // A null zoom is allowed and gives an empty title, so a caller need not check first.
  EXPECT_EQ(timeline::blocks::zoom_label(nullptr).title, "");
}

class ZoomDuplicate : public EditFixture {};

TEST_F(ZoomDuplicate, TheCopyGoesAfterOrBeforeAndNeedsRoom) {
  Project p = project_with_slide(10000, 7, 3000);
  p.zooms = {zoom_item(1, 2000, 3000)};
  // This zoom covers 0 to 3000 of a slide that is 3000 ms long, which leaves no gap on either side
  // for a copy.
  ZoomItem on_slide = zoom_item(3, 0, 3000);
  on_slide.slide = 7;
  p.zooms.push_back(on_slide);
  // The next id is set well past the ids in use, so the copy can be found and its selection
  // checked as zoom 10.
  p.next_zoom_id = 10;
  open(p);
  // After it, as long as it, with its level.
  ASSERT_TRUE(edits::duplicate_zoom(s, 1));
  ASSERT_TRUE(s.journal.head_label());
  EXPECT_EQ(*s.journal.head_label(), "Duplicate zoom");
  EXPECT_EQ(s.selected, (SelectedItem{SelectionKind::Zoom, 10}));
  // The original runs 2000 to 3000, so a copy of the same 1000 ms placed right after it spans 3000
  // to 4000. The check allows 1 ms either way.
  const auto first = edits::zoom_output_span(s, 10);
  ASSERT_TRUE(first);
  EXPECT_NEAR(first->first, 3000, 1);
  EXPECT_NEAR(first->second, 4000, 1);
  // A zoom filling its slide has no room; an unknown one makes nothing.
  const std::size_t n = s.project.zooms.size();
  // A refusal is reported as false and must leave the list at its old length, both for a zoom
  // without room and for an id that does not exist.
  EXPECT_FALSE(edits::duplicate_zoom(s, 3));
  EXPECT_FALSE(edits::duplicate_zoom(s, 99));
  EXPECT_EQ(s.project.zooms.size(), n);

  // At the very end of the video the copy goes before it.
  Project q = project_with(10000);
  q.zooms = {zoom_item(2, 8000, 10000)};
  q.next_zoom_id = 10;
  open(q);
  ASSERT_TRUE(edits::duplicate_zoom(s, 2));
  // Zoom 2 ends at 10000, the end of the video, so its 2000 ms copy can't follow it and lands at
  // 6000 to 8000, ending where the original starts.
  const auto before = edits::zoom_output_span(s, 10);
  ASSERT_TRUE(before);
  EXPECT_NEAR(before->first, 6000, 1);
  EXPECT_NEAR(before->second, 8000, 1);
}

class ZoomPopover : public TimelineFrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    Project p = project_with(10000);
    // Zoom 3 has a level that only matches a chip once rounded. Zoom 4 is there to show that edits
    // to the selected zoom leave the others alone.
    p.zooms = {zoom_item(3, 2000, 5000, 2.04), zoom_item(4, 6000, 8000, 1.2)};
    p.next_zoom_id = 20;
    open_project_with(p);
    ASSERT_TRUE(editor.project);
    frame();
    frame();
  }
  EditorState& s() { return *editor.project; }
  ui_kit::Vec2 on_zoom(double ms) { return on("zoom", ms); }
  // The reference points into the project's own list, so an edit that adds or replaces zooms can
  // leave it dangling. Call this again after each edit instead of keeping the result.
  const ZoomItem& z(std::uint64_t id) {
    for (const ZoomItem& item : s().project.zooms)
      if (item.id == id) return item;
    // ASSERT macros need a function returning void, so a missing id records a failure and hands
    // back an empty zoom, which lets the caller go on without a null to dereference.
    static ZoomItem none;
    ADD_FAILURE() << "no zoom " << id;
    return none;
  }
};

TEST_F(ZoomPopover, ItsRowsEditTheZoomOneStepEach) {
  open_menu(on_zoom(3000));
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::Zoom, 3}));
  ASSERT_NE(node("2.0\xC3\x97"), nullptr);
  // The chip is matched by the rounded level, not by equality: 2.04 is no preset, yet 2.0× is the
  // one marked.
  EXPECT_TRUE(node("2.0\xC3\x97")->selected) << "2.04 shows as 2.0×";
  EXPECT_FALSE(node("2.4\xC3\x97")->selected);
  for (const char* row : {"Clicks", "Mouse", "Manual target", "Instant (no animation)", "Disabled", "Glass loupe",
                          "Apply to all zooms", "Split at playhead", "Duplicate", "Delete"})
    EXPECT_NE(node(row), nullptr) << row;
  // Every level chip stays inside the popover, as wide as its rows.
  const ui_kit::AccessNode* wide = node("Apply to all zooms");
  ASSERT_NE(wide, nullptr);
  int chips = 0;
  const ui_kit::AccessNode* last = node("Delete");
  ASSERT_NE(last, nullptr);
  for (const auto& n : host.access_nodes()) {
    // The length test comes first because size() - 2 would wrap round on a label shorter than two
    // bytes, and substr would then throw.
    if (n.role != ui_kit::Role::Button || n.label.size() < 3 || n.label.substr(n.label.size() - 2) != "\xC3\x97") continue;
    // The popover's own chips: they start inside it, above its last row
    // (the inspector's zoom tab has chips of its own).
    if (n.rect.min.x < wide->rect.min.x - 1 || n.rect.min.x > wide->rect.max.x || n.rect.min.y > last->rect.max.y ||
        n.rect.max.y < last->rect.min.y - 400)
      continue;
    ++chips;
    EXPECT_GE(n.rect.min.x, wide->rect.min.x - 1) << n.label;
    EXPECT_LE(n.rect.max.x, wide->rect.max.x + 1) << n.label;
  }
  // Without this count the loop would pass even if the filter above matched no chip at all.
  EXPECT_EQ(chips, 5);

  press("2.4\xC3\x97");
  EXPECT_DOUBLE_EQ(z(3).level, 2.4);
  EXPECT_DOUBLE_EQ(z(4).level, 1.2) << "only the selected zoom";
  // Counted after the first level change, so the second must add exactly one entry: two level
  // changes in a row are not merged into one undo step.
  const std::size_t steps = s().journal.entries.size();
  open_menu(on_zoom(3000));
  press("1.6\xC3\x97");
  EXPECT_EQ(s().journal.entries.size(), steps + 1) << "a second level is a step of its own";

  open_menu(on_zoom(3000));
  press("Manual target");
  // Switching to manual starts with the target in the middle, at 0.5, 0.5.
  EXPECT_EQ(z(3).mode, ZoomMode(ZoomManual{{0.5, 0.5}}));
  EXPECT_EQ(*s().journal.head_label(), "Zoom: manual");

  open_menu(on_zoom(3000));
  press("Instant (no animation)");
  EXPECT_TRUE(z(3).instant);
  open_menu(on_zoom(3000));
  press("Disabled");
  EXPECT_TRUE(z(3).disabled);

  open_menu(on_zoom(3000));
  // Only the count, the label and the selection are checked here, not the copy's place. The gaps
  // beside zoom 3 are 2000 ms before it and 1000 ms after it, both shorter than its own 3000 ms.
  press("Duplicate");
  EXPECT_EQ(s().project.zooms.size(), 3u);
  EXPECT_EQ(*s().journal.head_label(), "Duplicate zoom");
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::Zoom, 20}));
}

// A blur's title is its kind, and it has a detail only while disabled. A loupe always has one:
// "Glass loupe", replaced by "Disabled" when it is off.
TEST(BlurAndLoupeLabels, KindMagnificationAndOff) {
  Mask m;
  m.kind = MaskKind::Pixelate;
  m.disabled = true;
  EXPECT_EQ(timeline::blocks::mask_label(&m).title, "Pixelate");
  EXPECT_EQ(timeline::blocks::mask_label(&m).detail, std::optional<std::string>("Disabled"));
  m.disabled = false;
  EXPECT_FALSE(timeline::blocks::mask_label(&m).detail);
  MagnifierItem g;
  g.magnification = 2.5;
  EXPECT_EQ(timeline::blocks::loupe_label(&g).title, "2.5\xC3\x97");
  EXPECT_EQ(timeline::blocks::loupe_label(&g).detail, std::optional<std::string>("Glass loupe"));
  g.disabled = true;
  EXPECT_EQ(timeline::blocks::loupe_label(&g).detail, std::optional<std::string>("Disabled"));
}

// Derives from ZoomPopover for its helpers but replaces its project. SetUp calls
// FrameFixture::SetUp directly, so the zooms are never opened and z() would fail in these tests.
class BlurAndLoupePopovers : public ZoomPopover {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    Project p = project_with(10000);
    Mask a, b, c;
    a.id = 1, a.source_start_ms = 1000, a.source_end_ms = 3000, a.kind = MaskKind::Highlight, a.highlight_opacity = 0.4;
    b.id = 2, b.source_start_ms = 5000, b.source_end_ms = 6000, b.kind = MaskKind::Highlight, b.highlight_opacity = 0.8;
    // The blur carries the same 0.8 as the second highlight, so if one changes and the other
    // doesn't, only their kind can be the reason.
    c.id = 3, c.source_start_ms = 7000, c.source_end_ms = 8000, c.kind = MaskKind::Blur, c.highlight_opacity = 0.8;
    p.masks = {a, b, c};
    MagnifierItem g;
    // The loupe overlaps the first mask in time, but the two are looked up in separate lanes, so
    // 2000 on "masks" and 3000 on "loupe" each reach the intended block.
    g.id = 5, g.source_start_ms = 2000, g.source_end_ms = 4000, g.magnification = 1.25;
    p.magnifiers = {g};
    open_project_with(p);
    ASSERT_TRUE(editor.project);
    frame();
    frame();
  }
};

TEST_F(BlurAndLoupePopovers, ABlursTreatmentAndOpacityAndALoupesMagnification) {
  open_menu(on("masks", 2000));
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::Mask, 1}));
  press("Apply this opacity to all highlights");
  // The opacity of the mask whose menu is open, 0.4, is copied to the other highlight. The indexes
  // here are one less than the ids.
  EXPECT_DOUBLE_EQ(s().project.masks[1].highlight_opacity, 0.4);
  EXPECT_DOUBLE_EQ(s().project.masks[2].highlight_opacity, 0.8) << "a blur keeps its own";
  EXPECT_EQ(*s().journal.head_label(), "Opacity for all highlights");

  open_menu(on("masks", 2000));
  press("Pixelate");
  EXPECT_EQ(s().project.masks[0].kind, MaskKind::Pixelate);
  EXPECT_EQ(*s().journal.head_label(), "Mask type");
  open_menu(on("masks", 2000));
  EXPECT_EQ(node("Apply this opacity to all highlights"), nullptr) << "only for a highlight";
  // Switching off and on again ends where it began, yet each press is a step of its own, labelled
  // by what it did.
  const std::size_t steps = s().journal.entries.size();
  press("Disabled");
  EXPECT_EQ(*s().journal.head_label(), "Disable mask");
  open_menu(on("masks", 2000));
  press("Disabled");
  EXPECT_EQ(*s().journal.head_label(), "Enable mask");
  EXPECT_EQ(s().journal.entries.size(), steps + 2);

  open_menu(on("loupe", 3000));
  for (const char* m : {"1.5\xC3\x97", "2.0\xC3\x97", "2.5\xC3\x97", "3.0\xC3\x97", "4.0\xC3\x97"}) {
    ASSERT_NE(node(m), nullptr) << m;
    EXPECT_FALSE(node(m)->selected) << "1.25 is none of them";
  }
  press("2.5\xC3\x97");
  EXPECT_DOUBLE_EQ(s().project.magnifiers[0].magnification, 2.5);
  EXPECT_EQ(*s().journal.head_label(), "Loupe magnification");
  open_menu(on("loupe", 3000));
  press("Disabled");
  EXPECT_TRUE(s().project.magnifiers[0].disabled);
  EXPECT_EQ(*s().journal.head_label(), "Toggle loupe");
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// Two callouts that differ in what the menu depends on: the first belongs to a click and is a
// suggestion without a place of its own, while the second has a place but no click.
class CalloutPopover : public BlurAndLoupePopovers {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    Project p = project_with(10000);
    Callout click, note;
    click.id = 1, click.source_start_ms = 1000, click.source_end_ms = 3000, click.click_ms = 1200, click.text = "Open";
    click.drafted = true;
    note.id = 2, note.source_start_ms = 5000, note.source_end_ms = 7000, note.text = "A note";
    note.pinned = Point2{0.4, 0.4};
    p.callouts = {click, note};
    open_project_with(p);
    ASSERT_TRUE(editor.project);
    frame();
    frame();
  }
};

TEST(CalloutBlockLabel, WordsAndWhetherHiddenOrSuggested) {
  Callout c;
  c.text = "Open";
  EXPECT_EQ(timeline::blocks::callout_label(&c).title, "Open");
  EXPECT_FALSE(timeline::blocks::callout_label(&c).detail);
  c.drafted = true;
  EXPECT_EQ(timeline::blocks::callout_label(&c).detail, "Suggested");
  c.disabled = true;
  EXPECT_EQ(timeline::blocks::callout_label(&c).detail, "Hidden") << "a hidden suggestion reads Hidden";
  EXPECT_TRUE(timeline::blocks::callout_label(nullptr).title.empty());
}

TEST_F(CalloutPopover, HidingTakesUpASuggestionAndBackBesideTheClickUnpins) {
  open_menu(on("callouts", 2000));
  ASSERT_NE(node("Hidden"), nullptr);
  EXPECT_EQ(node("Back beside the click"), nullptr) << "not placed on its own";
  press("Hidden");
  EXPECT_TRUE(s().project.callouts[0].disabled);
  // Hiding also clears the suggestion mark in the same press, so when shown again the callout is
  // an ordinary one.
  EXPECT_FALSE(s().project.callouts[0].drafted);
  EXPECT_EQ(*s().journal.head_label(), "Show callout");
  open_menu(on("callouts", 2000));
  EXPECT_TRUE(node("Hidden")->checked);
  press("Hidden");
  EXPECT_FALSE(s().project.callouts[0].disabled);
  EXPECT_EQ(*s().journal.head_label(), "Show callout");

  // A free note never goes back beside a click, even when placed.
  open_menu(on("callouts", 6000));
  EXPECT_EQ(node("Back beside the click"), nullptr);
  frame(at({5, 5}, false));

  // The place is written straight into the project, not through an edit, so the journal gains
  // nothing and the revision has to be raised by hand to mark the change. The frame then draws it
  // before the menu opens.
  s().project.callouts[0].pinned = Point2{0.2, 0.3};
  ++s().edit_revision;
  frame();
  open_menu(on("callouts", 2000));
  const std::size_t steps = s().journal.entries.size();
  press("Back beside the click");
  // Going back beside the click empties the optional place instead of storing a computed one, and
  // it takes a single undo step.
  EXPECT_FALSE(s().project.callouts[0].pinned);
  EXPECT_EQ(*s().journal.head_label(), "Move callout");
  EXPECT_EQ(s().journal.entries.size(), steps + 1);
}

}  // namespace
}  // namespace palvoro::test
