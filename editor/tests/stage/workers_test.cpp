// The callout label worker, the request runner, the frame statistics switch
// and the countdown badge.

#include "editor/src/stage/workers.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro {
namespace {

TEST(CalloutLabels, WithoutAModelAnEmptyListElseThePairsBothListsHave) {
  struct Case {
    std::vector<std::uint64_t> ids;
    callout_labels::Labeller labeller;
    callout_labels::Labels want;
  };
  // This labeller hands back two labels whatever it is asked, so three ids show the pairing
  // stopping at the shorter list: 1 and 2 get a label and 3 gets no entry at all.
  auto two = [](const std::vector<std::string>&) {
    return std::optional<std::vector<std::string>>({"Save", "Open"});
  };
  const Case cases[] = {
      {{}, callout_labels::no_model(), {}},
      {{1, 2, 3}, callout_labels::no_model(), {}},
      {{1, 2, 3}, two, {{1, "Save"}, {2, "Open"}}},
  };
  for (const Case& c : cases) {
    auto [sender, receiver] = channel<callout_labels::Labels>();
    auto t = callout_labels::start(std::move(sender), std::vector<std::string>(c.ids.size(), "a button"), c.ids,
                                   c.labeller);
    ASSERT_TRUE(t);
    // The receive waits for the list the worker sends. The join comes before the assertion on
    // `got`, so a failed receive cannot leave the test with the thread still unjoined.
    auto got = receiver.receive();
    t->join();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.want) << c.ids.size() << " ids";
  }
}

TEST(RequestRunner, SendsEachOutcomeAndStopsWhenNobodyListens) {
  int asked = 0;
  const std::function<Result<int>(const std::string&)> provide = [&](const std::string& r) -> Result<int> {
    ++asked;
    if (r == "bad") return fail("no voice");
    return int(r.size());
  };
  int woken = 0;
  {
    auto [sender, receiver] = channel<std::pair<std::string, Result<int>>>();
    // The runner does its work on this thread and has sent both outcomes by the time it returns,
    // so `try_receive` can be used without waiting. A failed request is sent like a good one and
    // wakes the listener too, hence two wakes.
    speech_workers::request_runner<std::string, int>({"hello", "bad"}, provide, [&] { ++woken; }, sender);
    auto a = receiver.try_receive();
    auto b = receiver.try_receive();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a->second, 5);
    EXPECT_EQ(b->second.error().to_string(), "no voice");
    EXPECT_EQ(woken, 2);
  }
  asked = 0;
  auto [sender, receiver] = channel<std::pair<std::string, Result<int>>>();
  receiver = {};  // the pane closed
  // "a" is asked for before the runner can find out that its send has no receiver. That failed
  // send ends the loop, so `asked` stops at 1.
  speech_workers::request_runner<std::string, int>({"a", "b", "c"}, provide, {}, sender);
  EXPECT_EQ(asked, 1) << "the remaining requests are not run";
}

TEST(EditorStart, FrameStatsSwitch) {
  // Only the exact text "0" switches the statistics off. "00" and even a set but empty variable
  // count as on, while an unset one is off.
  const std::pair<const char*, bool> cases[] = {{"0", false}, {"00", true}, {"false", true}, {"", true}};
  for (auto [value, on] : cases) {
    test::ScopedEnv env("PALVORO_FRAME_STATS", value);
    EXPECT_EQ(editor_start::frame_stats_switch(), on) << '"' << value << '"';
  }
  test::ScopedEnv unset("PALVORO_FRAME_STATS", std::nullopt);
  EXPECT_FALSE(editor_start::frame_stats_switch());
}

TEST(CountdownBadge, TheNumberInsideAnArcThatEmptiesEachSecond) {
  ui_kit::Host host;
  ui_kit::install(host);
  // Counts the arcs found, not their points: one in each of the two frames.
  std::size_t points = 0;
  for (double t : {10.0, 10.75}) {
    ui_kit::FrameInput in;
    in.time = t;
    ui_kit::Ui ui = host.begin_frame(in);
    stage::countdown_badge(ui, 3);
    host.end_frame();
    bool number = false;
    for (const ui_kit::Shape& s : host.shapes()) {
      if (s.kind == ui_kit::ShapeKind::Text && s.text == "3") number = true;
      // The arc is picked out by its 65 points. It runs round (60, 60) with radius 56, and at
      // 10.75 s the quarter still left ends at (116, 60).
      if (s.points.size() == 65) {
        // The arc starts at the top; at .75 s its end lies a quarter turn on.
        EXPECT_NEAR(s.points.front().x, 60, 0.01);
        EXPECT_NEAR(s.points.front().y, 4, 0.01);
        if (t == 10.75) {
          EXPECT_NEAR(s.points.back().x, 116, 0.01);
          EXPECT_NEAR(s.points.back().y, 60, 0.01);
        }
        ++points;
      }
    }
    EXPECT_TRUE(number);
  }
  EXPECT_EQ(points, 2u);
}

}  // namespace
}  // namespace palvoro
