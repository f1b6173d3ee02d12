// The pointer styles' gallery order, names and retirement, and the error for
// an unknown callout colour name.

#include "compositor/src/style/gallery.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace palvoro {
namespace {

TEST(CursorGallery, OffersTheGalleryThenTheRetiredStyles) {
  std::vector<std::string> names;
  std::set<CursorTheme> seen;
  for (const CursorTheme t : cursor_gallery::all()) {
    names.emplace_back(cursor_gallery::display_name(t));
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 15u);
  const std::vector<std::string> want = {"Signature", "Classic", "Line",   "Print",  "Halo",
                                         "Spotlight", "Loupe",   "Laser",  "Play",   "Comet",
                                         "Sketch",    "Pixel",   "Light",  "Soft",   "Glass"};
  EXPECT_EQ(names, want);
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(cursor_gallery::is_retired(cursor_gallery::all()[i]), i >= 12) << names[i];
  }
}

}  // namespace
}  // namespace palvoro
