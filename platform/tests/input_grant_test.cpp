// The one-time grant of the input devices and its removal, handed to a
// stand-in for pkexec that records the argument vector it was started with
// and answers as pkexec does: what is run is exactly pkexec, the helper's
// path and its verb (no shell reads it), and each answer is told apart.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>

#include "base/testing/testing.h"
#include "platform/src/input/input_grant.h"

namespace palvoro::platform::input {
namespace {

struct StandIn {
  test::TempDir dir;
  std::filesystem::path bin = dir / "bin";
  std::filesystem::path args = dir / "args";
  // The helper's folder has a space and a semicolon in its name: a shell
  // reading the command would split it and run the rest.
  std::filesystem::path helper = dir / "a folder; touch hacked" / kGrantHelperName;

  // pkexec ends with `code` after its last line `said`; pkcheck beside it
  // answers `pkcheck` (2: a password would do, 1: the account may not).
  StandIn(int code, const std::string& said, int pkcheck = 127) {
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(helper.parent_path());
    test::write_text(helper, "#!/bin/sh\nexit 9\n");
    ::chmod(helper.c_str(), 0755);
    // pkexec's words hold quotes of their own: they come from a file.
    test::write_text(dir / "said", "first line\n" + said + "\n");
    // Each argument on a line of its own.
    test::write_text(bin / "pkexec", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                         args.string() + "'\ncat '" + (dir / "said").string() + "' >&2\nexit " +
                                         std::to_string(code) + "\n");
    ::chmod((bin / "pkexec").c_str(), 0755);
    test::write_text(bin / "pkcheck", "#!/bin/sh\nexit " + std::to_string(pkcheck) + "\n");
    ::chmod((bin / "pkcheck").c_str(), 0755);
  }
  std::string recorded() { return test::read_text(args); }
};

// Every end of pkexec's own is told apart as the update's installation
// tells it, for the grant and its removal alike; the helper's own failure
// keeps its last line.
TEST(InputGrant, PkexecRunsTheHelperAloneAndEachAnswerIsToldApart) {
  struct Case {
    const char* name;
    int code;
    std::string said;
    int pkcheck;
    GrantOutcome outcome;
  };
  const std::string not_authorized = "Error executing command as another user: Not authorized";
  const std::vector<Case> cases = {
      {"granted", 0, "", 127, GrantOutcome::Granted},
      {"the password dialog closed", 126, "Error executing command as another user: Request dismissed", 127,
       GrantOutcome::Cancelled},
      {"no password dialog, no terminal", 127,
       "Error creating textual authentication agent: Error opening current controlling terminal for the process "
       "(`/dev/tty'): No such device or address",
       127, GrantOutcome::NoAgent},
      {"no password dialog found", 127, "Error executing command as another user: No authentication agent found.",
       127, GrantOutcome::NoAgent},
      {"polkit not running", 127,
       "Error getting authority: Error initializing authority: Could not connect: No such file or directory", 127,
       GrantOutcome::PolkitNotRunning},
      {"a wrong password", 127, not_authorized, 2, GrantOutcome::PasswordRejected},
      {"the account may not", 127, not_authorized, 1, GrantOutcome::NotAllowed},
      {"the helper failed", 1, "udevadm trigger failed: no udev", 127, GrantOutcome::Failed},
  };
  test::for_each_case(cases, [](const Case& c) {
    for (const GrantVerb verb : {GrantVerb::Grant, GrantVerb::Remove}) {
      StandIn s(c.code, c.said, c.pkcheck);
      test::ScopedEnv path("PATH", s.bin.string() + ":/usr/bin:/bin");
      const GrantResult r = run_grant(s.helper, verb);
      EXPECT_EQ(r.outcome, c.outcome);
      if (c.outcome == GrantOutcome::Failed) {
        EXPECT_EQ(r.detail, c.said);
      }
      EXPECT_EQ(s.recorded(), s.helper.string() + "\n" + std::string(verb_word(verb)) + "\n");
      // Where no dialog runs, the helper's own command for a terminal, its
      // path one quoted word.
      EXPECT_EQ(r.terminal_commands.empty(), c.outcome != GrantOutcome::NoAgent);
      for (const std::string& line : r.terminal_commands) {
        EXPECT_TRUE(line.starts_with("sudo '" + s.helper.string() + "' " + std::string(verb_word(verb))) ||
                    line.starts_with("su -c "))
            << line;
      }
      EXPECT_FALSE(std::filesystem::exists(s.dir / "a folder; touch hacked" / "hacked"));
      EXPECT_FALSE(std::filesystem::exists("hacked"));
    }
  });
  EXPECT_EQ(grant_command("/usr/libexec/palvoro/palvoro-input-access"),
            (std::vector<std::string>{"pkexec", "/usr/libexec/palvoro/palvoro-input-access", "grant"}));
  EXPECT_EQ(grant_command("/usr/libexec/palvoro/palvoro-input-access", GrantVerb::Remove),
            (std::vector<std::string>{"pkexec", "/usr/libexec/palvoro/palvoro-input-access", "remove"}));
}

TEST(InputGrant, WithoutPkexecOrTheHelperNothingIsRun) {
  StandIn s(0, "");
  {
    // No polkit on this computer.
    test::ScopedEnv path("PATH", (s.dir / "empty").string());
    EXPECT_EQ(run_grant(s.helper).outcome, GrantOutcome::NoPkexec);
  }
  test::ScopedEnv path("PATH", s.bin.string());
  const GrantResult missing = run_grant(s.dir / "no-such-helper");
  EXPECT_EQ(missing.outcome, GrantOutcome::Failed);
  EXPECT_NE(missing.detail.find("is missing"), std::string::npos);
  // A helper named relative to where the program happens to run is refused.
  EXPECT_EQ(run_grant(kGrantHelperName).outcome, GrantOutcome::Failed);
  EXPECT_FALSE(std::filesystem::exists(s.args));
}

// A password dialog still up when the grant is told to stop (the program's
// quit) is closed: pkexec is ended and the grant ends as a cancel, without
// waiting for the person.
TEST(InputGrant, AStopClosesTheDialogStillAsking) {
  StandIn s(0, "");
  const std::filesystem::path asking = s.dir / "asking";
  test::write_text(s.bin / "pkexec", "#!/bin/sh\n: > '" + asking.string() + "'\nexec sleep 30\n");
  ::chmod((s.bin / "pkexec").c_str(), 0755);
  test::ScopedEnv path("PATH", s.bin.string() + ":/usr/bin:/bin");
  CancelFlag stop;
  auto grant = std::async(std::launch::async, [&] { return run_grant(s.helper, GrantVerb::Grant, &stop); });
  ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(asking); }));
  stop.cancel();
  ASSERT_EQ(grant.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(grant.get().outcome, GrantOutcome::Cancelled);
}

