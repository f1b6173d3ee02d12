// A desktop portal back end for the tests on the headless GNOME session:
// org.freedesktop.impl.portal.ScreenCast and RemoteDesktop, answering from
// the compositor's own org.gnome.Mutter.ScreenCast and RemoteDesktop
// services without a dialog. The real portal front end talks to it, so the
// program under test speaks the portal exactly as on a person's desktop.
//
// "The person's choice" is made here: the primary monitor for a monitor
// source, the window in front for a window source. Every time a choice is
// made rather than restored from a stored answer, a line "asked" is written
// to the file named by PALVORO_TEST_PORTAL_LOG (and "restored" otherwise),
// so that a test can tell how often the person would have been asked. A
// question whose answer is played after a while writes "waiting" as it is
// put.
//
// A test may change which pointer modes the desktop offers (as desktops
// differ in it) through org.palvoro.TestPortal.OfferCursorModes on the same
// object; the front end hears of it as of any change of the property.
// PlayNextStart("grant" or "cancel", delay) plays the person's answer to the
// next Start: after `delay` ms (the time a person takes over the dialog),
// granting or cancelling. CloseSessions stops every screen cast as the
// desktop's own screen-sharing indicator does: the compositor's sessions
// stop and each portal session says Closed.

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Answers portal calls by turning them into calls on the compositor's session objects.
// CreateSession records a Session under its object path, the Select calls fill in what was asked
// for, and Start opens the compositor's sessions, waits for a PipeWire node and replies with the
// stream. Notify calls look up the same record and are passed on with their arguments reshaped.
// Callbacks share the connection, the session map, the offered pointer modes and the one answer a
// test has queued. Calls for a session count on its CreateSession having come first, and input
// counts on Start having opened a remote desktop session.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.impl.portal.ScreenCast">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="SelectSources">
      <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/><arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
    <property name="AvailableSourceTypes" type="u" access="read"/>
    <property name="AvailableCursorModes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.impl.portal.RemoteDesktop">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="SelectDevices">
      <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/><arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="NotifyPointerMotion">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="d" direction="in"/><arg type="d" direction="in"/>
    </method>
    <method name="NotifyPointerMotionAbsolute">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="u" direction="in"/>
      <arg type="d" direction="in"/><arg type="d" direction="in"/>
    </method>
    <method name="NotifyPointerButton">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="in"/>
    </method>
    <method name="NotifyPointerAxisDiscrete">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="u" direction="in"/><arg type="i" direction="in"/>
    </method>
    <method name="NotifyKeyboardKeysym">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="in"/>
    </method>
    <method name="NotifyKeyboardKeycode">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="in"/>
    </method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.palvoro.TestPortal">
    <method name="OfferCursorModes">
      <arg type="u" name="modes" direction="in"/>
    </method>
    <method name="PlayNextStart">
      <arg type="s" name="answer" direction="in"/>
      <arg type="u" name="delay_ms" direction="in"/>
    </method>
    <method name="CloseSessions"/>
  </interface>
</node>)";

// The interface put on the bus at each portal session's own path. Its Close method lets the caller
// end the session, and the Closed signal tells the caller that this side ended it.
constexpr const char* kSessionIntrospection = R"(
<node>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// Set once at the start of main, before any object is registered, and used by every handler after
// that.
GDBusConnection* bus = nullptr;
// Parsed once in main and kept for the life of the process, because create_session registers its
// first interface again for each new session.
GDBusNodeInfo* session_info = nullptr;
// Portal values: 1 hidden, 2 embedded, 4 metadata.
std::uint32_t offered_cursor_modes = 7;

