#include "app/src/app/startup.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "base/src/cores.h"
#include "base/testing/testing.h"

namespace palvoro::app {
namespace {

using Args = std::vector<std::string>;

TEST(AfterOption, Table) {
  struct Case {
    Args args;
    std::optional<std::uint32_t> pid;
  };
  const Case cases[] = {
      {{"Palvoro", "--after", "+1234"}, 1234u},
      {{"Palvoro", "--after", "4294967295"}, 4294967295u},
      {{"Palvoro", "--after", "4294967296"}, std::nullopt},
      {{"Palvoro", "--after", "-5"}, std::nullopt},
      {{"Palvoro", "--after", "12x"}, std::nullopt},
      {{"Palvoro", "--after", " 12"}, std::nullopt},
      {{"Palvoro", "--after", "+"}, std::nullopt},
      {{"Palvoro", "--after"}, std::nullopt},
      {{"Palvoro", "--after", "x", "--after", "7"}, std::nullopt},  // only the first counts
      {{"--after", "9"}, 9u},                                      // the scan starts at the program path
      {{"Palvoro", "palvoro://record"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(after_pid(c.args), c.pid) << ::testing::PrintToString(c.args);
}

TEST(AfterOption, WaitEndsWhenThePreviousCopyEnds) {
  // An ended process: no wait at all.
  const auto t0 = std::chrono::steady_clock::now();
  wait_for_previous_copy({"Palvoro", "--after", std::to_string(test::dead_pid())}, std::chrono::seconds(30));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  // A live child that ends on its own: the wait returns once it has.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::usleep(200 * 1000);
    ::_exit(0);
  }
  wait_for_previous_copy({"Palvoro", "--after", std::to_string(child)}, std::chrono::seconds(30));
  // It has ended (a zombie until reaped): reaping does not block.
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
}

class LaunchRequests : public test::TempDirTest {};

TEST_F(LaunchRequests, LinksAndExistingPathsInOrder) {
  const auto project = dir() / "Demo.palvoro";
  std::filesystem::create_directories(project);
  const Args args{"Palvoro",       "--background",         project.string(), "palvoro://record",
                  "--after",       project.string(),       "missing/path",   "palvoro://nothing",
                  "--at-login",    "palvoro://add-marker"};
  const auto got = launch_requests(args);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(std::get<std::string>(got[0].what), project.string());
  EXPECT_EQ(std::get<link::LinkCommand>(got[1].what), (link::LinkCommand{link::Record, link::kNoArgument}));
  // A link of ours that names nothing known is kept, to be answered.
  EXPECT_EQ(std::get<link::LinkCommand>(got[2].what), (link::LinkCommand{link::kUnknownCommand, link::kNoArgument}));
  EXPECT_EQ(std::get<link::LinkCommand>(got[3].what), (link::LinkCommand{link::AddMarker, link::kNoArgument}));
  EXPECT_TRUE(started_in_background(args));
  EXPECT_FALSE(started_in_background({"Palvoro", "--backgrounds", "palvoro://record"}));
  EXPECT_TRUE(launch_requests({"Palvoro"}).empty());
}

class InstanceLock : public test::TempDirTest {};

TEST_F(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  auto first = take_instance_lock(dir() / "data");
  ASSERT_EQ(first.kind, LockOutcome::Kind::Locked) << first.error;
  EXPECT_TRUE(std::filesystem::exists(dir() / "data" / "instance.lock"));
  EXPECT_EQ(test::mode_of(dir() / "data"), 0700u);
  EXPECT_EQ(test::mode_of(dir() / "data" / "instance.lock"), 0600u);
  EXPECT_EQ(take_instance_lock(dir() / "data").kind, LockOutcome::Kind::HeldElsewhere);
  first.lock.unlock();
  // A data folder an earlier version left open is narrowed when it is opened.
  std::filesystem::permissions(dir() / "data", std::filesystem::perms(0755));
  EXPECT_EQ(take_instance_lock(dir() / "data").kind, LockOutcome::Kind::Locked);
  EXPECT_EQ(test::mode_of(dir() / "data"), 0700u);
  // A data folder that cannot be made: the lock fails, start-up goes on.
  test::write_text(dir() / "file", "x");
  auto failed = take_instance_lock(dir() / "file" / "data");
  EXPECT_EQ(failed.kind, LockOutcome::Kind::LockFailed);
  EXPECT_FALSE(failed.error.empty());
}

TEST(CommandLine, HelpVersionAndUnknownOptionsAreAnsweredAndAnythingElseStartsTheProgram) {
  struct Case {
    Args args;
    std::optional<std::string> starts;  // the answer's start; none: the program starts
    int status = 0;
  };
  const Case cases[] = {
      {{"Palvoro", "--help"}, "Usage: Palvoro "},
      {{"Palvoro", "-h"}, "Usage: Palvoro "},
      {{"Palvoro", "--background", "--version"}, "Palvoro 0.3.3 (build 952)\n"},
      {{"Palvoro", "-V"}, "Palvoro 0.3.3 (build 952)\n"},
      {{"Palvoro"}, std::nullopt},
      {{"Palvoro", "--background"}, std::nullopt},
      {{"Palvoro", "--at-login", "--after", "4242"}, std::nullopt},
      {{"Palvoro", "palvoro://new-recording"}, std::nullopt},
      {{"Palvoro", "-"}, std::nullopt},
      {{"Palvoro", "--", "--help"}, std::nullopt},  // a path of that name, after the options' end
      {{"Palvoro", "--", "--bogus"}, std::nullopt},
      {{"Palvoro", "--bogus"}, "Palvoro: unknown option --bogus\n\nUsage: Palvoro ", 2},
      {{"Palvoro", "palvoro://new-recording", "-x"}, "Palvoro: unknown option -x\n", 2},
      {{"Palvoro", "--after", "-5", "--backgrond"}, "Palvoro: unknown option --backgrond\n", 2},
      // Asking for help still gets help.
      {{"Palvoro", "--bogus", "--help"}, "Usage: Palvoro "},
  };
  for (const Case& c : cases) {
    const auto answer = command_line_answer(c.args, "0.3.3", "952");
    ASSERT_EQ(answer.has_value(), c.starts.has_value()) << c.args.back();
    if (answer) {
      EXPECT_EQ(answer->text.rfind(*c.starts, 0), 0u) << answer->text;
      EXPECT_EQ(answer->status, c.status) << answer->text;
    }
  }
  EXPECT_EQ(command_line_answer({"Palvoro", "--version"}, "0.3.3", "0")->text, "Palvoro 0.3.3\n");
  for (const char* word : {"--background", "--at-login", "palvoro://", "man Palvoro", "--version"})
    EXPECT_NE(usage_text().find(word), std::string::npos) << word;
}

#ifndef PALVORO_PROGRAM
#define PALVORO_PROGRAM ""
#endif

// The program itself: --help and --version print and exit 0 without a
// display, an unknown option prints the usage and exits 2, and none leaves
// anything behind (no log, no lock of a running copy).
TEST(CommandLine, TheProgramPrintsWithoutAWindowOrADisplay) {
  if (std::string(PALVORO_PROGRAM).empty()) GTEST_SKIP() << "Palvoro is not built";
  test::TempDir home;
  for (const char* flag : {"--help", "--version", "--bogus"}) {
    // Standard error joins standard output, so the usage of a refused option is read too.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.path().string() +
                                "' XDG_DATA_HOME='" + (home / "data").string() + "' '" PALVORO_PROGRAM "' " + flag +
                                " 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string printed;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) printed.append(buf, n);
    const int status = ::pclose(out);
    const bool bogus = std::string(flag) == "--bogus";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (bogus ? 2 : 0)) << flag << ": " << status;
    const std::string starts = bogus ? "Palvoro: unknown option --bogus\n\nUsage: Palvoro "
                               : std::string(flag) == "--help" ? "Usage: Palvoro "
                                                               : "Palvoro ";
    EXPECT_EQ(printed.rfind(starts, 0), 0u) << printed;
  }
  EXPECT_FALSE(std::filesystem::exists(home / "data" / "Palvoro")) << "nothing was started";
}

// The recogniser's and the speech engine's OpenMP teams wait asleep, with
// no more threads than the cores the program may use, whatever the
// environment asks: the program loads the OpenMP library with those
// settings before anything else could (the library shows what it took).
TEST(CommandLine, TheProgramsOpenMPTeamsWaitAsleepWhateverTheEnvironment) {
  if (std::string(PALVORO_PROGRAM).empty()) GTEST_SKIP() << "Palvoro is not built";
  test::TempDir home;
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.path().string() +
                              "' XDG_DATA_HOME='" + (home / "data").string() +
                              "' OMP_DISPLAY_ENV=verbose OMP_WAIT_POLICY=active GOMP_SPINCOUNT=infinite "
                              "OMP_THREAD_LIMIT=100000 '" PALVORO_PROGRAM "' --version 2>&1";
  FILE* out = ::popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string printed;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) printed.append(buf, n);
  ::pclose(out);
  for (const std::string& line : {std::string("OMP_WAIT_POLICY = 'PASSIVE'"), std::string("GOMP_SPINCOUNT = '0'"),
                                  "OMP_THREAD_LIMIT = '" + std::to_string(usable_cores()) + "'"})
    EXPECT_NE(printed.find(line), std::string::npos) << line << " in:\n" << printed;
}

}  // namespace
}  // namespace palvoro::app
