// The element card and the element list of a slide: their texts as tables,
// and both drawn in the editor window and used as a person would, each
// change one undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "editor/src/slides/element_card.h"
#include "editor/src/slides/add_bar.h"
#include "editor/src/slides/element_names.h"
#include "editor/src/slides/element_toolbar.h"
#include "editor/src/slides/icon_picker.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/tests/frame/frame_fixture.h"
#include "ui-kit/src/host/font_atlas.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/testing/raster.h"
#include "editor/src/cells/icon_names.h"

namespace palvoro::test {
namespace {

// Builds a bare element for the table tests. The shape is written into the look whatever the kind
// is, so a line or a text box carries Rounded too; it matters to the tests where the kind is a
// shape.
SlideElement element(std::uint64_t id, ElementKind kind, ShapeKind shape = ShapeKind::Rounded) {
  SlideElement e;
  e.id = id;
  e.kind = std::move(kind);
  e.look.shape = shape;
  return e;
}

TEST(ElementNames, LabelsNumberOnlyNamesThatRepeat) {
  // List order decides the numbers, so the entries that share a name are spread out on purpose:
  // ids 1, 3 and 9 are the boxes, and ids 2 and 8 the circles. Rectangle and Rounded both count as
  // "Box", which is why id 3 is "Box 2" although its shape differs from that of id 1.
  const std::vector<SlideElement> all = {
      element(1, ElementShape{}, ShapeKind::Rectangle),
      element(2, ElementShape{}, ShapeKind::Circle),
      element(3, ElementShape{}, ShapeKind::Rounded),
      element(4, ElementLine{}),
      element(5, ElementText{"\n  \nA first line that runs past the limit\nsecond"}),
      element(6, ElementText{"   "}),
      element(7, ElementText{"Short"}),
      element(8, ElementShape{}, ShapeKind::Circle),
      element(9, ElementShape{}, ShapeKind::Rectangle),
  };
  // Id 5 skips its blank lines and is cut after 28 characters, the space before the ellipsis
  // included. Id 6 has nothing but spaces, so it falls back to its kind's name; it gets number 2
  // because it is the second of the three text elements, even though ids 5 and 7 go by their own
  // words. Id 4 is the one line and stays without a number.
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {1, "Box 1"}, {3, "Box 2"}, {9, "Box 3"},  {2, "Circle 1"}, {8, "Circle 2"},
      {4, "Line"},  {5, "A first line that runs past …"}, {6, "Text box 2"}, {7, "Short"},
  };
  for (auto [id, label] : cases) {
    // The id is copied into the capture under its own name because C++17 does not let a lambda
    // capture a structured binding directly. The result is dereferenced unchecked below, so an id
    // added to the cases must also be in the list above.
    const auto it = std::find_if(all.begin(), all.end(), [id = id](const SlideElement& x) { return x.id == id; });
    EXPECT_EQ(slide_elements::element_label(*it, all), label) << id;
  }
}

TEST(ElementCardTexts, ComesInPhrasesSubtitlesAndTextStyles) {
  ComesIn in;
  // The last number is the delay in seconds, and a whole value loses its decimals: 2.0 reads "2 s"
  // while 1.5 keeps its half. A delay that is not a number must read as 0 and not leak "nan" into
  // the panel.
  const std::pair<ComesIn, std::string_view> phrases[] = {
      {ComesIn{ElementWhen::WithSlide, "", ElementMotion::Still, 0}, "with the slide"},
      {ComesIn{ElementWhen::AfterWords, "", ElementMotion::Still, 0}, "after the words"},
      {ComesIn{ElementWhen::AfterDelay, "", ElementMotion::Still, 2.0}, "after 2 s"},
      {ComesIn{ElementWhen::AfterDelay, "", ElementMotion::Still, 1.5}, "after 1.5 s"},
      {ComesIn{ElementWhen::AfterDelay, "", ElementMotion::Still, std::nan("")}, "after 0 s"},
      {ComesIn{ElementWhen::WhenISayIt, "go", ElementMotion::Still, 0}, "when you say it"},
      {ComesIn{ElementWhen::NextPress, "", ElementMotion::Still, 0}, "on your press"},
  };
  for (const auto& [c, text] : phrases) EXPECT_EQ(element_card::comes_in_phrase(c), text);

  // The subtitle names the kind when the title does not already do so. "Picture" and "Picture 2"
  // are the kind's name, bare or numbered, so the kind is left out; "Picture two" counts as the
  // person's own words, so "Picture" is put in front and the phrase after it starts in lower case.
  SlideElement pic = element(1, ElementPicture{});
  EXPECT_EQ(element_card::header_subtitle(pic, "Picture 2"), "Comes in with the slide");
  EXPECT_EQ(element_card::header_subtitle(pic, "Picture"), "Comes in with the slide");
  EXPECT_EQ(element_card::header_subtitle(pic, "Picture two"), "Picture · comes in with the slide");
  SlideElement words = element(2, ElementText{"Hello"});
  // The lock comes before the kind and the phrase, so all three parts show at once here.
  words.locked = true;
  EXPECT_EQ(element_card::header_subtitle(words, "Hello"), "Locked · Text box · comes in with the slide");

  // The result is the index of the matching style, or nothing. Sizes match within a small
  // tolerance, so 3.505 still finds style 1, while 4.0 is too far from any style. Size and weight
  // have to agree together: 7.0 is style 0 when bold and no style when not.
  EXPECT_EQ(element_card::text_style_of(7.0, true), 0);
  EXPECT_EQ(element_card::text_style_of(3.505, false), 1);
  EXPECT_EQ(element_card::text_style_of(1.8, true), 3);
  EXPECT_EQ(element_card::text_style_of(4.0, false), std::nullopt);
  EXPECT_EQ(element_card::text_style_of(7.0, false), std::nullopt) << "bold must match";
}

TEST(SlideAddBar, GoesBelowTheSlideUnlessAboveCoversLess) {
  using ui_kit::Rect;
  // Rectangles are given as their min and max corners, and the function returns the bar's centre.
  // The bar is 34 high, so 17 is the half height that turns an edge distance into a centre below.
  const Rect viewport{{0, 0}, {1000, 600}};
  const ui_kit::Vec2 bar{440, 34};
  // Room under the slide: centred in that gap.
  const Rect slide{{100, 50}, {900, 500}};
  // The slide ends at 500 and the viewport at 600, so the gap is 100 high, enough for the bar, and
  // its middle is 550.
  EXPECT_EQ(slide_elements::add_bar_centre(slide, viewport, bar, {}).y, 550);
  // No room: 12 points over the viewport's bottom, unless above covers less.
  const Rect full{{0, 0}, {1000, 600}};
  // 600 - 12 - 17 = 571, so the bar spans 554 to 588. With nothing to cover, above and below are
  // equal and below is kept.
  EXPECT_EQ(slide_elements::add_bar_centre(full, viewport, bar, {}).y, 600 - 12 - 17) << "a tie keeps it below";
  // These words run from 560 to 590 and lie under the lower place. The upper place, centred at 12
  // + 17 = 29, spans 12 to 46 and covers nothing, so the bar moves up.
  const Rect low_text[] = {{{300, 560}, {700, 590}}};
  EXPECT_EQ(slide_elements::add_bar_centre(full, viewport, bar, low_text).y, 12 + 17) << "the words are low";
  // Now both places cover something. Centred on 500, the bar runs from 280 to 720. Measured by
  // area, it covers 400 x 28 = 11200 of the low words, but 440 x 34 = 14960 of the band at the
  // top, so it stays below.
  const Rect both[] = {{{300, 560}, {700, 590}}, {{0, 0}, {1000, 60}}};
  EXPECT_EQ(slide_elements::add_bar_centre(full, viewport, bar, both).y, 600 - 12 - 17);
  EXPECT_EQ(slide_elements::add_bar_centre(full, viewport, bar, both).x, 500);
}

TEST(SlideElementToolbar, PlacesItselfAboveBelowOrInsideTheSelection) {
  using ui_kit::Rect;
  const Rect viewport{{0, 0}, {800, 450}};
  const ui_kit::Vec2 size{200, 34};
  // One placement: the selection's box and the expected top left corner of the toolbar, not its
  // centre as in the add bar's test.
  struct Case {
    const char* what;
    Rect box;
    ui_kit::Vec2 at;
  };
  // Above leaves a gap of 18: 200 - 18 - 34 = 148. A box starting at 20 would put the toolbar at
  // -32, so it goes to 100 + 18 = 118 below. When below fails as well (420 + 18 + 34 = 472, past
  // 450), it sits 8 inside the box's top, at 28. The last box reaches past the left edge, and x is
  // held at 4. The first three boxes are as wide as the toolbar, so their x would be the same for
  // left aligned and centred.
  const Case cases[] = {
      {"room above", {{300, 200}, {500, 300}}, {300, 200 - 18 - 34}},
      {"near the top: below", {{300, 20}, {500, 100}}, {300, 118}},
      {"no room either way: inside the top", {{300, 20}, {500, 420}}, {300, 28}},
      {"kept inside the viewport", {{-50, 200}, {50, 300}}, {4, 148}},
  };
  for (const Case& k : cases) {
    const auto at = slide_elements::toolbar_place(k.box, viewport, size);
    EXPECT_FLOAT_EQ(at.x, k.at.x) << k.what;
    EXPECT_FLOAT_EQ(at.y, k.at.y) << k.what;
  }
}

TEST(SlideElementToolbar, LooksAreNamedAfterTheirPresets) {
  ElementLook look;
  // The size is the one that matches style 1 when not bold, so the weight alone is what rules the
  // preset out.
  look.size = 3.5, look.bold = true;
  EXPECT_FALSE(element_card::text_style_of(look.size, look.bold)) << "a bold Text matches no role";
  EXPECT_EQ(element_card::text_style_of(3.505, false), 1u);
  // Thickness is matched like the text size: 0.45 lies between presets and gives nothing, while
  // 0.305 is near enough to one to give index 1. Callers have to handle the empty result.
  look.thickness = 0.45;
  EXPECT_FALSE(slide_elements::line_weight(look));
  look.thickness = 0.305;
  EXPECT_EQ(slide_elements::line_weight(look), 1u);
  // The two ends are judged as a pair. An arrow at the start with a plain finish has no preset,
  // and setting the finish as well gives index 2, arrows at both ends.
  look.start_end = LineEnd::Arrow, look.finish_end = LineEnd::Plain;
  EXPECT_FALSE(slide_elements::arrowheads(look)) << "an arrow at the start only is no preset";
  look.finish_end = LineEnd::Arrow;
  EXPECT_EQ(slide_elements::arrowheads(look), 2u);
  EXPECT_EQ(slide_elements::note_look_name(CalloutLook::Steps), "Pill");
  EXPECT_EQ(slide_elements::shape_name(ShapeKind::Rectangle), "Square");

  // Fresh elements belong to no group. Two ungrouped elements therefore must not be taken for
  // members of the same group, and the word stays "Group".
  std::vector<SlideElement> els(3);
  for (std::size_t i = 0; i < els.size(); ++i) els[i].id = i + 1;
  const std::vector<std::uint64_t> two{1, 2};
  EXPECT_EQ(slide_elements::group_word(els, two), "Group");
  // Elements 1 and 2 now share group 9, so the button would undo that. Once element 3, in group
  // 10, joins the selection, the groups differ and the word goes back to "Group".
  els[0].group = els[1].group = 9;
  EXPECT_EQ(slide_elements::group_word(els, two), "Ungroup");
  els[2].group = 10;
  EXPECT_EQ(slide_elements::group_word(els, std::vector<std::uint64_t>{1, 2, 3}), "Group") << "two groups";
}

TEST(SlideIconPicker, SearchesNamesAndNamesGlyphs) {
  // A glyph is looked up by its constant-style name and comes back as the text to draw. The label
  // goes the other way and turns the name into words: ARROW_LEFT becomes "Arrow left".
  const auto left = icons::glyph_named("ARROW_LEFT");
  ASSERT_TRUE(left) << "the icon font's table is built in";
  EXPECT_EQ(icons::label_for_glyph(*left), "Arrow left");
  EXPECT_FALSE(icons::label_for_glyph("x")) << "not a glyph of the font";
  // Case is ignored, and spaces and underscores are interchangeable: all three spellings must give
  // the same results in the same order.
  const auto spaced = slide_elements::icon_results("arrow left");
  EXPECT_FALSE(spaced.empty());
  EXPECT_EQ(slide_elements::icon_results("ARROW_LEFT"), spaced);
  EXPECT_EQ(slide_elements::icon_results("arrow_left"), spaced);
  EXPECT_EQ(slide_elements::icon_results("a").size(), 120u) << "at most 120";
  const auto suggested = slide_elements::icon_results("");
  // This check is fatal because the entries are indexed next, and the first glyph is used again
  // for the element below.
  ASSERT_EQ(suggested.size(), 32u);
  EXPECT_EQ(icons::label_for_glyph(suggested[0]), "Star");
  EXPECT_TRUE(slide_elements::icon_results("no such icon here").empty());
  // An icon element is named after its glyph.
  SlideElement star;
  // The label needs the whole list to decide on a number, so the single element is passed as a
  // list of one. No other icon shares its name, and it stays plain "Star icon".
  star.kind = ElementIcon{suggested[0], false};
  EXPECT_EQ(slide_elements::element_label(star, std::span<const SlideElement>(&star, 1)), "Star icon");
}

TEST(ElementColours, SwatchesFollowTheSlideThemeAndOwnColoursStay) {
  // Two themes are compared so that a colour fixed in the code would show: the same Accent choice
  // must give different values on Midnight and on Paper. The own colour 0x123456 is passed along
  // with Accent too, and must have no effect there.
  const SlidePalette midnight = SlidePalette::for_theme(std::uint8_t(SlideTheme::Midnight), 0);
  const SlidePalette paper = SlidePalette::for_theme(std::uint8_t(SlideTheme::Paper), 0);
  EXPECT_EQ(element_card::choice_colour(ElementColor::Accent, 0x123456, midnight), 0x8CC2FFu);
  EXPECT_EQ(element_card::choice_colour(ElementColor::Accent, 0x123456, paper), 0xFF8A5Cu);
  EXPECT_EQ(element_card::choice_colour(ElementColor::Surface, 0, midnight), 0x243553u);
  // Custom takes the own colour unchanged, so switching the slide's theme leaves such an element
  // as it was.
  EXPECT_EQ(element_card::choice_colour(ElementColor::Custom, 0x123456, midnight), 0x123456u);
  EXPECT_EQ(element_card::choice_colour(ElementColor::Custom, 0x123456, paper), 0x123456u);
  EXPECT_EQ(slide_elements::colour_choices().size(), 4u);
  EXPECT_EQ(slide_elements::note_colour_choices()[0].label, "Auto: by its look");
}

// Draws the whole editor frame around one slide with three elements and drives it through the
// nodes the host reports for accessibility. Call open_with_elements() first: slide() dereferences
// the lookup of slide_id, which is 0 until then. Nodes describe what was last drawn, so after a
// click or a change to the selection a test calls settle() and looks its nodes up again.
class ElementCardDrawn : public FrameFixture {
 protected:
  // A project with a blank slide holding a box, a circle and a text box,
  // the slide selected and the card drawn.
  std::uint64_t open_with_elements() {
    open_project();
    const auto id = edits::insert_slide_at_index(*editor.project, SlideTemplate::Blank, 0);
    EXPECT_TRUE(id);
    // The checks in this method are non-fatal because gtest's ASSERT macros need a function
    // returning void. The fallback to 0 keeps a failed insert from reading an empty result.
    slide_id = id.value_or(0);
    // Elements are appended, so the list runs from back to front: two boxes and then the text in
    // front. The second box is turned into the circle just below.
    for (ElementKind k : {ElementKind{ElementShape{}}, ElementKind{ElementShape{}}, ElementKind{ElementText{"Hello"}}})
      EXPECT_TRUE(edits::add_slide_element(*editor.project, slide_id, k));
    const auto& els = slide().elements;
    edits::edit_slide_element(*editor.project, slide_id, els[1].id, "Shape",
                              [](SlideElement& x) { x.look.shape = ShapeKind::Circle; });
    // Ends the set-up edits before the test acts. The later tests that make further edits of their
    // own do the same, so the steps they count and the labels they read belong to the click being
    // tested.
    editor.project->seal();
    // With an element selected, its card would take the panel. Clearing the selection brings up
    // the slide's card with its element list, and the slide itself has to stay chosen, as checked
    // next.
    editor.project->selected_elements.clear();
    EXPECT_TRUE(edits::selected_slide(*editor.project));
    settle();
    return slide_id;
  }
  // Draws six more frames, so that menus, cards and layout that follow a change a frame or more
  // later are in place before the nodes are read.
  void settle() {
    for (int i = 0; i < 6; ++i) frame();
  }
  const SlideItem& slide() { return *edits::find_slide(*editor.project, slide_id); }
  // Null means that nothing with this label was drawn, which the tests use to check absence. The
  // same label can be on the stage and in the side panel at once; tests that care which one they
  // get also filter by role or position.
  const ui_kit::AccessNode* node(std::string_view label) { return host.find_access(label); }
  // Scrolls the panel until the item is in view above the timeline.
  const ui_kit::AccessNode* in_view(std::string_view label) {
    // An item missing from the nodes at the start gives null at once; there is no scrolling in
    // search of it.
    settle();
    const auto* n = node(label);
    // The centre has to come up to 470 or higher. Each round scrolls by 60 with the pointer over
    // the side panel, then looks the node up again since the old one describes an earlier frame.
    // Forty rounds, 2400 points in all, bound the loop, so an item that cannot scroll further is
    // returned where it is.
    for (int i = 0; i < 40 && n && n->rect.center().y > 470; ++i) {
      ui_kit::FrameInput in;
      in.pointer = {1100, 300};
      in.scroll = {0, -60};
      frame(in);
      settle();
      n = node(label);
    }
    return n;
  }
  void click_node(std::string_view label) {
    const auto* n = in_view(label);
    // A fatal check here leaves this helper but not the test that called it, which runs on with
    // nothing clicked.
    ASSERT_TRUE(n) << label;
    click(n->rect.center());
    settle();
  }
  void click_toggle(std::string_view label) {
    settle();
    // The role is compared as well because words such as "Group" are also on other controls, like
    // the floating toolbar's button. The method returns straight after the click: new frames have
    // been drawn by then, and the loop must not go on over the earlier nodes.
    for (const auto& n : host.access_nodes())
      if (n.role == ui_kit::Role::Toggle && n.label == label) {
        click(n.rect.center());
        settle();
        return;
      }
    ADD_FAILURE() << "no switch " << label;
  }
  // Ids from back to front, the order in which the slide keeps its elements and the reverse of the
  // list in the panel.
  std::vector<std::uint64_t> order() {
    std::vector<std::uint64_t> ids;
    for (const auto& e : slide().elements) ids.push_back(e.id);
    return ids;
  }
  std::string head_label() {
    // The journal gives a null pointer when it has no label to show; an empty string then fails a
    // comparison readably instead of crashing the test.
    const std::string* label = editor.project->journal.head_label();
    return label ? *label : std::string();
  }
  std::uint64_t slide_id = 0;
};

TEST_F(ElementCardDrawn, TheListShowsFrontFirstAndSelectsHidesAndAdds) {
  open_with_elements();
  // Scrolls the list into view first, so that the three nodes read next come from the same frame
  // and their positions can be compared.
  ASSERT_TRUE(in_view("Hello"));
  const auto* text = node("Hello");
  const auto* circle = node("Circle");
  const auto* box = node("Box");
  ASSERT_TRUE(text && circle && box);
  // The text was added last and is in front, so its row is the highest; the box, first in the
  // slide's list, has the lowest row.
  EXPECT_LT(text->rect.min.y, circle->rect.min.y) << "front first";
  EXPECT_LT(circle->rect.min.y, box->rect.min.y);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "element-list.png").string()));

  // A click selects the element and the element card takes the panel.
  click_node("Circle");
  ASSERT_EQ(editor.project->selected_elements.size(), 1u);
  const auto* header = node("Circle");
  ASSERT_TRUE(header);
  EXPECT_TRUE(node("Shape")) << "the shape's own rows";
  EXPECT_TRUE(node("When")) << "when it comes in";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "element-card-shape.png").string()));

  // "Outline" is one undo step and shows the weight row.
  EXPECT_FALSE(node("Weight"));
  click_node("Outline");
  EXPECT_TRUE(slide().elements[1].look.outline);
  EXPECT_EQ(head_label(), "Shape outline");
  EXPECT_TRUE(node("Weight"));
  // Taking back a single step has to clear the outline, which shows that the click made no further
  // steps.
  ASSERT_TRUE(editor.project->undo());
  EXPECT_FALSE(slide().elements[1].look.outline);

  // Delete says what went.
  click_node("Delete");
  EXPECT_EQ(slide().elements.size(), 2u);
  EXPECT_EQ(head_label(), "Delete slide elements");
}

