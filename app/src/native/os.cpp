#include "app/src/native/os.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "base/src/fsutil.h"
#include "base/src/unicode.h"
#include "platform/src/host/desktop.h"

namespace palvoro::os {

namespace {

// Exec's program: the first word, quotes taken off.
std::string exec_program(std::string_view exec) {
  while (!exec.empty() && exec.front() == ' ') exec.remove_prefix(1);
  if (exec.empty()) return {};
  if (exec.front() == '"') {
    const auto end = exec.find('"', 1);
    return std::string(exec.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
  }
  return std::string(exec.substr(0, exec.find(' ')));
}

struct Entry {
  std::string name;
  std::vector<std::string> programs;  // Exec's and TryExec's
  std::string icon;
};

std::optional<Entry> read_entry(const std::filesystem::path& file) {
  // Desktop entries are anyone's files: read as a bounded regular file, so a
  // FIFO or a huge file in an applications folder cannot stall the UI thread.
  fsutil::ReadOptions options;
  options.max_bytes = 1 << 20;
  auto text = fsutil::read_file(file, options);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  Entry e;
  bool in_main = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_main = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string value = line.substr(eq + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (key == "Name" && e.name.empty()) e.name = value;
    if (key == "Icon" && e.icon.empty()) e.icon = value;
    if (key == "Exec" || key == "TryExec") {
      std::string p = exec_program(value);
      if (!p.empty()) e.programs.push_back(std::move(p));
    }
  }
  if (e.name.empty()) return std::nullopt;
  return e;
}

bool names_executable(const std::string& program, const std::filesystem::path& exe) {
  if (program.find('/') != std::string::npos) {
    std::error_code ec;
    return std::filesystem::path(program) == exe || std::filesystem::equivalent(program, exe, ec);
  }
  return program == exe.filename().string();
}

bool is_blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

}  // namespace

std::string window_title(std::uint32_t window) {
  return unicode::to_utf8_lossy(platform::desktop::window_title(window));
}

std::optional<std::string> process_image_name(std::uint32_t pid) {
  if (pid == 0) return std::nullopt;
  std::string buf(4096, '\0');
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
  if (n <= 0 || std::size_t(n) >= buf.size()) return std::nullopt;
  buf.resize(std::size_t(n));
  return unicode::to_utf8_lossy(buf);
}

std::vector<std::filesystem::path> data_dirs() {
  std::vector<std::filesystem::path> out;
  if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home == '/')
    out.emplace_back(home);
  else if (const char* h = std::getenv("HOME"); h && *h)
    out.push_back(std::filesystem::path(h) / ".local/share");
  std::string dirs = "/usr/local/share:/usr/share";
  if (const char* d = std::getenv("XDG_DATA_DIRS"); d && *d) dirs = d;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start && dirs[start] == '/') out.emplace_back(dirs.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

namespace {
// The first desktop entry, in the folders' order, that starts this
// executable and whose `field` is not blank.
std::optional<Entry> entry_for(const std::string& executable, const std::vector<std::filesystem::path>& dirs,
                               std::string Entry::*field) {
  const std::filesystem::path exe(executable);
  if (executable.empty()) return std::nullopt;
  for (const auto& dir : dirs) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir / "applications", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".desktop") continue;
      auto entry = read_entry(it->path());
      if (!entry || is_blank((*entry).*field)) continue;
      for (const std::string& p : entry->programs)
        if (names_executable(p, exe)) return entry;
    }
  }
  return std::nullopt;
}
}  // namespace

std::string app_display_name_in(const std::string& executable, const std::vector<std::filesystem::path>& dirs) {
  if (auto entry = entry_for(executable, dirs, &Entry::name)) return entry->name;
  const std::filesystem::path exe(executable);
  return exe.has_filename() ? exe.stem().string() : std::string();
}

std::string app_display_name(const std::string& executable) { return app_display_name_in(executable, data_dirs()); }

std::string app_icon_name_in(const std::string& executable, const std::vector<std::filesystem::path>& dirs) {
  auto entry = entry_for(executable, dirs, &Entry::icon);
  return entry ? entry->icon : std::string();
}

}  // namespace palvoro::os

namespace palvoro::window_list {

std::string app_name(std::uint32_t pid, const std::optional<std::string>& executable) {
  thread_local std::unordered_map<std::uint32_t, std::string> cache;
  if (const auto it = cache.find(pid); it != cache.end()) return it->second;
  std::string name = executable ? os::app_display_name(*executable) : std::string();
  cache.emplace(pid, name);
  return name;
}

}  // namespace palvoro::window_list

namespace palvoro::dock {

namespace {
std::optional<Content>& memory() {
  thread_local std::optional<Content> m;
  return m;
}
}  // namespace

bool unchanged(const Content& c) {
  const auto& m = memory();
  if (!m || m->recent.size() != c.recent.size() || m->tasks.size() != c.tasks.size()) return false;
  for (std::size_t i = 0; i < c.recent.size(); ++i)
    if (m->recent[i].label != c.recent[i].label || m->recent[i].path.compare(c.recent[i].path) != 0) return false;
  for (std::size_t i = 0; i < c.tasks.size(); ++i)
    if (m->tasks[i].title != c.tasks[i].title || m->tasks[i].argument != c.tasks[i].argument) return false;
  return true;
}

void remember(Content content) { memory() = std::move(content); }

}  // namespace palvoro::dock
