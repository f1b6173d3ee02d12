#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/process.h"
#include "platform/src/shell/file_manager.h"

extern char** environ;

namespace palvoro::platform::shell {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> find_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(at, end - at)) / name;
    if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return std::nullopt;
}

// A file URI with every byte outside the unreserved set and "/" escaped,
// so that no comma, quote or space reaches the bus tool's own syntax.
std::string file_uri(const fs::path& p) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : p.string()) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Runs a program with arguments (no shell) and waits for it; its exit code,
// or none when it could not start or did not end normally.
std::optional<int> run(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string name = program.filename().string();
  argv.push_back(name.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

// What a program printed on its standard output (at most 4 KiB), when it
// ran and exited with 0; none otherwise.
std::optional<std::string> output_of(const fs::path& program, const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  std::vector<char*> argv;
  std::string name = program.filename().string();
  argv.push_back(name.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (out.size() < 4096) out.append(buffer, std::size_t(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// Whether the desktop names a program that opens folders. xdg-open started
// without one fails on its own, long after we stopped listening, and the
// person would see nothing at all.
bool folder_opener_known() {
  auto mime = find_program("xdg-mime");
  if (!mime) return false;
  auto answer = output_of(*mime, {"query", "default", "inode/directory"});
  if (!answer) return false;
  return answer->find_first_not_of(" \t\r\n") != std::string::npos;
}

}  // namespace

bool show_in_file_manager(const fs::path& item) {
  const fs::path absolute = fs::absolute(item);
  if (auto bus = find_program("dbus-send")) {
    auto code = run(*bus, {"--session", "--print-reply", "--reply-timeout=3000", "--dest=org.freedesktop.FileManager1",
                           "--type=method_call", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1.ShowItems", "array:string:" + file_uri(absolute), "string:"});
    if (code == 0) return true;
  }
  auto opener = find_program("xdg-open");
  if (!opener || !folder_opener_known()) return false;
  const fs::path folder = fs::is_directory(absolute) ? absolute : absolute.parent_path();
  return start_detached(*opener, {folder.string()}).has_value();
}

bool open_folder(const fs::path& folder) {
  const fs::path absolute = fs::absolute(folder);
  if (auto bus = find_program("dbus-send")) {
    auto code = run(*bus, {"--session", "--print-reply", "--reply-timeout=3000", "--dest=org.freedesktop.FileManager1",
                           "--type=method_call", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1.ShowFolders", "array:string:" + file_uri(absolute), "string:"});
    if (code == 0) return true;
  }
  auto opener = find_program("xdg-open");
  if (!opener || !folder_opener_known()) return false;
  return start_detached(*opener, {absolute.string()}).has_value();
}

}  // namespace palvoro::platform::shell
