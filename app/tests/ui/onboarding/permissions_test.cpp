#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "app/tests/ui/onboarding/guide_driver.h"
#include "ui-kit/src/host/access_tree.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::onboarding {
namespace {

using testing::all_granted;
using testing::count_kind;
using testing::GuideDriver;
using testing::snapshot_of;
using P = PermissionKind;

TEST(PermissionStatus, RowStatesAndAttentionRules) {
  struct Case {
    const char* name;
    PermissionSnapshot snap;
    std::array<RowState, 5> states;
    P first;
    std::array<P, 5> next;  // from each row
  };
  using R = RowState;
  const Case cases[] = {
      {"empty", snapshot_of({}), {R::NotYet, R::NotYet, R::NotYet, R::NotYet, R::NotYet}, P::ScreenRecording,
       {P::Microphone, P::Camera, P::InputMonitoring, P::Accessibility, P::ScreenRecording}},
      {"all granted", all_granted(), {R::On, R::On, R::On, R::On, R::On}, P::ScreenRecording,
       {P::ScreenRecording, P::Microphone, P::Camera, P::InputMonitoring, P::Accessibility}},
      {"microphone denied", snapshot_of({{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}}),
       {R::On, R::Off, R::On, R::On, R::On}, P::Microphone,
       {P::Microphone, P::Microphone, P::Microphone, P::Microphone, P::Microphone}},
      {"screen and mic asked, undecided", snapshot_of({{2, 0}, {3, 0}, {4, 0}}, {0, 1, 1}),
       {R::Waiting, R::Waiting, R::On, R::On, R::On}, P::Microphone,
       {P::Microphone, P::Microphone, P::Microphone, P::Microphone, P::Microphone}},
      {"first pair wins, unknown status is undecided", snapshot_of({{0, 0}, {0, 1}, {1, 7}, {2, 0}, {3, 0}, {4, 0}}),
       {R::On, R::NotYet, R::On, R::On, R::On}, P::Microphone,
       {P::Microphone, P::Microphone, P::Microphone, P::Microphone, P::Microphone}},
      {"only accessibility left", snapshot_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), {R::On, R::On, R::On, R::On, R::NotYet},
       P::Accessibility, {P::Accessibility, P::Accessibility, P::Accessibility, P::Accessibility, P::Accessibility}},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(row_state(c.snap, P(k)), c.states[std::size_t(k)]) << c.name << " row " << k;
      EXPECT_EQ(next_needing_attention(c.snap, P(k)), c.next[std::size_t(k)]) << c.name << " from " << k;
    }
    EXPECT_EQ(first_needing_attention(c.snap), c.first) << c.name;
  }
}

TEST(PermissionStatus, FooterFlagsAndLooks) {
  EXPECT_TRUE(screen_ok(snapshot_of({}, {0})));
  EXPECT_FALSE(screen_ok(snapshot_of({{0, 1}}, {0})));
  EXPECT_TRUE(all_on(snapshot_of({{1, 0}, {2, 0}, {4, 0}}, {0, 3})));
  EXPECT_FALSE(all_on(snapshot_of({{1, 0}, {2, 0}}, {0, 3, 4})));

  ui_kit::Palette dark = ui_kit::Palette::default_dark(), light = ui_kit::Palette::default_light();
  StateLook off = state_look(RowState::Off, P::Camera, dark);
  EXPECT_EQ(off.list_label, "Can\u2019t be opened");
  EXPECT_EQ(state_look(RowState::Off, P::ScreenRecording, dark).list_label, "Off");
  EXPECT_EQ(off.badge_text, "Off");
  EXPECT_EQ(off.tile_fill, at_percent(dark.warning, 14));
  StateLook waiting_mic = state_look(RowState::Waiting, P::Microphone, dark);
  EXPECT_EQ(waiting_mic.list_label, "Waiting for an answer");
  EXPECT_EQ(waiting_mic.badge_text, "After the restart");
  EXPECT_EQ(state_look(RowState::Waiting, P::InputMonitoring, dark).list_label, "After the restart");
  EXPECT_EQ(state_look(RowState::NotYet, P::ScreenRecording, dark).badge_text_color, dark.accent);
  EXPECT_EQ(state_look(RowState::NotYet, P::ScreenRecording, light).badge_text_color, light.text);
  EXPECT_EQ(state_look(RowState::NotYet, P::Accessibility, dark).list_label, "Optional");
  // 14 % of (61, 214, 140, 255), rounded half up.
  EXPECT_EQ(at_percent(ui_kit::Color{61, 214, 140, 255}, 14), (ui_kit::Color{9, 30, 20, 36}));
}

