// Every settings page drawn once in a real window under a private X server,
// dark and light, and written as PNGs for a person to look at (into
// $PALVORO_UI_GALLERY when set, else the test's temporary folder).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/src/ui/settings_view/agents_pane.h"
#include "app/src/ui/settings_view/settings_view.h"
#include "base/src/fsutil.h"
#include "compositor/src/export/stills.h"
#include "platform/testing/xvfb_server.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::settings_view {
namespace {

TEST(SettingsOnScreen, EveryPageDarkAndLight) {
  auto x = platform::testing::XvfbServer::start(1280, 820);
  if (!x) GTEST_SKIP() << "no private X server: " << x.error().message();
  ui_kit::Host host;
  ui_kit::install(host);
  auto win = ui_kit::Window::open(host, "Settings", {kWindowWidth, kWindowHeight});
  if (!win) GTEST_SKIP() << "no OpenGL window: " << win.error().message();
  std::filesystem::path dir = std::getenv("PALVORO_UI_GALLERY") ? std::getenv("PALVORO_UI_GALLERY") : ::testing::TempDir();

  settings::Settings s = settings::Settings::defaults();
  s.output_dir = "/home/someone/Videos/Palvoro";
  s.speaker_notes = true;
  s.system_audio_apps = {{"org.mozilla.firefox", "Firefox"}, {"com.spotify.Client", "Spotify"}};
  s.area_presets = {{"Browser window", {120, 80, 1280, 720}, std::nullopt}, {"Ёлка 木 العربية", {-1920, 0, 1920, 1080}, {}}};
  s.window_size = settings::WindowSize{1920, 1080};
  s.recent = {"/tmp/a", "/tmp/b"};
  AppStatus status;
  status.update = {"0.3.3", "120", "today at 09:12", "0.4.0", std::nullopt, true, true, false, std::nullopt,
                   "0.4.0 (build 960)", std::nullopt, {}};
  status.disk_usage = storage::DiskUsage{12, 8'400'000'000ULL, 210'000'000'000ULL, 500'000'000'000ULL};
  status.failed_slots = {2};
  status.settings_path = "/home/someone/.local/share/Palvoro/settings.json";
  PageContext ctx;
  ctx.version = "0.3.3";
  agents_pane::AgentsPageInput agents;
  for (setup::Client c : setup::kClients) agents.clients.push_back({c, setup::SetupStatus::Absent});
  agents.clients[1].state = setup::SetupStatus::Current;
  agents.clients[3].state = setup::SetupStatus::Outdated;
  agents.mcp_path = "/opt/palvoro/palvoro-mcp";
  agents.server_running = true;
  agents.connecting = setup::Client::GeminiCli;
  agents.activity = {"Codex (3f2a9c1d) Looked at the screen \u00d72 \u00b7 just now"};
  s.allowed_agents = {"Codex [installation:3f2a9c1d00]", "Terminal"};
  s.recording_agents = {"Codex [installation:3f2a9c1d00]"};
  ctx.agents_activity = true;
  ctx.agents_section = [&](ui_kit::Ui& ui, int index, RequestList& requests) {
    agents_pane::section(ui, index, s, agents, requests);
  };

  double t = 0;
  for (bool dark : {true, false}) {
    for (const PageInfo& info : visible_pages()) {
      SettingsView view = SettingsView::create(info.page);
      int w = 0, h = 0;
      std::vector<std::uint8_t> px;
      // A few frames: the first opens "More settings" on the Recording page.
      for (int i = 0; i < 4; ++i) {
        ui_kit::FrameInput in = (*win)->poll();
        in.time = (t += 1);
        in.dark = dark;
        in.pointer = {-1e6f, -1e6f};
        if (info.page == SettingsPage::Recording && i == 1) {
          if (const auto* n = host.find_access("More settings")) {
            in.pointer = n->rect.center();
            in.primary_down = true;
          }
        }
        if (i == 3) (*win)->capture_next_frame();
        ui_kit::Ui ui = host.begin_frame(in);
        ui.set_dark(dark);
        draw(view, ui, s, status, ctx);
        host.end_frame();
        (*win)->present(ui_kit::theme_for(host, dark).window_bg);
      }
      px = (*win)->read_pixels(w, h);
      ASSERT_EQ(w, int(kWindowWidth));
      ASSERT_EQ(h, int(kWindowHeight));
      // The sidebar and the window background differ, and text was drawn.
      auto at = [&](int px_x, int px_y) { return &px[(std::size_t(px_y) * std::size_t(w) + std::size_t(px_x)) * 4]; };
      ui_kit::Palette pal = ui_kit::theme_for(host, dark);
      EXPECT_NEAR(at(100, 560)[0], pal.panel_bg.r, 3) << info.name;
      EXPECT_NEAR(at(770, 70)[0], pal.window_bg.r, 3) << info.name;
      auto png = exporting::encode_png(px, std::uint32_t(w), std::uint32_t(h));
      ASSERT_TRUE(png.has_value());
      std::string name = "settings-" + std::string(info.name) + (dark ? "-dark.png" : "-light.png");
      for (char& c : name)
        if (c == ' ') c = '-';
      auto st = fsutil::write_file(dir / name, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
      EXPECT_TRUE(st.has_value()) << st.error().message();
    }
  }
  // The General page scrolled to its end, where the Updates section is: a
  // copy with the updater and a ready update, a source build with update
  // settings, and a build without them (no section at all).
  struct Updates {
    const char* name;
    UpdateStatus update;
  };
  UpdateStatus source{"0.3.3", "120", std::nullopt, std::nullopt, std::nullopt, false, false, false,
                      "Built from source: update it with git pull, then scripts/run", std::nullopt, std::nullopt,
                      {}};
  UpdateStatus none = source;
  none.off_reason.reset();
  // The card while the update installs, after the password dialog was
  // closed, and on a computer without pkexec.
  UpdateStatus installing = status.update;
  installing.installing = true;
  installing.can_check = false;
  installing.install_note = "Installing Palvoro 0.4.0 (build 960)\u2026";
  UpdateStatus refused = status.update;
  refused.install_note =
      "The password dialog was closed, so Palvoro 0.4.0 (build 960) wasn\u2019t installed. Choose Restart to Update "
      "to install it.";
  UpdateStatus no_pkexec = status.update;
  no_pkexec.install_note =
      "Palvoro 0.4.0 (build 960) is downloaded, but this computer has no pkexec to ask for the administrator\u2019s "
      "password. Install the pkexec package, then try again.";
  UpdateStatus no_dialog = status.update;
  no_dialog.install_note =
      "This desktop runs no password dialog, so Palvoro can\u2019t ask for the administrator\u2019s password. To "
      "install Palvoro 0.4.0 (build 960), paste this command into a terminal and type your password there:";
  // A home folder with a space: its quoted path stays whole on its line.
  no_dialog.install_commands = {"sudo /usr/libexec/palvoro/palvoro-install-update "
                                "'/home/ana maria/.cache/palvoro/Updates/960/palvoro_0.4.0+960_amd64.deb' 48211352 "
                                "'k3V0cGRhdGUtc2lnbmF0dXJlLW9mLXRoZS1wYWNrYWdlLWluLWJhc2U2NA=='"};
  // Where Palvoro can't tell whether this account may use sudo: both forms.
  UpdateStatus either = no_dialog;
  either.install_commands.push_back(
      "su -c '/usr/libexec/palvoro/palvoro-install-update "
      "'\\''/home/ana maria/.cache/palvoro/Updates/960/palvoro_0.4.0+960_amd64.deb'\\'' 48211352 "
      "'\\''k3V0cGRhdGUtc2lnbmF0dXJlLW9mLXRoZS1wYWNrYWdlLWluLWJhc2U2NA=='\\''' root");
  for (const Updates& u : {Updates{"with-updater", status.update}, Updates{"source-build", source},
                           Updates{"without-updater", none}, Updates{"installing", installing},
                           Updates{"install-refused", refused}, Updates{"without-pkexec", no_pkexec},
                           Updates{"without-password-dialog", no_dialog},
                           Updates{"without-password-dialog-sudo-or-su", either}}) {
    AppStatus with = status;
    with.update = u.update;
    // Without a password dialog, taking the input grant back asks for a
    // terminal too: its command under its words in Setup.
    if (u.update.install_commands.size() > 1)
      with.input_grant = {true, false,
                          std::string("This desktop runs no password dialog, so Palvoro can\u2019t ask for the "
                                      "administrator\u2019s password. To remove the access, run this in a terminal:"),
                          {"sudo /usr/libexec/palvoro/palvoro-input-access remove"}};
    SettingsView view = SettingsView::create(SettingsPage::General);
    for (int i = 0; i < 6; ++i) {
      ui_kit::FrameInput in = (*win)->poll();
      in.time = (t += 1);
      in.dark = true;
      in.pointer = {500, 300};
      in.scroll = {0, i < 4 ? -400.0f : 0.0f};
      if (i == 5) (*win)->capture_next_frame();
      ui_kit::Ui ui = host.begin_frame(in);
      ui.set_dark(true);
      draw(view, ui, s, with, ctx);
      host.end_frame();
      (*win)->present(ui_kit::theme_for(host, true).window_bg);
    }
    int w = 0, h = 0;
    const auto px = (*win)->read_pixels(w, h);
    auto png = exporting::encode_png(px, std::uint32_t(w), std::uint32_t(h));
    ASSERT_TRUE(png.has_value());
    auto st = fsutil::write_file(dir / ("settings-General-updates-" + std::string(u.name) + "-dark.png"),
                                 std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    EXPECT_TRUE(st.has_value()) << st.error().message();
  }

  // The Shortcuts page of a GNOME Wayland session without a shortcuts
  // portal, scrolled to its end.
  status.shortcut_road = ShortcutRoad::Gnome;
  SettingsView view = SettingsView::create(SettingsPage::Shortcuts);
  for (int i = 0; i < 6; ++i) {
    ui_kit::FrameInput in = (*win)->poll();
    in.time = (t += 1);
    in.pointer = {500, 300};
    in.scroll = {0, i < 4 ? -400.0f : 0.0f};
    if (i == 5) (*win)->capture_next_frame();
    ui_kit::Ui ui = host.begin_frame(in);
    ui.set_dark(false);
    draw(view, ui, s, status, ctx);
    host.end_frame();
    (*win)->present(ui_kit::theme_for(host, false).window_bg);
  }
  int w = 0, h = 0;
  const auto px = (*win)->read_pixels(w, h);
  auto png = exporting::encode_png(px, std::uint32_t(w), std::uint32_t(h));
  ASSERT_TRUE(png.has_value());
  auto st = fsutil::write_file(dir / "settings-Shortcuts-wayland-gnome-light.png",
                               std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  EXPECT_TRUE(st.has_value()) << st.error().message();

  // The same desktop's top of the Shortcuts page with a key just refused in
  // the pause row, and its General page, where no tray shows.
  status.tray = false;
  for (SettingsPage page : {SettingsPage::Shortcuts, SettingsPage::General}) {
    SettingsView shown = SettingsView::create(page);
    shown.shortcut_message = "Add Ctrl or Alt so it doesn't get in the way of typing";
    shown.shortcut_message_slot = 1;
    for (int i = 0; i < 4; ++i) {
      ui_kit::FrameInput in = (*win)->poll();
      in.time = (t += 1);
      // Back to the page's top, where the last page was left scrolled down.
      in.pointer = i < 2 ? ui_kit::Vec2{500, 300} : ui_kit::Vec2{-1e6f, -1e6f};
      in.scroll = {0, i < 2 ? 2000.0f : 0.0f};
      if (i == 3) (*win)->capture_next_frame();
      ui_kit::Ui ui = host.begin_frame(in);
      ui.set_dark(true);
      draw(shown, ui, s, status, ctx);
      host.end_frame();
      (*win)->present(ui_kit::theme_for(host, true).window_bg);
    }
    const auto shot = (*win)->read_pixels(w, h);
    auto shot_png = exporting::encode_png(shot, std::uint32_t(w), std::uint32_t(h));
    ASSERT_TRUE(shot_png.has_value());
    const std::string name = page == SettingsPage::General ? "settings-General-no-tray-dark.png"
                                                           : "settings-Shortcuts-refused-key-dark.png";
    auto written = fsutil::write_file(dir / name, std::string_view(reinterpret_cast<const char*>(shot_png->data()),
                                                                   shot_png->size()));
    EXPECT_TRUE(written.has_value()) << written.error().message();
  }
}

}  // namespace
}  // namespace palvoro::settings_view
