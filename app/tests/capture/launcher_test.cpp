#include "app/src/capture/launcher.h"

#include <gtest/gtest.h>

#include "app/src/app/app.h"
#include "app/tests/capture/view_harness.h"
#include "base/testing/testing.h"
#include "platform/src/screen/screen_grabber.h"

namespace palvoro::launcher {
namespace {

using capture::testing::PostedActions;
using capture::testing::ViewRig;
using settings::TargetKind;

struct LauncherRig {
  std::shared_ptr<LauncherView> view = std::make_shared<LauncherView>();
  LauncherPanelView panel_view{view};
  ViewRig rig;
  explicit LauncherRig(double height = 700) : rig{panel_view, 340, height} {
    view->self = view;
    view->microphones = {{"mic-1", "Built-in Microphone"}, {"mic-2", "USB & Studio Mic"}};
    view->cameras = {{"cam-1", "Integrated Camera"}};
    view->displays = {{"Built-in display", 2560, 1600}};
    view->keycaps = {"Ctrl", "Alt", "Shift", "2"};
    view->choices.capture_microphone = true;
    view->choices.capture_camera = true;
    view->choices.countdown_secs = 3;
  }
};

TEST(LauncherView, DrawsEveryTargetAndMeasuresItsHeight) {
  LauncherRig r;
  float amplitude = 0.3f;
  r.view->level_reader = [&] { return amplitude; };
  for (TargetKind t : {TargetKind::display, TargetKind::window, TargetKind::area, TargetKind::device}) {
    r.view->choices.target = t;
    const auto painted = r.rig.paint(1.0, 2);
    capture::testing::write_png(painted.pixmap, "launcher-target-" + std::to_string(static_cast<int>(t)));
    EXPECT_EQ(painted.zone(24) != nullptr, t == TargetKind::window);
  }
  // On Wayland the desktop's dialog picks the window: the launcher says so
  // and offers no size for a window it does not know.
  r.view->choices.target = TargetKind::window;
  r.view->window_from_desktop = true;
  const auto wayland = r.rig.paint(1.0, 2);
  capture::testing::write_png(wayland.pixmap, "launcher-target-window-wayland");
  EXPECT_EQ(wayland.zone(24), nullptr);
  r.view->window_from_desktop = false;
  r.view->choices.target = TargetKind::display;
  r.rig.paint();
  const double plain = r.view->content_height;
  EXPECT_EQ(plain, 152 + 198 + 210 + 44 + 16);
  // A three-line notice makes a 66-point box and moves Start down by 78.
  r.view->notice = "Your pointer is larger than normal, so it will look large in the video. You can change its size in "
                   "the system settings before you record.";
  const auto painted = r.rig.paint(0, 2);
  capture::testing::write_png(painted.pixmap, "launcher-notice");
  const double grown = r.view->content_height - plain;
  EXPECT_TRUE(grown == 16 * 3 + 18 + 12 || grown == 16 * 2 + 18 + 12 || grown == 16 * 4 + 18 + 12) << grown;
  r.rig.click(80);
  EXPECT_FALSE(r.view->notice);
  // The notice of a desktop where clicks and keys cannot be recorded (a
  // picture to look at: it must fit its four lines whole).
  r.view->notice = app::kNoInputNotice;
  r.view->notice_opens_permissions = true;
  const auto no_input = r.rig.paint(0, 2);
  capture::testing::write_png(no_input.pixmap, "launcher-no-input");
  // A click on it opens the permissions page, where the access is allowed.
  ASSERT_NE(no_input.zone(81), nullptr);
  PostedActions posted;
  r.rig.click(81);
  EXPECT_FALSE(r.view->notice);
  const auto got = posted.take();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<actions::ShowPermissions>(got[0]));
  // On the keyboard and mouse's row, not the first that needs attention.
  EXPECT_EQ(std::get<actions::ShowPermissions>(got[0]).row, std::optional<std::uint8_t>(actions::kKeysPermissionRow));
}

// On a desktop that makes the recorded pictures itself (Wayland) the
// launcher says before the take how it is stopped there, for each target;
// while the desktop asks what to share, its start button gives up instead,
// and a notice of what to install fits whole.
TEST(LauncherView, SaysHowAWaylandTakeIsStoppedAndOffersToGiveUpWhileTheDesktopAsks) {
  LauncherRig r(820);
  r.rig.paint();
  const double plain = r.view->content_height;
  r.view->stop_ways = "a keyboard shortcut you bind to \u201cPalvoro palvoro://stop-recording\u201d";
  r.view->sharing_indicator = "the screen-sharing indicator in the top bar";
  for (TargetKind t : {TargetKind::display, TargetKind::window, TargetKind::area}) {
    r.view->choices.target = t;
    const std::string words = stop_ways(t, *r.view->stop_ways, r.view->sharing_indicator);
    EXPECT_NE(words.find("screen-sharing indicator"), std::string::npos) << words;
    EXPECT_NE(words.find("palvoro://stop-recording"), std::string::npos) << words;
    EXPECT_LE(wrap_words(words, 300, [](std::string_view w) { return 5.5 * double(w.size()); }).size(), 6u);
    const auto painted = r.rig.paint(0, 2);
    capture::testing::write_png(painted.pixmap, "launcher-wayland-stop-" + std::to_string(static_cast<int>(t)));
    EXPECT_GT(r.view->content_height, plain);
  }
  // Each way this desktop has, and none it lacks.
  EXPECT_EQ(stop_ways(TargetKind::display, "Ctrl Alt Shift 2", ""),
            "While it records, nothing of Palvoro shows on the recorded screen. Stop with Ctrl Alt Shift 2.");
  EXPECT_EQ(stop_ways(TargetKind::area, "Ctrl Alt Shift 2", "the indicator"),
            "While it records, nothing of Palvoro shows over the area. Stop with the control bar outside it, the "
            "indicator or Ctrl Alt Shift 2.");
  EXPECT_NE(stop_ways(TargetKind::window, "x", "").find("control bar stays"), std::string::npos);

  r.view->choices.target = TargetKind::display;
  r.view->desktop_asking = true;
  r.view->notice = "The desktop is asking what to share. Answer its dialog to start the recording, or give up.";
  auto asking = r.rig.paint(0, 2);
  capture::testing::write_png(asking.pixmap, "launcher-desktop-asking");
  ASSERT_NE(asking.zone(50), nullptr);
  PostedActions posted;
  r.rig.click(50);
  const auto got = posted.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<actions::StartRecording>(got[0]));

