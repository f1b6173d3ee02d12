// Delayed repaints and the other pointer buttons of the host.
#include <gtest/gtest.h>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {
namespace {

TEST(HostRepaint, TheEarliestDelayOfAFrameWinsAndANewFrameForgetsIt) {
  Host host;
  host.begin_frame({});
  EXPECT_FALSE(host.repaint_after());
  host.request_repaint_after(0.45);
  host.request_repaint_after(1.0);
  host.request_repaint_after(0.1);
  EXPECT_EQ(host.repaint_after(), 0.1);
  EXPECT_FALSE(host.repaint_requested());
  host.request_repaint_after(0);  // no delay: the next frame at once
  EXPECT_TRUE(host.repaint_requested());
  host.end_frame();
  host.begin_frame({});
  EXPECT_FALSE(host.repaint_after());
  EXPECT_FALSE(host.repaint_requested());
  host.end_frame();
}

TEST(HostRepaint, AnyButtonCountsAsHeld) {
  Host host;
  const std::pair<FrameInput, bool> cases[] = {
      {FrameInput{}, false},
      {[] { FrameInput in; in.primary_down = true; return in; }(), true},
      {[] { FrameInput in; in.secondary_down = true; return in; }(), true},
      {[] { FrameInput in; in.middle_down = true; return in; }(), true},
  };
  for (const auto& [in, held] : cases) {
    host.begin_frame(in);
    EXPECT_EQ(host.any_button_held(), held);
    host.end_frame();
  }
}

}  // namespace
}  // namespace palvoro::ui_kit
