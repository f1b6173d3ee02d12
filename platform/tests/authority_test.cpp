// How a person at a terminal becomes the administrator here, told from the
// machine's state: PATH folders of the test's own with a stand-in sudo (which
// records how it was asked and answers `sudo -n -l` as told), the account's
// groups, and sudoers files that can or can't be read.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "platform/src/authority/pkexec.h"

namespace palvoro::platform::authority {
namespace {

namespace fs = std::filesystem;

TEST(TerminalAdmin, TheFormThisComputerCanRunIsOffered) {
  enum class Sudo { None, Runs, Lists, NotExecutable, Relative };
  struct Case {
    const char* name;
    Sudo sudo;
    std::vector<std::string> groups;
    std::optional<std::string> sudoers;  // none: it can't be read
    std::optional<std::string> included;  // a file in sudoers.d
    TerminalAdmin expected;
    bool asks_sudo;  // `sudo -n -l` had to be asked
  };
  const std::vector<Case> cases = {
      {"no sudo: su", Sudo::None, {"users", "sudo"}, std::nullopt, std::nullopt, TerminalAdmin::Su, false},
      {"sudo that can't be run: su", Sudo::NotExecutable, {"sudo"}, std::nullopt, std::nullopt, TerminalAdmin::Su,
       false},
      {"sudo only in a relative PATH folder: su", Sudo::Relative, {"sudo"}, std::nullopt, std::nullopt,
       TerminalAdmin::Su, false},
      {"in group sudo, sudoers unreadable", Sudo::Runs, {"users", "sudo"}, std::nullopt, std::nullopt,
       TerminalAdmin::Sudo, false},
      {"in group wheel, sudoers unreadable", Sudo::Runs, {"wheel"}, std::nullopt, std::nullopt, TerminalAdmin::Sudo,
       false},
      {"the sudoers file names a group of the account's", Sudo::Runs, {"users", "staff"},
       "# comment\nDefaults env_reset\n%staff ALL=(ALL:ALL) ALL\n", std::nullopt, TerminalAdmin::Sudo, false},
      {"the sudoers file names the account", Sudo::Runs, {"users"}, "root ALL=(ALL) ALL\nalice ALL=(ALL) ALL\n",
       std::nullopt, TerminalAdmin::Sudo, false},
      {"an included file names a group of the account's", Sudo::Runs, {"ops"}, "root ALL=(ALL) ALL\n",
       "%ops ALL=(ALL) ALL\n", TerminalAdmin::Sudo, false},
      {"a readable sudoers file naming others is not outdone by the usual group", Sudo::Runs, {"sudo"},
       "root ALL=(ALL) ALL\n", std::nullopt, TerminalAdmin::Either, true},
      {"in no named group, sudo lists without a password", Sudo::Lists, {"users"}, std::nullopt, std::nullopt,
       TerminalAdmin::Sudo, true},
      {"in no named group, sudo would ask: both", Sudo::Runs, {"users"}, std::nullopt, std::nullopt,
       TerminalAdmin::Either, true},
  };
  test::for_each_case(cases, [](const Case& c) {
    test::TempDir dir;
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::create_directories(dir / "empty");
    const fs::path asked = dir / "asked";
    if (c.sudo != Sudo::None) {
      test::write_text(bin / "sudo", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + asked.string() + "'\nexit " +
                                         (c.sudo == Sudo::Lists ? "0" : "1") + "\n");
      ::chmod((bin / "sudo").c_str(), c.sudo == Sudo::NotExecutable ? 0644 : 0755);
    }
    AdminMachine m;
    m.user = "alice";
    m.groups = c.groups;
    m.path = (dir / "empty").string() + ":" + (c.sudo == Sudo::Relative ? "bin" : bin.string());
    m.sudoers = dir / "sudoers";
    m.sudoers_dir = dir / "sudoers.d";
    if (c.sudoers) test::write_text(m.sudoers, *c.sudoers);
    if (c.included) {
      fs::create_directories(m.sudoers_dir);
      test::write_text(m.sudoers_dir / "ops", *c.included);
      // sudo skips names with a dot, and so does this.
      test::write_text(m.sudoers_dir / "users.disabled", "%users ALL=(ALL) ALL\n");
    }
    // A relative folder would be looked up from wherever the program runs.
    const fs::path was = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(terminal_admin(m), c.expected);
    fs::current_path(was);
    EXPECT_EQ(fs::exists(asked), c.asks_sudo);
    if (c.asks_sudo) {
      EXPECT_EQ(test::read_text(asked), "-n -l\n");
    }
  });
}

// Each line, pasted into a shell, runs exactly the words given: the su form
// hands the whole command to root's shell as one argument.
TEST(TerminalAdmin, TheCommandsKeepEachWordWhole) {
  test::TempDir dir;
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const fs::path said = dir / "said";
  // Stand-ins that print the words they would run, one a line.
  test::write_text(bin / "sudo", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + said.string() +
                                     "'\n");
  test::write_text(bin / "su", "#!/bin/sh\n[ \"$1\" = -c ] && [ \"$3\" = root ] && [ $# -eq 3 ] || exit 1\n"
                               "PATH='" + bin.string() + "' exec /bin/sh -c \"$2\"\n");
  test::write_text(bin / "helper", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                       said.string() + "'\n");
  for (const char* name : {"sudo", "su", "helper"}) ::chmod((bin / name).c_str(), 0755);
  const std::vector<std::string> argv = {"helper", "/home/a b/it's; touch hacked/p.deb", "$HOME", "`id`", "U0lH+/="};
  const std::vector<std::string> lines = terminal_commands(argv, TerminalAdmin::Either);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("sudo helper '/home/a b/it'\\''s; touch hacked/p.deb' '$HOME' "));
  EXPECT_TRUE(lines[1].starts_with("su -c 'helper "));
  EXPECT_TRUE(lines[1].ends_with("' root"));
  EXPECT_EQ(terminal_commands(argv, TerminalAdmin::Sudo), std::vector<std::string>{lines[0]});
  EXPECT_EQ(terminal_commands(argv, TerminalAdmin::Su), std::vector<std::string>{lines[1]});
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    fs::remove(said);
    std::string quoted;
    for (char ch : line) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    const std::string run = "cd '" + dir.path().string() + "' && PATH='" + bin.string() + "' /bin/sh -c '" + quoted + "'";
    ASSERT_EQ(std::system(run.c_str()), 0);
    // sudo's stand-in prints the helper too: drop it for the comparison.
    std::string got = test::read_text(said);
    if (line.starts_with("sudo ")) got.erase(0, got.find('\n') + 1);
    EXPECT_EQ(got, "/home/a b/it's; touch hacked/p.deb\n$HOME\n`id`\nU0lH+/=\n");
    EXPECT_FALSE(fs::exists(dir / "hacked"));
  }
}

}  // namespace
}  // namespace palvoro::platform::authority