TEST_F(ElementCardDrawn, TheEyeHidesAndDeselectsAndAHiddenRowSelectsNothing) {
  open_with_elements();
  const std::uint64_t text_id = slide().elements[2].id;
  // Selecting the text swaps the slide's card for the element's, so the selection is cleared again
  // before the eye buttons of the list can be used.
  editor.project->selected_elements = {text_id};
  settle();
  EXPECT_FALSE(node("On this slide")) << "the element card replaces the slide's";
  editor.project->selected_elements.clear();
  settle();
  // The eye's label tells what a click will do and includes the element's name, so it turns from
  // "Hide Hello" into "Show Hello". The undo label is "Show slide element" even for hiding.
  click_node("Hide Hello");
  EXPECT_TRUE(slide().elements[2].hidden);
  EXPECT_EQ(head_label(), "Show slide element");
  click_node("Hello");
  EXPECT_TRUE(editor.project->selected_elements.empty()) << "a hidden element is not selected from the list";
  click_node("Show Hello");
  EXPECT_FALSE(slide().elements[2].hidden);
}

TEST_F(ElementCardDrawn, DraggingARowPutsItDirectlyInFrontOfTheRowItIsDroppedOn) {
  open_with_elements();
  const auto ids = order();  // box, circle, text (back to front)
  // Presses on one row, moves to the other in six frames and releases there. Both centres are
  // copied before the first of these frames, so nothing depends on the nodes once the list
  // redraws. Just the dragged row is scrolled to; the target has to be visible along with it.
  const auto drag = [&](std::string_view from, std::string_view onto) {
    const auto* a = in_view(from);
    const auto* b = node(onto);
    ASSERT_TRUE(a && b);
    const ui_kit::Vec2 start = a->rect.center(), end = b->rect.center();
    ui_kit::FrameInput in;
    in.pointer = start;
    in.primary_down = true;
    frame(in);
    for (int i = 1; i <= 6; ++i) {
      // The pointer keeps the x of the start and moves in sixths of the way, so the list sees a
      // drag passing over the rows between and not a jump.
      in.pointer = {start.x, start.y + (end.y - start.y) * float(i) / 6};
      frame(in);
    }
    in.primary_down = false;
    frame(in);
    settle();
  };
  // From box, circle, text the box goes past both others, giving circle, text, box. The second
  // drag starts from that order and puts the box right after the circle: circle, box, text.
  drag("Box", "Hello");
  EXPECT_EQ(order(), (std::vector<std::uint64_t>{ids[1], ids[2], ids[0]})) << "the back one to the very front";
  EXPECT_EQ(head_label(), "Arrange slide elements");
  drag("Box", "Circle");
  EXPECT_EQ(order(), (std::vector<std::uint64_t>{ids[1], ids[0], ids[2]})) << "directly in front of the circle";
  // The label depends on where the element lands: reaching the very front counts as arranging, a
  // place in the middle as reordering.
  EXPECT_EQ(head_label(), "Reorder slide elements");
}

