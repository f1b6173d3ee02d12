/*
 * Checks that tidying drops camera layouts and zooms the edit shows too briefly, and joins layout
 * spans that touch and share a layout. The cases put their items into a project, run tidy_up, and
 * compare what is left and how many were removed. Length is counted in what the edit still shows,
 * so an item can be long in the source and brief on screen. An item that isn't shown at all is
 * kept.
 */
#include "project/src/tidy.h"

#include <gtest/gtest.h>

#include "project/src/document.h"

namespace palvoro {
namespace {

using L = CameraLayout;

LayoutItem span(std::uint64_t id, double a, double b, L layout, bool disabled = false) {
  return LayoutItem{id, a, b, layout, disabled};
}

// Leaves the slide unset, so the times are source times. A test that wants a zoom on a slide sets
// the slide afterwards, and the same two times then count from that slide's start.
ZoomItem zoom(std::uint64_t id, double a, double b, bool disabled = false) {
  ZoomItem z;
  z.id = id;
  z.source_start_ms = a;
  z.source_end_ms = b;
  z.disabled = disabled;
  return z;
}

Project with(std::vector<LayoutItem> layouts, std::vector<ZoomItem> zooms = {}) {
  Project p = Project::create("/r", 100000, {});
  p.slices = {Slice::source(0, 20000), Slice::source(30000, 100000)};  // 20000..30000 is cut away
  p.camera_layouts = std::move(layouts);
  p.zooms = std::move(zooms);
  return p;
}

TEST(Tidy, ShowsBriefly) {
  const std::vector<Slice> slices = {Slice::source(0, 10000)};
  EXPECT_FALSE(tidy::shows_briefly(slices, 0, 1500));
  EXPECT_FALSE(tidy::shows_briefly(slices, 20000, 21000));  // not shown at all
  EXPECT_TRUE(tidy::shows_briefly(slices, 0, 1));
  EXPECT_TRUE(tidy::shows_briefly(slices, 9500, 12000));    // 500 ms of it shown
}

TEST(Tidy, LayoutSpans) {
  struct Case {
    const char* name;
    std::vector<LayoutItem> in;
    std::vector<LayoutItem> out;
    std::size_t removed;
  } cases[] = {
      {"cut away entirely stays", {span(1, 21000, 22000, L::Bubble)}, {span(1, 21000, 22000, L::Bubble)}, 0},
      {"touching spans of one layout merge",
       {span(1, 0, 5000, L::Bubble), span(2, 5000.5, 12000, L::Bubble)},
       {span(1, 0, 12000, L::Bubble)},
       0},
      {"a 2 ms gap keeps them apart",
       {span(1, 0, 5000, L::Bubble), span(2, 5002, 12000, L::Bubble)},
       {span(1, 0, 5000, L::Bubble), span(2, 5002, 12000, L::Bubble)},
       0},
      {"the previous span takes the gap",
       {span(1, 0, 5000, L::Bubble), span(2, 5000, 6000, L::Cutout), span(3, 6000, 11000, L::Fullscreen)},
       {span(1, 0, 6000, L::Bubble), span(3, 6000, 11000, L::Fullscreen)},
       1},
      {"else the next one",
       {span(1, 0, 4000, L::Bubble), span(2, 5000, 6000, L::Cutout), span(3, 6000, 11000, L::Fullscreen)},
       {span(1, 0, 4000, L::Bubble), span(3, 5000, 11000, L::Fullscreen)},
       1},
      {"briefest first, then merged and searched again",
       {span(1, 0, 5000, L::Bubble), span(2, 5000, 5400, L::Cutout), span(3, 5400, 5700, L::Hidden),
        span(4, 5700, 11000, L::Bubble)},
       {span(1, 0, 11000, L::Bubble)},
       2},
      {"disabled spans stay and are not stretched",
       {span(1, 0, 5000, L::Bubble, true), span(2, 5000, 5200, L::Cutout, true), span(3, 5200, 11000, L::Bubble)},
       {span(1, 0, 5000, L::Bubble, true), span(2, 5000, 5200, L::Cutout, true), span(3, 5200, 11000, L::Bubble)},
       0},
      {"sorted by start first",
       {span(2, 5000, 11000, L::Bubble), span(1, 0, 5000, L::Bubble)},
       {span(1, 0, 11000, L::Bubble)},
       0},
  };
  // Whole items are compared, ids included, so a merged span must keep the id of the earlier one.
  // A merge isn't counted as a removal. In the briefest-first case span 3 (300 ms) goes first and
  // span 2 grows to 700 ms, still brief; it goes next, then spans 1 and 4 touch and merge, for a
  // count of 2.
  for (const auto& c : cases) {
    const auto r = tidy::tidy_up(with(c.in));
    EXPECT_EQ(r.camera_layouts, c.out) << c.name;
    EXPECT_EQ(r.layouts_removed, c.removed) << c.name;
  }
}

TEST(Tidy, Zooms) {
  // The limit is 800 ms shown: zoom 1 has exactly that and stays, zoom 2 is 1 ms short and goes.
  // Zoom 4 stays because it is disabled, zoom 5 because all of it is cut away.
  Project p = with({}, {zoom(1, 1000, 1800), zoom(2, 1000, 1799), zoom(3, 19500, 30300),  // 500 + 300 shown
                        zoom(4, 1000, 1100, true), zoom(5, 22000, 23000), zoom(6, 0, 100)});
  const auto r = tidy::tidy_up(p);
  std::vector<std::uint64_t> kept;
  for (const auto& z : r.zooms) kept.push_back(z.id);
  EXPECT_EQ(kept, (std::vector<std::uint64_t>{1, 3, 4, 5}));
  EXPECT_EQ(r.zooms_removed, 2u);

  // A zoom on a slide counts its span on that slide.
  Project s = Project::create("/r", 10000, {});
  SlideItem slide;
  slide.id = 9;
  s.slides = {slide};
  // The card takes no source time; its 2000 ms come from the slide reference.
  Slice card = Slice::source(0, 0);
  card.slide = SlideRef{9, 2000, false};
  s.slices.push_back(card);
  ZoomItem on = zoom(1, 1500, 5000);  // cut at the slide's end: 500 ms
  on.slide = 9;
  ZoomItem gone = zoom(2, 0, 1000);
  gone.slide = 4;  // no such slide: no span, stays
  s.zooms = {on, gone};
  const auto rs = tidy::tidy_up(s);
  ASSERT_EQ(rs.zooms.size(), 1u);
  EXPECT_EQ(rs.zooms[0].id, 2u);
}

}  // namespace
}  // namespace palvoro
