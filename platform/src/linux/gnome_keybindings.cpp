#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <gio/gio.h>

#include "platform/src/host/bus.h"
#include "platform/src/host/desktop_keybindings.h"

namespace palvoro::platform::desktop_keybindings {

namespace {

constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr std::string_view kFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
// Our entries' path elements start with this, so that a later call finds
// them among the person's own.
constexpr std::string_view kOurs = "palvoro-";

bool desktop_is_gnome() {
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  if (!desktops) return false;
  std::string_view rest = desktops;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    std::string_view one = rest.substr(0, colon);
    std::string lower(one);
    for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "gnome") return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

bool schemas_present() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  GSettingsSchema* list = g_settings_schema_source_lookup(source, kListSchema, TRUE);
  GSettingsSchema* entry = g_settings_schema_source_lookup(source, kEntrySchema, TRUE);
  const bool ok = list && entry && g_settings_schema_has_key(list, "custom-keybindings");
  if (list) g_settings_schema_unref(list);
  if (entry) g_settings_schema_unref(entry);
  return ok;
}

}  // namespace

bool gnome_available() { return desktop_is_gnome() && schemas_present(); }

std::string gnome_command(const std::vector<std::string>& argv) {
  std::string out;
  for (const std::string& a : argv) {
    gchar* quoted = g_shell_quote(a.c_str());
    if (!out.empty()) out += ' ';
    out += quoted;
    g_free(quoted);
  }
  return out;
}

Status write_gnome(const std::vector<Keybinding>& bindings) {
  if (!schemas_present()) return fail(Error("GNOME's custom keyboard shortcuts are not installed here"));
  (void)bus::hold_session_bus();
  GSettings* list = g_settings_new(kListSchema);
  gchar** old = g_settings_get_strv(list, "custom-keybindings");
  std::vector<std::string> paths;
  for (gchar** p = old; p && *p; ++p) {
    const std::string_view path = *p;
    const bool ours = path.substr(0, kFolder.size()) == kFolder && path.substr(kFolder.size(), kOurs.size()) == kOurs;
    if (!ours) {
      paths.emplace_back(path);
      continue;
    }
    // One of ours from before: emptied, so nothing stays behind.
    GSettings* entry = g_settings_new_with_path(kEntrySchema, *p);
    for (const char* key : {"name", "command", "binding"}) g_settings_reset(entry, key);
    g_object_unref(entry);
  }
  g_strfreev(old);
  for (const Keybinding& b : bindings) {
    const std::string path = std::string(kFolder) + std::string(kOurs) + b.key + "/";
    GSettings* entry = g_settings_new_with_path(kEntrySchema, path.c_str());
    const bool written = g_settings_set_string(entry, "name", b.name.c_str()) &&
                         g_settings_set_string(entry, "command", gnome_command(b.argv).c_str()) &&
                         g_settings_set_string(entry, "binding", b.binding.c_str());
    g_object_unref(entry);
    if (!written) {
      g_object_unref(list);
      return fail(Error("the desktop's settings refused the shortcut \u201c" + b.name + "\u201d"));
    }
    paths.push_back(path);
  }
  std::vector<const gchar*> strv;
  for (const std::string& p : paths) strv.push_back(p.c_str());
  strv.push_back(nullptr);
  const bool listed = g_settings_set_strv(list, "custom-keybindings", strv.data());
  g_object_unref(list);
  g_settings_sync();
  if (!listed) return fail(Error("the desktop's settings refused the list of custom shortcuts"));
  return ok();
}

}  // namespace palvoro::platform::desktop_keybindings
