// A project's life in the running program, from outside: an agent records
// takes through palvoro-mcp and keeps them closed or opens them, moves its
// own takes to the Trash (the open one too), renames a project whose
// recording moves with it, and hears what is wrong with a folder that does
// not open; a person moves the open project to the Trash
// from its title bar; links the program does not carry out are answered;
// a take cut short by a crash is told on the first projects screen.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"
#include "app/src/settings/settings.h"
#include "app/tests/app/program_fixture.h"
#include "app/tests/support/close_request.h"
#include "app/tests/support/mcp_process.h"
#include "app/tests/support/window_ping.h"
#include "base/testing/output_folders.h"
#include "base/testing/testing.h"
#include "compositor/testing/scene_fixture.h"
#include "compositor/testing/scene_recording.h"
#include "platform/testing/accessibility_bus.h"
#include "platform/testing/gtk_form.h"
#include "platform/testing/xvfb_server.h"
#include "project/src/document.h"

namespace palvoro::app::project_life {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using mcp_process::Mcp;
using mcp_process::spawn;

// The close requests other programs send.
constexpr close_request::Way kCloseRequests[] = {close_request::Way::DeleteStampedZero,
                                                  close_request::Way::DeleteWithServerTime,
                                                  close_request::Way::NetCloseToRoot};

// The agent's installation credential, as its setup gives it.
constexpr const char* kToken = "5a1d0c9e3b7f4a2e8d6c1b0a9f8e7d6c5b4a3f2e1d0c9b8a7f6e5d4c3b2a1f0e";
constexpr const char* kClient = "life-test";

// One record of the program's accessibility log: role, label, value, box.
struct Shown {
  std::string role, label, value;
  int x = 0, y = 0, w = 0, h = 0;
};

std::vector<Shown> shown_in(const fs::path& log) {
  std::vector<Shown> out;
  std::istringstream in(output_folders::slurp(log));
  for (std::string line; std::getline(in, line);) {
    std::istringstream cols(line);
    Shown s;
    std::string rect;
    if (!std::getline(cols, s.role, '\t') || !std::getline(cols, s.label, '\t') || !std::getline(cols, s.value, '\t') ||
        !std::getline(cols, rect))
      continue;
    std::istringstream r(rect);
    r >> s.x >> s.y >> s.w >> s.h;
    out.push_back(s);
  }
  return out;
}

std::optional<Shown> find_shown(const fs::path& log, const std::string& role, const std::string& label) {
  std::optional<Shown> last;
  for (const Shown& s : shown_in(log))
    if (s.role == role && s.label == label) last = s;
  return last;
}

bool says(const fs::path& log, const std::string& part) {
  for (const Shown& s : shown_in(log))
    if (s.label.find(part) != std::string::npos || s.value.find(part) != std::string::npos) return true;
  return false;
}

// The program's fixture (its X server, folders and start), with an agent the
// person allowed before and the accessibility records written to a file.
class ProjectLife : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    if (IsSkipped()) return;
    fs::create_directories(videos());
    extra_env_.push_back("DISPLAY=" + x_->display());
    extra_env_.push_back("PALVORO_ACCESS_LOG=" + access().string());
    write_settings(base_settings());
  }
  static std::string agent_label() {
    AgentInfo info{kClient, "1.0", kToken};
    return info.installation_label().value_or(std::string());
  }
  settings::Settings base_settings() const {
    settings::Settings s = settings::Settings::defaults();
    s.onboarded = true;
    s.output_dir = videos();
    s.capture_microphone = false;
    s.capture_system_audio = false;
    s.countdown = false;
    // The person allowed this agent, and its window recordings, before.
    s.allowed_agents = {agent_label()};
    s.recording_agents = {agent_label()};
    return s;
  }
  fs::path videos() const { return dir() / "Videos"; }
  fs::path access() const { return dir() / "access.txt"; }
  fs::path trash_files() const { return dir() / "share" / "Trash" / "files"; }
  bool ready() { return fs::exists(dir() / "runtime" / "palvoro-instance") && !windows(true).empty(); }
  // Starts the program and waits for its window.
  pid_t start_ready(std::vector<std::string> args = {}) {
    const pid_t app = start(std::move(args));
    EXPECT_TRUE(eventually([&] { return ready(); }, 30s)) << log();
    return app;
  }
  void quit(pid_t app) {
    ::kill(app, SIGTERM);
    EXPECT_EQ(wait_exit(app, 30s), 0) << log();
  }
  // Opens `project` with each write of its files held for a minute, as a
  // slow disk would take them.
  pid_t open_with_writes_held(const fs::path& project) {
    extra_env_.push_back("PALVORO_TEST_HELD_STEPS=project-save");
    return start_ready({project.string()});
  }
  // How many writes of the project's files were held so far.
  std::size_t held_writes() {
    const std::string said = log();
    std::size_t holds = 0;
    for (auto at = said.find("holding a step of project-save"); at != std::string::npos;
         at = said.find("holding a step of project-save", at + 1))
      ++holds;
    return holds;
  }
  // How many reads of a project to open were held so far, and how many of
  // them went on.
  std::size_t held_opens() { return times_said("test hook: holding a step of project-open\n"); }
  std::size_t opens_gone_on() { return times_said("the held step of project-open goes on"); }
  std::size_t times_said(const std::string& line) {
    const std::string said = log();
    std::size_t n = 0;
    for (auto at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++n;
    return n;
  }
  std::size_t markers_in(const fs::path& project) {
    auto saved = Project::load(project);
    return saved ? saved->markers.size() : std::size_t(0);
  }
  // Alpha open in the program, Beta beside it, with autosave off and each
  // project write held for `held_ms` (a slow disk).
  pid_t start_with_saves_held(const fs::path& alpha, int held_ms) {
    (void)make_project("Beta");
    test::write_text(data() / "editor-preferences.json", "{\"autosave\": false}");
    extra_env_.push_back("PALVORO_TEST_HELD_STEPS=project-save:" + std::to_string(held_ms));
    return start_ready({alpha.string()});
  }
  // The window went on answering its pings, none of them held long.
  void answered_throughout(window_ping::Pinger& ping) {
    ASSERT_TRUE(eventually([&] { return ping.answered() > 3; }, 30s));
    EXPECT_LT(ping.longest(), 5s);
  }
  // The program's window is found and answers its pings; their times are
  // counted from here on.
  void answering(window_ping::Pinger& ping) {
    ASSERT_TRUE(ping.found());
    ASSERT_TRUE(eventually([&] { return ping.answered() > 3; }, 30s));
    ping.reset();
  }
  // With autosave off, adds a marker to the open project in `window`, saves
  // it with Ctrl+S (its write held), then opens Beta from the projects
  // screen leaving the project without saving again: the project is closed
  // while its write is still held.
  void close_while_its_save_is_held(const std::string& window) {
    ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
    ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "m"}));
    ASSERT_TRUE(eventually([&] { return says(access(), "Undo Add marker"); })) << output_folders::slurp(access());
    ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "ctrl+s"}));
    ASSERT_TRUE(eventually([&] { return held_writes() == 1; }, 30s)) << log();
    auto projects = seen("button", "Projects", 30s);
    ASSERT_TRUE(projects);
    click_at(window, *projects);
    auto card = seen("button", "Beta");
    ASSERT_TRUE(card);
    click_at(window, *card);
    ASSERT_TRUE(seen("dialog", "Save changes to \u201c" "Alpha\u201d?"));
    const std::optional<Shown> dont_save = settled_button("Don\u2019t save");
    ASSERT_TRUE(dont_save) << output_folders::slurp(access());
    click_at(window, *dont_save);
    ASSERT_TRUE(eventually([&] { return placed_named("Beta \u2014 Palvoro").has_value(); })) << log();
    EXPECT_EQ(held_writes(), 1u) << log();
  }
  // Adds a marker with m in `window`, then waits until the autosave's write
  // of it is held.
  void mark_until_its_write_is_held(const std::string& window) {
    ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
    ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "m"}));
    ASSERT_TRUE(eventually(
        [&] { return log().find("test hook: holding a step of project-save\n") != std::string::npos; }, 30s))
        << log();
  }
  // A one-second project of its own recording, in the recordings folder.
  fs::path make_project(const std::string& name) {
    const fs::path project = videos() / (name + ".palvoro");
    EXPECT_TRUE(test::write_scene_recording(project / "recording", 320, 180, 30, 30));
    EXPECT_TRUE(Project::save(Project::create(project / "recording", 1000, {}), project));
    return project;
  }
  // Where a window of that exact name lies on the screen; none while none shows.
  struct Placed {
    int x = 0, y = 0, width = 0, height = 0;
  };
  std::optional<Placed> placed_named(const std::string& name) {
    const fs::path out = dir() / "xwininfo.txt";
    std::error_code ec;
    fs::remove(out, ec);
    (void)x_->run({"sh", "-c", "xwininfo -name '" + name + "' > '" + out.string() + "' 2>/dev/null; true"});
    std::istringstream in(output_folders::slurp(out));
    Placed p;
    bool found = false;
    for (std::string line; std::getline(in, line);) {
      const auto value = [&] { return std::stoi(line.substr(line.find(':') + 1)); };
      if (line.find("Absolute upper-left X:") != std::string::npos) p.x = value(), found = true;
      if (line.find("Absolute upper-left Y:") != std::string::npos) p.y = value();
      if (line.find("Width:") != std::string::npos) p.width = value();
      if (line.find("Height:") != std::string::npos) p.height = value();
      if (line.find("Map State: IsUnMapped") != std::string::npos) found = false;
    }
    if (!found || p.width <= 0) return std::nullopt;
    return p;
  }
  void click_at(const std::string& window, const Shown& s) {
    ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(s.x + s.w / 2),
                         std::to_string(s.y + s.h / 2), "click", "1"}));
  }
  // Presses the title bar's Trash button and, once the sheet asking about
  // `name` has settled, its Move to Trash.
  void confirm_trash_in_title_bar(const std::string& window, const std::string& name) {
    std::optional<Shown> trash;
    ASSERT_TRUE(eventually(
        [&] { return (trash = find_shown(access(), "button", "Move project to Trash\u2026")).has_value(); }, 30s))
        << output_folders::slurp(access());
    click_at(window, *trash);
    std::optional<Shown> move;
    ASSERT_TRUE(eventually([&] {
      return find_shown(access(), "dialog", "Move \u201c" + name + "\u201d to the Trash?") &&
             (move = find_shown(access(), "button", "Move to Trash"));
    })) << output_folders::slurp(access());
    picture("title-bar-trash-sheet");
    // The sheet settles in the middle of the window before its button is
    // pressed: the button stands where the frame before drew it.
    std::optional<Shown> before;
    ASSERT_TRUE(eventually([&] {
      std::optional<Shown> now = find_shown(access(), "button", "Move to Trash");
      const bool still = now && before && now->x == before->x && now->y == before->y;
      before = now;
      return still;
    }));
    click_at(window, *before);
  }
  std::unique_ptr<Mcp> agent(const std::string& token = kToken, const std::string& client = kClient) {
    std::vector<std::string> extra = extra_env_;
    extra.push_back("PALVORO_AGENT_TOKEN=" + token);
    extra.push_back("PALVORO_AGENT_NO_LAUNCH=1");
    auto mcp = std::make_unique<Mcp>(fs::path(PALVORO_PROGRAM).parent_path() / "palvoro-mcp",
                                     output_folders::program_environment(dir(), extra), dir() / "mcp-stderr.txt");
    EXPECT_TRUE(mcp->started());
    watch(*mcp);
    EXPECT_TRUE(mcp->initialize(client)) << output_folders::slurp(dir() / "mcp-stderr.txt");
    return mcp;
  }

  // What the accessibility log shows with that role and label, once it
  // shows; none (and a failure) when it does not.
  std::optional<Shown> seen(const std::string& role, const std::string& label, std::chrono::seconds limit = 20s) {
    std::optional<Shown> s;
    EXPECT_TRUE(eventually([&] { return (s = find_shown(access(), role, label)).has_value(); }, limit))
        << role << " \u201c" << label << "\u201d is not shown\n"
        << output_folders::slurp(access());
    return s;
  }
  // A button as it stands once it has stopped moving (a sheet slides in);
  // none when it never settles.
  std::optional<Shown> settled_button(const std::string& label) {
    std::optional<Shown> now, before;
    const bool still = eventually([&] {
      now = find_shown(access(), "button", label);
      const bool same = now && before && now->x == before->x && now->y == before->y;
      before = now;
      return same;
    });
    return still ? now : std::nullopt;
  }
  // xlogo's window on the desktop, beside the program; false (the test
  // skipped) when a tool is missing.
  bool show_xlogo() {
    for (const char* tool : {"xdotool", "xlogo"})
      if (std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) != 0) return false;
    const pid_t logo = spawn({"/usr/bin/xlogo", "-geometry", "400x300+300+200"}, env(), dir() / "xlogo.txt");
    EXPECT_GT(logo, 0);
    running_.push_back(logo);
    return logo > 0;
  }
  // Waits until the agent's list_targets names xlogo's window.
  void wait_for_xlogo(Mcp& mcp) {
    std::string targets;
    ASSERT_TRUE(eventually([&] {
      auto listed = mcp.call("list_targets", Json::object());
      targets = listed.text + listed.data.dump();
      for (char& c : targets) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return targets.find("xlogo") != std::string::npos;
    })) << targets << "\n" << log();
  }

  // The agent's messages read until the call `id` answers or a progress
  // line for `token` comes, at most `limit`: what the progress said (empty
  // when none came) and the answer (null when none came).
  std::pair<std::string, Json> progress_or_answer(Mcp& mcp, int id, const std::string& token,
                                                  std::chrono::seconds limit) {
    std::string heard;
    Json answer;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (heard.empty() && answer.is_null() && std::chrono::steady_clock::now() < end) {
      Json m = mcp.next_message(1s);
      if (m.is_object() && m.value("method", "") == "notifications/progress" && m["params"]["progressToken"] == token)
        heard = m["params"].value("message", "");
      else if (m.is_object() && m.contains("id") && m["id"] == id)
        answer = m;
    }
    return {heard, answer};
  }

  // With xlogo showing and the program started: a new agent whose
  // record_start of xlogo's window has begun.
  void start_xlogo_take(std::unique_ptr<Mcp>& mcp) {
    mcp = agent();
    ASSERT_TRUE(mcp);
    wait_for_xlogo(*mcp);
    if (HasFatalFailure()) return;
    auto started = mcp->call("record_start", {{"window", "xlogo"}, {"countdown", 1}});
    ASSERT_FALSE(started.error) << started.text << "\n" << log();
  }
};

