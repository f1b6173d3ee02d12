// Key labels and shortcut text, taking a shortcut out of the frame's input,
// and the activity stack that tells a stall watch what the UI thread was busy
// with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

// A keyboard shortcut as the program stores it: five modifier flags and one
// key. `mac_cmd` is the other platform's command key; `command` the
// platform-neutral command modifier (Ctrl here).
struct Shortcut {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  bool command = false;
  Key key = Key::A;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// The written label of one key (a literal).
std::string_view key_label(Key key);
// "Ctrl" (ctrl, mac_cmd or command), "Alt", "Shift", then the key's label.
std::vector<std::string> shortcut_keys(const Shortcut& shortcut);
// The labels joined with "+", as in Ctrl+Shift+K.
std::string shortcut_text(const Shortcut& shortcut);
// The shortcut as the desktop's toolkits write an accelerator
// ("<Control><Shift>k"), which screen readers read out as keys.
std::string accelerator_name(const Shortcut& shortcut);
// Takes one matching press out of this frame's input; later widgets do not
// see it. Returns whether there was one.
bool consume_shortcut(Host& host, const Shortcut& shortcut);

// The activity stack: process-wide, safe from any thread.
void push_activity(std::string_view label);
void pop_activity();
std::optional<std::string_view> current_activity();

// Pushes a label for the lifetime of the object, popping on every way out.
class ActivityScope {
 public:
  explicit ActivityScope(std::string_view label) { push_activity(label); }
  ~ActivityScope() { pop_activity(); }
  ActivityScope(const ActivityScope&) = delete;
  ActivityScope& operator=(const ActivityScope&) = delete;
};

}  // namespace palvoro::ui_kit
