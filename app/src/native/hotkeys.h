#pragma once
// Global shortcuts: key chords grabbed on the whole desktop, so that they
// work whichever window has the focus. A press becomes an action through the
// host's hotkey message: ids 1 to 7 post `ShortcutPressed` with index id - 1,
// id 100 (Escape, while the application asks for it) posts `EscapePressed`.

#include <cstdint>
#include <optional>

#include "app/src/native/actions.h"
#include "app/src/settings/settings.h"
#include "platform/src/host/desktop.h"

namespace palvoro::hotkeys {

inline constexpr std::uint32_t kEscapeId = 100;

// The desktop chord of a shortcut: command is Ctrl, option Alt, control
// Super. None when the key code names no key this platform can grab.
std::optional<platform::desktop::KeyChord> chord_for(const settings::Shortcut& shortcut);

// The action of a hotkey id (none for ids that post nothing).
std::optional<Action> action_for(std::uint32_t id);

// Grabs the shortcut under `id` and makes sure the host's hotkey handler is
// installed. False when the key has no chord or another program holds it.
bool register_key(std::uint32_t id, const settings::Shortcut& shortcut);
void unregister(std::uint32_t id);

}  // namespace palvoro::hotkeys