// An agent records a window twice: the first take asked to stay closed is
// kept and not opened, and the answer says so alone; the second opens and its
// answer counts the take's clicks. Right after its record_stop the open take
// goes to the Trash through "open", closing first, and the projects screen
// says so; after open_project of another project the closed take goes to the
// Trash at once.
TEST_F(ProjectLife, AnAgentKeepsATakeClosedAndMovesItsOwnTakesToTheTrashOpenOrNot) {
  const fs::path alpha = make_project("Alpha");
  if (!show_xlogo()) GTEST_SKIP() << "xdotool or xlogo is not installed (scripts/deps installs them)";
  const pid_t app = start_ready();
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  wait_for_xlogo(*mcp);
  if (HasFatalFailure()) return;
  // xlogo names its window and no application.
  const Json window = "xlogo";

  // 1. Kept closed, asked for on record_start and on record_stop.
  std::vector<fs::path> closed_takes;
  for (const bool on_start : {true, false}) {
    Json start_args = {{"window", window}, {"countdown", 1}};
    Json stop_args = Json::object();
    (on_start ? start_args : stop_args)["open"] = false;
    auto started = mcp->call("record_start", start_args);
    ASSERT_FALSE(started.error) << started.text;
    (void)mcp->call("wait", {{"seconds", 1}});
    auto stopped = mcp->call("record_stop", stop_args);
    ASSERT_FALSE(stopped.error) << stopped.text;
    EXPECT_EQ(stopped.text.rfind("Recorded \u201c", 0), 0u) << stopped.text;
    EXPECT_NE(stopped.text.find("open_project opens it."), std::string::npos) << stopped.text;
    EXPECT_EQ(stopped.text.find("open in the editor"), std::string::npos) << stopped.text;
    EXPECT_EQ(stopped.data.value("open", true), false) << stopped.data.dump();
    EXPECT_TRUE(stopped.data["project"].is_null()) << stopped.data.dump();
    closed_takes.push_back(stopped.data.value("path", std::string()));
    ASSERT_TRUE(fs::exists(closed_takes.back() / "project.json")) << stopped.data.dump();
    auto status = mcp->call("status", Json::object());
    EXPECT_TRUE(status.data.contains("project") && status.data["project"].is_null())
        << "something is open: " << status.data.dump();
  }
  const fs::path closed_take = closed_takes.front();

  // 2. Opened, with three clicks in it.
  auto started = mcp->call("record_start", {{"window", window}, {"countdown", 1}});
  ASSERT_FALSE(started.error) << started.text;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(x_->run({"xdotool", "mousemove", std::to_string(400 + 40 * i), "350", "click", "1"}));
    (void)mcp->call("wait", {{"seconds", 0.4}});
  }
  (void)mcp->call("wait", {{"seconds", 0.5}});
  auto stopped = mcp->call("record_stop", Json::object());
  ASSERT_FALSE(stopped.error) << stopped.text;
  EXPECT_NE(stopped.text.find(", 3 clicks). It's open in the editor"), std::string::npos) << stopped.text;
  EXPECT_EQ(stopped.data.value("open", false), true) << stopped.data.dump();
  const fs::path open_take = stopped.data.value("path", std::string());
  ASSERT_TRUE(fs::exists(open_take / "project.json"));

  // 3. The open take goes through "open" right after record_stop: the
  // editor closes, the projects screen shows, and it tells the person what
  // the agent did.
  auto gone = mcp->call("delete_project", {{"path", "open"}});
  ASSERT_FALSE(gone.error) << gone.text << "\n" << log();
  EXPECT_EQ(gone.text.rfind("Moved \u201c" + open_take.stem().string() + "\u201d to the Trash", 0), 0u) << gone.text;
  EXPECT_FALSE(fs::exists(open_take));
  EXPECT_TRUE(fs::exists(trash_files() / open_take.filename() / "project.json"));
  // Its recording went along, inside it.
  EXPECT_EQ(gone.data["recording_trashed"], Json(true)) << gone.data.dump();
  EXPECT_EQ(mcp->call("delete_project", {{"path", "open"}}).code(), "no_project");
  EXPECT_TRUE(eventually([&] { return placed_named("Projects").has_value(); })) << log();
  EXPECT_TRUE(eventually([&] { return says(access(), "moved \u201c" + open_take.stem().string() + "\u201d to the Trash"); }))
      << "no notice of the open take moved to the Trash\n"
      << output_folders::slurp(access());
  picture("agent-trashed-open-take");

  // 4. Another project opens; the closed take goes at once.
  auto opened = mcp->call("open_project", {{"path", alpha.string()}});
  ASSERT_FALSE(opened.error) << opened.text;
  gone = mcp->call("delete_project", {{"path", closed_take.string()}});
  EXPECT_FALSE(gone.error) << gone.text;
  EXPECT_FALSE(fs::exists(closed_take));
  EXPECT_EQ(gone.data["recording_trashed"], Json(true)) << gone.data.dump();
  quit(app);
}

// On a busy machine a take's first frames come late: record_start answers
// only once they are written, "Recording started" is said after them, and
// a click made right after the answer is in the take.
TEST_F(ProjectLife, AnAgentsTakeStartsOnceItsLateFirstFramesAreWrittenAndKeepsTheClickAfter) {
  extra_env_.push_back("PALVORO_TEST_HELD_STEPS=first-frames:3000");
  if (!show_xlogo()) GTEST_SKIP() << "xdotool or xlogo is not installed (scripts/deps installs them)";
  const pid_t app = start_ready();
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  wait_for_xlogo(*mcp);
  if (HasFatalFailure()) return;
  auto started = mcp->call("record_start", {{"window", "xlogo"}, {"countdown", 1}});
  ASSERT_FALSE(started.error) << started.text << "\n" << log();
  const std::string at_answer = log();
  const auto held_over = at_answer.find("test hook: the held step of first-frames goes on");
  const auto said = at_answer.find("the take's first frames are written: recording started");
  EXPECT_NE(held_over, std::string::npos) << "record_start answered before the first frames came\n" << at_answer;
  EXPECT_NE(said, std::string::npos) << "record_start answered before the start was said\n" << at_answer;
  if (held_over != std::string::npos && said != std::string::npos) {
    EXPECT_LT(held_over, said) << at_answer;
  }
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", "450", "350", "click", "1"}));
  (void)mcp->call("wait", {{"seconds", 0.5}});
  auto stopped = mcp->call("record_stop", Json::object());
  ASSERT_FALSE(stopped.error) << stopped.text;
  EXPECT_NE(stopped.text.find(", 1 click)"), std::string::npos) << stopped.text << "\n" << log();
  quit(app);
}

// An agent records a window, cues a marker a few seconds in and stops a
// second later: the trim cuts the wait before the cue up to a second ahead
// of it as the take's video plays it, so the marker stays in the edit a
// second from its start, however late the take's first frame came.
TEST_F(ProjectLife, TheIdleTrimKeepsTheAgentsFirstCueASecondFromTheStart) {
  if (!show_xlogo()) GTEST_SKIP() << "xdotool or xlogo is not installed (scripts/deps installs them)";
  const pid_t app = start_ready();
  std::unique_ptr<Mcp> mcp;
  start_xlogo_take(mcp);
  if (HasFatalFailure()) return;
  // The demo's first seconds pass with nothing done: the wait to cut.
  std::this_thread::sleep_for(3500ms);
  auto marked = mcp->call("record_marker", {{"label", "here"}});
  ASSERT_FALSE(marked.error) << marked.text;
  std::this_thread::sleep_for(1s);
  auto stopped = mcp->call("record_stop", Json::object(), 90s);
  ASSERT_FALSE(stopped.error) << stopped.text << "\n" << log();
  const Json trimmed = stopped.data["trimmed"];
  ASSERT_TRUE(trimmed.is_object()) << stopped.data.dump();
  EXPECT_GT(trimmed.value("start", 0.0), 1.0) << stopped.text;
  EXPECT_NE(stopped.text.find(" Trimmed "), std::string::npos) << stopped.text;
  EXPECT_EQ(stopped.text.find("weren't trimmed"), std::string::npos) << stopped.text;
  auto timeline = mcp->call("get_timeline", Json::object());
  ASSERT_FALSE(timeline.error) << timeline.text;
  const Json markers = timeline.data.value("markers", Json::array());
  ASSERT_EQ(markers.size(), 1u) << "the cue was cut away: " << stopped.text << "\n" << timeline.data.dump().substr(0, 1500);
  EXPECT_EQ(markers[0].value("label", std::string()), "here");
  EXPECT_NEAR(markers[0].value("at", -1.0), 1.0, 0.35) << stopped.text;
  std::cout << "trimmed " << trimmed.dump() << ", the cue plays at " << markers[0].value("at", -1.0) << " s\n";
  // An operation that the operation reader refuses is answered in its words.
  auto refused = mcp->call("edit", {{"ops", Json::array({{{"op", "update_slide"}, {"title", "New"}}})}});
  EXPECT_TRUE(refused.error);
  EXPECT_EQ(refused.text.rfind("Operation 1 (update_slide) doesn't read: missing field `id`.", 0), 0u) << refused.text;
  quit(app);
}

// Two agents the person never allowed: the first asks and goes away before
// the answer, and its question leaves the window; the next one's question is
// then the only one, in the window's bottom-right corner, where agents are
// told to send the person.
TEST_F(ProjectLife, AGoneAgentsQuestionLeavesTheScreenForTheNextOne) {
  settings::Settings s = base_settings();
  s.allowed_agents.clear();
  s.recording_agents.clear();
  write_settings(s);
  const pid_t app = start_ready();
  const std::string first_token(64, 'c'), second_token(64, 'd');
  const std::string first = AgentInfo{"first-agent", "1.0", first_token}.display_name(),
                    second = AgentInfo{"second-agent", "1.0", second_token}.display_name();
  // The question card that asks whether `name` may use the program.
  auto question = [&](const std::string& name) -> std::optional<Shown> {
    for (const Shown& shown : shown_in(access()))
      if (shown.role == "status" && shown.label.rfind("Allow " + name, 0) == 0 &&
          shown.label.find("to use Palvoro?") != std::string::npos)
        return shown;
    return std::nullopt;
  };
  auto asking = [&](const std::string& name) { return question(name).has_value(); };
  {
    auto gone = agent(first_token, "first-agent");
    ASSERT_TRUE(gone);
    (void)gone->send_call("status", Json::object());
    ASSERT_TRUE(eventually([&] { return asking(first); })) << "no question for the first agent\n" << log();
  }  // its palvoro-mcp ends here, its call unanswered
  EXPECT_TRUE(eventually([&] { return !asking(first); }, 10s)) << "the gone agent's question stayed";
  auto next = agent(second_token, "second-agent");
  ASSERT_TRUE(next);
  (void)next->send_call("status", Json::object());
  ASSERT_TRUE(eventually([&] { return asking(second); })) << log();
  std::this_thread::sleep_for(1s);
  int questions = 0;
  for (const Shown& shown : shown_in(access()))
    if (shown.role == "status" && shown.label.rfind("Allow ", 0) == 0) ++questions;
  EXPECT_EQ(questions, 1);
  EXPECT_FALSE(asking(first));
  picture("agent-question-after-a-gone-one");
  // Where it is drawn: the window's bottom-right corner.
  const std::optional<Shown> card = question(second);
  ASSERT_TRUE(card);
  const fs::path geometry = dir() / "geometry.txt";
  (void)x_->run({"sh", "-c", "xdotool getwindowgeometry " + first_window() + " > '" + geometry.string() + "'"});
  const std::string g = output_folders::slurp(geometry);
  const auto at = g.find("Geometry: ");
  ASSERT_NE(at, std::string::npos) << g;
  const int width = std::stoi(g.substr(at + 10)), height = std::stoi(g.substr(g.find('x', at) + 1));
  EXPECT_GT(card->x, width / 2) << g;
  EXPECT_GT(card->y, height / 2) << g;
  EXPECT_LE(card->x + card->w, width) << g;
  EXPECT_LE(card->y + card->h, height) << g;
  quit(app);
}