TEST_F(ElementCardDrawn, TwoSelectedShowTheGroupCardAndGroupingIsOneStep) {
  open_with_elements();
  const auto ids = order();
  // Selected directly in the state, without clicks on the stage, so the test depends on the card
  // alone.
  editor.project->selected_elements = {ids[0], ids[1]};
  settle();
  ASSERT_TRUE(node("2 things"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "element-group-card.png").string()));
  const auto* across = node("Across");
  ASSERT_TRUE(across);
  EXPECT_TRUE(across->disabled) << "spreading needs three";
  click_toggle("Group");
  // Equal groups are not enough, as two ungrouped elements would be equal too; the group must also
  // be set.
  EXPECT_TRUE(slide().elements[0].group && slide().elements[0].group == slide().elements[1].group);
  EXPECT_EQ(head_label(), "Arrange slide elements");
  click_toggle("Lock");
  EXPECT_TRUE(slide().elements[0].locked && slide().elements[1].locked);
  // One undo has to unlock both elements. Had each been locked in a step of its own, one of them
  // would still be locked.
  ASSERT_TRUE(editor.project->undo());
  EXPECT_FALSE(slide().elements[0].locked || slide().elements[1].locked) << "locking both is one step";
}

TEST_F(ElementCardDrawn, AddToTheSlideAddsTheKindPickedAndOnEverySlideMovesItAsOneStep) {
  open_with_elements();
  click_node("Add to the slide");
  click_node("Arrow");
  ASSERT_EQ(slide().elements.size(), 4u);
  // New elements go to the end of the list, which is the front of the slide, so back() is the one
  // just added.
  EXPECT_TRUE(std::holds_alternative<ElementArrow>(slide().elements.back().kind));
  EXPECT_EQ(head_label(), "Add slide element");

  editor.project->selected_elements = {slide().elements.back().id};
  settle();
  click_node("On every slide");
  // The arrow is moved, not copied: the slide drops from four elements to three while the
  // project's shared list gains one.
  EXPECT_EQ(slide().elements.size(), 3u);
  ASSERT_EQ(editor.project->style.slide_branding.on_every_slide.size(), 1u);
  // Back to the slide's card, whose list also shows shared elements; the value "Every slide" marks
  // the arrow as one of them.
  editor.project->selected_elements.clear();
  settle();
  const auto* shared = in_view("Arrow");
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->value, "Every slide");
  // The slide and the style were both changed by the click, and one undo must restore the two
  // together. Otherwise the arrow would be lost or be in both places.
  ASSERT_TRUE(editor.project->undo());
  EXPECT_EQ(slide().elements.size(), 4u) << "one undo brings it back";
  EXPECT_TRUE(editor.project->style.slide_branding.on_every_slide.empty());
}

