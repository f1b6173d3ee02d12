/*
 * Checks a channel through its handles: copies of a sender feed one queue, a receiver drains it,
 * and each side finds out when the other has left. The unbounded tests follow closing, waking and
 * timeouts; the bounded ones add senders that wait for room. In those, the test first receives or
 * drops the receiver and joins the producer afterwards, because a producer stuck in a full channel
 * could not finish.
 */
#include "base/src/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace palvoro {
namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderThenReportsClosedWhenSendersAreGone) {
  auto [tx, rx] = channel<int>();
  Sender<int> second = tx;
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(second.send(2));
  tx.reset();
  EXPECT_EQ(rx.try_receive().value(), 1);
  // One sender left: an empty channel is only empty, not closed.
  EXPECT_EQ(rx.try_receive().value(), 2);
  EXPECT_EQ(rx.try_receive().error(), RecvError::Empty);
  EXPECT_TRUE(second.send(3));
  second.reset();
  // What was queued still arrives after the last sender left.
  EXPECT_EQ(rx.receive().value(), 3);
  EXPECT_EQ(rx.receive().error(), RecvError::Closed);
  EXPECT_EQ(rx.try_receive().error(), RecvError::Closed);
  EXPECT_EQ(rx.receive_for(1ms).error(), RecvError::Closed);
}

TEST(Channel, BlockingReceiveWakesOnMessageOrClose) {
  auto [tx, rx] = channel<std::unique_ptr<int>>();
  // The only sender moves into the thread. One left behind in the test would keep the channel
  // open, and the second receive would wait for ever.
  std::thread producer([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(20ms);
    tx.send(std::make_unique<int>(5));
    std::this_thread::sleep_for(20ms);
    // `tx` goes away here, which closes the channel.
  });
  auto first = rx.receive();
  ASSERT_TRUE(first);
  EXPECT_EQ(**first, 5);
  EXPECT_EQ(rx.receive().error(), RecvError::Closed);
  producer.join();
}

TEST(Channel, ReceiveWithTimeout) {
  auto [tx, rx] = channel<int>();
  EXPECT_EQ(rx.receive_for(10ms).error(), RecvError::TimedOut);
  std::thread producer([&tx = tx] {
    std::this_thread::sleep_for(10ms);
    tx.send(9);
  });
  // Ten seconds is only a ceiling: the call returns as soon as the 9 arrives, after about 10 ms.
  EXPECT_EQ(rx.receive_for(10s).value(), 9);
  producer.join();
}

TEST(Channel, GoneReceiverFailsSendsAndDropsQueuedMessages) {
  auto [tx, rx] = channel<std::shared_ptr<int>>();
  auto tracked = std::make_shared<int>(1);
  EXPECT_TRUE(tx.send(tracked));
  EXPECT_EQ(tracked.use_count(), 2);
  EXPECT_TRUE(tx.is_open());
  rx.reset();
  // The count falls from 2 to 1 while the sender still lives, so the queue is emptied when the
  // receiver leaves, not when the last handle goes.
  EXPECT_EQ(tracked.use_count(), 1);
  EXPECT_FALSE(tx.is_open());
  EXPECT_FALSE(tx.send(tracked));
  EXPECT_EQ(tx.try_send(tracked), TrySend::Closed);
  EXPECT_EQ(tracked.use_count(), 1);

  // Handles made without a channel behave like those of a closed one.
  Sender<int> detached;
  EXPECT_FALSE(detached.send(1));
  Receiver<int> none;
  EXPECT_EQ(none.try_receive().error(), RecvError::Closed);
}

TEST(BoundedChannel, SendWaitsWhileFull) {
  auto [tx, rx] = bounded_channel<int>(2);
  EXPECT_EQ(tx.try_send(1), TrySend::Sent);
  EXPECT_EQ(tx.try_send(2), TrySend::Sent);
  EXPECT_EQ(tx.try_send(3), TrySend::Full);

  std::atomic<bool> sent{false};
  std::thread producer([&tx = tx, &sent] {
    tx.send(4);
    sent = true;
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(sent.load());  // still held back by the full channel
  EXPECT_EQ(rx.receive().value(), 1);
  // Taking out the 1 frees one of the two places, and that alone must let the 4 in; joining before
  // the next receive proves it. The refused 3 was not queued, so 2 and 4 follow.
  producer.join();
  EXPECT_TRUE(sent.load());
  EXPECT_EQ(rx.receive().value(), 2);
  EXPECT_EQ(rx.receive().value(), 4);
}

TEST(BoundedChannel, WaitingSenderFailsWhenReceiverLeaves) {
  auto [tx, rx] = bounded_channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  // -1 means the send has not returned yet; 0 and 1 are its answer.
  std::atomic<int> result{-1};
  std::thread producer([&tx = tx, &result] { result = tx.send(2) ? 1 : 0; });
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(result.load(), -1);
  rx.reset();
  producer.join();
  EXPECT_EQ(result.load(), 0);
}

TEST(BoundedChannel, ManyProducersKeepTheirOwnOrder) {
  constexpr int kProducers = 4;
  constexpr int kEach = 2000;
  auto [tx, rx] = bounded_channel<std::pair<int, int>>(3);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p, tx = tx]() mutable {
      for (int i = 0; i < kEach; ++i) tx.send({p, i});
    });
  }
  // Each producer has its own copy, so the test must give up this one or the receive loop would
  // not end.
  tx.reset();
  std::vector<int> next(kProducers, 0);
  int total = 0;
  while (auto m = rx.receive()) {
    // Producers may interleave freely, but the numbers from one producer must count up from 0
    // without a gap.
    ASSERT_EQ(m->second, next[m->first]) << "producer " << m->first;
    ++next[m->first];
    ++total;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(total, kProducers * kEach);
}

}  // namespace
}  // namespace palvoro