// An agent that cues at once, as soon as record_start answers, and again a
// few seconds later records one take: its answer trims the waits rather
// than keeping them for a second take that was never made (the take's
// clock starts over at its first picture, which is still the same take).
TEST_F(ProjectLife, ACueRightAtTheStartIsStillOneTake) {
  if (!show_xlogo()) GTEST_SKIP() << "xdotool or xlogo is not installed (scripts/deps installs them)";
  const pid_t app = start_ready();
  std::unique_ptr<Mcp> mcp;
  start_xlogo_take(mcp);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(mcp->call("record_marker", {{"label", "first"}}).error);
  std::this_thread::sleep_for(3s);
  ASSERT_FALSE(mcp->call("record_marker", {{"label", "last"}}).error);
  // Long enough after the last cue for the wait after it to be cut.
  std::this_thread::sleep_for(5s);
  auto stopped = mcp->call("record_stop", Json::object(), 90s);
  ASSERT_FALSE(stopped.error) << stopped.text << "\n" << log();
  EXPECT_EQ(stopped.text.find("more than one take"), std::string::npos) << stopped.text;
  const Json trimmed = stopped.data["trimmed"];
  ASSERT_TRUE(trimmed.is_object()) << stopped.data.dump();
  EXPECT_EQ(trimmed.value("note", std::string()).find("were kept"), std::string::npos) << trimmed.dump();
  EXPECT_GT(trimmed.value("end", 0.0), 0.5) << "the wait after the last cue was kept: " << stopped.text;
  quit(app);
}

// An agent types into the text field of a window whose app keeps off the
// accessibility bus, while the bus answers and status says accessibility is
// usable: the words go in, and keys after them, instead of a refusal as a
// password field.
TEST_F(ProjectLife, AnAgentTypesIntoAWindowWhoseAppHasNoAccessibilityTree) {
  platform::testing::AccessibilityBus bus;  // outlives the form and the program
  if (auto why = bus.start()) GTEST_SKIP() << *why;
  auto form = platform::testing::GtkForm::start(false, false);
  ASSERT_TRUE(form) << form.error().to_string();
  const pid_t app = start_ready();
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  const int cx = (*form)->text.x + (*form)->text.width / 2, cy = (*form)->text.y + (*form)->text.height / 2;
  Json window;
  ASSERT_TRUE(eventually([&] {
    auto listed = mcp->call("list_targets", Json::object());
    for (const Json& w : listed.data.value("windows", Json::array()))
      if (w.value("x", 0) < cx && cx < w.value("x", 0) + w.value("width", 0) && w.value("y", 0) < cy &&
          cy < w.value("y", 0) + w.value("height", 0))
        window = w;
    return !window.is_null();
  })) << "the form's window was never listed\n" << log();
  auto status = mcp->call("status", Json::object());
  ASSERT_FALSE(status.error) << status.text;
  EXPECT_EQ(status.data["pointer_and_keyboard"].value("usable", false), true) << status.data.dump();
  auto started = mcp->call("record_start", {{"window", {{"id", window["id"]}}}, {"countdown", 1}});
  ASSERT_FALSE(started.error) << started.text << "\n" << log();
  const Json into = Json::array({cx - window["x"].get<int>(), cy - window["y"].get<int>()});
  auto typed = mcp->call("type", {{"text", "plain words"}, {"into", into}, {"cps", 40}});
  EXPECT_FALSE(typed.error) << typed.code() << ": " << typed.text;
  EXPECT_TRUE((*form)->wait_for_line("text plain words")) << (*form)->seen();
  picture("agent-typed-untold-window");
  auto keyed = mcp->call("key", {{"keys", {"ctrl+a", "backspace"}}});
  EXPECT_FALSE(keyed.error) << keyed.code() << ": " << keyed.text;
  EXPECT_TRUE((*form)->wait_for_line("text ")) << (*form)->seen();
  (void)mcp->call("record_stop", {{"discard", true}});
  quit(app);
}

// An agent recording a window presses none of the person's take controls,
// whatever words it writes for their keys: each chord is refused with the
// take-controls reason before anything is pressed, and the take goes on
// recording with no marker, pause, restart or stop.
TEST_F(ProjectLife, AnAgentCannotPressTheTakeControls) {
  if (!show_xlogo()) GTEST_SKIP() << "xdotool or xlogo is not installed (scripts/deps installs them)";
  const pid_t app = start_ready();
  std::unique_ptr<Mcp> mcp;
  start_xlogo_take(mcp);
  if (HasFatalFailure()) return;
  const char* chords[] = {"ctrl+alt+shift+2", "ctrl+alt+shift+p",    "ctrl+alt+shift+m",  "ctrl+alt+shift+r",
                          "ctrl+alt+shift+backspace", "ctrl+alt+shift+up", "ctrl+alt+shift+down",
                          "cmd+option+shift+m", "super+alt+shift+2", "meta+opt+shift+p", "control+alt+shift+r"};
  for (const char* chord : chords) {
    auto pressed = mcp->call("key", {{"keys", Json::array({"a", chord})}});
    EXPECT_TRUE(pressed.error) << chord << ": " << pressed.text;
    EXPECT_EQ(pressed.code(), "not_allowed") << chord << ": " << pressed.text;
    EXPECT_NE(pressed.text.find("it's one of Palvoro's own take controls"), std::string::npos)
        << chord << ": " << pressed.text;
    const std::string state = mcp->call("status", Json::object()).data["record"].value("state", std::string());
    EXPECT_EQ(state, "recording") << "after " << chord;
  }
  // An ordinary chord is still pressed.
  auto plain = mcp->call("key", {{"keys", "ctrl+alt+k"}});
  EXPECT_NE(plain.code(), "not_allowed") << plain.text;
  (void)mcp->call("wait", {{"seconds", 1}});
  auto stopped = mcp->call("record_stop", Json::object());
  ASSERT_FALSE(stopped.error) << stopped.text << "\n" << log();
  const fs::path take = stopped.data.value("path", std::string());
  // The take was never restarted, paused or marked.
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(take, ec)) {
    if (e.path().filename() != "markers.json") continue;
    const Json markers = Json::parse(output_folders::slurp(e.path()), nullptr, false);
    EXPECT_TRUE(markers.is_discarded() || markers.empty()) << markers.dump();
  }
  quit(app);
}

// After rename_project, open_project on the new path answers at once with
// the project that is open, and so does the old path's refusal.
TEST_F(ProjectLife, ARenamedProjectOpensAtItsNewPath) {
  const fs::path alpha = make_project("Alpha");
  const pid_t app = start_ready();
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  auto opened = mcp->call("open_project", {{"path", alpha.string()}}, 60s);
  ASSERT_FALSE(opened.error) << opened.text << "\n" << log();
  auto renamed = mcp->call("rename_project", {{"name", "Gamma"}});
  ASSERT_FALSE(renamed.error) << renamed.text;
  const fs::path gamma = renamed.data.value("path", std::string());
  EXPECT_EQ(gamma, videos() / "Gamma.palvoro");
  const auto asked = std::chrono::steady_clock::now();
  auto again = mcp->call("open_project", {{"path", gamma.string()}}, 30s);
  EXPECT_FALSE(again.error) << again.text << "\n" << log();
  EXPECT_EQ(again.text.rfind("Opened Gamma.", 0), 0u) << again.text;
  EXPECT_EQ(again.data["project"].value("path", std::string()), gamma.string()) << again.data.dump();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
  // The old path is gone: it is refused in words, not waited for.
  auto old = mcp->call("open_project", {{"path", alpha.string()}}, 30s);
  EXPECT_TRUE(old.error) << old.text;
  EXPECT_NE(old.code(), "timeout") << old.text;
  quit(app);
}

// The recording kept inside the project moves with it: after a rename, the
// preview seeks into a segment of the takes' video it had not opened yet,
// and an export reads them, both from the new folder; while an export runs,
// the project is not renamed.
TEST_F(ProjectLife, ARenamedProjectsRecordingIsReadFromItsNewFolder) {
  const fs::path alpha = videos() / "Alpha.palvoro";
  // Five seconds in five segment files.
  ASSERT_TRUE(test::write_scene_recording(alpha / "recording", 320, 180, 30, 150));
  ASSERT_TRUE(Project::save(Project::create(alpha / "recording", 5000, {}), alpha));
  const pid_t app = start_ready();
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  auto opened = mcp->call("open_project", {{"path", alpha.string()}}, 60s);
  ASSERT_FALSE(opened.error) << opened.text << "\n" << log();
  const auto first_frames = [&] {
    const std::string said = log(), line = "editor: the preview shows its first frame\n";
    std::size_t n = 0;
    for (auto at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(eventually([&] { return first_frames() == 1; }, 60s)) << log();
  const auto finished = [&](const std::string& job) {
    Mcp::Result status;
    for (int i = 0; i < 120; ++i) {
      status = mcp->call("job_status", {{"job_id", job}, {"wait", 1}});
      if (status.data.value("state", std::string()) != "running") break;
    }
    return status;
  };
  const auto exported = [&](const std::string& file) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir(), fs::directory_options::skip_permission_denied, ec))
      if (e.path().filename() == file && e.is_regular_file() && e.file_size() > 0) return true;
    return false;
  };

  // An export reads the files where they lie as it began: no rename while
  // it runs.
  auto whole = mcp->call("export", {{"format", "mp4"}, {"wait", 0}});
  ASSERT_FALSE(whole.error) << whole.text;
  auto refused = mcp->call("rename_project", {{"name", "Gamma"}});
  EXPECT_EQ(refused.code(), "rename_failed") << refused.text;
  EXPECT_EQ(refused.text, "Couldn't rename it: the project is being exported; try again once the export is done.");
  EXPECT_TRUE(fs::exists(alpha));
  const Mcp::Result first = finished(whole.data.value("job_id", std::string()));
  EXPECT_EQ(first.data.value("state", std::string()), "done") << first.text << "\n" << log();
  EXPECT_TRUE(exported("Alpha.mp4")) << first.data.dump();

  auto renamed = mcp->call("rename_project", {{"name", "Gamma"}});
  ASSERT_FALSE(renamed.error) << renamed.text;
  EXPECT_EQ(renamed.text, "The project is \u201cGamma\u201d now.");
  const fs::path gamma = videos() / "Gamma.palvoro";
  ASSERT_FALSE(fs::exists(alpha));
  auto sought = mcp->call("seek", {{"at", 4.5}});
  ASSERT_FALSE(sought.error) << sought.text;
  // The stage shows the frame there, or says which file it could not open.
  const std::string missing = "No such file or directory";
  ASSERT_TRUE(eventually([&] { return first_frames() == 2 || says(access(), missing); }, 60s)) << log();
  picture("renamed-project-sought");
  EXPECT_FALSE(says(access(), missing)) << output_folders::slurp(access());

  auto started = mcp->call("export", {{"format", "mp4"}, {"from", 4.0}, {"to", 5.0}, {"wait", 0}});
  ASSERT_FALSE(started.error) << started.text;
  const Mcp::Result status = finished(started.data.value("job_id", std::string()));
  EXPECT_EQ(status.data.value("state", std::string()), "done") << status.text << "\n" << log();
  EXPECT_TRUE(exported("Gamma.mp4")) << status.data.dump();

  auto now = mcp->call("status", Json::object(), 30s);
  ASSERT_FALSE(now.error) << now.text;
  EXPECT_EQ(now.data["project"].value("recording", std::string()), (gamma / "recording").string())
      << now.data.dump();
  quit(app);
}

// The disk is slow to take the open project's files as it is renamed (their
// write held for a minute): the folder moves at once, the window goes on
// answering and other calls are answered meanwhile (a second rename refused
// in words), and the rename answers once the project is written in its new
// folder.
TEST_F(ProjectLife, ARenameOnASlowDiskNeverHoldsTheWindow) {
  const fs::path alpha = make_project("Alpha");
  extra_env_.push_back("PALVORO_TEST_HELD_STEPS=project-save");
  const pid_t app = start_ready();
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  auto opened = mcp->call("open_project", {{"path", alpha.string()}}, 60s);
  ASSERT_FALSE(opened.error) << opened.text;
  window_ping::Pinger ping(x_->display(), app);
  answering(ping);
  if (HasFatalFailure()) return;

  const int rename = mcp->send_call("rename_project", {{"name", "Gamma"}});
  const fs::path gamma = videos() / "Gamma.palvoro";
  ASSERT_TRUE(eventually([&] { return log().find("test hook: holding a step of project-save\n") != std::string::npos; },
                         30s));
  EXPECT_TRUE(fs::exists(gamma / "project.json"));
  EXPECT_FALSE(fs::exists(alpha));
  // Asked while the write is held: answered with the project where it is now.
  auto status = mcp->call("status", Json::object(), 30s);
  ASSERT_FALSE(status.error) << status.text;
  EXPECT_EQ(status.data["project"].value("path", std::string()), gamma.string()) << status.data.dump();
  // A second rename would move the folder under the write: refused in words.
  auto again = mcp->call("rename_project", {{"name", "Delta"}}, 30s);
  EXPECT_TRUE(again.error);
  EXPECT_EQ(again.code(), "rename_failed") << again.text;
  EXPECT_EQ(again.text, "Couldn't rename it: the project is being saved; try again in a moment.");
  EXPECT_FALSE(fs::exists(videos() / "Delta.palvoro"));

  const Json answer = mcp->next_answer(120s);
  ASSERT_EQ(answer.value("id", 0), rename) << answer.dump();
  const auto renamed = Mcp::result_of(answer);
  EXPECT_FALSE(renamed.error) << renamed.text;
  EXPECT_EQ(renamed.text, "The project is \u201cGamma\u201d now.");
  EXPECT_EQ(renamed.data.value("path", std::string()), gamma.string());
  ASSERT_TRUE(eventually([&] { return ping.answered() > 3; }, 30s));
  // Frames on a loaded machine take a while; the held write a minute.
  EXPECT_LT(ping.longest(), 5s);
  quit(app);
}

