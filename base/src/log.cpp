#include "base/src/log.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>

#include "base/src/file.h"
#include "base/src/log_print.h"

namespace palvoro::log {
namespace {

std::mutex g_write_mutex;
std::mutex g_hook_mutex;
std::shared_ptr<const Hook> g_hook;

void write_all(int fd, std::string_view bytes) {
  // Nowhere to report a broken standard error.
  (void)fd_io::write_all(fd, bytes.data(), bytes.size());
}

}  // namespace

void line(std::string_view area, std::string_view message) {
  std::string text;
  text.reserve(area.size() + message.size() + 3);
  text.append(area).append(": ").append(message).push_back('\n');
  {
    std::lock_guard lock(g_write_mutex);
    write_all(STDERR_FILENO, text);
  }
  std::shared_ptr<const Hook> hook;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_hook;
  }
  // Called outside the locks, so a slow hook holds up no other thread's line.
  if (hook) (*hook)(area, message);
}

namespace {

// The area of a printed line: a short lower-case word (spaces allowed)
// before ": ", as "recorder: ..." has; else none.
std::size_t area_end(std::string_view line) {
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos || colon == 0 || colon > 24) return std::string_view::npos;
  for (char c : line.substr(0, colon))
    if (!((c >= 'a' && c <= 'z') || c == ' ' || c == '-' || c == '_')) return std::string_view::npos;
  return colon;
}

}  // namespace

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    text.resize(std::size_t(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(std::size_t(n));
  }
  va_end(again);
  if (text.empty()) return;
  {
    std::lock_guard lock(g_write_mutex);
    write_all(STDERR_FILENO, text);
  }
  std::shared_ptr<const Hook> hook;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_hook;
  }
  if (!hook) return;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    const std::size_t colon = area_end(line);
    if (colon == std::string_view::npos) (*hook)({}, line);
    else (*hook)(line.substr(0, colon), line.substr(colon + 2));
  }
}

void set_hook(Hook hook) {
  auto next = hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
  std::lock_guard lock(g_hook_mutex);
  g_hook = std::move(next);
}

}  // namespace palvoro::log