// What one portal session asked for and what the compositor gave for it. The Select calls write
// the wishes, Start adds the compositor's paths and the node, and the record is erased on Close or
// by CloseSessions.
struct Session {
  bool remote_desktop = false;
  bool wants_stream = false;
  // Before Start this is a bit set of the kinds the program accepts (1 monitor, 2 window).
  // start_recording then replaces it with the one kind chosen, which is what the reply and the
  // stored answer report.
  std::uint32_t source_types = 1;
  std::uint32_t cursor_mode = 1;  // portal values: 1 hidden, 2 embedded, 4 metadata
  // 0 asks for no stored answer. Any greater value makes a Start that has a stream hand back
  // restore data.
  std::uint32_t persist_mode = 0;
  std::uint32_t devices = 0;
  // Empty means the person has to be asked. A value takes the place of the choice in
  // start_recording and turns the log line from "asked" to "restored".
  std::optional<std::uint32_t> restored_type;  // from a stored answer
  // Object paths on the compositor: the remote desktop session, the screen cast session and its
  // stream. An empty rd_path or sc_path means there is no such session to stop or to send input
  // to.
  std::string rd_path, sc_path, stream_path;
  // The PipeWire node id, with 0 meaning that the compositor has not announced one yet.
  std::uint32_t node = 0;
  // The id under which the session object was registered. It is needed to take the object off the
  // bus, which has to happen before the record is erased, since the id is kept nowhere else.
  guint registration = 0;
};
// Keyed by the portal's session handle, which is also the object path. References into a std::map
// stay valid while other sessions come and go, but not once their own entry is erased.
std::map<std::string, Session> sessions;

// The person's next answer on the dialog, as a test plays it.
struct PlayedAnswer {
  // The defaults are a grant given at once, so a Start for which no test has queued anything
  // succeeds without delay.
  bool cancel = false;
  std::uint32_t delay_ms = 0;
};
// Holds one answer, not a queue: a second PlayNextStart before the next Start overwrites the
// first.
PlayedAnswer next_answer;

// Appends one line and closes the file again each time, so a test reading the log while this
// program runs finds the line there. Without a log path nothing is written.
void note(const char* what) {
  const char* path = std::getenv("PALVORO_TEST_PORTAL_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", what);
    std::fclose(f);
  }
}

// Blocks for up to 20 s. A floating args is consumed by the call, so a caller that wants to send
// the same value twice must hold its own reference. The result belongs to the caller; on failure
// it is null and err, when given, is set.
GVariant* mutter_call(const char* service, const std::string& path, const char* interface, const char* method,
                      GVariant* args, GError** err) {
  return g_dbus_connection_call_sync(bus, service, path.c_str(), interface, method, args, nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, err);
}

// A screen cast opened for a remote desktop session is started and stopped through that session,
// so its own Stop is called just when there is no remote desktop session. Errors are ignored, as
// the compositor may have ended the session already. Clearing the paths makes a second call do
// nothing and makes later Notify calls fail with "no such session".
void stop_session(Session& s) {
  if (!s.rd_path.empty()) {
    if (GVariant* r = mutter_call("org.gnome.Mutter.RemoteDesktop", s.rd_path, "org.gnome.Mutter.RemoteDesktop.Session",
                                  "Stop", nullptr, nullptr)) {
      g_variant_unref(r);
    }
  } else if (!s.sc_path.empty()) {
    if (GVariant* r = mutter_call("org.gnome.Mutter.ScreenCast", s.sc_path, "org.gnome.Mutter.ScreenCast.Session",
                                  "Stop", nullptr, nullptr)) {
      g_variant_unref(r);
    }
  }
  s.rd_path.clear();
  s.sc_path.clear();
}

// Close is answered even when the path is no longer in the map, so closing twice is no error for
// the caller.
void on_session_call(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method, GVariant*,
                     GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "Close") == 0) {
    auto it = sessions.find(path);
    if (it != sessions.end()) {
      // The compositor is stopped and the object unregistered while the record still exists, as
      // both need values held in it.
      stop_session(it->second);
      g_dbus_connection_unregister_object(bus, it->second.registration);
      sessions.erase(it);
    }
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The session interface has a single property, its version, so the name need not be looked at.
GVariant* on_session_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                              gpointer) {
  return g_variant_new_uint32(1);
}