// The disk is slow to take the project's files (each write held for a
// minute): Ctrl+S writes them behind the window, which goes on answering (a
// frame, an agent's status); an agent's save_project meanwhile takes the
// same write as its own rather than writing the same edits again, and is
// answered once they are on disk.
TEST_F(ProjectLife, AnExplicitSaveOnASlowDiskNeverHoldsTheWindow) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = make_project("Alpha");
  const pid_t app = open_with_writes_held(alpha);
  const std::string window = first_window();
  ASSERT_TRUE(seen("button", "Projects", 30s));
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  window_ping::Pinger ping(x_->display(), app);
  answering(ping);
  if (HasFatalFailure()) return;

  ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "ctrl+s"}));
  ASSERT_TRUE(eventually([&] { return held_writes() == 1; }, 30s)) << log();
  const int save = mcp->send_call("save_project", Json::object());
  // Asked while the write is held: answered at once.
  auto status = mcp->call("status", Json::object(), 30s);
  ASSERT_FALSE(status.error) << status.text;
  EXPECT_EQ(status.data["project"].value("path", std::string()), alpha.string()) << status.data.dump();

  const Json answer = mcp->next_answer(120s);
  ASSERT_EQ(answer.value("id", 0), save) << answer.dump();
  const auto saved = Mcp::result_of(answer);
  EXPECT_FALSE(saved.error) << saved.text;
  EXPECT_EQ(saved.text, "Saved " + alpha.string() + ".");
  EXPECT_TRUE(Project::load(alpha)) << log();
  ASSERT_TRUE(eventually([&] { return ping.answered() > 3; }, 30s));
  // Frames on a loaded machine take a while; the held write a minute.
  EXPECT_LT(ping.longest(), 5s);
  EXPECT_EQ(held_writes(), 1u) << "the same edits were written twice\n" << log();
  quit(app);
}

// The disk is slow to take the project's files (each write held for a
// minute): an agent moves its own open take, just edited, to the Trash. The
// edit is written behind the window first, which goes on answering (a
// frame, the agent's status meanwhile, with the project still open); the
// take goes to the Trash with the edit once it is on disk, and the call is
// answered then. Asked again meanwhile, the move is made once and both
// calls hear that it was.
TEST_F(ProjectLife, AnAgentsTrashOfItsEditedTakeOnASlowDiskNeverHoldsTheWindow) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = make_project("Alpha");
  settings::Settings s = base_settings();
  s.agent_projects = {{alpha, agent_label()}};
  write_settings(s);
  const pid_t app = open_with_writes_held(alpha);
  const std::string window = first_window();
  ASSERT_TRUE(seen("button", "Projects", 30s));
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  window_ping::Pinger ping(x_->display(), app);
  answering(ping);
  if (HasFatalFailure()) return;

  mark_until_its_write_is_held(window);
  if (HasFatalFailure()) return;
  const int gone = mcp->send_call("delete_project", {{"path", "open"}});
  auto status = mcp->call("status", Json::object(), 30s);
  ASSERT_FALSE(status.error) << status.text;
  EXPECT_EQ(status.data["project"].value("path", std::string()), alpha.string()) << status.data.dump();
  EXPECT_TRUE(fs::exists(alpha / "project.json"));
  const int again = mcp->send_call("delete_project", {{"path", "open"}});

  std::map<int, Mcp::Result> answers;
  for (int i = 0; i < 2; ++i) {
    const Json answer = mcp->next_answer(200s);
    answers[answer.value("id", 0)] = Mcp::result_of(answer);
  }
  ASSERT_EQ(answers.size(), 2u);
  for (const int call : {gone, again}) {
    ASSERT_TRUE(answers.count(call)) << call;
    const auto& trashed = answers[call];
    ASSERT_FALSE(trashed.error) << trashed.text << "\n" << log();
    EXPECT_EQ(trashed.text.rfind("Moved \u201cAlpha\u201d to the Trash", 0), 0u) << trashed.text;
  }
  EXPECT_FALSE(says(access(), "Couldn\u2019t move")) << output_folders::slurp(access());
  EXPECT_FALSE(fs::exists(alpha));
  auto in_trash = Project::load(trash_files() / alpha.filename());
  ASSERT_TRUE(in_trash) << in_trash.error().to_string();
  EXPECT_EQ(in_trash->markers.size(), 1u) << "the edit stayed behind";
  ASSERT_TRUE(eventually([&] { return ping.answered() > 3; }, 30s));
  // Frames on a loaded machine take a while; the held write a minute.
  EXPECT_LT(ping.longest(), 5s);
  EXPECT_EQ(held_writes(), 1u) << "the same edit was written twice\n" << log();
  quit(app);
}

// The disk is slow to take the project's files (each write held for a
// minute): the autosave a second after an edit writes behind the window,
// which goes on answering, and the edit is on disk once the write ends.
TEST_F(ProjectLife, AnAutosaveOnASlowDiskNeverHoldsTheWindow) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = make_project("Alpha");
  const pid_t app = open_with_writes_held(alpha);
  const std::string window = first_window();
  ASSERT_TRUE(seen("button", "Projects", 30s));
  window_ping::Pinger ping(x_->display(), app);
  answering(ping);
  if (HasFatalFailure()) return;

  mark_until_its_write_is_held(window);
  if (HasFatalFailure()) return;
  // While the write is held the edit is not counted as saved.
  EXPECT_TRUE(eventually([&] { return find_shown(access(), "status", "Edited").has_value(); }))
      << output_folders::slurp(access());
  const auto markers_on_disk = [&] {
    auto saved = Project::load(alpha);
    return saved ? saved->markers.size() : std::size_t(0);
  };
  EXPECT_EQ(markers_on_disk(), 0u);
  ASSERT_TRUE(eventually([&] { return markers_on_disk() == 1; }, 120s)) << log();
  ASSERT_TRUE(eventually([&] { return ping.answered() > 3; }, 30s));
  // Frames on a loaded machine take a while; the held write a minute.
  EXPECT_LT(ping.longest(), 5s);
  quit(app);
}

// An autosave still held when the program is told to quit: the quit waits
// for it, and the edit is on disk once the program has ended.
TEST_F(ProjectLife, AnAutosaveHeldAtTheQuitIsStillWritten) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = make_project("Alpha");
  const pid_t app = open_with_writes_held(alpha);
  const std::string window = first_window();
  ASSERT_TRUE(seen("button", "Projects", 30s));
  mark_until_its_write_is_held(window);
  if (HasFatalFailure()) return;
  ::kill(app, SIGTERM);
  // The held write, a minute: the quit takes it in rather than writing the
  // same edit again.
  ASSERT_EQ(wait_exit(app, 200s), 0) << log();
  auto saved = Project::load(alpha);
  ASSERT_TRUE(saved) << saved.error().to_string();
  EXPECT_EQ(saved->markers.size(), 1u);
  EXPECT_EQ(held_writes(), 1u) << "the edit was written more than once\n" << log();
}

// With autosave off, Ctrl+S's write is held (a slow disk, twenty seconds)
// when the person opens another project and, asked, leaves this one
// without saving again: the project closes while its writer still writes.
// The window goes on answering and the other project opens; the quit waits
// for the write, and the file holds the saved edit.
TEST_F(ProjectLife, AProjectClosedWhileItsSaveIsHeldNeverHoldsTheWindowAndKeepsTheSave) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = make_project("Alpha");
  const pid_t app = start_with_saves_held(alpha, 20000);
  const std::string window = first_window();
  auto projects = seen("button", "Projects", 30s);
  ASSERT_TRUE(projects);
  window_ping::Pinger ping(x_->display(), app);
  ASSERT_TRUE(ping.found());
  ASSERT_TRUE(eventually([&] { return ping.answered() > 3; }, 30s));

  ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "m"}));
  ASSERT_TRUE(eventually([&] { return says(access(), "Undo Add marker"); })) << output_folders::slurp(access());
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "ctrl+s"}));
  ASSERT_TRUE(eventually([&] { return held_writes() == 1; }, 30s)) << log();
  ping.reset();

  click_at(window, *projects);
  auto card = seen("button", "Beta");
  ASSERT_TRUE(card);
  click_at(window, *card);
  ASSERT_TRUE(seen("dialog", "Save changes to \u201c" "Alpha\u201d?"));
  const std::optional<Shown> dont_save = settled_button("Don\u2019t save");
  ASSERT_TRUE(dont_save) << output_folders::slurp(access());
  click_at(window, *dont_save);
  ASSERT_TRUE(eventually([&] { return placed_named("Beta \u2014 Palvoro").has_value(); })) << log();
  EXPECT_EQ(held_writes(), 1u) << log();
  ASSERT_TRUE(eventually([&] { return ping.answered() > 3; }, 30s));
  // Frames on a loaded machine take a while; the held write twenty seconds.
  EXPECT_LT(ping.longest(), 5s);

  // Told to quit, most likely while the write is still held: the quit waits
  // for it, and the file holds the edit once the program has ended.
  ::kill(app, SIGTERM);
  ASSERT_EQ(wait_exit(app, 120s), 0) << log();
  EXPECT_NE(log().find("the held step of project-save goes on"), std::string::npos) << log();
  auto saved = Project::load(alpha);
  ASSERT_TRUE(saved) << saved.error().to_string();
  EXPECT_EQ(saved->markers.size(), 1u) << "the save asked for before the close was lost";
}

// The disk is slow to give a project's files (each read held eight
// seconds): the person opens Alpha from its card and an agent asks for Beta
// meanwhile. The window goes on answering and its projects screen says what
// opens; the newer open wins, its editor shows once read and the agent hears
// so then, and Alpha, read to the end behind it, never takes its place.
TEST_F(ProjectLife, AProjectOnASlowDiskOpensBehindTheWindowAndTheNewestOpenWins) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  (void)make_project("Alpha");
  const fs::path beta = make_project("Beta");
  extra_env_.push_back("PALVORO_TEST_HELD_STEPS=project-open:8000");
  const pid_t app = start_ready();
  const std::string window = first_window();
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  window_ping::Pinger ping(x_->display(), app);
  answering(ping);
  if (HasFatalFailure()) return;

  auto card = seen("button", "Alpha", 30s);
  ASSERT_TRUE(card);
  click_at(window, *card);
  ASSERT_TRUE(eventually([&] { return held_opens() == 1; }, 30s)) << log();
  EXPECT_TRUE(seen("status", "Opening \u201c" "Alpha\u201d\u2026")) << log();
  const int open = mcp->send_call("open_project", {{"path", beta.string()}});
  ASSERT_TRUE(eventually([&] { return held_opens() == 2; }, 30s)) << log();
  EXPECT_TRUE(seen("status", "Opening \u201c" "Beta\u201d\u2026")) << log();
  // Asked while both reads are held: answered at once, nothing open yet.
  auto status = mcp->call("status", Json::object(), 30s);
  ASSERT_FALSE(status.error) << status.text;
  EXPECT_TRUE(status.data["project"].is_null()) << status.data.dump();
  picture("project-opening");

  const Json answer = mcp->next_answer(120s);
  ASSERT_EQ(answer.value("id", 0), open) << answer.dump();
  const auto opened = Mcp::result_of(answer);
  ASSERT_FALSE(opened.error) << opened.text << "\n" << log();
  EXPECT_EQ(opened.text.rfind("Opened Beta.", 0), 0u) << opened.text;
  EXPECT_TRUE(eventually([&] { return placed_named("Beta \u2014 Palvoro").has_value(); })) << log();
  ASSERT_TRUE(eventually([&] { return opens_gone_on() == 2; }, 60s)) << log();
  ASSERT_TRUE(eventually([&] { return ping.answered() > 3; }, 30s));
  // Frames on a loaded machine take a while; each held read eight seconds.
  EXPECT_LT(ping.longest(), 5s);
  status = mcp->call("status", Json::object(), 30s);
  ASSERT_FALSE(status.error) << status.text;
  EXPECT_EQ(status.data["project"].value("path", std::string()), beta.string()) << status.data.dump();
  EXPECT_FALSE(placed_named("Alpha \u2014 Palvoro").has_value());
  quit(app);
}

