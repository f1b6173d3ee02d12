// The running program under load, from outside, with palvoro-mcp clients:
// agents that edit while an export runs leave the window answering and each
// edit is one undo step; an agent that keeps every place busy does not keep
// another agent's calls out.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"
#include "app/src/settings/settings.h"
#include "app/tests/app/program_fixture.h"
#include "app/tests/support/mcp_process.h"
#include "base/testing/output_folders.h"
#include "app/tests/support/window_ping.h"
#include "base/testing/testing.h"
#include "compositor/testing/scene_recording.h"
#include "platform/testing/xvfb_server.h"
#include "project/src/document.h"
#include "recording-format/src/metadata.h"

#ifndef PALVORO_PROGRAM
#define PALVORO_PROGRAM ""
#endif

namespace palvoro::app::under_load {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using mcp_process::Mcp;

// Each agent's installation credential, as its setup gives it: one digit
// repeated.
std::string token(char digit) { return std::string(64, digit); }
AgentInfo agent_info(char digit) { return AgentInfo{"load-test", "1.0", token(digit)}; }

// The program's fixture (its X server, folders, start, and the report of a
// call that gets no answer), with several agents the person allowed before.
class UnderLoad : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fs::create_directories(videos());
    settings::Settings s = base_settings();
    s.output_dir = videos();
    // The person allowed these agents, and their window recordings, before.
    for (char d : {'1', '2', '3', '4', '5', '6'}) s.allowed_agents.push_back(*agent_info(d).installation_label());
    s.recording_agents = s.allowed_agents;
    write_settings(s);
    extra_env_.push_back("DISPLAY=" + x_->display());
  }
  void TearDown() override {
    agents_.clear();
    Program::TearDown();
  }
  fs::path videos() const { return dir() / "Videos"; }
  std::vector<std::string> env(std::vector<std::string> extra = {}) const {
    extra.insert(extra.begin(), extra_env_.begin(), extra_env_.end());
    return output_folders::program_environment(dir(), extra);
  }
  // Starts the program (by `command`, ending in the program, when given)
  // and waits for its window.
  void start_program(std::vector<std::string> command = {PALVORO_PROGRAM}) {
    app_ = mcp_process::spawn(command, env(), dir() / "stderr.txt");
    ASSERT_GT(app_, 0);
    running_.push_back(app_);
    eventually([&] { return fs::exists(dir() / "runtime" / "palvoro-instance"); }, 30s);
    ping_ = std::make_unique<window_ping::Pinger>(x_->display(), app_);
    ASSERT_TRUE(ping_->found()) << "no window of the program showed\n" << log();
  }
  // The program ended (by the test's signal): its status, once reaped.
  int reap_program() {
    int how = 0;
    EXPECT_EQ(::waitpid(app_, &how, 0), app_);
    std::erase(running_, app_);
    app_ = -1;
    return how;
  }
  // A new palvoro-mcp for the agent of credential digit `digit`.
  Mcp& agent(char digit) {
    auto mcp = std::make_unique<Mcp>(fs::path(PALVORO_PROGRAM).parent_path() / "palvoro-mcp",
                                     env({"PALVORO_AGENT_TOKEN=" + token(digit), "PALVORO_AGENT_NO_LAUNCH=1"}),
                                     dir() / "mcp-stderr.txt");
    EXPECT_TRUE(mcp->started());
    watch(*mcp);
    EXPECT_TRUE(mcp->initialize("load-test")) << output_folders::slurp(dir() / "mcp-stderr.txt");
    agents_.push_back(std::move(mcp));
    return *agents_.back();
  }
  // A project of its own recording (`seconds` long), in the recordings folder.
  fs::path make_project(const std::string& name, int seconds) {
    const fs::path project = videos() / (name + ".palvoro");
    EXPECT_TRUE(test::write_scene_recording(project / "recording", 640, 360, 30, 30 * seconds));
    EXPECT_TRUE(Project::save(Project::create(project / "recording", 1000.0 * seconds, {}), project));
    return project;
  }

  pid_t app_ = -1;
  std::unique_ptr<window_ping::Pinger> ping_;
  std::vector<std::unique_ptr<Mcp>> agents_;
};