  r.view->desktop_asking = false;
  r.view->notice = "Could not start recording: Recording on Wayland needs the desktop portal: install "
                   "xdg-desktop-portal and xdg-desktop-portal-gnome, then sign in again.";
  const auto missing = r.rig.paint(0, 2);
  capture::testing::write_png(missing.pixmap, "launcher-missing-portal");
  EXPECT_LE(r.view->content_height, 820) << "the launcher outgrows a small screen";
  // Measured a little wide (6.5 points a character of 12-point text), it
  // still fits the notice's lines.
  const auto lines = wrap_words(*r.view->notice, 244, [](std::string_view t) { return 6.5 * double(t.size()); });
  EXPECT_LT(lines.size(), 6u) << "the notice is cut";
}

// The start button is named as it is drawn for each target, its key after
// the name.
TEST(LauncherView, TheStartButtonIsNamedAsItIsDrawn) {
  LauncherRig r;
  struct Case {
    TargetKind target;
    const char* name;
  };
  for (const Case& c : {Case{TargetKind::display, "Start recording"}, Case{TargetKind::window, "Choose window"},
                        Case{TargetKind::area, "Select area"}}) {
    r.view->choices.target = c.target;
    const auto painted = r.rig.paint();
    const auto* zone = painted.zone(50);
    ASSERT_NE(zone, nullptr) << c.name;
    const std::string tip = zone->tooltip.value_or("");
    EXPECT_EQ(tip.substr(0, tip.find("  ")), c.name);
    EXPECT_GT(tip.size(), std::string(c.name).size() + 2) << "the key follows the name: " << tip;
  }
}

