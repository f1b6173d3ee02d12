/*
 * Runs Updater against a loopback feed, a temporary folder and the curl transport, with a fake
 * launcher or shell scripts in place of the password prompt. A test sets feed_body_, starts a
 * check and calls pump, which polls until the background work shows its result; then the updater's
 * state and the files on disk are compared. An installation the person asks for goes through
 * request_install, a poll that returns quit_to_install, install_now, and further polls until
 * install_run leaves Running. The tests without the fixture check hold decisions, texts, JSON,
 * commands and the conditions for having an updater.
 */
#include "updater/src/client/updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

#include "base/testing/testing.h"
#include "updater/src/hold/hold.h"
#include "updater_fixtures.h"

namespace palvoro::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What one call of the launcher was given, so tests can count the calls and compare their
// arguments.
struct Launch {
  fs::path installer;
  fs::path dir;
  bool relaunch = false;
};

// Answers at once with a result chosen by the test and starts no process. Tests set outcome and
// detail before an installation begins, and read launches once install_run shows that it has
// ended.
class FakeLauncher : public InstallerLauncher {
 public:
  InstallResult run(const install_helper::Request& request, const fs::path& dir, bool relaunch,
                    const std::function<void()>& started) override {
    launches.push_back({request.package, dir, relaunch});
    // Only an installation the administrator's side began says so.
    const bool began = outcome == InstallOutcome::Installed || outcome == InstallOutcome::Failed ||
                       outcome == InstallOutcome::NotChecked || outcome == InstallOutcome::Refused;
    // The callback may be empty, and calling an empty std::function throws, hence the second
    // condition.
    if (began && started) started();
    // Commands for a terminal accompany NoAgent alone, the same rule the test of run_installer
    // checks for the real launcher.
    return InstallResult{outcome, detail,
                         outcome == InstallOutcome::NoAgent ? commands : std::vector<std::string>()};
  }
  std::vector<Launch> launches;
  InstallOutcome outcome = InstallOutcome::Installed;
  std::string detail;
  std::vector<std::string> commands = {"sudo /usr/libexec/palvoro/palvoro-install-update /p.deb 1 U0lH"};
};

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Larger than the 1048576 bytes StalledDownload sends before it holds the connection, so a
    // stalled download still has bytes to come.
    package_ = std::string(3 * 1048576 + 123, 'P');
    signature_ = key_.sign_b64(package_);
    auto& h = server_.http();
    h.Get("/functions/v1/appcast", [this](const httplib::Request& req, httplib::Response& res) {
      // Handlers run on the server's threads, so the lists of queries and reports are filled and
      // read under mutex_.
      std::lock_guard lock(mutex_);
      feed_queries_.push_back(req.target);
      res.set_content(feed_body_, "application/json");
    });
    h.Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
      // Counting the requests lets a test prove that a kept package was not fetched a second time.
      ++package_requests_;
      res.set_content(package_, "application/octet-stream");
    });
    h.Post("/functions/v1/update-events", [this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(mutex_);
      events_.push_back(req.body);
    });
    server_.start();
    // Shared with the updater through setup(), so the test can change the outcome and read the
    // launches while an updater holds it.
    launcher_ = std::make_shared<FakeLauncher>();
  }

  // Needs a started server, since the address contains its port. The size is that of the real
  // package; the signature is the caller's, so a test can offer one that doesn't match.
  std::string offer_json(std::uint64_t build, const std::string& signature, bool critical = false) {
    return R"({"update":{"kind":"install","version":"0.4.0","build":)" + std::to_string(build) +
           R"(,"notes_html":"<p>New</p><ul><li>Faster</li></ul>","url":")" + server_.url("/pkg") + R"(","size":)" +
           std::to_string(package_.size()) + R"(,"ed_signature":")" + signature + R"(","critical":)" +
           (critical ? "true" : "false") + "}}";
  }

  // The running build is 950 unless a test says otherwise, which makes the offered 960 newer. A
  // test can change the returned setup before it builds an Updater from it, and two updaters made
  // from it one after the other share the same updates folder, as two runs of the program would.
  Updater::Setup setup(std::uint64_t build = 950) {
    Updater::Setup s;
    s.config.feed_url = server_.url("/functions/v1/appcast");
    s.config.events_url = server_.url("/functions/v1/update-events");
    s.config.access_token = "TOKEN";
    s.config.update_key = key_.public_b64();
    s.env.build = std::to_string(build);
    s.env.version = "0.3.3";
    s.env.os = "6.1.0";
    s.env.device = "dev-1";
    s.build = build;
    s.updates_dir = dir_.path() / "Updates";
    s.install_dir = dir_.path() / "Program";
    s.transport = make_curl_transport();
    s.launcher = launcher_;
    // The wall clock stands still at wall_, so the age of a last check comes out exact. Polls take
    // the steady clock separately, as an argument.
    s.wall_clock = [this] { return wall_; };
    // Only the test of an installation from a terminal writes this file. For the others it doesn't
    // exist, which reads as no installed package.
    s.package_status = dir_.path() / "dpkg-status";
    return s;
  }

  // Polls until `done` holds (or gives up after a few seconds).
  template <class F>
  PollResult pump(Updater& u, F done, bool busy = false) {
    PollResult r;
    // 500 rounds with 10 ms of sleep make at least 5 s. Running out records a failure but doesn't
    // stop the test: the caller goes on with the last result.
    for (int i = 0; i < 500; ++i) {
      r = u.poll(busy, false, std::chrono::steady_clock::now());
      // Looked at only after a poll, so at least one poll happens even if the condition held
      // beforehand.
      if (done()) return r;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "timed out waiting for the updater";
    return r;
  }

  // Each report goes out on its own short-lived thread, so reports of one
  // update can arrive in any order.
  static bool any_contains(const std::vector<std::string>& events, std::string_view text) {
    return std::any_of(events.begin(), events.end(),
                       [&](const std::string& e) { return e.find(text) != std::string::npos; });
  }

  // Waits about 3 s for n reports and returns a copy made under the lock, because a handler may
  // append at any moment. After a timeout it returns what has arrived, so callers check the size
  // before they index.
  std::vector<std::string> wait_events(std::size_t n) {
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard lock(mutex_);
        if (events_.size() >= n) return events_;
      }
      std::this_thread::sleep_for(10ms);
    }
    std::lock_guard lock(mutex_);
    return events_;
  }

  test::TempDir dir_;
  fixtures::SigningKey key_;
  fixtures::LoopbackServer server_;
  std::shared_ptr<FakeLauncher> launcher_;
  std::string package_, signature_, feed_body_ = "{}";
  std::atomic<int> package_requests_{0};
  std::mutex mutex_;
  std::vector<std::string> feed_queries_, events_;
  // A round number of seconds that the last-check times in the tests are counted from.
  WallTime wall_ = WallTime(std::chrono::seconds(1'800'000'000));
};

TEST_F(UpdaterTest, FirstCheckFollowsTheLastOne) {
  struct Case {
    const char* name;
    // No value means that no last-check file is written at all.
    std::optional<std::string> last_check;
    std::chrono::seconds expected;
  };
  // Checks are six hours apart. 1799982000 lies 18000 s, five hours, before wall_, so one hour or
  // 3600 s remains. At 5 h 59 min 30 s only 30 s would remain, and the wait is raised to 60 s. A
  // time in the future, or text that is no usable number, counts as never checked and also gives
  // 60 s.
  const std::vector<Case> cases = {
      {"never checked", std::nullopt, 60s},
      {"5 hours ago", "1799982000", 3600s},
      {"5 h 59 min 30 s ago", std::to_string(1'800'000'000 - (6 * 3600 - 30)), 60s},
      {"7 hours ago", std::to_string(1'800'000'000 - 7 * 3600), 60s},
      {"in the future", "1900000000", 60s},
      {"letters", "soon", 60s},
      {"beyond any clock", "99999999999999999999", 60s},
      {"with white space and a plus", " +1799982000\n", 3600s},
  };
  test::for_each_case(cases, [&](const Case& c) {
    // The rows share one folder, so a last-check file from the row before has to go first.
    fs::remove_all(dir_.path() / "Updates");
    if (c.last_check) {
      fs::create_directories(dir_.path() / "Updates");
      test::write_text(dir_.path() / "Updates" / "last-check", *c.last_check);
    }
    Updater u(setup());
    const auto now = std::chrono::steady_clock::now();
    // The first check is counted from the time given to this poll, so the differences below are
    // whole seconds. The wait that poll returns must agree with next_check().
    auto r = u.poll(false, false, now);
    ASSERT_TRUE(u.next_check());
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(*u.next_check() - now), c.expected);
    ASSERT_TRUE(r.wait);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(*r.wait), c.expected);
  });
}

TEST_F(UpdaterTest, CheckDownloadAndInstall) {
  feed_body_ = offer_json(960, signature_);
  Updater u(setup());
  u.check_now();
  // The message is there as soon as check_now returns, before any poll.
  EXPECT_EQ(u.message(), "Checking for updates\u2026");
  EXPECT_FALSE(u.is_idle());
  pump(u, [&] { return u.ready().has_value(); });
  {
    std::lock_guard lock(mutex_);
    ASSERT_EQ(feed_queries_.size(), 1u);
    // The whole query is compared, so a parameter that is added, dropped or moved shows up here.
    EXPECT_EQ(feed_queries_[0],
              "/functions/v1/appcast?device=dev-1&build=950&version=0.3.3&channel=stable&os=6.1.0&arch=x86_64&platform=" +
                  std::string(platform_name()));
  }
  const fs::path installer = dir_.path() / "Updates" / "960" / package_file_name("0.4.0", 960);
  // The package lies in a folder named after its build, which is how later cleaning finds it.
  EXPECT_EQ(u.ready()->path, installer);
  EXPECT_TRUE(u.ready()->asap) << "a check the person started installs as soon as possible";
  EXPECT_EQ(test::read_text(installer), package_);
  // Until it has been checked, a download bears the package's name with .part added.
  EXPECT_FALSE(fs::exists(installer.string() + ".part"));
  EXPECT_FALSE(u.message().has_value());
  EXPECT_TRUE(fs::exists(dir_.path() / "Updates" / "last-check"));
  // The standing wall clock puts the check zero seconds ago.
  EXPECT_EQ(u.status().last_checked, "just now");
  auto notes = u.take_notes();
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->lines, (std::vector<std::string>{"New", "\xE2\x80\xA2 Faster"}));
  // Notes are handed out once, so the same notes aren't shown twice.
  EXPECT_FALSE(u.take_notes());
  auto events = wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  // In the report the build is a string, while the feed gives it as a number.
  EXPECT_EQ(events[0], R"({"platform":")" + std::string(platform_name()) +
                           R"(","device":"dev-1","event":"downloaded","build":"960","version":"0.4.0","channel":"stable","os":"6.1.0","arch":"x86_64"})");

  // The person's "Restart to Update": the next frame asks to quit and install.
  EXPECT_FALSE(u.request_install(true)) << "not while recording or exporting";
  // This only records the wish. The poll that follows turns it into quit_to_install and marks the
  // hold as installing.
  EXPECT_TRUE(u.request_install(false));
  auto r = u.poll(false, true, std::chrono::steady_clock::now());
  EXPECT_TRUE(r.quit_to_install);
  EXPECT_TRUE(u.hold().installing);
  EXPECT_FALSE(u.install_on_quit(true)) << "an installation has begun already";
  // In these tests 1 means that the installation is under way and its result comes through later
  // polls, and 2 means that it ended before the launcher was called.
  EXPECT_EQ(u.install_now(), 1);
  EXPECT_EQ(u.install_run(), InstallRun::Running);
  EXPECT_EQ(u.install_note(), "Waiting for the administrator\u2019s password to install Palvoro 0.4.0 (build 960)\u2026");
  EXPECT_EQ(u.status().install_note, u.install_note());
  u.poll(false, true, std::chrono::steady_clock::now());
  // The fake launcher answers at once, so the run may be over before a poll sees the Installing
  // note; either will do. The note is looked at only while the run is still Running.
  pump(u, [&] { return u.install_run() != InstallRun::Running || u.install_note()->starts_with("Installing"); });
  pump(u, [&] { return u.install_run() != InstallRun::Running; });
  EXPECT_EQ(u.install_run(), InstallRun::Done);
  ASSERT_EQ(launcher_->launches.size(), 1u);
  EXPECT_EQ(launcher_->launches[0].installer, installer);
  EXPECT_EQ(launcher_->launches[0].dir, dir_.path() / "Program");
  EXPECT_TRUE(launcher_->launches[0].relaunch);
  // The marker stays after a run that succeeded. It holds the build being installed and the build
  // it started from, which lets the next start tell whether the new build took over.
  EXPECT_EQ(test::read_text(dir_.path() / "Updates" / "installing.json"),
            R"({"build":960,"version":"0.4.0","from_build":950})");

  // The next start, on the new build, finds the marker of its own build:
  // nothing to report, and the folders of builds up to it go.
  u.~Updater();
  // The first updater has been destroyed by hand, and the second is built in its place as build
  // 960. The destructor at the end of the test then belongs to this second one.
  new (&u) Updater(setup(960));
  EXPECT_FALSE(fs::exists(dir_.path() / "Updates" / "installing.json"));
  EXPECT_FALSE(fs::exists(dir_.path() / "Updates" / "960"));
  EXPECT_FALSE(u.last_failed_report());
}