// Three agents add slides while a fourth one's export runs: every edit is
// answered as one undo step, the export finishes, undo takes the edits back
// one at a time, and the window answered the window manager all along.
TEST_F(UnderLoad, EditsDuringAnExportEachLandAsOneStepAndTheWindowKeepsAnswering) {
  const fs::path project = make_project("Busy", 12);
  start_program();
  Mcp& exporter = agent('1');
  auto opened = exporter.call("open_project", {{"path", project.string()}});
  ASSERT_FALSE(opened.error) << opened.text << "\n" << log();
  auto started = exporter.call("export", {{"format", "mp4"}, {"wait", 0}});
  ASSERT_FALSE(started.error) << started.text;
  const std::string job = started.data.value("job_id", std::string());
  ASSERT_FALSE(job.empty()) << started.data.dump();
  ping_->reset();

  std::atomic<bool> exporting{true};
  std::atomic<int> done{0}, during{0};
  std::vector<std::string> failures;
  std::mutex failures_mutex;
  std::vector<std::thread> editors;
  for (char d : {'2', '3', '4'}) {
    Mcp& m = agent(d);
    editors.emplace_back([&, d, &m = m] {
      for (int i = 0; i < 4; ++i) {
        const bool while_exporting = exporting.load();
        auto r = m.call("edit", {{"ops", Json::array({{{"op", "add_slide"}, {"at", 1}, {"title", std::string("Slide ") + d}}})},
                                 {"label", std::string("slide ") + d + std::to_string(i)}});
        if (r.error || r.text.rfind("Done: 1 operation as one step", 0) != 0) {
          std::lock_guard lock(failures_mutex);
          failures.push_back(r.text);
        } else {
          done.fetch_add(1);
          if (while_exporting && exporting.load()) during.fetch_add(1);
        }
      }
    });
  }
  Mcp::Result status;
  for (int i = 0; i < 600; ++i) {
    status = exporter.call("job_status", {{"job_id", job}, {"wait", 1}});
    if (status.data.value("state", std::string()) != "running") break;
  }
  exporting.store(false);
  for (auto& t : editors) t.join();
  EXPECT_EQ(status.data.value("state", std::string()), "done") << status.text;
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(done.load(), 12);
  EXPECT_GT(during.load(), 0) << "the export ended before any edit landed";
  // The window answered throughout. How long it took is the benchmark's to
  // measure; a window held up behind the preview waited 7 s and more here,
  // far beyond this bound.
  EXPECT_GT(ping_->answered(), 10u);
  EXPECT_LT(ping_->longest(), 5s) << log();
  std::cout << "longest wait for the window: " << ping_->longest().count() << " ms\n";

  // Each edit is its own undo step.
  auto timeline = exporter.call("get_timeline", Json::object());
  const std::size_t slides = timeline.data.value("slides", Json::array()).size();
  EXPECT_GE(slides, 12u) << timeline.data.dump().substr(0, 2000);
  auto undone = exporter.call("undo", Json::object());
  ASSERT_FALSE(undone.error) << undone.text;
  auto after = exporter.call("get_timeline", Json::object());
  EXPECT_EQ(after.data.value("slides", Json::array()).size(), slides - 1) << undone.text;
}

