// The slide preview list.

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/testing.h"
#include "editor/src/slides/slide_preview_choices.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

// The list leads with an example row that carries no slide, then gives one row per id in the order
// passed in, not in deck order.
TEST(SlidePreviewChoices, TitlesKindsAndTheChosenSlide) {
  std::vector<SlideItem> deck(4);
  deck[0].id = 1;
  deck[0].title = "Welcome";
  deck[1].id = 2;
  // Spaces alone count as no title, so this row takes its template's name, "Before / After".
  deck[1].title = "   ";
  deck[1].template_ = SlideTemplate::BeforeAfter;
  deck[2].id = 3;
  deck[2].title = std::string(40, 'x');
  deck[3].id = 4;
  deck[3].title = "Ünïcödé titles are cut by characters, not bytes";
  // Id 77 has no slide in the deck but still gets a row, labelled "Example slide": 1 + 5 = 6 rows.
  const std::vector<std::uint64_t> order{3, 1, 2, 4, 77};

  auto list = slide_preview::choices(order, deck, std::nullopt);
  ASSERT_EQ(list.size(), 6u);
  const std::vector<std::string> labels{"Example slide", std::string(32, 'x'), "Welcome", "Before / After",
                                        "Ünïcödé titles are cut by charac", "Example slide"};
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].label, labels[i]) << i;
  EXPECT_TRUE(list[0].selected);
  EXPECT_FALSE(list[0].slide);

  list = slide_preview::choices(order, deck, 2);
  EXPECT_FALSE(list[0].selected);
  // Slide 2 is third in the order, so behind the example row it stands at index 3.
  EXPECT_TRUE(list[3].selected);
  EXPECT_EQ(list[3].slide, 2u);
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const auto& c) { return c.selected; }), 1);
}

}  // namespace
}  // namespace palvoro::test
