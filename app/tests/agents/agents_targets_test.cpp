// What list_targets tells an agent it can record.

#include <gtest/gtest.h>

#include "app/src/agents/targets.h"

namespace palvoro::agents {
namespace {

Display display(std::uint32_t id, double x, double w, double h, double scale) {
  Display d;
  d.id = id;
  d.name = "Screen " + std::to_string(id);
  d.origin = {x, 0};
  d.size = {w, h};
  d.scale = scale;
  return d;
}

TEST(ListTargets, CountsAndMarksTheMainDisplay) {
  record::Targets t;
  t.displays = {display(1, 0, 1920, 1080, 1)};
  t.windows = {{7, "Notes", "Text Editor", 10, 20, 640, 480, 42}};
  Reply one = record::list_targets(t, true);
  EXPECT_EQ(one.text, "1 display, 1 window (front to back). Record one with record_start.");
  EXPECT_EQ(one.data["displays"][0]["main"], true);
  EXPECT_EQ(one.data["windows"][0], json::Value::parse(R"({"app":"Text Editor","height":480.0,"id":7,)"
                                                       R"("title":"Notes","width":640.0,"x":10.0,"y":20.0})"));
  EXPECT_EQ(one.data["pointer_and_keyboard"], true);

  t.displays.push_back(display(2, 1920, 1280, 720, 2));
  t.windows.clear();
  Reply two = record::list_targets(t, false);
  EXPECT_EQ(two.text, "2 displays, 0 windows (front to back). Record one with record_start.");
  EXPECT_EQ(two.data["displays"][1]["main"], false);
  EXPECT_EQ(two.data["displays"][1]["pixels"], json::Value::parse("[2560,1440]"));
  EXPECT_EQ(two.data["permissions"]["screen_recording"], "granted");
  EXPECT_EQ(two.data["pointer_and_keyboard"], false);
  EXPECT_EQ(two.data["window_ask"], false);
}

// A desktop whose list of windows is not whole (its own dialog picks the
// window of a take) says so, and how to record a window it does not list.
TEST(ListTargets, ADesktopThatPicksWindowsItselfSaysItsListIsNotWhole) {
  record::Targets t;
  t.displays = {display(1, 0, 1920, 1080, 1)};
  t.desktop_picks_windows = true;
  Reply r = record::list_targets(t, false);
  EXPECT_EQ(r.text, std::string("1 display, 0 windows (front to back). Record one with record_start. ") +
                        record::kWindowsFromDesktop);
  EXPECT_EQ(r.data["window_ask"], true);
  EXPECT_NE(r.data["note"].get<std::string>().find("\"window\": \"ask\""), std::string::npos);
}

}  // namespace
}  // namespace palvoro::agents
