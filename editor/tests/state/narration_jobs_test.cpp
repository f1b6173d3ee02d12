// The narration workers: every job runs once on one of at most three
// threads, progress comes before each outcome, a failing job does not stop
// the others, workers end when nobody listens, and a run whose threads
// cannot start answers every job as failed.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>

#include "editor/src/state/narration_jobs.h"

namespace palvoro::test {
namespace {

using namespace narration_jobs;
using Msg = Message<std::string>;

std::shared_ptr<Queue<int>> queue_of(int n) {
  auto q = std::make_shared<Queue<int>>();
  for (int i = 0; i < n; ++i) q->jobs.push_back({static_cast<std::uint64_t>(i), i, "line-" + std::to_string(i)});
  return q;
}

TEST(NarrationJobs, FiveJobsOnThreeWorkersEachRunOnceWithProgressFirst) {
  auto q = queue_of(5);
  auto [tx, rx] = channel<Msg>();
  std::mutex m;
  std::map<int, int> runs;
  std::atomic<int> running{0}, most{0};
  auto runner = std::make_shared<const Runner<int, std::string>>(
      [&](const Job<int>& job, const std::function<void(std::string)>& report) -> Result<std::string> {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        {
          std::lock_guard lock(m);
          ++runs[job.payload];
        }
        report("Speaking\xE2\x80\xA6");
        --running;
        if (job.payload == 3) return fail("the voice service said no");
        return "audio-" + std::to_string(job.payload);
      });
  std::atomic<int> notified{0};
  std::vector<Thread> threads = start<int, std::string>(q, tx, runner, [&] { ++notified; });
  tx.reset();
  EXPECT_EQ(threads.size(), 3u);
  for (Thread& t : threads) t.join();

  std::map<std::string, std::vector<std::string>> by_key;
  while (auto msg = rx.try_receive()) {
    if (auto* p = std::get_if<Progress>(&*msg)) by_key[p->key].push_back("progress:" + p->text);
    else if (auto* d = std::get_if<Done<std::string>>(&*msg)) by_key[d->key].push_back("done:" + d->output);
    else if (auto* f = std::get_if<Failed>(&*msg)) by_key[f->key].push_back("failed:" + f->error);
  }
  ASSERT_EQ(by_key.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(runs[i], 1) << "job " << i;
    const auto& seq = by_key["line-" + std::to_string(i)];
    ASSERT_EQ(seq.size(), 2u);
    EXPECT_EQ(seq[0], "progress:Speaking\xE2\x80\xA6");
    EXPECT_EQ(seq[1], i == 3 ? "failed:the voice service said no" : "done:audio-" + std::to_string(i));
  }
  EXPECT_LE(most.load(), 3);
  EXPECT_EQ(notified.load(), 10) << "one wake-up per progress and per outcome";
}

TEST(NarrationJobs, WorkersEndWhenTheReceiverIsGoneAndAThrowingRunnerFailsItsJob) {
  auto q = queue_of(4);
  auto [tx, rx] = channel<Msg>();
  rx.reset();
  std::atomic<int> ran{0};
  auto runner = std::make_shared<const Runner<int, std::string>>(
      [&](const Job<int>&, const std::function<void(std::string)>&) -> Result<std::string> {
        ++ran;
        return std::string("x");
      });
  worker<int, std::string>(q, tx, runner, {});
  EXPECT_EQ(ran.load(), 1) << "the worker ends after its current job";
  EXPECT_EQ(q->jobs.size(), 3u);

  auto q2 = queue_of(1);
  auto [tx2, rx2] = channel<Msg>();
  auto thrower = std::make_shared<const Runner<int, std::string>>(
      [](const Job<int>&, const std::function<void(std::string)>&) -> Result<std::string> {
        throw std::runtime_error("out of memory");
      });
  worker<int, std::string>(q2, tx2, thrower, {});
  auto msg = rx2.try_receive();
  ASSERT_TRUE(msg);
  ASSERT_TRUE(std::holds_alternative<Failed>(*msg));
  EXPECT_EQ(std::get<Failed>(*msg).error, "out of memory");
}

TEST(NarrationJobs, ARunWhoseThreadsCannotStartFailsEveryJob) {
  auto q = queue_of(2);
  auto [tx, rx] = channel<Msg>();
  auto runner = std::make_shared<const Runner<int, std::string>>(
      [](const Job<int>&, const std::function<void(std::string)>&) -> Result<std::string> { return std::string("x"); });
  auto refuse = [](std::string, std::function<void()>) -> Result<Thread> { return fail("no threads left"); };
  std::vector<Thread> threads = start<int, std::string>(q, tx, runner, {}, refuse);
  EXPECT_TRUE(threads.empty());
  EXPECT_TRUE(q->jobs.empty());
  for (const char* key : {"line-0", "line-1"}) {
    auto msg = rx.try_receive();
    ASSERT_TRUE(msg);
    ASSERT_TRUE(std::holds_alternative<Failed>(*msg));
    EXPECT_EQ(std::get<Failed>(*msg).key, key);
    EXPECT_EQ(std::get<Failed>(*msg).error, "Couldn\xE2\x80\x99t start the narration: no threads left");
  }
}

TEST(NarrationJobs, JobsAddedWhileWorkersRunShareTheThreeOfThem) {
  auto q = queue_of(2);
  auto [tx, rx] = channel<Msg>();
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> running{0}, most{0};
  auto runner = std::make_shared<const Runner<int, std::string>>(
      [&](const Job<int>& job, const std::function<void(std::string)>&) -> Result<std::string> {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        {
          std::unique_lock lock(m);
          cv.wait(lock, [&] { return release; });
        }
        --running;
        return std::to_string(job.payload);
      });
  std::vector<Thread> threads = start<int, std::string>(q, tx, runner, {});
  EXPECT_EQ(threads.size(), 2u);
  {
    std::lock_guard lock(q->mutex);
    for (int i = 2; i < 6; ++i) q->jobs.push_back({static_cast<std::uint64_t>(i), i, "line-" + std::to_string(i)});
  }
  std::vector<Thread> more = start<int, std::string>(q, tx, runner, {});
  EXPECT_EQ(more.size(), 1u) << "two run already; one more makes three";
  EXPECT_TRUE((start<int, std::string>(q, tx, runner, {}).empty()));
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  for (Thread& t : threads) t.join();
  for (Thread& t : more) t.join();
  int done = 0;
  while (auto msg = rx.try_receive()) done += std::holds_alternative<Done<std::string>>(*msg);
  EXPECT_EQ(done, 6);
  EXPECT_LE(most.load(), 3);
  EXPECT_EQ(q->workers, 0u) << "every worker left the count";

  // Workers gone, new jobs get new workers.
  {
    std::lock_guard lock(q->mutex);
    q->jobs.push_back({9, 9, "line-9"});
  }
  std::vector<Thread> again = start<int, std::string>(q, tx, runner, {});
  EXPECT_EQ(again.size(), 1u);
  for (Thread& t : again) t.join();
  auto last = rx.try_receive();
  ASSERT_TRUE(last);
  EXPECT_TRUE(std::holds_alternative<Done<std::string>>(*last));
}

}  // namespace
}  // namespace palvoro::test
