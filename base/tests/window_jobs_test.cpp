#include "base/src/window_jobs.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/src/waits.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

using JobsClock = std::chrono::steady_clock;

// Runs `body` on a thread that is the window thread of a checked process:
// any wait the jobs make there ends the test program, naming it.
void on_window_thread(const std::function<void()>& body) {
  test::ScopedEnv checked("PALVORO_WINDOW_WAITS", "fail");
  std::thread([&] {
    waits::mark_window_thread();
    body();
  }).join();
}

// Records the thread it goes on.
struct Held {
  Held(std::shared_ptr<std::string> where, std::shared_ptr<test::Gate> gone) : where_(std::move(where)), gone_(std::move(gone)) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    *where_ = thread_name();
    gone_->release();
  }
  std::shared_ptr<std::string> where_;
  std::shared_ptr<test::Gate> gone_;
};

// The answer runs on the thread that runs the frames, at the first frame
// after its body returned (the set wakes the loop for it), with what the
// body returned, move-only results included; answers come in the order
// their jobs ended.
TEST(WindowJobs, AnswerOnTheWindowThreadInTheFrameAfterTheirJobsEnd) {
  on_window_thread([] {
    auto woken = std::make_shared<test::Gate>();
    WindowJobs jobs([woken] { woken->release(); });
    auto gate = std::make_shared<test::Gate>();
    std::vector<std::string> answers;
    std::thread::id answered_on;

    auto job = jobs.start(
        "count-job", AtQuit::Stop,
        [gate](const CancelFlag&) {
          gate->wait();
          return std::make_unique<std::string>(thread_name());
        },
        [&](std::unique_ptr<std::string> ran_on) {
          answers.push_back("count ran on " + *ran_on);
          answered_on = std::this_thread::get_id();
        });
    ASSERT_TRUE(job.pending());
    EXPECT_EQ(jobs.answer_ready(), 0u) << "an answer ran before its job ended";
    EXPECT_TRUE(job.pending());

    gate->release();
    ASSERT_TRUE(woken->wait()) << "the job's end never woke the window";
    EXPECT_EQ(jobs.answer_ready(), 1u);
    EXPECT_EQ(answers, (std::vector<std::string>{"count ran on count-job"}));
    EXPECT_EQ(answered_on, std::this_thread::get_id());
    EXPECT_FALSE(job.pending());
    EXPECT_EQ(jobs.answer_ready(), 0u) << "an answer ran twice";

    // Two jobs that end in turn answer in that turn; one without a result
    // answers with nothing.
    auto first_done = std::make_shared<test::Gate>();
    auto second = jobs.start(
        "second", AtQuit::Stop, [first_done](const CancelFlag&) { first_done->wait(); },
        [&] { answers.push_back("second"); });
    auto first = jobs.start(
        "first", AtQuit::Stop, [](const CancelFlag&) { return 7; },
        [&, first_done](int n) {
          answers.push_back("first " + std::to_string(n));
          first_done->release();
        });
    // The first answers, which lets the second end (its answer may come in
    // the same frame).
    ASSERT_TRUE(test::eventually([&] {
      jobs.answer_ready();
      return answers.size() == 3;
    }));
    EXPECT_EQ(answers, (std::vector<std::string>{"count ran on count-job", "first 7", "second"}));
  });
}

