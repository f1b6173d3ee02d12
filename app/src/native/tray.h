#pragma once
// The tray icon: idle, recording or paused, with the elapsed time in its
// tooltip. A click starts a new recording (or opens the menu while one
// runs); a right click opens the tray menu, rebuilt from the last status
// every time. The tray never changes the application's state: it posts
// actions. UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/src/native/menu_model.h"
#include "app/src/native/popup_menu.h"

namespace palvoro::status_menu {

inline constexpr std::uint8_t kIdle = 0, kRecording = 1, kPaused = 2, kNoIcon = 255;
inline constexpr std::size_t kTooltipUnits = 127;

// The tooltip and the icon state a status asks for.
std::pair<std::string, std::uint8_t> tooltip_for(const NativeStatus& status);
// The recording time shown beside the icon where the tray shows labels
// ("1:05"); empty when idle or when the timer is switched off.
std::string label_for(const NativeStatus& status);
// The longest prefix of whole characters that fits in `units` UTF-16 code
// units.
std::string cut_utf16(std::string_view text, std::size_t units);

// Offers the icon (idle, "Palvoro") and installs its handlers on the host.
void install();
void update(const NativeStatus& status);
void remove();
// The menu at `anchor` (desktop pixels), else at the pointer.
void show_menu(std::optional<std::pair<std::int32_t, std::int32_t>> anchor);
// The host's tray message: w 1 a click (or keyboard selection), 2 the
// context menu; l the point, x in the low 16 bits and y in the next 16,
// both signed.
std::optional<std::intptr_t> on_notify(std::uintptr_t w, std::intptr_t l);
std::intptr_t pack_point(std::int32_t x, std::int32_t y);

// The menu's rows; ids are 1-based indexes into `chosen`.
std::vector<popup_menu::Entry> to_popup(const std::vector<MenuEntry>& entries, std::vector<Action>& chosen);

// The icon's pixels (straight RGBA, `size` square, 16 to 256) for a state.
std::vector<std::uint8_t> icon_pixels(std::uint8_t state, std::uint32_t size);
// The sizes the icon is drawn at: the usual tray slots of the desktop at
// scale 1 and 2, so that each is drawn for its size rather than shrunk.
inline constexpr std::uint32_t kIconSizes[] = {16, 22, 24, 32, 48, 64};

// How many times the tray host was told something (tests).
std::uint64_t host_calls();

}  // namespace palvoro::status_menu