// The rule: input event nodes, tagged for the seat's active user, early
// enough that the login manager's own rules act on the tag.
TEST(InputGrant, TheRuleTagsTheInputEventNodesForTheSeatsUser) {
  const std::string_view rule = access_rule();
  EXPECT_NE(rule.find("SUBSYSTEM==\"input\", KERNEL==\"event*\", TAG+=\"uaccess\"\n"), std::string_view::npos);
  EXPECT_EQ(std::filesystem::path(kAccessRulePath).parent_path(), "/etc/udev/rules.d");
  // Before the seat rules (73-seat-late) that turn the tag into access.
  EXPECT_LT(std::filesystem::path(kAccessRulePath).filename().string(), "73");
}

// The helper's own work on a rule file of the test's (this machine has no
// udev, which is what a container or a chroot looks like): the grant writes
// the rule, the removal deletes it and takes the access lists off the event
// nodes alone, and a second removal finds nothing to do.
TEST(InputGrant, TheRuleIsWrittenAndTakenBackWithItsAccessLists) {
  test::TempDir dir;
  // A system whose udev has no local rules yet: the folder is made.
  const std::filesystem::path rule = dir / "udev" / "rules.d" / "70-palvoro-input.rules";
  const std::filesystem::path nodes = dir / "input";
  std::filesystem::create_directories(nodes);
  for (const char* name : {"event0", "event7", "mice"}) test::write_text(nodes / name, "");
  // An access list entry as the login manager gives one, where this file
  // system keeps them.
  const bool acls = std::system(("setfacl -m u:nobody:r '" + (nodes / "event0").string() + "' '" +
                                 (nodes / "mice").string() + "' 2>/dev/null").c_str()) == 0;
  EXPECT_FALSE(access_rule_present(rule));
  const Status granted = install_access_rule(rule);
  if (!granted) {
    EXPECT_NE(granted.error().to_string().find("udevadm is missing"), std::string::npos);
  }
  EXPECT_TRUE(access_rule_present(rule));
  EXPECT_EQ(test::read_text(rule), access_rule());
  struct stat st {};
  ASSERT_EQ(::stat(rule.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ASSERT_EQ(::stat(rule.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  const Status removed = remove_access_rule(rule, nodes);
  ASSERT_TRUE(removed) << removed.error().to_string();
  EXPECT_FALSE(access_rule_present(rule));
  if (acls) {
    auto has_acl = [](const std::filesystem::path& p) {
      return std::system(("getfacl -c '" + p.string() + "' 2>/dev/null | grep -q '^user:nobody'").c_str()) == 0;
    };
    EXPECT_FALSE(has_acl(nodes / "event0"));
    EXPECT_TRUE(has_acl(nodes / "mice")) << "only the event nodes are the grant's";
  } else {
    std::fprintf(stderr, "access lists not kept in %s: their removal is not checked\n", dir.path().c_str());
  }
  EXPECT_TRUE(remove_access_rule(rule, nodes));
  EXPECT_TRUE(remove_access_rule(rule, dir / "no-input-folder"));
}

}  // namespace
}  // namespace palvoro::platform::input