// A server that sends the first mebibyte of the package and then holds the
// connection until the test lets it go.
// The stall's state is shared with the server's handlers: a request that
// comes after the test (a job left behind by an updater that went) finds the
// stall released and ends at once instead of waiting on what is gone.
class StalledDownload {
 public:
  explicit StalledDownload(httplib::Server& http, std::size_t size) : state_(std::make_shared<State>()) {
    // The handler outlives this object, since the server keeps it. It therefore captures the
    // state's shared pointer and the size by value, and never this.
    http.Get("/stall", [state = state_, size](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(size, "application/octet-stream",
                               [state](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The call at offset 0 returns at once, so the client sees
                                 // progress. The next one, at offset 1048576, is the one that
                                 // waits.
                                 if (offset == 0) {
                                   const std::string first(1048576, 'P');
                                   return sink.write(first.data(), first.size());
                                 }
                                 std::unique_lock lock(state->mutex);
                                 state->stalled = true;
                                 state->cv.notify_all();
                                 // Keeps one of the server's threads busy until release(). A
                                 // handler still waiting here would hold up the server's stop, so
                                 // the destructor releases too.
                                 state->cv.wait(lock, [&] { return state->released; });
                                 return false;
                               });
    });
  }
  ~StalledDownload() { release(); }
  // Waits until a request has reached the stall, and then readies the
  // stall for the next request.
  bool wait_stalled() {
    std::unique_lock lock(state_->mutex);
    // The predicate also covers a request that reached the stall before this call. After 20 s
    // without one the result is false.
    const bool stalled = state_->cv.wait_for(lock, 20s, [this] { return state_->stalled; });
    state_->stalled = false;
    return stalled;
  }
  void release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->cv.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool stalled = false;
    bool released = false;
  };
  std::shared_ptr<State> state_;
};

TEST_F(UpdaterTest, TheQuitOrTheUpdatersEndEndsAStalledDownloadAtOnce) {
  struct Case {
    const char* name;
    bool quit;  // the program's quit; otherwise the updater goes
  };
  const std::vector<Case> cases = {{"the quit", true}, {"the updater goes", false}};
  StalledDownload stall(server_.http(), package_.size());
  std::string offer = offer_json(960, signature_);
  // Puts the stalling route in place of /pkg, the only place in the offer where that text stands;
  // size and signature stay those of the real package.
  offer.replace(offer.find("/pkg"), 4, "/stall");
  feed_body_ = offer;
  const fs::path build_dir = dir_.path() / "Updates" / "960";
  const fs::path installer = build_dir / package_file_name("0.4.0", 960);
  test::for_each_case(cases, [&](const Case& c) {
    auto u = std::make_unique<Updater>(setup());
    // An alarm an hour away is one more job that has to end early; left alone, it would outlast
    // the 3 s allowed for settling.
    u->start_alarm(1h);
    u->check_now();
    // A percent sign in the message shows that the download, and not just the check, has begun.
    // There may be no message yet, so that is tested first.
    pump(*u, [&] { return u->message() && u->message()->find("%") != std::string::npos; });
    ASSERT_TRUE(stall.wait_stalled());
    EXPECT_TRUE(fs::exists(installer.string() + ".part"));
    // Both rows are measured from here while the server still holds the connection, as the stall
    // is released only after the last row. The end can therefore only come from the updater's
    // side.
    const auto began = std::chrono::steady_clock::now();
    if (c.quit) {
      u->begin_quit();
      // Every job ends: the check's, the download's, the alarm's.
      EXPECT_TRUE(u->settle_by(began + 3s));
      EXPECT_FALSE(fs::exists(installer.string() + ".part")) << "the cut-off package is removed";
      // Nothing answers after the quit, and nothing is taken for a package.
      u->poll(false, false, std::chrono::steady_clock::now());
      EXPECT_FALSE(u->ready());
    }
    u.reset();
    // The updater's end waits for none of its jobs.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    EXPECT_FALSE(fs::exists(installer)) << "only a whole, checked package gets the package's name";
  });
  stall.release();
}