// A handle dropped while its job runs asks the job to stop and never waits
// for it; the answer never runs, and what the job held goes on its own
// thread as it ends, with no frame or later job to come back for it.
// Replacing a handle drops the old job the same way, and a set that goes
// away drops the answers it still holds.
TEST(WindowJobs, DroppedHandlesNeverAnswerAndTheirJobsEndBehindTheWindow) {
  on_window_thread([] {
    WindowJobs jobs;
    auto where = std::make_shared<std::string>();
    auto gone = std::make_shared<test::Gate>();
    auto never = std::make_shared<test::Gate>();  // opens only by a stop
    bool answered = false;
    auto held = std::make_shared<Held>(where, gone);
    auto job = jobs.start(
        "dropped-job", AtQuit::Stop,
        [held = std::move(held), never](const CancelFlag& stop) mutable {
          never->wait_or(stop);
          held.reset();
          return stop.is_cancelled();
        },
        [&](bool) { answered = true; });
    held.reset();
    job.drop();
    EXPECT_FALSE(job.pending());
    ASSERT_TRUE(gone->wait()) << "the dropped job was not told to stop";
    EXPECT_EQ(*where, "dropped-job");
    ASSERT_TRUE(test::eventually([&] { return jobs.running() == 0; }));
    EXPECT_EQ(jobs.answer_ready(), 0u);
    EXPECT_FALSE(answered);

    // Replaced: the old one stops unanswered, the new one answers.
    std::vector<std::string> answers;
    auto replaced = jobs.start(
        "old", AtQuit::Stop, [never](const CancelFlag& stop) { never->wait_or(stop); },
        [&] { answers.push_back("old"); });
    replaced = jobs.start("new", AtQuit::Stop, [](const CancelFlag&) {}, [&] { answers.push_back("new"); });
    ASSERT_TRUE(test::eventually([&] {
      jobs.answer_ready();
      return jobs.running() == 0 && !replaced.pending();
    }));
    EXPECT_EQ(answers, (std::vector<std::string>{"new"}));
  });

  // The set goes first: its answers are dropped, and a job still running
  // ends by itself afterwards.
  auto gate = std::make_shared<test::Gate>();
  auto ended = std::make_shared<test::Gate>();
  WindowJob outlived;
  bool answered = false;
  on_window_thread([&] {
    WindowJobs jobs;
    outlived = jobs.start(
        "outlives", AtQuit::Finish,
        [gate, ended](const CancelFlag&) {
          gate->wait();
          ended->release();
        },
        [&] { answered = true; });
  });
  EXPECT_FALSE(outlived.pending());
  gate->release();
  EXPECT_TRUE(ended->wait());
  EXPECT_FALSE(answered);
}

// A job started with the caller's flag is stopped by the person's Cancel and
// still answers with how it ended; a streaming one's reports sent before
// the stop run before that answer. Dropping such a handle still stops the
// job and drops its answer.
TEST(WindowJobs, ACallersCancelStopsTheJobAndItsAnswerStillRuns) {
  on_window_thread([] {
    auto woken = std::make_shared<test::Gate>();
    WindowJobs jobs([woken] { woken->release(); });
    auto never = std::make_shared<test::Gate>();  // opens only by a stop
    auto stepped = std::make_shared<test::Gate>();
    CancelFlag cancel;
    std::vector<std::string> answers;
    auto job = jobs.start(
        "cancelled-job", AtQuit::Stop, cancel,
        [never, stepped](const CancelFlag& stop) {
          stepped->release();
          never->wait_or(stop);
          return std::string(stop.is_cancelled() ? "Stopped" : "Saved");
        },
        [&](std::string outcome) { answers.push_back(outcome); });
    ASSERT_TRUE(stepped->wait());
    EXPECT_EQ(jobs.answer_ready(), 0u);
    cancel.cancel();
    ASSERT_TRUE(woken->wait()) << "the person's Cancel did not stop the job";
    EXPECT_EQ(jobs.answer_ready(), 1u);
    EXPECT_EQ(answers, (std::vector<std::string>{"Stopped"}));
    EXPECT_FALSE(job.pending());

    // Dropped: the caller's flag is set, and the answer never runs.
    CancelFlag second;
    bool answered = false;
    auto dropped = jobs.start(
        "dropped-cancellable", AtQuit::Stop, second, [never](const CancelFlag& stop) { never->wait_or(stop); },
        [&] { answered = true; });
    dropped.drop();
    EXPECT_TRUE(second.is_cancelled());
    ASSERT_TRUE(test::eventually([&] { return jobs.running() == 0; }));
    EXPECT_EQ(jobs.answer_ready(), 0u);
    EXPECT_FALSE(answered);

    // Streaming, with the caller's flag: the report sent before the Cancel
    // runs, then the answer says how it ended.
    CancelFlag third;
    auto reported = std::make_shared<test::Gate>();
    std::vector<std::string> heard;
    auto streaming = jobs.stream<int>(
        "cancelled-stream", AtQuit::Stop, third,
        [never, reported](const CancelFlag& stop, const Reports<int>& reports) {
          EXPECT_TRUE(reports.send(7));
          reported->release();
          never->wait_or(stop);
          return std::string(stop.is_cancelled() ? "Stopped" : "Saved");
        },
        [&](int n) { heard.push_back(std::to_string(n)); }, [&](std::string outcome) { heard.push_back(outcome); });
    ASSERT_TRUE(reported->wait());
    third.cancel();
    ASSERT_TRUE(test::eventually([&] {
      jobs.answer_ready();
      return !streaming.pending();
    }));
    EXPECT_EQ(heard, (std::vector<std::string>{"7", "Stopped"}));
  });
}