TEST_F(ElementCardDrawn, TheAddBarUnderTheSlideAddsAnElementAsOneStep) {
  open_with_elements();
  auto on_stage_button = [&](std::string_view label) -> const ui_kit::AccessNode* {
    // The side panel has buttons with the same words, so a match must also end left of x = 860.
    // Null means the stage has no such button.
    for (const auto& n : host.access_nodes())
      if (n.label == label && n.role == ui_kit::Role::Button && n.rect.max.x < 860) return &n;
    return nullptr;
  };
  // Five kinds in the bar, in order; the other three behind "More to add".
  float left = 0;
  // Left edges must grow from one button to the next, which checks the order without fixing any
  // width or gap.
  for (std::string_view kind : {"Text", "Picture", "Shape", "Arrow", "Icon", "More to add"}) {
    const auto* b = on_stage_button(kind);
    ASSERT_TRUE(b) << kind << ": the add bar shows while the slide is chosen";
    EXPECT_LT(b->rect.max.y, 500) << "on the stage, above the timeline";
    EXPECT_GT(b->rect.min.x, left) << kind;
    left = b->rect.min.x;
  }
  // These three must be missing while the menu is closed, so that finding "Note" later shows that
  // the menu opened.
  for (std::string_view kind : {"Line", "Note", "Logo"}) EXPECT_FALSE(on_stage_button(kind)) << kind;
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-add-bar.png").string()));
  click(on_stage_button("More to add")->rect.center());
  settle();
  const ui_kit::AccessNode* note = nullptr;
  for (const auto& n : host.access_nodes())
    if (n.label == "Note" && n.rect.max.x < 860 && n.role != ui_kit::Role::Label) note = &n;
  ASSERT_TRUE(note) << "the menu holds the other kinds";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-add-bar-more.png").string()));
  click(note->rect.center());
  settle();
  ASSERT_EQ(slide().elements.size(), 4u);
  // Points into the slide's own element, so it is read before the undo below removes that element.
  const auto* added = std::get_if<ElementNote>(&slide().elements.back().kind);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->look, CalloutLook::Sticky);
  EXPECT_EQ(head_label(), "Add slide element");
  ASSERT_TRUE(editor.project->undo());
  EXPECT_EQ(slide().elements.size(), 3u);
}