void permissions_guide(GuideDriver& d, PermissionSnapshot snap) {
  d.state.show_step(OnboardingStep::Permissions);
  d.inputs.snapshot = std::move(snap);
}

TEST(PermissionsStep, EverythingOnHereShowsNoActions) {
  GuideDriver d;
  permissions_guide(d, all_granted());
  d.frame();
  for (const char* row : {"Screen recording", "Microphone", "Camera", "Keys on screen", "Names of what you click"}) {
    const ui_kit::AccessNode* n = d.node(row);
    ASSERT_NE(n, nullptr) << row;
    EXPECT_EQ(n->value, "On") << row;
  }
  EXPECT_EQ(d.node("Check again"), nullptr);
  EXPECT_EQ(d.node("Skip the rest"), nullptr);
  EXPECT_NE(d.node("Continue"), nullptr);
  EXPECT_TRUE(d.drew_text("Follow my voice"));
  EXPECT_TRUE(d.drew_text(" recognises your speech on this computer: nothing asks for it."));
}

// Each row's page, picked with a click, granted or not: what it says is
// this system's, not another's (no vendor, no other system's names or keys).
TEST(PermissionsStep, EveryRowSpeaksOfThisComputer) {
  // Nor a dialog or settings page this desktop never shows.
  const std::regex foreign(
      R"((Apple|\bMac\b|macOS|Finder|\bDock\b|ProMotion|\xe2\x8c\x98|Vision|asks once|Click Allow|drag it in|Opens Settings at|)"
      R"(System Settings|Input Monitoring|Screen (& System Audio )?Recording|Speech Recognition|Accessibility(?! bus)))");
  for (const bool granted : {false, true}) {
    for (const char* row : {"Screen recording", "Microphone", "Camera", "Keys on screen", "Names of what you click"}) {
      GuideDriver d;
      permissions_guide(d, granted ? all_granted() : snapshot_of({}, {}));
      d.frame();
      d.click(row);
      d.frame();
      bool camera_words = false;
      for (const ui_kit::Shape& s : d.host.shapes()) {
        if (s.kind != ui_kit::ShapeKind::Text) continue;
        EXPECT_FALSE(std::regex_search(s.text, foreign)) << row << (granted ? " (on)" : "") << ": " << s.text;
        camera_words |= s.text == "Framing your face on this computer";
        // No picture of a settings list with a switch for Palvoro: this
        // desktop has none.
        EXPECT_NE(s.text, "Notes") << row;
      }
      EXPECT_EQ(camera_words, std::string_view(row) == "Camera") << row << (granted ? " (on)" : "");
    }
  }
}

