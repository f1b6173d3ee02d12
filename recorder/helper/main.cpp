// palvoro-recorder: records takes for the editor in a process of its own.
// It reads one configuration line on standard input, starts the recording,
// then takes the commands "resume", "stop", "retake" and "next", one a line;
// every status message of the recording goes out on standard output as one
// JSON line. It exits 0 once the recording is finished, or writes an
// "error" line and exits non-zero. The end of its input or SIGTERM finish
// the recording as "stop" does, so the files are always completed.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "base/src/json/json.h"
#include "recorder/src/recorder.h"
#include "recording-format/src/helper_lines.h"
#include "recording-format/src/recorder_config.h"

namespace palvoro {
namespace {

// The configuration is a few hundred bytes; commands are single words.
constexpr std::size_t kMaxLine = 1 << 20;

std::atomic<bool> g_terminate{false};

void on_terminate(int) { g_terminate.store(true); }

// False once the editor stopped reading.
bool write_message(const RecorderMessage& message) {
  std::string line = json::to_compact(message);
  line += '\n';
  return static_cast<bool>(helper_lines::write_all(STDOUT_FILENO, line));
}

int fail_with(const std::string& text, int code) {
  (void)write_message(RecorderError{text});
  return code;
}

int run() {
  helper_lines::LineReader input(STDIN_FILENO, kMaxLine);
  auto first = input.next();
  if (!first) return fail_with("no configuration line arrived", 2);
  if (first->too_long) return fail_with("the configuration line is too long", 2);
  auto config = json::from_text<RecorderConfig>(first->text);
  if (!config) return fail_with("reading the configuration: " + config.error().to_string(), 2);

  auto handle = recorder::start(std::move(*config), false, false);
  if (!handle) return fail_with(handle.error().to_string(), 1);

  bool reading = true;
  bool editor_listens = true;
  auto forward = [&] {
    while (auto message = handle->next_message())
      if (editor_listens && !write_message(*message)) editor_listens = false;
  };
  for (;;) {
    forward();
    if (g_terminate.load() || !editor_listens || handle->is_finished()) break;
    bool stop = false;
    while (auto line = input.buffered()) {
      const std::string& c = line->text;
      if (line->too_long) {
        (void)write_message(RecorderWarning{"a command line was too long and was skipped"});
      } else if (c == kRecorderResume) {
        handle->resume();
      } else if (c == kRecorderRetake) {
        handle->retake();
      } else if (c == kRecorderNext) {
        handle->next_take();
      } else if (c == kRecorderStop) {
        stop = true;
        break;
      } else if (!c.empty()) {
        (void)write_message(RecorderWarning{"unknown command \u201c" + c + "\u201d"});
      }
    }
    if (stop) break;
    if (!reading) {
      // The editor is gone: the take ends as if it had said "stop".
      break;
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&p, 1, 20);
    if (ready > 0 && !input.fill()) reading = false;
  }

  auto result = std::move(*handle).finish();
  forward();
  if (!result) return fail_with(result.error().to_string(), 1);
  return 0;
}

}  // namespace
}  // namespace palvoro

int main() {
  // A closed output is noticed through write errors, not a signal.
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction term {};
  term.sa_handler = palvoro::on_terminate;
  sigemptyset(&term.sa_mask);
  ::sigaction(SIGTERM, &term, nullptr);
  ::sigaction(SIGINT, &term, nullptr);
  return palvoro::run();
}
