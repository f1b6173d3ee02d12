// The one-time grant of the input devices, handed to a stand-in for pkexec
// that records the argument vector it was started with and answers as
// pkexec does: what is run is exactly pkexec and the helper's path (no
// shell reads it), and each answer is told apart.

#include <gtest/gtest.h>
#include <sys/stat.h>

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
    StandIn s(c.code, "udevadm trigger failed: no udev");
    test::ScopedEnv path("PATH", s.bin.string() + ":/usr/bin:/bin");
    const GrantResult r = run_grant(s.helper);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.detail, "udevadm trigger failed: no udev");
    EXPECT_EQ(s.recorded(), s.helper.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(s.dir / "a folder; touch hacked" / "hacked"));
    EXPECT_FALSE(std::filesystem::exists("hacked"));
  });
  EXPECT_EQ(grant_command("/usr/bin/palvoro-input-access"),
            (std::vector<std::string>{"pkexec", "/usr/bin/palvoro-input-access"}));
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

}  // namespace
}  // namespace palvoro::platform::input