// Runs from the main context while start_recording waits. data points at the node field of the
// waiting session, and writing it ends that wait.
void on_stream_added(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     gpointer data) {
  g_variant_get(parameters, "(u)", static_cast<std::uint32_t*>(data));
}

// Records the chosen source on the compositor's screen cast session and
// starts it (through the remote desktop session when there is one); waits
// for the stream's PipeWire node.
bool start_recording(Session& s, std::optional<std::uint32_t> restored_type, GError** err) {
  // The portal's modes are bits and the compositor's are consecutive numbers: 1 hidden becomes 0,
  // 2 embedded becomes 1, 4 metadata becomes 2. Anything else falls back to hidden.
  const std::uint32_t mutter_cursor = s.cursor_mode == 4 ? 2 : s.cursor_mode == 2 ? 1 : 0;
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&props, "{sv}", "cursor-mode", g_variant_new_uint32(mutter_cursor));
  // A stored answer wins. Otherwise a monitor is preferred whenever it is accepted: types 3 gives
  // 1, types 2 gives 2.
  const std::uint32_t type = restored_type.value_or((s.source_types & 1) ? 1 : 2);
  GVariant* r;
  if (type == 2) {
    // No window id: the compositor records the window in front. A window
    // the test has just shown may not have the focus yet: asked again for
    // up to 3 s.
    GVariant* asked = g_variant_ref_sink(g_variant_new("(a{sv})", &props));
    // The first try is followed by up to 30 more, 100 ms apart, which makes the 3 s. The reference
    // held in asked keeps the arguments alive from one try to the next; a floating value would be
    // gone after the first.
    for (int tries = 0;; ++tries) {
      r = mutter_call("org.gnome.Mutter.ScreenCast", s.sc_path, "org.gnome.Mutter.ScreenCast.Session",
                      "RecordWindow", asked, err);
      if (r || tries >= 30) break;
      // The error of a failed try has to be cleared before the next, since GLib does not allow
      // setting an error over one already set. The error of the last try is left for the caller.
      g_clear_error(err);
      g_usleep(100000);
    }
    g_variant_unref(asked);
  } else {
    r = mutter_call("org.gnome.Mutter.ScreenCast", s.sc_path, "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                    g_variant_new("(sa{sv})", "", &props), err);
  }
  if (!r) return false;
  const gchar* stream = nullptr;
  g_variant_get(r, "(&o)", &stream);
  // The path is copied here because stream points into r, which is released on the next line.
  s.stream_path = stream;
  g_variant_unref(r);
  // From here on the field holds the chosen kind alone: a program that accepted 3 and was given a
  // monitor now has 1. stream_list and the restore data read it after this.
  s.source_types = type;
  s.node = 0;
  // Subscribed before Start is called, because the compositor may announce the node as soon as the
  // session runs and a signal sent before the subscription would be lost. The path of the stream
  // limits it to this session's own.
  const guint sub = g_dbus_connection_signal_subscribe(bus, nullptr, "org.gnome.Mutter.ScreenCast.Stream",
                                                       "PipeWireStreamAdded", s.stream_path.c_str(), nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, on_stream_added, &s.node, nullptr);
  // With a remote desktop session the recording starts as part of it, so input and picture begin
  // together and answer_start need not start it again.
  if (!s.rd_path.empty()) {
    r = mutter_call("org.gnome.Mutter.RemoteDesktop", s.rd_path, "org.gnome.Mutter.RemoteDesktop.Session", "Start",
                    nullptr, err);
  } else {
    r = mutter_call("org.gnome.Mutter.ScreenCast", s.sc_path, "org.gnome.Mutter.ScreenCast.Session", "Start", nullptr,
                    err);
  }
  if (!r) {
    g_dbus_connection_signal_unsubscribe(bus, sub);
    return false;
  }
  g_variant_unref(r);
  // The signal is delivered through the default main context, so that context has to be run here
  // for the node to arrive at all. Other calls on the bus are dispatched during this wait too.
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (s.node == 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  // Unsubscribed on success and on timeout alike, since the subscription holds a pointer into the
  // session.
  g_dbus_connection_signal_unsubscribe(bus, sub);
  if (s.node == 0) {
    g_set_error(err, G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "the compositor gave no PipeWire stream");
    return false;
  }
  return true;
}

// Builds the "streams" value, a list with one entry of node id and properties. Position and size
// come from the stream's Parameters property; when that cannot be read, or lacks one of them, the
// entry goes out without it and the start still succeeds. The result is floating and is taken over
// by the builder it is added to.
GVariant* stream_list(const Session& s) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
  GVariant* params = mutter_call("org.gnome.Mutter.ScreenCast", s.stream_path, "org.freedesktop.DBus.Properties",
                                 "Get", g_variant_new("(ss)", "org.gnome.Mutter.ScreenCast.Stream", "Parameters"),
                                 nullptr);
  if (params) {
    GVariant* inner = nullptr;
    g_variant_get(params, "(v)", &inner);
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    if (g_variant_lookup(inner, "position", "(ii)", &x, &y)) {
      g_variant_builder_add(&props, "{sv}", "position", g_variant_new("(ii)", x, y));
    }
    if (g_variant_lookup(inner, "size", "(ii)", &w, &h)) {
      g_variant_builder_add(&props, "{sv}", "size", g_variant_new("(ii)", w, h));
    }
    g_variant_unref(inner);
    g_variant_unref(params);
  }
  g_variant_builder_add(&props, "{sv}", "source_type", g_variant_new_uint32(s.source_types));
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(ua{sv})"));
  g_variant_builder_add(&list, "(ua{sv})", s.node, &props);
  return g_variant_builder_end(&list);
}

