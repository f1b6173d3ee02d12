#include "compositor/src/text/fonts.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

class Fonts : public test::TempDirTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(text::builtin_font_dir() / "Figtree-SemiBold.ttf")) {
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
  }
};

TEST_F(Fonts, KeycapsUseTheWindowsFolderFontsElseTheInstalledOnes) {
  // A font file under the Windows folder's name gives the overlay family.
  std::filesystem::create_directories(path("Fonts"));
  std::filesystem::copy_file(text::builtin_font_dir() / "JetBrainsMono-Medium.ttf", path("Fonts") / "segoeui.ttf");
  {
    test::ScopedEnv windir("WINDIR", dir().string());
    const OverlayTextRenderer r = overlay_fonts::create();
    ASSERT_TRUE(r.family);
    EXPECT_EQ(*r.family, "JetBrains Mono");
    EXPECT_EQ(r.fonts->generic(text::Generic::SansSerif), "JetBrains Mono");
    EXPECT_EQ(r.fonts->face_count(), 1u);
  }
  test::ScopedEnv windir("WINDIR", (dir() / "nowhere").string());
  const OverlayTextRenderer r = overlay_fonts::create();
  EXPECT_FALSE(r.family);
  EXPECT_EQ(r.text_family(), "sans-serif");
  EXPECT_EQ(r.fonts->generic(text::Generic::SansSerif), "Arial");
  EXPECT_GT(r.fonts->face_count(), 0u);
  EXPECT_TRUE(r.fonts->match("sans-serif", 500, false));
}

TEST_F(Fonts, CardTextUsesOnlyTheBuiltInFaces) {
  const auto db = card_fonts::create();
  ASSERT_GE(db->face_count(), 7u);
  for (std::size_t i = 0; i < db->face_count(); ++i) {
    const std::string& f = db->face(i).family;
    EXPECT_TRUE(f == "Figtree" || f == "JetBrains Mono") << f;
  }
  const auto semibold = db->match("Figtree", 600, false);
  ASSERT_TRUE(semibold);
  EXPECT_EQ(db->face(*semibold).weight, 600);
  EXPECT_EQ(db->face(*db->match("sans-serif", 800, false)).weight, 800);
}

TEST_F(Fonts, CaptionsHaveInstalledAndBuiltInFaces) {
  const auto db = captions::new_font_system();
  EXPECT_TRUE(db->match("Figtree", 600, false));
  EXPECT_EQ(db->generic(text::Generic::Serif), "Times New Roman");
  // The serif family resolves to an installed face through fontconfig.
  const auto serif = db->match("serif", 600, false);
  ASSERT_TRUE(serif);
  EXPECT_NE(db->face(*serif).family, "Figtree");
}

}  // namespace
}  // namespace palvoro