TEST(PermissionsStep, ADeniedCameraNamesTheCauseAndItsActionsOnlyAppendEffects) {
  GuideDriver d;
  permissions_guide(d, snapshot_of({{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}}));
  d.frame();
  EXPECT_EQ(d.state.selected_permission, P::Camera);
  EXPECT_EQ(d.node("Camera")->value, "Can\u2019t be opened");
  EXPECT_TRUE(d.drew_text("Can\u2019t be opened"));
  EXPECT_TRUE(d.drew_text("Palvoro can't open a camera."));
  EXPECT_TRUE(d.drew_text("Off"));
  // The card is read as it shows: a group named by the permission, with
  // its state, its reason, its uses and the cause in it.
  {
    ui_kit::WindowPlacement place;
    place.size = d.in.screen;
    const auto w = ui_kit::access_window(d.host, "Palvoro", 1, place, true);
    namespace A = platform::accessibility;
    // The groups a text lies in, innermost first.
    auto groups_of = [&](A::ObjectRole role, std::string_view words) -> std::string {
      for (const auto& o : w.objects) {
        if (o.role != role || o.name.rfind(words, 0) != 0) continue;
        std::string out;
        for (std::int32_t p = o.parent; p >= 0; p = w.objects[std::size_t(p)].parent)
          if (w.objects[std::size_t(p)].role == A::ObjectRole::Panel) out += w.objects[std::size_t(p)].name + " < ";
        return out;
      }
      return "(not read)";
    };
    for (const char* words : {"Off", "How: Palvoro can't open a camera."})
      EXPECT_EQ(groups_of(A::ObjectRole::Label, words).rfind("Camera < ", 0), 0u) << words;
    // What it is used for and what it never does, each under its heading:
    // never heard as one run.
    EXPECT_EQ(groups_of(A::ObjectRole::Heading, "Used for").rfind("Used for < Camera < ", 0), 0u);
    EXPECT_EQ(groups_of(A::ObjectRole::Heading, "Never").rfind("Never < Camera < ", 0), 0u);
    EXPECT_EQ(groups_of(A::ObjectRole::Label, "Keeps or sends any face data").rfind("Never < Camera < ", 0), 0u)
        << groups_of(A::ObjectRole::Label, "Keeps or sends any face data");
  }
  // The only row needing attention: no next label, no "Not now".
  EXPECT_EQ(d.node("Not now"), nullptr);
  Effects fx = d.click("Check again");
  ASSERT_EQ(count_kind(fx, OnboardingEffect::Kind::Permission), 1u);
  EXPECT_EQ(fx[0].permission, P::Camera);
  EXPECT_EQ(fx[0].action, PermissionAction::OpenSettings);
  fx = d.click("Ask again");
  ASSERT_EQ(fx.size(), 1u);
  EXPECT_EQ(fx[0].action, PermissionAction::AskAgain);
  EXPECT_EQ(d.state.step, OnboardingStep::Permissions);
  // Screen recording is fine, not everything is: Skip the rest shows and moves on.
  fx = d.click("Skip the rest");
  EXPECT_EQ(d.state.step, OnboardingStep::Check);
}

// A row granted while it shows moves on to the next that needs attention
// after a pause, unless another row is picked meanwhile; a row that was on
// when the person picked it stays, so that its details can be read.
TEST(PermissionsStep, ARowGrantedWhileShownMovesOnAndAPickedRowThatIsOnStays) {
  GuideDriver d;
  // The microphone denied, the names not asked for yet.
  permissions_guide(d, snapshot_of({{0, 0}, {1, 1}, {2, 0}, {3, 0}}));
  d.frame();
  ASSERT_EQ(d.state.selected_permission, P::Microphone);
  for (const char* row : {"Screen recording", "Camera"}) {
    d.click(row);
    d.frame();
    EXPECT_FALSE(d.state.advance_pending) << row;
    d.t += 2;
    d.frame();
    EXPECT_NE(d.state.selected_permission, P::Microphone) << row << " did not stay";
  }
  EXPECT_EQ(d.state.selected_permission, P::Camera);
  EXPECT_TRUE(d.drew_text("So you can be in your video: a bubble, side by side, or full frame."));

  // Granted while it shows: the move starts in the next frame.
  d.click("Microphone");
  d.frame();
  d.inputs.snapshot = snapshot_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  d.frame();
  EXPECT_EQ(d.state.selected_permission, P::Microphone);
  EXPECT_TRUE(d.state.advance_pending);
  EXPECT_TRUE(d.host.repaint_requested());
  d.t += 0.75;
  d.frame();
  EXPECT_EQ(d.state.selected_permission, P::Accessibility);
  EXPECT_FALSE(d.state.advance_pending);

  // Another click before the pause ends cancels that move.
  GuideDriver e;
  permissions_guide(e, snapshot_of({{0, 0}, {1, 1}, {2, 0}, {3, 0}}));
  e.frame();
  e.inputs.snapshot = snapshot_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  e.frame();
  ASSERT_TRUE(e.state.advance_pending);
  e.click("Keys on screen");
  e.frame();
  e.t += 1;
  e.frame();
  EXPECT_EQ(e.state.selected_permission, P::InputMonitoring);
}

