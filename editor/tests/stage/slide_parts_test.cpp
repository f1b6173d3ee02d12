// A template slide's parts on the stage: the snapping and keep-on-card rules
// as tables, the offsets' edits, scripted drags over a real slide card, and
// the words typed into a text box landing once the typing is over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "compositor/src/cards/draw.h"
#include "compositor/src/scene/tone.h"
#include "editor/src/slides/typing.h"
#include "editor/src/stage/slide_drag.h"
#include "editor/src/stage/stage.h"
#include "editor/src/state/edits/stage_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_issues.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::slide_drag {
namespace {

using ui_kit::Rect;
using ui_kit::Vec2;

TEST(SlidePartRules, SnapsHomeFirstThenTheNearestLine) {
  // A 1000 × 500 card, margin 40, threshold 6; one other part at 600..700 × 300..340.
  const std::vector<PartBox> others = {{600, 300, 100, 40}};
  const PartBox home{100, 100, 200, 50};
  struct Case {
    const char* what;
    PartBox moving;
    double x, y;
    std::optional<double> gx, gy;
  };
  const Case cases[] = {
      {"5 away from home snaps home without a guide", {105, 104, 200, 50}, 100, 100, std::nullopt, std::nullopt},
      {"the card's middle by the part's centre", {397, 180, 200, 50}, 400, 180, 500, std::nullopt},
      {"the left margin by the left edge", {44, 180, 200, 50}, 40, 180, 40, std::nullopt},
      {"the right margin by the right edge", {755, 180, 200, 50}, 760, 180, 960, std::nullopt},
      {"the other part's top by the bottom", {250, 262, 200, 40}, 250, 260, std::nullopt, 300},
      {"the card's middle row by the middle", {250, 223, 200, 50}, 250, 225, std::nullopt, 250},
      {"nearer wins: the other part's middle exactly over its top 3 away", {300, 297, 200, 46}, 300, 297, 500, 320},
      {"nothing within 6 stays", {250, 170, 200, 50}, 250, 170, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const Snapped s = snap_part(c.moving, home, others, 1000, 500, 40, 6);
    EXPECT_DOUBLE_EQ(s.x, c.x) << c.what;
    EXPECT_DOUBLE_EQ(s.y, c.y) << c.what;
    EXPECT_EQ(s.guide_x, c.gx) << c.what;
    EXPECT_EQ(s.guide_y, c.gy) << c.what;
  }
  // On equal distance the first line met stays: the card's middle (3 from
  // the centre) before the other part's left edge (3 from the right edge).
  const Snapped tie = snap_part({397, 0, 200, 10}, {0, 0, 10, 10}, std::vector<PartBox>{{600, 400, 100, 10}}, 1000,
                                500, 40, 6);
  EXPECT_DOUBLE_EQ(tie.x, 400);
  EXPECT_EQ(tie.guide_x, 500);
}

TEST(SlidePartRules, APartKeepsToTheCardUnlessItStartedOutside) {
  struct Case {
    double position, start, want;
  };
  // A 1000 wide card, a 200 wide part: room 0..800.
  const Case cases[] = {
      {-50, 100, 0}, {900, 100, 800}, {300, 100, 300},
      {-80, -100, -80},   // started outside on the left: may come in
      {-150, -100, -100}, // but not go further out
      {850, 900, 850}, {950, 900, 900},
      {std::numeric_limits<double>::quiet_NaN(), 100, 100},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(keep_on_card(c.position, c.start, 1000, 200), c.want) << c.position;
}

TEST(SlidePartRules, TextSlotsUnderThePointerElseTheFirstOfTheKind) {
  const std::vector<ScreenSlot> slots = {{0, 0, Rect::from_size({0, 0}, {100, 20})},
                                         {2, 0, Rect::from_size({0, 50}, {100, 20})},
                                         {2, 1, Rect::from_size({0, 80}, {100, 20})}};
  EXPECT_EQ(text_slot_at(slots, SlidePart::Points, {50, 102})->row, 1u);  // within the 4 grown
  EXPECT_EQ(text_slot_at(slots, SlidePart::Points, {500, 500})->row, 0u);
  EXPECT_EQ(text_slot_at(slots, SlidePart::Title, {50, 90})->part, 0);
  EXPECT_FALSE(text_slot_at(slots, SlidePart::Body, {50, 10}));
  EXPECT_FALSE(text_slot_at(slots, SlidePart::Bar, {50, 10}));
}

// A recording clip of 4 s, then a title slide of 3 s with a headline and a
// line under it, the playhead on the slide and its clip selected.
class SlidePartsTest : public test::EditFixture {
 protected:
  static constexpr float kLeft = 100, kTop = 50;
  static constexpr float kW = 960, kH = 540;

  void SetUp() override {
    Project p = test::project_with_slide(4000, 7, 3000);
    p.slides[0].title = "Launch day";
    p.slides[0].body = "Everything in one place";
    SlideElement words;
    words.id = 1;
    words.kind = ElementText{"First words"};
    words.rect = {0.1, 0.8, 0.3, 0.1};
    p.slides[0].elements.push_back(words);
    open(p);
    ui_kit::install(host);
    s.playhead_ms = 5500;
    ASSERT_TRUE(edits::select_slide_clip(s, 7));
  }

  const SlideItem& slide() { return *edits::find_slide(s, 7); }

  // Where the headline sits on the screen now.
  Rect headline() {
    const auto facts = edits::slide_card_facts(s, 7);
    EXPECT_TRUE(facts);
    if (!facts || facts->word_boxes.empty()) return {};
    const double k = kW / double(s.style.width);
    const auto& b = facts->word_boxes.front();
    auto at = [&](double x, double y) {
      return Vec2{float(kLeft + (facts->left + x * facts->scale) * k), float(kTop + (facts->top + y * facts->scale) * k)};
    };
    return Rect{at(b[0], b[1]), at(b[0] + b[2], b[1] + b[3])};
  }

  void frame(Vec2 at, bool down, bool alt = false, bool playing = false, bool secondary = false) {
    ui_kit::FrameInput in;
    in.time = clock += 1.0 / 60;
    wait(16);
    in.screen = {1200, 700};
    in.pointer = at;
    in.primary_down = down;
    in.secondary_down = secondary;
    in.alt_held = alt;
    if (down && !was_down) press = at;
    ui_kit::Ui ui = host.begin_frame(in);
    show(ui, s, Rect::from_size({kLeft, kTop}, {kW, kH}), playing, press, secondary && !was_secondary, effects);
    host.end_frame();
    was_down = down;
    was_secondary = secondary;
  }
  void drag(Vec2 from, Vec2 to, int steps, bool alt = false) {
    frame(from, false, alt);
    frame(from, true, alt);
    for (int i = 1; i <= steps; ++i) {
      const float t = float(i) / float(steps);
      frame({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, true, alt);
    }
    frame(to, false, alt);
  }

  ui_kit::Host host;
  double clock = 0;
  bool was_down = false, was_secondary = false;
  std::optional<Vec2> press;
  std::vector<EditorEffect> effects;
};

// The stage's label over a preview says what is shown and that it is not
// part of the video yet; the slide defaults preview wins over a slide's.
TEST_F(SlidePartsTest, ThePreviewLabelSaysWhatIsShown) {
  EXPECT_FALSE(stage::preview_label(s));
  s.slide_preview.emplace();
  EXPECT_EQ(stage::preview_label(s), "Slide preview \u00b7 not inserted");
  s.slide_preview->saved_mode = true;  // waiting for a saved template
  EXPECT_EQ(stage::preview_label(s), "Choose a saved template");
  s.slide_preview->saved_template.emplace();
  EXPECT_EQ(stage::preview_label(s), "Slide preview \u00b7 not inserted");
  s.defaults_preview.emplace();
  EXPECT_EQ(stage::preview_label(s), "Slide defaults preview \u00b7 not applied");
  s.slide_preview.reset();
  EXPECT_EQ(stage::preview_label(s), "Slide defaults preview \u00b7 not applied");
}

TEST_F(SlidePartsTest, OffsetsAreClampedKeptAndPutBack) {
  stage_edits::move_slide_part(s, 7, SlidePart::Title, 1.4, std::nan(""));
  EXPECT_EQ(SlideItem::part_offset(slide(), SlidePart::Title), (std::array<double, 2>{1, 0}));
  EXPECT_EQ(head_label(), "Move on slide");
  const std::size_t after_move = steps();
  stage_edits::move_slide_part(s, 99, SlidePart::Title, 0.2, 0.2);  // no such slide
  stage_edits::move_slide_part(s, 7, SlidePart::Title, 1, 0);       // the same offset
  EXPECT_EQ(steps(), after_move);
  stage_edits::move_slide_part(s, 7, SlidePart::Title, 0.000001, -0.000001);  // back home: the entry goes
  EXPECT_TRUE(slide().moved.offsets.empty());

  stage_edits::move_slide_part(s, 7, SlidePart::Title, 0.1, 0.1);
  wait(5000);
  s.seal();
  stage_edits::move_slide_part(s, 7, SlidePart::Bar, 0.2, 0);
  s.seal();
  EXPECT_FALSE(stage_edits::put_back_on_slide(s, 7, SlidePart::Logo));  // never moved
  ASSERT_TRUE(stage_edits::put_back_on_slide(s, 7, SlidePart::Bar));
  EXPECT_EQ(head_label(), "Put back on slide");
  EXPECT_EQ(slide().moved.offsets.size(), 1u);
  ASSERT_TRUE(stage_edits::put_back_on_slide(s, 7, std::nullopt));
  EXPECT_TRUE(slide().moved.offsets.empty());
  s.undo();
  EXPECT_EQ(slide().moved.offsets.size(), 1u);  // the one step gives the headline back its place
}

TEST_F(SlidePartsTest, AHeadlineDraggedIsOneStepAndSnapsHomeWhenNear) {
  const Rect h = headline();
  ASSERT_GT(h.width(), 10);
  const Vec2 from = h.center();
  const std::size_t before = steps();
  drag(from, {from.x + 120, from.y + 60}, 8);
  const auto moved = SlideItem::part_offset(slide(), SlidePart::Title);
  EXPECT_GT(moved[0], 0.05);
  EXPECT_GT(moved[1], 0.05);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(head_label(), "Move on slide");
  ASSERT_FALSE(effects.empty());
  EXPECT_EQ(effects.back().title, "Moved the headline");
  EXPECT_TRUE(s.undo());
  EXPECT_TRUE(slide().moved.offsets.empty());

  // 4 points from home snaps back home exactly; with Alt held it stays off.
  s.seal();
  drag(from, {from.x + 4, from.y + 3}, 4);
  EXPECT_FALSE(slide().moved.offsets.contains(SlidePart::Title));
  drag(from, {from.x + 4, from.y + 3}, 4, true);
  EXPECT_TRUE(slide().moved.offsets.contains(SlidePart::Title));
}

TEST_F(SlidePartsTest, NothingMovesWhilePlayingAndADoubleClickOpensTheWords) {
  const Vec2 at = headline().center();
  frame(at, false, false, true);
  frame(at, true, false, true);
  frame({at.x + 100, at.y}, true, false, true);
  frame({at.x + 100, at.y}, false, false, true);
  EXPECT_TRUE(slide().moved.offsets.empty());

  frame(at, false);
  frame(at, true);
  frame(at, false);
  frame(at, true);
  {
    ui_kit::FrameInput dbl;
    dbl.time = clock += 1.0 / 60;
    dbl.screen = {1200, 700};
    dbl.pointer = at;
    dbl.primary_down = false;
    dbl.double_click = true;
    ui_kit::Ui ui = host.begin_frame(dbl);
    show(ui, s, Rect::from_size({kLeft, kTop}, {kW, kH}), false, at, false, effects);
    host.end_frame();
  }
  ASSERT_TRUE(s.stage_slide_slot);
  EXPECT_EQ(s.stage_slide_slot->slide_id, 7u);
  EXPECT_EQ(s.stage_slide_slot->part, 0);
}

TEST_F(SlidePartsTest, TypedWordsLandOnceTheTypingIsOver) {
  using namespace slide_elements;
  auto put = [&](std::uint64_t slide, std::string words) {
    store_typed_text(host, {std::move(words), typing_field_id(slide, 1), slide, 1});
  };
  auto read = [&] { return typed_text(host).has_value(); };
  auto commit = [&](bool force) { commit_left_behind(host, s, force); };
  put(7, "New words");
  const std::size_t before = steps();
  commit(false);  // still typing: kept
  EXPECT_TRUE(read());
  EXPECT_EQ(steps(), before);

  struct Case {
    const char* what;
    std::function<void()> leave;
    bool force;
  };
  const Case cases[] = {
      {"playback starts", [] {}, true},
      {"the playhead leaves the slide", [&] { s.playhead_ms = 1000; }, false},
      {"another item is selected", [&] { s.select_item(SelectionKind::None, 0); }, false},
      {"the stage opens words for typing", [&] { s.stage_slide_slot = SlideTextSlot{0, 0, 7}; }, false},
  };
  for (const Case& c : cases) {
    s.playhead_ms = 5500;
    ASSERT_TRUE(edits::select_slide_clip(s, 7));
    s.stage_slide_slot.reset();
    s.seal();
    put(7, std::string("Words when ") + c.what);
    c.leave();
    commit(c.force);
    EXPECT_FALSE(read()) << c.what;
    const auto* text = std::get_if<ElementText>(&slide().elements[0].kind);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, std::string("Words when ") + c.what);
    EXPECT_EQ(head_label(), "Text box words") << c.what;
  }
  // Undo takes back exactly the last words.
  EXPECT_TRUE(s.undo());
  EXPECT_EQ(std::get<ElementText>(slide().elements[0].kind).text, "Words when another item is selected");

  // A draft for a slide deleted meanwhile is dropped without a step.
  put(42, "Nobody");
  const std::size_t now_steps = steps();
  commit(false);
  EXPECT_FALSE(read());
  EXPECT_EQ(steps(), now_steps);
}

// Words the stage opened for typing get a box over where they stand:
// Escape ends the typing and keeps what was typed, Enter on unchanged words
// makes no step, and Enter after typing writes them as one "Slide words"
// step.
TEST_F(SlidePartsTest, OpenedWordsAreTypedOnTheSlide) {
  const Rect h = headline();
  ASSERT_GT(h.width(), 10);
  const auto box = [&]() -> std::optional<Rect> {
    for (const auto& n : host.access_nodes())
      if (n.label == "Slide words") return n.rect;
    return std::nullopt;
  };
  const auto typing = [&](std::string text, std::optional<ui_kit::Key> key) {
    for (int i = 0; i < 3; ++i) {
      ui_kit::FrameInput in;
      in.time = clock += 1.0 / 60;
      in.screen = {1200, 700};
      in.pointer = {5, 5};
      if (i == 1) in.text = text;
      if (i == 2 && key) in.keys.push_back({*key});
      ui_kit::Ui ui = host.begin_frame(in);
      show(ui, s, Rect::from_size({kLeft, kTop}, {kW, kH}), false, std::nullopt, false, effects);
      host.end_frame();
    }
  };
  const std::size_t before = steps();

  s.stage_slide_slot = SlideTextSlot{0, 0, 7};
  typing("", std::nullopt);
  const auto shown = box();
  ASSERT_TRUE(shown);
  // Over the headline, from where its words start (the slide's are left
  // aligned), as wide as the slide lets them run.
  EXPECT_NEAR(shown->min.x, h.min.x, 10);
  EXPECT_NEAR(shown->min.y, h.min.y, 10);
  EXPECT_GE(shown->max.x, h.max.x);
  EXPECT_GE(shown->max.y, h.max.y);
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1200, 700, (std::filesystem::path(gallery) / "type-on-slide.png").string()));
  }
  typing(" soon", ui_kit::Key::Escape);
  EXPECT_FALSE(s.stage_slide_slot);
  EXPECT_EQ(slide().title, "Launch day soon");
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(head_label(), "Slide words");
  EXPECT_TRUE(s.undo());
  EXPECT_EQ(slide().title, "Launch day");
  EXPECT_EQ(steps(), before);

