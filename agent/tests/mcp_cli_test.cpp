// The command line: usage messages and exit codes, the tool list, and `call`
// against a fake application.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/src/catalog/catalog.h"
#include "agent/src/mcp/cli.h"
#include "agent/tests/mcp_fake_app.h"
#include "base/testing/testing.h"

namespace palvoro::mcp {
namespace {

struct CliRun {
  int code;
  std::string out, err;
};

// Runs one command line inside the test process, with string streams in place of the standard
// ones. `args` starts after the program's name, and an empty `input` reads as the end of input at
// once.
CliRun run(std::vector<std::string> args, std::string input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  int code = run_command(args, in, out, err);
  return {code, out.str(), err.str()};
}

// A fake home for one test, with the environment pointing at it.
class HomeEnv {
 public:
  // All three variables lead into the temporary folder, so whichever of them a settings lookup
  // uses, it stays out of the real home of the person running the tests.
  HomeEnv() {
    set("HOME", home().string());
    set("USERPROFILE", home().string());
    set("APPDATA", (home() / "AppData" / "Roaming").string());
  }
  const std::filesystem::path& home() const { return dir_.path(); }
  void set(std::string name, std::string value) { vars_.push_back(std::make_unique<test::ScopedEnv>(std::move(name), std::move(value))); }

 private:
  // Declared before vars_, so it is destroyed after them: the environment stops pointing at the
  // folder before the folder goes.
  test::TempDir dir_{"pv-mcp-home"};
  std::vector<std::unique_ptr<test::ScopedEnv>> vars_;
};

// Usage errors end with code 2 and write to the error stream alone; fixed outputs end with 0 and
// leave that stream empty. Command words are case-sensitive ("Help" is unknown), a word after
// "version" is ignored, and "--json" after "call" is a flag, so the tool is still missing there.
// "--print" belongs to setup only, and remove answers it with its usage line.
TEST(McpCli, UsageErrorsAndFixedOutputs) {
  const std::string clients = "claude|codex|claude-desktop|cursor|vscode|windsurf|gemini";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"--version"}, 0, "palvoro-mcp 0.3.3\n", ""},
      {{"-V"}, 0, "palvoro-mcp 0.3.3\n", ""},
      {{"version", "extra"}, 0, "palvoro-mcp 0.3.3\n", ""},
      {{"--help"}, 0, std::string(kHelpText) + "\n", ""},
      {{"-h"}, 0, std::string(kHelpText) + "\n", ""},
      {{"help"}, 0, std::string(kHelpText) + "\n", ""},
      {{"Help"}, 2, "", "palvoro-mcp: unknown command Help\n\n" + std::string(kHelpText) + "\n"},
      {{"call"}, 2, "", "usage: palvoro-mcp call TOOL [JSON | -]\n"},
      {{"call", "--json"}, 2, "", "usage: palvoro-mcp call TOOL [JSON | -]\n"},
      {{"call", "nope"}, 2, "", "palvoro-mcp: no tool nope (see palvoro-mcp tools)\n"},
      {{"setup"}, 2, "", "usage: palvoro-mcp setup " + clients + " [--print]\n"},
      {{"setup", "emacs"}, 2, "", "usage: palvoro-mcp setup " + clients + " [--print]\n"},
      {{"remove"}, 2, "", "usage: palvoro-mcp remove " + clients + "\n"},
      {{"remove", "--print", "claude"}, 2, "", "usage: palvoro-mcp remove " + clients + "\n"},
  };
  for (const auto& c : cases) {
    CliRun r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
  CliRun bad_json = run({"call", "status", "{nope"});
  EXPECT_EQ(bad_json.code, 2);
  // Only the start is compared, because the rest of the message is the JSON parser's own wording.
  EXPECT_EQ(bad_json.err.rfind("palvoro-mcp: the arguments aren't JSON: ", 0), 0u) << bad_json.err;
  // No arguments at all means serving, and so does a first word of exactly "serve", whatever
  // follows it.
  EXPECT_TRUE(wants_serve({}));
  EXPECT_TRUE(wants_serve({"serve", "--whatever"}));
  EXPECT_FALSE(wants_serve({"Serve"}));
}

TEST(McpCli, ToolList) {
  CliRun plain = run({"tools"});
  // With a line feed in front, the first tool also follows one, so the search for "\n" plus a name
  // below works for every tool and cannot match in the middle of a line.
  plain.out.insert(0, "\n");
  EXPECT_EQ(plain.code, 0);
  std::istringstream lines(plain.out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    if (line.rfind("manage_slide_templates ", 0) == 0) {
      // The name takes 22 characters, more than the column of 16, so a single space follows at
      // index 22 and the description starts at 23.
      EXPECT_NE(line[23], ' ');
    }
    if (line.rfind("status ", 0) == 0) {
      // A short name is padded to 16 characters and followed by one space: 6 letters and 11 spaces
      // make the 17 compared here.
      EXPECT_EQ(line.substr(0, 17), "status           ");
      // The description is cut to its first sentence, so no full stop with a space after it is
      // left in the line.
      EXPECT_EQ(line.find(". "), std::string::npos);
    }
  }
  EXPECT_GE(count, 52);
  for (const auto& tool : catalog::tools()) {
    std::string name(tool.name);
    // Pads only shorter names; calling resize on a longer one would cut it.
    if (name.size() < 16) name.resize(16, ' ');
    EXPECT_NE(plain.out.find("\n" + name + " "), std::string::npos) << tool.name;
  }
  CliRun js = run({"tools", "x", "--json"});
  auto list = json::parse(js.out);
  ASSERT_TRUE(list) << js.out;
  EXPECT_EQ(list->size(), 52u);
  EXPECT_EQ(js.out.substr(0, 5), "[\n  {");
  CliRun guide = run({"guide"});
  EXPECT_EQ(guide.out.rfind("# Making demos with Palvoro\n", 0), 0u);
}

