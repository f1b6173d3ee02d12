// Edits of the magnifier list and dismissed suggestion keys.

#include <gtest/gtest.h>

#include "project/src/magnifiers.h"
#include "project/src/suggestions.h"

namespace palvoro {
namespace {

MagnifierItem item(std::uint64_t id, double start, double end) {
  MagnifierItem m;
  m.id = id;
  m.source_start_ms = start;
  m.source_end_ms = end;
  return m;
}

TEST(Magnifiers, EditsReturnANormalisedList) {
  const std::vector<MagnifierItem> list{item(1, 1000, 3000), item(2, 5000, 6000)};

  // The negative start is raised to 0 while the end stays at 1000. Item 2 now starts before item
  // 1, so the edit has to sort again.
  const auto moved = magnifiers::set_span(list, 2, -400, 1000);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].id, 2u);  // sorted by start
  EXPECT_EQ(moved[0].source_start_ms, 0);
  EXPECT_EQ(moved[0].source_end_ms, 1000);

  const auto ranged = magnifiers::set_span(list, 1, 2000, 2100);
  EXPECT_EQ(ranged[0].source_end_ms, 2500);  // at least 500 ms long

  // The radius is limited to 0.45, and item 2 is still at index 1 because its start did not
  // change.
  const auto radius = magnifiers::set_radius(list, 2, 0.9);
  EXPECT_EQ(radius[1].radius, 0.45);
  std::vector<MagnifierItem> odd{item(9, -5, 100)};
  odd[0].magnification = 50;
  // No item has id 77, yet the list still comes back normalised: start -5 becomes 0 and
  // magnification 50 becomes 6.
  const auto missing = magnifiers::set_radius(odd, 77, 0.2);
  EXPECT_EQ(missing, magnifiers::normalized(odd));
  EXPECT_EQ(missing[0].source_start_ms, 0);
  EXPECT_EQ(missing[0].magnification, 6);
}

TEST(Suggestions, DismissedKeysStayUniqueAndSorted) {
  auto keys = suggestions::dismissed_with({}, "restart-5-9");
  keys = suggestions::dismissed_with(keys, "Zed");
  // Dismissing the same key twice leaves one entry.
  keys = suggestions::dismissed_with(keys, "restart-5-9");
  keys = suggestions::dismissed_with(keys, "noise-1");
  // The order is by character code, so the capital in "Zed" sorts before the lower-case keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"Zed", "noise-1", "restart-5-9"}));
}

}  // namespace
}  // namespace palvoro
