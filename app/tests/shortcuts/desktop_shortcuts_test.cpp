// The global shortcuts on a Wayland desktop: the chords as the portal and
// GNOME write them, the GNOME custom shortcuts made from the settings, and a
// shortcut pressed through the desktop's portal starting a recording.

#include "app/src/shortcuts/desktop_shortcuts.h"

#include <gtest/gtest.h>

#include "app/src/app/link.h"
#include "app/src/app/portal_hotkeys.h"
#include "app/tests/app/app_fixture.h"
#include "platform/testing/test_shortcuts_portal.h"

namespace palvoro::shortcuts {
namespace {

TEST(DesktopShortcuts, ChordsInThePortalsAndGnomesForms) {
  struct Case {
    const char* name;
    Shortcut shortcut;
    std::optional<std::string> portal, gnome;
  };
  const std::vector<Case> cases = {
      {"the start/stop default", Shortcut{}, "CTRL+ALT+SHIFT+2", "<Control><Alt><Shift>2"},
      {"a letter", shortcut_with_key(35), "CTRL+ALT+SHIFT+p", "<Control><Alt><Shift>p"},
      {"Super and F5", Shortcut{96, false, false, false, true}, "LOGO+F5", "<Super>F5"},
      {"Ctrl and Enter", Shortcut{36, true, false, false, false}, "CTRL+Return", "<Control>Return"},
      {"Alt and Page Up", Shortcut{116, false, true, false, false}, "ALT+Page_Up", "<Alt>Page_Up"},
      {"Shift and [", Shortcut{33, false, false, true, false}, "SHIFT+bracketleft", "<Shift>bracketleft"},
      {"a code with no key", Shortcut{9999, true, true, true, false}, std::nullopt, std::nullopt},
  };
  test::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(portal_trigger(c.shortcut), c.portal);
    EXPECT_EQ(gnome_accelerator(c.shortcut), c.gnome);
  });
}

TEST(DesktopShortcuts, GnomeShortcutsRunTheLinksOfTheirSlots) {
  std::array<std::optional<Shortcut>, kSlotCount> slots;
  for (ShortcutSlot slot = 0; slot < kSlotCount; ++slot) slots[slot] = default_shortcut(slot);
  slots[1].reset();
  const auto bindings = gnome_keybindings(slots, "/usr/bin/Palvoro");
  struct Want {
    std::string key;
    std::uint8_t command;
    std::string binding;
  };
  const std::vector<Want> want = {
      {"start-recording", link::Record, ""},
      {"stop-recording", link::FinishRecording, "<Control><Alt><Shift>2"},
      {"pause-recording", link::PauseRecording, ""},  // unset in the settings: keys of the person's choice
      {"add-marker", link::AddMarker, "<Control><Alt><Shift>m"},
      {"restart-recording", link::RestartRecording, "<Control><Alt><Shift>r"},
      {"cancel-recording", link::CancelRecording, "<Control><Alt><Shift>BackSpace"},
  };
  ASSERT_EQ(bindings.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].key);
    EXPECT_EQ(bindings[i].key, want[i].key);
    ASSERT_EQ(bindings[i].argv.size(), 2u);
    EXPECT_EQ(bindings[i].argv[0], "/usr/bin/Palvoro");
    // The link the shortcut runs is one the program reads as that command.
    const auto parsed = link::parse(bindings[i].argv[1]);
    ASSERT_TRUE(parsed) << bindings[i].argv[1];
    EXPECT_EQ(parsed->command, want[i].command);
    EXPECT_EQ(bindings[i].binding, want[i].binding);
    EXPECT_EQ(bindings[i].name.rfind("Palvoro: ", 0), 0u);
  }
}

// The program over the desktop's portal: the stop shortcut, pressed on the
// desktop, starts a recording.
class PortalShortcuts : public app::testing::AppTest {};

TEST_F(PortalShortcuts, ThePressedStartStopShortcutStartsARecording) {
  platform::testing::TestShortcutsPortal portal;
  if (auto why = portal.start(dir() / "portal")) GTEST_SKIP() << *why;
  auto portal_hotkeys = app::PortalHotkeys::open(&hotkeys, [this](Action a) { channel.post(std::move(a)); });
  ASSERT_TRUE(portal_hotkeys);
  registrar = portal_hotkeys.get();
  auto s = onboarded();
  s.countdown = false;
  s.target = settings::TargetKind::display;
  write_settings(s);
  std::mutex m;
  std::vector<RecorderConfig> asked;
  make_app({"Palvoro"}, [&](RecorderConfig c) -> Result<RecorderHandle> {
    std::lock_guard lock(m);
    asked.push_back(std::move(c));
    return fail(Error("no screen here"));
  });
  // Outside a recording only start/stop is bound, with its chord.
  auto bound = portal.wait_for_binding(1);
  ASSERT_TRUE(bound);
  ASSERT_EQ(bound->size(), 1u);
  EXPECT_EQ((*bound)[0].id, "stop-recording");
  EXPECT_EQ((*bound)[0].description, "Start / stop recording");
  EXPECT_EQ((*bound)[0].preferred_trigger, "CTRL+ALT+SHIFT+2");

  portal.activate("stop-recording");
  EXPECT_TRUE(test::eventually(
      [&] {
        frame();
        std::lock_guard lock(m);
        return !asked.empty();
      },
      std::chrono::seconds(20)));
  // The registrar goes after the program that uses it.
  app->on_exit();
  app.reset();
}

}  // namespace
}  // namespace palvoro::shortcuts
