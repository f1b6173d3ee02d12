// The add-a-slide panel drawn in the editor window in place of the inspector:
// its pictures, a template tile and Insert clicked as a person would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "compositor/src/export/stills.h"
#include "editor/src/slides/add_slide.h"
#include "editor/src/common/slide_pictures.h"
#include "editor/src/slides/saved_slides.h"
#include "editor/src/stage/stage.h"
#include "ui-kit/src/host/picture.h"
#include "editor/tests/frame/frame_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

using AddSlideDrawn = FrameFixture;

TEST_F(AddSlideDrawn, ATileThenInsertAddsOneSlide) {
  open_project();
  add_slide::open(editor);
  ASSERT_TRUE(editor.project->slide_preview);
  frame();
  frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "add-slide-templates.png").string()));
  ASSERT_TRUE(host.find_access("Insert Title"));
  // No tile is empty meanwhile: one whose picture is not drawn yet shows a
  // sketch of its kind on a light card.
  for (const char* kind : {"Title", "Points", "Number", "Image", "Split", "End"}) {
    const ui_kit::AccessNode* tile = host.find_access(kind);
    ASSERT_TRUE(tile) << kind;
    bool filled = false;
    for (const ui_kit::Shape& sh : host.shapes())
      if (tile->rect.contains(sh.rect.center()) &&
          (sh.kind == ui_kit::ShapeKind::Picture ||
           (sh.kind == ui_kit::ShapeKind::Rect && sh.fill == ui_kit::Color::rgb(0xF7F5F2))))
        filled = true;
    EXPECT_TRUE(filled) << kind << " is an empty tile";
  }
  // The test rasteriser cannot sample pictures: the tiles' pictures are
  // written on their own.
  // The tiles' pictures are drawn off the UI thread; the first frame after
  // they are drawn shows every one of them.
  ASSERT_TRUE(slide_pictures::wait_for_pictures(std::chrono::seconds(60)));
  frame();
  std::size_t tile_pictures = 0;
  for (const ui_kit::Shape& shape : host.shapes()) tile_pictures += shape.kind == ui_kit::ShapeKind::Picture;
  EXPECT_GE(tile_pictures, 6u) << "a tile drawn before this frame is still empty";
  const std::array<ui_kit::Id, 9>* thumbs = saved_slides::kind_thumbnails(host, *editor.project);
  ASSERT_TRUE(thumbs);
  ASSERT_TRUE(std::all_of(thumbs->begin(), thumbs->begin() + 6, [](ui_kit::Id id) { return id != 0; }));
  for (std::size_t b = 0; b < 6; ++b) {
    const ui_kit::Picture* pic = ui_kit::find_picture(host, thumbs->at(b));
    ASSERT_TRUE(pic) << b;
    EXPECT_EQ(pic->width, 384);
    EXPECT_EQ(pic->height, 216);
    auto png = exporting::encode_png(pic->rgba, std::uint32_t(pic->width), std::uint32_t(pic->height));
    ASSERT_TRUE(png);
    write_text(gallery() / ("slide-kind-" + std::to_string(b) + ".png"),
               std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  }
  EXPECT_EQ(saved_slides::kind_thumbnails(host, *editor.project)->at(0), thumbs->at(0)) << "kept while the look stays";

  const auto* number = host.find_access("Number");
  ASSERT_TRUE(number);
  click(number->rect.center());
  EXPECT_EQ(editor.project->slide_preview->slide.template_, SlideTemplate::BigNumber);
  frame();
  const auto* insert = host.find_access("Insert Number");
  ASSERT_TRUE(insert);
  const std::size_t before = editor.project->journal.entries.size();
  click(insert->rect.center());
  EXPECT_FALSE(editor.project->slide_preview);
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(*editor.project->journal.head_label(), "Add big number slide");

  add_slide::open(editor);
  editor.project->slide_preview->saved_mode = true;
  frame();
  frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "add-slide-saved.png").string()));
}