// The floating toolbar's controls sit on the stage, left of the side panel.
const ui_kit::AccessNode* on_stage(const ui_kit::Host& host, std::string_view label) {
  // Requires the whole control to end left of 860 and above 470, and takes the first match
  // whatever its role. Null tells a test that the toolbar lacks the control.
  for (const auto& n : host.access_nodes())
    if (n.label == label && n.rect.max.x < 860 && n.rect.max.y < 470) return &n;
  return nullptr;
}

TEST_F(ElementCardDrawn, TheFloatingToolbarChangesTheChosenElementOneStepEach) {
  open_with_elements();
  const auto ids = order();
  editor.project->selected_elements = {ids[0]};
  settle();
  const auto* outline = on_stage(host, "Outline");
  ASSERT_TRUE(outline) << "the toolbar over the box";
  // The button shows the current shape, and a shape added with defaults is Rounded. After "Pill"
  // is picked, this label would no longer find it.
  EXPECT_TRUE(on_stage(host, "Rounded")) << "named after its shape";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-element-toolbar.png").string()));
  std::size_t steps = editor.project->journal.entries.size();
  click(outline->rect.center());
  settle();
  EXPECT_TRUE(slide().elements[0].look.outline);
  EXPECT_EQ(head_label(), "Shape outline");
  // Counting up before comparing demands exactly one new entry for the click and leaves the count
  // ready for the next one.
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);

  click(on_stage(host, "Rounded")->rect.center());
  settle();
  const auto* pill = node("Pill");
  ASSERT_TRUE(pill) << "the shape menu is open";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-element-toolbar-menu.png").string()));
  click(pill->rect.center());
  settle();
  EXPECT_EQ(slide().elements[0].look.shape, ShapeKind::Pill);
  EXPECT_EQ(head_label(), "Shape");
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);

  // The same toolbar now has to offer the controls of a text box, with nothing but the selection
  // changed.
  editor.project->selected_elements = {ids[2]};
  settle();
  const auto* bold = on_stage(host, "Bold");
  ASSERT_TRUE(bold) << "the text box's controls";
  EXPECT_TRUE(on_stage(host, "Text")) << "its role";
  click(bold->rect.center());
  settle();
  EXPECT_TRUE(slide().elements[2].look.bold);
  EXPECT_EQ(head_label(), "Bold words");
  ASSERT_TRUE(editor.project->undo());
  EXPECT_FALSE(slide().elements[2].look.bold);
  // The outline was set two clicks earlier; if the clicks had been merged into one step, this undo
  // would have cleared it as well.
  EXPECT_TRUE(slide().elements[0].look.outline) << "undo takes back only the last click";

  editor.project->selected_elements = {ids[0], ids[1]};
  settle();
  ASSERT_TRUE(on_stage(host, "Line up"));
  const auto* group = on_stage(host, "Group");
  ASSERT_TRUE(group);
  click(group->rect.center());
  settle();
  EXPECT_TRUE(slide().elements[0].group && slide().elements[0].group == slide().elements[1].group);
  // The button's word follows the new state of the selection, as in the table test of
  // group_word().
  EXPECT_TRUE(on_stage(host, "Ungroup"));
  click(on_stage(host, "Line up")->rect.center());
  settle();
  EXPECT_TRUE(node("Left"));
  // The toolbar's menu leaves the entry out for two elements, whereas the side card shows "Across"
  // disabled.
  EXPECT_FALSE(node("Spread across")) << "spreading needs three";
}

