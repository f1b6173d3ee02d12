#pragma once
// The pointer and keyboard tools' work: what an agent's target means on the
// screen, the driver that moves the pointer and presses keys as a person
// would (and stops when the person takes the mouse back, the call is
// cancelled or focus leaves what is recorded), and the bodies of the
// workers that run one action each on an "agent-hands" thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/src/wire/client.h"
#include "agent/src/wire/keyboard.h"
#include "agent/src/wire/messages.h"
#include "base/src/channel.h"
#include "platform/src/accessibility/accessibility.h"
#include "platform/src/input/synthetic_input.h"
#include "recording-format/src/input_events.h"

namespace palvoro {
struct RecorderStatus;
}
namespace palvoro::settings {
struct Settings;
}

namespace palvoro::agents::hands {

using Clock = std::chrono::steady_clock;

// What a call may touch: the recorded window, or the recorded display or
// area with the app that is driven in it. Points are desktop points.
struct Element;
struct Scope {
  bool window = false;  // else a region
  bool has_process = false;
  std::uint32_t pid = 0;
  std::uint32_t window_id = 0;
  double x = 0, y = 0, width = 0, height = 0;
  std::string app;
  bool own_app = false;   // the app is this program itself
  bool film_own = false;  // this program's windows show in what is recorded
  // Where the take's own places start on the desktop: a window's take from
  // the desktop's stream places its events from the window's top-left.
  double take_x = 0, take_y = 0;
  // What is read is the take's own picture (a window the person picked on
  // the desktop's dialog, which no app is told the place of).
  bool take_picture = false;
  // The app's windows are the desktop's own (a native Wayland program): X
  // knows nothing of them, and what has the keyboard is read elsewhere.
  bool native = false;

  // The numbered controls of the latest look that matches this call,
  // relative to the top-left.
  std::vector<std::pair<std::uint32_t, std::shared_ptr<const Element>>> marks;

  bool contains(double px, double py) const {
    return px >= x && px <= x + width && py >= y && py <= y + height;
  }
};

// Where a pointer tool acts.
struct PointTarget {
  double x = 0, y = 0;  // from the scope's top-left
};
struct PageTarget {
  double x = 0, y = 0;
};
struct ElementTarget {
  std::string name;
  std::optional<std::string> role;
  std::uint32_t nth = 1;
};
struct TextTarget {
  std::string text;
  std::uint32_t nth = 1;
};
struct MarkTarget {
  std::uint32_t number = 0;
};
using Selector = std::variant<PointTarget, PageTarget, ElementTarget, TextTarget, MarkTarget>;

// Reads one target value; the error is the sentence an agent is shown.
std::variant<Selector, std::string> read_selector(const json::Value& value, std::string_view name);
// The argument `name` of `args`: none when it is absent (or null and no
// fallback applies); with `fallback` the arguments object itself is the
// target when it has element, at, page, text or mark.
std::optional<std::variant<Selector, std::string>> read_target_arg(const json::Value& args, std::string_view name,
                                                                   bool fallback);

// A control found on the screen.
struct Element {
  std::string role, subrole, name;
  double x = 0, y = 0, width = 0, height = 0;  // desktop points
  bool in_menu = false;
  std::vector<std::string> also;  // its other texts: help text, then id
  std::optional<std::string> value;  // a text entry's text (never a password's)
  bool enabled = true, focused = false;
  std::optional<bool> checked;
};

// Whitespace runs made one space, trimmed, at most 120 characters.
std::string clean_text(std::string_view text);
// Reads a control as the desktop's list gives it.
Element element_of(const platform::accessibility::ElementInfo& info);

// The app's controls in the scope (none for this program itself).
std::vector<Element> collect_elements(const Scope& scope);

struct Hit {
  double x = 0, y = 0;  // desktop points
  std::optional<Element> element;
};
// Where a target lies now, or the refusal. Runs on the worker.
std::variant<Hit, Reply> resolve_target(const Selector& selector, const Scope& scope);
// The words and data a reply gives for a hit.
std::pair<std::string, json::Value> describe_target(const Hit& hit, const Scope& scope);

Reply needs_app_error();
// A whole number written without a fraction, not negative; none otherwise.
std::optional<std::uint64_t> uint_arg(const json::Value& args, std::string_view key);

// The cells every hands worker shares with the application.
struct Cells {
  std::atomic<bool> busy{false};
  std::mutex mutex;
  std::optional<Clock::time_point> person_took_over;  // guarded by mutex
  std::optional<Clock::time_point> agent_input;       // guarded by mutex
  // The take the agent's last click landed in (guarded by mutex): on a
  // desktop that names no native window, the window that click put in
  // front is what has the keyboard.
  std::weak_ptr<RecorderStatus> clicked_in;
};

// Why a driver step failed: the person took over, or a sentence.
struct DriveError {
  bool took_over = false;
  std::string text;
};
using Step = std::optional<DriveError>;  // none: done

class Driver {
 public:
  Driver(platform::input::SyntheticInput& input, const Scope& scope, std::vector<Cancellation> stops,
         Clock::time_point deadline);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  Step check_person();
  Step check_focus();
  Step move_to(double x, double y);
  Step click(double x, double y, bool right, std::uint32_t count);
  Step drag(double x0, double y0, double x1, double y1);
  Step scroll(double x, double y, double dx, double dy);
  Step press_chord(std::uint64_t modifiers, std::uint16_t key);
  Step type_text(std::string_view text, double cps);