TEST(McpCli, SetupPrintsAndEditsTheClientsSettings) {
  // Must come before any run: setup and remove edit files under the home folder that the
  // environment names.
  HomeEnv env;
  const std::filesystem::path& home = env.home();
  // The flag is accepted before the client's name as well as after it.
  CliRun printed = run({"setup", "--print", "cursor"});
  EXPECT_EQ(printed.code, 0);
  EXPECT_NE(printed.out.find("palvoro"), std::string::npos);
  CliRun added = run({"setup", "cursor"});
  EXPECT_EQ(added.code, 0) << added.err;
  EXPECT_EQ(added.out, "Added Palvoro to Cursor. Quit Cursor and open it again to use Palvoro.\n");
  CliRun removed = run({"remove", "cursor"});
  EXPECT_EQ(removed.code, 0) << removed.err;
  EXPECT_EQ(removed.out, "Took Palvoro out of Cursor.\n");

  // A settings file that others may read is narrowed once the token goes in,
  // and the output says so.
  const auto config = home / ".cursor" / "mcp.json";
  // Relies on remove having left the file in place with only the entry taken out; chmod would fail
  // on a missing file.
  ASSERT_EQ(::chmod(config.c_str(), 0644), 0);
  CliRun narrowed = run({"setup", "cursor"});
  EXPECT_EQ(narrowed.code, 0) << narrowed.err;
  EXPECT_EQ(narrowed.out, config.string() +
                              " could be read by other users (mode 0644); it holds Palvoro's token now, so only you "
                              "can read it (mode 0600).\nAdded Palvoro to Cursor. Quit Cursor and open it again to "
                              "use Palvoro.\n");
  EXPECT_EQ(std::filesystem::status(config).permissions() & std::filesystem::perms::mask,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(McpCli, CallPrintsTheAnswer) {
  HomeEnv env;
  env.set("PALVORO_AGENT_NO_LAUNCH", "");
  // Two polls are needed: the first job_status answers "running", the second "done".
  mcp_test::FakeApp app(mcp_test::temp_socket_path(), mcp_test::standard_app(2));
  env.set("PALVORO_AGENT_SOCKET", app.socket_path());

  CliRun status = run({"call", "status"});
  EXPECT_EQ(status.code, 0) << status.err;
  EXPECT_EQ(status.out, "Palvoro is open.\n{\n  \"project\": \"Demo\"\n}\n");
  auto calls = app.calls_of("status");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].agent.name, "terminal");
  EXPECT_EQ(calls[0].agent.version, "0.3.3");
  EXPECT_EQ(calls[0].agent.credential.size(), 64u);
  // Without a JSON argument the call still carries an empty object, not null.
  EXPECT_EQ(calls[0].args, json::Value::object());

  CliRun as_json = run({"call", "--json", "status"});
  // With --json the whole reply is printed, including its id, instead of the text followed by the
  // data.
  EXPECT_EQ(as_json.out,
            "{\n  \"id\": 1,\n  \"ok\": true,\n  \"text\": \"Palvoro is open.\",\n  \"data\": {\n    \"project\": "
            "\"Demo\"\n  }\n}\n");

  // Arguments from standard input over several lines; the job is waited for.
  CliRun exported = run({"call", "export", "-"}, "{\"format\":\n \"mp4\"}\n");
  EXPECT_EQ(exported.code, 0) << exported.err;
  EXPECT_EQ(exported.out.rfind("Exported.\n", 0), 0u) << exported.out;
  // The command itself polls until the job is done, which the fake application reports at the
  // second request.
  EXPECT_EQ(app.calls_of("job_status").size(), 2u);

  // An array passes the parse step and is refused by the schema check.
  CliRun refused = run({"call", "status", "[]"});
  // Code 1 marks a call that was refused or failed, unlike the 2 of a malformed command line, and
  // the error is printed on the standard output.
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.out.find("bad_arguments"), std::string::npos) << refused.out;
}

TEST(McpCli, CallWithoutTheApplication) {
  HomeEnv env;
  const std::filesystem::path& home = env.home();
  env.set("PALVORO_AGENT_NO_LAUNCH", "1");
  // Nothing listens at this path, and with launching turned off the call has to fail rather than
  // start an application.
  env.set("PALVORO_AGENT_SOCKET", (home / "none.sock").string());
  CliRun r = run({"call", "status"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.rfind("Palvoro isn't running and couldn't be opened (", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\"code\": \"app_unreachable\""), std::string::npos);
}

}  // namespace
}  // namespace palvoro::mcp
