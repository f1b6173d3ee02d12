// The updater in the program, over a feed and an installer of the test's
// own: the menu offers the check, a found update downloads, and quitting
// installs it, waits for the package manager, or calls the quit off when
// the installation is refused or fails.

#include <openssl/evp.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/tests/app/app_fixture.h"
#include "updater/src/client/updater.h"

namespace palvoro::app::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string base64(const unsigned char* p, std::size_t n) {
  std::string out(4 * ((n + 2) / 3), '\0');
  const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), p, static_cast<int>(n));
  out.resize(static_cast<std::size_t>(len));
  return out;
}

// A feed offering build 7 ("0.9.0"), signed with a key made for the test.
class FakeFeed final : public updater::HttpTransport {
 public:
  FakeFeed() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    std::size_t len = sizeof sig;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(package.data()), package.size());
    EVP_MD_CTX_free(ctx);
    signature = base64(sig, len);
  }
  ~FakeFeed() override { EVP_PKEY_free(key_); }

  std::string public_key() const {
    unsigned char pub[32];
    std::size_t len = sizeof pub;
    EVP_PKEY_get_raw_public_key(key_, pub, &len);
    return base64(pub, len);
  }

  Result<std::string> get(const std::string&, const std::vector<updater::Header>&) override {
    return R"({"update":{"kind":"install","version":"0.9.0","build":7,"notes_html":"<ul><li>Faster exports</li></ul>",)"
           R"("url":"https://updates.invalid/pkg","size":)" +
           std::to_string(package.size()) + R"(,"ed_signature":")" + signature + R"(","critical":false}})";
  }
  Result<std::uint64_t> download(const std::string&, std::uint64_t, FunctionRef<Status(std::string_view)> sink,
                                 FunctionRef<void(std::uint64_t)> progress) override {
    PV_TRY(sink(package));
    progress(package.size());
    return package.size();
  }
  Status post(const std::string&, const std::vector<updater::Header>&, std::string_view) override { return ok(); }
  void shut_down() override {}

  const std::string package = std::string(4096, 'P');
  std::string signature;

 private:
  EVP_PKEY* key_;
};

class FakeInstaller final : public updater::InstallerLauncher {
 public:
  updater::InstallResult run(const updater::install_helper::Request&, const fs::path&, bool relaunch,
                             const std::function<void()>&) override {
    std::lock_guard lock(mutex);
    relaunches.push_back(relaunch);
    if (refuse) return {updater::InstallOutcome::Dismissed, "", {}};
    if (fails) return {updater::InstallOutcome::Failed, "E: Could not get lock /var/lib/dpkg/lock-frontend", {}};
    return {updater::InstallOutcome::Installed, "", {}};
  }
  std::mutex mutex;
  std::vector<bool> relaunches;
  bool refuse = false;
  bool fails = false;
};

class AppUpdates : public AppTest {
 protected:
  // Each app its own program and updates folders under `place`.
  App& make_updating_app(const std::string& place, bool auto_install = false) {
    settings::Settings s = onboarded();
    s.auto_install_updates = auto_install;
    write_settings(s);
    feed = std::make_shared<FakeFeed>();
    installer = std::make_shared<FakeInstaller>();
    // Each app its own action channel: a channel stays bound to the first
    // app that took it, and a test may start the program again.
    app.reset();
    actions_ = std::make_unique<actions::Channel>();
    AppOptions o;
    o.window = &window;
    o.hotkeys = &hotkeys;
    o.args = {"Palvoro"};
    o.data_dir = dir() / "data" / "Palvoro";
    o.channel = actions_.get();
    o.wake = wakes.wake();
    o.updater_setup = [this, place](updater::StartInputs& in) {
      in.program = dir() / place / "Program" / "Palvoro";
      // As the package manager lists what the package installed.
      in.package_files = dir() / place / "palvoro.list";
      test::write_text(in.package_files, in.program.string() + "\n");
      in.config = updater::UpdateConfig{"https://updates.invalid/functions/v1/appcast", feed->public_key(),
                                        std::nullopt, std::nullopt};
      in.build = "5";
      in.updates_dir = dir() / place / "Updates";
      in.transport = feed;
      in.launcher = installer;
    };
    app = std::make_unique<App>(host, std::move(o));
    return *app;
  }