  // Where the clicks sent go into the recording, for desktops whose
  // recording cannot see them (the input goes through the desktop's own
  // session, past every device the recorder reads). Places are desktop
  // points.
  void note_clicks(std::function<void(InputEventKind)> note) { note_ = std::move(note); }
  // Whether the agent's own click in this take put the window in front
  // that has the keyboard (set by an earlier call, and by a click of this
  // driver's).
  void keys_follow_click(bool clicked) { clicked_ = clicked; }
  bool clicked() const { return clicked_; }

 private:
  // Sends the pointer to (x, y): as a place, or by a step from the last
  // place sent.
  Step send_motion(double x, double y, bool by_step = false);
  // Before a press: waits, a short while at most, until the desktop reports
  // the last place sent, and fails when a report shows the person's hand.
  Step await_last_place();
  Step send_button(std::uint8_t button, bool down);
  Step check_native_focus();
  void release_button();

  platform::input::SyntheticInput& input_;
  Scope scope_;
  std::vector<Cancellation> stops_;
  Clock::time_point deadline_;
  void note_button(std::uint8_t button, bool down, std::uint32_t count);

  std::function<void(InputEventKind)> note_;
  std::uint8_t held_ = 0;  // X button held now, 0 none
  bool clicked_ = false;
  // The recorded app was found to tell the bus nothing: in a window the
  // window in front is the check from then on.
  bool untold_ = false;
  std::uint32_t untold_window_ = 0;  // the window in front found so in a display or area
  std::uint32_t untold_process_ = 0;  // a native window's app found so
  double x_ = 0, y_ = 0;
  // The places sent in this call: the pointer the desktop reports lags
  // behind them, and any of them is still the agent's own hand. One it
  // never sent is the person's.
  std::deque<std::pair<double, double>> sent_places_;
  // How far the desktop's pointer reports have been read: every place
  // reported during the call is looked at, so a hand that moved the pointer
  // between two looks, and let the glide take it back, is seen too.
  std::uint64_t reports_read_ = 0;
  // The place sent that the newest report matched: the next report is at
  // it or after it.
  std::size_t matched_ = 0;
  // The newest place reported during the call, none before the first.
  std::optional<std::pair<double, double>> newest_report_;
  double wheel_y_ = 0, wheel_x_ = 0;  // wheel units not yet sent as a click
};

// The X key symbol of a key number; 0 for none.
std::uint32_t keysym_of_key(std::uint16_t key);

// One of the person's take shortcuts as an agent's chord would press it
// (Ctrl, Alt and Shift; a shortcut with the Super key is none: agents never
// press that key), with what it does to the take.
struct TakeChord {
  bool ctrl = false, alt = false, shift = false;
  std::uint16_t key = 0;
  std::string_view does;  // "add a marker (record_marker does that)"
};
// The take shortcuts the person has set now; a shortcut that is off is none.
std::vector<TakeChord> take_chords(const settings::Settings& settings);

// Why a chord is never pressed for agents, or none: one of `take` (the
// person's take controls) first, then the chords that leave the recording.
std::optional<std::string> blocked_chord_reason(const KeyChord& chord, const std::vector<TakeChord>& take);

// The focused control as the keyboard tools judge it. `Untold`: the app
// lists no control at all on the accessibility bus, so none of its fields
// can be told apart (not a password field any more than another).
enum class Focus { Ok, Password, Unknown, Untold };
struct FocusReading {
  Focus focus = Focus::Unknown;
  bool inside = false;
};
FocusReading probe_focus(const Scope& scope, bool region_test);

// ---- workers

struct ClickArgs {
  Selector target;
  bool right = false;
  std::uint32_t count = 1;
};
struct MoveArgs {
  Selector to;
  double hold = 0;
};
struct DragArgs {
  Selector from, to;
};
struct ScrollArgs {
  std::optional<Selector> at;
  double dx = 0, dy = 0;
};
struct TypeArgs {
  std::string text;
  std::optional<Selector> into;
  double cps = 14;
  bool replace = false, enter = false;
};
struct KeyArgs {
  std::vector<KeyChord> chords;
  std::vector<std::string> texts;
  std::uint32_t repeat = 1;
};
struct CueArgs {
  Selector target;
  std::string kind = "click";
  std::uint32_t clicks = 1;
  bool right = false;
  bool drive = true;
  std::shared_ptr<RecorderStatus> recording;
};
using Work = std::variant<ClickArgs, MoveArgs, DragArgs, ScrollArgs, TypeArgs, KeyArgs, CueArgs>;

struct Job {
  Work work;
  Scope scope;
  // Where the clicks sent are recorded, when the recording cannot see them
  // itself; none otherwise.
  std::shared_ptr<RecorderStatus> record_clicks;
  bool activate = false;
  Cancellation call;
  Cancellation action;
  std::shared_ptr<Cells> cells;
};

// The body of one "agent-hands" job: its reply, none when the call or the
// action was called off before it began.
std::optional<Reply> run(Job job);

}  // namespace palvoro::agents::hands