// Completes a call in the shape the portal's methods share, a response code and a dictionary: 0
// for success, 1 for cancelled by the person, 2 for ended some other way. The builder is used up
// by this and must not be touched afterwards.
void reply(GDBusMethodInvocation* invocation, std::uint32_t code, GVariantBuilder* results) {
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(ua{sv})", code, results));
}

void reply_empty(GDBusMethodInvocation* invocation, std::uint32_t code) {
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  reply(invocation, code, &results);
}

// Opens nothing on the compositor yet; that waits for Start, when it is known whether a stream is
// wanted. The session is recorded once its object is on the bus, so every record carries a valid
// registration. If registering fails the caller gets the D-Bus error and no record is left.
void create_session(const char* session_handle, bool remote_desktop, GDBusMethodInvocation* invocation) {
  Session s;
  s.remote_desktop = remote_desktop;
  GError* err = nullptr;
  s.registration = g_dbus_connection_register_object(bus, session_handle, session_info->interfaces[0],
                                                     new GDBusInterfaceVTable{on_session_call, on_session_property,
                                                                              nullptr, {}},
                                                     nullptr, nullptr, &err);
  if (!s.registration) {
    g_dbus_method_invocation_take_error(invocation, err);
    return;
  }
  sessions[session_handle] = s;
  reply_empty(invocation, 0);
}

// Opens the compositor's sessions without starting them. The remote desktop session comes first,
// because its SessionId has to go into the properties that create the screen cast and tie the two
// together. On failure the paths already obtained stay in s, so that the caller can stop what was
// opened.
bool begin_mutter_sessions(Session& s, GError** err) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
  if (s.remote_desktop) {
    GVariant* r = mutter_call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                              "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, err);
    if (!r) return false;
    const gchar* path = nullptr;
    g_variant_get(r, "(&o)", &path);
    s.rd_path = path;
    g_variant_unref(r);
    r = mutter_call("org.gnome.Mutter.RemoteDesktop", s.rd_path, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", "org.gnome.Mutter.RemoteDesktop.Session", "SessionId"), err);
    if (!r) return false;
    GVariant* id = nullptr;
    g_variant_get(r, "(v)", &id);
    g_variant_builder_add(&props, "{sv}", "remote-desktop-session-id", id);
    g_variant_unref(r);
    // A session for input alone needs no screen cast. The builder is cleared because no
    // g_variant_new will consume it on this way out.
    if (!s.wants_stream) {
      g_variant_builder_clear(&props);
      return true;
    }
  }
  // For a plain screen cast the properties are empty here; for a remote desktop session they carry
  // its id.
  GVariant* r = mutter_call("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast",
                            "CreateSession", g_variant_new("(a{sv})", &props), err);
  if (!r) return false;
  const gchar* path = nullptr;
  g_variant_get(r, "(&o)", &path);
  s.sc_path = path;
  g_variant_unref(r);
  return true;
}

