#pragma once
// Global shortcuts bound through the desktop's global shortcuts portal, for
// Wayland sessions, where the program cannot grab keys itself.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "app/src/app/window_control.h"
#include "app/src/native/actions.h"

namespace palvoro::platform::global_shortcuts {
class Portal;
}

namespace palvoro::app {

// Global shortcuts bound through the desktop's global shortcuts portal. A
// shortcut once bound stays bound for the session, and `remove` only stops
// its presses from counting, so that the desktop is asked again (often with
// a dialog) only when a chord changes. Escape, which the program takes only
// for a moment, goes to `fallback`.
class PortalHotkeys final : public HotkeyRegistrar {
 public:
  // None when the desktop has no such portal (the reason is logged).
  // `asked` keeps what the desktop was asked to bind from one start to the
  // next, so that it is asked again only for new keys.
  static std::unique_ptr<PortalHotkeys> open(HotkeyRegistrar* fallback,
                                             std::function<void(Action)> post = actions::post,
                                             std::filesystem::path asked = {});
  ~PortalHotkeys() override;

  bool add(int id, const settings::Shortcut& shortcut) override;
  void remove(int id) override;

 private:
  PortalHotkeys() = default;
  void pressed(std::string_view id);
  void bind_locked();

  HotkeyRegistrar* fallback_ = nullptr;
  std::function<void(Action)> post_;
  std::mutex m_;
  std::map<int, settings::Shortcut> active_;  // ids whose presses count
  std::map<int, settings::Shortcut> bound_;   // everything asked of the desktop
  std::unique_ptr<platform::global_shortcuts::Portal> portal_;
};

}  // namespace palvoro::app