// SIGTERM while an agent's export runs: the program stops the export and
// takes its partial file away, and the agent's next call for the job, with
// the program gone and again once it runs anew, says so rather than that no
// such job exists.
TEST_F(UnderLoad, AnExportCutOffBySigtermIsToldToItsAgentAtItsNextCall) {
  start_program();
  Mcp& a = agent('1');
  const fs::path project = make_project("Long", 60);
  ASSERT_FALSE(a.call("open_project", {{"path", project.string()}}).error);
  auto started = a.call("export", {{"format", "mp4"}, {"wait", 0}});
  ASSERT_FALSE(started.error) << started.text;
  const std::string job = started.data.value("job_id", std::string());
  ASSERT_FALSE(job.empty()) << started.data.dump();
  // The export has begun writing frames.
  Mcp::Result status;
  for (int i = 0; i < 300; ++i) {
    status = a.call("job_status", {{"job_id", job}, {"wait", 1}});
    if (status.data.value("state", std::string()) != "running" || status.data["progress"].is_number()) break;
  }
  ASSERT_EQ(status.data.value("state", std::string()), "running") << status.text;
  ASSERT_TRUE(status.data["progress"].is_number()) << status.data.dump();

  ASSERT_EQ(::kill(app_, SIGTERM), 0);
  const int how = reap_program();
  EXPECT_TRUE(WIFEXITED(how)) << "ended by signal " << (WIFSIGNALED(how) ? WTERMSIG(how) : 0) << "\n" << log();

  const std::string told =
      "Palvoro was closed while the export ran; the export was stopped and its partial file removed.";
  auto gone = a.call("job_status", {{"job_id", job}});
  EXPECT_TRUE(gone.error);
  EXPECT_EQ(gone.text, told);
  EXPECT_EQ(gone.code(), "app_closed") << gone.data.dump();
  EXPECT_EQ(gone.data.value("state", std::string()), "stopped");
  // Another agent's job of that name is none of this one's business.
  Mcp& other = agent('2');
  EXPECT_NE(other.call("job_status", {{"job_id", job}}).text, told);

  // The record is the user's alone, and no partial export is left.
  std::vector<fs::path> records;
  for (const auto& e : fs::directory_iterator(dir() / "runtime"))
    if (e.path().filename().string().ends_with("-ended-jobs.json")) records.push_back(e.path());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(fs::status(records[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  for (const auto& e : fs::recursive_directory_iterator(videos()))
    EXPECT_EQ(e.path().filename().string().find(".partial"), std::string::npos) << e.path();

  // Started again, the program knows no such job; the agent still hears
  // what became of it, and cancel_job says the same.
  start_program();
  auto again = a.call("job_status", {{"job_id", job}});
  EXPECT_EQ(again.text, told);
  EXPECT_EQ(again.code(), "app_closed");
  EXPECT_EQ(a.call("cancel_job", {{"job_id", job}}).text, told);
}

// Two takes of a window in a row, each stopped while the one before is open
// in the editor: each finishes into a project and opens while the window
// goes on answering the window manager. The longest wait from Stop until
// three seconds after the take opened is printed for the record; the figure
// for longer takes with the microphone comes from
// PALVORO_FINISH_SECONDS=<seconds> and PALVORO_FINISH_MIC=1 (a PulseAudio
// server running).
TEST_F(UnderLoad, ATakesFinishLeavesTheWindowAnswering) {
  if (std::system("command -v xlogo >/dev/null") != 0) GTEST_SKIP() << "xlogo is not installed (scripts/deps installs it)";
  if (std::getenv("PALVORO_FINISH_MIC")) {
    auto s = settings::Settings::defaults();
    s.onboarded = true;
    s.output_dir = videos();
    s.capture_microphone = true;
    s.capture_system_audio = false;
    s.countdown = false;
    s.allowed_agents = {*agent_info('1').installation_label()};
    s.recording_agents = s.allowed_agents;
    test::write_text(dir() / "data" / "Palvoro" / "settings.json", *s.serialize());
  }
  const pid_t logo = mcp_process::spawn({"/usr/bin/xlogo", "-geometry", "640x400+200+150"}, env(), dir() / "xlogo.txt");
  ASSERT_GT(logo, 0);
  start_program();
  Mcp& m = agent('1');
  std::string targets;
  ASSERT_TRUE(test::eventually([&] {
    auto listed = m.call("list_targets", Json::object());
    targets = listed.text + listed.data.dump();
    return targets.find("xlogo") != std::string::npos;
  })) << targets << "\n" << log();
  const int seconds = std::getenv("PALVORO_FINISH_SECONDS") ? std::atoi(std::getenv("PALVORO_FINISH_SECONDS")) : 4;
  for (int take = 0; take < 2; ++take) {
    auto started = m.call("record_start", {{"window", "xlogo"}, {"countdown", 1}});
    ASSERT_FALSE(started.error) << started.text << "\n" << log();
    ping_->reset();
    (void)m.call("wait", {{"seconds", seconds}});
    // The anchor: the longest wait while the take recorded.
    const auto while_recording = ping_->longest();
    ping_->reset();
    const auto stop_at = std::chrono::steady_clock::now();
    auto stopped = m.call("record_stop", Json::object());
    const auto answered_after = std::chrono::steady_clock::now() - stop_at;
    ASSERT_FALSE(stopped.error) << stopped.text << "\n" << log();
    std::this_thread::sleep_for(3s);
    EXPECT_GT(ping_->answered(), 3u) << log();
    std::cout << "take " << take + 1 << " of " << seconds << " s: stop answered after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(answered_after).count()
              << " ms, longest wait for the window " << ping_->longest().count() << " ms (while recording "
              << while_recording.count() << " ms)\n"
              << stopped.text << "\n";
  }
  ::kill(logo, SIGKILL);
  ::waitpid(logo, nullptr, 0);
}

// One agent keeps sixteen calls in flight all the time, each holding its
// place for a second; another agent's calls, one at a time, are each
// answered in its turn, none refused as busy.
TEST_F(UnderLoad, AnAgentThatKeepsSixteenCallsInFlightDoesNotKeepAnotherOut) {
  start_program();
  Mcp& greedy = agent('5');
  Mcp& polite = agent('6');
  std::atomic<bool> stop{false};
  std::atomic<int> greedy_answers{0};
  std::thread flood([&] {
    for (int i = 0; i < 16; ++i) greedy.send_call("wait", {{"seconds", 1}});
    while (!stop.load()) {
      Json answer = greedy.next_answer(2s);
      if (answer.is_null()) continue;
      greedy_answers.fetch_add(1);
      greedy.send_call("wait", {{"seconds", 1}});
    }
  });
  // The flood holds every place before the polite agent asks.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (greedy_answers.load() < 16 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  std::vector<std::string> answers;
  for (int i = 0; i < 6; ++i) {
    auto r = polite.call("status", Json::object(), 60s);
    answers.push_back(r.error ? r.code() + ": " + r.text : "ok");
  }
  stop.store(true);
  flood.join();
  EXPECT_GE(greedy_answers.load(), 16);
  for (const std::string& a : answers) EXPECT_EQ(a, "ok");
}

// A call the program never answers fails the case at once, with the
// program's threads and log, as every program test reports it.
TEST_F(UnderLoad, ACallThatGetsNoAnswerIsReportedWithTheProgramsThreadsAndLog) {
  start_program();
  Mcp& a = agent('1');
  ASSERT_FALSE(a.call("status", Json::object()).error);
  ASSERT_EQ(::kill(app_, SIGSTOP), 0);
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    EXPECT_TRUE(a.call("status", Json::object(), 2s).error);
  }
  ASSERT_EQ(failures.size(), 1);
  const std::string said = failures.GetTestPartResult(0).message();
  EXPECT_NE(said.find("no answer to \"status\" within 2 s\n"), std::string::npos) << said;
  EXPECT_NE(said.find("Threads of " + std::to_string(app_)), std::string::npos) << said;
  EXPECT_NE(said.find("The program's log:\n"), std::string::npos) << said;
  // Ended then (SIGKILL ends a stopped process too).
  EXPECT_TRUE(WIFSIGNALED(reap_program()));
}

// The recordings folder on a filesystem of its own, made for the test in a
// mount namespace of the program's own: a tmpfs whose size the test shrinks
// while a take runs, so that the disk first runs low and then fills.
class FullDisk : public UnderLoad {
 protected:
  void SetUp() override {
    UnderLoad::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"unshare", "nsenter", "mount", "xlogo"})
      if (std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) != 0)
        GTEST_SKIP() << tool << " is not installed";
    // Root makes the mount in a namespace of the program's own; anyone else
    // needs a user namespace of their own for it.
    if (std::system(::geteuid() == 0 ? "unshare -m true 2>/dev/null" : "unshare -rm true 2>/dev/null") != 0)
      GTEST_SKIP() << "this machine makes no private mount for the test";
  }
  void start_program_on_small_disk() {
    const std::string script =
        "mount -t tmpfs -o size=2200m,mode=0700 palvoro-test \"$1\" && shift && exec \"$@\"";
    start_program({"/usr/bin/unshare", ::geteuid() == 0 ? "-m" : "-rm", "--propagation", "private", "/bin/sh", "-c",
                   script, "sh", videos().string(), PALVORO_PROGRAM});
  }
  // The recordings folder as the program sees it.
  fs::path seen(const fs::path& path) const { return fs::path("/proc") / std::to_string(app_) / "root" / path.relative_path(); }
  std::uint64_t used() const {
    std::uint64_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(seen(videos()), ec))
      if (e.is_regular_file(ec)) n += (e.file_size(ec) + 4095) / 4096 * 4096;
    return n;
  }
  // Leaves `room` bytes free on the recordings disk.
  // Leaves about `room` bytes free on the recordings disk (the files grow
  // meanwhile: a size below what they hold is refused, and a page more is
  // tried).
  void leave_free(std::uint64_t room) {
    std::string command;
    for (std::uint64_t extra = 0; extra < 64 * 4096; extra += 4096) {
      const std::uint64_t size = (used() + room + 4095) / 4096 * 4096 + extra;
      command = std::string("nsenter -t ") + std::to_string(app_) + (::geteuid() == 0 ? "" : " -U") +
                " -m mount -o remount,size=" + std::to_string(size) + " '" + videos().string() + "' 2>/dev/null";
      if (std::system(command.c_str()) == 0) return;
    }
    FAIL() << "the recordings disk could not be shrunk: " << command;
  }
  void picture(const std::string& name) {
    const char* folder = std::getenv("PALVORO_TEST_PICTURES");
    const fs::path out = fs::path(folder && *folder ? folder : dir().c_str()) / (name + ".png");
    const fs::path xwd = dir() / (name + ".xwd");
    (void)x_->run({"xwd", "-root", "-silent", "-out", xwd.string()});
    (void)x_->run({"ffmpeg", "-v", "error", "-y", "-i", xwd.string(), out.string()});
  }
};

