// The tray icon as a StatusNotifierItem over GDBus; the XEmbed fallback is
// in x11_tray_embed.cpp. See platform/src/tray/tray_icon.h.

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "base/src/log.h"
#include "platform/src/host/bus.h"
#include "platform/src/linux/x11_tray_embed.h"
#include "platform/src/tray/tray_icon.h"

namespace palvoro::platform::tray {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Everything but `host` is touched on the D-Bus thread only.
struct Sni {
  Callbacks callbacks;
  Icon icon;
  std::string tooltip;
  std::string label;
  GDBusConnection* session = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint object_id = 0;
  guint owner_id = 0;
  guint watch_id = 0;
  std::string bus_name;
  std::atomic<Host> host{Host::None};
  bool started = false;
};

Sni& sni() {
  static Sni* s = new Sni();
  return *s;
}

void deliver(std::function<void()> work) {
  if (sni().callbacks.deliver) sni().callbacks.deliver(std::move(work));
}

// No watcher: dock in the X tray instead (UI thread).
void fall_back_to_embed() {
  sni().host.store(Host::None);
  deliver([] {
    if (sni().host.load() == Host::StatusNotifier) return;
    if (embed::start(sni().callbacks)) sni().host.store(Host::Embedded);
  });
}

// Every size of the icon: the host picks the one for its slot.
GVariant* pixmaps(const Icon& icon) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  for (const Picture& p : icon) {
    if (p.size == 0 || p.rgba.size() != std::size_t(p.size) * p.size * 4) continue;
    // ARGB32 in network byte order.
    std::vector<std::uint8_t> argb(p.rgba.size());
    for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
      argb[i] = p.rgba[i + 3];
      argb[i + 1] = p.rgba[i];
      argb[i + 2] = p.rgba[i + 1];
      argb[i + 3] = p.rgba[i + 2];
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", gint32(p.size), gint32(p.size), bytes);
  }
  return g_variant_builder_end(&list);
}

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
               GDBusMethodInvocation* invocation, gpointer) {
  const std::string m = method;
  if (m == "Activate" || m == "ContextMenu") {
    gint32 x = 0, y = 0;
    g_variant_get(params, "(ii)", &x, &y);
    const bool menu = m == "ContextMenu";
    deliver([menu, x, y] {
      const Callbacks& cb = sni().callbacks;
      if (menu && cb.context_menu) cb.context_menu(x, y);
      if (!menu && cb.activate) cb.activate(x, y);
    });
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                          GError** error, gpointer) {
  const std::string p = property;
  Sni& s = sni();
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  if (p == "Id") return g_variant_new_string("palvoro");
  if (p == "Title") return g_variant_new_string("Palvoro");
  if (p == "Status") return g_variant_new_string("Active");
  if (p == "WindowId") return g_variant_new_int32(0);
  if (p == "IconName") return g_variant_new_string("");
  if (p == "IconPixmap") return pixmaps(s.icon);
  if (p == "ToolTip") {
    GVariantBuilder empty;
    g_variant_builder_init(&empty, G_VARIANT_TYPE("a(iiay)"));
    return g_variant_new("(sa(iiay)ss)", "", &empty, s.tooltip.c_str(), "");
  }
  if (p == "XAyatanaLabel") return g_variant_new_string(s.label.c_str());
  // The widest label the timer shows, so that the host keeps its room.
  if (p == "XAyatanaLabelGuide") return g_variant_new_string(s.label.empty() ? "" : "00:00");
  if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (p == "Menu") return g_variant_new_object_path("/NO_DBUSMENU");
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

const GDBusInterfaceVTable kVTable = {on_method, on_get_property, nullptr, {}};

void registered(GObject* source, GAsyncResult* result, gpointer) {
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &err);
  if (!r) {
    log::line("tray", std::string("the tray host refused the icon: ") + (err ? err->message : "unknown"));
    g_clear_error(&err);
    fall_back_to_embed();
    return;
  }
  g_variant_unref(r);
  sni().host.store(Host::StatusNotifier);
  deliver([] { embed::stop(); });
}

void watcher_appeared(GDBusConnection* c, const gchar*, const gchar*, gpointer) {
  g_dbus_connection_call(c, kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", sni().bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000,
                         nullptr, registered, nullptr);
}

void watcher_vanished(GDBusConnection*, const gchar*, gpointer) { fall_back_to_embed(); }

void emit(const char* signal) {
  Sni& s = sni();
  if (!s.session || s.object_id == 0) return;
  g_dbus_connection_emit_signal(s.session, nullptr, kItemPath, "org.kde.StatusNotifierItem", signal, nullptr,
                                nullptr);
}

void start_on_bus() {
  Sni& s = sni();
  GError* err = nullptr;
  s.session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  // A session bus that goes away takes the tray icon with it, not the
  // program (GLib's default for this connection).
  if (s.session) g_dbus_connection_set_exit_on_close(s.session, FALSE);
  if (!s.session) {
    log::line("tray", std::string("no session bus: ") + (err ? err->message : "unknown"));
    g_clear_error(&err);
    fall_back_to_embed();
    return;
  }
  s.node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  s.object_id = g_dbus_connection_register_object(s.session, kItemPath, s.node->interfaces[0], &kVTable, nullptr,
                                                  nullptr, &err);
  if (s.object_id == 0) {
    log::line("tray", std::string("offering the tray icon failed: ") + (err ? err->message : "unknown"));
    g_clear_error(&err);
    fall_back_to_embed();
    return;
  }
  s.bus_name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  s.owner_id = g_bus_own_name_on_connection(s.session, s.bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                            nullptr, nullptr, nullptr);
  s.watch_id = g_bus_watch_name_on_connection(s.session, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, watcher_appeared,
                                              watcher_vanished, nullptr, nullptr);
}

}  // namespace

