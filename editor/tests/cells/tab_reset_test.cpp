// Resetting one inspector tab puts back only what that tab edits.

#include "editor/src/cells/tab_reset.h"

#include <gtest/gtest.h>

namespace palvoro::test {
namespace {

// A look changed everywhere a reset can reach.
Style changed_everywhere() {
  Style s = Style::defaults();
  s.padding = 0.2f;
  s.output.aspect = AspectRatio::R1x1;
  s.output.crop = Rect01{0.1, 0.1, 0.5, 0.5};
  // Flipped rather than set, so it differs from the default whichever way the default lies. The
  // captions' sound_labels below is changed in the same way.
  s.output.avoid_empty_zoom_area = !s.output.avoid_empty_zoom_area;
  s.audio.clicks.enabled = true;
  s.audio.clicks.sound = ClickSound::Crisp;
  s.audio.clicks.volume = 0.9;
  s.audio.silence.threshold = 0.42;
  s.captions.sound_labels = !s.captions.sound_labels;
  // Holding a presenter at all is the change here. The Camera case later checks has_value() to see
  // that the reset leaves it in place.
  s.camera.presenter = PresenterStyle{};
  s.zoom.scale = 5;
  s.motion.feel = Feel::Lively;
  // Emptied while feel is Lively, so the Lively that the Zoom case finds here must have been
  // written by the reset itself.
  s.motion.joins_feel.reset();
  return s;
}

// Each block resets its own copy of start, so no case sees what another one put back. Fields the
// tab owns are compared with d, the others with start or with the literal set above.
TEST(TabReset, EachTabPutsBackOnlyItsOwnParts) {
  const Style start = changed_everywhere();
  const Style d = Style::defaults();
  {
    Style s = start;
    inspector::reset_tab(InspectorTab::Parts, s);
    inspector::reset_tab(InspectorTab::Narrator, s);
    EXPECT_TRUE(s == start) << "nothing of these tabs lives in the look";
  }
  {
    Style s = start;
    inspector::reset_tab(InspectorTab::Frame, s);
    EXPECT_EQ(s.padding, d.padding);
    EXPECT_EQ(s.output.crop, d.output.crop);
    EXPECT_EQ(s.output.aspect, AspectRatio::R1x1);
    // Two tabs share s.output: Frame puts back the crop, and avoid_empty_zoom_area waits for Zoom.
    EXPECT_EQ(s.output.avoid_empty_zoom_area, start.output.avoid_empty_zoom_area);
  }
  {
    Style s = start;
    inspector::reset_tab(InspectorTab::Zoom, s);
    EXPECT_EQ(s.zoom.scale, d.zoom.scale);
    EXPECT_EQ(s.output.avoid_empty_zoom_area, d.output.avoid_empty_zoom_area);
    EXPECT_EQ(s.output.crop, start.output.crop);
    // The joins keep the lively feel; the feel itself goes back.
    EXPECT_EQ(s.motion.joins_feel, Feel::Lively);
    EXPECT_EQ(s.motion.feel, MotionStyle::defaults().feel);
  }
  {
    Style s = start;
    inspector::reset_tab(InspectorTab::Sound, s);
    // The click settings are split as well: the volume goes back with Sound, while enabled and
    // sound go back with Pointer.
    EXPECT_EQ(s.audio.clicks.volume, d.audio.clicks.volume);
    EXPECT_TRUE(s.audio.clicks.enabled);
    EXPECT_EQ(s.audio.clicks.sound, ClickSound::Crisp);
    EXPECT_EQ(s.audio.silence.threshold, 0.42);
  }
  {
    Style s = start;
    inspector::reset_tab(InspectorTab::Pointer, s);
    EXPECT_EQ(s.audio.clicks.enabled, d.audio.clicks.enabled);
    EXPECT_EQ(s.audio.clicks.sound, d.audio.clicks.sound);
    EXPECT_EQ(s.audio.clicks.volume, 0.9);
  }
  {
    Style s = start;
    inspector::reset_tab(InspectorTab::Camera, s);
    EXPECT_EQ(s.audio.silence.threshold, d.audio.silence.threshold);
    EXPECT_TRUE(s.camera.presenter.has_value());
  }
  {
    Style s = start;
    inspector::reset_tab(InspectorTab::Words, s);
    EXPECT_EQ(s.captions.sound_labels, d.captions.sound_labels);
    EXPECT_EQ(s.padding, 0.2f);
  }
}

}  // namespace
}  // namespace palvoro::test
