#pragma once
// The updater: asks the backend's feed for a newer build, downloads and
// verifies its installer, and installs it when the person's work allows.
// Used only on the UI thread; its jobs run behind the window (a set of its
// own) and report and answer on the window thread, through a wake callback
// that asks for a new frame. Nothing here waits for them: the check, the download and the
// reports are told to stop when the program quits or the updater goes, and
// their network waits end with the transport's `shut_down`; the install's
// wait for pkexec is left to the process's end, as the package manager does
// its work in a session of its own and is never cut off halfway.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/src/json/json.h"
#include "base/src/window_jobs.h"
#include "updater/src/hold/hold.h"
#include "updater/src/client/config.h"
#include "updater/src/client/events.h"
#include "updater/src/client/feed.h"
#include "updater/src/client/installer.h"
#include "updater/src/client/transport.h"
#include "updater/src/client/workers.h"

namespace palvoro::updater {

using WallTime = std::chrono::system_clock::time_point;

// Written to "installing.json" when an installer is started.
struct Marker {
  std::uint64_t build = 0;
  std::string version;
  std::uint64_t from_build = 0;
};
PV_JSON(Marker);

struct ReleaseNotes {
  std::string version;
  std::string build;
  std::vector<std::string> lines;
};

struct ReadyInstaller {
  Offer offer;
  std::filesystem::path path;
  bool asap = false;  // install as soon as possible
  // The administrator's password was already asked for this build (in this
  // run or an earlier one): only the person's "Restart to Update" asks again.
  bool asked = false;
};

struct Checked {
  FeedOutcome outcome;
  bool user = false;
};
struct Progress {
  std::uint64_t received = 0;
};
struct Downloaded {
  Offer offer;
  std::variant<std::filesystem::path, std::string> result;  // the package, or an error text
  bool asap = false;
};
struct Installed {
  InstallResult result;
};
// The password was given: the install helper has begun.
struct InstallBegan {};
// A download reports `Progress` while it runs, an installation
// `InstallBegan`; each job's outcome is its answer.

// Where an installation stands: none started, the package manager at work
// (the password dialog included), done (the program quits; the new one was
// started when a relaunch was asked), or failed (the old copy keeps running).
enum class InstallRun : std::uint8_t { None, Running, Done, Failed };

struct UpdateStatus {
  std::optional<Offer> offer;
  std::optional<std::string> last_checked;
  std::optional<std::string> message;
  // What became of installing the ready build: under way, refused, or not
  // possible on this computer (and what to do then).
  std::optional<std::string> install_note;
  // Where this desktop runs no password dialog: the commands that install
  // the ready build from a terminal (the one this computer can run, or a
  // sudo and an su one), each shown under the note with a Copy button.
  std::vector<std::string> install_commands;
  bool can_check = false;
};

struct PollResult {
  std::optional<Duration> wait;
  bool quit_to_install = false;
};

// "just now", or "N minute(s)/hour(s)/day(s) ago".
std::string last_checked_text(WallTime last, WallTime now);

// The card's note where no password dialog runs, for the terminal commands
// it shows (sudo, su, or one of each).
std::string no_agent_note(const std::string& label, const std::vector<std::string>& commands);

// "last-check": decimal seconds since 1970; none for anything else.
std::optional<WallTime> read_last_check(const std::filesystem::path& updates_dir);

// Downloads the offer's package into its build folder and verifies it; a
// package already there that verifies is used without a request.
// `progress` (may be empty) hears the bytes received so far.
Result<std::filesystem::path> fetch_installer(HttpTransport& transport, const Offer& offer,
                                              const std::filesystem::path& updates_dir, std::string_view update_key,
                                              const std::function<void(std::uint64_t)>& progress);

class Updater {
 public:
  struct Setup {
    UpdateConfig config;
    Environment env;
    std::uint64_t build = 0;
    std::filesystem::path updates_dir;
    std::filesystem::path install_dir;
    std::function<void()> wake;
    std::shared_ptr<HttpTransport> transport;
    std::shared_ptr<InstallerLauncher> launcher;
    bool beta = false;
    bool auto_install = false;
    std::function<WallTime()> wall_clock;  // the system clock when empty
    // Where the installed package's version is read, to notice the ready
    // build installed another way (the command pasted into a terminal).
    std::filesystem::path package_status = kPackageStatus;
  };

  // Builds the updater (state Idle, nothing pending or ready), reads
  // "last-check", then checks the marker of a previous installation and
  // removes the folders of builds not newer than this one. Never fails.
  explicit Updater(Setup setup);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Once per frame: handles the workers' messages, runs the check schedule
  // and decides whether to quit and install.
  PollResult poll(bool busy, bool editor_open, Instant now);

  void check(bool user_initiated, Instant now);
  void check_now();
  void set_channel(bool beta);
  void set_auto_install(bool value);
  bool is_idle() const;
  UpdateStatus status() const;
  std::optional<Offer> offer() const;

