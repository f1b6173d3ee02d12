// The add-a-slide panel drawn in the editor window in place of the inspector:
// its pictures, a template tile and Insert clicked as a person would.
#include <gtest/gtest.h>

#include <cstdlib>

#include "compositor/src/export/stills.h"
#include "editor/src/slides/add_slide.h"
#include "editor/src/slides/saved_slides.h"
#include "ui-kit/src/host/picture.h"
#include "editor/tests/frame/frame_fixture.h"
#include "ui-kit/tests/raster.h"

namespace palvoro::test {
namespace {

class AddSlideDrawn : public FrameFixture {
 protected:
  void click(ui_kit::Vec2 at) {
    ui_kit::FrameInput down;
    down.pointer = at;
    down.primary_down = true;
    frame(down);
    ui_kit::FrameInput up;
    up.pointer = at;
    frame(up);
  }
  std::filesystem::path out() const {
    const char* gallery = std::getenv("PALVORO_UI_GALLERY");
    return gallery ? std::filesystem::path(gallery) : dir.path();
  }
};

TEST_F(AddSlideDrawn, ATileThenInsertAddsOneSlide) {
  open_project();
  add_slide::open(editor);
  ASSERT_TRUE(editor.project->slide_preview);
  frame();
  frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (out() / "add-slide-templates.png").string()));
  ASSERT_TRUE(host.find_access("Insert Title"));
  // The test rasteriser cannot sample pictures: the tiles' pictures are
  // written on their own.
  const auto* thumbs = saved_slides::kind_thumbnails(host, *editor.project);
  ASSERT_TRUE(thumbs);
  for (std::size_t b = 0; b < 6; ++b) {
    const ui_kit::Picture* pic = ui_kit::find_picture(host, thumbs->at(b));
    ASSERT_TRUE(pic) << b;
    EXPECT_EQ(pic->width, 384);
    EXPECT_EQ(pic->height, 216);
    auto png = exporting::encode_png(pic->rgba, std::uint32_t(pic->width), std::uint32_t(pic->height));
    ASSERT_TRUE(png);
    write_text(out() / ("slide-kind-" + std::to_string(b) + ".png"), std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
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
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (out() / "add-slide-saved.png").string()));
}

}  // namespace
}  // namespace palvoro::test
