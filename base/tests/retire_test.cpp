#include "base/src/retire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/src/thread.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

using RetireClock = std::chrono::steady_clock;

// What records the thread it is destroyed on.
struct RecordedOwner {
  RecordedOwner(std::shared_ptr<std::vector<std::string>> e, std::string n) : ended(std::move(e)), name(std::move(n)) {}
  RecordedOwner(const RecordedOwner&) = delete;
  RecordedOwner& operator=(const RecordedOwner&) = delete;
  ~RecordedOwner() { ended->push_back(name + " on " + thread_name()); }
  std::shared_ptr<std::vector<std::string>> ended;
  std::string name;
};

// The side that hands an owner over never waits for its ending, however
// long that ending takes; endings run in the order they came, on the
// retiring thread.
TEST(Retirer, EndsOwnersInOrderOnItsThreadWithoutHoldingTheSideThatDropsThem) {
  auto gate = std::make_shared<test::Gate>();
  auto ended = std::make_shared<std::vector<std::string>>();
  Retirer retirer("test-retire");
  retirer.hand_over([gate] { gate->wait(); });  // a join that waits for a compile
  for (const char* name : {"first", "second"}) {
    auto owner = std::make_shared<RecordedOwner>(ended, name);
    retirer.hand_over([owner = std::move(owner)]() mutable { owner.reset(); });
  }
  EXPECT_EQ(retirer.pending(), 3u);
  EXPECT_TRUE(ended->empty()) << "an ending ran on the side that handed it over";

  // The program's end waits only up to its bound while one is held.
  const auto asked = RetireClock::now();
  EXPECT_FALSE(retirer.finish_by(asked + std::chrono::milliseconds(50)));
  EXPECT_GE(RetireClock::now() - asked, std::chrono::milliseconds(50));

  gate->release();
  EXPECT_TRUE(retirer.finish_by(RetireClock::now() + std::chrono::minutes(1)));
  EXPECT_EQ(*ended, (std::vector<std::string>{"first on test-retire", "second on test-retire"}));
  EXPECT_EQ(retirer.pending(), 0u);
}

// A thread handed over is joined there, and the retirer's own end runs what
// is still queued: nothing handed over is lost.
TEST(Retirer, JoinsThreadsHandedOverAndEndsWhatIsLeftAsItGoes) {
  auto gate = std::make_shared<test::Gate>();
  auto joined = std::make_shared<bool>(false);
  auto t = Thread::spawn("held-job", [gate] { gate->wait(); });
  ASSERT_TRUE(t);
  retire::detail::join_later(std::move(*t));
  retire::process().hand_over([joined] { *joined = true; });
  EXPECT_FALSE(retire::process().finish_by(RetireClock::now() + std::chrono::milliseconds(20)));
  gate->release();
  retire::process().drain();
  EXPECT_TRUE(*joined);

  auto ended = std::make_shared<std::vector<std::string>>();
  {
    Retirer retirer("short-lived");
    for (const char* name : {"a", "b", "c"}) {
      auto owner = std::make_shared<RecordedOwner>(ended, name);
      retirer.hand_over([owner = std::move(owner)]() mutable { owner.reset(); });
    }
  }
  ASSERT_EQ(ended->size(), 3u);
  EXPECT_EQ(ended->front().substr(0, 1), "a");
  EXPECT_EQ(ended->back().substr(0, 1), "c");
}

}  // namespace
}  // namespace palvoro
