// Connecting a client on a fake home folder: the setup thread writes the
// client's settings, and taking its result in leaves the message, the
// connected agent's record and the client's new state.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "agent/src/wire/identity.h"
#include "app/src/agents/connect.h"
#include "base/testing/testing.h"

namespace palvoro::agents {
namespace {

namespace fs = std::filesystem;
using setup::Client;
using setup::SetupStatus;

// Takes the setup's result in once the thread has sent it.
std::optional<Connect::Finished> finish_setup(Connect& c, settings::Settings& s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (c.connecting() && std::chrono::steady_clock::now() < deadline) {
    if (auto f = c.poll(s)) return f;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

struct SetupRig {
  palvoro::test::TempDir home;
  fs::path mcp;
  settings::Settings s = settings::Settings::defaults();
  Connect connect{[this]() -> std::optional<fs::path> {
                    if (mcp.empty()) return std::nullopt;
                    return mcp;
                  },
                  home.path()};
  SetupRig() : mcp(home / "bin" / "palvoro-mcp") {}
};

TEST(ConnectAgent, SetupWritesTheClientAndRecordsItsInstallation) {
  SetupRig r;
  r.s.agents_enabled = false;
  r.s.connected_agents = {{"cursor", "old", false}, {"codex", "cc", true}};
  EXPECT_EQ(r.connect.client_states(std::chrono::steady_clock::now())[3].state, SetupStatus::Absent);

  r.connect.start_setup(Client::Cursor, r.s);
  EXPECT_TRUE(r.s.agents_enabled);  // connecting turns agents on
  EXPECT_EQ(r.connect.connecting(), Client::Cursor);
  EXPECT_FALSE(r.connect.last_setup());
  // Another client waits until this one is done.
  r.connect.start_setup(Client::Windsurf, r.s);
  EXPECT_EQ(r.connect.connecting(), Client::Cursor);

  auto done = finish_setup(r.connect, r.s);
  ASSERT_TRUE(done);
  EXPECT_FALSE(r.connect.connecting());
  auto token = setup::configured_token(Client::Cursor, r.home.path());
  ASSERT_TRUE(token);
  EXPECT_EQ(done->installation, credential_fingerprint(*token));
  ASSERT_TRUE(r.connect.last_setup());
  EXPECT_TRUE(r.connect.last_setup()->succeeded);
  EXPECT_EQ(r.connect.last_setup()->text, "Added to Cursor. Quit Cursor and open it again to use Palvoro.");
  // One record for the client, its windows setting carried over.
  EXPECT_EQ(r.s.connected_agents, (std::vector<settings::ConnectedAgent>{{"codex", "cc", true},
                                                                         {"cursor", done->installation, false}}));
  // The list is made again at once after a setup, not after its 3 s.
  const auto states = r.connect.client_states(std::chrono::steady_clock::now());
  EXPECT_EQ(states[3].state, SetupStatus::Current);
  EXPECT_EQ(states[0].state, SetupStatus::Absent);
}

TEST(ConnectAgent, FailuresLeaveTheirMessage) {
  // A configuration that is not JSON is not overwritten.
  SetupRig bad;
  const fs::path config = setup::config_path(Client::Cursor, bad.home.path());
  fs::create_directories(config.parent_path());
  std::ofstream(config) << "{ not json";
  bad.connect.start_setup(Client::Cursor, bad.s);
  EXPECT_FALSE(finish_setup(bad.connect, bad.s));
  ASSERT_TRUE(bad.connect.last_setup());
  EXPECT_FALSE(bad.connect.last_setup()->succeeded);
  EXPECT_EQ(bad.connect.last_setup()->text.rfind("Couldn't add Palvoro to Cursor: ", 0), 0u)
      << bad.connect.last_setup()->text;
  EXPECT_TRUE(bad.connect.last_setup()->text.ends_with(". Copy setup and add it by hand."));
  EXPECT_TRUE(bad.s.connected_agents.empty());
  std::ifstream in(config);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ not json");

  // Without palvoro-mcp nothing starts, and every client reads as not connected.
  SetupRig none;
  none.mcp.clear();
  none.connect.start_setup(Client::Codex, none.s);
  EXPECT_FALSE(none.connect.connecting());
  ASSERT_TRUE(none.connect.last_setup());
  EXPECT_EQ(none.connect.last_setup()->text, "palvoro-mcp is missing from this copy of Palvoro.");
  for (const auto& st : none.connect.client_states(std::chrono::steady_clock::now()))
    EXPECT_EQ(st.state, SetupStatus::Absent);
}

TEST(ConnectAgent, AWaitEndsWhenTheClientArrivesOrAfterTenMinutes) {
  SetupRig r;
  const auto t0 = std::chrono::steady_clock::now();
  bool live = false;
  auto is_live = [&](Client) { return live; };
  r.connect.start_wait(Client::Codex, t0);
  EXPECT_FALSE(r.connect.follow_wait(is_live, t0 + std::chrono::seconds(599)));
  ASSERT_TRUE(r.connect.waiting());
  live = true;
  EXPECT_EQ(r.connect.follow_wait(is_live, t0 + std::chrono::seconds(599)), Client::Codex);
  EXPECT_FALSE(r.connect.waiting());

  live = false;
  r.connect.start_wait(Client::Codex, t0);
  EXPECT_FALSE(r.connect.follow_wait(is_live, t0 + std::chrono::seconds(600)));
  EXPECT_TRUE(r.connect.waiting());
  EXPECT_FALSE(r.connect.follow_wait(is_live, t0 + std::chrono::milliseconds(600'001)));
  EXPECT_FALSE(r.connect.waiting());  // silently

  // A failed setup ends the wait and leaves its error for the client's page only.
  const fs::path config = setup::config_path(Client::Cursor, r.home.path());
  fs::create_directories(config.parent_path());
  std::ofstream(config) << "{ not json";
  r.connect.start_wait(Client::Cursor, t0);
  r.connect.start_setup(Client::Cursor, r.s);
  EXPECT_FALSE(finish_setup(r.connect, r.s));
  EXPECT_FALSE(r.connect.waiting());
  EXPECT_TRUE(r.connect.error_for(Client::Cursor));
  EXPECT_FALSE(r.connect.error_for(Client::Codex));
  r.connect.drop_sheet_error();
  EXPECT_FALSE(r.connect.error_for(Client::Cursor));
}

// A desktop client's program on the fake home, and programs that only
// record what was asked of them.
struct RestartRig {
  palvoro::test::TempDir home;
  int running = 0;  // frames the program keeps running after being asked to close
  bool runs = false;
  std::vector<std::string> log;
  Connect connect{[] { return std::optional<fs::path>(); }, home.path(),
                  ClientPrograms{[this](const fs::path&) {
                                   log.push_back("close");
                                   return runs;
                                 },
                                 [this](const fs::path&) { return runs && running-- > 0; },
                                 [this](const fs::path&) {
                                   log.push_back("launch");
                                   return true;
                                 }}};
  RestartRig() {
    const fs::path exe = setup::local_dir(home.path()) / "Programs" / "cursor" / "Cursor.exe";
    fs::create_directories(exe.parent_path());
    std::ofstream(exe) << "";
  }
};

TEST(ConnectAgent, RestartingADesktopClientWaitsForItToCloseThenStartsIt) {
  using State = Connect::RestartState;
  const auto t0 = std::chrono::steady_clock::now();
  using std::chrono::milliseconds;
  {  // Not running: started at once, and waited for.
    RestartRig r;
    r.connect.restart_client_app(Client::Cursor, false, t0);
    EXPECT_EQ(r.log, (std::vector<std::string>{"close", "launch"}));
    EXPECT_EQ(r.connect.restart()->state, State::Reopened);
    ASSERT_TRUE(r.connect.waiting());
    EXPECT_EQ(r.connect.waiting()->client, Client::Cursor);
  }
  {  // Closes at once: started again only once 0.6 s have passed.
    RestartRig r;
    r.runs = true;
    r.connect.restart_client_app(Client::Cursor, true, t0);
    EXPECT_EQ(r.connect.restart()->state, State::AskedToQuit);
    EXPECT_FALSE(r.connect.waiting());  // live already
    EXPECT_TRUE(r.connect.follow_restart(t0 + milliseconds(300)));
    EXPECT_EQ(r.log, std::vector<std::string>{"close"});
    EXPECT_FALSE(r.connect.follow_restart(t0 + milliseconds(601)));
    EXPECT_EQ(r.log, (std::vector<std::string>{"close", "launch"}));
    EXPECT_EQ(r.connect.restart()->state, State::Reopened);
  }
  {  // Never closes: still open after 10 s, never started twice.
    RestartRig r;
    r.runs = true;
    r.running = 1000;
    r.connect.restart_client_app(Client::Cursor, false, t0);
    EXPECT_TRUE(r.connect.follow_restart(t0 + std::chrono::seconds(10)));
    EXPECT_FALSE(r.connect.follow_restart(t0 + milliseconds(10'001)));
    EXPECT_EQ(r.connect.restart()->state, State::StillOpen);
    EXPECT_EQ(r.log, std::vector<std::string>{"close"});
  }
  {  // A client without its program changes nothing.
    RestartRig r;
    r.connect.restart_client_app(Client::Windsurf, false, t0);
    EXPECT_TRUE(r.log.empty());
    EXPECT_FALSE(r.connect.restart());
    EXPECT_FALSE(r.connect.waiting());
  }
}

TEST(ConnectAgent, RemovingTakesTheEntryOutOnItsOwnThread) {
  SetupRig r;
  r.connect.start_setup(Client::Cursor, r.s);
  ASSERT_TRUE(finish_setup(r.connect, r.s));
  ASSERT_TRUE(setup::configured_token(Client::Cursor, r.home.path()));
  r.connect.start_remove(Client::Cursor);
  EXPECT_TRUE(r.connect.removing());
  std::optional<Connect::Removed> removed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!removed && r.connect.removing() && std::chrono::steady_clock::now() < deadline) {
    removed = r.connect.poll_remove();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->client, Client::Cursor);
  EXPECT_FALSE(removed->error);
  EXPECT_FALSE(setup::configured_token(Client::Cursor, r.home.path()));
}

TEST(ConnectAgent, TakingBackCoversTheInstallationsLabelsAndRecords) {
  const std::string a = "Claude Code [installation:aaaa]", a2 = "claude-code [installation:aaaa]";
  const std::string b = "Cursor [installation:bbbb]", other = "Codex [installation:cccc]";
  settings::Settings s = settings::Settings::defaults();
  s.allowed_agents = {a, b, other};
  s.recording_agents = {a2, other};
  s.connected_agents = {{"claude", "aaaa", true}, {"codex", "cccc", true}};
  // A connected client: every label of its installations, and its record.
  auto revoked = take_back_permissions(s, std::nullopt, {"aaaa"}, {a2, b});
  EXPECT_EQ(revoked, (std::vector<std::string>{a, a2}));
  EXPECT_EQ(s.allowed_agents, (std::vector<std::string>{b, other}));
  EXPECT_EQ(s.recording_agents, std::vector<std::string>{other});
  EXPECT_EQ(s.connected_agents, (std::vector<settings::ConnectedAgent>{{"codex", "cccc", true}}));
  // An agent known only by its label leaves the records alone.
  revoked = take_back_permissions(s, b, {"bbbb"}, {});
  EXPECT_EQ(revoked, std::vector<std::string>{b});
  EXPECT_EQ(s.allowed_agents, std::vector<std::string>{other});
  EXPECT_EQ(s.connected_agents.size(), 1u);
}

TEST(ConnectAgent, SuggestionsNameTheOpenProject) {
  EXPECT_EQ(prompt_suggestions("Launch")[1],
            "Polish my open Palvoro project \u201cLaunch\u201d: cut the dead time, zoom in on the clicks, and add a "
            "title and an end card.");
  EXPECT_EQ(prompt_suggestions(std::nullopt)[3],
            "Turn my latest Palvoro project into launch files: the full demo, a short cut, a GIF and a thumbnail.");
}

}  // namespace
}  // namespace palvoro::agents
