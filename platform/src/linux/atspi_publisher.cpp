// Our windows on the AT-SPI accessibility bus. See
// platform/src/accessibility/publisher.h.
//
// The bus is served from one thread with a GLib main context of its own.
// The application's root is embedded in the registry as toolkits do; every
// published object answers under /org/a11y/atspi/accessible/<id> through one
// subtree registration, so objects come and go with the snapshots without
// registering anything. Replies read the newest snapshot; events are the
// differences between two snapshots, sent only while someone listens.

#include <gio/gio.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <unistd.h>

#include "base/src/condition.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "platform/src/accessibility/publisher.h"

namespace palvoro::platform::accessibility {

namespace {

constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr std::uint32_t kDefunctState = 6;  // the bus's number for an object that is gone
constexpr const char* kPrefix = "/org/a11y/atspi/accessible";
constexpr const char* kCachePath = "/org/a11y/atspi/cache";
constexpr const char* kControllerPath = "/org/a11y/atspi/registry/deviceeventcontroller";
constexpr const char* kControllerInterface = "org.a11y.atspi.DeviceEventController";
constexpr std::uint32_t kKeyPressed = 0, kKeyReleased = 1;
// How long a pressed key waits for assistive technology to say whether it
// took it. A reader answers within milliseconds when idle, but on a loaded
// machine a reader busy speaking answers after a second or two, and a key
// acted on before the answer is acted on out of order: the reader hears of
// it after what the key did (the palette it opened), and the keys after it
// queue behind it at the registry and run out of time in turn. So the bound
// is the one desktop toolkits give a reader. Once a reader let it run out,
// keys wait only briefly until it answers in time again, so that a reader
// that hangs leaves the window usable.
constexpr gint kKeyWaitMs = 9000;
constexpr gint kLateReaderKeyWaitMs = 250;

// The interfaces as the accessibility bus defines them (only what we serve).
constexpr const char* kInterfaces = R"XML(
<node>
  <interface name="org.a11y.atspi.Accessible">
    <property name="Name" type="s" access="read"/>
    <property name="Description" type="s" access="read"/>
    <property name="Parent" type="(so)" access="read"/>
    <property name="ChildCount" type="i" access="read"/>
    <property name="Locale" type="s" access="read"/>
    <property name="AccessibleId" type="s" access="read"/>
    <property name="HelpText" type="s" access="read"/>
    <method name="GetChildAtIndex"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
    <method name="GetChildren"><arg direction="out" type="a(so)"/></method>
    <method name="GetIndexInParent"><arg direction="out" type="i"/></method>
    <method name="GetRelationSet"><arg direction="out" type="a(ua(so))"/></method>
    <method name="GetRole"><arg direction="out" type="u"/></method>
    <method name="GetRoleName"><arg direction="out" type="s"/></method>
    <method name="GetLocalizedRoleName"><arg direction="out" type="s"/></method>
    <method name="GetState"><arg direction="out" type="au"/></method>
    <method name="GetAttributes"><arg direction="out" type="a{ss}"/></method>
    <method name="GetApplication"><arg direction="out" type="(so)"/></method>
    <method name="GetInterfaces"><arg direction="out" type="as"/></method>
  </interface>
  <interface name="org.a11y.atspi.Application">
    <property name="ToolkitName" type="s" access="read"/>
    <property name="Version" type="s" access="read"/>
    <property name="AtspiVersion" type="s" access="read"/>
    <property name="Id" type="i" access="readwrite"/>
    <method name="GetLocale"><arg direction="in" type="u"/><arg direction="out" type="s"/></method>
    <method name="GetApplicationBusAddress"><arg direction="out" type="s"/></method>
  </interface>
  <interface name="org.a11y.atspi.Component">
    <method name="Contains"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="b"/></method>
    <method name="GetAccessibleAtPoint"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="(so)"/></method>
    <method name="GetExtents"><arg direction="in" type="u"/><arg direction="out" type="(iiii)"/></method>
    <method name="GetPosition"><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetSize"><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetLayer"><arg direction="out" type="u"/></method>
    <method name="GetMDIZOrder"><arg direction="out" type="n"/></method>
    <method name="GrabFocus"><arg direction="out" type="b"/></method>
    <method name="GetAlpha"><arg direction="out" type="d"/></method>
    <method name="ScrollTo"><arg direction="in" type="u"/><arg direction="out" type="b"/></method>
  </interface>
  <interface name="org.a11y.atspi.Action">
    <property name="NActions" type="i" access="read"/>
    <method name="GetDescription"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetLocalizedName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetKeyBinding"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetActions"><arg direction="out" type="a(sss)"/></method>
    <method name="DoAction"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  </interface>
  <interface name="org.a11y.atspi.Value">
    <property name="MinimumValue" type="d" access="read"/>
    <property name="MaximumValue" type="d" access="read"/>
    <property name="MinimumIncrement" type="d" access="read"/>
    <property name="CurrentValue" type="d" access="readwrite"/>
    <property name="Text" type="s" access="read"/>
  </interface>
  <interface name="org.a11y.atspi.Text">
    <property name="CharacterCount" type="i" access="read"/>
    <property name="CaretOffset" type="i" access="read"/>
    <method name="GetText"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="SetCaretOffset"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
    <method name="GetStringAtOffset"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetTextAtOffset"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetTextBeforeOffset"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetTextAfterOffset"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetCharacterAtOffset"><arg direction="in" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetAttributeValue"><arg direction="in" type="i"/><arg direction="in" type="s"/><arg direction="out" type="s"/></method>
    <method name="GetAttributes"><arg direction="in" type="i"/><arg direction="out" type="a{ss}"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetAttributeRun"><arg direction="in" type="i"/><arg direction="in" type="b"/><arg direction="out" type="a{ss}"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetDefaultAttributes"><arg direction="out" type="a{ss}"/></method>
    <method name="GetDefaultAttributeSet"><arg direction="out" type="a{ss}"/></method>
    <method name="GetCharacterExtents"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetRangeExtents"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetOffsetAtPoint"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="i"/></method>
    <method name="GetNSelections"><arg direction="out" type="i"/></method>
    <method name="GetSelection"><arg direction="in" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="AddSelection"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
    <method name="RemoveSelection"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
    <method name="SetSelection"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  </interface>
  <interface name="org.a11y.atspi.EditableText">
    <method name="SetTextContents"><arg direction="in" type="s"/><arg direction="out" type="b"/></method>
    <method name="InsertText"><arg direction="in" type="i"/><arg direction="in" type="s"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
    <method name="CopyText"><arg direction="in" type="i"/><arg direction="in" type="i"/></method>
    <method name="CutText"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
    <method name="DeleteText"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
    <method name="PasteText"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  </interface>
  <interface name="org.a11y.atspi.Selection">
    <property name="NSelectedChildren" type="i" access="read"/>
    <method name="GetSelectedChild"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
    <method name="SelectChild"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
    <method name="DeselectSelectedChild"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
    <method name="IsChildSelected"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
    <method name="SelectAll"><arg direction="out" type="b"/></method>
    <method name="ClearSelection"><arg direction="out" type="b"/></method>
    <method name="DeselectChild"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  </interface>
  <interface name="org.a11y.atspi.Cache">
    <method name="GetItems"><arg direction="out" type="a((so)(so)(so)iiassusau)"/></method>
    <signal name="AddAccessible"><arg type="((so)(so)(so)iiassusau)"/></signal>
    <signal name="RemoveAccessible"><arg type="(so)"/></signal>
  </interface>
</node>
)XML";

// The bus's numbers for our roles, in the order of `ObjectRole`.
constexpr std::uint32_t kRoleNumbers[] = {23, 39, 43, 62, 7, 44, 51, 52, 61, 40, 11, 33, 35, 8,
                                          38, 37, 42, 27, 16, 64, 29, 54, 31, 32, 101, 83};
constexpr const char* kRoleWords[] = {"frame", "panel", "push button", "toggle button", "check box", "radio button",
                                      "slider", "spin button", "text", "password text", "combo box", "menu",
                                      "menu item", "check menu item", "page tab list", "page tab", "progress bar",
                                      "image", "dialog", "tool tip", "label", "status bar", "list", "list item",
                                      "notification", "heading"};
constexpr std::uint32_t kApplicationRole = 75;

// Our state bits and the bus's state numbers.
constexpr std::pair<std::uint32_t, std::uint32_t> kStates[] = {
    {kEnabled, 8},     {kSensitive, 24},  {kFocusable, 11},  {kFocused, 12},   {kCheckable, 41},  {kChecked, 4},
    {kSelectable, 22}, {kSelected, 23},   {kPressed, 20},    {kShowing, 25},   {kVisible, 30},    {kEditable, 7},
    {kModal, 16},      {kActive, 1},      {kSingleLine, 26}, {kExpandable, 9}, {kExpanded, 10},
};
// The names the events give the states.
constexpr std::pair<std::uint32_t, const char*> kStateWords[] = {
    {kEnabled, "enabled"},   {kSensitive, "sensitive"}, {kFocused, "focused"}, {kChecked, "checked"},
    {kSelected, "selected"}, {kPressed, "pressed"},     {kShowing, "showing"}, {kEditable, "editable"},
    {kActive, "active"},     {kExpanded, "expanded"},
};

std::string object_path(std::uint64_t id) {
  std::string out(kPrefix);
  out += '/';
  out += std::to_string(id);
  return out;
}

// The id a path names: 0 for the root, nothing for anything else.
std::optional<std::uint64_t> path_id(const char* node) {
  if (!node) return std::nullopt;
  if (std::string_view(node) == "root") return 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(node, &end, 10);
  if (end == node || *end != '\0' || v == 0) return std::nullopt;
  return v;
}

// Code points of a UTF-8 text, and back.
std::u32string to_u32(const std::string& s) {
  std::u32string out;
  if (!g_utf8_validate(s.data(), gssize(s.size()), nullptr)) return out;
  for (const char* p = s.data(); p < s.data() + s.size(); p = g_utf8_next_char(p)) out.push_back(g_utf8_get_char(p));
  return out;
}
std::string to_utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    char buf[6];
    out.append(buf, std::size_t(g_unichar_to_utf8(gunichar(c), buf)));
  }
  return out;
}

Request make_request(Request::Kind kind, std::uint64_t object, std::int32_t index = 0) {
  Request r;
  r.kind = kind;
  r.object = object;
  r.index = index;
  return r;
}

// One published object found by id: its window and its index there.
struct Ref {
  std::int32_t window = -1;
  std::int32_t object = -1;
};

// A snapshot with the lookups the replies need, built on the bus thread.
struct Indexed {
  std::shared_ptr<const Tree> tree;
  std::unordered_map<std::uint64_t, Ref> by_id;
  std::vector<std::vector<std::vector<std::int32_t>>> children;  // [window][object] -> child indices

