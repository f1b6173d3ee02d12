// The slide pictures the preview loads ahead and the sRGB encoding of
// linear pictures.

#include "compositor/src/scene/slide_prep.h"

#include <gtest/gtest.h>

namespace palvoro::scene {
namespace {

namespace fs = std::filesystem;

SlideItem slide(std::optional<fs::path> image, std::optional<fs::path> after) {
  SlideItem s;
  s.image = std::move(image);
  s.fit = PictureFit::Fit;
  s.after_image = std::move(after);
  s.after_fit = PictureFit::Fill;
  return s;
}

TEST(CardPictures, AfterPictureFirstPathsResolvedAgainstTheProject) {
  Scene scene;
  EXPECT_TRUE(card_pictures(scene).empty());
  PlacedCallouts placed;
  placed.slides = {slide("a.png", std::nullopt), slide(std::nullopt, std::nullopt),
                   slide("/abs/b.png", "c.png")};
  placed.project_folder = fs::path("/project");
  scene.callouts = placed;
  const std::vector<PictureRef> want = {{"/project/a.png", PictureFit::Fit},
                                        {"/project/c.png", PictureFit::Fill},
                                        {"/abs/b.png", PictureFit::Fit}};
  EXPECT_EQ(card_pictures(scene), want);

  // Without a project folder relative paths stay as they are.
  scene.callouts->project_folder.reset();
  EXPECT_EQ(card_pictures(scene)[0].path, fs::path("a.png"));
  EXPECT_EQ(slide_image_path(fs::path("/p"), slide("x.png", std::nullopt)),
            (PictureRef{"/p/x.png", PictureFit::Fit}));
  EXPECT_FALSE(slide_image_path(fs::path("/p"), slide(std::nullopt, "y.png")));
}

}  // namespace
}  // namespace palvoro::scene