  // Frames until `done` holds, waiting for the updater's workers between
  // them; false after a few seconds.
  template <class F>
  bool frames_until(F done) {
    for (int i = 0; i < 300; ++i) {
      frame();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  void send(Action a) { actions_->post(std::move(a)); }

  std::vector<bool> launches() {
    std::lock_guard lock(installer->mutex);
    return installer->relaunches;
  }

  std::shared_ptr<FakeFeed> feed;
  std::shared_ptr<FakeInstaller> installer;
  std::unique_ptr<actions::Channel> actions_;
};

TEST_F(AppUpdates, ABuildWithoutUpdateSettingsHasNoUpdater) {
  write_settings(onboarded());
  App& a = make_app();
  frame();
  EXPECT_EQ(a.updater(), nullptr);
  EXPECT_FALSE(a.menu_state().update_check_shown);
  EXPECT_FALSE(a.native_status().update_check_shown);
}

enum class Ask { Quit, RestartToUpdate, RestartRefused, InstallFails };

class AppUpdateAtQuit : public AppUpdates, public ::testing::WithParamInterface<Ask> {};

TEST_P(AppUpdateAtQuit, AFoundUpdateInstallsWhenTheProgramQuits) {
  const Ask ask = GetParam();
  App& a = make_updating_app("program");
  ASSERT_NE(a.updater(), nullptr);
  frame();
  ASSERT_TRUE(a.menu_state().update_check_shown);
  EXPECT_TRUE(a.menu_state().update_check_enabled);

  // "Check for Updates…" checks at once and shows the settings page; the
  // update found downloads, and the menu and the tray offer it.
  send(actions::CheckForUpdates{});
  ASSERT_TRUE(frames_until([&] { return a.menu_state().update_version.has_value(); }));
  EXPECT_EQ(a.screen().kind, ScreenKind::Settings);
  EXPECT_EQ(*a.menu_state().update_version, "0.9.0");
  EXPECT_EQ(a.native_status().update_version, std::optional<std::string>("0.9.0"));

  installer->refuse = ask == Ask::RestartRefused;
  installer->fails = ask == Ask::InstallFails;
  if (ask == Ask::Quit) {
    // Quitting installs the downloaded update and goes on; the notes wait
    // for the new version's first start.
    send(actions::Quit{});
    ASSERT_TRUE(frames_until([&] { return window.closed; }));
    EXPECT_EQ(launches(), std::vector<bool>{false});
    ASSERT_TRUE(a.settings().pending_whats_new.has_value());
    EXPECT_EQ(a.settings().pending_whats_new->version, "0.9.0");
    EXPECT_FALSE(a.settings().pending_whats_new->notes.empty());
    return;
  }
  // "Restart to Update": the package manager installs with a restart...
  send(actions::InstallUpdate{});
  ASSERT_TRUE(frames_until([&] { return !launches().empty(); }));
  EXPECT_EQ(launches(), std::vector<bool>{true});
  if (ask == Ask::RestartToUpdate) {
    // ...and once it is done the program quits; the installer started the
    // new copy.
    ASSERT_TRUE(frames_until([&] { return window.closed; }));
    return;
  }
  // Refused or failed: the quit is called off and the settings page says so.
  ASSERT_TRUE(frames_until([&] { return !a.quit_request().has_value(); }));
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(window.closed);
  EXPECT_EQ(a.screen().kind, ScreenKind::Settings);
  ASSERT_NE(a.updater(), nullptr);
  if (ask == Ask::RestartRefused) {
    EXPECT_EQ(a.updater()->install_note(),
              "The password dialog was closed, so Palvoro 0.9.0 (build 7) wasn\u2019t installed. Choose Restart to "
              "Update to install it.");
    EXPECT_EQ(a.menu_state().update_version, std::optional<std::string>("0.9.0")) << "the package stays ready";
  } else {
    EXPECT_EQ(a.updater()->message(), "Couldn't install Palvoro 0.9.0 (build 7). Palvoro tries again later.");
    EXPECT_FALSE(a.menu_state().update_version.has_value()) << "the failed package is dropped";
  }
}

// With automatic installs on, the session's end (or SIGTERM) quits at once
// without asking for the password; the next quit asks, once for the build,
// and the quit after a closed dialog asks no more.
TEST_F(AppUpdates, TheSessionsEndNeverAsksAndAQuitAsksOncePerBuild) {
  auto start = [&] { return &make_updating_app("program", true); };
  App* a = start();
  send(actions::CheckForUpdates{});
  ASSERT_TRUE(frames_until([&] { return a->menu_state().update_version.has_value(); }));
  send(actions::Quit{true});
  ASSERT_TRUE(frames_until([&] { return window.closed; }));
  EXPECT_TRUE(launches().empty()) << "nobody is asked for a password at the session's end";
  app.reset();
  window.closed = false;

  // The next run quits: asked once, the dialog closed, the quit goes on.
  a = start();
  installer->refuse = true;
  send(actions::CheckForUpdates{});
  ASSERT_TRUE(frames_until([&] { return a->menu_state().update_version.has_value(); }));
  send(actions::Quit{});
  ASSERT_TRUE(frames_until([&] { return window.closed; }));
  EXPECT_EQ(launches(), std::vector<bool>{false});
  app.reset();
  window.closed = false;

  // And the run after that quits without asking again for that build.
  a = start();
  send(actions::CheckForUpdates{});
  ASSERT_TRUE(frames_until([&] { return a->menu_state().update_version.has_value(); }));
  send(actions::Quit{});
  ASSERT_TRUE(frames_until([&] { return window.closed; }));
  EXPECT_TRUE(launches().empty());
}

INSTANTIATE_TEST_SUITE_P(Asks, AppUpdateAtQuit,
                         ::testing::Values(Ask::Quit, Ask::RestartToUpdate, Ask::RestartRefused, Ask::InstallFails),
                         [](const ::testing::TestParamInfo<Ask>& info) {
                           switch (info.param) {
                             case Ask::Quit: return "Quit";
                             case Ask::RestartToUpdate: return "RestartToUpdate";
                             case Ask::RestartRefused: return "InstallRefused";
                             case Ask::InstallFails: return "InstallFails";
                           }
                           return "Other";
                         });

}  // namespace
}  // namespace palvoro::app::testing