// The quit: a job that keeps the person's work runs to its end without being
// told to stop, a job that may stop sees its stop, and one inside a step
// that cannot be interrupted holds the end only up to the bound.
TEST(WindowJobs, TheQuitFinishesKeptWorkStopsTheRestAndLeavesAnAbandonedStepAtItsBound) {
  auto stop_seen = std::make_shared<test::Gate>();
  auto abandon_gate = std::make_shared<test::Gate>();
  auto finish_was_told = std::make_shared<bool>(false);
  auto finish_done = std::make_shared<bool>(false);
  auto abandon_was_told = std::make_shared<bool>(false);
  bool stop_answered = false;

  WindowJobs jobs;
  WindowJob stopping;
  on_window_thread([&] {
    // The kept work ends only once the quit has begun, after the job that
    // stops has seen its stop: the quit must wait for it.
    ASSERT_TRUE(jobs.run("keep-work", AtQuit::Finish, [=](const CancelFlag& stop) {
      EXPECT_TRUE(stop_seen->wait());
      *finish_was_told = stop.is_cancelled();
      *finish_done = true;
    }));
    stopping = jobs.start(
        "stops", AtQuit::Stop,
        [=](const CancelFlag& stop) {
          test::Gate never;
          never.wait_or(stop);
          stop_seen->release();
        },
        [&] { stop_answered = true; });
    ASSERT_TRUE(jobs.run("one-step", AtQuit::Abandon, [=](const CancelFlag& stop) {
      EXPECT_TRUE(abandon_gate->wait());
      *abandon_was_told = stop.is_cancelled();
    }));
    EXPECT_EQ(jobs.running(), 3u);
  });

  jobs.finish_kept_work();
  EXPECT_TRUE(*finish_done) << "the quit went on before the person's work was kept";
  EXPECT_FALSE(*finish_was_told) << "the person's work was told to stop";
  EXPECT_TRUE(stop_seen->is_open());

  // The abandoned step holds the end only up to the bound. The job that saw
  // its stop may still be on its way out when the kept work has ended: it
  // has gone first, so that only the abandoned step is left at the bound.
  ASSERT_TRUE(test::eventually([&] { return jobs.running() == 1; }, std::chrono::minutes(1)));
  const auto bound = JobsClock::now() + std::chrono::milliseconds(50);
  EXPECT_FALSE(jobs.end_by(bound));
  EXPECT_GE(JobsClock::now(), bound);
  EXPECT_EQ(jobs.running(), 1u);

  // Past the quit's start no answer runs.
  EXPECT_EQ(jobs.answer_ready(), 0u);
  EXPECT_FALSE(stop_answered);

  abandon_gate->release();
  EXPECT_TRUE(jobs.end_by(JobsClock::now() + std::chrono::minutes(1)));
  EXPECT_TRUE(*abandon_was_told);
  // A job started during the quit is told to stop at once, unless it is the
  // person's work.
  auto told = std::make_shared<std::array<bool, 2>>();
  ASSERT_TRUE(jobs.run("late-stop", AtQuit::Stop, [told](const CancelFlag& stop) { (*told)[0] = stop.is_cancelled(); }));
  ASSERT_TRUE(jobs.run("late-keep", AtQuit::Finish, [told](const CancelFlag& stop) { (*told)[1] = stop.is_cancelled(); }));
  EXPECT_TRUE(jobs.end_by(JobsClock::now() + std::chrono::minutes(1)));
  EXPECT_EQ(*told, (std::array<bool, 2>{true, false}));
}