// Whoever opens the page may ask for the row it shows first (the launcher's
// notice about the keyboard and mouse opens their row).
TEST(PermissionsStep, TheRowAskedForShowsFirst) {
  GuideDriver d;
  d.state.asked_permission = P::InputMonitoring;
  permissions_guide(d, snapshot_of({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}}));
  d.frame();
  EXPECT_EQ(d.state.selected_permission, P::InputMonitoring);
  EXPECT_FALSE(d.state.asked_permission);
  // Shown again later, the first that needs attention as before.
  d.state.show_step(OnboardingStep::Welcome);
  d.frame();
  d.state.show_step(OnboardingStep::Permissions);
  d.frame();
  EXPECT_EQ(d.state.selected_permission, P::Camera);
}

TEST(PermissionsStep, UndecidedRowsAskAndWait) {
  GuideDriver d;
  permissions_guide(d, snapshot_of({{2, 0}, {3, 0}, {4, 0}}));
  d.frame();
  ASSERT_EQ(d.state.selected_permission, P::ScreenRecording);
  // Continue waits for screen recording.
  d.click("Continue");
  EXPECT_EQ(d.state.step, OnboardingStep::Permissions);
  Effects fx = d.click("Check again");
  ASSERT_EQ(fx.size(), 1u);
  EXPECT_EQ(fx[0].action, PermissionAction::Request);
  // The core records the action: screen recording now waits for the restart.
  d.inputs.snapshot.asked.push_back(0);
  d.frame();
  EXPECT_EQ(d.node("Screen recording")->value, "After the restart");
  EXPECT_TRUE(d.drew_text("Takes effect after one quick restart,"));
  d.click("Next: Microphone");
  EXPECT_EQ(d.state.selected_permission, P::Microphone);
  fx = d.click("Allow Microphone");
  ASSERT_EQ(fx.size(), 1u);
  EXPECT_EQ(fx[0].permission, P::Microphone);
  // The microphone is the only row left: no "Not now".
  EXPECT_EQ(d.node("Not now"), nullptr);
  d.click("Continue");
  EXPECT_EQ(d.state.step, OnboardingStep::Restart);
}

TEST(PermissionsStep, NotNowMovesToTheNextRowNeedingAttention) {
  GuideDriver d;
  permissions_guide(d, snapshot_of({}));
  d.frame();
  d.click("Microphone");
  ASSERT_EQ(d.state.selected_permission, P::Microphone);
  d.click("Not now");
  EXPECT_EQ(d.state.selected_permission, P::Camera);
  // Screen recording never offers "Not now".
  d.click("Screen recording");
  EXPECT_EQ(d.node("Not now"), nullptr);
}

