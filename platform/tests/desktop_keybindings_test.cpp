// GNOME's custom keyboard shortcuts written into a settings store of the
// test's own (GSettings' key-file back end in a temporary folder).

#include <gtest/gtest.h>

#include <gio/gio.h>

#include "base/testing/testing.h"
#include "platform/src/host/desktop_keybindings.h"

namespace palvoro::platform::desktop_keybindings {
namespace {

// Writes shortcuts through write_gnome and reads them back through GSettings, so the checks see
// what is stored and not what the writer reports. The store has two levels: a list of paths under
// one schema, and at each path an entry with its name, command and binding. The fixture points
// GSettings at a temporary folder before a test body runs. Commands are compared after being split
// into arguments again, which leaves the style of quoting free.
constexpr const char* kList = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kEntry = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";

struct Entry {
  std::string path, name, command, binding;
};

// Follows the stored list in its order, so an entry whose path is not listed does not appear, even
// if its keys are still set.
std::vector<Entry> read_all() {
  std::vector<Entry> out;
  GSettings* list = g_settings_new(kList);
  gchar** paths = g_settings_get_strv(list, "custom-keybindings");
  for (gchar** p = paths; p && *p; ++p) {
    GSettings* e = g_settings_new_with_path(kEntry, *p);
    auto text = [&](const char* key) {
      // The string returned belongs to the caller: it is copied, then freed.
      gchar* v = g_settings_get_string(e, key);
      std::string s = v;
      g_free(v);
      return s;
    };
    out.push_back({*p, text("name"), text("command"), text("binding")});
    g_object_unref(e);
  }
  g_strfreev(paths);
  g_object_unref(list);
  return out;
}

// Splits by shell quoting rules but expands nothing, so $(...) and backquotes stay plain text. A
// command that can't be parsed gives an empty vector.
std::vector<std::string> split(const std::string& command) {
  gint argc = 0;
  gchar** argv = nullptr;
  std::vector<std::string> out;
  if (!g_shell_parse_argv(command.c_str(), &argc, &argv, nullptr)) return out;
  for (gint i = 0; i < argc; ++i) out.emplace_back(argv[i]);
  g_strfreev(argv);
  return out;
}

class GnomeKeybindings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked before any g_settings_new, which aborts the whole process when the schema is
    // missing.
    if (!gnome_available()) GTEST_SKIP() << "GNOME's media-keys settings schema is not installed here";
  }
  // Declared before config_, whose initialiser needs its path.
  test::TempDir dir_;
  test::ScopedEnv backend_{"GSETTINGS_BACKEND", "keyfile"};
  test::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.path().string()};
  test::ScopedEnv desktop_{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"};
};

TEST_F(GnomeKeybindings, OursAreReplacedAndThePersonsOwnKept) {
  // The person's own shortcut, there before us.
  {
    const char* theirs = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";
    GSettings* e = g_settings_new_with_path(kEntry, theirs);
    g_settings_set_string(e, "name", "Terminal");
    g_settings_set_string(e, "command", "foot");
    g_settings_set_string(e, "binding", "<Super>t");
    g_object_unref(e);
    GSettings* list = g_settings_new(kList);
    // g_settings_set_strv finds the end of the array by the null.
    const gchar* paths[] = {theirs, nullptr};
    g_settings_set_strv(list, "custom-keybindings", paths);
    g_object_unref(list);
  }
  const std::string program = "/opt/My Apps/it's/Palvoro";
  PV_ASSERT_OK(write_gnome({{"stop-recording", "Palvoro: Stop recording", {program, "palvoro://stop-recording"},
                             "<Control><Alt><Shift>2"},
                            {"add-marker", "Palvoro: Add marker", {program, "palvoro://add-marker"}, ""}}));
  // Written again with another key: still one entry of each.
  PV_ASSERT_OK(write_gnome({{"stop-recording", "Palvoro: Stop recording", {program, "palvoro://stop-recording"},
                             "<Control><Alt><Shift>9"}}));
  // One entry is the person's and one is ours: add-marker had an empty binding and is absent from
  // the second write.
  const auto all = read_all();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "Terminal");
  EXPECT_EQ(all[0].command, "foot");
  EXPECT_EQ(all[0].binding, "<Super>t");
  EXPECT_EQ(all[1].path, "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/palvoro-stop-recording/");
  EXPECT_EQ(all[1].name, "Palvoro: Stop recording");
  EXPECT_EQ(all[1].binding, "<Control><Alt><Shift>9");
  // The desktop splits the command back into the same arguments, spaces and
  // quotes included; nothing in it is read by a shell.
  EXPECT_EQ(split(all[1].command), (std::vector<std::string>{program, "palvoro://stop-recording"}));
}

TEST(GnomeKeybindingsCommand, ArgumentsSurviveTheDesktopsSplitting) {
  for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
           {"/usr/bin/Palvoro", "palvoro://pause-recording"},
           {"/home/a b/Palvoro", "$(rm -rf ~)", "`id`", "a;b|c&d", "\"quoted\"", "it's"}}) {
    // A failed parse fails here too, since no argv in the list is empty.
    EXPECT_EQ(split(gnome_command(argv)), argv) << gnome_command(argv);
  }
}

}  // namespace
}  // namespace palvoro::platform::desktop_keybindings
