// The narration workers: every job runs once on one of at most three
// threads, progress comes before each outcome as the batch's reports on the
// window, a failing job does not stop the others, and a job no worker can
// take is reported as failed.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <map>
#include <thread>

#include "editor/src/state/narration_jobs.h"

namespace palvoro::test {
namespace {

using namespace narration_jobs;
using Msg = Message<std::string>;

// Each batch a window job of one set; what its reports brought, by key, once
// every batch ended.
struct Batches {
  // Declared ahead of started, so the handles in started are destroyed before the window they were
  // started on.
  WindowJobs window;
  std::vector<WindowJob> started;
  std::map<std::string, std::vector<std::string>> by_key;

  // May be called several times on one Batches: the reports of all its batches land in the same
  // by_key, so their keys must not overlap. The callback captures this, so the object must stay
  // where it is until its batches have settled.
  void start_batch(const std::shared_ptr<Pool>& pool, std::vector<Job<int>> jobs,
                   std::shared_ptr<const Runner<int, std::string>> runner) {
    started.push_back(narration_jobs::start<int, std::string>(window, pool, std::move(jobs), std::move(runner),
                                                              [this](Msg msg) { take(std::move(msg)); }));
    // In a helper, a failed ASSERT leaves only the helper; the calling test goes on to its next
    // line.
    ASSERT_TRUE(started.back());
  }
  // Each message becomes one string with its kind as prefix, so order and outcome can be compared
  // as plain text: a Progress with text "x" is stored as "progress:x".
  void take(Msg msg) {
    if (auto* p = std::get_if<Progress>(&msg)) by_key[p->key].push_back("progress:" + p->text);
    else if (auto* d = std::get_if<Done<std::string>>(&msg)) by_key[d->key].push_back("done:" + d->output);
    else if (auto* f = std::get_if<Failed>(&msg)) by_key[f->key].push_back("failed:" + f->error);
  }
  // Must run before by_key is read. If the minute runs out first, the assertion returns and
  // answer_ready is not called.
  void settle() {
    ASSERT_TRUE(window.settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
    window.answer_ready();
  }
};

// The range is half open: jobs_of(2, 6) gives payloads 2 to 5 with keys "line-2" to "line-5".
// Batches made from adjoining ranges therefore never share a key.
std::vector<Job<int>> jobs_of(int from, int to) {
  std::vector<Job<int>> jobs;
  for (int i = from; i < to; ++i) jobs.push_back({static_cast<std::uint64_t>(i), i, "line-" + std::to_string(i)});
  return jobs;
}

TEST(NarrationJobs, FiveJobsOnThreeWorkersEachRunOnceWithProgressFirst) {
  Batches batches;
  // Guards runs, which several workers write. The reads at the end take no lock, as they come
  // after settle.
  std::mutex m;
  std::map<int, int> runs;
  std::atomic<int> running{0}, most{0};
  // The runner refers to the test's locals by reference, so every job must have ended before they
  // go out of scope.
  auto runner = std::make_shared<const Runner<int, std::string>>(
      [&](const Job<int>& job, const std::function<void(std::string)>& report) -> Result<std::string> {
        const int now = ++running;
        int seen = most.load();
        // Raises the peak without a lock. A failed exchange reloads seen: with now 2 and seen 1,
        // if another worker has stored 3 meanwhile, seen becomes 3 and the loop ends, leaving the
        // higher peak.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        {
          std::lock_guard lock(m);
          ++runs[job.payload];
        }
        report("Speaking\xE2\x80\xA6");
        // Counted down ahead of both returns, so the failing job does not leave the count raised.
        --running;
        if (job.payload == 3) return fail("the voice service said no");
        return "audio-" + std::to_string(job.payload);
      });
  const std::shared_ptr<Pool> pool = workers();
  batches.start_batch(pool, jobs_of(0, 5), runner);
  batches.settle();
  auto& by_key = batches.by_key;
  // Checked before the loop because by_key[...] inserts an empty entry for a key it lacks.
  ASSERT_EQ(by_key.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(runs[i], 1) << "job " << i;
    const auto& seq = by_key["line-" + std::to_string(i)];
    // Exactly two entries: one progress and one outcome. It also guards the two index reads below.
    ASSERT_EQ(seq.size(), 2u);
    EXPECT_EQ(seq[0], "progress:Speaking\xE2\x80\xA6");
    EXPECT_EQ(seq[1], i == 3 ? "failed:the voice service said no" : "done:audio-" + std::to_string(i));
  }
  // An upper bound only, since how many jobs overlap here depends on scheduling.
  EXPECT_LE(most.load(), 3);
  EXPECT_FALSE(batches.started.front().pending()) << "the batch answered after its last line";
}

TEST(NarrationJobs, AThrowingRunnerFailsItsJobAndAJobNoWorkerTakesFails) {
  auto thrower = std::make_shared<const Runner<int, std::string>>(
      [](const Job<int>&, const std::function<void(std::string)>&) -> Result<std::string> {
        // The text of the exception becomes the job's error. The runner never calls report, so
        // that failure is the key's single entry.
        throw std::runtime_error("out of memory");
      });
  const std::shared_ptr<Pool> pool = workers();
  {
    Batches batches;
    batches.start_batch(pool, jobs_of(0, 1), thrower);
    batches.settle();
    EXPECT_EQ(batches.by_key["line-0"], std::vector<std::string>{"failed:out of memory"});
  }

  // The pool ended (its owner going): every job is reported, none waits.
  pool->finish();
  Batches batches;
  batches.start_batch(pool, jobs_of(0, 2), thrower);
  batches.settle();
  ASSERT_EQ(batches.by_key.size(), 2u);
  for (const char* key : {"line-0", "line-1"}) {
    const auto& seq = batches.by_key[key];
    ASSERT_EQ(seq.size(), 1u) << key;
    // An error from the runner is reported bare, as in the first half, so this prefix shows that
    // the job was refused before the runner was reached.
    EXPECT_TRUE(seq[0].starts_with("failed:Couldn\xE2\x80\x99t start the narration: ")) << seq[0];
  }
}

TEST(NarrationJobs, JobsAddedWhileWorkersRunShareTheThreeOfThem) {
  Batches batches;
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
          // The predicate matters for the jobs that start after notify_all: they find release
          // already true and do not wait.
          cv.wait(lock, [&] { return release; });
        }
        --running;
        return std::to_string(job.payload);
      });
  const std::shared_ptr<Pool> pool = workers();
  batches.start_batch(pool, jobs_of(0, 2), runner);
  batches.start_batch(pool, jobs_of(2, 6), runner);
  // Two run already; one more makes three, the rest wait for them.
  while (running.load() < 3) std::this_thread::yield();
  {
    // Set under the mutex, so that a worker between testing release and going to sleep cannot miss
    // the notification.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  batches.settle();
  int done = 0;
  // This runner reports no progress, so a finished job has one entry. A key with a second outcome
  // would not be counted, and the sum would fall short of six.
  for (const auto& [key, seq] : batches.by_key) done += int(seq.size() == 1 && seq[0].starts_with("done:"));
  EXPECT_EQ(done, 6);
  EXPECT_LE(most.load(), 3);
}

}  // namespace
}  // namespace palvoro::test