TEST(LauncherView, ZonesPostChoicesAndIgnoreDisabledOptions) {
  LauncherRig r;
  PostedActions posted;
  r.view->choices.target = TargetKind::window;
  r.view->choices.hide_desktop_icons = true;
  auto painted = r.rig.paint();
  EXPECT_FALSE(painted.zone(40));  // disabled: only its switch, which registers nothing
  r.rig.click(40);
  EXPECT_TRUE(posted.take().empty());
  r.rig.click(10);
  r.rig.click(40);
  auto got = posted.take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FALSE(std::get<actions::LauncherChoices>(got[1]).hide_desktop_icons);
  // Camera off: the bubble option does nothing.
  r.view->choices.capture_camera = false;
  r.rig.click(41);
  EXPECT_TRUE(posted.take().empty());
  r.rig.click(33);
  EXPECT_EQ(std::get<actions::LauncherChoices>(posted.take().at(0)).countdown_secs, 10u);
  // A device target without devices cannot start.
  r.view->choices.target = TargetKind::device;
  r.rig.click(50);
  EXPECT_FALSE(r.rig.key(36));
  EXPECT_TRUE(posted.take().empty());
  // Consent off: the row asks for the system's privacy settings.
  r.view->mic_consent = 1;
  EXPECT_FALSE(r.rig.click(20));
  EXPECT_TRUE(std::holds_alternative<actions::OpenMicrophonePrivacy>(posted.take().at(0)));
}

// A take that counts a countdown the person's four don't offer (an agent's
// 1 s) shows that countdown, chosen, among them; the person's own choices
// keep their places around it.
TEST(LauncherView, ACountdownOfItsOwnIsShownAsTheChosenOne) {
  LauncherRig r;
  PostedActions posted;
  struct Case {
    std::uint32_t secs;
    std::vector<std::string> names;
    std::size_t chosen;
  };
  const Case cases[] = {
      {3, {"No countdown", "Countdown 3 seconds", "Countdown 5 seconds", "Countdown 10 seconds"}, 1},
      {1, {"No countdown", "Countdown 1 second", "Countdown 3 seconds", "Countdown 5 seconds", "Countdown 10 seconds"}, 1},
      {7, {"No countdown", "Countdown 3 seconds", "Countdown 5 seconds", "Countdown 7 seconds", "Countdown 10 seconds"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secs);
    r.view->choices.countdown_secs = c.secs;
    const auto painted = r.rig.paint();
    for (std::uint32_t i = 0; i < c.names.size(); ++i) {
      ASSERT_TRUE(painted.access.count(30 + i)) << i;
      EXPECT_EQ(painted.access.at(30 + i).name, c.names[i]);
      EXPECT_EQ(painted.access.at(30 + i).on, i == c.chosen) << c.names[i];
    }
    EXPECT_EQ(painted.access.count(30 + std::uint32_t(c.names.size())), 0u);
  }
  r.view->choices.countdown_secs = 1;
  r.rig.paint();
  r.rig.click(32);
  EXPECT_EQ(std::get<actions::LauncherChoices>(posted.take().at(0)).countdown_secs, 3u);
}

// On a desktop that hands the program its screen as a stream (Wayland) the
// icons are in every picture: the option stays off, hovering it says why and
// a click on it changes nothing.
TEST(LauncherView, HideDesktopIconsSaysWhereTheDesktopKeepsThem) {
  for (const bool wayland : {false, true}) {
    SCOPED_TRACE(wayland ? "Wayland" : "X");
    test::ScopedEnv session("XDG_SESSION_TYPE", std::string(wayland ? "wayland" : "x11"));
    test::ScopedEnv display("WAYLAND_DISPLAY", std::nullopt);
    LauncherRig r;
    PostedActions posted;
    r.view->choices.target = TargetKind::display;
    r.view->choices.hide_desktop_icons = true;
    const auto painted = r.rig.paint(0, 2);
    if (wayland) capture::testing::write_png(painted.pixmap, "launcher-icons-stay");
    const auto* zone = painted.zone(40);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->tooltip, wayland ? std::optional<std::string>(platform::screen::kDesktopIconsStayHere)
                                     : std::nullopt);
    r.rig.click(40);
    const auto got = posted.take();
    EXPECT_EQ(got.size(), wayland ? 0u : 1u);
  }
}

