#include "platform/src/camera/camera_system.h"

#include <mutex>

#include "base/src/unicode.h"

namespace palvoro::platform::camera {

namespace {
std::mutex g_mutex;
std::shared_ptr<CameraSystem> g_installed;
}  // namespace

CameraSystem& system() {
  std::lock_guard lock(g_mutex);
  if (g_installed) return *g_installed;
  return *v4l2_system();
}

std::shared_ptr<CameraSystem> install_system(std::shared_ptr<CameraSystem> sys) {
  std::lock_guard lock(g_mutex);
  auto old = std::move(g_installed);
  g_installed = std::move(sys);
  return old;
}

std::u16string to_utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = unicode::next_code_point(s, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace palvoro::platform::camera