const Picture* picture_for(const Icon& icon, std::uint32_t side) {
  const Picture* fit = nullptr;      // the smallest at least `side`
  const Picture* largest = nullptr;
  for (const Picture& p : icon) {
    if (p.size == 0 || p.rgba.size() != std::size_t(p.size) * p.size * 4) continue;
    if (p.size >= side && (!fit || p.size < fit->size)) fit = &p;
    if (!largest || p.size > largest->size) largest = &p;
  }
  return fit ? fit : largest;
}

void start(Callbacks callbacks, Icon icon, std::string tooltip) {
  Sni& s = sni();
  if (s.started) return;
  s.started = true;
  s.callbacks = callbacks;
  embed::set(icon, tooltip);
  bus::invoke([icon = std::move(icon), tooltip = std::move(tooltip)]() mutable {
    sni().icon = std::move(icon);
    sni().tooltip = std::move(tooltip);
    start_on_bus();
  });
}

void set(Icon icon, std::string tooltip) {
  embed::set(icon, tooltip);
  bus::invoke([icon = std::move(icon), tooltip = std::move(tooltip)]() mutable {
    Sni& s = sni();
    const bool changed = s.icon != icon;
    const bool tip = s.tooltip != tooltip;
    s.icon = std::move(icon);
    s.tooltip = std::move(tooltip);
    if (changed) emit("NewIcon");
    if (tip) emit("NewToolTip");
  });
}

void set_label(std::string label) {
  bus::invoke([label = std::move(label)]() mutable {
    Sni& s = sni();
    if (s.label == label) return;
    s.label = std::move(label);
    if (!s.session || s.object_id == 0) return;
    g_dbus_connection_emit_signal(s.session, nullptr, kItemPath, "org.kde.StatusNotifierItem", "XAyatanaNewLabel",
                                  g_variant_new("(ss)", s.label.c_str(), s.label.empty() ? "" : "00:00"), nullptr);
  });
}

void stop() {
  embed::stop();
  bus::invoke([] {
    Sni& s = sni();
    if (s.watch_id) g_bus_unwatch_name(s.watch_id);
    if (s.owner_id) g_bus_unown_name(s.owner_id);
    if (s.object_id && s.session) g_dbus_connection_unregister_object(s.session, s.object_id);
    s.watch_id = s.owner_id = s.object_id = 0;
    s.host.store(Host::None);
  });
  sni().started = false;
}

Host host() {
  // The X tray's icon is shown only once a tray manager took it in:
  // waiting for one shows nothing.
  if (sni().host.load() == Host::StatusNotifier) return Host::StatusNotifier;
  return embed::docked() ? Host::Embedded : Host::None;
}

}  // namespace palvoro::platform::tray