  explicit Indexed(std::shared_ptr<const Tree> t) : tree(std::move(t)) {
    if (!tree) return;
    children.resize(tree->windows.size());
    for (std::size_t w = 0; w < tree->windows.size(); ++w) {
      const auto& objects = tree->windows[w].objects;
      children[w].resize(objects.size());
      for (std::size_t o = 0; o < objects.size(); ++o) {
        by_id.emplace(objects[o].id, Ref{std::int32_t(w), std::int32_t(o)});
        const std::int32_t p = objects[o].parent;
        if (o > 0 && p >= 0 && std::size_t(p) < o) children[w][std::size_t(p)].push_back(std::int32_t(o));
      }
    }
  }
  const Object* find(std::uint64_t id, Ref* ref = nullptr) const {
    auto it = by_id.find(id);
    if (it == by_id.end()) return nullptr;
    if (ref) *ref = it->second;
    return &tree->windows[std::size_t(it->second.window)].objects[std::size_t(it->second.object)];
  }
  const Object& at(Ref r) const { return tree->windows[std::size_t(r.window)].objects[std::size_t(r.object)]; }
  const std::vector<std::int32_t>& kids(Ref r) const { return children[std::size_t(r.window)][std::size_t(r.object)]; }
};

class BusPublisher final : public Publisher {
 public:
  explicit BusPublisher(PublisherOptions options) : options_(std::move(options)) {}
  ~BusPublisher() override {
    if (context_) {
      g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      }, loop_);
    }
    thread_.join();
    if (loop_) g_main_loop_unref(loop_);
    if (context_) g_main_context_unref(context_);
  }

  // Connects and embeds on the bus thread; false (with the reason logged)
  // when the bus is missing or refuses.
  bool start() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::mutex m;
    Condition cv{"the accessibility publisher's answer"};
    std::optional<bool> joined;
    auto t = Thread::spawn("accessibility bus", [&, this] {
      g_main_context_push_thread_default(context_);
      const bool ok = connect();
      {
        std::lock_guard lock(m);
        joined = ok;
      }
      cv.notify_all();
      if (ok) g_main_loop_run(loop_);
      disconnect();
      g_main_context_pop_thread_default(context_);
    });
    if (!t) {
      log::line("accessibility", "not on the accessibility bus: " + t.error().to_string());
      return false;
    }
    thread_ = std::move(*t);
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return joined.has_value(); });
    if (!*joined) thread_.join();
    return *joined;
  }

  bool listening() const override { return asked_.load() || events_wanted(); }

  void publish_later(std::function<std::shared_ptr<const Tree>()> build) override {
    {
      std::lock_guard lock(incoming_mutex_);
      incoming_ = std::move(build);
    }
    if (take_scheduled_.exchange(true)) return;
    // A change after a quiet while is told at once; changes that follow
    // each other (a drag, a playing take's time) are told as their latest
    // state at most ten times a second: a reader hears nothing more from
    // sixty, and each tree costs a diff here and the reader's questions.
    const auto take = [](gpointer self) -> gboolean {
      static_cast<BusPublisher*>(self)->take_incoming();
      return G_SOURCE_REMOVE;
    };
    const std::int64_t since_us = now_us() - last_take_us_.load();
    if (since_us >= kTreeSpacingUs) {
      g_main_context_invoke(context_, take, this);
      return;
    }
    GSource* later = g_timeout_source_new(guint((kTreeSpacingUs - since_us + 999) / 1000));
    g_source_set_callback(later, take, this, nullptr);
    g_source_attach(later, context_);
    g_source_unref(later);
  }

  bool key_taken(const KeyEvent& key) override {
    if (!events_wanted() || !bus_) return false;
    // The registry reads the keycode and the modifiers as 16-bit numbers,
    // whatever its interface description says.
    GVariant* event = g_variant_new("((uinnisb))", key.pressed ? kKeyPressed : kKeyReleased, gint32(key.keysym),
                                    gint16(key.keycode), gint16(key.modifiers), gint32(key.time_ms),
                                    key.text.c_str(), key.is_text ? TRUE : FALSE);
    // A release is acted on by no window: the registry is told and nobody
    // waits.
    if (!key.pressed) {
      g_dbus_connection_call(bus_, "org.a11y.atspi.Registry", kControllerPath, kControllerInterface,
                             "NotifyListenersAsync", event, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                             nullptr, nullptr);
      return false;
    }
    // The bus thread keeps answering meanwhile: the reader asks us about
    // the focus before it says whether it takes the key.
    GError* err = nullptr;
    const bool late = reader_late_.load();
    GVariant* r = g_dbus_connection_call_sync(bus_, "org.a11y.atspi.Registry", kControllerPath, kControllerInterface,
                                              "NotifyListenersSync", event, G_VARIANT_TYPE("(b)"),
                                              G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                              late ? kLateReaderKeyWaitMs : kKeyWaitMs, nullptr, &err);
    if (!r) {
      if (err && g_error_matches(err, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) reader_late_ = true;
      if (!key_error_logged_.exchange(true))
        log::line("accessibility", std::string("a key was not handed to assistive technology: ") +
                                       (err ? err->message : "no answer"));
      g_clear_error(&err);
      return false;
    }
    reader_late_ = false;
    gboolean taken = FALSE;
    g_variant_get(r, "(b)", &taken);
    g_variant_unref(r);
    return taken;
  }

  void announce(std::string text) override {
    if (!events_wanted() || text.empty()) return;
    auto* boxed = new std::pair<BusPublisher*, std::string>(this, std::move(text));
    g_main_context_invoke(context_, [](gpointer data) -> gboolean {
      std::unique_ptr<std::pair<BusPublisher*, std::string>> p(static_cast<std::pair<BusPublisher*, std::string>*>(data));
      p->first->say(p->second);
      return G_SOURCE_REMOVE;
    }, boxed);
  }

 private:
  bool events_wanted() const { return enabled_.load() || listeners_.load() > 0; }

  // ---- joining
  std::string bus_address() {
    if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env) return env;
    if (!session_) return {};
    GError* err = nullptr;
    GVariant* r = g_dbus_connection_call_sync(session_, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                              nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
                                              &err);
    if (!r) {
      reason_ = std::string("the session bus has no accessibility bus (") + (err ? err->message : "no answer") + ")";
      g_clear_error(&err);
      return {};
    }
    const gchar* address = nullptr;
    g_variant_get(r, "(&s)", &address);
    std::string out = address ? address : "";
    g_variant_unref(r);
    return out;
  }

  void read_status() {
    if (!session_) return;
    GVariant* r = g_dbus_connection_call_sync(session_, "org.a11y.Bus", "/org/a11y/bus",
                                              "org.freedesktop.DBus.Properties", "GetAll",
                                              g_variant_new("(s)", "org.a11y.Status"), G_VARIANT_TYPE("(a{sv})"),
                                              G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!r) return;
    GVariant* dict = g_variant_get_child_value(r, 0);
    apply_status(dict);
    g_variant_unref(dict);
    g_variant_unref(r);
  }
  void apply_status(GVariant* dict) {
    gboolean on = FALSE, reader = FALSE;
    const bool had_on = g_variant_lookup(dict, "IsEnabled", "b", &on);
    const bool had_reader = g_variant_lookup(dict, "ScreenReaderEnabled", "b", &reader);
    if (had_on) status_on_ = on;
    if (had_reader) status_reader_ = reader;
    const bool was = events_wanted();
    enabled_ = status_on_ || status_reader_;
    if (!was && events_wanted() && options_.wake) options_.wake();
  }

  // A listener as the registry names it: its bus name and its event, whose
  // trailing colons the registry writes differently in its signals and in
  // its list ("Object:" and "Object::").
  static std::string listener_key(std::string_view who, std::string_view event) {
    while (!event.empty() && event.back() == ':') event.remove_suffix(1);
    return std::string(who) + "\n" + std::string(event);
  }

  void read_listeners() {
    GVariant* r = g_dbus_connection_call_sync(bus_, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                              "org.a11y.atspi.Registry", "GetRegisteredEvents", nullptr,
                                              G_VARIANT_TYPE("(a(ss))"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                                              nullptr);
    if (!r) return;
    GVariantIter* it = nullptr;
    g_variant_get(r, "(a(ss))", &it);
    const gchar* who = nullptr;
    const gchar* event = nullptr;
    while (g_variant_iter_next(it, "(&s&s)", &who, &event))
      if (is_other_process(who)) listener_set_.insert(listener_key(who, event));
    g_variant_iter_free(it);
    g_variant_unref(r);
    listeners_ = int(listener_set_.size());
  }

  bool connect() {
    session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (session_) g_dbus_connection_set_exit_on_close(session_, FALSE);
    const std::string address = bus_address();
    if (address.empty()) {
      log::line("accessibility", "not on the accessibility bus: " +
                                     (reason_.empty() ? std::string("there is no session bus") : reason_));
      return false;
    }
    GError* err = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    if (!bus_) {
      log::line("accessibility", std::string("not on the accessibility bus: ") + (err ? err->message : "no answer"));
      g_clear_error(&err);
      return false;
    }
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    info_ = g_dbus_node_info_new_for_xml(kInterfaces, &err);
    if (!info_) {
      log::line("accessibility", std::string("the interface description does not read: ") + err->message);
      g_clear_error(&err);
      return false;
    }
    static const GDBusSubtreeVTable subtree = {&BusPublisher::enumerate, &BusPublisher::introspect,
                                               &BusPublisher::dispatch, {}};
    subtree_ = g_dbus_connection_register_subtree(bus_, kPrefix, &subtree,
                                                  G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES, this, nullptr,
                                                  &err);
    if (!subtree_) {
      log::line("accessibility", std::string("not on the accessibility bus: ") + (err ? err->message : "refused"));
      g_clear_error(&err);
      return false;
    }
    // Clients ask every application for the objects it would have them
    // keep. We keep none there: the trees change with every screen, and a
    // client that reads afresh never holds a stale one.
    static const GDBusInterfaceVTable cache = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
           GDBusMethodInvocation* invocation, gpointer) {
          if (std::string_view(method) == "GetItems")
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(a((so)(so)(so)iiassusau))", nullptr));
          else
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       "no such call");
        },
        nullptr, nullptr, {}};
    cache_ = g_dbus_connection_register_object(bus_, kCachePath,
                                               g_dbus_node_info_lookup_interface(info_, "org.a11y.atspi.Cache"),
                                               &cache, nullptr, nullptr, &err);
    if (!cache_) {
      log::line("accessibility", std::string("no cache object: ") + (err ? err->message : "refused"));
      g_clear_error(&err);
    }
    // Whether anyone listens: the desktop's switch, and the clients that
    // registered for events.
    if (session_) {
      status_watch_ = g_dbus_connection_signal_subscribe(
          session_, "org.a11y.Bus", "org.freedesktop.DBus.Properties", "PropertiesChanged", "/org/a11y/bus",
          "org.a11y.Status", G_DBUS_SIGNAL_FLAGS_NONE, &BusPublisher::status_changed, this, nullptr);
      read_status();
    }
    for (const char* member : {"EventListenerRegistered", "EventListenerDeregistered"})
      listener_watches_.push_back(g_dbus_connection_signal_subscribe(
          bus_, "org.a11y.atspi.Registry", "org.a11y.atspi.Registry", member, "/org/a11y/atspi/registry", nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE, &BusPublisher::listener_changed, this, nullptr));
    name_watch_ = g_dbus_connection_signal_subscribe(bus_, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                     "NameOwnerChanged", "/org/freedesktop/DBus", nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, &BusPublisher::name_changed, this,
                                                     nullptr);
    read_listeners();
    GVariant* r = g_dbus_connection_call_sync(
        bus_, "org.a11y.atspi.Registry", kRootPath, "org.a11y.atspi.Socket", "Embed",
        g_variant_new("((so))", g_dbus_connection_get_unique_name(bus_), kRootPath), G_VARIANT_TYPE("((so))"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
    if (!r) {
      log::line("accessibility", std::string("the accessibility registry did not take us in: ") +
                                     (err ? err->message : "no answer"));
      g_clear_error(&err);
      return false;
    }
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    g_variant_get(r, "((&s&o))", &name, &path);
    desktop_name_ = name ? name : "";
    desktop_path_ = path ? path : kNullPath;
    g_variant_unref(r);
    log::line("accessibility", "on the accessibility bus");
    return true;
  }

  void disconnect() {
    for (auto& p : pending_) {
      g_dbus_method_invocation_return_dbus_error(p.invocation, "org.a11y.atspi.Error.Failed", "closing");
      g_variant_unref(p.parameters);
    }
    pending_.clear();
    if (bus_) {
      for (guint w : listener_watches_) g_dbus_connection_signal_unsubscribe(bus_, w);
      if (name_watch_) g_dbus_connection_signal_unsubscribe(bus_, name_watch_);
      if (subtree_) g_dbus_connection_unregister_subtree(bus_, subtree_);
      if (cache_) g_dbus_connection_unregister_object(bus_, cache_);
      g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
      // Closed before it is let go of: a reader's call that arrives while
      // the last reference goes would otherwise be answered ("no such
      // object") on a connection whose worker is already gone, and crash
      // the bus's thread. A closed connection refuses to send instead.
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
      bus_ = nullptr;
    }
    if (session_) {
      if (status_watch_) g_dbus_connection_signal_unsubscribe(session_, status_watch_);
      g_object_unref(session_);
      session_ = nullptr;
    }
    if (info_) g_dbus_node_info_unref(info_);
    info_ = nullptr;
  }

  static void status_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, gpointer self) {
    const gchar* iface = nullptr;
    GVariant* changed = nullptr;
    GVariant* gone = nullptr;
    g_variant_get(parameters, "(&s@a{sv}@as)", &iface, &changed, &gone);
    static_cast<BusPublisher*>(self)->apply_status(changed);
    g_variant_unref(changed);
    g_variant_unref(gone);
  }

  static void listener_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member,
                               GVariant* parameters, gpointer data) {
    auto* self = static_cast<BusPublisher*>(data);
    // (bus, event) and, from newer registries, the event's properties.
    if (!g_variant_is_container(parameters) || g_variant_n_children(parameters) < 2) return;
    GVariant* first = g_variant_get_child_value(parameters, 0);
    GVariant* second = g_variant_get_child_value(parameters, 1);
    std::string key;
    if (g_variant_is_of_type(first, G_VARIANT_TYPE_STRING) && g_variant_is_of_type(second, G_VARIANT_TYPE_STRING) &&
        self->is_other_process(g_variant_get_string(first, nullptr)))
      key = listener_key(g_variant_get_string(first, nullptr), g_variant_get_string(second, nullptr));
    g_variant_unref(first);
    g_variant_unref(second);
    if (key.empty()) return;
    const bool was = self->events_wanted();
    if (std::string_view(member) == "EventListenerRegistered") self->listener_set_.insert(key);
    else self->listener_set_.erase(key);
    self->listeners_ = int(self->listener_set_.size());
    if (!was && self->events_wanted() && self->options_.wake) self->options_.wake();
  }

  // ---- snapshots
  void take_incoming() {
    last_take_us_ = now_us();
    take_scheduled_ = false;
    std::function<std::shared_ptr<const Tree>()> build;
    {
      std::lock_guard lock(incoming_mutex_);
      build = std::move(incoming_);
      incoming_ = nullptr;
    }
    if (!build) return;
    std::shared_ptr<const Tree> tree = build();
    if (!tree) return;
    auto next = std::make_unique<Indexed>(std::move(tree));
    // The first tree since anyone listened is told as windows that came:
    // a reader that ran before the program (or began to listen after it)
    // hears the window that has the keyboard without a key pressed.
    if (events_wanted()) tell_changes(current_ ? *current_ : Indexed(std::make_shared<const Tree>()), *next);
    current_ = std::move(next);
    answer_pending();
  }

  // ---- announcements
  // Readers that listen for announcements get one; the others (most in use
  // still) hear a notification: an object of its own under the window that
  // has the keyboard, shown with the words and hidden again a while later.
  // Each announcement is an object of its own, so that a reader that reads
  // one a moment later still finds its words: the last few answer.
  static constexpr std::uint64_t kNoticeKey = 0xFFFFFFFF00000000ull;
  static constexpr std::size_t kNoticesKept = 8;
  static constexpr guint kNoticeSeconds = 8;
  static bool notice_id(std::uint64_t id) { return (id & kNoticeKey) == kNoticeKey; }
  const std::string* notice_words(std::uint64_t id) const {
    for (const auto& [n, words] : notices_)
      if (n == id) return &words;
    return nullptr;
  }

  void say(const std::string& text) {
    if (notice_showing_) hide_notice();
    const std::uint64_t id = kNoticeKey | (++notice_serial_ & 0xFFFFFFFFull);
    notices_.emplace_back(id, text);
    if (notices_.size() > kNoticesKept) notices_.pop_front();
    notice_ = id;
    notice_host_ = 0;
    if (current_) {
      for (const auto& w : current_->tree->windows)
        if (!w.objects.empty() && (w.active || !notice_host_)) notice_host_ = w.objects[0].id;
    }
    notice_showing_ = true;
    const std::string path = object_path(id);
    const std::string host = notice_host_ ? object_path(notice_host_) : std::string(kRootPath);
    emit(host, "Object", "ChildrenChanged", "add", notice_index(), 0, reference(id));
    emit(path, "Object", "StateChanged", "showing", 1, 0, nullptr);
    emit(kRootPath, "Object", "Announcement", "", 1, 0, g_variant_new_string(text.c_str()));
    if (notice_timer_) g_source_destroy(g_main_context_find_source_by_id(context_, notice_timer_));
    GSource* later = g_timeout_source_new_seconds(kNoticeSeconds);
    g_source_set_callback(later, [](gpointer me) -> gboolean {
      auto* self = static_cast<BusPublisher*>(me);
      self->notice_timer_ = 0;
      if (self->notice_showing_) self->hide_notice();
      return G_SOURCE_REMOVE;
    }, this, nullptr);
    notice_timer_ = g_source_attach(later, context_);
    g_source_unref(later);
  }
  void hide_notice() {
    const std::int32_t index = notice_index();
    notice_showing_ = false;
    emit(object_path(notice_), "Object", "StateChanged", "showing", 0, 0, nullptr);
    const std::string host = notice_host_ ? object_path(notice_host_) : std::string(kRootPath);
    emit(host, "Object", "ChildrenChanged", "remove", index, 0, reference(notice_));
  }
  // The notice follows its window's own children.
  std::int32_t notice_index() const {
    Ref r;
    if (!notice_host_ || !current_ || !current_->find(notice_host_, &r)) return 0;
    return std::int32_t(current_->kids(r).size());
  }
  // Whether the object hosts the notice now.
  bool hosts_notice(std::uint64_t id) const { return notice_showing_ && id == notice_host_ && id != 0; }

  GVariant* notice_property(std::uint64_t id, std::string_view iface, std::string_view p) {
    const std::string* words = notice_words(id);
    if (!words) return nullptr;
    if (iface == "org.a11y.atspi.Accessible") {
      if (p == "Name") return g_variant_new_string(words->c_str());
      if (p == "Description" || p == "HelpText" || p == "Locale") return g_variant_new_string("");
      if (p == "AccessibleId") return g_variant_new_string("announcement");
      if (p == "ChildCount") return g_variant_new_int32(0);
      if (p == "Parent") return reference(notice_host_);
    }
    return nullptr;
  }
  GVariant* notice_method(std::uint64_t id, const std::string& iface, const std::string& m) {
    if (!notice_words(id)) return nullptr;
    const bool showing = notice_showing_ && id == notice_;
    Ref host;
    const bool placed = notice_host_ && current_ && current_->find(notice_host_, &host);
    const Bounds e = placed ? current_->at(host).extents : Bounds{};
    if (iface == "org.a11y.atspi.Accessible") {
      if (m == "GetChildAtIndex") return g_variant_new("((so))", g_dbus_connection_get_unique_name(bus_), kNullPath);
      if (m == "GetChildren") return g_variant_new("(a(so))", nullptr);
      if (m == "GetIndexInParent") return g_variant_new("(i)", notice_index());
      if (m == "GetRelationSet") return g_variant_new("(a(ua(so)))", nullptr);
      if (m == "GetRole") return g_variant_new("(u)", kRoleNumbers[std::size_t(ObjectRole::Notification)]);
      if (m == "GetRoleName" || m == "GetLocalizedRoleName")
        return g_variant_new("(s)", kRoleWords[std::size_t(ObjectRole::Notification)]);
      if (m == "GetState")
        return g_variant_new("(@au)", states_value(kEnabled | kVisible | (showing ? kShowing : 0u)));
      if (m == "GetAttributes") {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&b, "{ss}", "toolkit", options_.application.c_str());
        g_variant_builder_add(&b, "{ss}", "live", "polite");
        return g_variant_new("(a{ss})", &b);
      }
      if (m == "GetApplication") return g_variant_new("(@(so))", reference(0));
      if (m == "GetInterfaces") return interfaces_value(id);
      return nullptr;
    }
    if (iface == "org.a11y.atspi.Component") {
      if (m == "GetExtents") return g_variant_new("((iiii))", e.x, e.y, e.width, e.height);
      if (m == "GetPosition") return g_variant_new("(ii)", e.x, e.y);
      if (m == "GetSize") return g_variant_new("(ii)", e.width, e.height);
      if (m == "Contains") return g_variant_new("(b)", FALSE);
      if (m == "GetAccessibleAtPoint")
        return g_variant_new("((so))", g_dbus_connection_get_unique_name(bus_), kNullPath);
      if (m == "GetLayer") return g_variant_new("(u)", 3u);
      if (m == "GetMDIZOrder") return g_variant_new("(n)", gint16(0));
      if (m == "GetAlpha") return g_variant_new("(d)", 1.0);
      if (m == "ScrollTo" || m == "GrabFocus") return g_variant_new("(b)", FALSE);
    }
    return nullptr;
  }

  // ---- events
  void emit(const std::string& path, const char* kind, const char* member, const char* detail, std::int32_t d1,
            std::int32_t d2, GVariant* any) {
    if (!bus_) return;
    char iface[64];
    std::snprintf(iface, sizeof iface, "org.a11y.atspi.Event.%s", kind);
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_dbus_connection_emit_signal(bus_, nullptr, path.c_str(), iface, member,
                                  g_variant_new("(siiva{sv})", detail, d1, d2, any ? any : g_variant_new_int32(0),
                                                &props),
                                  nullptr);
  }

  GVariant* reference(std::uint64_t id) const {
    const std::string path = id == 0 ? std::string(kRootPath) : object_path(id);
    return g_variant_new("(so)", g_dbus_connection_get_unique_name(bus_), path.c_str());
  }

  // An object's relations, each kind with the objects it points to (those
  // of the same snapshot only: a label that went is no relation).
  GVariant* relations_value(const Object& o) const {
    enum : std::uint32_t { kLabelFor = 1, kLabelledBy = 2, kMemberOf = 5 };
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(ua(so))"));
    auto add = [&](std::uint32_t kind, const std::vector<std::uint64_t>& targets) {
      if (targets.empty()) return;
      GVariantBuilder t;
      g_variant_builder_init(&t, G_VARIANT_TYPE("a(so)"));
      for (std::uint64_t id : targets)
        if (current_->find(id, nullptr)) g_variant_builder_add_value(&t, reference(id));
      g_variant_builder_add(&b, "(ua(so))", kind, &t);
    };
    add(kLabelFor, o.label_for);
    add(kLabelledBy, o.labelled_by);
    add(kMemberOf, o.member_of);
    return g_variant_new("(a(ua(so)))", &b);
  }

  // A frame is active while its window has the keyboard, whatever the
  // record of its first object says; readers follow only active windows.
  static std::uint32_t states_of(const Indexed& in, Ref r) {
    const Object& o = in.at(r);
    if (o.parent >= 0) return o.states;
    return in.tree->windows[std::size_t(r.window)].active ? (o.states | kActive) : (o.states & ~std::uint32_t(kActive));
  }

  // A window that gave up or took the keyboard, told as a toolkit tells it:
  // the frame's active state, then the window event.
  void tell_activity(const Window& w, bool active) {
    const std::string path = object_path(w.objects[0].id);
    emit(path, "Object", "StateChanged", "active", active ? 1 : 0, 0, nullptr);
    emit(path, "Window", active ? "Activate" : "Deactivate", "", 0, 0, g_variant_new_string(w.title.c_str()));
  }

  // ---- words that change on their own
  // What a reader was last told of an object's words and value.
  struct Words {
    std::string name, description;
    std::optional<double> value;
    std::string value_text;
    std::optional<TextState> text;
    explicit Words(const Object& o) : name(o.name), description(o.description), text(o.text) {
      if (o.value) value = o.value->current, value_text = o.value->text;
    }
  };
  // Whether a value moved as a reader hears it: by its words where it has
  // them, so a number that settles a hair from where a step put it (a
  // float stored back, widened again) is not said a second time.
  static bool value_moved(double was, const std::string& was_text, const ValueRange& now) {
    if (!now.text.empty() && !was_text.empty()) return now.text != was_text;
    return now.current != was;
  }

  // Whether an object's words and value are told at most once a
  // kQuietChangeUs: those that change away from the focus, on their own (a
  // playing take's time, a slider that follows it). A reader says none of
  // them, but asks a score of questions after each change it is told of.
  // The focus, a window's title, a live status and a progress bar are told
  // every change.
  static bool paced(const Object& o) {
    if (o.parent < 0 || (o.states & kFocused)) return false;
    return o.role != ObjectRole::StatusBar && o.role != ObjectRole::Notification && o.role != ObjectRole::ProgressBar;
  }

  void tell_words(const std::string& path, const Words& was, const Object& now) {
    if (was.name != now.name)
      emit(path, "Object", "PropertyChange", "accessible-name", 0, 0, g_variant_new_string(now.name.c_str()));
    if (was.description != now.description)
      emit(path, "Object", "PropertyChange", "accessible-description", 0, 0,
           g_variant_new_string(now.description.c_str()));
    if (now.value && was.value && value_moved(*was.value, was.value_text, *now.value))
      emit(path, "Object", "PropertyChange", "accessible-value", 0, 0, g_variant_new_double(now.value->current));
    if (now.text && was.text) tell_text_change(path, *was.text, *now.text);
  }
  static bool same_text(const TextState& a, const TextState& b) {
    return a.text == b.text && a.caret == b.caret && a.selection_start == b.selection_start &&
           a.selection_end == b.selection_end;
  }
  static bool words_differ(const Words& was, const Object& now) {
    return was.name != now.name || was.description != now.description ||
           (now.value && was.value && value_moved(*was.value, was.value_text, *now.value)) ||
           (now.text && was.text && !same_text(*was.text, *now.text));
  }
  static bool words_differ(const Object& was, const Object& now) {
    return was.name != now.name || was.description != now.description ||
           (now.value && was.value && value_moved(was.value->current, was.value->text, *now.value)) ||
           (now.text && was.text && !same_text(*was.text, *now.text));
  }

  // The change of an object's words from `prev` to `now`: told at once
  // after a quiet while; within kQuietChangeUs of the last one told, held,
  // and told from what was told when the while is up (or at once, should
  // the object take the focus meanwhile).
  void tell_words_paced(const std::string& path, const Object& prev, const Object& now, std::int64_t at_us) {
    const auto held = held_.find(now.id);
    // Most objects' words are as they were: nothing is copied for them.
    if (held == held_.end() && !words_differ(prev, now)) return;
    Words was = held != held_.end() ? std::move(held->second) : Words(prev);
    if (held != held_.end()) held_.erase(held);
    if (!words_differ(was, now)) return;
    if (paced(now)) {
      const auto told = told_at_.find(now.id);
      if (told != told_at_.end() && at_us - told->second < kQuietChangeUs) {
        held_.emplace(now.id, std::move(was));
        tell_held_later(told->second + kQuietChangeUs - at_us);
        return;
      }
      told_at_[now.id] = at_us;
    }
    tell_words(path, was, now);
  }

  // One timer serves every held change: it is set for the earliest due,
  // so a change held after another but due before it is not told late.
  void tell_held_later(std::int64_t after_us) {
    after_us = std::max<std::int64_t>(after_us, 0);
    const std::int64_t due = now_us() + after_us;
    if (held_timer_) {
      if (due >= held_due_us_) return;
      if (GSource* set = g_main_context_find_source_by_id(context_, held_timer_)) g_source_destroy(set);
      held_timer_ = 0;
    }
    GSource* later = g_timeout_source_new(guint(after_us / 1000 + 1));
    g_source_set_callback(later, [](gpointer me) -> gboolean {
      auto* self = static_cast<BusPublisher*>(me);
      self->held_timer_ = 0;
      self->tell_held();
      return G_SOURCE_REMOVE;
    }, this, nullptr);
    held_timer_ = g_source_attach(later, context_);
    held_due_us_ = due;
    g_source_unref(later);
  }

  // Tells the held changes that are due, from the newest tree; an object
  // that went meanwhile is told nothing more.
  void tell_held() {
    const std::int64_t at = now_us();
    std::int64_t next_due = INT64_MAX;
    for (auto it = held_.begin(); it != held_.end();) {
      const Object* now = current_ && events_wanted() ? current_->find(it->first) : nullptr;
      if (!now) {
        it = held_.erase(it);
        continue;
      }
      const std::int64_t due = told_at_[it->first] + kQuietChangeUs;
      if (due > at) {
        next_due = std::min(next_due, due);
        ++it;
        continue;
      }
      told_at_[it->first] = at;
      tell_words(object_path(it->first), it->second, *now);
      it = held_.erase(it);
    }
    forget_told(at);
    if (next_due != INT64_MAX) tell_held_later(next_due - at);
  }
  // What was told a while ago holds nothing back any more.
  void forget_told(std::int64_t at_us) {
    for (auto it = told_at_.begin(); it != told_at_.end();)
      it = at_us - it->second >= kQuietChangeUs && !held_.count(it->first) ? told_at_.erase(it) : std::next(it);
  }

  // The id of the object's container (0: the application, for a window).
  static std::uint64_t parent_id(const Indexed& in, Ref r) {
    const Object& o = in.at(r);
    if (o.parent < 0) return 0;
    return in.tree->windows[std::size_t(r.window)].objects[std::size_t(o.parent)].id;
  }

  void tell_changes(const Indexed& before, const Indexed& after) {
    const std::int64_t at_us = now_us();
    if (told_at_.size() > 64) forget_told(at_us);
    // Windows that went, came, and took or gave up the keyboard: the one
    // that lost it first, so that a reader never sees two active windows.
    std::unordered_set<std::uint64_t> frames_after;
    for (const auto& w : after.tree->windows)
      if (!w.objects.empty()) frames_after.insert(w.objects[0].id);
    for (std::size_t i = 0; i < before.tree->windows.size(); ++i) {
      const auto& w = before.tree->windows[i];
      if (w.objects.empty() || frames_after.count(w.objects[0].id)) continue;
      if (w.active) tell_activity(w, false);
      emit(object_path(w.objects[0].id), "Window", "Destroy", "", 0, 0, g_variant_new_string(w.title.c_str()));
      emit(kRootPath, "Object", "ChildrenChanged", "remove", std::int32_t(i), 0, reference(w.objects[0].id));
    }
    auto was_active = [&](const Window& w) {
      Ref old;
      return before.find(w.objects[0].id, &old) && before.tree->windows[std::size_t(old.window)].active;
    };
    for (const auto& w : after.tree->windows)
      if (!w.objects.empty() && !w.active && was_active(w)) tell_activity(w, false);
    std::uint64_t focus_now = 0;
    for (std::size_t i = 0; i < after.tree->windows.size(); ++i) {
      const auto& w = after.tree->windows[i];
      if (w.objects.empty()) continue;
      const std::uint64_t frame = w.objects[0].id;
      Ref old;
      const Object* was = before.find(frame, &old);
      if (!was) {
        emit(kRootPath, "Object", "ChildrenChanged", "add", std::int32_t(i), 0, reference(frame));
        emit(object_path(frame), "Window", "Create", "", 0, 0, g_variant_new_string(w.title.c_str()));
      }
      if (w.active && !was_active(w)) tell_activity(w, true);
      for (std::size_t o = 0; o < w.objects.size(); ++o) {
        const Object& now = w.objects[o];
        if (now.states & kFocused) focus_now = now.id;
        const Object* prev = before.find(now.id, &old);
        if (!answered_gone_.empty() && answered_gone_.erase(now.id))
          tell_back(object_path(now.id), now, parent_id(after, Ref{std::int32_t(i), std::int32_t(o)}));
        if (!prev) continue;
        const std::string path = object_path(now.id);
        // An object that stayed but moved into another container (a row's
        // choices into their group as the row scrolls into view): readers
        // keep each object's parent, and ask it for the object's place.
        if (const std::uint64_t parent = parent_id(after, Ref{std::int32_t(i), std::int32_t(o)});
            parent != parent_id(before, old))
          emit(path, "Object", "PropertyChange", "accessible-parent", 0, 0, reference(parent));
        tell_words_paced(path, *prev, now, at_us);
        const std::uint32_t flipped = prev->states ^ now.states;
        for (const auto& [bit, word] : kStateWords) {
          // The frame's activity was told above.
          if (!(flipped & bit) || bit == kFocused || (o == 0 && bit == kActive)) continue;
          emit(path, "Object", "StateChanged", word, (now.states & bit) ? 1 : 0, 0, nullptr);
        }
        // Children that came or went under a container that stayed.
        tell_children(before, old, after, Ref{std::int32_t(i), std::int32_t(o)}, path);
      }
    }
    // Focus last, once the states it lands among are told.
    if (focus_now != focused_) {
      if (focused_ && after.find(focused_))
        emit(object_path(focused_), "Object", "StateChanged", "focused", 0, 0, nullptr);
      focused_ = focus_now;
      if (focus_now) {
        const std::string path = object_path(focus_now);
        emit(path, "Object", "StateChanged", "focused", 1, 0, nullptr);
        emit(path, "Focus", "Focus", "", 0, 0, nullptr);
      }
    }
  }

  void tell_text_change(const std::string& path, const TextState& a, const TextState& b) {
    if (a.text != b.text) {
      const std::u32string x = to_u32(a.text), y = to_u32(b.text);
      std::size_t head = 0;
      while (head < x.size() && head < y.size() && x[head] == y[head]) ++head;
      std::size_t tail = 0;
      while (tail < x.size() - head && tail < y.size() - head && x[x.size() - 1 - tail] == y[y.size() - 1 - tail]) ++tail;
      const std::size_t gone = x.size() - head - tail, came = y.size() - head - tail;
      if (gone)
        emit(path, "Object", "TextChanged", "delete", std::int32_t(head), std::int32_t(gone),
             g_variant_new_string(to_utf8(std::u32string_view(x).substr(head, gone)).c_str()));
      if (came)
        emit(path, "Object", "TextChanged", "insert", std::int32_t(head), std::int32_t(came),
             g_variant_new_string(to_utf8(std::u32string_view(y).substr(head, came)).c_str()));
    }
    if (a.caret != b.caret) emit(path, "Object", "TextCaretMoved", "", b.caret, 0, nullptr);
    if (a.selection_start != b.selection_start || a.selection_end != b.selection_end)
      emit(path, "Object", "TextSelectionChanged", "", 0, 0, nullptr);
  }

  void tell_children(const Indexed& before, Ref old, const Indexed& after, Ref now, const std::string& path) {
    const auto& a = before.kids(old);
    const auto& b = after.kids(now);
    if (a.size() == b.size()) {
      bool same = true;
      for (std::size_t k = 0; k < a.size() && same; ++k)
        same = before.tree->windows[std::size_t(old.window)].objects[std::size_t(a[k])].id ==
               after.tree->windows[std::size_t(now.window)].objects[std::size_t(b[k])].id;
      if (same) return;
    }
    std::unordered_set<std::uint64_t> ids_b;
    for (std::int32_t k : b) ids_b.insert(after.tree->windows[std::size_t(now.window)].objects[std::size_t(k)].id);
    std::unordered_set<std::uint64_t> ids_a;
    for (std::size_t k = 0; k < a.size(); ++k) {
      const std::uint64_t id = before.tree->windows[std::size_t(old.window)].objects[std::size_t(a[k])].id;
      ids_a.insert(id);
      if (!ids_b.count(id))
        emit(path, "Object", "ChildrenChanged", "remove", std::int32_t(k), 0, reference(id));
    }
    for (std::size_t k = 0; k < b.size(); ++k) {
      const std::uint64_t id = after.tree->windows[std::size_t(now.window)].objects[std::size_t(b[k])].id;
      if (!ids_a.count(id))
        emit(path, "Object", "ChildrenChanged", "add", std::int32_t(k), 0, reference(id));
    }
  }

  // ---- the subtree
  static gchar** enumerate(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<BusPublisher*>(data);
    std::vector<std::string> names{"root"};
    if (self->current_)
      for (const auto& [id, ref] : self->current_->by_id) names.push_back(std::to_string(id));
    gchar** out = g_new0(gchar*, names.size() + 1);
    for (std::size_t i = 0; i < names.size(); ++i) out[i] = g_strdup(names[i].c_str());
    return out;
  }

  std::vector<const char*> interfaces_of(std::optional<std::uint64_t> id) const {
    if (!id) return {};
    if (*id == 0) return {"org.a11y.atspi.Accessible", "org.a11y.atspi.Application"};
    if (notice_id(*id)) return {"org.a11y.atspi.Accessible", "org.a11y.atspi.Component"};
    std::vector<const char*> out{"org.a11y.atspi.Accessible", "org.a11y.atspi.Component"};
    const Object* o = current_ ? current_->find(*id) : nullptr;
    if (!o) return out;
    if (!o->actions.empty()) out.push_back("org.a11y.atspi.Action");
    if (o->value) out.push_back("org.a11y.atspi.Value");
    if (o->text) {
      out.push_back("org.a11y.atspi.Text");
      if (o->states & kEditable) out.push_back("org.a11y.atspi.EditableText");
    }
    if (o->selection_container) out.push_back("org.a11y.atspi.Selection");
    return out;
  }

  static GDBusInterfaceInfo** introspect(GDBusConnection*, const gchar*, const gchar*, const gchar* node,
                                         gpointer data) {
    auto* self = static_cast<BusPublisher*>(data);
    const auto names = self->interfaces_of(path_id(node));
    if (names.empty()) return nullptr;
    GDBusInterfaceInfo** out = g_new0(GDBusInterfaceInfo*, names.size() + 1);
    for (std::size_t i = 0; i < names.size(); ++i)
      out[i] = g_dbus_interface_info_ref(g_dbus_node_info_lookup_interface(self->info_, names[i]));
    return out;
  }

  static const GDBusInterfaceVTable* dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar* iface,
                                              const gchar* node, gpointer* out_data, gpointer data) {
    static const GDBusInterfaceVTable vtable = {&BusPublisher::method_call, &BusPublisher::get_property,
                                                &BusPublisher::set_property, {}};
    auto* self = static_cast<BusPublisher*>(data);
    if (!path_id(node) || !g_dbus_node_info_lookup_interface(self->info_, iface)) return nullptr;
    *out_data = data;
    return &vtable;
  }

  // A call that comes before the window handed over any tree waits for one
  // (the window is asked for a frame), a short while at most.
  struct Pending {
    GDBusMethodInvocation* invocation;
    GVariant* parameters;
  };
  static void method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<BusPublisher*>(data);
    self->note_asked(sender);
    if (!self->current_) {
      self->pending_.push_back({invocation, g_variant_ref(parameters)});
      if (!self->pending_timer_) {
        GSource* s = g_timeout_source_new(1500);
        g_source_set_callback(s, [](gpointer me) -> gboolean {
          auto* p = static_cast<BusPublisher*>(me);
          p->pending_timer_ = false;
          p->answer_pending();
          return G_SOURCE_REMOVE;
        }, self, nullptr);
        g_source_attach(s, self->context_);
        g_source_unref(s);
        self->pending_timer_ = true;
      }
      return;
    }
    self->answer(invocation, parameters);
  }
  // A client of another process asked us something: it reads us until it
  // leaves the bus. Our own process's clients (a focus watcher, an agent's
  // hands) read other programs and are no reason to publish.
  void note_asked(const gchar* sender) {
    if (!sender || !is_other_process(sender)) return;
    if (!askers_.insert(sender).second) return;
    const bool was = listening();
    asked_ = true;
    if (!was && options_.wake) options_.wake();
  }

  // Whether a bus name belongs to another process than ours; asked of the
  // bus once a name.
  bool is_other_process(const std::string& name) {
    if (name.empty()) return false;
    if (bus_ && name == g_dbus_connection_get_unique_name(bus_)) return false;
    if (auto it = other_process_.find(name); it != other_process_.end()) return it->second;
    bool other = true;
    GVariant* r = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                              g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
                                              G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (r) {
      guint32 pid = 0;
      g_variant_get(r, "(u)", &pid);
      other = pid != guint32(::getpid());
      g_variant_unref(r);
    }
    other_process_.emplace(name, other);
    return other;
  }

  // A client that left the bus reads no more: its registrations and its
  // questions are forgotten.
  static void name_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data) {
    auto* self = static_cast<BusPublisher*>(data);
    const gchar* name = nullptr;
    const gchar* old_owner = nullptr;
    const gchar* new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
    if (!name || (new_owner && *new_owner)) return;
    self->forget_client(name);
  }
  void forget_client(const std::string& name) {
    other_process_.erase(name);
    askers_.erase(name);
    asked_ = !askers_.empty();
    const std::string prefix = name + "\n";
    for (auto it = listener_set_.begin(); it != listener_set_.end();)
      it = it->rfind(prefix, 0) == 0 ? listener_set_.erase(it) : std::next(it);
    listeners_ = int(listener_set_.size());
  }
  void answer_pending() {
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& p : pending) {
      answer(p.invocation, p.parameters);
      g_variant_unref(p.parameters);
    }
  }

  void answer(GDBusMethodInvocation* inv, GVariant* params) {
    const std::string iface = g_dbus_method_invocation_get_interface_name(inv);
    const std::string method = g_dbus_method_invocation_get_method_name(inv);
    const char* path = g_dbus_method_invocation_get_object_path(inv);
    const char* node = std::strrchr(path, '/');
    const auto id = path_id(node ? node + 1 : nullptr);
    GVariant* reply = nullptr;
    if (id && *id == 0) reply = root_method(iface, method, params);
    else if (id && notice_id(*id)) reply = notice_method(*id, iface, method);
    else if (id) reply = object_method(*id, iface, method, params);
    if (reply) g_dbus_method_invocation_return_value(inv, reply);
    else
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownObject",
                                                 "no such object or call");
  }

  std::int32_t window_count() const { return current_ ? std::int32_t(current_->tree->windows.size()) : 0; }

  GVariant* root_method(const std::string& iface, const std::string& m, GVariant* params) {
    if (iface == "org.a11y.atspi.Application") {
      if (m == "GetLocale") return g_variant_new("(s)", "");
      if (m == "GetApplicationBusAddress") return g_variant_new("(s)", "");
      return nullptr;
    }
    if (iface != "org.a11y.atspi.Accessible") return nullptr;
    if (m == "GetChildAtIndex") {
      std::int32_t i = 0;
      g_variant_get(params, "(i)", &i);
      if (i < 0 || i >= window_count()) return g_variant_new("((so))", g_dbus_connection_get_unique_name(bus_), kNullPath);
      return g_variant_new("(@(so))", reference(current_->tree->windows[std::size_t(i)].objects.at(0).id));
    }
    if (m == "GetChildren") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(so)"));
      for (std::int32_t i = 0; i < window_count(); ++i)
        if (!current_->tree->windows[std::size_t(i)].objects.empty())
          g_variant_builder_add_value(&b, reference(current_->tree->windows[std::size_t(i)].objects[0].id));
      return g_variant_new("(a(so))", &b);
    }
    if (m == "GetIndexInParent") return g_variant_new("(i)", -1);
    if (m == "GetRelationSet") return g_variant_new("(a(ua(so)))", nullptr);
    if (m == "GetRole") return g_variant_new("(u)", kApplicationRole);
    if (m == "GetRoleName" || m == "GetLocalizedRoleName") return g_variant_new("(s)", "application");
    if (m == "GetState") return g_variant_new("(@au)", states_value(0));
    if (m == "GetAttributes") return g_variant_new("(a{ss})", nullptr);
    if (m == "GetApplication") return g_variant_new("(@(so))", reference(0));
    if (m == "GetInterfaces") return interfaces_value(0);
    return nullptr;
  }

  GVariant* states_value(std::uint32_t bits) const {
    std::uint32_t words[2] = {0, 0};
    for (const auto& [bit, number] : kStates)
      if (bits & bit) words[number / 32] |= 1u << (number % 32);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("au"));
    g_variant_builder_add(&b, "u", words[0]);
    g_variant_builder_add(&b, "u", words[1]);
    return g_variant_builder_end(&b);
  }

  GVariant* interfaces_value(std::uint64_t id) const {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (const char* name : interfaces_of(id)) g_variant_builder_add(&b, "s", name);
    return g_variant_new("(as)", &b);
  }

  // Extents in the coordinates asked for: 0 the screen, 1 the window, 2 the parent.
  Bounds extents_in(Ref r, std::uint32_t coords) const {
    Bounds e = current_->at(r).extents;
    Bounds origin;
    if (coords == 1) origin = current_->tree->windows[std::size_t(r.window)].objects[0].extents;
    else if (coords == 2) {
      const std::int32_t p = current_->at(r).parent;
      if (p >= 0) origin = current_->tree->windows[std::size_t(r.window)].objects[std::size_t(p)].extents;
    }
    e.x -= origin.x;
    e.y -= origin.y;
    return e;
  }

  void request(Request rq) {
    if (options_.on_request) options_.on_request(std::move(rq));
  }

  // An object that went (a popup's control as the popup closed) answers as
  // defunct, as toolkits answer for theirs: a reader that still holds it as
  // where the focus was reads no parent and no words from it, rather than
  // an error that ends what it was saying of the focus that came next.
  GVariant* gone_method(const std::string& iface, const std::string& m) {
    if (iface != "org.a11y.atspi.Accessible") return nullptr;
    if (m == "GetState") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("au"));
      g_variant_builder_add(&b, "u", 1u << kDefunctState);
      g_variant_builder_add(&b, "u", 0u);
      return g_variant_new("(@au)", g_variant_builder_end(&b));
    }
    if (m == "GetRole") return g_variant_new("(u)", 0u);
    if (m == "GetRoleName" || m == "GetLocalizedRoleName") return g_variant_new("(s)", "invalid");
    if (m == "GetIndexInParent") return g_variant_new("(i)", -1);
    if (m == "GetChildren") return g_variant_new("(a(so))", nullptr);
    if (m == "GetRelationSet") return g_variant_new("(a(ua(so)))", nullptr);
    if (m == "GetAttributes") return g_variant_new("(a{ss})", nullptr);
    return nullptr;
  }
  // A reader keeps what an object answered: one that asked after an object
  // while it was away (a row between two frames of its list, a reader a
  // second behind) holds it as gone, with no role and no parent, and sets
  // it aside when it takes the focus. Such an object is told again what it
  // is as it comes back.
  void note_gone(std::uint64_t id) const {
    if (answered_gone_.size() >= kGoneKept) answered_gone_.clear();
    answered_gone_.insert(id);
  }
  void tell_back(const std::string& path, const Object& o, std::uint64_t parent) {
    emit(path, "Object", "StateChanged", "defunct", 0, 0, nullptr);
    emit(path, "Object", "PropertyChange", "accessible-role", 0, 0,
         g_variant_new_uint32(kRoleNumbers[std::size_t(o.role)]));
    emit(path, "Object", "PropertyChange", "accessible-parent", 0, 0, reference(parent));
    emit(path, "Object", "PropertyChange", "accessible-name", 0, 0, g_variant_new_string(o.name.c_str()));
  }
  GVariant* gone_property(std::string_view iface, std::string_view p) const {
    if (iface != "org.a11y.atspi.Accessible") return nullptr;
    if (p == "Name" || p == "Description" || p == "HelpText" || p == "Locale" || p == "AccessibleId")
      return g_variant_new_string("");
    if (p == "ChildCount") return g_variant_new_int32(0);
    if (p == "Parent") return g_variant_new("(so)", g_dbus_connection_get_unique_name(bus_), kNullPath);
    return nullptr;
  }

  GVariant* object_method(std::uint64_t id, const std::string& iface, const std::string& m, GVariant* params) {
    Ref r;
    const Object* o = current_ ? current_->find(id, &r) : nullptr;
    if (!o) {
      note_gone(id);
      return gone_method(iface, m);
    }
    const Window& win = current_->tree->windows[std::size_t(r.window)];
    if (iface == "org.a11y.atspi.Accessible") return accessible_method(id, r, o, win, m, params);
    if (iface == "org.a11y.atspi.Component") return component_method(id, r, o, win, m, params);
    if (iface == "org.a11y.atspi.Action") return action_method(id, o, m, params);
    if (iface == "org.a11y.atspi.Text" && o->text) return text_method(id, *o->text, m, params);
    if (iface == "org.a11y.atspi.EditableText" && o->text && (o->states & kEditable))
      return editable_text_method(id, m, params);
    if (iface == "org.a11y.atspi.Selection" && o->selection_container) return selection_method(r, win, m, params);
    return nullptr;
  }

  // What an object answers as an accessible: its place in the tree, its
  // role, states and attributes.
  GVariant* accessible_method(std::uint64_t id, const Ref& r, const Object* o, const Window& win, const std::string& m,
                              GVariant* params) {
    const auto& kids = current_->kids(r);
    if (m == "GetChildAtIndex") {
      std::int32_t i = 0;
      g_variant_get(params, "(i)", &i);
      if (hosts_notice(id) && std::size_t(i) == kids.size()) return g_variant_new("(@(so))", reference(notice_));
      if (i < 0 || std::size_t(i) >= kids.size())
        return g_variant_new("((so))", g_dbus_connection_get_unique_name(bus_), kNullPath);
      return g_variant_new("(@(so))", reference(win.objects[std::size_t(kids[std::size_t(i)])].id));
    }
    if (m == "GetChildren") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(so)"));
      for (std::int32_t k : kids) g_variant_builder_add_value(&b, reference(win.objects[std::size_t(k)].id));
      if (hosts_notice(id)) g_variant_builder_add_value(&b, reference(notice_));
      return g_variant_new("(a(so))", &b);
    }
    if (m == "GetIndexInParent") {
      if (o->parent < 0) return g_variant_new("(i)", r.window);
      const auto& siblings = current_->kids(Ref{r.window, o->parent});
      const auto at = std::find(siblings.begin(), siblings.end(), r.object);
      return g_variant_new("(i)", std::int32_t(at - siblings.begin()));
    }
    if (m == "GetRelationSet") return relations_value(*o);
    if (m == "GetRole") return g_variant_new("(u)", kRoleNumbers[std::size_t(o->role)]);
    if (m == "GetRoleName" || m == "GetLocalizedRoleName")
      return g_variant_new("(s)", kRoleWords[std::size_t(o->role)]);
    if (m == "GetState") return g_variant_new("(@au)", states_value(states_of(*current_, r)));
    if (m == "GetAttributes") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a{ss}"));
      g_variant_builder_add(&b, "{ss}", "toolkit", options_.application.c_str());
      if (o->role == ObjectRole::StatusBar || o->role == ObjectRole::Notification) {
        g_variant_builder_add(&b, "{ss}", "live", "polite");
        g_variant_builder_add(&b, "{ss}", "container-live", "polite");
      }
      // A value as it reads ("61", "100 %"), which readers say in place of
      // the bare number they would otherwise format themselves.
      if (o->value && !o->value->text.empty()) g_variant_builder_add(&b, "{ss}", "valuetext", o->value->text.c_str());
      return g_variant_new("(a{ss})", &b);
    }
    if (m == "GetApplication") return g_variant_new("(@(so))", reference(0));
    if (m == "GetInterfaces") return interfaces_value(id);
    return nullptr;
  }


  // Where an object is on the screen, and the keyboard given to it.
  GVariant* component_method(std::uint64_t id, const Ref& r, const Object* o, const Window& win, const std::string& m,
                             GVariant* params) {
    if (m == "GetExtents") {
      std::uint32_t c = 0;
      g_variant_get(params, "(u)", &c);
      const Bounds e = extents_in(r, c);
      return g_variant_new("((iiii))", e.x, e.y, e.width, e.height);
    }
    if (m == "GetPosition") {
      std::uint32_t c = 0;
      g_variant_get(params, "(u)", &c);
      const Bounds e = extents_in(r, c);
      return g_variant_new("(ii)", e.x, e.y);
    }
    if (m == "GetSize") return g_variant_new("(ii)", o->extents.width, o->extents.height);
    if (m == "Contains" || m == "GetAccessibleAtPoint") {
      std::int32_t x = 0, y = 0;
      std::uint32_t c = 0;
      g_variant_get(params, "(iiu)", &x, &y, &c);
      // Into screen coordinates.
      const Bounds origin = extents_in(r, c);
      x += o->extents.x - origin.x;
      y += o->extents.y - origin.y;
      auto inside = [&](const Object& ob) {
        return x >= ob.extents.x && y >= ob.extents.y && x < ob.extents.x + ob.extents.width &&
               y < ob.extents.y + ob.extents.height;
      };
      if (m == "Contains") return g_variant_new("(b)", inside(*o));
      // The deepest descendant under the point, the one drawn last where
      // several overlap.
      Ref best{-1, -1};
      std::vector<std::int32_t> stack(current_->kids(r).begin(), current_->kids(r).end());
      while (!stack.empty()) {
        const std::int32_t k = stack.back();
        stack.pop_back();
        const Object& ob = win.objects[std::size_t(k)];
        // What does not show (scrolled out of its list) is not under any
        // point. A tab's page lies beyond its tab's box, so what is
        // beyond an object is still looked through.
        for (std::int32_t kk : current_->kids(Ref{r.window, k})) stack.push_back(kk);
        if (!inside(ob) || !(ob.states & kShowing)) continue;
        if (best.object < 0 || k > best.object) best = Ref{r.window, k};
      }
      if (best.object < 0) return g_variant_new("((so))", g_dbus_connection_get_unique_name(bus_), kNullPath);
      return g_variant_new("(@(so))", reference(current_->at(best).id));
    }
    if (m == "GetLayer") return g_variant_new("(u)", o->parent < 0 ? 7u : 3u);  // window, widget
    if (m == "GetMDIZOrder") return g_variant_new("(n)", gint16(0));
    if (m == "GetAlpha") return g_variant_new("(d)", 1.0);
    if (m == "ScrollTo") return g_variant_new("(b)", FALSE);
    if (m == "GrabFocus") {
      if (!(o->states & kFocusable)) return g_variant_new("(b)", FALSE);
      request(make_request(Request::Kind::Focus, id));
      return g_variant_new("(b)", TRUE);
    }
    return nullptr;
  }


  // An object's actions, and a reader doing one.
  GVariant* action_method(std::uint64_t id, const Object* o, const std::string& m, GVariant* params) {
    std::int32_t i = 0;
    if (g_variant_is_of_type(params, G_VARIANT_TYPE("(i)"))) g_variant_get(params, "(i)", &i);
    const bool valid = i >= 0 && std::size_t(i) < o->actions.size();
    if (m == "GetActions") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(sss)"));
      for (std::size_t k = 0; k < o->actions.size(); ++k)
        g_variant_builder_add(&b, "(sss)", o->actions[k].c_str(), "", k == 0 ? o->key_binding.c_str() : "");
      return g_variant_new("(a(sss))", &b);
    }
    if (m == "GetName" || m == "GetLocalizedName")
      return g_variant_new("(s)", valid ? o->actions[std::size_t(i)].c_str() : "");
    if (m == "GetKeyBinding") return g_variant_new("(s)", valid && i == 0 ? o->key_binding.c_str() : "");
    if (m == "GetDescription") return g_variant_new("(s)", "");
    if (m == "DoAction") {
      if (!valid || !(o->states & kEnabled)) return g_variant_new("(b)", FALSE);
      request(make_request(Request::Kind::Action, id, i));
      return g_variant_new("(b)", TRUE);
    }
    return nullptr;
  }


  // A reader's edits of a field's words, asked of the window.
  GVariant* editable_text_method(std::uint64_t id, const std::string& m, GVariant* params) {
    Request rq = make_request(Request::Kind::SetText, id);
    if (m == "SetTextContents") {
      const gchar* s = nullptr;
      g_variant_get(params, "(&s)", &s);
      rq.text = s ? s : "";
    } else if (m == "InsertText") {
      const gchar* s = nullptr;
      std::int32_t at = 0, length = 0;
      g_variant_get(params, "(i&si)", &at, &s, &length);
      std::u32string words = to_u32(s ? s : "");
      if (length >= 0 && std::size_t(length) < words.size()) words.resize(std::size_t(length));
      rq.kind = Request::Kind::InsertText;
      rq.start = at;
      rq.text = to_utf8(words);
    } else if (m == "DeleteText" || m == "CutText") {
      rq.kind = Request::Kind::DeleteText;
      g_variant_get(params, "(ii)", &rq.start, &rq.end);
    } else if (m == "CopyText") {
      return g_variant_new("()");
    } else {
      return g_variant_new("(b)", FALSE);  // pasting goes through the clipboard as a person pastes
    }
    if (!g_utf8_validate(rq.text.data(), gssize(rq.text.size()), nullptr)) return g_variant_new("(b)", FALSE);
    request(std::move(rq));
    return g_variant_new("(b)", TRUE);
  }


  // Which children of a list are chosen, and a reader choosing one.
  GVariant* selection_method(const Ref& r, const Window& win, const std::string& m, GVariant* params) {
    const auto& kids = current_->kids(r);
    std::vector<std::int32_t> chosen;
    for (std::int32_t k : kids)
      if (win.objects[std::size_t(k)].states & kSelected) chosen.push_back(k);
    std::int32_t i = 0;
    if (g_variant_is_of_type(params, G_VARIANT_TYPE("(i)"))) g_variant_get(params, "(i)", &i);
    if (m == "GetSelectedChild") {
      if (i < 0 || std::size_t(i) >= chosen.size())
        return g_variant_new("((so))", g_dbus_connection_get_unique_name(bus_), kNullPath);
      return g_variant_new("(@(so))", reference(win.objects[std::size_t(chosen[std::size_t(i)])].id));
    }
    if (m == "IsChildSelected")
      return g_variant_new("(b)", i >= 0 && std::size_t(i) < kids.size() &&
                                      (win.objects[std::size_t(kids[std::size_t(i)])].states & kSelected));
    if (m == "SelectChild") {
      if (i < 0 || std::size_t(i) >= kids.size()) return g_variant_new("(b)", FALSE);
      const Object& child = win.objects[std::size_t(kids[std::size_t(i)])];
      if (child.actions.empty() || !(child.states & kEnabled)) return g_variant_new("(b)", FALSE);
      request(make_request(Request::Kind::Action, child.id));
      return g_variant_new("(b)", TRUE);
    }
    // One is always chosen: nothing is deselected.
    return g_variant_new("(b)", FALSE);
  }


  // Boundaries: characters, words, and the field's one line.
  GVariant* text_method(std::uint64_t id, const TextState& t, const std::string& m, GVariant* params) {
    const std::u32string s = to_u32(t.text);
    const auto n = std::int32_t(s.size());
    auto clamp = [n](std::int32_t v) { return std::clamp(v < 0 ? n : v, 0, n); };
    if (m == "GetText") {
      std::int32_t a = 0, b = 0;
      g_variant_get(params, "(ii)", &a, &b);
      a = std::clamp(a, 0, n);
      b = b < 0 ? n : std::clamp(b, a, n);
      return g_variant_new("(s)", to_utf8(std::u32string_view(s).substr(std::size_t(a), std::size_t(b - a))).c_str());
    }
    if (m == "GetCharacterAtOffset") {
      std::int32_t a = 0;
      g_variant_get(params, "(i)", &a);
      return g_variant_new("(i)", a >= 0 && a < n ? std::int32_t(s[std::size_t(a)]) : 0);
    }
    if (m == "GetStringAtOffset" || m == "GetTextAtOffset" || m == "GetTextBeforeOffset" ||
        m == "GetTextAfterOffset") {
      std::int32_t a = 0;
      std::uint32_t kind = 0;
      g_variant_get(params, "(iu)", &a, &kind);
      a = std::clamp(a, 0, n);
      // Granularity of GetStringAtOffset: 0 character, 1 word, 2 sentence,
      // 3 line, 4 paragraph; the older boundary types: 0 character, 1-2
      // word, 3-4 sentence, 5-6 line.
      int unit = 0;
      if (m == "GetStringAtOffset") unit = kind == 0 ? 0 : kind == 1 ? 1 : 2;
      else unit = kind == 0 ? 0 : kind <= 2 ? 1 : 2;
      std::int32_t from = a, to = a;
      if (unit == 0) to = std::min(a + 1, n);
      else if (unit == 2) from = 0, to = n;
      else {
        auto space = [&](std::int32_t i) { return g_unichar_isspace(gunichar(s[std::size_t(i)])); };
        while (from > 0 && !space(from - 1)) --from;
        while (to < n && !space(to)) ++to;
        while (to < n && space(to)) ++to;
      }
      if (m == "GetTextBeforeOffset") to = from, from = unit == 0 ? std::max(0, from - 1) : 0;
      if (m == "GetTextAfterOffset") from = to, to = unit == 0 ? std::min(n, to + 1) : n;
      return g_variant_new("(sii)",
                           to_utf8(std::u32string_view(s).substr(std::size_t(from), std::size_t(to - from))).c_str(),
                           from, to);
    }
    if (m == "SetCaretOffset") {
      std::int32_t a = 0;
      g_variant_get(params, "(i)", &a);
      Request rq = make_request(Request::Kind::SetCaret, id);
      rq.start = rq.end = clamp(a);
      request(std::move(rq));
      return g_variant_new("(b)", TRUE);
    }
    const bool any_selection = t.selection_start != t.selection_end;
    if (m == "GetNSelections") return g_variant_new("(i)", any_selection ? 1 : 0);
    if (m == "GetSelection") {
      if (!any_selection) return g_variant_new("(ii)", t.caret, t.caret);
      return g_variant_new("(ii)", std::min(t.selection_start, t.selection_end),
                           std::max(t.selection_start, t.selection_end));
    }
    if (m == "AddSelection" || m == "SetSelection") {
      std::int32_t a = 0, b = 0, which = 0;
      if (m == "AddSelection") g_variant_get(params, "(ii)", &a, &b);
      else g_variant_get(params, "(iii)", &which, &a, &b);
      if (which != 0) return g_variant_new("(b)", FALSE);
      Request rq = make_request(Request::Kind::SetSelection, id);
      rq.start = clamp(a);
      rq.end = clamp(b);
      request(std::move(rq));
      return g_variant_new("(b)", TRUE);
    }
    if (m == "RemoveSelection") {
      Request rq = make_request(Request::Kind::SetCaret, id);
      rq.start = rq.end = t.caret;
      request(std::move(rq));
      return g_variant_new("(b)", TRUE);
    }
    if (m == "GetAttributeValue") return g_variant_new("(s)", "");
    if (m == "GetAttributes" || m == "GetAttributeRun") return g_variant_new("(a{ss}ii)", nullptr, 0, n);
    if (m == "GetDefaultAttributes" || m == "GetDefaultAttributeSet") return g_variant_new("(a{ss})", nullptr);
    if (m == "GetCharacterExtents" || m == "GetRangeExtents" || m == "GetOffsetAtPoint") {
      Ref r;
      if (!current_->find(id, &r)) return nullptr;
      // Screen coordinates less the window's or the parent's corner.
      const Bounds whole = current_->at(r).extents;
      std::uint32_t coords = 0;
      if (m == "GetCharacterExtents") {
        std::int32_t a = 0;
        g_variant_get(params, "(iu)", &a, &coords);
        const Bounds corner = corner_of(r, coords);
        if (a < 0 || a >= n) return g_variant_new("(iiii)", 0, 0, 0, 0);
        const Bounds e = character_span(t, whole, a, a + 1);
        return g_variant_new("(iiii)", e.x - corner.x, e.y - corner.y, e.width, e.height);
      }
      if (m == "GetRangeExtents") {
        std::int32_t a = 0, b = 0;
        g_variant_get(params, "(iiu)", &a, &b, &coords);
        const Bounds corner = corner_of(r, coords);
        a = clamp(a);
        b = clamp(b);
        const Bounds e = character_span(t, whole, std::min(a, b), std::max(a, b));
        return g_variant_new("(iiii)", e.x - corner.x, e.y - corner.y, e.width, e.height);
      }
      std::int32_t x = 0, y = 0;
      g_variant_get(params, "(iiu)", &x, &y, &coords);
      const Bounds corner = corner_of(r, coords);
      return g_variant_new("(i)", offset_at(t, whole, x + corner.x, y + corner.y));
    }
    return nullptr;
  }

  // The corner coordinates of `coords` are measured from: 0 the screen,
  // 1 the window, 2 the parent.
  Bounds corner_of(Ref r, std::uint32_t coords) const {
    Bounds e = extents_in(r, coords);
    const Bounds s = current_->at(r).extents;
    return {s.x - e.x, s.y - e.y, 0, 0};
  }

  // The characters [a, b) on the screen: the box around theirs (an empty
  // range, an empty box where it starts); without their places, the
  // field's rectangle stands in.
  static Bounds character_span(const TextState& t, const Bounds& whole, std::int32_t a, std::int32_t b) {
    if (t.characters.empty()) return whole;
    const auto n = std::int32_t(t.characters.size());
    a = std::clamp(a, 0, n);
    b = std::clamp(b, a, n);
    if (a == b) {
      const Bounds& c = t.characters[std::size_t(std::min(a, n - 1))];
      const std::int32_t x = a < n ? c.x : c.x + c.width;
      return {x, c.y, 0, c.height};
    }
    std::int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (std::int32_t i = a; i < b; ++i) {
      const Bounds& c = t.characters[std::size_t(i)];
      x0 = std::min(x0, c.x);
      y0 = std::min(y0, c.y);
      x1 = std::max(x1, c.x + c.width);
      y1 = std::max(y1, c.y + c.height);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }

  // The character under a screen point, -1 when none is (or the field
  // does not say where they lie).
  static std::int32_t offset_at(const TextState& t, const Bounds& whole, std::int32_t x, std::int32_t y) {
    const bool inside = x >= whole.x && x < whole.x + whole.width && y >= whole.y && y < whole.y + whole.height;
    if (!inside) return -1;
    for (std::size_t i = 0; i < t.characters.size(); ++i) {
      const Bounds& c = t.characters[i];
      if (x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height) return std::int32_t(i);
    }
    return -1;
  }

  static GVariant* get_property(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* iface,
                                const gchar* prop, GError** error, gpointer data) {
    auto* self = static_cast<BusPublisher*>(data);
    const char* node = std::strrchr(path, '/');
    const auto id = path_id(node ? node + 1 : nullptr);
    // Reading a property is asking too (libatspi reads Name first), but
    // the registry's bookkeeping is not.
    if (std::string_view(iface) != "org.a11y.atspi.Application") self->note_asked(sender);
    GVariant* v = id ? self->property(*id, iface, prop) : nullptr;
    if (!v) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
    return v;
  }

  GVariant* property(std::uint64_t id, std::string_view iface, std::string_view p) {
    if (id == 0) {
      if (iface == "org.a11y.atspi.Application") {
        if (p == "ToolkitName") return g_variant_new_string(options_.application.c_str());
        if (p == "Version") return g_variant_new_string(options_.version.c_str());
        if (p == "AtspiVersion") return g_variant_new_string("2.1");
        if (p == "Id") return g_variant_new_int32(app_id_);
        return nullptr;
      }
      if (p == "Name") return g_variant_new_string(options_.application.c_str());
      if (p == "Description" || p == "Locale" || p == "AccessibleId" || p == "HelpText") return g_variant_new_string("");
      if (p == "Parent") return g_variant_new("(so)", desktop_name_.c_str(), desktop_path_.c_str());
      if (p == "ChildCount") return g_variant_new_int32(window_count());
      return nullptr;
    }
    if (notice_id(id)) return notice_property(id, iface, p);
    Ref r;
    const Object* o = current_ ? current_->find(id, &r) : nullptr;
    if (!o) {
      note_gone(id);
      return gone_property(iface, p);
    }
    if (iface == "org.a11y.atspi.Accessible") {
      if (p == "Name") return g_variant_new_string(o->name.c_str());
      if (p == "Description" || p == "HelpText") return g_variant_new_string(o->description.c_str());
      if (p == "Locale") return g_variant_new_string("");
      if (p == "AccessibleId") return g_variant_new_string(std::to_string(o->id).c_str());
      if (p == "ChildCount") return g_variant_new_int32(std::int32_t(current_->kids(r).size()) + (hosts_notice(id) ? 1 : 0));
      if (p == "Parent") {
        if (o->parent < 0) return reference(0);
        return reference(current_->tree->windows[std::size_t(r.window)].objects[std::size_t(o->parent)].id);
      }
      return nullptr;
    }
    if (iface == "org.a11y.atspi.Action" && p == "NActions") return g_variant_new_int32(std::int32_t(o->actions.size()));
    if (iface == "org.a11y.atspi.Value" && o->value) {
      if (p == "MinimumValue") return g_variant_new_double(o->value->minimum);
      if (p == "MaximumValue") return g_variant_new_double(o->value->maximum);
      if (p == "MinimumIncrement") return g_variant_new_double(o->value->step);
      if (p == "CurrentValue") return g_variant_new_double(o->value->current);
      if (p == "Text") return g_variant_new_string(o->value->text.c_str());
    }
    if (iface == "org.a11y.atspi.Text" && o->text) {
      if (p == "CharacterCount") return g_variant_new_int32(std::int32_t(to_u32(o->text->text).size()));
      if (p == "CaretOffset") return g_variant_new_int32(o->text->caret);
    }
    if (iface == "org.a11y.atspi.Selection" && o->selection_container && p == "NSelectedChildren") {
      std::int32_t count = 0;
      for (std::int32_t k : current_->kids(r))
        if (current_->tree->windows[std::size_t(r.window)].objects[std::size_t(k)].states & kSelected) ++count;
      return g_variant_new_int32(count);
    }
    return nullptr;
  }

  static gboolean set_property(GDBusConnection*, const gchar*, const gchar* path, const gchar* iface,
                               const gchar* prop, GVariant* value, GError** error, gpointer data) {
    auto* self = static_cast<BusPublisher*>(data);
    const char* node = std::strrchr(path, '/');
    const auto id = path_id(node ? node + 1 : nullptr);
    if (id && *id == 0 && std::string_view(iface) == "org.a11y.atspi.Application" && std::string_view(prop) == "Id" &&
        g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
      self->app_id_ = g_variant_get_int32(value);
      return TRUE;
    }
    if (id && *id != 0 && std::string_view(iface) == "org.a11y.atspi.Value" &&
        std::string_view(prop) == "CurrentValue" && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
      const Object* o = self->current_ ? self->current_->find(*id) : nullptr;
      if (o && o->value && o->value->settable && (o->states & kEnabled)) {
        // The window keeps it within the range in force when it takes it:
        // the range published may be a frame old (a crop's X right after
        // its width changed).
        const double wanted = g_variant_get_double(value);
        if (!std::isfinite(wanted)) {
          g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "not a number");
          return FALSE;
        }
        Request rq = make_request(Request::Kind::SetValue, *id);
        rq.number = wanted;
        self->request(std::move(rq));
        return TRUE;
      }
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "not writable here");
    return FALSE;
  }

  PublisherOptions options_;
  Thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  // Used on the bus thread only.
  GDBusConnection* session_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint subtree_ = 0;
  guint cache_ = 0;
  guint status_watch_ = 0;
  std::vector<guint> listener_watches_;
  guint name_watch_ = 0;
  std::unordered_set<std::string> listener_set_;
  std::unordered_set<std::string> askers_;
  std::unordered_map<std::string, bool> other_process_;
  std::string reason_;
  std::string desktop_name_;
  std::string desktop_path_ = kNullPath;
  std::int32_t app_id_ = 0;
  bool status_on_ = false, status_reader_ = false;
  std::unique_ptr<Indexed> current_;
  std::uint64_t focused_ = 0;
  std::deque<std::pair<std::uint64_t, std::string>> notices_;  // the last announcements' objects and words
  std::uint64_t notice_ = 0;        // the newest
  std::uint64_t notice_serial_ = 0;
  std::uint64_t notice_host_ = 0;  // the frame it shows in; 0 for none
  bool notice_showing_ = false;
  guint notice_timer_ = 0;
  // Words told at most once a while (see `paced`): when each was last told,
  // and what was told of those whose newer words wait.
  static constexpr std::int64_t kQuietChangeUs = 1000000;
  std::unordered_map<std::uint64_t, std::int64_t> told_at_;
  std::unordered_map<std::uint64_t, Words> held_;
  guint held_timer_ = 0;
  std::int64_t held_due_us_ = 0;  // when the held changes' timer is due
  std::vector<Pending> pending_;
  bool pending_timer_ = false;
  // Shared with the window thread.
  std::atomic<bool> asked_{false};
  std::atomic<bool> key_error_logged_{false};
  std::atomic<bool> reader_late_{false};  // the last key's answer did not come in time
  static constexpr std::size_t kGoneKept = 4096;
  mutable std::unordered_set<std::uint64_t> answered_gone_;  // ids answered as gone (bus thread only)
  std::atomic<bool> enabled_{false};
  std::atomic<int> listeners_{0};
  std::mutex incoming_mutex_;
  std::function<std::shared_ptr<const Tree>()> incoming_;
  std::atomic<bool> take_scheduled_{false};
  static constexpr std::int64_t kTreeSpacingUs = 100000;
  static std::int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // When the bus thread last took a tree (steady clock, microseconds).
  std::atomic<std::int64_t> last_take_us_{INT64_MIN / 2};
};

}  // namespace

std::unique_ptr<Publisher> join_accessibility_bus(PublisherOptions options) {
  auto p = std::make_unique<BusPublisher>(std::move(options));
  if (!p->start()) return nullptr;
  return p;
}

}  // namespace palvoro::platform::accessibility
