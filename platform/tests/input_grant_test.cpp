// The one-time grant of the input devices and its removal, handed to a
// stand-in for pkexec that records the argument vector it was started with
// and answers as pkexec does: what is run is exactly pkexec, the helper's
// path and its verb (no shell reads it), and each answer is told apart.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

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

  StandIn(int code, const std::string& said) {
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(helper.parent_path());
    test::write_text(helper, "#!/bin/sh\nexit 9\n");
    ::chmod(helper.c_str(), 0755);
    // Each argument on a line of its own.
    test::write_text(bin / "pkexec", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                         args.string() + "'\necho 'first line' >&2\necho '" + said +
                                         "' >&2\nexit " + std::to_string(code) + "\n");
    ::chmod((bin / "pkexec").c_str(), 0755);
  }
  std::string recorded() { return test::read_text(args); }
};

TEST(InputGrant, PkexecRunsTheHelperAloneAndEachAnswerIsToldApart) {
  struct Case {
    const char* name;
    int code;
    GrantOutcome outcome;
  };
  const Case cases[] = {
      {"granted", 0, GrantOutcome::Granted},
      {"the password dialog closed", 126, GrantOutcome::Cancelled},
      {"not allowed to", 127, GrantOutcome::Refused},
      {"the helper failed", 1, GrantOutcome::Failed},
  };
  test::for_each_case(cases, [](const Case& c) {
    for (const GrantVerb verb : {GrantVerb::Grant, GrantVerb::Remove}) {
      StandIn s(c.code, "udevadm trigger failed: no udev");
      test::ScopedEnv path("PATH", s.bin.string() + ":/usr/bin:/bin");
      const GrantResult r = run_grant(s.helper, verb);
      EXPECT_EQ(r.outcome, c.outcome);
      EXPECT_EQ(r.detail, "udevadm trigger failed: no udev");
      EXPECT_EQ(s.recorded(), s.helper.string() + "\n" + std::string(verb_word(verb)) + "\n");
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
    EXPECT_EQ(run_grant(s.helper).outcome, GrantOutcome::NoPolkit);
  }
  test::ScopedEnv path("PATH", s.bin.string());
  const GrantResult missing = run_grant(s.dir / "no-such-helper");
  EXPECT_EQ(missing.outcome, GrantOutcome::Failed);
  EXPECT_NE(missing.detail.find("is missing"), std::string::npos);
  // A helper named relative to where the program happens to run is refused.
  EXPECT_EQ(run_grant(kGrantHelperName).outcome, GrantOutcome::Failed);
  EXPECT_FALSE(std::filesystem::exists(s.args));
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
  const std::filesystem::path rule = dir / "rules.d" / "70-palvoro-input.rules";
  std::filesystem::create_directories(rule.parent_path());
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