// At the quit no frame answers, but the owner of the person's work takes its
// answers in before it saves for the last time: those of jobs that ended
// before the quit and were not answered yet, and those of jobs that end
// during it, in the order they ended. The answers of other jobs, and of
// handles let go, never run.
TEST(WindowJobs, AtTheQuitTheOwnerTakesInTheAnswersOfThePersonsWorkAlone) {
  WindowJobs jobs;
  std::vector<std::string> answered;
  const auto answer = [&](std::string s) { answered.push_back(std::move(s)); };
  WindowJob before = jobs.start("kept-before", AtQuit::Finish, [](const CancelFlag&) { return std::string("before"); }, answer);
  WindowJob stops = jobs.start("stops", AtQuit::Stop, [](const CancelFlag&) { return std::string("stops"); }, answer);
  ASSERT_TRUE(jobs.settle_by(JobsClock::now() + std::chrono::minutes(1)));

  auto gate = std::make_shared<test::Gate>();
  WindowJob during = jobs.start(
      "kept-during", AtQuit::Finish,
      [gate](const CancelFlag& stop) {
        EXPECT_TRUE(gate->wait());
        return std::string(stop.is_cancelled() ? "told to stop" : "during");
      },
      answer);
  WindowJob let_go = jobs.start("kept-let-go", AtQuit::Finish, [](const CancelFlag&) { return std::string("let go"); }, answer);
  jobs.begin_quit();
  let_go.drop();
  EXPECT_EQ(jobs.answer_ready(), 0u);
  gate->release();
  EXPECT_EQ(jobs.finish_and_answer_kept_work(), 2u);
  EXPECT_EQ(answered, (std::vector<std::string>{"before", "during"}));
  EXPECT_FALSE(during.pending());
  EXPECT_TRUE(stops.pending()) << "a job that may stop answered at the quit";
  EXPECT_EQ(jobs.answer_ready() + jobs.finish_and_answer_kept_work(), 0u);
}

// A streaming job's reports run on the window thread in the order sent, each
// in a frame after it was sent and all before the job's answer; once its
// handle is dropped the body hears that nobody takes them, and neither they
// nor the answer run.
TEST(WindowJobs, AStreamsReportsRunInOrderBeforeItsAnswerAndStopWhenDropped) {
  on_window_thread([] {
    WindowJobs jobs([] {});
    auto first_sent = std::make_shared<test::Gate>();
    auto go_on = std::make_shared<test::Gate>();
    std::vector<std::string> heard;
    std::thread::id heard_on;
    auto job = jobs.stream<int>(
        "streams", AtQuit::Stop,
        [first_sent, go_on](const CancelFlag&, const Reports<int>& reports) {
          EXPECT_TRUE(reports.send(1));
          first_sent->release();
          EXPECT_TRUE(go_on->wait());
          EXPECT_TRUE(reports.send(2));
          EXPECT_TRUE(reports.send(3));
          return std::string("end");
        },
        [&](int n) {
          heard.push_back(std::to_string(n));
          heard_on = std::this_thread::get_id();
        },
        [&](std::string end) { heard.push_back(end); });
    ASSERT_TRUE(first_sent->wait());
    ASSERT_TRUE(test::eventually([&] {
      jobs.answer_ready();
      return !heard.empty();
    }));
    EXPECT_EQ(heard, (std::vector<std::string>{"1"})) << "a report ran before it was sent, or the answer came early";
    EXPECT_EQ(heard_on, std::this_thread::get_id());
    EXPECT_TRUE(job.pending());
    go_on->release();
    ASSERT_TRUE(test::eventually([&] {
      jobs.answer_ready();
      return !job.pending();
    }));
    EXPECT_EQ(heard, (std::vector<std::string>{"1", "2", "3", "end"}));

    // Dropped while it streams: its next send is refused and nothing runs.
    auto sent = std::make_shared<test::Gate>();
    auto dropped_gate = std::make_shared<test::Gate>();
    auto refused = std::make_shared<bool>(false);
    bool ran = false;
    auto dropped = jobs.stream<int>(
        "dropped-stream", AtQuit::Stop,
        [sent, dropped_gate, refused](const CancelFlag& stop, const Reports<int>& reports) {
          (void)reports.send(1);
          sent->release();
          dropped_gate->wait_or(stop);
          *refused = !reports.send(2);
        },
        [&](int) { ran = true; }, [&] { ran = true; });
    ASSERT_TRUE(sent->wait());
    dropped.drop();
    ASSERT_TRUE(test::eventually([&] { return jobs.running() == 0; }));
    EXPECT_EQ(jobs.answer_ready(), 0u);
    EXPECT_TRUE(*refused) << "a dropped stream's report was taken";
    EXPECT_FALSE(ran);
  });
}

