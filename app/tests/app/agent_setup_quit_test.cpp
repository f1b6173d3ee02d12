// The person presses Connect for a coding agent and quits at once: the quit
// lets the setup end and the settings it saves last record the agent, so
// that the agents page shows it connected at the next start.

#include <gtest/gtest.h>

#include <filesystem>

#include "agent/src/setup/setup.h"
#include "agent/src/wire/identity.h"
#include "app/src/agents/bridge.h"
#include "app/src/agents/client_processes.h"
#include "app/src/settings/settings_file.h"
#include "app/tests/app/app_fixture.h"
#include "base/src/window_jobs.h"

namespace palvoro::app {
namespace {

using testing::AppTest;
namespace fs = std::filesystem;

TEST_F(AppTest, AnAgentBeingSetUpAsTheProgramQuitsIsRecordedInTheSettingsSavedLast) {
  ASSERT_TRUE(agents::mcp_path()) << "palvoro-mcp is built beside the tests' program";
  // The setup is held until the quit has begun: the quit meets it under way.
  test::ScopedEnv held("PALVORO_TEST_HELD_TO_QUIT", "agent-setup");
  write_settings(onboarded());
  App& a = make_app();
  frame();
  a.agents().start_setup(setup::Client::Cursor);
  frame();
  frame();
  ASSERT_EQ(a.agents().connect().connecting(), setup::Client::Cursor);
  const fs::path config = setup::config_path(setup::Client::Cursor, dir());
  EXPECT_FALSE(fs::exists(config)) << "the setup went on before the quit";

  // The program's quit, in the order the program runs it.
  window_jobs::begin_quit();
  app->on_exit();
  window_jobs::finish_kept_work();

  const auto token = setup::configured_token(setup::Client::Cursor, dir());
  ASSERT_TRUE(token) << "the setup did not end with the quit";
  const settings::Settings saved = settings::load_from(dir() / "data" / "Palvoro" / "settings.json");
  EXPECT_TRUE(saved.agents_enabled);
  const auto installation = credential_fingerprint(*token);
  ASSERT_TRUE(installation);
  EXPECT_EQ(saved.connected_agents, (std::vector<settings::ConnectedAgent>{{"cursor", *installation, true}}));
}

}  // namespace
}  // namespace palvoro::app
