// The narration workers: every job runs once on one of at most three
// threads, progress comes before each outcome, a failing job does not stop
// the others, and a job no worker can take is answered as failed.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <thread>

#include "editor/src/state/narration_jobs.h"

namespace palvoro::test {
namespace {

using namespace narration_jobs;
using Msg = Message<std::string>;

std::vector<Job<int>> jobs_of(int from, int to) {
  std::vector<Job<int>> jobs;
  for (int i = from; i < to; ++i) jobs.push_back({static_cast<std::uint64_t>(i), i, "line-" + std::to_string(i)});
  return jobs;
}

TEST(NarrationJobs, FiveJobsOnThreeWorkersEachRunOnceWithProgressFirst) {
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
  Pool pool = workers();
  start<int, std::string>(pool, jobs_of(0, 5), tx, runner, [&] { ++notified; });
  tx.reset();
  pool.finish();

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

TEST(NarrationJobs, AThrowingRunnerFailsItsJobAndAJobNoWorkerTakesFails) {
  auto [tx, rx] = channel<Msg>();
  auto thrower = std::make_shared<const Runner<int, std::string>>(
      [](const Job<int>&, const std::function<void(std::string)>&) -> Result<std::string> {
        throw std::runtime_error("out of memory");
      });
  Pool pool = workers();
  start<int, std::string>(pool, jobs_of(0, 1), tx, thrower, {});
  pool.finish();
  auto msg = rx.try_receive();
  ASSERT_TRUE(msg);
  ASSERT_TRUE(std::holds_alternative<Failed>(*msg));
  EXPECT_EQ(std::get<Failed>(*msg).error, "out of memory");

  // The pool ended (its owner going): every job is answered, none waits.
  std::atomic<int> notified{0};
  start<int, std::string>(pool, jobs_of(0, 2), tx, thrower, [&] { ++notified; });
  for (const char* key : {"line-0", "line-1"}) {
    auto failed = rx.try_receive();
    ASSERT_TRUE(failed);
    ASSERT_TRUE(std::holds_alternative<Failed>(*failed));
    EXPECT_EQ(std::get<Failed>(*failed).key, key);
    EXPECT_TRUE(std::get<Failed>(*failed).error.starts_with("Couldn\xE2\x80\x99t start the narration: "))
        << std::get<Failed>(*failed).error;
  }
  EXPECT_EQ(notified.load(), 1);
}

TEST(NarrationJobs, JobsAddedWhileWorkersRunShareTheThreeOfThem) {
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
  Pool pool = workers();
  start<int, std::string>(pool, jobs_of(0, 2), tx, runner, {});
  start<int, std::string>(pool, jobs_of(2, 6), tx, runner, {});
  // Two run already; one more makes three, the rest wait for them.
  while (running.load() < 3) std::this_thread::yield();
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  pool.finish();
  int done = 0;
  while (auto msg = rx.try_receive()) done += std::holds_alternative<Done<std::string>>(*msg);
  EXPECT_EQ(done, 6);
  EXPECT_LE(most.load(), 3);
}

}  // namespace
}  // namespace palvoro::test