// The outline of what is recorded is not offered where the desktop composes
// every window into its pictures: the row stays off, hovering it says why and
// a click on it changes nothing.
TEST(LauncherView, HighlightIsNotOfferedWhereTheDesktopWouldFilmIt) {
  for (const bool wayland : {false, true}) {
    SCOPED_TRACE(wayland ? "Wayland" : "X");
    test::ScopedEnv session("XDG_SESSION_TYPE", std::string(wayland ? "wayland" : "x11"));
    test::ScopedEnv display("WAYLAND_DISPLAY", std::nullopt);
    for (TargetKind t : {TargetKind::window, TargetKind::area}) {
      LauncherRig r;
      PostedActions posted;
      r.view->choices.target = t;
      r.view->choices.highlight_area = true;
      const auto painted = r.rig.paint(0, 2);
      if (wayland && t == TargetKind::area) capture::testing::write_png(painted.pixmap, "launcher-no-highlight");
      const auto* zone = painted.zone(43);
      ASSERT_TRUE(zone);
      const std::string tip = zone->tooltip.value_or("");
      EXPECT_EQ(tip.rfind("Not offered on this desktop", 0) == 0, wayland) << tip;
      r.rig.click(43);
      EXPECT_EQ(posted.take().size(), wayland ? 0u : 1u);
    }
  }
}

TEST(LauncherView, KeysMoveTheTargetButNeverToDevice) {
  LauncherRig r;
  PostedActions posted;
  struct Case {
    TargetKind from;
    std::uint16_t key;
    TargetKind to;
  };
  const Case cases[] = {{TargetKind::display, 124, TargetKind::window}, {TargetKind::area, 124, TargetKind::display},
                        {TargetKind::display, 123, TargetKind::area},   {TargetKind::device, 124, TargetKind::window},
                        {TargetKind::device, 123, TargetKind::area},    {TargetKind::window, 123, TargetKind::display}};
  for (const Case& c : cases) {
    r.view->choices.target = c.from;
    EXPECT_TRUE(r.rig.key(c.key));
    EXPECT_EQ(r.view->choices.target, c.to);
    // The keyboard's focus goes with the target (zones 10, 11, 12).
    EXPECT_EQ(r.rig.focus(), 10 + std::uint32_t(c.to));
  }
  EXPECT_TRUE(r.rig.key(0xFFFF, "3"));
  EXPECT_EQ(r.view->choices.target, TargetKind::area);
  EXPECT_EQ(r.rig.focus(), 12u);
  posted.take();
  EXPECT_TRUE(r.rig.key(0xFFFF, ",", false, true));
  EXPECT_TRUE(r.rig.key(0xFFFF, "o", false, true));
  EXPECT_TRUE(r.rig.key(53));
  EXPECT_FALSE(r.rig.key(0xFFFF, "x"));
  const auto got = posted.take();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<actions::OpenSettings>(got[0]));
  EXPECT_TRUE(std::holds_alternative<actions::ShowProjects>(got[1]));
  EXPECT_TRUE(std::holds_alternative<actions::CloseLauncher>(got[2]));
}

