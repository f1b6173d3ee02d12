/*
 * Runs the jobs that add and remove one agent client's setup against temporary home folders, and
 * checks the single outcome each sends into its channel. Each outcome is read without waiting,
 * right after the direct call returns. The first removal depends on the configuration the add
 * wrote; the two failure cases use folders of their own.
 */
#include "app/src/app/background_jobs.h"

#include <gtest/gtest.h>

#include "agent/src/wire/identity.h"
#include "base/testing/testing.h"

namespace palvoro::app {
namespace {

namespace fs = std::filesystem;

class AgentJobs : public test::TempDirTest {};

TEST_F(AgentJobs, AddAnswersTheFingerprintRemoveNothingAndFailuresSayWhatToDo) {
  const fs::path home = path("home");
  fs::create_directories(home);
  int wakes = 0;
  const actions::Wake wake = [&] { ++wakes; };

  auto [add_tx, add_rx] = channel<AgentAddOutcome>();
  agent_add_job(setup::Client::Cursor, home, "/opt/palvoro/palvoro-mcp", std::move(add_tx), wake);
  auto added = add_rx.try_receive();
  ASSERT_TRUE(added);
  ASSERT_TRUE(*added) << added->error();
  const auto token = setup::configured_token(setup::Client::Cursor, home);
  ASSERT_TRUE(token);
  // The token is read back from the configuration, so the answer must match what was really
  // stored.
  EXPECT_EQ(**added, credential_fingerprint(*token));
  // Exactly one outcome, then the channel is closed.
  EXPECT_EQ(add_rx.try_receive().error(), RecvError::Closed);

  auto [rm_tx, rm_rx] = channel<AgentRemoveOutcome>();
  agent_remove_job(setup::Client::Cursor, home, std::move(rm_tx), wake);
  auto removed = rm_rx.try_receive();
  ASSERT_TRUE(removed);
  // `removed` says whether an outcome arrived; the outcome itself is empty on success and holds
  // the message on failure.
  EXPECT_EQ(*removed, std::nullopt);
  EXPECT_FALSE(setup::configured_token(setup::Client::Cursor, home));
  EXPECT_EQ(wakes, 2);

  // A file where the configuration's folder belongs.
  const fs::path blocked = path("blocked");
  fs::create_directories(blocked);
  // An empty file in the parent folder's place makes the add fail without relying on permissions.
  test::write_text(setup::config_path(setup::Client::Cursor, blocked).parent_path(), "");
  auto [bad_tx, bad_rx] = channel<AgentAddOutcome>();
  agent_add_job(setup::Client::Cursor, blocked, "/opt/palvoro/palvoro-mcp", std::move(bad_tx), wake);
  auto refused = bad_rx.try_receive();
  ASSERT_TRUE(refused);
  ASSERT_FALSE(*refused);
  // `rfind` from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(refused->error().rfind("Couldn't add Palvoro to Cursor: ", 0), 0u) << refused->error();
  EXPECT_NE(refused->error().find(". Copy setup and add it by hand."), std::string::npos);

  // Removing from a configuration that cannot be read ends with a full stop.
  fs::create_directories(path("unreadable"));
  const fs::path config = setup::config_path(setup::Client::Cursor, path("unreadable"));
  fs::create_directories(config);  // a folder where the file belongs
  auto [rm2_tx, rm2_rx] = channel<AgentRemoveOutcome>();
  agent_remove_job(setup::Client::Cursor, path("unreadable"), std::move(rm2_tx), wake);
  auto failed = rm2_rx.try_receive();
  ASSERT_TRUE(failed);
  ASSERT_TRUE(*failed);
  EXPECT_EQ(failed->value().back(), '.');
}

}  // namespace
}  // namespace palvoro::app
