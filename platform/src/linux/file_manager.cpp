#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/src/log.h"
#include "base/src/workers.h"
#include "platform/src/linux/portal_session.h"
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
// as the file manager expects a URI and not a file name.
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

// Asks the file manager on the session bus to show `uri` (FileManager1's
// `method`: ShowItems or ShowFolders) and waits for its answer, up to 3 s as
// one starting on demand may take. A connection of our own for the call,
// closed after it: the process's shared one may belong to a bus that has
// since gone, and a bus going away must not end the program.
bool ask_file_manager(const char* method, const std::string& uri) {
  GError* err = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  GDBusConnection* conn = nullptr;
  if (address) {
    conn = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    g_free(address);
  }
  if (!conn) {
    log::line("shell", std::string("no session bus for the file manager: ") + (err ? err->message : "unknown"));
    g_clear_error(&err);
    return false;
  }
  g_dbus_connection_set_exit_on_close(conn, FALSE);
  const gchar* uris[] = {uri.c_str(), nullptr};
  // The program's end gives the wait up.
  GVariant* reply = portal::call_until(conn, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", method, g_variant_new("(^ass)", uris, ""),
                                       nullptr, 3000, [] { return false; }, &err);
  if (reply) g_variant_unref(reply);
  if (err) {
    log::line("shell", std::string("the file manager did not answer: ") + err->message);
    g_clear_error(&err);
  }
  g_dbus_connection_close_sync(conn, nullptr, nullptr);
  g_object_unref(conn);
  return reply != nullptr;
}

// The whole ask, on the thread that runs it: the bus first, then the folder
// with the desktop's opener.
bool show_now(const char* method, const fs::path& item) {
  std::error_code ec;
  fs::path absolute = fs::absolute(item, ec);
  if (ec) absolute = item;
  if (ask_file_manager(method, file_uri(absolute))) return true;
  auto opener = find_program("xdg-open");
  if (!opener || !folder_opener_known()) {
    log::line("shell", "no file manager could show " + absolute.string());
    return false;
  }
  const bool folder_itself = std::string_view(method) == "ShowFolders" || fs::is_directory(absolute, ec);
  return start_detached(*opener, {(folder_itself ? absolute : absolute.parent_path()).string()}).has_value();
}

// Runs the ask on a thread of the process's own set, so that the caller
// (often the window's thread) never waits for a file manager to start.
void ask_in_background(const char* method, const fs::path& item, Answered answered) {
  auto body = [method, item, answered] {
    const bool shown = show_now(method, item);
    if (answered) answered(shown);
  };
  if (workers::start("file manager", body)) return;
  log::line("shell", "could not start asking the file manager for " + item.string());
  if (answered) answered(false);
}

}  // namespace

void show_in_file_manager(const fs::path& item, Answered answered) {
  ask_in_background("ShowItems", item, std::move(answered));
}

void open_folder(const fs::path& folder, Answered answered) {
  ask_in_background("ShowFolders", folder, std::move(answered));
}

bool show_in_file_manager_here(const fs::path& item) { return show_now("ShowItems", item); }

}  // namespace palvoro::platform::shell
