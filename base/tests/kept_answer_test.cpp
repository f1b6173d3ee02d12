/*
 * Drives the two ends that kept_answer returns through the orders in which they can act or go
 * away. The giving end accepts one answer, and the taking end hands it out once. A take that gets
 * nothing says Yet while an answer can still come, and Never once it was taken, the giver went
 * without giving, or there was no giver at all. Assigning an empty end over a live one plays the
 * part of that end going away.
 */
#include "base/src/kept_answer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace palvoro {
namespace {

TEST(KeptAnswer, IsTakenOnceAfterItWasGivenAndNeverBefore) {
  auto [giving, kept] = kept_answer<std::string>();
  EXPECT_EQ(kept.take().error(), NoAnswer::Yet);
  EXPECT_TRUE(giving.wanted());
  EXPECT_TRUE(giving.give("done"));
  EXPECT_FALSE(giving.wanted());
  EXPECT_FALSE(giving.give("again")) << "one answer only";
  auto got = kept.take();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "done");
  EXPECT_EQ(kept.take().error(), NoAnswer::Never) << "taken once";
}

TEST(KeptAnswer, AGiverThatGoesWithoutGivingMeansNoneWillCome) {
  // The giver shared by callbacks counts as gone once the last goes, and
  // an answer given before the giver went is still taken.
  auto [giving, kept] = kept_answer<int>();
  auto shared = std::make_shared<Answering<int>>(std::move(giving));
  auto copy = shared;
  shared.reset();
  EXPECT_EQ(kept.take().error(), NoAnswer::Yet) << "one holder is left";
  copy.reset();
  EXPECT_EQ(kept.take().error(), NoAnswer::Never);

  auto [later, answer] = kept_answer<int>();
  EXPECT_TRUE(later.give(7));
  // Replaces the giver after it gave: the 7 has to outlive it.
  later = Answering<int>();
  auto got = answer.take();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 7);

  KeptAnswer<int> none;
  EXPECT_EQ(none.take().error(), NoAnswer::Never);
  Answering<int> nobody;
  EXPECT_FALSE(nobody.give(1));
}

TEST(KeptAnswer, ATakerThatGoesRefusesTheAnswerAndLetsGoOfOneGiven) {
  auto held = std::make_shared<int>(3);
  std::weak_ptr<int> watch = held;
  auto [giving, kept] = kept_answer<std::shared_ptr<int>>();
  EXPECT_TRUE(giving.give(std::move(held)));
  kept = KeptAnswer<std::shared_ptr<int>>();
  EXPECT_TRUE(watch.expired()) << "an answer nobody takes goes with its taker";
  EXPECT_FALSE(giving.wanted());
  EXPECT_FALSE(giving.give(std::make_shared<int>(4)));
}

TEST(KeptAnswer, IsGivenOnAnotherThreadAndTakenHere) {
  auto [giving, kept] = kept_answer<std::string>();
  std::thread writer([g = std::move(giving)]() mutable { (void)g.give("written"); });
  // Joined before the take, so the answer is surely there and Yet is no possible outcome.
  writer.join();
  auto got = kept.take();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "written");
}

}  // namespace
}  // namespace palvoro
