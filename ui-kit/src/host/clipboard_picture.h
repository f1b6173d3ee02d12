#pragma once
// A picture on the X11 clipboard: the CLIPBOARD selection asked for as
// image/png on a connection and window of its own (large pictures arrive in
// parts). The window's own clipboard carries text only.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace palvoro::ui_kit {

// The PNG bytes of the clipboard's picture; none without a display, without
// an owner offering image/png, past `timeout` or beyond `max_bytes`.
std::optional<std::vector<std::uint8_t>> read_clipboard_png(
    std::chrono::milliseconds timeout = std::chrono::milliseconds(1000), std::size_t max_bytes = 256u << 20);

}  // namespace palvoro::ui_kit
