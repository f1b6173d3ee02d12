// A screen reader's registration for events, made from a process of its
// own: registers each event named on the command line with the registry of
// the bus AT_SPI_BUS_ADDRESS names, prints "ready" once the registry took
// them all, and takes them back when its standard input closes.

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool call(GDBusConnection* c, const char* method, GVariant* args) {
  GVariant* r = g_dbus_connection_call_sync(c, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                            "org.a11y.atspi.Registry", method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                            5000, nullptr, nullptr);
  if (r) g_variant_unref(r);
  return r != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const char* address = std::getenv("AT_SPI_BUS_ADDRESS");
  if (!address || !*address) return 2;
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!c) return 3;
  bool ok = true;
  for (int i = 1; i < argc; ++i)
    ok = call(c, "RegisterEvent", g_variant_new("(s@ass)", argv[i], g_variant_new_strv(nullptr, 0), "")) && ok;
  std::printf(ok ? "ready\n" : "refused\n");
  std::fflush(stdout);
  char buf[64];
  while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
  }
  for (int i = 1; i < argc; ++i) call(c, "DeregisterEvent", g_variant_new("(s)", argv[i]));
  g_object_unref(c);
  return ok ? 0 : 1;
}