// Offers other pointer modes from now on and tells the front end.
void offer_cursor_modes(GVariant* parameters, GDBusMethodInvocation* invocation) {
  // Stored before the signal goes out, so that a front end reading the property in response gets
  // the new value from on_property.
  g_variant_get(parameters, "(u)", &offered_cursor_modes);
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&changed, "{sv}", "AvailableCursorModes", g_variant_new_uint32(offered_cursor_modes));
  GVariantBuilder gone;
  g_variant_builder_init(&gone, G_VARIANT_TYPE_STRING_ARRAY);
  g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties",
                                "PropertiesChanged",
                                g_variant_new("(sa{sv}as)", "org.freedesktop.impl.portal.ScreenCast", &changed, &gone),
                                nullptr);
  // Sends the change out before the test gets its reply, so the test can go on knowing that the
  // signal has left this process.
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Declared ahead because on_call answers a Start through it, at once or from a timer.
void answer_start(const gchar* session_handle, bool rd, bool cancel, GDBusMethodInvocation* invocation);

// Ends every screen cast as the desktop's sharing indicator does.
void close_sessions(GDBusMethodInvocation* invocation) {
  // The paths are gathered first, since erasing a session while walking the map would invalidate
  // the iterator in use. Sessions that asked for input alone are left running.
  std::vector<std::string> closing;
  for (auto& [path, s] : sessions)
    if (s.wants_stream) closing.push_back(path);
  for (const std::string& path : closing) {
    Session& s = sessions[path];
    stop_session(s);
    // Closed is emitted while the session object is still registered; the object and the record go
    // after it.
    g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), "org.freedesktop.impl.portal.Session", "Closed", nullptr,
                                  nullptr);
    g_dbus_connection_unregister_object(bus, s.registration);
    sessions.erase(path);
  }
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Handles the methods of all three interfaces on the portal object. It sorts them by interface
// first, then takes input, then session methods; both portal interfaces have a CreateSession and a
// Start, so rd tells which one was meant.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(interface, "org.palvoro.TestPortal") == 0) {
    if (g_strcmp0(method, "PlayNextStart") == 0) {
      const gchar* how = nullptr;
      g_variant_get(parameters, "(&su)", &how, &next_answer.delay_ms);
      // Any word other than "cancel" counts as a grant.
      next_answer.cancel = g_strcmp0(how, "cancel") == 0;
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (g_strcmp0(method, "CloseSessions") == 0) {
      close_sessions(invocation);
    } else {
      offer_cursor_modes(parameters, invocation);
    }
    return;
  }
  const bool rd = g_strcmp0(interface, "org.freedesktop.impl.portal.RemoteDesktop") == 0;
  if (g_str_has_prefix(method, "Notify")) {
    const gchar* session_handle = nullptr;
    g_variant_get_child(parameters, 0, "&o", &session_handle);
    auto it = sessions.find(session_handle);
    // An empty rd_path covers a session that has not been started, one that was stopped, and one
    // made for a screen cast alone. None of them has anywhere to send input.
    if (it == sessions.end() || it->second.rd_path.empty()) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "no such session");
      return;
    }
    Session& s = it->second;
    GVariant* args = nullptr;
    // The compositor's methods carry the same names as the portal's, except for relative motion,
    // which is renamed below.
    const char* target = method;
    if (g_strcmp0(method, "NotifyPointerMotionAbsolute") == 0) {
      std::uint32_t stream;
      double x, y;
      g_variant_get(parameters, "(&o@a{sv}udd)", nullptr, nullptr, &stream, &x, &y);
      // The compositor wants the stream's object path where the portal gives a node id. A session
      // records a single stream, so its own path is used.
      args = g_variant_new("(sdd)", s.stream_path.c_str(), x, y);
    } else if (g_strcmp0(method, "NotifyPointerMotion") == 0) {
      double dx, dy;
      g_variant_get(parameters, "(&o@a{sv}dd)", nullptr, nullptr, &dx, &dy);
      args = g_variant_new("(dd)", dx, dy);
      target = "NotifyPointerMotionRelative";
    } else if (g_strcmp0(method, "NotifyPointerButton") == 0) {
      std::int32_t button;
      std::uint32_t state;
      g_variant_get(parameters, "(&o@a{sv}iu)", nullptr, nullptr, &button, &state);
      // The portal sends a state number, 1 pressed and 0 released, and the compositor takes a
      // boolean. The keys below are converted in the same way.
      args = g_variant_new("(ib)", button, state != 0);
    } else if (g_strcmp0(method, "NotifyPointerAxisDiscrete") == 0) {
      std::uint32_t axis;
      std::int32_t steps;
      g_variant_get(parameters, "(&o@a{sv}ui)", nullptr, nullptr, &axis, &steps);
      args = g_variant_new("(ui)", axis, steps);
    } else {
      // Keysyms and keycodes share this branch because their arguments have the same shape. The
      // portal's signed number is sent on as the unsigned one the compositor expects.
      std::int32_t key;
      std::uint32_t state;
      g_variant_get(parameters, "(&o@a{sv}iu)", nullptr, nullptr, &key, &state);
      args = g_variant_new("(ub)", static_cast<std::uint32_t>(key), state != 0);
    }
    GError* err = nullptr;
    GVariant* r = mutter_call("org.gnome.Mutter.RemoteDesktop", s.rd_path, "org.gnome.Mutter.RemoteDesktop.Session",
                              target, args, &err);
    // The compositor's own error is passed back, so the caller sees why its input was refused. The
    // invocation takes over err, which is why it is not freed here.
    if (!r) {
      g_dbus_method_invocation_take_error(invocation, err);
      return;
    }
    g_variant_unref(r);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }

  const gchar* handle = nullptr;
  const gchar* session_handle = nullptr;
  const gchar* app_id = nullptr;
  // The strings read with "&" are borrowed from parameters and are not to be freed.
  g_variant_get_child(parameters, 0, "&o", &handle);
  g_variant_get_child(parameters, 1, "&o", &session_handle);
  g_variant_get_child(parameters, 2, "&s", &app_id);
  if (g_strcmp0(method, "CreateSession") == 0) {
    create_session(session_handle, rd, invocation);
    return;
  }
  auto it = sessions.find(session_handle);
  if (it == sessions.end()) {
    // A Select or Start for a path that is not in the map, because it was closed or not created
    // here, is answered with code 2, not with a D-Bus error.
    reply_empty(invocation, 2);
    return;
  }
  Session& s = it->second;
  // Start has the parent window before its options, which moves them from index 3 to 4. The child
  // is a new reference, so each branch below releases it.
  GVariant* options = g_variant_get_child_value(parameters, g_strcmp0(method, "Start") == 0 ? 4 : 3);
  if (g_strcmp0(method, "SelectSources") == 0) {
    s.wants_stream = true;
    // A lookup leaves its target alone when the key is missing, so the defaults in Session apply
    // to whatever the program did not ask for.
    g_variant_lookup(options, "types", "u", &s.source_types);
    g_variant_lookup(options, "cursor_mode", "u", &s.cursor_mode);
    g_variant_lookup(options, "persist_mode", "u", &s.persist_mode);
    // The front end hands over what it stored for the restore token here.
    GVariant* restore = g_variant_lookup_value(options, "restore_data", G_VARIANT_TYPE("(suv)"));
    if (restore) {
      const gchar* vendor = nullptr;
      std::uint32_t version = 0;
      GVariant* data = nullptr;
      g_variant_get(restore, "(&suv)", &vendor, &version, &data);
      // Data is accepted just when it has the vendor name and the type that answer_start writes.
      // Anything else leaves restored_type as it was, and the person counts as asked. A stored 2,
      // for example, makes the next Start record a window again.
      if (g_strcmp0(vendor, "palvoro-test") == 0 && g_variant_is_of_type(data, G_VARIANT_TYPE_UINT32)) {
        s.restored_type = g_variant_get_uint32(data);
      }
      g_variant_unref(data);
      g_variant_unref(restore);
    }
    g_variant_unref(options);
    reply_empty(invocation, 0);
    return;
  }
  if (g_strcmp0(method, "SelectDevices") == 0) {
    // Set before the lookup, so that a program naming no types is given keyboard (1) and pointer
    // (2) together.
    s.devices = 3;
    g_variant_lookup(options, "types", "u", &s.devices);
    g_variant_lookup(options, "persist_mode", "u", &s.persist_mode);
    g_variant_unref(options);
    reply_empty(invocation, 0);
    return;
  }
  // Start: restored from the stored answer, or chosen as a person would,
  // perhaps after a while.
  g_variant_unref(options);
  // Taking the answer resets it to the default, so a queued cancel or delay applies to this one
  // Start and the one after it is granted at once.
  const PlayedAnswer answer = std::exchange(next_answer, PlayedAnswer{});
  if (answer.delay_ms == 0) {
    answer_start(session_handle, rd, answer.cancel, invocation);
    return;
  }
  note("waiting");
  // Carries the session's path, not a reference to it: the session may be closed before the timer
  // fires, and answer_start looks it up again. The invocation stays unanswered until then, so the
  // caller waits as it would for a person.
  struct Later {
    std::string session;
    bool rd;
    bool cancel;
    GDBusMethodInvocation* invocation;
  };
  // The timer leaves the main loop free, so a Close or CloseSessions is still handled during the
  // delay. The callback runs once, and the destroy function then deletes the Later.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, answer.delay_ms,
      [](gpointer data) -> gboolean {
        auto* later = static_cast<Later*>(data);
        answer_start(later->session.c_str(), later->rd, later->cancel, later->invocation);
        return G_SOURCE_REMOVE;
      },
      new Later{session_handle, rd, answer.cancel, invocation}, [](gpointer data) { delete static_cast<Later*>(data); });
}

