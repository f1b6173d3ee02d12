#pragma once
// The program's icon in the desktop's tray. A StatusNotifierItem on the
// session bus when a watcher answers; otherwise an XEmbed icon docked in the
// system tray of the X screen (drawn by us, with our own tooltip). Either is
// re-offered when a tray host returns after it went away.
//
// The bus side runs on the D-Bus thread (platform/src/host/bus.h); clicks
// are handed to `Callbacks` through `deliver`, which the caller makes run on
// its UI thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace palvoro::platform::tray {

// Straight RGBA, rows top to bottom, square.
struct Picture {
  std::uint32_t size = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const Picture&) const = default;
};
// One icon drawn at several sizes, so that a small tray slot shows the
// picture drawn for its size rather than a larger one shrunk.
using Icon = std::vector<Picture>;
// The picture for a slot of `side` pixels: the smallest at least that
// large, else the largest; null when none is whole.
const Picture* picture_for(const Icon& icon, std::uint32_t side);

struct Callbacks {
  // A left click (or keyboard selection) at desktop pixels.
  std::function<void(std::int32_t x, std::int32_t y)> activate;
  // A right click: the menu at desktop pixels.
  std::function<void(std::int32_t x, std::int32_t y)> context_menu;
  // The pointer came over the icon (true, at desktop pixels) or left it:
  // an icon docked in the X tray shows our own tooltip.
  std::function<void(bool over, std::int32_t x, std::int32_t y)> hover;
  // Runs a callback on the UI thread.
  std::function<void(std::function<void()>)> deliver;
};

enum class Host : std::uint8_t { None, StatusNotifier, Embedded };

// Starts offering the icon. Call once.
void start(Callbacks callbacks, Icon icon, std::string tooltip);
// New picture and tooltip (no call when both are unchanged is the caller's
// business).
void set(Icon icon, std::string tooltip);
// Text the tray shows beside the icon where it can (a StatusNotifierItem
// host that shows item labels); empty for none. An icon docked in the X tray
// shows none: its tooltip carries what the label would say.
void set_label(std::string label);
// Takes the icon away.
void stop();
// Who shows the icon now (answered from the UI thread's view).
Host host();

}  // namespace palvoro::platform::tray
