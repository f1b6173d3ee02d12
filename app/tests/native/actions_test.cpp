/*
 * Exercises the channel that carries actions from posting threads to a single receiver. Actions
 * posted before a receiver is installed are held and delivered first, without a wake; later posts
 * go through the installed sink and call the wake callback. The tests finish posting before they
 * read, because reading here takes only what has already arrived.
 */
#include "app/src/native/actions.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace palvoro::actions {
namespace {

// Stops at the first failed receive, whether the channel is empty or closed, so it cannot hang but
// also cannot wait for late posts.
std::vector<Action> drain(Receiver<Action>& rx) {
  std::vector<Action> out;
  while (auto a = rx.try_receive()) out.push_back(std::move(*a));
  return out;
}

TEST(ActionChannel, PendingActionsArriveFirstInOrderAndWakeOnlyAfterInstall) {
  Channel ch;
  int wakes = 0;
  ch.post(NewRecording{});
  ch.post(ShortcutPressed{4});
  ch.post(OpenText{{"/tmp/a.palvoro", "/tmp/b"}});
  Receiver<Action> rx = ch.install([&] { ++wakes; });
  // Installing does not announce the three queued actions, so the receiver's owner has to read
  // once unprompted.
  EXPECT_EQ(wakes, 0);
  ch.post(Quit{});
  EXPECT_EQ(wakes, 1);
  const std::vector<Action> want = {NewRecording{}, ShortcutPressed{4}, OpenText{{"/tmp/a.palvoro", "/tmp/b"}},
                                    Quit{}};
  EXPECT_EQ(drain(rx), want);
}

TEST(ActionChannel, SecondInstallLeavesTheFirstInForce) {
  Channel ch;
  Receiver<Action> first = ch.install({});
  Receiver<Action> second = ch.install({});
  ch.post(AddMarker{});
  EXPECT_EQ(drain(first), std::vector<Action>{AddMarker{}});
  // Closed, not merely empty: a reader of the second receiver can tell that nothing will come.
  EXPECT_EQ(second.try_receive().error(), RecvError::Closed);
}

TEST(ActionChannel, PostingWithTheReceiverGoneReturns) {
  Channel ch;
  int wakes = 0;
  { Receiver<Action> rx = ch.install([&] { ++wakes; }); }
  ch.post(StopRecording{});
  ch.post(TargetPicked{PickedArea{{10, 20, 300, 200}, 7}});
  // The wake callback outlives the receiver and still runs once per post, so what it captures must
  // live as long as the channel can be posted to.
  EXPECT_EQ(wakes, 2);
}

// Posters race `install`: each thread's actions arrive in its posting order,
// and every action queued before the sink existed comes ahead of everything
// sent through it.
TEST(ActionChannel, OrderAcrossThreadsWhileInstallRuns) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  Channel ch;
  // An x of -1 marks actions queued before the race, and y is the sequence number.
  for (int i = 0; i < 50; ++i) ch.post(ControlBarMoved{-1, double(i)});

  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      started.fetch_add(1);
      // The gate opens at 5: four posters plus the main thread, which adds its own count just
      // before installing, so posts and install overlap.
      while (started.load() < kThreads + 1) {
      }
      for (int i = 0; i < kPerThread; ++i) ch.post(ControlBarMoved{double(t), double(i)});
    });
  }
  while (started.load() < kThreads) {
  }
  started.fetch_add(1);
  std::atomic<int> wakes{0};
  Receiver<Action> rx = ch.install([&] { wakes.fetch_add(1); });
  for (auto& th : threads) th.join();

  std::vector<Action> got = drain(rx);
  ASSERT_EQ(got.size(), std::size_t(50 + kThreads * kPerThread));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(got[i], Action(ControlBarMoved{-1, double(i)}));
  std::vector<int> next(kThreads, 0);
  for (std::size_t k = 50; k < got.size(); ++k) {
    const auto& m = std::get<ControlBarMoved>(got[k]);
    // A poster's number indexes its own counter. Threads may interleave freely, but thread 2's y
    // values must still run 0, 1, 2 and so on.
    const int t = int(m.x);
    ASSERT_GE(t, 0);
    ASSERT_EQ(int(m.y), next[t]) << "thread " << t << " out of order";
    ++next[t];
  }
  // Only posts that went through the sink wake the UI.
  EXPECT_LE(wakes.load(), kThreads * kPerThread);
}

TEST(ActionChannel, NamesFollowDeclarationOrder) {
  EXPECT_STREQ(name(NewRecording{}), "NewRecording");
  EXPECT_STREQ(name(LauncherChoices{}), "LauncherChoices");
  EXPECT_STREQ(name(OpenText{}), "OpenText");
  EXPECT_STREQ(name(DeclineAgentRequest{}), "DeclineAgentRequest");
}

}  // namespace
}  // namespace palvoro::actions