// In a Wayland session clicks and keys are read from the input devices: the
// keys row says whether they can be read, what a take records without
// them and how to allow them once; it never says On for what is off, the
// names of what is clicked included, which come with the clicks.
TEST(PermissionsStep, OnWaylandTheKeysRowSaysWhatTheInputDevicesAllow) {
  struct Case {
    const char* name;
    InputAccess access;
    std::uint8_t status;
    const char* list_value;
    const char* how;
    bool offers_grant;
    const char* names_value = "Off: no clicks are recorded";
  };
  const Case cases[] = {
      {"no devices at all", InputAccess::NoDevices, 1, "Off: no input devices found",
       "finds no keyboard or mouse it could read (/dev/input is empty or missing), so a take records only the "
       "pointer\u2019s path: no clicks, no keys, no zooms at clicks.",
       true},
      {"devices this account may not read", InputAccess::NotAllowed, 1, "Off: input devices locked",
       "Your account may not read the keyboard and mouse (the input devices in /dev/input), so a take records only "
       "the pointer\u2019s path: no clicks, no keys",
       true},
      {"readable devices", InputAccess::Readable, 0, "On", "Nothing to switch on: your account may read the keyboard",
       false, "On"},
  };
  test::for_each_case(cases, [](const Case& c) {
    GuideDriver d;
    d.inputs.desktop.input = c.access;
    permissions_guide(d, snapshot_of({{0, 0}, {1, 0}, {2, 0}, {3, c.status}, {4, 0}}));
    d.frame();
    if (c.offers_grant) {
      EXPECT_EQ(d.state.selected_permission, P::InputMonitoring);
    }
    d.click("Keys on screen");
    const ui_kit::AccessNode* row = d.node("Keys on screen");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->value, c.list_value);
    const ui_kit::AccessNode* names = d.node("Names of what you click");
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->value, c.names_value);
    // What agents are told (list_targets) is what each row shows.
    const bool unreadable = c.access == InputAccess::NoDevices || c.access == InputAccess::NotAllowed;
    for (int k = 0; k < kPermissionCount; ++k) {
      const ui_kit::AccessNode* shown = d.node(permission_row(P(k)).title);
      ASSERT_NE(shown, nullptr) << k;
      EXPECT_EQ(permission_word(shown_row_state(d.inputs.snapshot, P(k), unreadable)),
                shown->value == "On" ? "granted" : "denied")
          << shown->label << ": " << shown->value;
    }
    EXPECT_TRUE(d.drew_text(c.how));
    EXPECT_TRUE(d.drew_text("On this Wayland desktop clicks need it too: zooms follow your clicks."));
    EXPECT_FALSE(d.drew_text("Clicks and zooms work without it"));
    EXPECT_FALSE(d.drew_text("Takes effect after one quick restart,"));
    EXPECT_EQ(d.drew_text("Off in Settings"), false);
    if (!c.offers_grant) {
      EXPECT_EQ(d.node("Allow access"), nullptr);
      return;
    }
    // The last page says the same, and where it is allowed.
    {
      GuideDriver ready;
      ready.inputs.desktop.input = c.access;
      ready.inputs.snapshot = snapshot_of({{0, 0}, {1, 0}, {2, 0}, {3, c.status}, {4, 0}});
      ready.state.show_step(OnboardingStep::Ready);
      ready.frame();
      ready.frame();
      EXPECT_TRUE(ready.drew_text("Keys on screen is off \u00b7 no clicks or keys in takes until you allow it in "
                                  "Permissions"));
      EXPECT_FALSE(ready.drew_text("Keys on screen is off \u00b7 turn on in Settings"));
      // Nor are the names of what is clicked on, as the permissions page says.
      EXPECT_TRUE(ready.drew_text("Names of what you click is off \u00b7 no clicks are recorded"));
      EXPECT_FALSE(ready.drew_text("Names of what you click is on"));
    }
    EXPECT_TRUE(d.drew_text("Allow access once: Palvoro asks for the administrator\u2019s password") ||
                d.drew_text("after the administrator\u2019s password (/etc/udev/rules.d/70-palvoro-input.rules)"));
    Effects fx = d.click("Allow access");
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0].permission, P::InputMonitoring);
    EXPECT_EQ(fx[0].action, PermissionAction::Request);
    // While the password dialog is up there is nothing to press again.
    d.inputs.desktop.grant_running = true;
    d.frame();
    d.frame();
    EXPECT_EQ(d.node("Allow access"), nullptr);
    EXPECT_TRUE(d.drew_text("Waiting for the password\u2026"));
    // Granted: on at once, no restart in the way.
    d.inputs.desktop.grant_running = false;
    d.inputs.desktop.grant_said = "Access allowed: clicks and keys are recorded from the next take on.";
    d.inputs.desktop.input = InputAccess::Readable;
    d.inputs.snapshot = all_granted();
    d.frame();
    d.frame();
    EXPECT_EQ(d.node("Keys on screen")->value, "On");
    EXPECT_TRUE(d.drew_text("Access allowed: clicks and keys are recorded from the next take on."));
    d.click("Continue");
    EXPECT_EQ(d.state.step, OnboardingStep::Check);
  });
}