// With autosave off, Ctrl+S's write of an edit is held (a slow disk) when
// the person leaves the project for another without saving again; an agent
// opens it again at once. The open waits behind the window for that write
// and shows the project with the edit.
TEST_F(ProjectLife, AProjectReopenedWhileItsSaveIsHeldOpensWithTheSavedEdit) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = make_project("Alpha");
  const pid_t app = start_with_saves_held(alpha, 30000);
  const std::string window = first_window();
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  close_while_its_save_is_held(window);
  if (HasFatalFailure()) return;
  window_ping::Pinger ping(x_->display(), app);
  answering(ping);
  if (HasFatalFailure()) return;

  auto opened = mcp->call("open_project", {{"path", alpha.string()}}, 120s);
  ASSERT_FALSE(opened.error) << opened.text << "\n" << log();
  EXPECT_NE(log().find("the held step of project-save goes on"), std::string::npos) << "opened before the write";
  auto markers = mcp->call("get_items", {{"kind", "markers"}}, 30s);
  ASSERT_FALSE(markers.error) << markers.text;
  EXPECT_EQ(markers.data["items"].size(), 1u) << "the saved edit is not in the project opened\n" << markers.data.dump();
  answered_throughout(ping);
  quit(app);
}

// The disk is slow to take the project's files (each write held for
// fifteen seconds): an agent saves the open project, just edited, as a new
// project while the autosave's write is held. The window goes on answering
// (a frame, the agent's status), and the save answers once the copy is
// written after the autosave, with the edit.
TEST_F(ProjectLife, ASaveAsWhileASaveIsHeldNeverHoldsTheWindow) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = make_project("Alpha");
  extra_env_.push_back("PALVORO_TEST_HELD_STEPS=project-save:15000");
  const pid_t app = start_ready({alpha.string()});
  const std::string window = first_window();
  ASSERT_TRUE(seen("button", "Projects", 30s));
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  window_ping::Pinger ping(x_->display(), app);
  answering(ping);
  if (HasFatalFailure()) return;

  mark_until_its_write_is_held(window);
  if (HasFatalFailure()) return;
  const fs::path copy = videos() / "Copy.palvoro";
  const int save = mcp->send_call("save_project", {{"path", copy.string()}});
  auto status = mcp->call("status", Json::object(), 30s);
  ASSERT_FALSE(status.error) << status.text;
  EXPECT_EQ(status.data["project"].value("path", std::string()), alpha.string()) << status.data.dump();

  const Json answer = mcp->next_answer(120s);
  ASSERT_EQ(answer.value("id", 0), save) << answer.dump();
  const auto saved = Mcp::result_of(answer);
  ASSERT_FALSE(saved.error) << saved.text << "\n" << log();
  EXPECT_EQ(saved.text.rfind("Saved as " + copy.string(), 0), 0u) << saved.text;
  EXPECT_EQ(markers_in(copy), 1u);
  EXPECT_EQ(markers_in(alpha), 1u);
  answered_throughout(ping);
  quit(app);
}

// With autosave off, Ctrl+S's write of an edit is held (a slow disk) when
// the person leaves the project for another without saving again, then
// moves it to the Trash from the projects screen. The screen says it is
// being moved and goes on answering; the folder stays until the write is on
// disk and then goes to the Trash with the edit.
TEST_F(ProjectLife, TheProjectsScreensTrashOfAProjectBeingWrittenMovesItOnceWritten) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = make_project("Alpha");
  const pid_t app = start_with_saves_held(alpha, 30000);
  const std::string window = first_window();
  close_while_its_save_is_held(window);
  if (HasFatalFailure()) return;
  window_ping::Pinger ping(x_->display(), app);
  answering(ping);
  if (HasFatalFailure()) return;

  auto projects = seen("button", "Projects", 30s);
  ASSERT_TRUE(projects);
  click_at(window, *projects);
  auto card = seen("button", "Alpha");
  ASSERT_TRUE(card);
  // Selected with Ctrl held, then moved from the selection bar.
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(card->x + card->w / 2),
                       std::to_string(card->y + card->h / 2), "keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
  const std::optional<Shown> trash = settled_button("Move to Trash\u2026");
  ASSERT_TRUE(trash) << output_folders::slurp(access());
  click_at(window, *trash);
  ASSERT_TRUE(seen("dialog", "Move \u201c" "Alpha\u201d to the Trash?"));
  const std::optional<Shown> move = settled_button("Move to Trash");
  ASSERT_TRUE(move) << output_folders::slurp(access());
  click_at(window, *move);
  if (log().find("the held step of project-save goes on") == std::string::npos) {
    EXPECT_TRUE(seen("status", "Moving \u201c" "Alpha\u201d to the Trash")) << log();
    EXPECT_TRUE(fs::exists(alpha / "project.json")) << "moved while it was written";
  }
  ASSERT_TRUE(eventually([&] { return !fs::exists(alpha); }, 120s)) << log();
  EXPECT_TRUE(eventually([&] { return says(access(), "Moved the project to the Trash"); }))
      << output_folders::slurp(access());
  EXPECT_EQ(markers_in(trash_files() / alpha.filename()), 1u) << "the edit stayed behind\n" << log();
  answered_throughout(ping);
  quit(app);
}

// A call the program never answers fails the case at the call's bound,
// naming the call, with the program's threads and log; the program is ended
// then, so that the calls after it answer at once instead of each waiting out
// its own bound.
TEST_F(ProjectLife, ACallThatGetsNoAnswerFailsSayingWhichWithTheProgramsThreadsAndLog) {
  const pid_t app = start_ready();
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  ASSERT_FALSE(mcp->call("status", Json::object()).error);
  ASSERT_EQ(::kill(app, SIGSTOP), 0);
  const std::string before = log();
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    auto held = mcp->call("rename_project", {{"name", "Gamma"}}, 2s);
    EXPECT_TRUE(held.error);
    EXPECT_EQ(held.text, "no answer to \"rename_project\" within 2 s");
  }
  ASSERT_EQ(failures.size(), 1);
  const std::string said = failures.GetTestPartResult(0).message();
  EXPECT_NE(said.find("no answer to \"rename_project\" within 2 s\n"), std::string::npos) << said;
  EXPECT_NE(said.find("Threads of " + std::to_string(app)), std::string::npos) << said;
  EXPECT_NE(said.find("The program's log:\n" + before), std::string::npos) << said;
  EXPECT_EQ(wait_exit(app, 30s), 128 + SIGKILL);
  // The next call is answered (that Palvoro is not running) well within its
  // bound, and says no more.
  const auto asked = std::chrono::steady_clock::now();
  auto after = mcp->call("status", Json::object(), 120s);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 60s) << after.text;
}

// A folder whose project file is no plain file is refused in a plain
// sentence first, then with what is wrong with that file, as reading any
// other file of ours says it.
TEST_F(ProjectLife, OpeningAFolderWhoseProjectFileIsNoPlainFileSaysWhatIsWrong) {
  struct Case {
    const char* name;
    const char* said;
  };
  const Case cases[] = {{"Pipe", "not a regular file"}, {"Zero", "not a regular file"}, {"Inner", "Is a directory"}};
  const fs::path pipe = videos() / "Pipe.palvoro", zero = videos() / "Zero.palvoro", inner = videos() / "Inner.palvoro";
  for (const fs::path& p : {pipe, zero, inner}) fs::create_directories(p);
  ASSERT_EQ(::mkfifo((pipe / "project.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", zero / "project.json");
  fs::create_directories(inner / "project.json");
  const pid_t app = start_ready();
  auto mcp = agent();
  for (const Case& c : cases) {
    const fs::path folder = videos() / (std::string(c.name) + ".palvoro");
    auto r = mcp->call("open_project", {{"path", folder.string()}}, 30s);
    EXPECT_TRUE(r.error) << c.name;
    EXPECT_EQ(r.code(), "bad_arguments") << c.name << ": " << r.text;
    EXPECT_EQ(r.text.rfind("That folder\u2019s project file can\u2019t be read, so it can\u2019t be opened (", 0), 0u)
        << c.name << ": " << r.text;
    EXPECT_NE(r.text.find("reading " + (folder / "project.json").string() + ": " + c.said), std::string::npos)
        << c.name << ": " << r.text;
    EXPECT_EQ(r.text.find("without a Palvoro project"), std::string::npos) << c.name << ": " << r.text;
  }
  quit(app);
}

// The person moves the project open in the editor to the Trash from the
// title bar: the sheet's Move to Trash closes it, trashes it, and the
// projects screen shows the others.
TEST_F(ProjectLife, TheTitleBarsTrashMovesTheOpenProjectToTheTrash) {
  const fs::path alpha = make_project("Alpha");
  (void)make_project("Beta");
  const pid_t app = start_ready({alpha.string()});
  const std::string window = first_window();
  confirm_trash_in_title_bar(window, "Alpha");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(eventually([&] { return !fs::exists(alpha); }, 15s)) << log() << output_folders::slurp(access());
  EXPECT_TRUE(fs::exists(trash_files() / "Alpha.palvoro" / "project.json"));
  EXPECT_TRUE(eventually([&] { return find_shown(access(), "button", "Beta").has_value(); })) << log();
  EXPECT_FALSE(says(access(), "close it first"));
  picture("title-bar-trash-done");
  quit(app);
}

// The disk is slow to take the project's files (each write held for a
// minute): the person moves the open project, just edited, to the Trash.
// The edit is written behind the window first, which goes on answering
// with the project still open; the project goes to the Trash with the edit
// once it is on disk.
TEST_F(ProjectLife, TheTrashOfAnEditedProjectOnASlowDiskNeverHoldsTheWindow) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = make_project("Alpha");
  const pid_t app = open_with_writes_held(alpha);
  const std::string window = first_window();
  ASSERT_TRUE(seen("button", "Projects", 30s));
  window_ping::Pinger ping(x_->display(), app);
  answering(ping);
  if (HasFatalFailure()) return;

  mark_until_its_write_is_held(window);
  if (HasFatalFailure()) return;
  confirm_trash_in_title_bar(window, "Alpha");
  if (HasFatalFailure()) return;
  // Answered while the write is held, with the project still there.
  ping.reset();
  ASSERT_TRUE(eventually([&] { return ping.answered() > 3; }, 30s));
  EXPECT_TRUE(fs::exists(alpha / "project.json"));

  ASSERT_TRUE(eventually([&] { return !fs::exists(alpha); }, 120s)) << log();
  auto in_trash = Project::load(trash_files() / alpha.filename());
  ASSERT_TRUE(in_trash) << in_trash.error().to_string();
  EXPECT_EQ(in_trash->markers.size(), 1u) << "the edit stayed behind";
  EXPECT_TRUE(eventually([&] { return says(access(), "Moved \u201c" "Alpha\u201d to the Trash"); }))
      << output_folders::slurp(access());
  ASSERT_TRUE(eventually([&] { return ping.answered() > 3; }, 30s));
  // Frames on a loaded machine take a while; the held write a minute.
  EXPECT_LT(ping.longest(), 5s);
  EXPECT_EQ(held_writes(), 1u) << "the same edit was written twice\n" << log();
  quit(app);
}

// With edits not saved (autosave off), another project picked on the projects
// screen asks there: the sheet shows over the projects, a click beside it
// (on "Blank project") cancels and names the project as the screen does,
// Cancel keeps the edits, "Blank project" asks before it makes anything, a
// secondary click on a card opens its menu, and after Ctrl+S in the editor
// the other project opens without a question.
TEST_F(ProjectLife, UnsavedEditsAskOnTheProjectsScreenAndASaveEndsTheQuestion) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = make_project("Alpha");
  const fs::path beta = make_project("Beta");
  test::write_text(data() / "editor-preferences.json", "{\"autosave\": false}");
  const pid_t app = start_ready({alpha.string()});
  const std::string window = first_window();
  const auto asked = [&] { return find_shown(access(), "dialog", "Save changes to \u201c" "Alpha\u201d?").has_value(); };
  const auto on_projects = [&] {
    ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
    auto projects = seen("button", "Projects", 30s);
    ASSERT_TRUE(projects);
    click_at(window, *projects);
    ASSERT_TRUE(eventually([&] { return placed_named("Projects").has_value(); })) << log();
  };
  // An edit: a marker at the playhead, by its key.
  ASSERT_TRUE(seen("button", "Projects", 30s));
  ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "m"}));
  ASSERT_TRUE(eventually([&] { return find_shown(access(), "status", "Edited") && says(access(), "Undo Add marker"); }))
      << output_folders::slurp(access());
  on_projects();
  if (HasFatalFailure()) return;

  // A quick secondary click on a card (down and up between two frames)
  // opens the card's menu while the edited project stays open; Escape
  // closes it.
  auto card = seen("button", "Beta");
  ASSERT_TRUE(card);
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(card->x + card->w / 2),
                       std::to_string(card->y + card->h / 2), "click", "3"}));
  EXPECT_TRUE(eventually([&] { return says(access(), "Copy as ZIP"); })) << "no card menu\n"
                                                                        << output_folders::slurp(access());
  picture("card-menu-beside-an-open-project");
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "Escape"}));
  EXPECT_TRUE(eventually([&] { return !says(access(), "Copy as ZIP"); })) << output_folders::slurp(access());

  // Beta is picked: the question comes on the projects screen.
  click_at(window, *card);
  ASSERT_TRUE(eventually(asked)) << "no question on the projects screen\n" << output_folders::slurp(access());
  EXPECT_TRUE(placed_named("Projects").has_value()) << "the screen changed under the question";
  picture("unsaved-question-on-projects");
  // A click beside the sheet, where "Blank project" lies under its scrim,
  // cancels: no blank project is made, and the toast names Beta as the
  // projects screen names it.
  auto blank = find_shown(access(), "button", "Blank project");
  ASSERT_TRUE(blank) << output_folders::slurp(access());
  const std::size_t projects_before = output_folders::folders(videos(), true).size();
  click_at(window, *blank);
  EXPECT_TRUE(eventually([&] { return says(access(), "\u201c" "Beta\u201d wasn\u2019t opened"); }))
      << output_folders::slurp(access());
  EXPECT_FALSE(says(access(), "Beta.palvoro\u201d"));
  EXPECT_TRUE(eventually([&] { return !asked(); })) << output_folders::slurp(access());
  picture("unsaved-question-cancelled");
  EXPECT_EQ(output_folders::folders(videos(), true).size(), projects_before) << "a blank project was made";

  // Asked again; its Cancel keeps Alpha open with its edit.
  card = seen("button", "Beta");
  ASSERT_TRUE(card);
  click_at(window, *card);
  ASSERT_TRUE(eventually(asked)) << output_folders::slurp(access());
  const auto press_cancel = [&] {
    // The sheet settles before its button is pressed.
    const std::optional<Shown> cancel = settled_button("Cancel");
    ASSERT_TRUE(cancel) << output_folders::slurp(access());
    click_at(window, *cancel);
    EXPECT_TRUE(eventually([&] { return !asked(); })) << output_folders::slurp(access());
  };
  press_cancel();
  if (HasFatalFailure()) return;

  // "Blank project" asks about Alpha's edits before it makes anything: its
  // Cancel leaves no blank project on disk.
  blank = find_shown(access(), "button", "Blank project");
  ASSERT_TRUE(blank) << output_folders::slurp(access());
  click_at(window, *blank);
  ASSERT_TRUE(eventually(asked)) << "no question before the blank project\n" << output_folders::slurp(access());
  EXPECT_EQ(output_folders::folders(videos(), true).size(), projects_before) << "made before the answer";
  press_cancel();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(eventually([&] { return says(access(), "No blank project was made"); })) << output_folders::slurp(access());
  EXPECT_EQ(output_folders::folders(videos(), true).size(), projects_before) << "a blank project was made";

  // Back in the editor, Ctrl+S saves; Beta then opens without a question.
  auto back = seen("button", "Back to \u201c" "Alpha\u201d");
  ASSERT_TRUE(back);
  click_at(window, *back);
  ASSERT_TRUE(eventually([&] { return placed_named("Alpha \u2014 Palvoro").has_value(); })) << log();
  const std::string saved_before = output_folders::slurp(alpha / "project.json");
  ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "ctrl+s"}));
  ASSERT_TRUE(eventually([&] { return output_folders::slurp(alpha / "project.json") != saved_before; })) << log();
  on_projects();
  if (HasFatalFailure()) return;
  card = seen("button", "Beta");
  ASSERT_TRUE(card);
  click_at(window, *card);
  EXPECT_TRUE(eventually([&] { return placed_named("Beta \u2014 Palvoro").has_value(); })) << log();
  EXPECT_FALSE(asked()) << output_folders::slurp(access());
  quit(app);
}

