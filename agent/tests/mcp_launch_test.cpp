// Starting the application in the background: the program runs on its own
// (another session, standard streams on the null device, not our child), and
// a program that cannot be started is an error.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/testing/testing.h"
#include "platform/src/process.h"

namespace palvoro::platform {
namespace {

TEST(StartDetached, TheProgramRunsOnItsOwn) {
  test::TempDir dir;
  const auto fifo = dir / "report";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The program reports its own process status and standard input through
  // the FIFO; opening the FIFO waits until it writes.
  const std::string script = "{ cat /proc/$$/stat; readlink /proc/$$/fd/0; } > '" + fifo.string() + "'";
  PV_ASSERT_OK(start_detached("/bin/sh", {"-c", script}));

  std::ifstream in(fifo);
  std::string stat_line, stdin_target;
  std::getline(in, stat_line);
  std::getline(in, stdin_target);
  // Fields after the command name: state, parent, process group, session.
  const auto close = stat_line.rfind(')');
  ASSERT_NE(close, std::string::npos) << stat_line;
  std::istringstream fields(stat_line.substr(close + 1));
  char state = 0;
  pid_t parent = 0, group = 0, session = 0;
  fields >> state >> parent >> group >> session;
  EXPECT_NE(parent, ::getpid()) << "the program is not our child";
  EXPECT_NE(session, ::getsid(0)) << "the program has a session of its own";
  EXPECT_EQ(stdin_target, "/dev/null");
}

TEST(StartDetached, AProgramThatCannotStartIsAnError) {
  test::TempDir dir;
  const auto missing = dir / "missing";
  auto r = start_detached(missing, {"--background"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::NotFound);
  EXPECT_NE(r.error().to_string().find("starting " + missing.string()), std::string::npos) << r.error().to_string();

  const auto not_runnable = dir / "plain.txt";
  test::write_text(not_runnable, "just text\n");
  auto denied = start_detached(not_runnable, {});
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().kind(), ErrorKind::PermissionDenied);
}

}  // namespace
}  // namespace palvoro::platform
