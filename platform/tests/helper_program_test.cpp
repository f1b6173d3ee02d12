#include <gtest/gtest.h>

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

}  // namespace
}  // namespace palvoro::platform