// Where no password dialog runs, the words lead to the grant's command, which
// stands on lines of its own with a Copy button that puts it on the
// clipboard.
TEST(PermissionsStep, WithoutAPasswordDialogTheGrantsCommandStandsApartWithCopy) {
  const std::string command = "sudo /usr/libexec/palvoro/palvoro-input-access grant";
  GuideDriver d;
  d.inputs.desktop.input = InputAccess::NotAllowed;
  permissions_guide(d, snapshot_of({{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 0}}));
  d.frame();
  d.click("Keys on screen");
  d.inputs.desktop.grant_said = "This desktop runs no password dialog, so Palvoro can\u2019t ask for the "
                                "administrator\u2019s password. To allow it, run this in a terminal:";
  d.inputs.desktop.grant_commands = {command};
  d.frame();
  d.frame();
  const ui_kit::AccessNode* shown = d.node(command);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->role, ui_kit::Role::Label);
  ASSERT_NE(d.node("Copy Command"), nullptr);
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
    EXPECT_TRUE(ui_kit::testing::write_frame_png(d.host, 1280, 820, std::string(gallery) + "/guide-grant-command.png"));
  }
  d.click("Copy Command");
  EXPECT_EQ(d.host.clipboard(), command);
}

// The shortcut step promises what the desktop gives: a shortcut heard in
// any app only where one can be, and the tray only where there is one;
// elsewhere it says what the desktop offers instead.
TEST(ShortcutStep, ItPromisesOnlyWhatThisDesktopGives) {
  struct Case {
    const char* name;
    ShortcutReach reach;
    bool tray;
    const char* title;
    const char* instead;  // nothing: no other road
    const char* stop;
  };
  const Case cases[] = {
      {"X11 or a shortcuts portal, with a tray", ShortcutReach::Anywhere, true, "Press this in any app to record.",
       nullptr, "Press it again to stop."},
      {"GNOME on Wayland, no tray", ShortcutReach::GnomeShortcuts, false, "Press this in Palvoro to record.",
       "add it to GNOME\u2019s keyboard shortcuts: Settings \u203a Shortcuts \u203a Add to GNOME.",
       "Once it is added to GNOME, press it again to stop."},
      {"another Wayland desktop", ShortcutReach::DesktopSettings, true, "Press this in Palvoro to record.",
       "that run \u201cPalvoro palvoro://start-recording\u201d", "Once your desktop carries it, press it again to stop."},
  };
  test::for_each_case(cases, [](const Case& c) {
    GuideDriver d;
    d.inputs.desktop.shortcut = c.reach;
    d.inputs.desktop.tray = c.tray;
    d.state.show_step(OnboardingStep::Shortcut);
    d.frame();
    d.frame();
    EXPECT_TRUE(d.drew_text(c.title));
    EXPECT_TRUE(d.drew_text(c.stop));
    if (c.reach != ShortcutReach::Anywhere) {
      EXPECT_FALSE(d.drew_text("Press this in any app to record."));
      EXPECT_FALSE(d.drew_text("Press it again to stop."));
    }
    if (c.instead) {
      EXPECT_TRUE(d.drew_text(c.instead));
    }
    EXPECT_EQ(d.drew_text("Palvoro lives in the system tray."), c.tray);
    EXPECT_EQ(d.drew_text("This desktop shows no system tray."), !c.tray);
    // The check step says where its choices change again.
    d.state.show_step(OnboardingStep::Check);
    d.frame();
    d.frame();
    EXPECT_EQ(d.drew_text("Change it any time from the system tray."), c.tray);
    EXPECT_EQ(d.drew_text("Change it any time in the launcher."), !c.tray);
  });
}