// An agent records a window; the disk runs low (the warning under 1 GB) and
// then fills between two looks of the watch. The take stops, the agent and
// the person are told in words that the disk is full, that what was
// recorded is kept and that space must be freed, and the recording is on
// the disk.
TEST_F(FullDisk, ADiskThatFillsMidTakeStopsItKeepsWhatWasRecordedAndSaysSo) {
  const pid_t logo = mcp_process::spawn({"/usr/bin/xlogo", "-geometry", "400x300+300+200"}, env(), dir() / "xlogo.txt");
  ASSERT_GT(logo, 0);
  struct Kill {
    pid_t pid;
    ~Kill() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } kill_logo{logo};
  start_program_on_small_disk();
  Mcp& mcp = agent('1');
  std::string targets;
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (targets.find("xlogo") == std::string::npos && std::chrono::steady_clock::now() < end) {
    auto listed = mcp.call("list_targets", Json::object());
    targets = listed.text + listed.data.dump();
    std::transform(targets.begin(), targets.end(), targets.begin(), [](unsigned char c) { return std::tolower(c); });
  }
  auto started = mcp.call("record_start", {{"window", "xlogo"}, {"countdown", 1}});
  ASSERT_FALSE(started.error) << started.text << "\n" << log();
  (void)mcp.call("wait", {{"seconds", 2}});

  // Under 1 GB free: the person is warned while the take goes on.
  leave_free(900'000'000);
  (void)mcp.call("wait", {{"seconds", 3}});
  picture("disk-low-warning");
  EXPECT_NE(log().find("The disk is almost full ("), std::string::npos) << log();

  // Then the disk fills at once, and the take stops by itself.
  leave_free(0);
  std::string state = "recording";
  for (int i = 0; i < 60 && state == "recording"; ++i) {
    (void)mcp.call("wait", {{"seconds", 0.5}});
    state = mcp.call("status", Json::object()).data["record"].value("state", std::string());
  }
  EXPECT_NE(state, "recording") << log();
  auto stopped = mcp.call("record_stop", Json::object(), 60s);
  picture("disk-full-message");
  const std::string said = stopped.text;
  EXPECT_NE(said.find("the disk is full"), std::string::npos) << said << "\n" << log();
  EXPECT_NE(said.find("Everything up to here is saved"), std::string::npos) << said;
  EXPECT_NE(said.find("Free up space"), std::string::npos) << said;
  EXPECT_EQ(said.find("thrown away"), std::string::npos) << said;
  EXPECT_EQ(said.find("os error"), std::string::npos) << said;
  // What was recorded is on the disk.
  std::size_t segments = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(seen(videos()), ec))
    if (e.path().extension() == ".m4s" && e.file_size(ec) > 0) ++segments;
  EXPECT_GT(segments, 0u) << log();
}