// With autosave on and the open project's folder moved away, its edits
// cannot be saved: on the projects screen, a card (double-clicked) and
// "Blank project" both
// ask about them there (the question is on screen for the person to
// read), and Cancel leaves the projects as they were, with no Untitled
// folder made before or after the answer.
TEST_F(ProjectLife, AnUnsaveableProjectIsAskedAboutOnTheProjectsScreenAndCancelMakesNothing) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = make_project("Alpha");
  make_project("Beta");
  const pid_t app = start_ready({alpha.string()});
  const std::string window = first_window();
  const auto asked = [&] { return find_shown(access(), "dialog", "Save changes to \u201c" "Alpha\u201d?").has_value(); };
  ASSERT_TRUE(seen("button", "Projects", 30s));
  ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "m"}));
  ASSERT_TRUE(eventually([&] { return says(access(), "Undo Add marker"); })) << output_folders::slurp(access());
  // The folder goes away under the open project.
  fs::rename(alpha, dir() / "Moved away.palvoro");
  auto projects = seen("button", "Projects");
  ASSERT_TRUE(projects);
  click_at(window, *projects);
  ASSERT_TRUE(eventually([&] { return placed_named("Projects").has_value(); })) << log();
  const std::size_t before = output_folders::folders(videos(), true).size();
  const auto press_cancel = [&] {
    const std::optional<Shown> cancel = settled_button("Cancel");
    ASSERT_TRUE(cancel) << output_folders::slurp(access());
    click_at(window, *cancel);
    EXPECT_TRUE(eventually([&] { return !asked(); })) << output_folders::slurp(access());
  };

  // The card is opened as many people open things: with a double-click.
  // Its first click asks; its second lands on the question's scrim and
  // leaves the question there.
  auto card = seen("button", "Beta");
  ASSERT_TRUE(card);
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(card->x + card->w / 2),
                       std::to_string(card->y + card->h / 2), "click", "--repeat", "2", "--delay", "120", "1"}));
  ASSERT_TRUE(eventually(asked)) << "no question for the card\n" << output_folders::slurp(access());
  EXPECT_TRUE(eventually([&] { return says(access(), "moved or deleted"); })) << output_folders::slurp(access());
  EXPECT_FALSE(says(access(), "wasn\u2019t opened")) << "the double-click's second click cancelled the question";
  picture("unsaveable-question-for-a-card");
  press_cancel();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(eventually([&] { return says(access(), "\u201c" "Beta\u201d wasn\u2019t opened"); }))
      << output_folders::slurp(access());

  auto blank = seen("button", "Blank project");
  ASSERT_TRUE(blank);
  click_at(window, *blank);
  ASSERT_TRUE(eventually(asked)) << "no question before the blank project\n" << output_folders::slurp(access());
  EXPECT_EQ(output_folders::folders(videos(), true).size(), before) << "made before the answer";
  picture("unsaveable-question-for-blank-project");
  press_cancel();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(eventually([&] { return says(access(), "No blank project was made"); })) << output_folders::slurp(access());
  EXPECT_EQ(output_folders::folders(videos(), true).size(), before) << "Cancel left a folder";
  picture("unsaveable-question-cancelled");
  quit(app);
}

// An agent's record_stop while the take is to open in place of a project
// with unsaved edits: the person is asked whether to save it, and the
// agent hears so in progress notifications instead of silence; when the
// person cancels the question, record_stop answers at once that the take
// was kept but not opened.
TEST_F(ProjectLife, RecordStopSaysItWaitsForTheSaveQuestionAndAnswersWhenItIsCancelled) {
  if (!show_xlogo()) GTEST_SKIP() << "xdotool or xlogo is not installed (scripts/deps installs them)";
  const fs::path alpha = make_project("Alpha");
  test::write_text(data() / "editor-preferences.json", "{\"autosave\": false}");
  const pid_t app = start_ready({alpha.string()});
  const std::string window = first_window();
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  // An edit the person has not saved.
  auto edited = mcp->call("edit", {{"ops", Json::array({{{"op", "add_marker"}, {"at", 0.5}}})}});
  ASSERT_FALSE(edited.error) << edited.text;
  wait_for_xlogo(*mcp);
  if (HasFatalFailure()) return;
  auto started = mcp->call("record_start", {{"window", "xlogo"}, {"countdown", 1}});
  ASSERT_FALSE(started.error) << started.text << "\n" << log();
  (void)mcp->call("wait", {{"seconds", 1}});
  const int stop_id = mcp->send_call_with_progress("record_stop", Json::object(), "stop-1");
  const std::string question = "Save changes to \u201c" "Alpha\u201d?";
  auto [heard, answer] = progress_or_answer(*mcp, stop_id, "stop-1", 60s);
  ASSERT_TRUE(answer.is_null()) << "record_stop answered before the question: " << answer.dump() << "\n" << log();
  EXPECT_EQ(heard, "the person is asked whether to save the open project") << log();
  ASSERT_TRUE(eventually([&] { return find_shown(access(), "dialog", question).has_value(); }))
      << output_folders::slurp(access());
  picture("save-question-while-record-stop-waits");
  // The person cancels: the answer comes at once.
  const std::optional<Shown> cancel = settled_button("Cancel");
  ASSERT_TRUE(cancel) << output_folders::slurp(access());
  ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
  const auto cancelled = std::chrono::steady_clock::now();
  click_at(window, *cancel);
  answer = progress_or_answer(*mcp, stop_id, "", 20s).second;
  ASSERT_FALSE(answer.is_null()) << "record_stop did not answer after the question was cancelled\n" << log();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 10s);
  const Mcp::Result stopped = Mcp::result_of(answer);
  EXPECT_FALSE(stopped.error) << stopped.text;
  EXPECT_NE(stopped.text.find("It wasn't opened"), std::string::npos) << stopped.text;
  EXPECT_EQ(stopped.data.value("open", true), false) << stopped.data.dump();
  EXPECT_TRUE(fs::exists(fs::path(stopped.data.value("path", std::string())) / "project.json")) << stopped.data.dump();
  // The unsaved project stays open; the fixture ends the program.
  (void)app;
}

// An agent's open_project in place of a project with unsaved edits: the
// person is asked whether to save it, and the agent hears so in progress
// notifications; the answer comes at once when the person answers, Cancel
// (the other project was not opened) or "Don't save" (it was).
TEST_F(ProjectLife, OpenProjectSaysItWaitsForTheSaveQuestionAndAnswersWhenThePersonDoes) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = make_project("Alpha");
  const fs::path beta = make_project("Beta");
  test::write_text(data() / "editor-preferences.json", "{\"autosave\": false}");
  const pid_t app = start_ready({alpha.string()});
  const std::string window = first_window();
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  auto edited = mcp->call("edit", {{"ops", Json::array({{{"op", "add_marker"}, {"at", 0.5}}})}});
  ASSERT_FALSE(edited.error) << edited.text;
  const std::string question = "Save changes to \u201c" "Alpha\u201d?";
  struct Case {
    std::string path;
    std::string button;
    bool opens;
  };
  // A blank project is made before the question, so its Cancel keeps it.
  for (const Case& c : {Case{beta.string(), "Cancel", false}, Case{"new", "Cancel", false},
                        Case{beta.string(), "Don\u2019t save", true}}) {
    SCOPED_TRACE(c.path + " " + c.button);
    const std::string token = "open-" + c.path + c.button;
    const int open_id = mcp->send_call_with_progress("open_project", {{"path", c.path}}, token);
    auto [heard, answer] = progress_or_answer(*mcp, open_id, token, 60s);
    ASSERT_TRUE(answer.is_null()) << "open_project answered before the question: " << answer.dump() << "\n" << log();
    EXPECT_EQ(heard, "the person is asked whether to save the open project") << log();
    ASSERT_TRUE(eventually([&] { return find_shown(access(), "dialog", question).has_value(); }))
        << output_folders::slurp(access());
    const std::optional<Shown> button = settled_button(c.button);
    ASSERT_TRUE(button) << output_folders::slurp(access());
    ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
    const auto pressed = std::chrono::steady_clock::now();
    click_at(window, *button);
    answer = progress_or_answer(*mcp, open_id, "", 20s).second;
    ASSERT_FALSE(answer.is_null()) << "open_project did not answer after " << c.button << "\n" << log();
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 10s);
    const Mcp::Result opened = Mcp::result_of(answer);
    if (c.opens) {
      EXPECT_FALSE(opened.error) << opened.text;
      EXPECT_NE(opened.text.find("Opened Beta"), std::string::npos) << opened.text;
    } else if (c.path == "new") {
      EXPECT_TRUE(opened.error) << opened.text;
      EXPECT_EQ(opened.code(), "cancelled") << opened.data.dump();
      const std::string kept = opened.data.value("path", "");
      EXPECT_TRUE(fs::is_directory(kept)) << opened.data.dump();
      EXPECT_EQ(fs::path(kept).parent_path(), videos()) << kept;
      EXPECT_NE(opened.text.find(" the person cancelled and kept it open. The new project stays in the projects "
                                 "folder at " + kept + ";"),
                std::string::npos)
          << opened.text;
    } else {
      EXPECT_TRUE(opened.error) << opened.text;
      EXPECT_EQ(opened.code(), "cancelled") << opened.data.dump();
      EXPECT_EQ(opened.text,
                "Beta wasn't opened: asked whether to save the changes to \u201c" "Alpha\u201d first, the person "
                "cancelled and kept it open.");
    }
  }
  // The unsaved marker went with "Don't save".
  auto reread = Project::open(alpha);
  ASSERT_TRUE(reread) << reread.error().to_string();
  EXPECT_TRUE(reread->project.markers.empty());
  quit(app);
}

