// The size a slide is drawn at: the screen's place, sharper under a zoom,
// within the device's limit.

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/testing.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/testing/scene_fixture.h"

namespace palvoro::compositor {
namespace {

class SlideSizeTest : public test::TempDirTest {
 protected:
  // Puts two seconds of recording ahead of a 3000 ms slide, so the recording shows at time 1.0 and
  // the slide at 2.2. With no padding and no inset the screen's place is the full 1280 x 720
  // picture.
  Scene scene(float padding, float inset) {
    test::RecordingFixture::one_session(4).write(path("rec"));
    auto r = LoadedRecording::load(path("rec"), {});
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A failed load
    // goes on with an empty recording.
    EXPECT_TRUE(r) << test::error_text(r);
    rec_ = r ? std::move(*r) : LoadedRecording{};
    Project p;
    Slice s;
    s.slide = SlideRef{1, 3000, false};
    p.slices = {Slice::source(0, 2000), s};
    SlideItem item;
    item.id = 1;
    item.template_ = SlideTemplate::Blank;
    p.slides = {item};
    Style style;
    style.width = 1280;
    style.height = 720;
    style.padding = padding;
    style.inset.size = inset;
    style.motion = MotionStyle::off();
    ConstructionInputs in;
    in.recording = &rec_;
    in.project = &p;
    return Scene::from_project(in, style);
  }
  LoadedRecording rec_;
};

TEST_F(SlideSizeTest, TheScreensPlaceTimesTheZoomWithinTheLimit) {
  Scene sc = scene(0, 0);
  struct Case {
    const char* what;
    double zoom;  // a zoom segment over the slide (1: none)
    std::uint32_t limit;
    std::uint32_t w, h;
  };
  // In the last row 2560 x 1440 is over the limit of 2048, so both sides shrink by 0.8 and 1440
  // becomes 1152: the shape stays 16:9.
  const Case cases[] = {
      {"as shown", 1, 16384, 1280, 720},
      {"a 2.5 zoom counts as 2", 2.5, 16384, 2560, 1440},
      {"a small device", 2.5, 2048, 2048, 1152},
  };
  for (const Case& c : cases) {
    sc.zoom_track.clear();
    if (c.zoom > 1) {
      ZoomSegment z;
      z.start = 2.5;
      z.end = 3.5;
      z.level = c.zoom;
      z.on_slide = true;
      sc.zoom_track.push_back(z);
    }
    memo::FrameScope frame;
    // Time 2.2 comes before the zoom segment starts at 2.5, yet its level is already counted. The
    // size holds for the slide's whole stay on screen, not just for the moment asked about.
    const SlideSize s = slide_size(sc, 2.2, c.limit);
    EXPECT_EQ(s.width, c.w) << c.what;
    EXPECT_EQ(s.height, c.h) << c.what;
  }
  {
    // The recording: no slide.
    memo::FrameScope frame;
    // A width of 0 is how the answer says that no slide is showing.
    EXPECT_EQ(slide_size(sc, 1.0, 16384).width, 0u);
  }
  // The inset band comes off both sides (40 lines at 720 / 1080).
  memo::FrameScope frame;
  Scene inset = scene(0, 60);
  const SlideSize s = slide_size(inset, 2.2, 16384);
  const ScreenPlacement p = memo::placement_at(inset, 2.2);
  EXPECT_EQ(s.width, std::uint32_t(std::round(p.screen.size.x - 80)));
  EXPECT_EQ(s.height, std::uint32_t(std::round(p.screen.size.y - 80)));
}

}  // namespace
}  // namespace palvoro::compositor
