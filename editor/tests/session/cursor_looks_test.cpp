// cursor-looks.json: the written form, reading it back, and the in-memory
// copy that changes only with a successful write.

#include "editor/src/session/cursor_looks.h"

#include <cmath>

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro::editor {
namespace {

SavedLook sample_look() {
  SavedLook look;
  look.name = R"(Big "blue" \ pointer)";
  look.theme = CursorTheme::Dot;
  CursorColors c;
  c.fill = Color{0.1f, 0.2f, 0.3f, 1.0f};
  c.rim = Color{1, 1, 1, 1};
  c.accent = Color{0, 0, 0, 0.5f};
  c.click = Color{0.25f, 0.5f, 0.75f, 1};
  look.colors = c;
  look.animation.trail_ms = 90;
  look.animation.calm = true;
  look.click_style = ClickStyle::Ripple;
  return look;
}

TEST(CursorLooks, WrittenFormAndReadingBack) {
  EXPECT_EQ(looks_text({}), "[]");
  SavedLook plain;
  plain.name = "plain";
  const std::vector<SavedLook> looks{sample_look(), plain};
  const std::string text = looks_text(looks);
  EXPECT_EQ(text.substr(0, 18), "[\n  {\n    \"name\": ");
  EXPECT_NE(text.find("\"colors\": null"), std::string::npos);
  EXPECT_NE(text.find(R"("name": "Big \"blue\" \\ pointer")"), std::string::npos);
  EXPECT_NE(text.find("\"theme\": \"dot\""), std::string::npos);
  auto back = looks_from_text(text);
  PV_ASSERT_OK(back);
  EXPECT_EQ(*back, looks);
  EXPECT_FALSE((*back)[1].colors);

  // "halo" is read as dot; a look missing keys takes the pointer defaults.
  auto older = looks_from_text(R"([{"name": "old", "theme": "halo"}])");
  PV_ASSERT_OK(older);
  EXPECT_EQ((*older)[0].theme, CursorTheme::Dot);
  EXPECT_EQ((*older)[0].animation, CursorAnimation{});
  EXPECT_FALSE(looks_from_text(R"({"name": "x"})"));

  // Numbers that are not finite are written as the nearest finite value, so
  // the file always reads back.
  SavedLook odd = sample_look();
  odd.animation.intensity = std::nan("");
  odd.animation.trail_width = std::numeric_limits<double>::infinity();
  auto odd_back = looks_from_text(looks_text({odd}));
  PV_ASSERT_OK(odd_back);
  EXPECT_EQ((*odd_back)[0].animation.intensity, 0.0);
  EXPECT_TRUE(std::isfinite((*odd_back)[0].animation.trail_width));
}

class CursorLooksFile : public test::TempDirTest {};

TEST_F(CursorLooksFile, SavingWritesThenReplacesTheList) {
  const auto file = path("data/cursor-looks.json");
  CursorLooks looks(file);
  looks.load();
  EXPECT_TRUE(looks.list()->empty());
  auto before = looks.list();
  PV_ASSERT_OK(looks.save_all({sample_look()}));
  EXPECT_EQ(looks.list()->size(), 1u);
  EXPECT_TRUE(before->empty());  // a list handed out earlier is not changed under its holder
  CursorLooks again(file);
  again.load();
  EXPECT_EQ(*again.list(), *looks.list());
  PV_ASSERT_OK(looks.save_all({}));
  EXPECT_EQ(test::read_text(file), "[]");

  // A file that does not parse gives no looks.
  test::write_text(file, "[{\"name\": ");
  again.load();
  EXPECT_TRUE(again.list()->empty());
}

TEST_F(CursorLooksFile, AFailedWriteIsReportedAndChangesNothing) {
  const auto file = path("data/cursor-looks.json");
  CursorLooks looks(file);
  PV_ASSERT_OK(looks.save_all({sample_look()}));
  // A folder in the file's place cannot be replaced by the new file.
  std::filesystem::remove(file);
  test::write_text(file / "inside", "x");
  SavedLook other;
  other.name = "other";
  auto st = looks.save_all({other});
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().to_string().find("cursor-looks.json"), std::string::npos) << st.error().to_string();
  ASSERT_EQ(looks.list()->size(), 1u);
  EXPECT_EQ((*looks.list())[0].name, sample_look().name);
  EXPECT_EQ(test::read_text(file / "inside"), "x");
}

TEST(CursorLooksPath, NoHomeFolderMeansNoFile) {
  test::ScopedEnv profile("USERPROFILE", std::nullopt);
  test::ScopedEnv home("HOME", std::nullopt);
  EXPECT_FALSE(looks_path());
  CursorLooks looks(looks_path());
  PV_ASSERT_OK(looks.save_all({sample_look()}));
  EXPECT_EQ(looks.list()->size(), 1u);  // shown until the program ends
}

}  // namespace
}  // namespace palvoro::editor
