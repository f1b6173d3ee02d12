#pragma once
// The tour's test video: five seconds of ffmpeg's colour test picture with
// a tone, made with the ffmpeg command line, and the small process helpers
// the tour tests start programs with.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace palvoro::tour_testing {

namespace fs = std::filesystem;

// Starts a program (no shell); its standard output goes to `out_fd` when
// given, else nowhere.
inline pid_t spawn(const std::vector<std::string>& args, int out_fd = -1) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

inline int run(const std::vector<std::string>& args) {
  pid_t pid = spawn(args);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool have(const char* program) { return run({"sh", "-c", std::string("command -v ") + program}) == 0; }

// A five-second 640×360 colour test picture at 30 frames a second with a
// 440 Hz tone. `faststart` puts the index first (as a download would have it).
inline fs::path make_video(const fs::path& dir, bool faststart, const std::string& size = "640x360") {
  fs::path out = dir / (std::string(faststart ? "tour-fast-" : "tour-") + size + ".mp4");
  std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=size=" + size + ":rate=30:duration=5", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000:duration=5", "-c:v", "libx264", "-preset",
                                "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"};
  if (faststart) args.insert(args.end(), {"-movflags", "+faststart"});
  args.push_back(out.string());
  return run(args) == 0 ? out : fs::path();
}

}  // namespace palvoro::tour_testing