// Gives the final reply to a Start, reached directly or from the timer. It logs how the choice
// came about, opens and starts the compositor's sessions, and then describes what was granted.
void answer_start(const gchar* session_handle, bool rd, bool cancel, GDBusMethodInvocation* invocation) {
  auto it = sessions.find(session_handle);
  if (it == sessions.end() || cancel) {
    // The session went meanwhile (the program gave up), or the person
    // pressed Cancel.
    if (cancel) note("cancelled");
    // A session that is gone gives 2 even when the played answer was a cancel; 1 is kept for a
    // cancel on a live session.
    reply_empty(invocation, it == sessions.end() ? 2 : 1);
    return;
  }
  Session& s = it->second;
  const std::optional<std::uint32_t> restored_type = s.restored_type;
  // Logged before the compositor is asked for anything, so a start that fails afterwards still
  // counts as a question put to the person.
  note(restored_type ? "restored" : "asked");
  GError* err = nullptr;
  // The order matters: start_recording needs the paths that begin_mutter_sessions stores, and is
  // skipped when that fails or when no stream was asked for.
  if (!begin_mutter_sessions(s, &err) || (s.wants_stream && !start_recording(s, restored_type, &err))) {
    std::fprintf(stderr, "test portal: %s\n", err ? err->message : "failed");
    g_clear_error(&err);
    // Either step may have failed halfway, so whatever was opened is stopped. The portal session
    // itself stays in the map until it is closed.
    stop_session(s);
    reply_empty(invocation, 2);
    return;
  }
  // With a stream, start_recording has already started the remote desktop session. Without one
  // nobody has, and input would have no running session to go to.
  if (!s.wants_stream && !s.rd_path.empty()) {
    GVariant* r = mutter_call("org.gnome.Mutter.RemoteDesktop", s.rd_path, "org.gnome.Mutter.RemoteDesktop.Session",
                              "Start", nullptr, &err);
    if (!r) {
      std::fprintf(stderr, "test portal: %s\n", err ? err->message : "failed");
      g_clear_error(&err);
      reply_empty(invocation, 2);
      return;
    }
    g_variant_unref(r);
  }
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  if (s.wants_stream) g_variant_builder_add(&results, "{sv}", "streams", stream_list(s));
  if (rd) g_variant_builder_add(&results, "{sv}", "devices", g_variant_new_uint32(s.devices ? s.devices : 3));
  // The stored answer is the kind of source, so there is one to give just when a stream was
  // chosen. A window session returns 2, which SelectSources reads back as restored_type when the
  // front end presents it again.
  if (s.persist_mode > 0 && s.wants_stream) {
    // The portal's modes end at 2, so a greater value is lowered to that.
    g_variant_builder_add(&results, "{sv}", "persist_mode", g_variant_new_uint32(s.persist_mode > 2 ? 2 : s.persist_mode));
    g_variant_builder_add(&results, "{sv}", "restore_data",
                          g_variant_new("(suv)", "palvoro-test", 1u, g_variant_new_uint32(s.source_types)));
  }
  reply(invocation, 0, &results);
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name, GError**,
                      gpointer) {
  const bool rd = g_strcmp0(interface, "org.freedesktop.impl.portal.RemoteDesktop") == 0;
  // The interface versions offered to the front end: 2 for RemoteDesktop and 4 for ScreenCast.
  if (g_strcmp0(name, "version") == 0) return g_variant_new_uint32(rd ? 2 : 4);
  // 1 monitor plus 2 window, the two kinds start_recording can record.
  if (g_strcmp0(name, "AvailableSourceTypes") == 0) return g_variant_new_uint32(3);
  // Read afresh for each request, so it follows OfferCursorModes.
  if (g_strcmp0(name, "AvailableCursorModes") == 0) return g_variant_new_uint32(offered_cursor_modes);
  if (g_strcmp0(name, "AvailableDeviceTypes") == 0) return g_variant_new_uint32(3);
  return nullptr;
}

}  // namespace