  s.stage_slide_slot = SlideTextSlot{0, 0, 7};
  typing("", ui_kit::Key::Enter);
  EXPECT_FALSE(s.stage_slide_slot);
  EXPECT_EQ(steps(), before);

  s.stage_slide_slot = SlideTextSlot{0, 0, 7};
  typing(" soon", ui_kit::Key::Enter);
  EXPECT_FALSE(s.stage_slide_slot);
  EXPECT_EQ(slide().title, "Launch day soon");
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(head_label(), "Slide words");

  // Words of a slide that is not on screen end the typing without a step.
  s.stage_slide_slot = SlideTextSlot{1, 0, 7};
  s.playhead_ms = 1000;
  typing(" more", ui_kit::Key::Enter);
  EXPECT_FALSE(s.stage_slide_slot);
  EXPECT_EQ(steps(), before + 1);
}

// A title of three lines is typed on all three, in a box as tall as they
// are; Enter ends the typing with the lines as they were.
TEST_F(SlidePartsTest, AThreeLineTitleIsTypedOnAllItsLines) {
  const auto frames = [&](std::optional<ui_kit::Key> key) {
    for (int i = 0; i < 3; ++i) {
      ui_kit::FrameInput in;
      in.time = clock += 1.0 / 60;
      in.screen = {1200, 700};
      in.pointer = {5, 5};
      if (i == 2 && key) in.keys.push_back({*key});
      ui_kit::Ui ui = host.begin_frame(in);
      show(ui, s, Rect::from_size({kLeft, kTop}, {kW, kH}), false, std::nullopt, false, effects);
      host.end_frame();
    }
  };
  const auto box_height = [&](const char* title) {
    edits::set_slide_text(s, 7, "Slide words", 0, 0, title);
    s.seal();
    const std::size_t before = steps();
    s.stage_slide_slot = SlideTextSlot{0, 0, 7};
    frames(std::nullopt);
    float height = 0;
    for (const auto& n : host.access_nodes())
      if (n.label == "Slide words") height = n.rect.height();
    if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
      EXPECT_TRUE(ui_kit::testing::write_frame_png(
          host, 1200, 700,
          (std::filesystem::path(gallery) / ("type-on-slide-" + std::to_string(std::count(title, title + std::strlen(title), '\n') + 1) + "-lines.png")).string()));
    }
    frames(ui_kit::Key::Enter);
    EXPECT_FALSE(s.stage_slide_slot);
    EXPECT_EQ(slide().title, title) << "Enter keeps the lines as they were";
    EXPECT_EQ(steps(), before);
    return height;
  };
  const float one = box_height("Ship it today");
  const float three = box_height("Ship\nit\ntoday");
  ASSERT_GT(one, 0);
  EXPECT_GT(three, 2.2f * one * 0.9f) << "the box takes the three lines: " << one << " and " << three;
}