TEST_F(UpdaterTest, AValidInstallerIsNotFetchedAgain) {
  const fs::path folder = dir_.path() / "Updates" / "960";
  fs::create_directories(folder);
  test::write_text(folder / package_file_name("0.4.0", 960), package_);
  Offer o;
  o.build = 960;
  o.version = "0.4.0";
  o.size = package_.size();
  o.signature = signature_;
  o.url = server_.url("/pkg");
  // Called without an Updater. A file already under the package's name is checked against the
  // offer, and only one that passes spares the request: the intact file causes 0 requests, the one
  // holding the word damaged causes 1.
  auto got = fetch_installer(*make_curl_transport(), o, dir_.path() / "Updates", key_.public_b64(), [](std::uint64_t) {});
  PV_ASSERT_OK(got);
  EXPECT_EQ(package_requests_.load(), 0);
  // A damaged one is fetched again and replaced (nobody listening to the
  // progress).
  test::write_text(folder / package_file_name("0.4.0", 960), "damaged");
  got = fetch_installer(*make_curl_transport(), o, dir_.path() / "Updates", key_.public_b64(), {});
  PV_ASSERT_OK(got);
  EXPECT_EQ(package_requests_.load(), 1);
  EXPECT_EQ(test::read_text(*got), package_);
}

