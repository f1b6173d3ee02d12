#pragma once
// What the desktop sends to the application rather than to one of its
// windows: the hand-over from a second start, the end of the session, sleep,
// display and work-area changes, global shortcuts, the tray's clicks and the
// main menu's deferred popup. Each arrives as a message id with two
// arguments and goes to the handler installed for that id; the handlers the
// application installs turn them into actions.
//
// Everything is handled on the UI thread. The UI thread waits in the GUI's
// event wait (`wait_seconds` tells it how long at most); a "ui-wake" thread
// blocks in poll on the panel connection, our own X connection, the signal
// descriptor and D-Bus, and wakes the UI thread when one of them has
// something, then waits until `dispatch` has run. Nothing spins.

#include <cstdint>
#include <functional>
#include <memory>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "app/src/native/actions.h"

namespace palvoro::platform::pipe {
class Listener;
}

namespace palvoro::host {

// Message ids. The numbers follow the desktop messages they stand for so
// that logs read the same on every system.
inline constexpr std::uint32_t kHandOver = 0x004A;
inline constexpr std::uint32_t kSessionEnding = 0x0011;
inline constexpr std::uint32_t kPower = 0x0218;        // w: kSuspending
inline constexpr std::uint32_t kDisplayChange = 0x007E;
inline constexpr std::uint32_t kSettingChange = 0x001A;  // w: kWorkArea
inline constexpr std::uint32_t kHotkey = 0x0312;         // w: the hotkey id
inline constexpr std::uint32_t kTrayCallback = 0x8001;   // w: TrayEvent, l: packed x, y
inline constexpr std::uint32_t kMainMenu = 0x8002;
inline constexpr std::uint32_t kTrayCreated = 0xC001;    // a tray host appeared

inline constexpr std::uintptr_t kSuspending = 4;
inline constexpr std::uintptr_t kWorkArea = 47;

// A handler answers a message (a value) or leaves it to the default (none).
using Handler = std::function<std::optional<std::intptr_t>(std::uintptr_t w, std::intptr_t l)>;

// Installs the handler for `id`, replacing an earlier one. No removal.
void on(std::uint32_t id, Handler handler);

// Runs the handler of `id` on this thread now. The table is not borrowed
// while the handler runs, so a handler may install others.
std::optional<std::intptr_t> send(std::uint32_t id, std::uintptr_t w = 0, std::intptr_t l = 0);

// Queues a message for the UI thread from any thread and wakes it.
void post(std::uint32_t id, std::uintptr_t w = 0, std::intptr_t l = 0);

// Queues work for the UI thread from any thread and wakes it.
void run_on_ui(std::function<void()> work);

// ---------------------------------------------------------------------------
// Hand-over: a second start sends its arguments (without the program path)
// over the program's local pipe: a 4-byte little-endian length, then the
// arguments, each followed by one NUL byte; it then reads one byte: '1'
// handled, '0' not. Only a peer of this user is heard.

// The `kHandOver` message's l points at this.
struct HandOver {
  std::vector<std::string> args;  // operating-system strings, as sent
};

// The framed message as sent.
std::string encode_hand_over(const std::vector<std::string>& args);
// Split at every NUL; empty pieces skipped, a last piece without NUL kept.
std::vector<std::string> decode_hand_over(std::string_view payload);
// What a hand-over asks for, in argument order; `ShowMainWindow` when
// nothing came out of it and it was not a quiet start.
std::vector<Action> hand_over_actions(const std::vector<std::string>& args);

// The program's link parser: (command, argument) for a "palvoro://" link,
// none for any other text. Set by the application at start-up.
using LinkParser = std::function<std::optional<std::pair<std::uint8_t, std::uint8_t>>(std::string_view)>;
void set_link_parser(LinkParser parser);

// The standard handlers: hand-over, session end (`Quit`), sleep
// (`SystemSuspending`), display and work-area changes (`refresh_panels`, then
// `DisplaysChanged`).
void install_standard_handlers(std::function<void()> refresh_panels);

// Accepts hand-overs on `listener` on a thread of its own, "hand-over"; each
// is answered after the UI thread handled it (at most 3 s later).
void serve_hand_over(platform::pipe::Listener listener);

// Sends a hand-over to a running copy; true when it answered "handled".
bool send_hand_over(const std::filesystem::path& pipe_name, const std::vector<std::string>& args);

// ---------------------------------------------------------------------------
// The loop.

// Blocks SIGTERM, SIGINT and SIGHUP (unless SIGHUP is ignored from the
// start, as under nohup) in the calling thread and every thread it starts
// afterwards, so that they arrive through the signal descriptor. Call first
// thing in main, before any thread exists.
void block_quit_signals();

// Starts the event sources and the "ui-wake" thread; `wake` wakes the UI
// thread's event wait (an empty GUI event) for queued work. `sources_ready`,
// when given, ends the wait for the event sources instead (panel events and
// timers, our X events, signals): their handlers post an action whenever the
// application must hear of them, so the wake alone asks for no frame. Call
// once on the UI thread.
void start(actions::Wake wake, actions::Wake sources_ready = {});
// Stops the "ui-wake" and "hand-over" threads.
void stop();

// On the UI thread after every wake: handles everything that arrived (panel
// events and timers, our X events, signals, queued messages and work).
void dispatch();

// How long the UI thread may wait at most: until the next panel timer, else
// `longest`.
double wait_seconds(double longest);

// While on, a sleep of the computer waits (up to the system's limit) until
// it is turned off again: the application turns it on while a recording
// runs, so that the recording is paused before the machine sleeps.
void hold_sleep_delay(bool on);

// Button presses anywhere on the desktop while the press watch is on
// (desktop pixels, X button number); for the press watch.
using PressListener = std::function<void(std::int32_t x, std::int32_t y, std::uint8_t button)>;
void set_press_listener(PressListener listener);

}  // namespace palvoro::host
