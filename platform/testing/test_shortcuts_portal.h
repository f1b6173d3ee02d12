#pragma once
// A desktop portal with global shortcuts for one test: a private session bus
// whose only services are the real portal front end (xdg-desktop-portal) and
// a portal back end of the test's own, registered for a desktop of its own
// name, that binds every shortcut it is asked for without a dialog, keeps
// them for the next session of the same program as desktops do, and
// "presses" them when the test says so.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace palvoro::platform::testing {

class TestShortcutsPortal {
 public:
  TestShortcutsPortal();
  ~TestShortcutsPortal();
  TestShortcutsPortal(const TestShortcutsPortal&) = delete;
  TestShortcutsPortal& operator=(const TestShortcutsPortal&) = delete;

  // Writes the bus's service folder and the back end's portal file under
  // `folder`, starts the bus (DBUS_SESSION_BUS_ADDRESS names it while this
  // object lives) and the back end. Without `with_portal` the bus has no
  // portal to start at all. The reason when it cannot run here (no
  // dbus-daemon, no portal front end), else nothing.
  std::optional<std::string> start(const std::filesystem::path& folder, bool with_portal = true);

  struct Bound {
    std::string id;
    std::string description;
    std::string preferred_trigger;
  };
  // Waits (on the back end's answers, at most 20 s) until `count` bindings
  // have been asked for; the shortcuts of the last one.
  std::optional<std::vector<Bound>> wait_for_binding(int count);
  // How many bindings were asked for so far (each one would show the
  // person the desktop's own window on some desktops).
  int bindings();
  // The back end lists nothing in a new session, though it keeps what it
  // bound, as some desktops do.
  void list_nothing();
  // The person gives a kept shortcut other keys in the desktop's settings.
  void person_sets_keys(const std::string& id, const std::string& keys);
  // The portal front end stops answering anything (it is stopped, as a
  // portal stuck on a desktop whose load holds it up), until this goes.
  // Whether it could be stopped.
  bool freeze_front_end();
  // The front end stopped by `freeze_front_end` goes on, answering what was
  // asked of it meanwhile.
  void thaw_front_end();
  // Emits Activated for `id` in the session opened last.
  void activate(const std::string& id);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace palvoro::platform::testing