// Two open_project calls while the person is asked whether to save: the
// question stands for both, so the person's Cancel answers both at once; a
// second new project is not made meanwhile (it is refused at once), and the
// first one's Cancel names where it stays.
TEST_F(ProjectLife, TwoOpensWhileTheSaveQuestionIsUpBothHearThePersonsCancel) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = make_project("Alpha");
  const fs::path beta = make_project("Beta");
  const fs::path gamma = make_project("Gamma");
  test::write_text(data() / "editor-preferences.json", "{\"autosave\": false}");
  const pid_t app = start_ready({alpha.string()});
  const std::string window = first_window();
  auto mcp = agent();
  ASSERT_TRUE(mcp);
  auto edited = mcp->call("edit", {{"ops", Json::array({{{"op", "add_marker"}, {"at", 0.5}}})}});
  ASSERT_FALSE(edited.error) << edited.text;
  const std::string question = "Save changes to \u201c" "Alpha\u201d?";
  struct Case {
    std::string first, second;
  };
  for (const Case& c : {Case{beta.string(), gamma.string()}, Case{"new", "new"}}) {
    SCOPED_TRACE(c.first + " then " + c.second);
    const std::string token = "first-" + c.first;
    const int first = mcp->send_call_with_progress("open_project", {{"path", c.first}}, token);
    auto [heard, early] = progress_or_answer(*mcp, first, token, 60s);
    ASSERT_TRUE(early.is_null()) << "open_project answered before the question: " << early.dump() << "\n" << log();
    ASSERT_TRUE(eventually([&] { return find_shown(access(), "dialog", question).has_value(); }))
        << output_folders::slurp(access());
    const int second = mcp->send_call("open_project", {{"path", c.second}});
    std::map<int, Json> answers;
    auto collect = [&](std::chrono::seconds limit) {
      for (const auto end = std::chrono::steady_clock::now() + limit;
           answers.size() < 2 && std::chrono::steady_clock::now() < end;) {
        Json m = mcp->next_message(1s);
        if (m.is_object() && m.contains("id") && (m["id"] == first || m["id"] == second)) answers[m["id"].get<int>()] = m;
      }
    };
    if (c.second == "new") {
      // Refused at once, the question still up.
      collect(20s);
      ASSERT_TRUE(answers.count(second)) << log();
      EXPECT_EQ(Mcp::result_of(answers[second]).code(), "busy") << answers[second].dump();
      EXPECT_FALSE(answers.count(first)) << answers[first].dump();
    }
    const std::optional<Shown> button = settled_button("Cancel");
    ASSERT_TRUE(button) << output_folders::slurp(access());
    ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
    const auto pressed = std::chrono::steady_clock::now();
    click_at(window, *button);
    collect(20s);
    ASSERT_EQ(answers.size(), 2u) << "not every open_project answered after Cancel\n" << log();
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 20s);
    const Mcp::Result a = Mcp::result_of(answers[first]);
    EXPECT_EQ(a.code(), "cancelled") << a.text;
    if (c.first == "new") {
      EXPECT_TRUE(fs::is_directory(a.data.value("path", ""))) << a.data.dump();
    } else {
      const Mcp::Result b = Mcp::result_of(answers[second]);
      EXPECT_EQ(b.code(), "cancelled") << b.text;
      EXPECT_EQ(a.text, "Beta wasn't opened: asked whether to save the changes to \u201c" "Alpha\u201d first, the "
                        "person cancelled and kept it open.");
      EXPECT_EQ(b.text, "Gamma wasn't opened: asked whether to save the changes to \u201c" "Alpha\u201d first, the "
                        "person cancelled and kept it open.");
    }
  }
  quit(app);
}

// A take opened as it was recorded has no project yet, so its edits cannot
// be saved without a place: Ctrl+Q, the window manager's close, another
// program's close request (straight to the window, or through the window
// manager as a taskbar's Close) and a second start that hands over another
// project each ask about them first, in the
// form for a recording never saved (its Save asks where), and Cancel keeps
// the take open with its edit. "Don't save" then quits and leaves the
// recording where it was.
TEST_F(ProjectLife, LeavingATakeNeverSavedAsksAboutItsEditsEveryWay) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const fs::path take = videos() / "Take";
  ASSERT_TRUE(test::write_scene_recording(take, 320, 180, 30, 30));
  const fs::path beta = make_project("Beta");
  const pid_t app = start_ready({take.string()});
  const std::string window = first_window();
  const auto asked = [&] { return find_shown(access(), "dialog", "Save changes to \u201cTake\u201d?").has_value(); };
  ASSERT_TRUE(seen("status", "Not saved", 30s));
  ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "m"}));
  ASSERT_TRUE(eventually([&] { return says(access(), "Undo Add marker"); })) << output_folders::slurp(access());

  struct Case {
    std::string name;
    std::function<void()> leave;
    bool from_behind = false;  // asked while another window is in front
  };
  const std::vector<Case> cases = {
      {"Ctrl+Q", [&] { ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "ctrl+q"})); }},
      {"the window manager's close",
       [&] {
         ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
         ASSERT_TRUE(x_->run({"xdotool", "key", "alt+F4"}));
       }},
      {"a second start with another project",
       [&] {
         const pid_t second = start({beta.string()});
         EXPECT_EQ(wait_exit(second, 20s), 0) << log();
       }},
  };
  // Another client's close requests, sent while another window has the
  // focus, as a taskbar's Close or a script's would be.
  bool logo = false;
  std::vector<Case> all = cases;
  for (const close_request::Way way : kCloseRequests)
    all.push_back({close_request::name_of(way), [&, way] {
                     if (!logo) {
                       logo = show_xlogo();
                       ASSERT_TRUE(logo);
                     }
                     ASSERT_TRUE(x_->run({"xdotool", "search", "--sync", "--onlyvisible", "--class", "xlogo",
                                          "windowactivate", "--sync"}));
                     ASSERT_TRUE(close_request::send(x_->display(), window, way));
                   },
                   true});
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove(access(), ec);
    c.leave();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(eventually(asked)) << "left without a question\n" << log() << output_folders::slurp(access());
    // Asked in front, where the person and a screen reader meet it.
    if (c.from_behind) {
      EXPECT_TRUE(eventually([&] { return keyboard_on_active_program_window(); })) << log();
    }
    // The question for work with no place yet: its Save asks where.
    EXPECT_TRUE(find_shown(access(), "button", "Save\u2026")) << output_folders::slurp(access());
    const std::optional<Shown> cancel = settled_button("Cancel");
    ASSERT_TRUE(cancel) << output_folders::slurp(access());
    ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
    click_at(window, *cancel);
    ASSERT_TRUE(eventually([&] { return !asked(); })) << output_folders::slurp(access());
    EXPECT_EQ(::waitpid(app, nullptr, WNOHANG), 0) << "the program ended\n" << log();
    EXPECT_TRUE(seen("status", "Not saved").has_value()) << "the take did not stay open";
  }
  picture("take-never-saved-stays-after-cancel");

  std::error_code ec;
  fs::remove(access(), ec);
  ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "ctrl+q"}));
  ASSERT_TRUE(eventually(asked)) << output_folders::slurp(access());
  picture("take-never-saved-question");
  const std::optional<Shown> dont = settled_button("Don\u2019t save");
  ASSERT_TRUE(dont) << output_folders::slurp(access());
  click_at(window, *dont);
  EXPECT_EQ(wait_exit(app, 30s), 0) << log();
  EXPECT_TRUE(fs::exists(take / "metadata.json"));
  EXPECT_FALSE(fs::exists(take / "project.json"));
}

// With nothing open, the title bar's close on the projects screen puts the
// window away (the program stays in the tray); another program's close
// request gets the same answer, and the next start shows the window again.
TEST_F(ProjectLife, EveryCloseRequestOnTheProjectsScreenPutsTheWindowAwayAsTheTitleBarsDoes) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  const pid_t app = start_ready();
  const std::string window = first_window();
  ASSERT_FALSE(window.empty()) << log();
  const auto shown = [&] {
    std::istringstream ids(windows(true));
    for (std::string id; ids >> id;)
      if (id == window) return true;
    return false;
  };
  ASSERT_TRUE(show_xlogo());
  for (const close_request::Way way : kCloseRequests) {
    SCOPED_TRACE(close_request::name_of(way));
    ASSERT_TRUE(eventually(shown)) << log();
    ASSERT_TRUE(x_->run({"xdotool", "search", "--sync", "--onlyvisible", "--class", "xlogo", "windowactivate", "--sync"}));
    ASSERT_TRUE(close_request::send(x_->display(), window, way));
    EXPECT_TRUE(eventually([&] { return !shown(); })) << "the window stayed\n" << log();
    const pid_t second = start({});
    EXPECT_EQ(wait_exit(second, 20s), 0) << log();
  }
  EXPECT_TRUE(eventually(shown)) << log();
  quit(app);
}

// The program started from an interactive shell on a terminal of its own,
// in the background (`Palvoro … &`) or in the foreground; closing the
// terminal (its master side) is what a person closing the terminal window
// does. The test process takes the program back as its parent when the
// shell ends, so that it sees how the program ended.
class Terminal {
 public:
  Terminal(const std::vector<std::string>& command, const std::vector<std::string>& env, const fs::path& pid_file,
           bool background) {
    (void)::prctl(PR_SET_CHILD_SUBREAPER, 1);
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) return;
    std::vector<std::string> args = {"/bin/bash", "--norc", "--noprofile", "-i"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env;
    for (auto& v : e) envp.push_back(v.data());
    envp.push_back(nullptr);
    shell_ = ::fork();
    if (shell_ == 0) {
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      for (int fd : {0, 1, 2}) ::dup2(slave, fd);
      ::close(slave);
      ::close(master_);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(slave);
    // The shell writes the program's process id, then becomes the program.
    std::string line = "sh -c 'echo $$ > " + pid_file.string() + "; exec";
    for (const std::string& c : command) line += " \"" + c + "\"";
    line += "'";
    line += background ? " &\n" : "\n";
    (void)!::write(master_, line.data(), line.size());
    reader_ = std::thread([this] { read_all(); });
  }
  ~Terminal() {
    close();
    if (shell_ > 0) {
      ::kill(shell_, SIGKILL);
      ::waitpid(shell_, nullptr, 0);
    }
  }
  // The terminal window closes.
  void close() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  std::string shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  // What the shell and the program write, read as a terminal reads it (a
  // terminal nobody reads would stop the program at its next log line).
  void read_all() {
    char buffer[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      shown_.append(buffer, std::size_t(n));
    }
  }

  int master_ = -1;
  pid_t shell_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string shown_;
};

// The session's end with unsaved edits and autosave off asks nothing: the
// program ends within seconds with the edits saved, and the next start names
// the project first among the recent ones. It ends so by SIGTERM, by SIGHUP,
// when the terminal it was started from closes, whether it was started in
// the background or the foreground, and when another program destroys its
// window.
TEST_F(ProjectLife, TheSessionsEndKeepsUnsavedEditsAndTheNextStartOffersThem) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  enum class End { Term, Hup, TerminalBehind, TerminalInFront, WindowDestroyed };
  struct Case {
    std::string name;
    End end;
  };
  const std::vector<Case> cases = {{"SIGTERM", End::Term},
                                   {"SIGHUP", End::Hup},
                                   {"the terminal of `Palvoro &` closed", End::TerminalBehind},
                                   {"the terminal of `Palvoro` closed", End::TerminalInFront},
                                   {"the window destroyed by xdotool", End::WindowDestroyed}};
  test::write_text(data() / "editor-preferences.json", "{\"autosave\": false}");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path alpha = make_project("Alpha");
    std::optional<Terminal> terminal;
    pid_t app = -1;
    if (c.end == End::TerminalBehind || c.end == End::TerminalInFront) {
      const fs::path pid_file = dir() / "app.pid";
      std::error_code ec;
      fs::remove(pid_file, ec);
      terminal.emplace(std::vector<std::string>{PALVORO_PROGRAM, alpha.string()}, env(), pid_file,
                       c.end == End::TerminalBehind);
      ASSERT_TRUE(eventually([&] { return !output_folders::slurp(pid_file).empty(); })) << terminal->shown();
      app = std::stoi(output_folders::slurp(pid_file));
      running_.push_back(app);
      EXPECT_TRUE(eventually([&] { return ready(); }, 30s)) << log() << terminal->shown();
    } else {
      app = start_ready({alpha.string()});
    }
    const std::string window = first_window();
    ASSERT_TRUE(eventually([&] { return find_shown(access(), "button", "Projects").has_value(); }, 30s))
        << output_folders::slurp(access());
    ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
    ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "m"}));
    ASSERT_TRUE(eventually([&] { return find_shown(access(), "status", "Edited") && says(access(), "Undo Add marker"); }))
        << output_folders::slurp(access());
    const std::string saved_before = output_folders::slurp(alpha / "project.json");

    switch (c.end) {
      case End::Term: ::kill(app, SIGTERM); break;
      case End::Hup: ::kill(app, SIGHUP); break;
      case End::WindowDestroyed: ASSERT_TRUE(x_->run({"xdotool", "windowclose", window})); break;
      default: terminal->close(); break;
    }
    // The program is the test's own child, or comes back to it when its
    // shell ends first; a shell that outlived it took its exit status.
    int status = -1;
    ASSERT_TRUE(eventually([&] {
      int raw = 0;
      const pid_t got = ::waitpid(app, &raw, WNOHANG);
      if (got == app) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      else if (got < 0 && errno == ECHILD && ::kill(app, 0) != 0 && errno == ESRCH && terminal) status = 0;
      return got == app || status == 0;
    }, 10s)) << "still running 10 s after the end\n" << log();
    std::erase(running_, app);
    EXPECT_EQ(status, 0) << log();
    EXPECT_NE(output_folders::slurp(alpha / "project.json"), saved_before) << "the edit was not kept";
    auto reopened = Project::open(alpha);
    ASSERT_TRUE(reopened) << reopened.error().to_string();
    EXPECT_EQ(reopened->project.markers.size(), 1u);

    std::error_code ec;
    fs::remove(access(), ec);
    app = start_ready();
    EXPECT_TRUE(eventually([&] {
      return says(access(), "Your unsaved edits to \u201cAlpha\u201d were kept when the session ended") &&
             find_shown(access(), "button", "Alpha").has_value();
    }, 30s)) << log() << output_folders::slurp(access());
    if (c.end == End::Term) picture("kept-edits-on-projects");
    quit(app);
    fs::remove_all(alpha, ec);
  }
}

