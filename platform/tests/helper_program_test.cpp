#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

#include "base/testing/testing.h"
#include "platform/src/process.h"

namespace palvoro::platform {
namespace {

// Installed, a helper lies off the PATH in PREFIX/libexec/palvoro; in a
// build tree it lies beside the program, and that is also the path named
// when it is in neither place.
TEST(HelperProgram, LibexecOfThePrefixFirstThenBesideTheProgram) {
  test::TempDir dir;
  const std::filesystem::path program = dir / "usr" / "bin" / "Palvoro";
  const std::filesystem::path installed = dir / "usr" / "libexec" / "palvoro" / "palvoro-recorder";
  EXPECT_EQ(helper_program(program, "palvoro-recorder"), dir / "usr" / "bin" / "palvoro-recorder");
  std::filesystem::create_directories(installed.parent_path());
  test::write_text(installed, "");
  EXPECT_EQ(helper_program(program, "palvoro-recorder"), installed);
  // A folder of that name is no program.
  std::filesystem::create_directories(installed.parent_path() / "palvoro-input-access");
  EXPECT_EQ(helper_program(program, "palvoro-input-access"), dir / "usr" / "bin" / "palvoro-input-access");
  const std::filesystem::path build = dir / "build" / "app" / "Palvoro";
  EXPECT_EQ(helper_program(build, "palvoro-recorder"), dir / "build" / "app" / "palvoro-recorder");
}

// A program of this user's is found by its name in any case, whole names
// only: by its file's name, and by the name it gives itself.
TEST(ProcessesNamed, ThisUsersProgramsByTheirWholeName) {
  test::TempDir dir;
  const std::filesystem::path program = dir / "Notes-Writer";
  std::filesystem::copy_file("/bin/sleep", program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, nullptr), 0);
  const auto has = [&](std::string_view name) {
    const auto found = processes_named(name);
    return std::find(found.begin(), found.end(), static_cast<std::uint32_t>(pid)) != found.end();
  };
  EXPECT_TRUE(has("notes-writer"));
  EXPECT_TRUE(has("NOTES-WRITER"));
  EXPECT_FALSE(has("notes"));
  EXPECT_FALSE(has(""));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_FALSE(has("notes-writer"));
}

}  // namespace
}  // namespace palvoro::platform
