#pragma once
// The main window's menus as data: seven menus of items, each with its
// label, shortcut, command and the rules that show, check and enable it.
// The native menu (app/src/native/main_menu) shows them as one popup from
// F10 or a tap of Alt and answers their Ctrl shortcuts; editor commands take
// their label and shortcut from the editor's catalogue.

#include <optional>
#include <string>
#include <vector>

#include "app/src/native/main_menu.h"
#include "app/src/settings/settings.h"
#include "editor/src/session/catalogue.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::app::menus {

// The menu bar. `record_shortcut` (the global record shortcut) becomes the
// shortcut of "New Recording…" when its key's name is one character.
std::vector<main_menu::MainMenu> build(const std::optional<settings::Shortcut>& record_shortcut);

// The item of an editor command: the given label, or the catalogue's title
// with every word (split at single spaces) starting in upper case; the
// catalogue's shortcut when its key has a menu key text.
main_menu::MainMenuItem command_item(palvoro::EditorCommand command, std::optional<std::string> label,
                                     std::uint8_t rule);

// "Split at playhead" → "Split At Playhead".
std::string title_case(const std::string& title);
// A key's menu key text: letters and digits in lower case, a few punctuation
// keys as themselves, Escape, Backspace, Enter, Space, Delete and the arrows
// as their special codes; none for any other key.
std::optional<std::string> key_text(ui_kit::Key key);

// The keyboard's part in the menu, once per frame over the frame's input:
// F10 or a tap of Alt (shorter than 800 ms, nothing else pressed meanwhile)
// asks for the menu; a few Ctrl shortcuts run their item at once.
class KeyRouter {
 public:
  struct Frame {
    double time = 0;  // seconds
    bool focused = true;
    bool alt_held = false, ctrl_held = false, shift_held = false;
    bool other_input = false;  // a key press, typed text or a pointer press
  };
  // Whether this frame ends an Alt tap that opens the menu.
  bool alt_tap(const Frame& frame);

 private:
  std::optional<double> tap_started_;
  bool tap_cancelled_ = false;
};

}  // namespace palvoro::app::menus
