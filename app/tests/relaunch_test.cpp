/*
 * Relaunches a small shell script to check that the new program gets "--after" and this process's
 * id.
 */
#include "app/src/app/relaunch.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/testing/testing.h"

namespace palvoro::app {
namespace {

TEST(Relaunch, StartsTheProgramWithThisProcessId) {
  EXPECT_EQ(relaunch_command("/opt/palvoro/Palvoro", 4321).args, (std::vector<std::string>{"--after", "4321"}));

  test::TempDir dir;
  const auto program = dir / "Palvoro";
  const auto out = dir / "args";
  // The script writes under another name and then moves the file, so its text is complete once it
  // appears.
  test::write_text(program, "#!/bin/sh\necho \"$1 $2\" > '" + out.string() + ".tmp'\nmv '" + out.string() + ".tmp' '" +
                                out.string() + "'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  PV_ASSERT_OK(relaunch_program(program));
  // The script runs on its own, so wait up to 300 × 10 ms.
  for (int i = 0; i < 300 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::read_text(out), "--after " + std::to_string(::getpid()) + "\n");
  EXPECT_FALSE(relaunch_program(dir / "missing").has_value());
}

}  // namespace
}  // namespace palvoro::app