TEST_F(UpdaterTest, ABadSignatureIsRefusedAndReportedOnce) {
  // Made with the right key but over other bytes, so the signature is well formed and fails only
  // against the package that was downloaded.
  feed_body_ = offer_json(960, key_.sign_b64("something else"));
  Updater u(setup());
  u.check_now();
  // Waits for the message as well as for idleness, since the updater is also idle before its work
  // begins.
  pump(u, [&] { return u.is_idle() && u.message() && u.message()->starts_with("Couldn't download"); });
  EXPECT_EQ(u.message(), "Couldn't download Palvoro 0.4.0 (build 960). Palvoro tries again later.");
  EXPECT_FALSE(u.ready());
  EXPECT_FALSE(fs::exists(dir_.path() / "Updates" / "960" / (package_file_name("0.4.0", 960) + ".part")));
  // The build is remembered here so that it isn't reported a second time.
  EXPECT_EQ(u.last_failed_report(), 960u);
  auto events = wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find(R"("event":"failed")"), std::string::npos);
  EXPECT_NE(events[0].find(R"("error":"the download isn't signed by Palvoro")"), std::string::npos);
  // The same build failing again is only logged.
  u.check_now();
  pump(u, [&] { return u.is_idle(); });
  // A report that should not come can't be waited for, so a stray one gets 200 ms to arrive before
  // the count.
  std::this_thread::sleep_for(200ms);
  std::lock_guard lock(mutex_);
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(UpdaterTest, AChangedInstallerFailsAtInstallTime) {
  feed_body_ = offer_json(960, signature_);
  Updater u(setup());
  u.check_now();
  pump(u, [&] { return u.ready().has_value(); });
  // Changed after the download was checked. install_now checks the file again, returns 2 and never
  // calls the launcher; the package's folder goes and the hold is disarmed.
  test::write_text(u.ready()->path, "changed");
  EXPECT_EQ(u.install_now(), 2);
  EXPECT_EQ(u.message(), "Couldn't install Palvoro 0.4.0 (build 960). Palvoro tries again later.");
  EXPECT_FALSE(u.ready());
  EXPECT_FALSE(u.hold().armed);
  EXPECT_FALSE(fs::exists(dir_.path() / "Updates" / "960"));
  EXPECT_TRUE(launcher_->launches.empty());
  // One report for the download and one for the failure. They may arrive in either order, so the
  // failure is searched for and not taken by position.
  auto events = wait_events(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(any_contains(events, R"("error":"it changed on disk since it was downloaded")"));
}

// The build installed from a terminal (the offered command pasted there):
// the running copy notices it in the package manager's record, stops
// offering it, says to start Palvoro again and fetches nothing more; a
// record of the running build, or of another package, changes nothing.
TEST_F(UpdaterTest, TheReadyBuildInstalledFromATerminalIsNoLongerOffered) {
  feed_body_ = offer_json(960, signature_);
  launcher_->outcome = InstallOutcome::NoAgent;
  const fs::path status = dir_.path() / "dpkg-status";
  // Sets the file's time to an hour ago plus the given minutes. The three versions thus have
  // different, rising times even when they are written within one tick of the clock, and none lies
  // in the future.
  auto record = [&](const std::string& text, int minute) {
    test::write_text(status, text);
    fs::last_write_time(status, fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::minutes(minute));
  };
  // This name only begins like the package looked for, and it already carries build 960. Comparing
  // the start of the name would take it for the new build.
  const std::string other = "Package: palvoro-extras\nStatus: install ok installed\nVersion: 0.4.0+960\n\n";
  record(other + "Package: palvoro\nStatus: install ok installed\nVersion: 0.3.3+950\n", 0);
  Updater u(setup());
  u.check_now();
  pump(u, [&] { return u.ready().has_value(); });
  // The installation begins, finds no password dialog and ends as Failed, but the package stays
  // ready and the commands for a terminal are offered.
  EXPECT_EQ(u.install_now(), 1);
  pump(u, [&] { return u.install_run() == InstallRun::Failed; });
  ASSERT_FALSE(u.status().install_commands.empty());
  // The card comes back soon to look again.
  Instant now = std::chrono::steady_clock::now();
  const PollResult waiting = u.poll(false, false, now);
  ASSERT_TRUE(waiting.wait);
  // With commands on offer the wait is at most 2 s, so an installation made elsewhere is noticed
  // soon.
  EXPECT_LE(*waiting.wait, std::chrono::seconds(2));
  // The running build, and a package removed with its settings kept: still ready.
  record(other + "Package: palvoro\nStatus: deinstall ok config-files\nVersion: 0.4.0+960\n", 1);
  // Each step of 3 s goes past the wait of at most 2 s seen above, so this poll is due to look at
  // the record again.
  u.poll(false, false, now += std::chrono::seconds(3));
  ASSERT_TRUE(u.ready());
  // The command ran: the package manager has build 960.
  record(other + "Package: palvoro\nStatus: install ok installed\nVersion: 0.4.0+960\nArchitecture: amd64\n", 2);
  u.poll(false, false, now += std::chrono::seconds(3));
  // Package, commands and note go together, and the message takes their place. Leaving the
  // commands would invite the person to install the same build twice.
  EXPECT_FALSE(u.ready());
  EXPECT_TRUE(u.status().install_commands.empty());
  EXPECT_FALSE(u.status().install_note);
  EXPECT_EQ(u.message(), "Palvoro 0.4.0 (build 960) is installed. Quit Palvoro and open it again to use it.");
  EXPECT_FALSE(fs::exists(dir_.path() / "Updates" / "960"));
  // The feed still offers build 960 to the build that runs: nothing is
  // fetched, and a check the person asks for says the same.
  u.check_now();
  pump(u, [&] { return u.is_idle(); });
  // The one request is the download at the start of the test.
  EXPECT_EQ(package_requests_.load(), 1);
  EXPECT_FALSE(u.ready());
  EXPECT_FALSE(u.pending());
  EXPECT_EQ(u.message(), "Palvoro 0.4.0 (build 960) is installed. Quit Palvoro and open it again to use it.");
}

TEST(UpdateConfig, TheInstalledBuildIsReadFromThePackageManagersRecord) {
  struct Case {
    const char* name;
    std::string record;
    std::optional<std::uint64_t> build;
  };
  // The build is what follows the plus in the version, so 0.4.0+960 gives 960. It counts only in
  // the entry whose package name matches exactly and whose status is installed. The second row has
  // Version before Status and no line end at the close, so neither the order of the fields nor a
  // final newline may matter.
  const std::vector<Case> cases = {
      {"installed", "Package: palvoro\nStatus: install ok installed\nVersion: 0.4.0+960\n", 960},
      {"among others, no final line end",
       "Package: a\nStatus: install ok installed\nVersion: 1+5\n\nPackage: palvoro\nVersion: 0.4.1+961\nStatus: "
       "install ok installed",
       961},
      {"removed, settings kept", "Package: palvoro\nStatus: deinstall ok config-files\nVersion: 0.4.0+960\n",
       std::nullopt},
      {"a version without a build", "Package: palvoro\nStatus: install ok installed\nVersion: 0.4.0\n", std::nullopt},
      {"another package's build", "Package: palvoro-extras\nStatus: install ok installed\nVersion: 0.4.0+960\n",
       std::nullopt},
      {"not a number", "Package: palvoro\nStatus: install ok installed\nVersion: 0.4.0+git\n", std::nullopt},
  };
  test::TempDir dir;
  test::for_each_case(cases, [&](const Case& c) {
    test::write_text(dir / "status", c.record);
    EXPECT_EQ(installed_package_build(dir / "status"), c.build);
  });
  // A record that isn't there reads the same as one without the package.
  EXPECT_EQ(installed_package_build(dir / "no-such-file"), std::nullopt);
}

TEST_F(UpdaterTest, AFailedInstallationDropsThePackageAndLeavesNoMarker) {
  feed_body_ = offer_json(960, signature_);
  // Here the installation itself failed after it had begun. Unlike a refusal, this drops the
  // package and is reported.
  launcher_->outcome = InstallOutcome::Failed;
  launcher_->detail = "E: Could not get lock /var/lib/dpkg/lock-frontend";
  Updater u(setup());
  u.check_now();
  pump(u, [&] { return u.ready().has_value(); });
  EXPECT_EQ(u.install_now(), 1);
  pump(u, [&] { return u.install_run() == InstallRun::Failed; });
  // Without this removal the next start would find the marker and report the same failure again.
  EXPECT_FALSE(fs::exists(dir_.path() / "Updates" / "installing.json"));
  EXPECT_EQ(u.message(), "Couldn't install Palvoro 0.4.0 (build 960). Palvoro tries again later.");
  EXPECT_FALSE(u.ready());
  EXPECT_FALSE(u.hold().installing);
  auto events = wait_events(2);
  ASSERT_EQ(events.size(), 2u);
  // The launcher's detail goes into the report word for word, after a fixed opening.
  EXPECT_TRUE(any_contains(events, R"("error":"the package wasn't installed: E: Could not get lock /var/lib/dpkg/lock-frontend")"));
}

// A refusal, or a computer without pkexec, keeps the checked package: the
// card says what happened and what to do, the next check fetches nothing,
// quitting doesn't ask for the password again for that build (not in a later
// run either), and only "Restart to Update" does.
TEST_F(UpdaterTest, ARefusalKeepsThePackageAndIsToldOnce) {
  struct Case {
    const char* name;
    InstallOutcome outcome;
    // The whole text of the card's note is compared, including its curly apostrophes.
    std::string note;
  };
  const std::vector<Case> cases = {
      {"dialog closed", InstallOutcome::Dismissed,
       "The password dialog was closed, so Palvoro 0.4.0 (build 960) wasn\u2019t installed. Choose Restart to Update "
       "to install it."},
      {"not allowed", InstallOutcome::NotAllowed,
       "The system didn\u2019t allow installing Palvoro 0.4.0 (build 960): this account may not act as the "
       "administrator. Ask the computer\u2019s administrator, then choose Restart to Update."},
      {"password not accepted", InstallOutcome::PasswordRejected,
       "The administrator\u2019s password wasn\u2019t accepted, or its prompt was closed, so Palvoro 0.4.0 (build "
       "960) wasn\u2019t installed. Choose Restart to Update to try again."},
      {"polkit not running", InstallOutcome::NoPolkit,
       "Palvoro 0.4.0 (build 960) is downloaded, but polkit isn\u2019t running on this computer, so nobody can be "
       "asked for the administrator\u2019s password. Ask the computer\u2019s administrator to start it, then choose "
       "Restart to Update."},
      {"no password dialog", InstallOutcome::NoAgent,
       "This desktop runs no password dialog, so Palvoro can\u2019t ask for the administrator\u2019s password. To "
       "install Palvoro 0.4.0 (build 960), paste this command into a terminal and type your password there:"},
      {"no pkexec", InstallOutcome::NoPkexec,
       "Palvoro 0.4.0 (build 960) is downloaded, but this computer has no pkexec to ask for the administrator\u2019s "
       "password. Install the pkexec package, then try again."},
      // A damaged installation: the download is good, so it stays.
      {"no install helper", InstallOutcome::NoHelper,
       "Palvoro 0.4.0 (build 960) is downloaded, but the install helper of this copy of Palvoro (" +
           install_helper_for(setup().install_dir).string() +
           ") is missing or can\u2019t be run, so it can\u2019t be installed. Reinstall the palvoro package, then "
           "choose Restart to Update."},
  };
  feed_body_ = offer_json(960, signature_);
  test::for_each_case(cases, [&](const Case& c) {
    // Every row starts without a package, requests or launches. The reports are left to add up,
    // because the check after the table covers all the rows at once.
    fs::remove_all(dir_.path() / "Updates");
    package_requests_ = 0;
    launcher_->launches.clear();
    launcher_->outcome = c.outcome;
    Updater::Setup s = setup();
    // With automatic installs on, quitting begins the installation by itself, with no request from
    // the person.
    s.auto_install = true;
    auto u = std::make_unique<Updater>(std::move(s));
    u->check_now();
    pump(*u, [&] { return u->ready().has_value(); });
    // Quitting with automatic installs on asks once.
    EXPECT_FALSE(u->install_on_quit(false));
    // install_on_quit returned false and yet began an installation. Its result alone therefore
    // doesn't show whether the password was asked for; the number of launches does, and further
    // down it is still 1.
    pump(*u, [&] { return u->install_run() == InstallRun::Failed; });
    EXPECT_EQ(u->install_note(), c.note);
    EXPECT_EQ(u->status().install_note, c.note);
    // The terminal's way is offered only where no dialog runs, and stays
    // with the kept package.
    EXPECT_EQ(u->status().install_commands,
              c.outcome == InstallOutcome::NoAgent ? launcher_->commands : std::vector<std::string>());
    ASSERT_TRUE(u->ready()) << "nothing is wrong with the package";
    EXPECT_TRUE(fs::exists(u->ready()->path));
    // Marks that the password was already asked for with this build, which keeps automatic
    // installs from asking again.
    EXPECT_TRUE(u->ready()->asked);
    // The package still waits to be installed, so the hold stays armed although the attempt is
    // over.
    EXPECT_TRUE(u->hold().armed);
    EXPECT_FALSE(u->hold().installing);
    EXPECT_TRUE(u->is_idle());
    EXPECT_FALSE(fs::exists(dir_.path() / "Updates" / "installing.json"));
    // The next check finds the kept build: nothing is fetched again.
    u->check_now();
    pump(*u, [&] { return u->is_idle(); });
    EXPECT_EQ(package_requests_.load(), 1);
    EXPECT_TRUE(u->ready());
    // Neither quitting nor the idle hour asks again for this build...
    EXPECT_FALSE(u->install_on_quit(false));
    EXPECT_FALSE(hold::time_left(u->hold(), false, std::chrono::steady_clock::now()));
    // Two hours ahead is twice the idle hour, and still no poll asks to quit.
    EXPECT_FALSE(u->poll(false, false, std::chrono::steady_clock::now() + 7200s).quit_to_install);
    // ...nor does a later run, which finds the kept package without a download.
    u.reset();
    // The first updater is gone before the second one opens the same folder, as when the program
    // is started again.
    Updater::Setup again = setup();
    again.auto_install = true;
    u = std::make_unique<Updater>(std::move(again));
    u->check_now();
    pump(*u, [&] { return u->ready().has_value(); });
    EXPECT_EQ(package_requests_.load(), 1);
    // The new object already knows that the password was asked for, so this is kept outside the
    // updater that asked.
    EXPECT_TRUE(u->ready()->asked);
    EXPECT_FALSE(u->install_on_quit(false));
    EXPECT_EQ(launcher_->launches.size(), 1u);
    // The person's "Restart to Update" asks again.
    launcher_->outcome = InstallOutcome::Installed;
    // The same order as in the program: the request, the poll that grants it, then the
    // installation. The earlier refusal doesn't stand in the way of a request by the person.
    ASSERT_TRUE(u->request_install(false));
    ASSERT_TRUE(u->poll(false, false, std::chrono::steady_clock::now()).quit_to_install);
    EXPECT_EQ(u->install_now(), 1);
    pump(*u, [&] { return u->install_run() == InstallRun::Done; });
    // One launch from the first quit and one from this request.
    EXPECT_EQ(launcher_->launches.size(), 2u);
  });
  // A refusal is the person's choice, not a failed build: only downloads
  // were reported.
  std::this_thread::sleep_for(100ms);
  // The short wait above lets late reports arrive before the list is searched under the lock.
  std::lock_guard lock(mutex_);
  EXPECT_FALSE(any_contains(events_, R"("event":"failed")"));
}

// The real install helper, started by a stand-in pkexec that holds it back
// as a password dialog would, with a stand-in apt-get that keeps the bytes
// it was handed. Whatever the person's programs do to the package while the
// password is typed (replace it by rename, by a link), or while apt-get
// reads, apt-get gets the checked bytes or nothing at all, and the card says
// which.
TEST_F(UpdaterTest, TheAdministratorInstallsOnlyTheCheckedBytes) {
  // The test and the two scripts take turns through files in this folder. pkexec creates asking
  // and waits for typed; apt-get creates apt-running and waits for apt-go. The test acts between
  // such a pair, so a swap falls at a known point and doesn't depend on timing.
  const fs::path d = dir_.path();
  const fs::path root = d / "root";  // the stand-in system the helper uses
  fs::create_directories(root / "share" / "palvoro");
  fs::create_directories(root / "var" / "cache");
  fs::create_directories(root / "usr" / "bin");
  fs::create_directories(d / "bin");
  fs::create_directories(d / "Program");
  // The public key here is the one the helper checks the package with, so it has to belong to the
  // key that signed the offer.
  test::write_text(root / "share" / "palvoro" / "update-settings.json",
                   R"({"base_url":"https://b.example","update_key":")" + key_.public_b64() + R"("})");
  fs::permissions(root / "share" / "palvoro" / "update-settings.json", fs::perms::owner_read | fs::perms::owner_write |
                                                                            fs::perms::group_read | fs::perms::others_read);
  const fs::path package = d / "Updates" / "960" / package_file_name("0.4.0", 960);
  auto script = [](const fs::path& path, const std::string& body) {
    test::write_text(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
  };
  // pkexec: says it waits for the password, waits for the test, then runs
  // the helper (or ends as a closed dialog does).
  script(d / "bin" / "pkexec", "touch '" + (d / "asking").string() + "'\n" +
                                   "while [ ! -e '" + (d / "typed").string() + "' ]; do sleep 0.01; done\n" +
                                   "[ -e '" + (d / "dismiss").string() + "' ] && exit 126\n" + "exec \"$@\"\n");
  // apt-get: keeps its arguments and the bytes of the file it was handed,
  // after letting the test act while it runs.
  script(root / "usr" / "bin" / "apt-get",
         "printf '%s\\n' \"$@\" > '" + (d / "apt-args").string() + "'\n" + "touch '" + (d / "apt-running").string() +
             "'\n" + "while [ ! -e '" + (d / "apt-go").string() + "' ]; do sleep 0.01; done\n" + "cat \"$3\" > '" +
             (d / "apt-got").string() + "'\n" + "echo 'Setting up palvoro (0.4.0+960) ...'\n");
  // Stands where relaunch_command looks for the program, so a relaunch after the installation
  // starts this script, which ends at once.
  script(d / "Program" / "Palvoro", "exit 0\n");
  // The package's control file names a newer Palvoro than the installed one
  // (the bytes here are no real package; the checks on real ones have a
  // test of their own).
  script(root / "usr" / "bin" / "dpkg-deb", "printf 'Package: palvoro\\nVersion: 0.4.0+960\\n'\n");
  // The installed version is 0.3.3+950. The real dpkg, linked below, compares it with the
  // 0.4.0+960 that the dpkg-deb script reports and finds the package newer.
  script(root / "usr" / "bin" / "dpkg-query", "printf '0.3.3+950'\n");
  fs::create_symlink("/usr/bin/dpkg", root / "usr" / "bin" / "dpkg");
  ::setenv("PALVORO_INSTALL_HELPER_ROOT", root.c_str(), 1);
  // The real launcher takes the place of the fake one, so the request goes through the pkexec
  // script to the helper program.
  auto launcher = std::make_shared<InstallerLauncher>(d / "bin" / "pkexec", PALVORO_INSTALL_HELPER);
  std::string evil = package_;
  evil[evil.size() / 2] = 'X';  // same size, other bytes: only the signature tells them apart

  // Rename, Link and Dismissed take effect between asking and typed, before the helper runs.
  // WhileAptReads comes later, once apt-get has been handed its file.
  enum class Swap { None, Rename, Link, WhileAptReads, Dismissed };
  struct Case {
    const char* name;
    Swap swap;
    bool installed;
    // Compared only in the rows where nothing is installed; the others leave it empty.
    std::string told;  // the card's line: the note, or the message
  };
  const std::vector<Case> cases = {
      {"untouched", Swap::None, true, ""},
      {"renamed over during the password", Swap::Rename, false,
       "Palvoro 0.4.0 (build 960) wasn\u2019t installed: the downloaded package was changed after Palvoro checked it. "
       "Palvoro downloads it again."},
      {"a link during the password", Swap::Link, false,
       "Palvoro 0.4.0 (build 960) wasn\u2019t installed: the downloaded package was changed after Palvoro checked it. "
       "Palvoro downloads it again."},
      {"replaced while apt-get reads", Swap::WhileAptReads, true, ""},
      {"password dialog closed", Swap::Dismissed, false,
       "The password dialog was closed, so Palvoro 0.4.0 (build 960) wasn\u2019t installed. Choose Restart to Update "
       "to install it."},
  };
  feed_body_ = offer_json(960, signature_);
  test::for_each_case(cases, [&](const Case& c) {
    // A typed or apt-go left by the row before would let a script run on without waiting, and the
    // swap would come too late.
    for (const char* f : {"asking", "typed", "dismiss", "apt-args", "apt-running", "apt-go", "apt-got"}) fs::remove(d / f);
    fs::remove_all(d / "Updates");
    Updater::Setup s = setup();
    s.launcher = launcher;
    Updater u(std::move(s));
    u.check_now();
    pump(u, [&] { return u.ready().has_value(); });
    ASSERT_TRUE(u.request_install(false));
    ASSERT_TRUE(u.poll(false, false, std::chrono::steady_clock::now()).quit_to_install);
    EXPECT_EQ(u.install_now(), 1);
    // From here the pkexec script is waiting, and the helper hasn't started.
    pump(u, [&] { return fs::exists(d / "asking"); });
    EXPECT_EQ(u.install_note(), "Waiting for the administrator\u2019s password to install Palvoro 0.4.0 (build 960)\u2026");
    // Until now the file holds the checked bytes, so a difference found later comes from the swap.
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 3 MiB.
    EXPECT_TRUE(test::read_text(package) == package_);
    // What the person's programs do while the password is typed.
    const fs::path elsewhere = d / "elsewhere.deb";
    test::write_text(elsewhere, evil);
    // The rename puts a different file under the same path; the old one is not written to.
    if (c.swap == Swap::Rename) fs::rename(elsewhere, package);
    if (c.swap == Swap::Link) {
      // A link can't be created over an existing name, so the package is removed first.
      fs::remove(package);
      fs::create_symlink(elsewhere, package);
    }
    // Must exist before typed: the script looks for it once, right after typed appears, and would
    // otherwise run the helper.
    if (c.swap == Swap::Dismissed) test::write_text(d / "dismiss", "");
    test::write_text(d / "typed", "");
    if (c.installed) {
      // apt-get is at work: the card says the update installs.
      pump(u, [&] { return fs::exists(d / "apt-running") && u.install_note()->starts_with("Installing"); });
      EXPECT_EQ(u.install_note(), "Installing Palvoro 0.4.0 (build 960)\u2026");
      // The script reads the file it was given only after apt-go. Had it been handed the person's
      // path, apt-got would now hold the changed bytes.
      if (c.swap == Swap::WhileAptReads) {
        fs::rename(elsewhere, package);
        EXPECT_TRUE(test::read_text(package) == evil);
      }
      // Needed in both installed rows, or apt-get would wait forever.
      test::write_text(d / "apt-go", "");
    }
    pump(u, [&] { return u.install_run() != InstallRun::Running; });
    if (!c.installed) {
      EXPECT_EQ(u.install_run(), InstallRun::Failed);
      EXPECT_FALSE(fs::exists(d / "apt-args")) << "apt-get never ran";
      // A kept package is explained in the note and a dropped one in the message, so the note is
      // taken if there is one.
      EXPECT_EQ(u.status().install_note ? u.status().install_note : u.status().message, c.told);
      EXPECT_EQ(u.ready().has_value(), c.swap == Swap::Dismissed) << "a good package stays; a changed one goes";
    } else {
      EXPECT_EQ(u.install_run(), InstallRun::Done) << u.message().value_or("") << u.install_note().value_or("");
      // apt-get got the administrator's copy, in a folder only it may
      // enter, and the copy holds the checked bytes.
      const auto args = test::read_text(d / "apt-args");
      // The script writes one argument per line: install, -y, then the path of the copy in the
      // cache folder. That path is the $3 the script reads from.
      EXPECT_EQ(args.rfind("install\n-y\n" + (root / "var" / "cache" / "palvoro").string() + "/install-", 0), 0u)
          << args;
      EXPECT_TRUE(test::read_text(d / "apt-got") == package_) << "apt-get got other bytes";
      // owner_all is mode 0700: neither the group nor others may list or enter the folder.
      EXPECT_EQ(fs::status(root / "var" / "cache" / "palvoro").permissions(), fs::perms::owner_all);
    }
    // The copy never outlives the installation.
    EXPECT_TRUE(fs::is_empty(root / "var" / "cache" / "palvoro"));
  });
  ::unsetenv("PALVORO_INSTALL_HELPER_ROOT");
}

// A package signed with another key never reaches pkexec.
TEST_F(UpdaterTest, ABadlySignedPackageNeverReachesPkexec) {
  const fs::path bin = dir_.path() / "bin";
  fs::create_directories(bin);
  test::write_text(bin / "pkexec", "#!/bin/sh\ntouch '" + (dir_.path() / "pkexec-ran").string() + "'\n");
  fs::permissions(bin / "pkexec", fs::perms::owner_all);
  // The temporary key differs from key_, whose public half the setup trusts, so the signature is
  // genuine but belongs to the wrong key.
  feed_body_ = offer_json(960, fixtures::SigningKey().sign_b64(package_));
  Updater::Setup s = setup();
  s.launcher = std::make_shared<InstallerLauncher>(bin / "pkexec", PALVORO_INSTALL_HELPER);
  Updater u(std::move(s));
  u.check_now();
  // This start of the message also fits a failed installation; the exact text below shows that it
  // was the download.
  pump(u, [&] { return u.is_idle() && u.message() && u.message()->starts_with("Couldn't"); });
  EXPECT_FALSE(u.ready());
  EXPECT_EQ(u.message(), "Couldn't download Palvoro 0.4.0 (build 960). Palvoro tries again later.");
  EXPECT_FALSE(u.request_install(false)) << "nothing to install";
  // With nothing ready the answer is 2, and pkexec's trace file doesn't appear.
  EXPECT_EQ(u.install_now(), 2);
  EXPECT_FALSE(fs::exists(dir_.path() / "pkexec-ran"));
  EXPECT_FALSE(fs::exists(dir_.path() / "Updates" / "960" / package_file_name("0.4.0", 960)));
}

TEST_F(UpdaterTest, ABuildNoLongerOfferedIsDropped) {
  feed_body_ = offer_json(960, signature_);
  Updater u(setup());
  u.check_now();
  pump(u, [&] { return u.ready().has_value(); });
  feed_body_ = "{}";
  // The second answer holds no update, which withdraws the offer. The package that was already
  // downloaded and checked goes with its folder, and the hold is disarmed so nothing is left to
  // install.
  u.check_now();
  pump(u, [&] { return u.is_idle() && !u.ready(); });
  EXPECT_FALSE(fs::exists(dir_.path() / "Updates" / "960"));
  EXPECT_FALSE(u.hold().armed);
  EXPECT_EQ(u.message(), "Palvoro is up to date.");
}

TEST_F(UpdaterTest, AnAutomaticCheckKeepsTheOfferPending) {
  feed_body_ = offer_json(960, signature_);
  Updater u(setup());
  const auto now = std::chrono::steady_clock::now();
  // An automatic check with auto install off, as setup() leaves it, stops at the offer. The build
  // is pending and shown in the status, but no package is requested.
  u.check(false, now);
  pump(u, [&] { return u.is_idle(); });
  ASSERT_TRUE(u.pending());
  EXPECT_EQ(u.pending()->build, 960u);
  EXPECT_EQ(package_requests_.load(), 0);
  EXPECT_EQ(u.status().offer->build, 960u);
  // Turning auto install on downloads it.
  u.set_auto_install(true);
  pump(u, [&] { return u.ready().has_value(); });
  // Nobody asked for this download, so it isn't marked to install as soon as possible, unlike one
  // that follows check_now.
  EXPECT_FALSE(u.ready()->asap);
}

TEST_F(UpdaterTest, StartupReportsAnUnfinishedInstallationAndClearsOldBuilds) {
  const fs::path up = dir_.path() / "Updates";
  // Folders with a build number up to the running 950 are removed and 951 is kept. The name +940
  // is read as 940, so it goes as well.
  for (const char* d : {"900", "950", "951", "+940"}) fs::create_directories(up / d);
  // Its name is a number below 950, but it is a file and not a folder, so it stays.
  test::write_text(up / "12", "a file");
  // The marker names build 955 while build 950 is still the one running, which means that the
  // installation never took effect.
  test::write_text(up / "installing.json", R"({"build":955,"version":"0.3.9","from_build":950})");
  // The constructor itself reads the marker, cleans the folder and writes the log line, so
  // standard error is captured around it.
  testing::internal::CaptureStderr();
  Updater u(setup());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("updater: the installer for 0.3.9 (955) didn't finish; still on build 950"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(up / "installing.json"));
  EXPECT_FALSE(fs::exists(up / "900"));
  EXPECT_FALSE(fs::exists(up / "950"));
  EXPECT_FALSE(fs::exists(up / "+940"));
  EXPECT_TRUE(fs::exists(up / "951"));
  EXPECT_TRUE(fs::exists(up / "12"));
  // Noted as reported, like a failed download, so build 955 isn't reported again.
  EXPECT_EQ(u.last_failed_report(), 955u);
  auto events = wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find(R"("error":"The installer didn't finish: still on build 950 after it ran.")"), std::string::npos);
}

TEST(UpdateHold, Decisions) {
  using Clock = std::chrono::steady_clock;
  const Instant t0 = Clock::now();
  struct Case {
    const char* name;
    Hold hold;
    bool auto_install, busy, editor_open;
    Instant now;
    bool quit;
  };
  // The holds build on one another: armed leads to idle_hour and critical, which have waited since
  // t0, and to requested and installing, which have no start time.
  Hold armed;
  armed.armed = true;
  Hold idle_hour = armed;
  idle_hour.since = t0;
  Hold critical = idle_hour;
  critical.critical = true;
  Hold requested = armed;
  requested.requested = true;
  Hold installing = requested;
  installing.installing = true;
  // An idle build installs after 3600 s, so 3599 s is too early, and a critical one after 300 s. A
  // request needs neither the wait nor auto install and goes ahead with the editor open, but not
  // while the program is busy. Once an installation is marked as begun, no row asks to quit again.
  const std::vector<Case> cases = {
      {"nothing ready", Hold{}, true, false, false, t0, false},
      {"idle hour, auto install", idle_hour, true, false, false, t0 + 3600s, true},
      {"idle hour, auto install off", idle_hour, false, false, false, t0 + 3600s, false},
      {"not yet an hour", idle_hour, true, false, false, t0 + 3599s, false},
      {"critical after five minutes", critical, true, false, false, t0 + 300s, true},
      {"busy", requested, true, true, false, t0, false},
      {"requested with the editor open", requested, false, false, true, t0, true},
      {"idle hour but the editor open", idle_hour, true, false, true, t0 + 7200s, false},
      {"already installing", installing, true, false, false, t0, false},
  };
  test::for_each_case(cases, [](const Case& c) {
    // decide() changes the hold it is given, and the table is const, so each row works on a copy.
    Hold h = c.hold;
    EXPECT_EQ(hold::decide(h, c.auto_install, c.busy, c.editor_open, c.now), c.quit);
    if (c.quit) {
      // A yes also marks the hold as installing and clears the request, so the next decision
      // doesn't ask to quit a second time.
      EXPECT_TRUE(h.installing);
      EXPECT_FALSE(h.requested);
    }
    if (c.busy || c.editor_open) {
      // Being busy or having the editor open clears the start time, so the idle hour begins again
      // from nothing afterwards.
      EXPECT_FALSE(h.since);
    }
  });
  // 3600 s less the 600 s that have passed leaves 3000 s. For the critical build 300 s less 600 s
  // would be negative, and the answer is zero instead. Without auto install there is no time to
  // count down.
  EXPECT_EQ(hold::time_left(idle_hour, true, t0 + 600s), Duration(3000s));
  EXPECT_EQ(hold::time_left(critical, true, t0 + 600s), Duration::zero());
  EXPECT_FALSE(hold::time_left(idle_hour, false, t0));
}

TEST(UpdateStatusText, LastChecked) {
  const WallTime now(std::chrono::seconds(1'800'000'000));
  struct Case {
    const char* name;
    std::chrono::seconds ago;
    std::string text;
  };
  // Units are cut down and not rounded: 3599 s are 59 full minutes, and three days and 5 s are 3
  // days. A check 10 s in the future, as after the clock was set back, reads as just now.
  const std::vector<Case> cases = {
      {"seconds", 59s, "just now"},     {"future", -10s, "just now"},        {"one minute", 60s, "1 minute ago"},
      {"minutes", 3599s, "59 minutes ago"}, {"one hour", 3600s, "1 hour ago"}, {"days", 3 * 86400s + 5s, "3 days ago"},
  };
  test::for_each_case(cases, [&](const Case& c) { EXPECT_EQ(last_checked_text(now - c.ago, now), c.text); });
}

TEST(UpdateEvents, Json) {
  UpdateEvent e;
  e.device = "d";
  e.event = "failed";
  e.build = "960";
  e.version = "0.4.0";
  e.channel = "beta";
  // An empty system version is still written as an empty string, while an error without a value
  // leaves out the whole field.
  e.os = "";
  // Spaces are trimmed before the text is cut to 500 characters. Cutting first would keep the two
  // leading spaces and only 498 of the letters.
  e.error = "  " + std::string(600, 'e') + "  ";
  const std::string p = std::string(platform_name());
  EXPECT_EQ(e.to_json(), R"({"platform":")" + p + R"(","device":"d","event":"failed","build":"960","version":"0.4.0","channel":"beta","os":"","arch":"x86_64","error":")" +
                             std::string(500, 'e') + "\"}");
  e.error.reset();
  EXPECT_EQ(e.to_json().find("error"), std::string::npos);
  e.event = "installed";
  e.from_build = "950";
  // An installed event never carries an error, even when one is set; it names the build it came
  // from instead.
  e.error = "dropped";
  EXPECT_EQ(e.to_json(), R"({"platform":")" + p + R"(","device":"d","event":"installed","build":"960","from_build":"950","version":"0.4.0","channel":"beta","os":"","arch":"x86_64"})");
}

TEST(UpdateInstaller, WhatPkexecEndsWithIsTheOutcome) {
  const install_helper::Request request{"/home/a b/Updates/960/palvoro_0.4.0+960_amd64.deb", 4096, "U0lH"};
  const auto c = installer_command("pkexec", "/usr/libexec/palvoro/palvoro-install-update", request);
  EXPECT_EQ(c.program, "pkexec");
  // The path with a space is one argument and has no quotes, since the words are passed on as a
  // list and not through a shell.
  EXPECT_EQ(c.args, (std::vector<std::string>{"/usr/libexec/palvoro/palvoro-install-update",
                                              "/home/a b/Updates/960/palvoro_0.4.0+960_amd64.deb", "4096", "U0lH"}));
  // The helper's own reading of them, and what it refuses.
  auto parsed = install_helper::parse_args({c.args.begin() + 1, c.args.end()});
  PV_ASSERT_OK(parsed);
  EXPECT_EQ(parsed->package, request.package);
  EXPECT_EQ(parsed->size, 4096u);
  // Refused are a relative path, a size of zero, a size of 2147483649 (one more than 2^31), a size
  // with a plus sign, an empty signature and a missing one. The message prints the first two
  // words, which every row has.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"relative.deb", "1", "U0lH"}, {"/p.deb", "0", "U0lH"}, {"/p.deb", "2147483649", "U0lH"},
           {"/p.deb", "+1", "U0lH"}, {"/p.deb", "1", ""}, {"/p.deb", "1"}})
    EXPECT_FALSE(install_helper::parse_args(bad).has_value()) << bad[0] << " " << bad[1];
  // The helper's place is worked out from the program's folder and must agree with the fixed
  // kHelperPath.
  EXPECT_EQ(install_helper_for("/usr/bin"), "/usr/libexec/palvoro/palvoro-install-update");
  EXPECT_EQ(install_helper_for("/usr/bin"), install_helper::kHelperPath);
  EXPECT_EQ(relaunch_command("/usr/bin", 42).program, "/usr/bin/Palvoro");
  EXPECT_EQ(relaunch_command("/usr/bin", 42).args, (std::vector<std::string>{"--after", "42"}));
  // The helper and the updater each name the settings file, and the two names have to stay the
  // same.
  EXPECT_EQ(install_helper::system_places().settings_file, kInstalledSettingsFile);

  test::TempDir dir;
  const fs::path helper = dir / "helper";
  // The helper only has to exist and be executable. The pkexec scripts below never run it; they
  // print what it would have said.
  test::write_text(helper, "#!/bin/sh\n");
  fs::permissions(helper, fs::perms::owner_all);
  // What the helper ends with (its first line seen), and what pkexec ends
  // with by itself (the helper never started), in pkexec's own words.
  struct Case {
    const char* name;
    int code;
    bool helper_ran;
    // Also what the result's detail must be, whatever else the script prints.
    std::string said;  // the last line of output
    InstallOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"installed", 0, true, "Setting up palvoro (0.4.0+960) ...", InstallOutcome::Installed},
      {"not the checked package", install_helper::kNotChecked, true, "the helper said why", InstallOutcome::NotChecked},
      {"not a readable file", install_helper::kUnreadable, true, "the helper said why", InstallOutcome::NotChecked},
      {"another program's package", install_helper::kNotPalvoro, true, "the helper said why", InstallOutcome::Refused},
      {"not newer", install_helper::kNotNewer, true, "the helper said why", InstallOutcome::Refused},
      {"apt-get failed", install_helper::kAptFailed, true, "E: Could not get lock /var/lib/dpkg/lock-frontend",
       InstallOutcome::Failed},
      {"dialog closed", 126, false, "Error executing command as another user: Request dismissed",
       InstallOutcome::Dismissed},
      {"no agent, no terminal", 127, false,
       "Error creating textual authentication agent: Error opening current controlling terminal for the process "
       "(`/dev/tty'): No such device or address",
       InstallOutcome::NoAgent},
      {"no agent found", 127, false, "Error executing command as another user: No authentication agent found.",
       InstallOutcome::NoAgent},
      {"polkit not on the bus", 127, false,
       "Error getting authority: Error initializing authority: Could not connect: No such file or directory",
       InstallOutcome::NoPolkit},
      // pkcheck (beside the stand-in pkexec) says a password would do: the
      // one typed wasn't accepted.
      {"wrong password", 127, false, "This incident has been reported.", InstallOutcome::PasswordRejected},
      {"account may not", 127, false, "This incident has been reported.", InstallOutcome::NotAllowed},
      {"polkit gone when asked", 127, false, "This incident has been reported.", InstallOutcome::NoPolkit},
      // Authorised (pkcheck says a password would do), but the helper file
      // is damaged: no password was refused.
      {"a helper that can't run", 127, false,
       "Cannot run program /usr/libexec/palvoro/palvoro-install-update: Exec format error", InstallOutcome::NoHelper},
  };
  test::for_each_case(cases, [&](const Case& c) {
    // Written anew for each row. pkcheck goes into the same folder, where it is looked for beside
    // pkexec.
    const fs::path pkexec = dir / "pkexec";
    std::string out;
    // This line is the sign that the helper began. Without it a status such as 126 or 127 is taken
    // as pkexec's own.
    if (c.helper_ran) out += "echo '" + std::string(install_helper::kStartedLine) + "'\n";
    // The empty line at the end shows that detail is the last line with text in it, not simply the
    // last line.
    if (c.said.starts_with("E:")) out += "echo 'Reading package lists...'\necho '" + c.said + "' >&2\necho\n";
    else if (c.said.starts_with("the helper")) out += "echo 'palvoro-install-update: the helper said why'\n";
    else if (c.said.starts_with("This incident"))
      out += "echo 'Error executing command as another user: Not authorized' >&2\necho >&2\necho '" + c.said +
             "' >&2\n";
    else {
      // pkexec's words hold quotes of their own: they come from a file.
      test::write_text(dir / "said", c.said + "\n");
      out += "cat '" + (dir / "said").string() + "' >&2\n";
    }
    test::write_text(pkexec, "#!/bin/sh\n" + out + "exit " + std::to_string(c.code) + "\n");
    fs::permissions(pkexec, fs::perms::owner_all);
    // Three rows end with the same status 127 and the same words, and only pkcheck's answer tells
    // them apart: 2 gives PasswordRejected, 1 gives NotAllowed and 127 gives NoPolkit. The damaged
    // helper also gets 2, so there pkexec's message has to decide.
    const int pkcheck_says = std::string_view(c.name) == "wrong password" || c.outcome == InstallOutcome::NoHelper ? 2
                             : std::string_view(c.name) == "account may not" ? 1
                                                                             : 127;
    test::write_text(dir / "pkcheck", "#!/bin/sh\nexit " + std::to_string(pkcheck_says) + "\n");
    fs::permissions(dir / "pkcheck", fs::perms::owner_all);
    int started = 0;
    const InstallResult r = run_installer(pkexec, helper, request, dir.path(), false, [&] { ++started; });
    EXPECT_EQ(r.outcome, c.outcome);
    // The helper's lines begin with its name and a colon, and detail comes without that opening.
    EXPECT_EQ(r.detail, c.said);
    // The callback comes exactly once when the helper began, and not at all when pkexec ended by
    // itself.
    EXPECT_EQ(started, c.helper_ran ? 1 : 0);
    // Only where no dialog runs is the terminal's way offered.
    EXPECT_EQ(r.terminal_commands.empty(), c.outcome != InstallOutcome::NoAgent);
  });
  // A helper that had begun never ends with pkexec's own statuses.
  EXPECT_EQ(pkexec_outcome(127, true, "", {}), InstallOutcome::Failed);
  // The command to paste quotes what the shell would split or expand.
  // The command to paste quotes what the shell would split or expand, and
  // su's form hands the whole command to root's shell as one argument.
  using platform::authority::TerminalAdmin;
  // The path holds a space and a quote, and the signature has characters beyond letters and
  // digits, so both need quoting; the plain size does not.
  const install_helper::Request odd{"/home/a b/it's/p.deb", 4096, "U0lH+/="};
  // Inside single quotes a quote can't be escaped, so it is written by closing the quotes, adding
  // an escaped quote and opening them again.
  const std::string sudo = "sudo /usr/libexec/palvoro/palvoro-install-update '/home/a b/it'\\''s/p.deb' 4096 'U0lH+/='";
  // The same rule applied twice: the command is quoted for root's shell first, and the whole of it
  // again for the shell it is pasted into.
  const std::string su =
      "su -c '/usr/libexec/palvoro/palvoro-install-update '\\''/home/a b/it'\\''\\'\\'''\\''s/p.deb'\\'' 4096 "
      "'\\''U0lH+/='\\''' root";
  EXPECT_EQ(terminal_install_commands(install_helper::kHelperPath, odd, TerminalAdmin::Sudo),
            std::vector<std::string>{sudo});
  EXPECT_EQ(terminal_install_commands(install_helper::kHelperPath, odd, TerminalAdmin::Su),
            std::vector<std::string>{su});
  // The order counts: the note for two commands calls sudo's the first and su's the second.
  EXPECT_EQ(terminal_install_commands(install_helper::kHelperPath, odd, TerminalAdmin::Either),
            (std::vector<std::string>{sudo, su}));
  // The note says whose password each form asks for.
  const std::string start =
      "This desktop runs no password dialog, so Palvoro can\u2019t ask for the administrator\u2019s password. To "
      "install Palvoro 1.0 (build 2), ";
  EXPECT_EQ(no_agent_note("1.0 (build 2)", {sudo}),
            start + "paste this command into a terminal and type your password there:");
  // su asks for the password of root and sudo for the person's own, so the note is chosen by
  // looking at the command.
  EXPECT_EQ(no_agent_note("1.0 (build 2)", {su}),
            start + "paste this command into a terminal and type the root account\u2019s password there:");
  EXPECT_EQ(no_agent_note("1.0 (build 2)", {sudo, su}),
            start + "paste one of these commands into a terminal: the first where your account may use sudo (type "
                    "your own password), the second with the root account\u2019s password.");
  // A pkexec that doesn't exist is an outcome of its own, even though the helper is there.
  const InstallResult missing = run_installer(dir / "no-pkexec", helper, request, dir.path(), false);
  EXPECT_EQ(missing.outcome, InstallOutcome::NoPkexec) << missing.detail;
  // pkexec is still the script from the last row, so only the helper is missing. The detail is
  // then the updater's own sentence and nothing the script printed.
  const InstallResult no_helper = run_installer(dir / "pkexec", dir / "no-helper", request, dir.path(), false);
  EXPECT_EQ(no_helper.outcome, InstallOutcome::NoHelper);
  EXPECT_EQ(no_helper.detail, "the install helper " + (dir / "no-helper").string() + " is missing");
}

TEST(UpdateStart, OnlyAnUpdatableCopyHasAnUpdater) {
  test::TempDir dir;
  UpdateConfig config;
  config.feed_url = "https://b.example/functions/v1/appcast";
  config.update_key = "KEY";
  // The package manager's list of what the package installed.
  const fs::path installed = dir / "palvoro.list";
  // One path per line, with folders among them. The program file itself doesn't exist yet, so in
  // the table it is found by its path alone.
  test::write_text(installed, "/.\n/usr\n/usr/bin\n" + (dir.path() / "Palvoro").string() + "\n/usr/share/palvoro\n");
  // Has the right file name but a path that isn't in the list, as when the program is run from a
  // build folder.
  const fs::path built = dir / "build" / "app" / "Palvoro";
  struct Case {
    const char* name;
    fs::path program;
    std::string build;
    std::optional<UpdateConfig> config;
    UpdatesOff off;
    // Compared in full, so an empty string means that nothing may be logged. A copy without
    // settings is silent, while the other refusals give their reason.
    std::string log;  // what standard error says
  };
  const std::vector<Case> cases = {
      {"installed from the package", dir / "Palvoro", "950", config, UpdatesOff::None, ""},
      {"no update settings", dir / "Palvoro", "950", std::nullopt, UpdatesOff::NoSettings, ""},
      {"no build number", dir / "Palvoro", "0", config, UpdatesOff::Off,
       "updater: this build has no build number, so it has no updater\n"},
      {"another program name", dir / "other", "950", config, UpdatesOff::Off,
       "updater: " + (dir.path() / "other").string() + " isn't Palvoro, so it has no updater\n"},
      {"a source build", built, "950", config, UpdatesOff::NotFromPackage,
       "updater: " + built.string() + " wasn't installed from the palvoro package, so it has no updater\n"},
  };
  test::for_each_case(cases, [&](const Case& c) {
    StartInputs in;
    in.program = c.program;
    in.config = c.config;
    in.build = c.build;
    in.updates_dir = dir.path() / "Updates";
    in.package_files = installed;
    in.transport = make_curl_transport();
    testing::internal::CaptureStderr();
    auto started = start(std::move(in));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
    // There is an updater exactly when no reason against one is given.
    EXPECT_EQ(started.updater != nullptr, c.off == UpdatesOff::None);
    EXPECT_EQ(started.off, c.off);
  });
  // A package list that names the program through a linked folder counts.
  fs::create_directories(dir / "real");
  // The file has to exist here so that both paths can be followed to the same place: the list
  // names it through linked and the program is asked about through real.
  test::write_text(dir / "real" / "Palvoro", "");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  test::write_text(installed, (dir.path() / "linked" / "Palvoro").string() + "\n");
  EXPECT_TRUE(installed_from_package(dir / "real" / "Palvoro", installed));
  // Without a readable list the program doesn't count as installed from the package.
  EXPECT_FALSE(installed_from_package(dir / "real" / "Palvoro", dir / "missing.list"));
}

}  // namespace
}  // namespace palvoro::updater