// A digit chooses the kind, Return inserts the previewed slide and Escape
// closes the picker without one, pressed in whole editor frames as a person
// would: the editor's own commands on those keys wait while it is open.
TEST_F(AddSlideDrawn, ReturnInsertsThePreviewedSlideAndEscapeDoesNot) {
  open_project();
  auto press = [&](ui_kit::Key k) {
    ui_kit::FrameInput in;
    in.keys.push_back(ui_kit::KeyPress{k});
    frame(in);
    frame();
  };
  add_slide::open(editor);
  frame();
  press(ui_kit::Key::Num2);  // Points
  ASSERT_TRUE(editor.project->slide_preview);
  ASSERT_TRUE(host.find_access("Insert Points")) << "the digit chose the kind";
  EXPECT_TRUE(toast_titles().empty()) << "and set no zoom level";
  const std::size_t steps = editor.project->journal.entries.size();
  press(ui_kit::Key::Enter);
  EXPECT_FALSE(editor.project->slide_preview) << "the picker closed";
  ASSERT_EQ(editor.project->journal.entries.size(), steps + 1);
  EXPECT_EQ(*editor.project->journal.head_label(), "Add points slide");
  ASSERT_EQ(editor.project->project.slides.size(), 1u);
  EXPECT_EQ(editor.project->project.slides[0].template_, SlideTemplate::Points);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "add-slide-return.png").string()));

  add_slide::open(editor);
  frame();
  press(ui_kit::Key::Escape);
  EXPECT_FALSE(editor.project->slide_preview);
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 1);
  EXPECT_EQ(editor.project->project.slides.size(), 1u);
}

// Until the preview has drawn the timeline with the picked slide, the slide
// stands in on the stage where it lands: inside the frame's padding, not
// over the whole picture (here the preview has no recording to draw).
TEST_F(AddSlideDrawn, ThePickedSlideStandsInOnTheStageWhereItLands) {
  open_project();
  frame();
  add_slide::open(editor);
  frame();
  ASSERT_TRUE(slide_pictures::wait_for_pictures(std::chrono::seconds(60)));
  frame();
  ASSERT_TRUE(editor.stage && editor.stage->state.last_image_rect);
  const ui_kit::Rect image = *editor.stage->state.last_image_rect;
  const auto on_stage = [&]() -> std::optional<ui_kit::Shape> {
    for (const ui_kit::Shape& shape : host.shapes())
      if (shape.kind == ui_kit::ShapeKind::Picture && shape.rect.width() > image.width() / 4) return shape;
    return std::nullopt;
  };
  const auto picture = on_stage();
  ASSERT_TRUE(picture) << "no slide on the stage";
  const ui_kit::Rect* shown = &picture->rect;
  EXPECT_GT(shown->min.x, image.min.x + 4);
  EXPECT_LT(shown->max.x, image.max.x - 4);
  EXPECT_GT(shown->min.y, image.min.y + 4);
  EXPECT_LT(shown->max.y, image.max.y - 4);
  EXPECT_NEAR(shown->center().x, image.center().x, 2);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "add-slide-stand-in.png").string()));

  // Another kind: its own picture stands in.
  const auto* number = host.find_access("Number");
  ASSERT_TRUE(number);
  click(number->rect.center());
  ASSERT_TRUE(slide_pictures::wait_for_pictures(std::chrono::seconds(60)));
  frame();
  const auto again = on_stage();
  ASSERT_TRUE(again);
  EXPECT_NE(again->picture, picture->picture);
  EXPECT_EQ(again->rect.min.x, shown->min.x);

  // Closed, nothing stands in.
  add_slide::perform(*editor.project, add_slide::Action::Cancel, editor.effects);
  frame();
  EXPECT_FALSE(on_stage());
}

// Until the picked slide is drawn, its place on the stage says so instead
// of showing the recording under the slide preview's label.
TEST_F(AddSlideDrawn, TheStageSaysTheSlideIsBeingDrawnUntilItIs) {
  open_project();
  frame();
  ASSERT_TRUE(slide_pictures::wait_for_card_context(std::chrono::seconds(60)));
  add_slide::open(editor);
  frame();
  ASSERT_TRUE(editor.stage && editor.stage->state.last_image_rect);
  const ui_kit::Rect image = *editor.stage->state.last_image_rect;
  const ui_kit::AccessNode* waiting = host.find_access("Drawing the slide\u2026");
  ASSERT_TRUE(waiting) << "the recording shows where the slide will be";
  EXPECT_TRUE(image.contains(waiting->rect.center()));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "add-slide-drawing.png").string()));
  auto pictures = [&](bool stage) {
    std::size_t n = 0;
    for (const ui_kit::Shape& shape : host.shapes())
      n += shape.kind == ui_kit::ShapeKind::Picture && (shape.rect.width() > image.width() / 4) == stage;
    return n;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (pictures(true) == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    frame();
  }
  ASSERT_EQ(pictures(true), 1u);
  EXPECT_FALSE(host.find_access("Drawing the slide\u2026"));
}

}  // namespace
}  // namespace palvoro::test
