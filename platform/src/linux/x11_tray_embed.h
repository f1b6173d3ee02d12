#pragma once
// The tray icon docked in the X screen's system tray (XEmbed), used when no
// StatusNotifierWatcher answers. UI thread only, on the host's connection.

#include <string>

#include "platform/src/tray/tray_icon.h"

namespace palvoro::platform::tray::embed {

// Docks with the tray that owns _NET_SYSTEM_TRAY_S<n>, now or as soon as
// one announces itself. False when there is no display.
bool start(const Callbacks& callbacks);
void stop();
bool docked();
void set(const Icon& icon, const std::string& tooltip);
void handle_x_event(const void* event);

}  // namespace palvoro::platform::tray::embed