// With 2 GB or less free an agent's record_start is refused with the reason
// the person's launcher shows, not a bare "couldn't start".
TEST_F(FullDisk, ARecordStartOnALowDiskTellsTheAgentWhy) {
  const pid_t logo = mcp_process::spawn({"/usr/bin/xlogo", "-geometry", "400x300+300+200"}, env(), dir() / "xlogo.txt");
  ASSERT_GT(logo, 0);
  struct Kill {
    pid_t pid;
    ~Kill() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } kill_logo{logo};
  start_program_on_small_disk();
  leave_free(1'500'000'000);
  Mcp& mcp = agent('1');
  std::string targets;
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (targets.find("xlogo") == std::string::npos && std::chrono::steady_clock::now() < end) {
    auto listed = mcp.call("list_targets", Json::object());
    targets = listed.text + listed.data.dump();
    std::transform(targets.begin(), targets.end(), targets.begin(), [](unsigned char c) { return std::tolower(c); });
  }
  auto started = mcp.call("record_start", {{"window", "xlogo"}, {"countdown", 1}});
  ASSERT_TRUE(started.error) << started.text;
  EXPECT_EQ(started.code(), "record_failed") << started.text;
  EXPECT_EQ(started.text.rfind("Only 1.", 0), 0u) << started.text;
  EXPECT_NE(started.text.find(" GB is free on the recordings disk; free up space"), std::string::npos) << started.text;
  EXPECT_EQ(mcp.call("status", Json::object()).data["record"].value("state", std::string()), "idle");
  // A whole screen is asked about every time: on this disk the person is
  // not asked, and the agent hears why at once.
  auto screen = mcp.call("record_start", {{"display", "main"}, {"countdown", 1}}, 20s);
  EXPECT_EQ(screen.code(), "record_failed") << screen.text;
  EXPECT_EQ(screen.text.rfind("Only 1.", 0), 0u) << screen.text;
}

// A take cut short by a crash, found at the next start on a disk still
// full: the person is told in plain words first, the paths after.
TEST_F(FullDisk, ATakeThatCannotBeRecoveredOnAFullDiskIsToldInPlainWords) {
  const fs::path kept = dir() / "kept" / "Recording cut short";
  ASSERT_TRUE(test::write_scene_recording(kept, 320, 180, 30, 30));
  auto meta = Metadata::read(kept);
  ASSERT_TRUE(meta) << meta.error().to_string();
  for (Session& session : meta->sessions) {
    session.finalized = false;
    session.end_process_ms.reset();
    session.end_unix_ms.reset();
  }
  ASSERT_TRUE(meta->write(kept));
  // The recordings disk holds the take and nothing else fits on it.
  const std::string script =
      "mount -t tmpfs -o size=64m,mode=0700 palvoro-test \"$1\" && cp -a \"$2\" \"$1\"/ && "
      "{ dd if=/dev/zero of=\"$1/filler\" bs=1M 2>/dev/null; true; } && shift 2 && exec \"$@\"";
  start_program({"/usr/bin/unshare", ::geteuid() == 0 ? "-m" : "-rm", "--propagation", "private", "/bin/sh", "-c",
                 script, "sh", videos().string(), kept.string(), PALVORO_PROGRAM});
  const std::string said = log();
  const std::string plain = "\u201cRecording cut short\u201d wasn\u2019t recovered because the disk is full.";
  EXPECT_NE(said.find("app: " + plain), std::string::npos) << said;
  EXPECT_NE(said.find("free up space, then start Palvoro again to recover it. (Details: updating "),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("Could not recover"), std::string::npos) << said;
}

// An agent saves a take never saved as a project onto a full disk: it hears
// that space must be freed and nothing of the failed save is left there, so
// once space is freed the same call saves the project.
TEST_F(FullDisk, ASaveAsOnAFullDiskLeavesNothingAndSucceedsOnceThereIsSpace) {
  const fs::path take = dir() / "takes" / "Take";
  ASSERT_TRUE(test::write_scene_recording(take, 320, 180, 30, 30));
  // The recordings disk has room for nothing.
  const std::string script =
      "mount -t tmpfs -o size=16m,mode=0700 palvoro-test \"$1\" && "
      "{ dd if=/dev/zero of=\"$1/filler\" bs=64k 2>/dev/null; true; } && shift && exec \"$@\"";
  start_program({"/usr/bin/unshare", ::geteuid() == 0 ? "-m" : "-rm", "--propagation", "private", "/bin/sh", "-c",
                 script, "sh", videos().string(), PALVORO_PROGRAM});
  Mcp& mcp = agent('1');
  auto opened = mcp.call("open_project", {{"path", take.string()}}, 30s);
  ASSERT_FALSE(opened.error) << opened.text << "\n" << log();
  const fs::path kept = videos() / "Kept.palvoro";

  auto full = mcp.call("save_project", {{"path", kept.string()}}, 30s);
  EXPECT_TRUE(full.error) << full.text;
  EXPECT_EQ(full.code(), "save_failed") << full.text;
  EXPECT_NE(full.text.find("Free up some space, then try again."), std::string::npos) << full.text;
  EXPECT_FALSE(fs::exists(seen(kept))) << "the failed save left its folder behind";

  const std::string free_up = std::string("nsenter -t ") + std::to_string(app_) +
                              (::geteuid() == 0 ? "" : " -U") + " -m rm '" + (videos() / "filler").string() + "'";
  ASSERT_EQ(std::system(free_up.c_str()), 0) << free_up;
  auto saved = mcp.call("save_project", {{"path", kept.string()}}, 30s);
  ASSERT_FALSE(saved.error) << saved.text << "\n" << log();
  EXPECT_EQ(saved.text.rfind("Saved as " + kept.string(), 0), 0u) << saved.text;
  EXPECT_TRUE(fs::exists(seen(kept / "project.json")));
  EXPECT_FALSE(fs::exists(take / "project.json")) << "the recording was changed";
}

}  // namespace
}  // namespace palvoro::app::under_load
