#pragma once
// A project open in an editor with a job list, and the agent's side of the
// job tools: calling them, reading a job's status and polling it to its end
// as an agent does, each wait ending on a report of the job's thread.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

#include "base/testing/testing.h"
#include "editor/src/agent/job_entry.h"
#include "editor/src/session/saving.h"
#include "editor/tests/narration/tone_project.h"

namespace palvoro::test {

class AgentJobsFixture : public ToneProject {
 protected:
  // A job still running at a case's end is stopped, and its work is given
  // time to end before the counter its wake-ups call goes with the fixture.
  void TearDown() override {
    jobs.stop_all();
    EXPECT_TRUE(jobs.settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(2)))
        << "a job's work still ran at the case's end";
  }

  // Counts the editor's wake-ups, which the waits below end on.
  void count_wakes() {
    editor.wake = [this] {
      std::lock_guard lock(mutex);
      ++wakes;
      woken.notify_all();
    };
  }

  Reply call(std::string_view tool, const json::Value& args, const AgentInfo* who = nullptr, Editor* in = nullptr) {
    auto got = agents::dispatch_job_tool(in ? in : &editor, who ? *who : me, jobs, tool, args);
    // A call whose answer waits for the project's writer (a rename, a save
    // into a new folder) answers once its files are on disk, some once the
    // window takes the write in (as each frame does).
    if (auto* pending = std::get_if<agents::Pending>(&got)) {
      Editor& on = in ? *in : editor;
      std::optional<Reply> answered;
      EXPECT_TRUE(test::eventually(
          [&] {
            session::take_written_saves(on);
            if (auto r = pending->take()) answered = std::move(*r);
            return answered.has_value();
          },
          std::chrono::seconds(60)))
          << tool << " got no answer";
      return answered ? std::move(*answered) : Reply{};
    }
    EXPECT_TRUE(std::holds_alternative<Reply>(got)) << tool;
    return std::holds_alternative<Reply>(got) ? std::get<Reply>(got) : Reply{};
  }
  Reply status(const std::string& id, const AgentInfo* who = nullptr) {
    return call("job_status", json::Value::object({{"job_id", id}}), who);
  }
  // Polls the job until it ends, or until `until` holds for a status.
  Reply wait(const std::string& id, const AgentInfo* who = nullptr) { return wait_as(id, who, {}); }
  Reply wait(const std::string& id, const std::function<bool(const Reply&)>& until) {
    return wait_as(id, nullptr, until);
  }
  std::string started(const Reply& r) {
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.data.value("state", ""), "running") << r.text;
    return r.data.value("job_id", "");
  }

  AgentInfo me{"claude-code", "1.0", std::string(64, 'a')};
  agents::Jobs jobs;

 private:
  Reply wait_as(const std::string& id, const AgentInfo* who, const std::function<bool(const Reply&)>& until) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    for (;;) {
      std::uint64_t seen;
      {
        std::lock_guard lock(mutex);
        seen = wakes;
      }
      agents::tick_jobs(jobs, &editor, nullptr);
      Reply r = status(id, who);
      if (r.data.value("state", "") != "running" || (until && until(r))) return r;
      std::unique_lock lock(mutex);
      if (!woken.wait_until(lock, deadline, [&] { return wakes != seen; })) {
        ADD_FAILURE() << "the job sent nothing in time";
        return r;
      }
    }
  }
};

}  // namespace palvoro::test
