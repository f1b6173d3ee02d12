#pragma once
// The small form in which the person pastes their own HeyGen or ElevenLabs
// API key when a picker needs one: it checks the text's shape and hands a
// clean key back to the caller, which checks it with the service and keeps
// it. The form keeps nothing between frames but the caller's entry.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/error.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::heygen_connect {

// What the calling picker keeps for its form.
struct KeyEntry {
  std::string text;                  // the field's text as typed or pasted
  std::optional<std::string> error;  // the last refusal, until a key is handed back
  bool focus_request = false;        // the field takes the keyboard on the next frame
};

// The service's page for making a key ("Get a key").
std::string key_page(bool heygen);

// A refusal as the form shows it: the whole chain of causes, the first
// letter upper-cased.
std::string refusal_text(const Error& e);

using OpenLink = std::function<void(const std::string&)>;
// The desktop's browser, handed the address as one argument.
void open_in_browser(const std::string& address);

// Draws the form inside a card for this frame: "Connect" + service name,
// the caller's description, the masked key field, the refusal, "Connect"
// and "Get a key" (or, while `busy`, the spinner and "Checking the key…"),
// and where the key is kept. Returns the key handed back this frame.
std::optional<std::string> show(ui_kit::Ui& ui, KeyEntry& entry, bool heygen, std::string_view description, bool busy,
                                const OpenLink& open = open_in_browser);

}  // namespace palvoro::heygen_connect
