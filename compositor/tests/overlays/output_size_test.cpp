/*
 * Checks how an output frame gets its pixel size. One test feeds an aspect, source size, padding
 * and short side through output::size_for, covering both size limits and the Auto aspect. The
 * other refits a style in place and then derives launch variants from it, so its later checks
 * depend on that first step.
 */
#include "compositor/src/overlays/output_size.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

TEST(OutputSize, FixedAndAutoAspects) {
  struct Case {
    const char* name;
    AspectRatio aspect;
    double sw, sh, padding;
    std::uint32_t short_side, w, h;
  };
  // Auto takes its shape from the source plus the padding. At 0.07 of a 1080 short side the
  // content is 928.8 high and 1486.08 wide, and two paddings of 75.6 make 1637.28, expected as the
  // even 1636.
  const Case cases[] = {
      {"16:9", AspectRatio::R16x9, 1920, 1080, 0.07, 1080, 1920, 1080},
      {"9:16", AspectRatio::R9x16, 1920, 1080, 0.07, 1080, 1080, 1920},
      {"4:5", AspectRatio::R4x5, 1920, 1080, 0.07, 1080, 1080, 1350},
      {"too big 16:9", AspectRatio::R16x9, 1920, 1080, 0.07, 4000, 3840, 2160},
      {"too big 1:1", AspectRatio::R1x1, 1920, 1080, 0.07, 4000, 2160, 2160},
      {"tiny", AspectRatio::R1x1, 1920, 1080, 0.07, 1, 2, 2},
      {"auto 2880x1800", AspectRatio::Auto, 2880, 1800, 0.07, 1080, 1636, 1080},
      {"auto no padding", AspectRatio::Auto, 1000, 500, 0, 500, 1000, 500},
      {"auto held at 5", AspectRatio::Auto, 10000, 100, 0, 100, 500, 100},
      {"auto negative padding", AspectRatio::Auto, 1000, 500, -1, 500, 1000, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Style st;
    st.output.aspect = c.aspect;
    st.padding = float(c.padding);
    const auto [w, h] = output::size_for(st, c.sw, c.sh, c.short_side);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

TEST(OutputSize, FitKeepsTheShortSideAndLaunchOutputsFixTheirFrame) {
  Style st;
  st.width = 1080;
  st.height = 1920;
  st.output.aspect = AspectRatio::R16x9;
  EXPECT_EQ(output::fit_size_to_source(st, 1920, 1080), 1080u);
  EXPECT_EQ(st.width, 1920u);

  // Captions start off so that Vertical has to turn them on; the thumbnail starts from a copy with
  // them on.
  st.captions.enabled = false;
  const Style v = output::for_launch_output(st, Output::Vertical);
  EXPECT_EQ(v.width, 1080u);
  EXPECT_EQ(v.height, 1920u);
  EXPECT_TRUE(v.captions.enabled);
  EXPECT_TRUE(v.output.avoid_empty_zoom_area);
  const Style g = output::for_launch_output(st, Output::Gif);
  EXPECT_EQ(g.width, 960u);
  EXPECT_EQ(g.height, 540u);
  Style on = st;
  on.captions.enabled = true;
  const Style t = output::for_launch_output(on, Output::Thumbnail);
  EXPECT_EQ(t.width, 1280u);
  EXPECT_FALSE(t.captions.enabled);
  EXPECT_EQ(output::for_launch_output(st, Output::Chapters).width, 1920u);
}

}  // namespace
}  // namespace palvoro
