// The editor's narration speaking through the narration workers: lines
// handed over by any caller are spoken up to three at once on "narration-N"
// threads, a line the voice service refuses keeps its error while the others
// are spoken, and a second request while the first runs shares the workers.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <set>

#include "ai/src/elevenlabs/client.h"
#include "base/src/retire.h"
#include "base/testing/testing.h"
#include "editor/src/agent/job_entry.h"
#include "editor/src/agent/jobs_work.h"
#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/narration/tone_project.h"

namespace palvoro::agents {
namespace {

namespace fs = std::filesystem;

// The names of this process's threads that start with `prefix`.
std::set<std::string> threads_named(const std::string& prefix) {
  std::set<std::string> out;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.starts_with(prefix)) out.insert(name);
  }
  return out;
}

class SpeechWorkers : public test::ToneProject {
 protected:
  void SetUp() override {
    open_tone_project();
    if (HasFatalFailure()) return;
    // Each request waits until three are in the service at once (or a few
    // seconds pass), so the test sees how many the editor sends together.
    server.post(R"(/v1/text-to-speech/([^/]+)/with-timestamps)",
                [this](const httplib::Request& req, httplib::Response& res) {
                  {
                    std::unique_lock lock(held_mutex);
                    most = std::max(most, ++in_flight);
                    if (in_flight >= 3 && names.empty()) names = threads_named("narration-");
                    if (in_flight >= 3) full = true;
                    held.notify_all();
                    held.wait_for(lock, std::chrono::seconds(5), [&] { return full; });
                    --in_flight;
                  }
                  if (req.body.find("Refused") != std::string::npos) {
                    res.status = 500;
                    res.set_content(R"({"detail":"voice service down"})", "application/json");
                    return;
                  }
                  res.set_content(std::string(R"({"audio_base64":")") + std::string(3200, 'A') +
                                      R"(","alignment":{"characters":["H","i"],"character_start_times_seconds":[0,0.05],
                        "character_end_times_seconds":[0.05,0.1]}})",
                                  "application/json");
                });
    server.start();
    tasks().key_of = [](bool) { return std::optional<std::string>("el-key"); };
    tasks().voices = [this](bool, const std::string& key) {
      return std::make_shared<ElevenLabsClient>(key, server.url());
    };
  }
  EditorTasks& tasks() { return editor_tasks(jobs); }
  EditorState& state() { return *editor.project; }

  std::vector<LineToSpeak> lines_of(const std::vector<std::uint64_t>& ids) {
    std::vector<LineToSpeak> out;
    for (const NarrationClip& c : state().project.narration) {
      if (std::find(ids.begin(), ids.end(), c.id) == ids.end()) continue;
      out.push_back({c.id, c.text, "v1", "eleven_v4"});
      state().narration_speech[c.id] = std::nullopt;
    }
    return out;
  }
  // The per-frame upkeep until no line waits for its speech; each wait ends
  // on a wake-up of a worker.
  void pump_until_settled() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      std::uint64_t seen;
      {
        std::lock_guard lock(mutex);
        seen = wakes;
      }
      tasks().pump(&editor);
      if (tasks().speech.empty()) return;
      std::unique_lock lock(mutex);
      if (!woken.wait_until(lock, deadline, [&] { return wakes != seen; })) {
        ADD_FAILURE() << "the speech sent nothing in time";
        return;
      }
    }
  }

  Jobs jobs;
  test::FakeServer server;
  std::mutex held_mutex;
  std::condition_variable held;
  int in_flight = 0, most = 0;
  bool full = false;
  std::set<std::string> names;
};

TEST_F(SpeechWorkers, FiveLinesAreSpokenThreeAtATimeAndARefusedLineKeepsItsError) {
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 5; ++i) {
    const std::string text = i == 2 ? "Refused line." : "Line " + std::to_string(i) + ".";
    ids.push_back(edits::add_narration_line(state(), text, "v1", "eleven_v4", 300 + 900 * i));
  }
  ASSERT_TRUE(tasks().speak(state(), lines_of(ids), editor.wake));
  pump_until_settled();

  EXPECT_EQ(most, 3) << "three lines in the voice service at once, never more";
  EXPECT_EQ(names, (std::set<std::string>{"narration-1", "narration-2", "narration-3"}));
  EXPECT_EQ(server.count(), 5u) << "every line sent once";
  for (const NarrationClip& c : state().project.narration) {
    const bool refused = c.text == "Refused line.";
    EXPECT_EQ(c.current_audio() != nullptr, !refused) << c.text;
    auto status = state().narration_speech.find(c.id);
    if (refused) {
      ASSERT_NE(status, state().narration_speech.end());
      ASSERT_TRUE(status->second.has_value()) << "the failed line says why";
      EXPECT_FALSE(status->second->empty());
    } else {
      EXPECT_EQ(status, state().narration_speech.end()) << c.text;
    }
  }
  // A worker left idle ends on its own once its last answer is sent; the
  // retiring thread joins it.
  EXPECT_TRUE(test::eventually([] {
    retire::process().drain();
    return threads_named("narration-").empty();
  })) << "the workers ended and were joined";
}

TEST_F(SpeechWorkers, ASecondRequestWhileTheFirstRunsSharesTheWorkers) {
  std::vector<std::uint64_t> first, second;
  for (int i = 0; i < 2; ++i)
    first.push_back(edits::add_narration_line(state(), "First " + std::to_string(i) + ".", "v1", "eleven_v4", 300 + 500 * i));
  for (int i = 0; i < 3; ++i)
    second.push_back(edits::add_narration_line(state(), "Second " + std::to_string(i) + ".", "v1", "eleven_v4", 2000 + 500 * i));
  ASSERT_TRUE(tasks().speak(state(), lines_of(first), editor.wake));
  ASSERT_TRUE(tasks().speak(state(), lines_of(second), editor.wake));
  pump_until_settled();

  EXPECT_EQ(most, 3) << "the pane's and the agents' lines share three workers";
  EXPECT_EQ(server.count(), 5u);
  for (const NarrationClip& c : state().project.narration) EXPECT_NE(c.current_audio(), nullptr) << c.text;
  EXPECT_TRUE(state().narration_speech.empty());
}

}  // namespace
}  // namespace palvoro::agents
