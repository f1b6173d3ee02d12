// The clients: their names, where their files lie for a home folder, whether
// they are installed, and reading the state of the server's entry.

#include "agent/src/setup/setup.h"
#include "agent/tests/setup_fixture.h"

namespace palvoro::setup {
namespace {

using namespace setup_test;

// Covers the reading side of client setup: turning a typed name into a client, finding a client's
// configuration file and program under a home folder, and judging the entry that the file holds.
// The path and status tests build on HomeFixture, which clears the environment variables the
// lookups depend on, so a test sets just the ones it wants to count. The status tests write a text
// to the place config_path names, then ask status and configured_token about the same file. No
// test here calls add or remove, so what is found on disk is what the test put there.
TEST(SetupClients, ParseClient) {
  struct Case {
    const char* name;
    std::optional<Client> client;
  };
  // Case, blanks at either end and the choice of space, underscore or hyphen make no difference:
  // "claude_code" and "  CLAUDE-CODE  " give the same client. Inner blanks are not collapsed, so
  // "claude  desktop" with two spaces is unknown, and a known name followed by more text ("gemini
  // cli x") is not accepted as a prefix.
  const Case cases[] = {
      {"Claude Code", Client::ClaudeCode}, {"claude_code", Client::ClaudeCode}, {"  CLAUDE-CODE  ", Client::ClaudeCode},
      {"claude", Client::ClaudeCode},      {"Claude Desktop", Client::ClaudeDesktop},
      {"claude_desktop", Client::ClaudeDesktop}, {"DESKTOP", Client::ClaudeDesktop},
      {" claude-desktop ", Client::ClaudeDesktop}, {"claude  desktop", std::nullopt},
      {"gemini cli x", std::nullopt},      {"OpenAI Codex", Client::Codex},   {"codex", Client::Codex},
      {"Visual Studio Code", Client::VsCode}, {"code", Client::VsCode},       {"vs_code", Client::VsCode},
      {"cursor", Client::Cursor},          {"Windsurf", Client::Windsurf},    {"gemini-cli", Client::GeminiCli},
      {"zed", std::nullopt},               {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_client(c.name), c.client) << c.name;
  // Round trip over kClients: a client added there without a spelling the parser accepts fails
  // here, even with no row of its own in the table.
  for (Client c : kClients) EXPECT_EQ(parse_client(canonical_name(c)), c);
  EXPECT_EQ(display_name(Client::VsCode), "VS Code");
  EXPECT_EQ(display_name(Client::GeminiCli), "Gemini CLI");
}

class SetupPaths : public HomeFixture {};

TEST_F(SetupPaths, ConfigFilesForTheUsersOwnHome) {
  // USERPROFILE equal to the home passed in is what makes home_ the current user's own home, so
  // that APPDATA and CODEX_HOME count.
  ScopedEnv profile("USERPROFILE", home_.string());
  ScopedEnv appdata("APPDATA", (home_ / "Roaming").string());
  ScopedEnv codex("CODEX_HOME", (home_ / "codex-home").string());
  EXPECT_EQ(config_path(Client::ClaudeCode, home_), home_ / ".claude.json");
  // CODEX_HOME stands for the folder itself: config.toml lies directly in it, with no ".codex"
  // part added.
  EXPECT_EQ(config_path(Client::Codex, home_), home_ / "codex-home" / "config.toml");
  EXPECT_EQ(config_path(Client::ClaudeDesktop, home_), home_ / "Roaming" / "Claude" / "claude_desktop_config.json");
  EXPECT_EQ(config_path(Client::Cursor, home_), home_ / ".cursor" / "mcp.json");
  EXPECT_EQ(config_path(Client::VsCode, home_), home_ / "Roaming" / "Code" / "User" / "mcp.json");
  EXPECT_EQ(config_path(Client::Windsurf, home_), home_ / ".codeium" / "windsurf" / "mcp_config.json");
  EXPECT_EQ(config_path(Client::GeminiCli, home_), home_ / ".gemini" / "settings.json");

  // Another home: the variables of the current user are ignored.
  const fs::path other = home_ / "other";
  // APPDATA still names home_/Roaming at this point, but the path is built from the default
  // AppData/Roaming below the other home. Mixing the two would edit one user's file on behalf of
  // another.
  EXPECT_EQ(config_path(Client::VsCode, other), other / "AppData" / "Roaming" / "Code" / "User" / "mcp.json");
  EXPECT_EQ(config_path(Client::Codex, other), other / ".codex/config.toml");

  // A variable that is set but empty counts as not set, so the path falls back to .codex under the
  // home instead of becoming a bare "config.toml".
  ScopedEnv empty_codex("CODEX_HOME", std::string());
  EXPECT_EQ(config_path(Client::Codex, home_), home_ / ".codex/config.toml");
}

TEST_F(SetupPaths, XdgConfigFolderWithoutWindowsVariables) {
  // HOME takes the part of USERPROFILE here, and with no Windows variable set the files go under
  // .config.
  ScopedEnv home("HOME", home_.string());
  EXPECT_EQ(config_path(Client::VsCode, home_), home_ / ".config" / "Code" / "User" / "mcp.json");
  // Set after the first check on purpose: the same home gives the .config default before and the
  // XDG folder after.
  ScopedEnv xdg("XDG_CONFIG_HOME", (home_ / "cfg").string());
  EXPECT_EQ(config_path(Client::ClaudeDesktop, home_), home_ / "cfg" / "Claude" / "claude_desktop_config.json");
}

TEST_F(SetupPaths, InstalledProgramsAndMarkers) {
  ScopedEnv profile("USERPROFILE", home_.string());
  ScopedEnv local("LOCALAPPDATA", (home_ / "Local").string());
  ScopedEnv program_files("ProgramFiles", (home_ / "PF").string());
  // Baseline on an empty home: without it, the positive checks below could pass for a client that
  // is reported as present regardless.
  for (Client c : kClients) EXPECT_FALSE(is_present(c, home_)) << canonical_name(c);

  test::write_text(home_ / "PF" / "Microsoft VS Code" / "Code.exe", "");
  EXPECT_EQ(find_app(Client::VsCode, home_), home_ / "PF" / "Microsoft VS Code" / "Code.exe");
  // The copy under LOCALAPPDATA wins over the one in ProgramFiles, which is still there. The order
  // of the two writes matters: with this one first, the check for the ProgramFiles copy would
  // fail.
  test::write_text(home_ / "Local" / "Programs" / "Microsoft VS Code" / "Code.exe", "");
  EXPECT_EQ(find_app(Client::VsCode, home_), home_ / "Local" / "Programs" / "Microsoft VS Code" / "Code.exe");
  EXPECT_TRUE(is_present(Client::VsCode, home_));

  // Being present is wider than having a program: find_app stays empty for Codex while is_present
  // turns true.
  fs::create_directories(home_ / ".codex");
  EXPECT_FALSE(find_app(Client::Codex, home_));
  EXPECT_TRUE(is_present(Client::Codex, home_)) << "the folder of its file is enough";
  fs::create_directories(home_ / ".claude");
  EXPECT_TRUE(is_present(Client::ClaudeCode, home_));
  fs::create_directories(home_ / ".codeium" / "windsurf");
  EXPECT_TRUE(is_present(Client::Windsurf, home_));
  // None of the folders made so far may count for Cursor.
  EXPECT_FALSE(is_present(Client::Cursor, home_));
  fs::create_directories(home_ / ".gemini");
  EXPECT_FALSE(is_present(Client::GeminiCli, home_)) << "an empty folder is no sign of Gemini CLI";
  test::write_text(home_ / ".gemini" / "settings.json", "{}");
  EXPECT_TRUE(is_present(Client::GeminiCli, home_));
}

TEST_F(SetupPaths, ClaudeCommand) {
  const fs::path bin = home_ / "bin";
  fs::create_directories(bin / "claude.exe");  // a folder does not count
  // The first folder on PATH does not exist and has to be passed over without ending the search.
  ScopedEnv path("PATH", "/nonexistent:" + bin.string());
  EXPECT_FALSE(has_claude_command(home_));
  test::write_text(bin / "claude.cmd", "");
  EXPECT_TRUE(has_claude_command(home_));
  // With claude.cmd gone, PATH offers just the claude.exe folder again, so the next hit has to
  // come from .local/bin, which is looked up from the home and is not on PATH.
  fs::remove(bin / "claude.cmd");
  test::write_text(home_ / ".local" / "bin" / "claude", "");
  EXPECT_TRUE(has_claude_command(home_));
}

class SetupStatusTest : public HomeFixture {
 protected:
  void SetUp() override {
    // The fixture's members clear USERPROFILE before SetUp runs, so it is set afterwards. A local
    // ScopedEnv would end with this method, before the test body starts.
    HomeFixture::SetUp();
    ::setenv("USERPROFILE", home_.c_str(), 1);
  }
};

TEST_F(SetupStatusTest, ReadingJsonEntries) {
  const std::string token(64, 'a');
  const std::string upper(64, 'F');
  // The status and the token are expected separately because they are read separately: an entry
  // can be Absent and still yield its token.
  struct Case {
    std::string text;
    SetupStatus status;
    std::optional<std::string> token;
  };
  auto entry = [](const std::string& members) { return R"({"mcpServers": {"palvoro": {)" + members + "}}}"; };
  const std::string ok_env = R"("env": {"PALVORO_AGENT_TOKEN": ")" + token + "\"}";
  // Commands are compared as paths: backslashes, doubled slashes and "/./" are evened out, but
  // letter case counts, so "/opt/Palvoro" is Outdated. A token needs 64 hex digits in either case;
  // 63 digits, or 63 and a "g", give Outdated and no token. Only a true boolean in "disabled"
  // switches an entry off; the string "yes" does not. Text that does not parse, such as JSON with
  // a comment, reads as Absent rather than as an error.
  const Case cases[] = {
      {entry(R"("command": "/opt/palvoro/palvoro-mcp", )" + ok_env), SetupStatus::Current, token},
      {entry(R"("command": "\\opt\\palvoro\\palvoro-mcp", )" + ok_env), SetupStatus::Current, token},
      {entry(R"("command": "//opt/./palvoro//palvoro-mcp", )" + ok_env), SetupStatus::Current, token},
      {entry(R"("command": "/opt/Palvoro/palvoro-mcp", )" + ok_env), SetupStatus::Outdated, token},
      {entry(R"("command": "/opt/palvoro/palvoro-mcp", "env": {"PALVORO_AGENT_TOKEN": ")" + upper + "\"}"),
       SetupStatus::Current, upper},
      {entry(R"("command": "/opt/palvoro/palvoro-mcp", "env": {"PALVORO_AGENT_TOKEN": ")" + token.substr(1) + "\"}"),
       SetupStatus::Outdated, std::nullopt},
      {entry(R"("command": "/opt/palvoro/palvoro-mcp", "env": {"PALVORO_AGENT_TOKEN": ")" + token.substr(1) + "g\"}"),
       SetupStatus::Outdated, std::nullopt},
      {entry(R"("command": "/opt/palvoro/palvoro-mcp", "disabled": true, )" + ok_env), SetupStatus::Absent, token},
      {entry(R"("command": "/opt/palvoro/palvoro-mcp", "disabled": "yes", )" + ok_env), SetupStatus::Current, token},
      {entry(R"("command": "", )" + ok_env), SetupStatus::Absent, token},
      {entry(ok_env), SetupStatus::Absent, token},
      {"// note\n" + entry(R"("command": "/opt/palvoro/palvoro-mcp", )" + ok_env), SetupStatus::Absent, std::nullopt},
      {R"({"mcpServers": {"palvoro": "x"}})", SetupStatus::Absent, std::nullopt},
      {R"({"servers": {"palvoro": {"command": "/opt/palvoro/palvoro-mcp"}}})", SetupStatus::Absent, std::nullopt},
      {"[]", SetupStatus::Absent, std::nullopt},
      {"\xFF", SetupStatus::Absent, std::nullopt},
  };
  const fs::path file = config_path(Client::Cursor, home_);
  // Has to come before the loop, whose first row creates the file.
  EXPECT_EQ(status(Client::Cursor, home_, command_), SetupStatus::Absent) << "no file";
  for (const auto& c : cases) {
    test::write_text(file, c.text);
    EXPECT_EQ(status(Client::Cursor, home_, command_), c.status) << c.text;
    EXPECT_EQ(configured_token(Client::Cursor, home_), c.token) << c.text;
  }
}

TEST_F(SetupStatusTest, ReadingTomlEntries) {
  const std::string token(64, 'b');
  struct Case {
    std::string text;
    SetupStatus status;
  };
  // Ends in a line feed so that it can close a table; the inline row cuts that last character off
  // to stay on one line.
  const std::string env = "env = { PALVORO_AGENT_TOKEN = \"" + token + "\" }\n";
  // The entry may be a table, an inline table or a table with its env in a sub-table; these read
  // alike. As in JSON, only a real boolean counts: enabled = false gives Absent, enabled = 'no'
  // stays Current. A number for mcp_servers or a broken header is Absent, not a failure.
  const Case cases[] = {
      {"[mcp_servers.palvoro]\ncommand = '/opt/palvoro/palvoro-mcp'\n" + env, SetupStatus::Current},
      {"[mcp_servers.palvoro]\ncommand = '/opt/palvoro/palvoro-mcp'\nenabled = false\n" + env, SetupStatus::Absent},
      {"[mcp_servers.palvoro]\ncommand = '/opt/palvoro/palvoro-mcp'\nenabled = 'no'\n" + env, SetupStatus::Current},
      {"mcp_servers = { palvoro = { command = '/opt/palvoro/palvoro-mcp', " + env.substr(0, env.size() - 1) + " } }\n",
       SetupStatus::Current},
      {"[mcp_servers.palvoro]\ncommand = '/usr/bin/other'\n" + env, SetupStatus::Outdated},
      {"[mcp_servers.palvoro]\ncommand = '/opt/palvoro/palvoro-mcp'\n[mcp_servers.palvoro.env]\nPALVORO_AGENT_TOKEN = '" +
           token + "'\n",
       SetupStatus::Current},
      {"mcp_servers = 3\n", SetupStatus::Absent},
      {"[mcp_servers.palvoro\n", SetupStatus::Absent},
  };
  const fs::path file = config_path(Client::Codex, home_);
  for (const auto& c : cases) {
    test::write_text(file, c.text);
    EXPECT_EQ(status(Client::Codex, home_, command_), c.status) << c.text;
  }
}

}  // namespace
}  // namespace palvoro::setup
