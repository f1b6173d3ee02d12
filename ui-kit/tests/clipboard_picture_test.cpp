// A picture put on the X11 clipboard by another program is read back whole,
// small or large enough to come in parts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/testing/testing.h"
#include "ui-kit/src/host/clipboard_picture.h"

namespace palvoro::ui_kit {
namespace {

// xclip owns the CLIPBOARD with `file` as image/png until it is stopped.
pid_t offer(const std::filesystem::path& file) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, 2);
    ::execlp("xclip", "xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", file.c_str(), nullptr);
    ::_exit(127);
  }
  return pid;
}

TEST(ClipboardPicture, ReadsWhatAnotherProgramOffers) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip is not installed";
  test::TempDir dir("clipboard-picture");
  for (const std::size_t size : {std::size_t(3000), std::size_t(900000)}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 251);
    const auto file = dir.path() / ("picture-" + std::to_string(size) + ".png");
    test::write_text(file, bytes);
    const pid_t owner = offer(file);
    ASSERT_GT(owner, 0);
    std::optional<std::vector<std::uint8_t>> got;
    // The owner takes the selection shortly after it starts.
    for (int i = 0; i < 50 && !got; ++i) {
      got = read_clipboard_png(std::chrono::milliseconds(500));
      if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(owner, SIGTERM);
    ::waitpid(owner, nullptr, 0);
    ASSERT_TRUE(got) << size << " bytes";
    EXPECT_EQ(std::string(got->begin(), got->end()), bytes) << size << " bytes";
  }
}

}  // namespace
}  // namespace palvoro::ui_kit