// The shortcut step as a reader meets it: each row says what its shortcut
// does and then its keys, read as words rather than as choices; how to stop
// and the desktop's tray note are read too; the keys are no Tab stops.
TEST(ShortcutStep, ItsRowsAreReadByName) {
  for (const bool tray : {true, false}) {
    SCOPED_TRACE(tray ? "with a tray" : "without a tray");
    GuideDriver d;
    d.inputs.desktop.shortcut = ShortcutReach::Anywhere;
    d.inputs.desktop.tray = tray;
    d.settings.restart_shortcut.reset();
    d.state.show_step(OnboardingStep::Shortcut);
    d.frame();
    d.frame();
    const auto& nodes = d.host.access_nodes();
    for (const auto& n : nodes) EXPECT_NE(n.role, ui_kit::Role::RadioButton) << n.label;
    for (const char* row : {"Pause and resume", "Drop a marker", "Restart the take"}) {
      const ui_kit::AccessNode* name = d.node(row);
      ASSERT_TRUE(name) << row;
      EXPECT_EQ(name->role, ui_kit::Role::Label);
      // The keys, or "Not set", on the same line right after the name.
      const auto at = std::find_if(nodes.begin(), nodes.end(), [&](const ui_kit::AccessNode& n) { return &n == name; });
      ASSERT_TRUE(at + 1 != nodes.end());
      const ui_kit::AccessNode& keys = *(at + 1);
      EXPECT_EQ(keys.role, ui_kit::Role::Label) << row;
      EXPECT_TRUE(keys.label.find('+') != std::string::npos || keys.label == "Not set") << row << ": " << keys.label;
      EXPECT_NEAR(keys.rect.center().y, name->rect.center().y, 2) << row;
    }
    const ui_kit::AccessNode* pause_keys = nullptr;
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
      if (nodes[i].label == "Pause and resume") pause_keys = &nodes[i + 1];
    ASSERT_TRUE(pause_keys);
    EXPECT_NE(pause_keys->label.find("Ctrl"), std::string::npos) << pause_keys->label;
    EXPECT_TRUE(d.node("Press it again to stop."));
    const char* note = tray ? "Palvoro lives in the system tray. Click the play icon for the recorder, your projects and Settings."
                            : "This desktop shows no system tray. Open Palvoro from your apps for the recorder, your projects and Settings.";
    EXPECT_TRUE(d.node(note)) << note;
    // Every Tab stop of the page is named and none is a key.
    std::vector<std::string> stops;
    for (int i = 0; i < 12; ++i) {
      d.in.keys.push_back({ui_kit::Key::Tab});
      d.frame();
      d.frame();
      const auto focused = std::find_if(nodes.begin(), nodes.end(), [](const ui_kit::AccessNode& n) { return n.focused; });
      ASSERT_TRUE(focused != nodes.end()) << "a silent Tab stop after " << (stops.empty() ? "the start" : stops.back());
      EXPECT_FALSE(focused->label.empty());
      EXPECT_NE(focused->role, ui_kit::Role::RadioButton) << focused->label;
      stops.push_back(focused->label);
    }
  }
}

// A page turned from the keyboard gives the keyboard to the new page's
// first control: it is not left on the button that went with the old page.
TEST(GuidePages, APageTurnedByReturnGivesTheKeyboardToItsFirstControl) {
  GuideDriver d;
  d.frame();
  d.frame();
  auto focused = [&]() -> const ui_kit::AccessNode* {
    for (const auto& n : d.host.access_nodes())
      if (n.focused) return &n;
    return nullptr;
  };
  for (int i = 0; i < 10 && !(focused() && focused()->label == "Get started"); ++i) {
    d.in.keys.push_back({ui_kit::Key::Tab});
    d.frame();
    d.frame();
  }
  ASSERT_TRUE(focused());
  ASSERT_EQ(focused()->label, "Get started");
  d.in.keys.push_back({ui_kit::Key::Enter});
  d.frame();
  d.frame();
  d.frame();
  ASSERT_NE(d.state.step, OnboardingStep::Welcome);
  const ui_kit::AccessNode* now = focused();
  ASSERT_TRUE(now) << "nothing has the keyboard after the page turned";
  EXPECT_NE(now->label, "Get started");
}

}  // namespace
}  // namespace palvoro::onboarding