int main() {
  GError* err = nullptr;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    std::fprintf(stderr, "test portal: no session bus: %s\n", err->message);
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, &err);
  session_info = g_dbus_node_info_new_for_xml(kSessionIntrospection, &err);
  if (!info || !session_info) {
    std::fprintf(stderr, "test portal: %s\n", err->message);
    return 1;
  }
  static const GDBusInterfaceVTable vtable{on_call, on_property, nullptr, {}};
  // All the interfaces go on one object path and share the same two handlers, which tell them
  // apart by the interface name they are given.
  for (int i = 0; info->interfaces[i]; ++i) {
    if (!g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", info->interfaces[i], &vtable,
                                           nullptr, nullptr, &err)) {
      std::fprintf(stderr, "test portal: %s\n", err->message);
      return 1;
    }
  }
  // The name is requested after the objects are in place, so that a front end calling as soon as
  // the name appears finds them there.
  GVariant* r = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.impl.portal.desktop.palvorotest", 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
  if (!r) {
    std::fprintf(stderr, "test portal: %s\n", err->message);
    return 1;
  }
  g_variant_unref(r);
  // Calls, timers and signals are dispatched from this loop on the main thread, which is why the
  // shared state needs no lock. Nothing here quits the loop, so the program runs until it is
  // stopped.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