// The session's end over a take opened as it was recorded ("Not saved"):
// nobody is there to choose a place, so its edits go into a new project
// beside the recording, under the next free name when its own is taken, with
// autosave on or off; the recording stays as it was, and the next start says
// where the edits are and lists the new project first.
TEST_F(ProjectLife, TheSessionsEndKeepsTheEditsOfATakeNeverSavedInANewProject) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  struct Case {
    std::string name;
    int signal;
    bool autosave;
    bool name_taken;  // a project named as the take stands beside it already
  };
  const std::vector<Case> cases = {{"SIGTERM, autosave off", SIGTERM, false, false},
                                   {"SIGHUP, autosave on, the name taken", SIGHUP, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_text(data() / "editor-preferences.json",
                     std::string("{\"autosave\": ") + (c.autosave ? "true" : "false") + "}");
    const fs::path take = videos() / "Take";
    ASSERT_TRUE(test::write_scene_recording(take, 320, 180, 30, 30));
    const fs::path other = c.name_taken ? make_project("Take") : fs::path();
    const std::string other_before = c.name_taken ? output_folders::slurp(other / "project.json") : std::string();
    // Named as the program names the recording it opened, links resolved.
    const fs::path kept = fs::weakly_canonical(videos()) / (c.name_taken ? "Take 2.palvoro" : "Take.palvoro");

    std::error_code ec;
    fs::remove(access(), ec);
    pid_t app = start_ready({take.string()});
    const std::string window = first_window();
    ASSERT_TRUE(seen("status", "Not saved", 30s));
    ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
    ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "m"}));
    ASSERT_TRUE(eventually([&] { return says(access(), "Undo Add marker"); })) << output_folders::slurp(access());

    ::kill(app, c.signal);
    EXPECT_EQ(wait_exit(app, 10s), 0) << log();
    auto reopened = Project::open(kept);
    ASSERT_TRUE(reopened) << reopened.error().to_string() << "\n" << log();
    EXPECT_EQ(reopened->project.markers.size(), 1u);
    EXPECT_EQ(fs::weakly_canonical(reopened->project.recording), fs::weakly_canonical(take));
    EXPECT_FALSE(fs::exists(take / "project.json")) << "the recording was changed";
    if (c.name_taken) {
      EXPECT_EQ(output_folders::slurp(other / "project.json"), other_before);
    }
    EXPECT_NE(log().find("were saved in the new project " + kept.string()), std::string::npos) << log();

    fs::remove(access(), ec);
    app = start_ready();
    const std::string label = kept.stem().string();
    EXPECT_TRUE(eventually([&] {
      return says(access(), "Your edits to \u201c" + label + "\u201d were kept when the session ended, in the new "
                            "project " + kept.string()) &&
             find_shown(access(), "button", label).has_value();
    }, 30s)) << log() << output_folders::slurp(access());
    if (c.signal == SIGTERM) picture("take-edits-kept-on-projects");
    quit(app);
    for (const fs::path& p : {take, kept, other})
      if (!p.empty()) fs::remove_all(p, ec);
  }
}

// The session's end while the projects screen draws its cards' pictures:
// the drawing stops where it is instead of going through every project
// first, and the program ends cleanly, again and again.
TEST_F(ProjectLife, TheSessionsEndWhileThumbnailsAreDrawnStopsThemAndEndsCleanly) {
  constexpr int kProjects = 16;
  std::vector<fs::path> projects;
  for (int k = 0; k < kProjects; ++k)
    projects.push_back(make_project(std::string(k < 10 ? "Card 0" : "Card ") + std::to_string(k)));
  // The pictures drawn since `since`, in the per-user cache.
  const auto drawn_since = [&](fs::file_time_type since) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir(), ec))
      if (e.path().parent_path().filename() == "thumbnails" && e.path().extension() == ".png" &&
          fs::last_write_time(e.path(), ec) >= since)
        ++n;
    return n;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Every card's picture is out of date again.
    const auto now = fs::file_time_type::clock::now();
    for (const fs::path& p : projects) fs::last_write_time(p / "project.json", now);
    const pid_t app = start_ready();
    ASSERT_TRUE(eventually([&] { return drawn_since(now) > 0; }, 60s)) << log();
    ::kill(app, SIGTERM);
    EXPECT_EQ(wait_exit(app, 20s), 0) << log();
    EXPECT_LE(drawn_since(now), kProjects / 2) << "the quit waited for the pictures of every project";
  }
}

// A take cut short by a kill is recovered at the next start with its real
// frame count, and the first projects screen says so in the launcher's words.
TEST_F(ProjectLife, ARecoveredTakeIsToldOnTheFirstProjectsScreenWithItsFrames) {
  pid_t app = start_ready();
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  auto has_video = [&] {
    for (const fs::path& f : output_folders::folders(videos(), false)) {
      std::error_code ec;
      int segments = 0;
      for (const auto& e : fs::recursive_directory_iterator(f, ec))
        if (e.path().extension() == ".m4s" && e.is_regular_file() && e.file_size() > 0) ++segments;
      if (segments >= 2) return true;
    }
    return false;
  };
  ASSERT_TRUE(eventually(has_video, 40s)) << log();
  ::kill(app, SIGKILL);
  EXPECT_EQ(wait_exit(app, 10s), 128 + SIGKILL);
  std::error_code ec;
  fs::remove(access(), ec);
  app = start_ready();
  ASSERT_TRUE(eventually([&] { return says(access(), "Recovered "); }, 40s)) << log() << output_folders::slurp(access());
  const auto recordings = output_folders::folders(videos(), false);
  ASSERT_EQ(recordings.size(), 1u);
  const std::string name = recordings[0].filename().string();
  EXPECT_TRUE(says(access(), "Recovered " + name + " (1 take)")) << output_folders::slurp(access());
  // Its card is on the screen beside the notice.
  const auto projects = output_folders::folders(videos(), true);
  ASSERT_EQ(projects.size(), 1u);
  const std::string card = projects[0].stem().string();
  EXPECT_TRUE(eventually([&] {
    // Laid out in the finished window: below the screen's top band and heading.
    auto shown = find_shown(access(), "button", card);
    return shown && shown->y > 100 && says(access(), "Recovered ");
  }))
      << output_folders::slurp(access());
  picture("recovered-take-on-projects");
  const Json metadata = Json::parse(output_folders::slurp(recordings[0] / "metadata.json"), nullptr, false);
  ASSERT_TRUE(metadata.contains("sessions")) << metadata.dump();
  ASSERT_FALSE(metadata["sessions"].empty());
  const Json& session = metadata["sessions"][0];
  EXPECT_TRUE(session.value("recovered", false));
  EXPECT_GT(session.value("frameCount", 0), 0) << session.dump();
  quit(app);
}

// Links the program does not carry out are answered in its link panel: one
// it does not know, and one to record a phone or tablet.
TEST_F(ProjectLife, UnknownAndDeviceLinksAreAnsweredInWords) {
  const pid_t app = start_ready();
  struct Case {
    const char* link;
    const char* logged;
  };
  for (const Case c : {Case{"palvoro://no-such-thing", "a link names nothing Palvoro knows"},
                       Case{"palvoro://record-device", "a link asked to record a phone or tablet"}}) {
    const pid_t second = start({c.link});
    EXPECT_EQ(wait_exit(second, 10s), 0) << c.link;
    EXPECT_TRUE(eventually([&] { return log().find(c.logged) != std::string::npos; })) << c.link << "\n" << log();
    // The link panel tells the person, and closes by itself.
    EXPECT_TRUE(eventually([&] { return placed_named("Palvoro request").has_value(); })) << c.link;
    picture(std::string("link-") + (c.link + 10));
    EXPECT_TRUE(eventually([&] { return !placed_named("Palvoro request").has_value(); }, 20s)) << c.link;
  }
  // Nothing started recording.
  EXPECT_TRUE(output_folders::folders(videos(), false).empty());
  quit(app);
}

// An export link for the project open in the editor asks first, then the
// editor exports it with its own quick export into the recordings folder,
// as the question says, wherever the project itself lies.
TEST_F(ProjectLife, AnExportLinkExportsTheOpenProjectIntoTheRecordingsFolder) {
  const fs::path alpha = dir() / "Projects" / "Alpha.palvoro";
  ASSERT_TRUE(test::write_scene_recording(alpha / "recording", 320, 180, 30, 30));
  ASSERT_TRUE(Project::save(Project::create(alpha / "recording", 1000, {}), alpha));
  const pid_t app = start_ready({alpha.string()});
  ASSERT_TRUE(eventually([&] { return find_shown(access(), "button", "Move project to Trash\u2026").has_value(); }, 30s))
      << output_folders::slurp(access());
  const pid_t second = start({"palvoro://export"});
  EXPECT_EQ(wait_exit(second, 10s), 0);
  std::optional<Placed> panel;
  ASSERT_TRUE(eventually([&] { return (panel = placed_named("Palvoro request")).has_value(); })) << log();
  picture("export-link-question");
  // The question's Export button sits at the panel's bottom right; it takes
  // a click once the panel has armed it.
  const auto exported_in = [&](const fs::path& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.path().extension() == ".mp4" && e.path().filename().string().find("Alpha") != std::string::npos &&
          e.is_regular_file() && e.file_size() > 0)
        return true;
    return false;
  };
  const auto exported = [&] { return exported_in(videos() / "Exports"); };
  ASSERT_TRUE(eventually([&] {
    if (auto p = placed_named("Palvoro request")) {
      (void)x_->run({"xdotool", "mousemove", std::to_string(p->x + p->width - 16 - 48),
                     std::to_string(p->y + p->height - 31), "click", "1"});
      return false;
    }
    return true;
  }, 15s)) << "the question stayed";
  // Its progress is in front while it runs.
  EXPECT_TRUE(eventually([&] { return says(access(), "Exporting") || exported(); }, 60s))
      << output_folders::slurp(access());
  picture("export-link-progress");
  EXPECT_TRUE(eventually(exported, 120s)) << log();
  EXPECT_FALSE(exported_in(dir() / "Projects")) << "written beside the project";
  EXPECT_EQ(log().find("can\u2019t start from a link"), std::string::npos);
  picture("export-link-done");
  quit(app);
}

// Import video in the editor (its command, as File › Import Video… and the
// command palette run it) takes the projects screen's road: the chosen
// video becomes a project of its own, which opens.
TEST_F(ProjectLife, ImportVideoInTheEditorMakesAProjectOfTheVideo) {
  for (const char* tool : {"xdotool", "ffmpeg"})
    if (std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) != 0)
      GTEST_SKIP() << tool << " is not installed (scripts/deps installs it)";
  const fs::path video = dir() / "Clip.mp4";
  ASSERT_TRUE(x_->run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=30", "-t", "1",
                       "-pix_fmt", "yuv420p", video.string()}));
  ASSERT_TRUE(fs::exists(video));
  // No desktop portal: the chooser asks zenity, which here answers at once.
  const fs::path bin = dir() / "bin";
  fs::create_directories(bin);
  test::write_text(bin / "zenity", "#!/bin/sh\necho '" + video.string() + "'\n");
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  extra_env_.push_back("PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  extra_env_.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir() / "no-bus").string());
  const fs::path alpha = make_project("Alpha");
  const pid_t app = start_ready({alpha.string()});
  const std::string window = first_window();
  ASSERT_TRUE(eventually([&] { return find_shown(access(), "button", "Move project to Trash\u2026").has_value(); }, 30s))
      << output_folders::slurp(access());
  const auto clip_project = [&] {
    for (const fs::path& p : output_folders::folders(videos(), true))
      if (p.stem().string().find("Clip") != std::string::npos && fs::exists(p / "project.json")) return true;
    return false;
  };
  // Ctrl+K, the command's name, Return: as a person runs it.
  ASSERT_TRUE(x_->run({"xdotool", "windowactivate", "--sync", window}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "ctrl+k"}));
  ASSERT_TRUE(eventually([&] { return says(access(), "Search actions and settings"); })) << output_folders::slurp(access());
  ASSERT_TRUE(x_->run({"xdotool", "type", "--window", window, "import video"}));
  ASSERT_TRUE(eventually([&] { return says(access(), "import video"); })) << output_folders::slurp(access());
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "Return"}));
  EXPECT_TRUE(eventually(clip_project, 60s)) << log();
  EXPECT_EQ(log().find("Not a directory"), std::string::npos) << log();
  EXPECT_FALSE(says(access(), "Couldn\u2019t open the project"));
  // The new project is what the editor shows.
  EXPECT_TRUE(eventually([&] { return says(access(), "Clip"); }, 30s)) << output_folders::slurp(access());
  picture("import-video-from-the-editor");
  // The program ends with the test (its quit is another test's subject).
  (void)app;
}

}  // namespace
}  // namespace palvoro::app::project_life