  void start_download(const Offer& offer_in, bool asap);
  // Checks the ready package once more (size and signature), writes the
  // installation marker, notes that the password was asked for this build
  // and starts the install helper on a thread of its own (the helper checks
  // its own copy again as the administrator); its end arrives through
  // `poll` (`install_run`, `install_note`).
  Status install(bool relaunch);
  InstallRun install_run() const { return install_run_; }
  void install_failed(const std::string& error);
  bool request_install(bool busy);
  int install_now();  // 1 started, 2 failed
  bool install_on_quit(bool relaunch);
  // A failed installation withdrew the quit: nothing is being installed.
  void clear_install_request();

  void report(const std::string& event, std::uint64_t build, const std::string& version,
              std::optional<std::string> error, std::optional<std::string> from_build);
  void report_installed(const std::string& previous_build);

  // The release notes of the ready build, handed over once.
  std::optional<ReleaseNotes> take_notes();

  // Wakes the window every `period` from a job called "update-alarm" until
  // the quit begins or the updater goes.
  void start_alarm(std::chrono::milliseconds period);

  // The program's quit has begun: the check, the download and the reports
  // end their network exchanges now and the alarm stops; an installation
  // under way is left to run. Never waits.
  void begin_quit();
  // Waits, off the window thread (a test), until every job of the updater
  // has ended or until `deadline`. True when none runs.
  bool settle_by(std::chrono::steady_clock::time_point deadline) const { return jobs_.settle_by(deadline); }

  // For tests and the settings window.
  const Hold& hold() const { return hold_; }
  std::optional<Instant> next_check() const { return next_check_; }
  const std::optional<ReadyInstaller>& ready() const { return ready_; }
  const std::optional<Offer>& pending() const { return pending_; }
  const std::optional<std::string>& message() const { return message_; }
  const std::optional<std::string>& install_note() const { return install_note_; }
  std::optional<std::uint64_t> last_failed_report() const { return last_failed_report_; }

 private:
  enum class State { Idle, Checking, Downloading };

  void startup_steps();
  void handle(Checked m, Instant now);
  void handle(const Progress& m);
  void handle(Downloaded m, bool busy, Instant now);
  void handle(Installed m);
  void handle(InstallBegan m);
  // Whether the ready build may install without the person asking: auto
  // install on, and the password not yet asked for this build.
  bool may_install_unasked() const;
  void drop_ready();
  // The ready build installed by other means (the terminal's command, the
  // package manager): it is no longer offered, and the card says to start
  // Palvoro again.
  void notice_installed(Instant now);
  std::filesystem::path build_dir(std::uint64_t build) const;
  WallTime wall_now() const;
  void wake() const;

  Setup s_;
  State state_ = State::Idle;
  std::string downloading_version_;
  std::uint64_t downloading_size_ = 0;
  std::uint64_t downloading_received_ = 0;
  std::optional<Instant> next_check_;
  std::optional<WallTime> last_check_;
  std::optional<Offer> pending_;
  std::optional<ReadyInstaller> ready_;
  std::optional<ReleaseNotes> notes_;
  std::optional<std::string> message_;
  std::optional<std::string> install_note_;
  std::vector<std::string> install_commands_;
  bool install_when_ready_ = false;
  std::optional<Instant> next_package_look_;
  std::optional<std::filesystem::file_time_type> package_status_seen_;
  // The build the package manager installed while this copy ran.
  std::optional<std::uint64_t> installed_build_;
  std::string installed_label_;
  InstallRun install_run_ = InstallRun::None;
  Hold hold_;
  std::optional<std::uint64_t> last_failed_report_;
  std::optional<Reporter> reporter_;
  // What the poll that runs the jobs' answers was told.
  struct Answering {
    bool busy = false;
    Instant now{};
  };
  Answering answering_;
  WindowJob check_job_, download_job_, install_job_;
  struct Alarm;
  std::shared_ptr<Alarm> alarm_;
  // Last, so that it goes first: its jobs are told to stop while what they
  // were given is still here (each holds its own copies).
  WindowJobs jobs_;
};

// What the application hands over to create its updater.
struct StartInputs {
  std::filesystem::path program;  // the running program file
  std::optional<std::string> device;
  bool beta = false;
  bool auto_install = false;
  std::function<void()> wake;
  std::shared_ptr<HttpTransport> transport;         // the real client when empty
  std::shared_ptr<InstallerLauncher> launcher;      // the real launcher when empty
  std::optional<UpdateConfig> config;               // the build's own when empty
  std::optional<std::string> build;                 // the build's own when empty
  std::optional<std::filesystem::path> updates_dir;  // `updates_dir()` when empty
  std::filesystem::path package_files = kPackageFiles;  // see `installed_from_package`
  std::chrono::milliseconds alarm_period{900000};
};

// Why a copy has no updater.
enum class UpdatesOff : std::uint8_t {
  None,            // it has one
  NoSettings,      // the build has no update settings: nothing about updates shows
  NotFromPackage,  // not installed from the package (a source build): updated the way it was made
  Off,             // no build number, another program name, no updates folder
};

struct Started {
  std::unique_ptr<Updater> updater;
  UpdatesOff off = UpdatesOff::None;
};

// Creates the updater when this copy can update itself: a configuration, a
// build number, the program file under its own name and installed from the
// package, and an updates folder.
Started start(StartInputs in);

}  // namespace palvoro::updater
