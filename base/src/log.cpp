#include "base/src/log.h"

#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>

#include "base/src/file.h"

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

void set_hook(Hook hook) {
  auto next = hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
  std::lock_guard lock(g_hook_mutex);
  g_hook = std::move(next);
}

}  // namespace palvoro::log
