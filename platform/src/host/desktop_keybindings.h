#pragma once
// The desktop's own custom keyboard shortcuts, for desktops whose Wayland
// session lets no program grab keys and offers no global shortcuts portal:
// each shortcut runs a command, which the desktop starts itself.
//
// On Linux: GNOME's custom keybindings (the settings daemon's media-keys
// schema, through GSettings).

#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::desktop_keybindings {

struct Keybinding {
  std::string key;                // ours, unique among ours ("stop-recording")
  std::string name;               // as the desktop's settings list it
  std::vector<std::string> argv;  // the program and its arguments, run without a shell
  std::string binding;            // "<Control><Alt><Shift>2"; empty: the person picks the keys
};

// True when the desktop is GNOME and its custom keybindings can be written.
bool gnome_available();

// Writes `bindings` as GNOME custom shortcuts: those an earlier call wrote
// are replaced, everyone else's are kept as they are.
Status write_gnome(const std::vector<Keybinding>& bindings);

// The command line GNOME stores for an argument vector: each argument
// quoted, so that the desktop splits it back into the same vector without a
// shell.
std::string gnome_command(const std::vector<std::string>& argv);

}  // namespace palvoro::platform::desktop_keybindings