// The element card's back row steps back to the slide's card, keeping the
// slide chosen; the slide's own card steps back to the tab.
TEST_F(ElementCardDrawn, TheBackRowOfAnElementReturnsToItsSlide) {
  open_with_elements();
  editor.project->selected_elements = {slide().elements[2].id};
  settle();
  EXPECT_FALSE(node("Back to Parts"));
  const auto* back = node("Back to slide");
  ASSERT_TRUE(back);
  click(back->rect.center());
  settle();
  EXPECT_TRUE(editor.project->selected_elements.empty());
  EXPECT_EQ(edits::selected_slide(*editor.project), slide_id) << "the slide stays chosen";
  EXPECT_FALSE(node("Back to slide"));
  const auto& nodes = host.access_nodes();
  // A search from position 0 that must match at 0 is a test for the prefix. "Back to slide" was
  // ruled out just above, so whatever matches here is the slide's own back row.
  EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](const ui_kit::AccessNode& n) {
    return n.label.rfind("Back to ", 0) == 0;
  })) << "the slide's card has its own way back";
}

TEST_F(ElementCardDrawn, ArrowheadsFromTheToolbarTurnAnArrowIntoALineAndBack) {
  open_with_elements();
  ASSERT_TRUE(edits::add_slide_element(*editor.project, slide_id, ElementKind{ElementArrow{}}));
  editor.project->seal();
  const std::uint64_t arrow = slide().elements.back().id;
  editor.project->selected_elements = {arrow};
  settle();
  const auto* heads = on_stage(host, "Arrowheads");
  ASSERT_TRUE(heads);
  click(heads->rect.center());
  settle();
  // Removing both arrowheads changes the kind of the element, not just its look: an arrow without
  // heads is kept as a line.
  const auto* none = node("None");
  ASSERT_TRUE(none);
  click(none->rect.center());
  settle();
  EXPECT_TRUE(std::holds_alternative<ElementLine>(slide().elements.back().kind));
  EXPECT_EQ(head_label(), "Arrowheads");
  // The toolbar must still be there for the line, so the element has to stay selected through the
  // change of kind. "One end" then puts the head at the finish and makes it an arrow again.
  click(on_stage(host, "Arrowheads")->rect.center());
  settle();
  click(node("One end")->rect.center());
  settle();
  EXPECT_TRUE(std::holds_alternative<ElementArrow>(slide().elements.back().kind));
  EXPECT_EQ(slide().elements.back().look.finish_end, LineEnd::Arrow);
}

