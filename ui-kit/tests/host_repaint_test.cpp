// Delayed repaints, the other pointer buttons, the pointer shape and the
// accessibility log of the host.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/testing/testing.h"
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

TEST(HostCursor, TheLastRequestOfAFrameWinsAndANewFrameShowsTheArrow) {
  Host host;
  host.begin_frame({});
  EXPECT_EQ(host.cursor(), CursorShape::Arrow);
  host.request_cursor(CursorShape::Hand);
  host.request_cursor(CursorShape::ResizeRow);
  EXPECT_EQ(host.cursor(), CursorShape::ResizeRow);
  host.end_frame();
  host.begin_frame({});
  EXPECT_EQ(host.cursor(), CursorShape::Arrow);
  host.end_frame();
}

TEST(HostAccessLog, EachFrameReplacesTheFileNamedByTheEnvironment) {
  test::TempDir dir("access-log");
  const auto file = dir.path() / "access.tsv";
  ::setenv("PALVORO_ACCESS_LOG", file.c_str(), 1);
  Host host;
  for (const char* label : {"First", "Second"}) {
    Ui ui = host.begin_frame({});
    AccessNode n;
    n.role = Role::Button;
    n.label = label;
    n.rect = {{10, 20}, {110, 52}};
    ui.access(n);
    host.end_frame();
  }
  ::unsetenv("PALVORO_ACCESS_LOG");
  EXPECT_EQ(test::read_text(file), "button\tSecond\t\t10 20 100 32\n");
}

}  // namespace
}  // namespace palvoro::ui_kit
