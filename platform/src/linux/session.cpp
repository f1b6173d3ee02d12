#include "platform/src/host/session.h"

#include <cstdlib>
#include <string_view>

namespace palvoro::platform::session {

bool is_wayland() {
  if (const char* type = std::getenv("XDG_SESSION_TYPE"); type && std::string_view(type) == "wayland") return true;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display != nullptr && *display != '\0';
}

}  // namespace palvoro::platform::session