TEST_F(ElementCardDrawn, AnIconIsChangedFromTheToolbarsPickerInOneStep) {
  open_with_elements();
  ASSERT_TRUE(edits::add_slide_element(*editor.project, slide_id, ElementKind{ElementIcon{*icons::glyph_named("STAR"), false}}));
  editor.project->seal();
  editor.project->selected_elements = {slide().elements.back().id};
  settle();
  const auto* change = on_stage(host, "Change the icon");
  ASSERT_TRUE(change);
  click(change->rect.center());
  settle();
  const ui_kit::AccessNode* heart = nullptr;
  // The element's card has an icon grid of its own in the side panel, so the match is limited to
  // the stage, where the toolbar's picker opens.
  for (const auto& n : host.access_nodes())
    if (n.label == "Heart" && n.rect.max.x < 860) heart = &n;
  ASSERT_TRUE(heart) << "the picker's suggestions";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-element-icon-picker.png").string()));
  const std::size_t steps = editor.project->journal.entries.size();
  click(heart->rect.center());
  settle();
  const auto* icon = std::get_if<ElementIcon>(&slide().elements.back().kind);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->glyph, *icons::glyph_named("HEART"));
  EXPECT_EQ(head_label(), "Change icon");
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 1);
}

// With the fonts baked behind the window as the program bakes them, the
// icon grids of the card and of the toolbar's picker draw every cell once
// their glyphs are in, the pointer never moving: the window is asked for
// every frame that would show more.
TEST_F(ElementCardDrawn, TheIconGridDrawsEveryCellWithoutThePointerMoving) {
  host.set_fonts(ui_kit::build_fonts(true).definitions);
  WakeCounter wakes;
  std::atomic<int> woken{0};
  const auto wake = wakes.waker();
  // The callback may run on another thread, hence the atomic count. It counts before it wakes, so
  // a loop that wakes up already sees the new number.
  host.bake_fonts_in_background([&] {
    ++woken;
    wake();
  });
  open_with_elements();
  ASSERT_TRUE(edits::add_slide_element(*editor.project, slide_id, ElementKind{ElementIcon{*icons::glyph_named("STAR"), false}}));
  editor.project->seal();
  editor.project->selected_elements = {slide().elements.back().id};
  settle();
  const auto* change = on_stage(host, "Change the icon");
  ASSERT_TRUE(change);
  click(change->rect.center());
  const std::vector<std::string> suggested = slide_elements::icon_results("");
  // The grid's cells this frame, and how many of them are painted.
  const auto cells = [&] {
    std::pair<std::size_t, std::size_t> n{0, 0};
    for (const ui_kit::Shape& sh : host.shapes()) {
      if (sh.kind != ui_kit::ShapeKind::Text || sh.font.size != 18 ||
          std::find(suggested.begin(), suggested.end(), sh.text) == suggested.end())
        continue;
      ++n.first;
      n.second += ui_kit::paintable_now(host.toolkit_font(sh.font), sh.font.family, sh.text);
    }
    return n;
  };
  // As the window runs: a frame when one is asked for or the loop is woken,
  // none otherwise.
  std::pair<std::size_t, std::size_t> seen{0, 0};
  for (int i = 0; i < 400; ++i) {
    // Read before the frame is drawn: a wake that arrives during the frame then makes the count
    // differ, and the wait below ends at once instead of missing it.
    const int before = woken.load();
    frame();
    seen = cells();
    // Before the grids appear both counts are 0 and would be equal, so at least one cell is
    // required before the loop may stop.
    if (seen.first > 0 && seen.second == seen.first) break;
    if (host.repaint_requested()) continue;
    // Reached when the window asked for no further frame. It waits for a wake from the font bake;
    // if none comes, the loop ends as an idle window would, and blank cells show up in the checks
    // below.
    wakes.steps_while([&] { return woken.load() == before; }, [] {}, 240);
    if (woken.load() == before) break;  // idle: nothing more would be drawn
  }
  // The card and the picker both show the suggestions: with 32 of them, at least 64 cells. Without
  // this check, an undrawn grid would pass the comparison that follows.
  EXPECT_GE(seen.first, 2 * suggested.size()) << "the two grids are not drawn";
  EXPECT_EQ(seen.second, seen.first) << "cells left blank with the window idle";
}

