// The recorder helper's two line formats across a real pipe: a small helper
// script reads the configuration line, prints its status lines and reacts to
// "stop"; every line it prints reads back as the message it meant.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "base/testing/testing.h"
#include "recording-format/src/recorder_config.h"

// POSIX leaves this declaration to the program. The spawn call below hands it on, so the script
// runs with the test's own environment.
extern char** environ;

namespace palvoro {
namespace {

// The script saves the configuration before it prints anything, so once its first status line has
// arrived the file is complete. "IFS=" and "-r" keep blanks and backslashes as they came; read
// takes the line feed off and printf puts it back. The session number counts resumes: one resume
// gives session 1, and stop then reports 1 session.
constexpr const char* kHelper = R"(#!/bin/sh
IFS= read -r config
printf '%s\n' "$config" > "$1"
echo '{"type":"recordingPrepared","outputDir":"/tmp/rec","display":{"displayId":1,"bounds":{"x":0,"y":0,"width":320,"height":240},"scaleFactor":1,"refreshRate":60,"pixelWidth":320,"pixelHeight":240}}'
echo '{"type":"warning","message":"the camera gave no picture"}'
sessions=0
while IFS= read -r command; do
  case "$command" in
    resume) sessions=$((sessions + 1)); echo "{\"type\":\"recordingResumed\",\"session\":$sessions,\"unixMs\":1.5,\"processMs\":2}" ;;
    stop) echo "{\"type\":\"recordingStopped\",\"outputDir\":\"/tmp/rec\",\"sessions\":$sessions}"; exit 0 ;;
    *) echo "{\"type\":\"error\",\"message\":\"unknown command\"}" ;;
  esac
done
)";

class HelperLinesTest : public test::TempDirTest {};

TEST_F(HelperLinesTest, ConfigurationInStatusLinesOutAndStop) {
  const std::filesystem::path script = dir() / "helper.sh";
  const std::filesystem::path seen = dir() / "config.txt";
  test::write_text(script, kHelper);
  // The script is spawned directly and runs through its "#!" line, which takes the execute
  // permission.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);

  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child must not keep the test's ends of the pipes: with a copy of in[1] open, its own read
  // would never see the end of input.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = script.string(), arg = seen.string();
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // The end of a pipe is seen only when every write end is closed. With this copy left open, the
  // last next_line() would wait forever instead of giving an empty line.
  close(out[1]);
  FILE* to = fdopen(in[1], "w");
  FILE* from = fdopen(out[0], "r");
  ASSERT_NE(to, nullptr);
  ASSERT_NE(from, nullptr);
  auto next_line = [&]() -> std::string {
    char buf[4096];
    if (std::fgets(buf, sizeof buf, from) == nullptr) return {};
    std::string line = buf;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  };
  auto send = [&](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), to);
    std::fputc('\n', to);
    // A stream on a pipe is fully buffered. Without the flush the command would stay here while
    // the test waits for the answer to it.
    std::fflush(to);
  };

  RecorderConfig config = RecorderConfig::defaults();
  config.output_dir = "/tmp/rec";
  auto config_line = config.to_line();
  PV_ASSERT_OK(config_line);
  // The line carries its own line feed.
  ASSERT_EQ(config_line->back(), '\n');
  // Not through send(), which would add a second line feed: the script would take the empty line
  // for a command and answer with an error line.
  std::fputs(config_line->c_str(), to);
  std::fflush(to);

  auto prepared = read_recorder_message(next_line());
  PV_ASSERT_OK(prepared);
  ASSERT_TRUE(std::holds_alternative<RecordingPrepared>(*prepared));
  EXPECT_EQ(std::get<RecordingPrepared>(*prepared).output_dir, "/tmp/rec");
  EXPECT_EQ(std::get<RecordingPrepared>(*prepared).display.pixel_width, 320u);
  auto warning = read_recorder_message(next_line());
  PV_ASSERT_OK(warning);
  EXPECT_EQ(*warning, RecorderMessage(RecorderWarning{"the camera gave no picture"}));

  send(kRecorderResume);
  auto resumed = read_recorder_message(next_line());
  PV_ASSERT_OK(resumed);
  EXPECT_EQ(*resumed, RecorderMessage(RecordingResumed{1, 1.5, 2, std::nullopt}));
  send(kRecorderStop);
  auto stopped = read_recorder_message(next_line());
  PV_ASSERT_OK(stopped);
  EXPECT_EQ(*stopped, RecorderMessage(RecordingStopped{"/tmp/rec", 1}));
  EXPECT_EQ(next_line(), "");  // the helper has ended
  std::fclose(to);
  std::fclose(from);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The helper saw exactly the configuration line, which reads back.
  std::string received = test::read_text(seen);
  EXPECT_EQ(received, *config_line);
  received.pop_back();
  auto back = json::from_text<RecorderConfig>(received);
  PV_ASSERT_OK(back);
  EXPECT_EQ(*back, config);
}

}  // namespace
}  // namespace palvoro