TEST(LauncherMenus, CheckedEntriesFollowTheChoices) {
  LauncherRig r;
  r.rig.paint();
  // Microphone on with no id: the first one is checked.
  auto menu = r.rig.click(20);
  ASSERT_TRUE(menu);
  // The menu has closed once the click's effects ran: open no more, closing time kept.
  EXPECT_FALSE(r.view->menu_open);
  EXPECT_TRUE(r.view->menu_closed_at);
  EXPECT_EQ(capture::testing::menu_texts(*menu),
            (std::vector<std::string>{"(Microphone)", "No microphone", "--", "[x] Built-in Microphone",
                                      "USB & Studio Mic"}));
  PostedActions posted;
  capture::testing::choose(*menu, "USB");
  EXPECT_EQ(r.view->choices.microphone_id, "mic-2");
  EXPECT_EQ(posted.take().size(), 1u);
  // An id that is not listed checks nothing; microphone off checks "No microphone".
  r.view->choices.microphone_id = "gone";
  EXPECT_EQ(capture::testing::menu_texts(ViewResponse::Menu{{}, mic_menu(r.view)})[3], "Built-in Microphone");
  r.view->choices.capture_microphone = false;
  EXPECT_EQ(capture::testing::menu_texts(ViewResponse::Menu{{}, mic_menu(r.view)})[1], "[x] No microphone");

  // A chosen app that is not running is listed after the running ones, checked.
  Services services;
  services.window_apps = [] { return std::vector<settings::AudioApp>{{"firefox", "Firefox"}}; };
  set_services(std::move(services));
  r.view->choices.system_audio_apps = {{"spotify", "Spotify"}};
  r.view->choices.capture_system_audio = false;
  auto sound = ViewResponse::Menu{{}, sound_menu(r.view)};
  EXPECT_EQ(capture::testing::menu_texts(sound),
            (std::vector<std::string>{"(Record the sound of)", "Every app", "--", "Firefox", "[x] Spotify", "--",
                                      "(Chosen apps join in when they start)"}));
  capture::testing::choose(sound, "Spotify");
  EXPECT_TRUE(r.view->choices.system_audio_apps.empty());
  EXPECT_TRUE(r.view->choices.capture_system_audio);
  set_services({});
  // No sizes: keep, two separators and the settings entry.
  EXPECT_EQ(capture::testing::menu_texts(ViewResponse::Menu{{}, window_size_menu(r.view)}),
            (std::vector<std::string>{"(Before recording, resize the window to)", "[x] Keep its size", "--", "--",
                                      "Edit Sizes in Settings\u2026"}));
}

TEST(LauncherPlacement, OverTheTrayIconOrInTheCorner) {
  const Rect work{0, 40, 1440, 860};
  bool up = false;
  // Bottom taskbar: above the icon, growing up.
  EXPECT_EQ(place(work, Rect{1300, 5, 24, 24}, 520, &up), (Rect{1092, 40 + 8, 340, 520}));
  EXPECT_TRUE(up);
  // Top taskbar: 6 points below the icon, growing down.
  EXPECT_EQ(place(Rect{0, 0, 1440, 870}, Rect{700, 875, 24, 24}, 520, &up), (Rect{542, 875 - 6 - 520, 340, 520}));
  EXPECT_FALSE(up);
  // No icon: the bottom-right corner.
  EXPECT_EQ(place(work, std::nullopt, 520, &up), (Rect{1440 - 352, 52, 340, 520}));
  // A work area narrower than 356 points centres the panel instead of clamping.
  EXPECT_EQ(place(Rect{0, 0, 300, 900}, Rect{10, 0, 20, 20}, 520, &up).x, -20);
}

TEST(LauncherRules, AppsSummaryAndWrapping) {
  EXPECT_EQ(apps_summary({}), "Every app\u2019s sound");
  EXPECT_EQ(apps_summary({{"a", "Zoom"}}), "Only Zoom");
  EXPECT_EQ(apps_summary({{"a", "Zoom"}, {"b", "Slack"}}), "Only Zoom and Slack");
  EXPECT_EQ(apps_summary({{"a", "A"}, {"b", "B"}, {"c", "C"}}), "Only 3 apps");
  auto width = [](std::string_view t) { return 10.0 * static_cast<double>(t.size()); };
  EXPECT_EQ(wrap_words("aa bb cc", 50, width), (std::vector<std::string>{"aa bb", "cc"}));
  EXPECT_EQ(wrap_words("averyveryverylongword x", 50, width), (std::vector<std::string>{"averyveryverylongword", "x"}));
  EXPECT_EQ(wrap_words("a b c d e f g h", 10, width).size(), 6u);  // only the first six lines
}

}  // namespace
}  // namespace palvoro::launcher
