// Role words and picture copy names.

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "editor/src/state/role_words.h"

namespace palvoro::agents {
namespace {

TEST(RoleWords, PlatformRolesReadAsWords) {
  struct Row {
    const char* name;
    const char* role;
    const char* words;
  };
  // Leading "AX" pairs are removed with case respected, then each capital starts a new lower-case
  // word. "AXAXMenuItem" loses the pair twice, and "MenuItem" becomes "menu item".
  const Row rows[] = {
      {"button", "AXButton", "button"},
      {"two capitals", "AXPopUpButton", "pop up button"},
      {"static text", "AXStaticText", "static text"},
      {"no prefix", "Button", "button"},
      {"every prefix goes", "AXAXMenuItem", "menu item"},
      {"only the prefix", "AX", ""},
      {"empty", "", ""},
      {"each capital a word", "AXURL", "u r l"},
      {"capitals past Latin-1", "AXÉtatΣigma", "état σigma"},
      {"lower prefix stays", "axButton", "ax button"},
  };
  test::for_each_case(rows, [](const Row& r) { EXPECT_EQ(role_words(r.role), r.words); });
}

TEST(PictureCopyName, APathWithoutAFileNameFallsBack) {
  EXPECT_EQ(assets::picture_copy_name("/home/me/Shot 1.png"), "Shot 1.png");
  // The last component here is "..", which is not empty but names no file. The two paths after it
  // end in a slash and have an empty last component.
  EXPECT_EQ(assets::picture_copy_name("/home/me/.."), "picture.png");
  EXPECT_EQ(assets::picture_copy_name("/"), "picture.png");
  EXPECT_EQ(assets::picture_copy_name("pictures/"), "picture.png");
  // The byte FF never occurs in UTF-8; it is replaced by U+FFFD, whose encoding is EF BF BD.
  EXPECT_EQ(assets::picture_copy_name("a\xff.png"), "a\xEF\xBF\xBD.png");
}

}  // namespace
}  // namespace palvoro::agents
