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

}  // namespace
}  // namespace palvoro::agents
