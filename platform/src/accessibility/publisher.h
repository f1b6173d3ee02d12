#pragma once
// Our own windows on the desktop's accessibility bus, for screen readers,
// magnifiers and voice control: the window thread hands over a snapshot of
// every window's tree whenever it drew one, and takes back the requests
// that assistive technology makes (press this, focus that, write these
// words), which it carries out as a click or typing would.
//
// On Linux the AT-SPI bus, served from a thread of its own with its own
// GLib main context, so the window thread never waits on the bus: it only
// swaps in a new snapshot. The back end tells the changes between two
// snapshots as events, and sends nothing while no assistive technology
// listens (`listening` is then false and the window need not build
// snapshots at all).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/accessibility/accessibility.h"
#include "platform/src/accessibility/keys.h"

namespace palvoro::platform::accessibility {

// The roles we publish; each back end maps them to its own.
enum class ObjectRole : std::uint8_t {
  Frame, Panel, PushButton, ToggleButton, CheckBox, RadioButton, Slider, SpinButton, Text, PasswordText,
  ComboBox, Menu, MenuItem, CheckMenuItem, PageTabList, PageTab, ProgressBar, Image, Dialog, ToolTip, Label,
  StatusBar, List, ListItem, Notification, Heading,
};

// States, as bits.
enum StateBit : std::uint32_t {
  kEnabled = 1u << 0,
  kSensitive = 1u << 1,
  kFocusable = 1u << 2,
  kFocused = 1u << 3,
  kCheckable = 1u << 4,
  kChecked = 1u << 5,
  kSelectable = 1u << 6,
  kSelected = 1u << 7,
  kPressed = 1u << 8,
  kShowing = 1u << 9,
  kVisible = 1u << 10,
  kEditable = 1u << 11,
  kModal = 1u << 12,
  kActive = 1u << 13,
  kSingleLine = 1u << 14,
  kExpandable = 1u << 15,
  kExpanded = 1u << 16,
};

struct ValueRange {
  double minimum = 0;
  double maximum = 0;
  double step = 0;  // 0: any
  double current = 0;
  std::string text;     // the value as it reads ("48 pt", "12 %"); empty: the number says it
  bool settable = true;  // false for what only shows progress
};

// A text field's words, with the caret and selection in characters (code
// points), as assistive technology counts them.
struct TextState {
  std::string text;  // UTF-8
  std::int32_t caret = 0;
  std::int32_t selection_start = 0;  // equal to the end: nothing selected
  std::int32_t selection_end = 0;
  // Where each character lies on the screen (screen pixels); empty when
  // the field does not say.
  std::vector<Bounds> characters;
};

struct Object {
  std::uint64_t id = 0;        // stable from snapshot to snapshot; unique among all windows
  std::int32_t parent = -1;    // an index into the window's objects; -1 for the window itself
  ObjectRole role = ObjectRole::Panel;
  std::string name;
  std::string description;
  std::uint32_t states = 0;
  Bounds extents;              // screen pixels
  std::vector<std::string> actions;  // "press", "toggle", "activate", ...
  std::optional<ValueRange> value;
  std::optional<TextState> text;
  bool selection_container = false;  // its children are chosen one at a time (tabs, segments, lists)
  // The keys that do its first action: "<mnemonic>;<key path>;<accelerator>",
  // as toolkits write them (";;<Control>z"); empty: none.
  std::string key_binding;
  // Relations to other objects of the same window, by object id: the
  // labels that name it, the objects it names, the choices of its group.
  std::vector<std::uint64_t> labelled_by;
  std::vector<std::uint64_t> label_for;
  std::vector<std::uint64_t> member_of;
};

struct Window {
  std::string title;
  bool active = false;  // it has the keyboard
  // The window itself first (parent -1), then every object after its parent.
  std::vector<Object> objects;
};

struct Tree {
  std::vector<Window> windows;
};

// What assistive technology asked of one object, carried out on the window
// thread.
struct Request {
  enum class Kind : std::uint8_t { Action, Focus, SetValue, SetText, InsertText, DeleteText, SetCaret, SetSelection };
  Kind kind = Kind::Action;
  std::uint64_t object = 0;
  std::int32_t index = 0;   // the action's index
  double number = 0;        // SetValue
  std::string text;         // SetText, InsertText
  std::int32_t start = 0;   // InsertText's position, DeleteText's and SetSelection's range, SetCaret
  std::int32_t end = 0;
};

struct PublisherOptions {
  std::string application = "Palvoro";
  std::string version;
  // Called on the bus thread; should post to the window thread and wake it.
  std::function<void(Request)> on_request;
  // Called on the bus thread when a client starts listening or asks for a
  // tree the window has not handed over: the window should draw a frame.
  std::function<void()> wake;
};

class Publisher {
 public:
  virtual ~Publisher() = default;
  // Whether assistive technology listens (one is enabled on the desktop, a
  // client registered for events, or one asked us something): only then
  // are snapshots worth building. Answers at once, from any thread.
  virtual bool listening() const = 0;
  // Hands over the windows, the tree put together on the bus thread from
  // what `build` holds (a copy of the window's records), so that the window
  // thread only copies. Answers at once; only the newest of several waiting
  // is built.
  virtual void publish_later(std::function<std::shared_ptr<const Tree>()> build) = 0;
  // Says a short text politely, as a live region does (a toast, a
  // countdown, a take that started).
  virtual void announce(std::string text) = 0;
  // Hands a key that one of our windows got to the desktop's assistive
  // technology before the window acts on it: true when one took it (a
  // screen reader's own command). A pressed key waits for the answer a
  // bounded time, on the calling thread; a released one is only told.
  // False at once while no assistive technology listens.
  virtual bool key_taken(const KeyEvent& key) = 0;
};

// Joins the desktop's accessibility bus. Nothing when there is none or it
// refuses us: the program then runs as before (one log line says why).
std::unique_ptr<Publisher> join_accessibility_bus(PublisherOptions options);

}  // namespace palvoro::platform::accessibility
