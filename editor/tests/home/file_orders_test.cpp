// Deck pictures by their whole paths in natural order.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/testing/testing.h"
#include "editor/src/projects/natural_order.h"
#include "editor/src/projects/projects.h"

namespace palvoro::order {
namespace {

namespace fs = std::filesystem;

TEST(FileOrders, NaturalOrderComparesRunsOfDigitsByValue) {
  struct Case {
    const char* a;
    const char* b;
    int expected;  // sign of the comparison of a with b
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
    const std::strong_ordering got = natural_order::compare(c.a, c.b);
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
