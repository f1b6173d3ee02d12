// The two fixed orders of file lists: folder entries by the bytes of their
// names, and deck pictures by their whole paths in natural order.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/testing/testing.h"
#include "editor/src/projects/projects.h"

namespace palvoro::order {
namespace {

namespace fs = std::filesystem;

TEST(FileOrders, FolderEntriesSortByTheBytesOfTheirNames) {
  test::TempDir dir("orders");
  const std::vector<std::string> names = {"img9", "a_b", "a.txt", "a", "B.png", "a.png", "img10", "IMG_2.png", "img_1.png", "9.png", "10.png"};
  for (const auto& n : names) test::write_text(dir.path() / n, "");
  std::vector<fs::directory_entry> entries(fs::directory_iterator(dir.path()), fs::directory_iterator());
  std::sort(entries.begin(), entries.end(), by_file_name);
  std::vector<std::string> got;
  for (const auto& e : entries) got.push_back(e.path().filename().string());
  EXPECT_EQ(got, (std::vector<std::string>{"10.png", "9.png", "B.png", "IMG_2.png", "a", "a.png", "a.txt", "a_b",
                                           "img10", "img9", "img_1.png"}));
}

TEST(FileOrders, NaturalOrderComparesRunsOfDigitsByValue) {
  struct Case {
    const char* a;
    const char* b;
    int expected;  // sign of natural_cmp(a, b)
  };
  const std::vector<Case> cases = {
      {"slide9.png", "slide10.png", -1},
      {"Slide2.png", "slide2.png", 0},
      {"page007.png", "page7.png", 0},
      {"0", "00", 0},
      {"a1.png", "a.png", -1},  // the run "a" is a prefix of "a.png"
      {"2.png", "a.png", -1},
      {"x100000000000000000000000000000", "x99999999999999999999999999999", 1},  // 30 digits against 29
      {"Ä2", "ä10", -1},  // lower-cased beyond ASCII
      {"a", "a1", -1},    // fewer runs first
  };
  for (const Case& c : cases) {
    const int got = natural_cmp(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(FileOrders, DeckPicturesSortByWholePathAndEqualsKeepTheirOrder) {
  std::vector<fs::path> pics = {"/b/slide1.png", "/a/slide10.png", "/a/Slide2.png", "/a/slide2.png", "/a/page007.png",
                                "/a/page7.png"};
  std::stable_sort(pics.begin(), pics.end(), by_natural_path);
  EXPECT_EQ(pics, (std::vector<fs::path>{"/a/page007.png", "/a/page7.png", "/a/Slide2.png", "/a/slide2.png",
                                         "/a/slide10.png", "/b/slide1.png"}));
}

}  // namespace
}  // namespace palvoro::order