// A stream stopped by its owner's own flag, not by dropping it, still
// reports how it stopped and answers: the work's Cancel reaches the body
// through that same flag.
TEST(WindowJobs, AStreamStoppedByItsOwnersFlagStillReportsAndAnswers) {
  on_window_thread([] {
    WindowJobs jobs([] {});
    CancelFlag cancel;
    auto started = std::make_shared<test::Gate>();
    std::vector<std::string> heard;
    auto job = jobs.stream<std::string>(
        "cancellable", AtQuit::Stop, cancel,
        [started](const CancelFlag& stop, const Reports<std::string>& reports) {
          started->release();
          test::Gate never;
          never.wait_or(stop);
          EXPECT_TRUE(reports.send(stop.is_cancelled() ? "stopping" : "not stopped"));
          return std::string("cancelled");
        },
        [&](std::string step) { heard.push_back(step); }, [&](std::string end) { heard.push_back(end); });
    ASSERT_TRUE(started->wait());
    cancel.cancel();
    ASSERT_TRUE(test::eventually([&] {
      jobs.answer_ready();
      return !job.pending();
    }));
    EXPECT_EQ(heard, (std::vector<std::string>{"stopping", "cancelled"}));
  });
}

// At the quit an owner waits for one job and takes in what it did: the
// wait is bounded (a job still running at the bound is left, its answer
// kept), and once the job has ended its reports and then its answer run
// there, whatever its rule at the quit, as a frame would have run them.
TEST(WindowJobs, AtTheQuitAnOwnerRunsTheAnswerOfTheJobItWaitedFor) {
  WindowJobs jobs;
  auto gate = std::make_shared<test::Gate>();
  std::vector<std::string> heard;
  auto job = jobs.stream<std::string>(
      "one-step", AtQuit::Abandon,
      [gate](const CancelFlag&, const Reports<std::string>& reports) {
        (void)reports.send("started");
        EXPECT_TRUE(gate->wait());
        return std::string("made");
      },
      [&](std::string step) { heard.push_back(step); }, [&](std::string end) { heard.push_back(end); });
  jobs.begin_quit();
  EXPECT_FALSE(job.answer_by(JobsClock::now() + std::chrono::milliseconds(20)));
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(job.pending());
  gate->release();
  EXPECT_TRUE(job.answer_by(JobsClock::now() + std::chrono::minutes(1)));
  EXPECT_EQ(heard, (std::vector<std::string>{"started", "made"}));
  EXPECT_FALSE(job.pending());
  EXPECT_FALSE(job.answer_by(JobsClock::now())) << "an answer ran twice";
  EXPECT_EQ(jobs.answer_ready() + jobs.finish_and_answer_kept_work(), 0u);
}

// Two sets through the program's quit; exits 0 when it went as it should.
[[noreturn]] void quit_two_sets() {
  WindowJobs first, second;
  auto stop_seen = std::make_shared<test::Gate>();
  auto kept = std::make_shared<bool>(false);
  bool answered = false;
  (void)first.run("kept", AtQuit::Finish, [=](const CancelFlag&) {
    (void)stop_seen->wait();
    *kept = true;
  });
  auto stops = second.start(
      "stops", AtQuit::Stop,
      [=](const CancelFlag& stop) {
        test::Gate never;
        never.wait_or(stop);
        stop_seen->release();
      },
      [&] { answered = true; });
  window_jobs::begin_quit();
  window_jobs::finish_kept_work();
  const bool ended = window_jobs::end_by(JobsClock::now() + std::chrono::minutes(1));
  const bool none_answered = first.answer_ready() + second.answer_ready() == 0 && !answered;
  std::exit(*kept && ended && none_answered && first.running() + second.running() == 0 ? 0 : 1);
}

// The program's quit reaches the jobs of every set: the person's work in
// one set is waited for, a job of another is told to stop, and from then on
// no set answers. Run in a process of its own, as the quit lasts for good.
TEST(WindowJobsDeathTest, TheProgramsQuitReachesEverySet) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(quit_two_sets(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace palvoro
