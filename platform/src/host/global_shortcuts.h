#pragma once
// Shortcuts that work whichever window has the focus, asked of the desktop
// through its global shortcuts portal (org.freedesktop.portal.GlobalShortcuts).
// In a Wayland session no program may grab keys; the desktop binds the
// shortcuts it is asked for (often after asking the person) and says when
// one was pressed.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::global_shortcuts {

struct Shortcut {
  std::string id;           // ours, handed back when it is pressed
  std::string description;  // what the desktop shows the person
  // The chord we would like, in the freedesktop form: "CTRL+ALT+SHIFT+2"
  // (modifiers CTRL, ALT, SHIFT, LOGO, then the key's symbol name).
  std::string preferred_trigger;
};

class Portal {
 public:
  virtual ~Portal() = default;

  // Connects to the session bus and checks that the desktop's portal has
  // global shortcuts; then opens a session in the background. `activated`
  // runs on the portal's own thread with the id of a pressed shortcut.
  // Fails with the reason when there is no such portal.
  // `asked` (when given) is the file that keeps, from one start to the
  // next, what this program asked the desktop to bind: a desktop that
  // shows the person a window of its own at every binding is asked once,
  // and again only for a shortcut that is new or has other keys.
  static Result<std::unique_ptr<Portal>> open(std::function<void(std::string_view id)> activated,
                                              std::filesystem::path asked = {});

  // Asks the desktop to bind `shortcuts`, in place of what was bound before,
  // once the session is open. `done` (when given) runs on the portal's
  // thread with the ids the desktop bound, or the reason it refused.
  virtual void bind(std::vector<Shortcut> shortcuts,
                    std::function<void(Result<std::vector<std::string>>)> done = {}) = 0;
};

}  // namespace palvoro::platform::global_shortcuts