TEST_F(ElementCardDrawn, AThemeColourIsPickedFromTheCardInOneStepKeepingTheOwnColour) {
  open_with_elements();
  const auto ids = order();
  edits::edit_slide(*editor.project, slide_id, "Slide theme", [](SlideItem& x) { x.theme = SlideTheme::Midnight; });
  editor.project->seal();
  editor.project->selected_elements = {ids[0]};
  settle();
  // Checks that the toolbar's palette follows the slide's theme; this is the Midnight accent from
  // the colour table test.
  EXPECT_EQ(slide_elements::slide_palette(*editor.project, slide_id).accent, 0x8CC2FFu);
  // Copied before the click, to show that choosing Accent leaves the stored own colour alone,
  // ready for a return to Custom.
  const std::uint32_t own = slide().elements[0].look.custom;
  const ui_kit::AccessNode* accent = nullptr;
  for (const auto& n : host.access_nodes())
    if (n.label == "Accent" && n.role == ui_kit::Role::RadioButton && n.rect.min.x > 900) accent = &n;
  ASSERT_TRUE(accent) << "the card's colour chooser";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "element-colours.png").string()));
  const std::size_t steps = editor.project->journal.entries.size();
  click(accent->rect.center());
  settle();
  EXPECT_EQ(slide().elements[0].look.color, ElementColor::Accent);
  EXPECT_EQ(slide().elements[0].look.custom, own);
  EXPECT_EQ(head_label(), "Element colour");
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 1);
}

TEST_F(ElementCardDrawn, TheOwnColourWellOffersFourSwatchesAndOneSetsTheColourInOneStep) {
  open_with_elements();
  const auto ids = order();
  editor.project->selected_elements = {ids[0]};
  settle();
  const ui_kit::AccessNode* well = nullptr;
  for (const auto& n : host.access_nodes())
    if (n.label == "Any colour" && n.rect.min.x > 900) well = &n;
  ASSERT_TRUE(well) << "the card's own colour well";
  click(well->rect.center());
  settle();
  // The picker's swatches, in their order; the kit's recent colours would
  // come after them and this host has none.
  std::vector<std::string> swatches;
  ui_kit::Vec2 grey{};
  for (const auto& n : host.access_nodes()) {
    // Swatches are recognised by their labels, six upper case hex digits. "Accent" is six letters
    // long too, but its lower case letters rule it out.
    const bool hex = n.label.size() == 6 && n.label.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    if (n.role != ui_kit::Role::Button || !hex) continue;
    swatches.push_back(n.label);
    if (n.label == "6A655F") grey = n.rect.center();
  }
  // Comparing the whole list fixes both the number of swatches and their order, and confirms that
  // the grey was found and its centre stored for the click.
  EXPECT_EQ(swatches, (std::vector<std::string>{"1E1E1E", "F7F5F2", "FF8A5C", "6A655F"}));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "element-colour-well.png").string()));
  ASSERT_NE(swatches.size(), 0u);
  const std::size_t steps = editor.project->journal.entries.size();
  click(grey);
  settle();
  EXPECT_EQ(slide().elements[0].look.color, ElementColor::Custom);
  // The mask keeps the red, green and blue bytes, so whatever the top byte holds does not affect
  // the comparison.
  EXPECT_EQ(slide().elements[0].look.custom & 0xFFFFFF, 0x6A655Fu);
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 1);
}

}  // namespace
}  // namespace palvoro::test