// A headline is typed as the slide draws it: one that the slide wraps onto
// three lines shows on three lines of the slide's size, starting where its
// words start, over the slide's own background rather than a dark box.
TEST_F(SlidePartsTest, AHeadlineIsTypedAsTheSlideDrawsIt) {
  // One the slide wraps, and one of two lines whose second the slide wraps
  // right at its end.
  for (const std::string title : {"Every recording becomes a finished product video in a few minutes",
                                  "Ship it today\nand tell everyone about the new editor"}) {
    SCOPED_TRACE(title);
    edits::set_slide_text(s, 7, "Slide words", 0, 0, title);
    s.seal();
    const Rect h = headline();
    // The lines the slide draws the headline on.
    int slide_lines = 0;
    {
      const Scene scene = s.build_scene_at(s.style.width, s.style.height);
      const auto card = scene.slide_card_place_at(s.playhead_ms / 1000.0);
      ASSERT_TRUE(card);
      CardContext context;
      const SlideCardGeometry g = cards::slide_card_geometry(
          context, slide(), card->width, card->height, std::uint8_t(style_tone::card_theme(scene.style)), nullptr);
      for (const EditableText& t : g.texts)
        if (t.part == 0) slide_lines = int(std::lround(t.bounds.height / (t.size * t.line_height)));
    }
    ASSERT_EQ(slide_lines, 3);

    s.stage_slide_slot = SlideTextSlot{0, 0, 7};
    for (int i = 0; i < 3; ++i) {
      ui_kit::FrameInput in;
      in.time = clock += 1.0 / 60;
      in.screen = {1200, 700};
      in.pointer = {5, 5};
      ui_kit::Ui ui = host.begin_frame(in);
      show(ui, s, Rect::from_size({kLeft, kTop}, {kW, kH}), false, std::nullopt, false, effects);
      host.end_frame();
    }
    if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
      const std::string name = title.find('\n') == std::string::npos ? "wrapped" : "two-wrapped";
      EXPECT_TRUE(ui_kit::testing::write_frame_png(
          host, 1200, 700, (std::filesystem::path(gallery) / ("type-on-slide-" + name + ".png")).string()));
    }
    const ui_kit::Shape* box = nullptr;
    for (const ui_kit::Shape& sh : host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Rect && sh.stroke_width >= 2 && sh.rect.contains(h.center())) box = &sh;
    ASSERT_NE(box, nullptr);
    // The typed words: the text drawn in the box (one shape, or one a line).
    std::optional<Rect> words;
    ui_kit::Color ink;
    for (const ui_kit::Shape& sh : host.shapes()) {
      if (sh.kind != ui_kit::ShapeKind::Text || sh.text.empty() || !box->rect.contains(sh.rect.center()))
        continue;
      words = words ? Rect{{std::min(words->min.x, sh.rect.min.x), std::min(words->min.y, sh.rect.min.y)},
                           {std::max(words->max.x, sh.rect.max.x), std::max(words->max.y, sh.rect.max.y)}}
                    : sh.rect;
      ink = sh.fill;
    }
    ASSERT_TRUE(words);
    // Its lines take the room the slide's three take, from where they start.
    EXPECT_NEAR(words->height(), h.height(), h.height() * 0.15f) << "the typing box has other lines than the slide";
    EXPECT_NEAR(words->min.x, h.min.x, 4) << "the words start where the slide's start";
    EXPECT_NEAR(words->min.y, h.min.y, h.height() * 0.1f);
    // The test slide is light with dark words: so is the box.
    const auto lightness = [](ui_kit::Color c) { return (int(c.r) + c.g + c.b) / 3; };
    EXPECT_GT(lightness(box->fill), 180);
    EXPECT_LT(lightness(ink), 90);
    // Escape ends the typing, the words as they were.
    ui_kit::FrameInput in;
    in.time = clock += 1.0 / 60;
    in.screen = {1200, 700};
    in.pointer = {5, 5};
    in.keys.push_back({ui_kit::Key::Escape});
    ui_kit::Ui ui = host.begin_frame(in);
    show(ui, s, Rect::from_size({kLeft, kTop}, {kW, kH}), false, std::nullopt, false, effects);
    host.end_frame();
    EXPECT_FALSE(s.stage_slide_slot);
    EXPECT_EQ(slide().title, title);
  }
}

// Writing a point past the last one grows the list with empty points, and
// words that read longer lengthen the slide in the same step.
TEST_F(SlidePartsTest, SlideWordsGrowThePointsAndRefitTheSlide) {
  edits::set_slide_text(s, 7, "Slide words", 2, 3, "Fourth");
  EXPECT_EQ(slide().points, (std::vector<std::string>{"", "", "", "Fourth"}));
  EXPECT_EQ(edits::slide_text(slide(), 2, 3), "Fourth");
  EXPECT_EQ(edits::slide_text(slide(), 2, 9), "");
  s.seal();

  const double length = s.length_ms();
  const std::size_t before = steps();
  std::string many;
  for (int i = 0; i < 40; ++i) many += "every word here takes reading time ";
  edits::set_slide_text(s, 7, "Slide words", 1, 0, many);
  EXPECT_GT(s.length_ms(), length);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_TRUE(s.undo());
  EXPECT_EQ(slide().body, "Everything in one place");
  EXPECT_DOUBLE_EQ(s.length_ms(), length);
}

}  // namespace
}  // namespace palvoro::slide_drag
