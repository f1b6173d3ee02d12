/*
 * Runs the update cycle for the window: ask the feed, download and verify a package, keep it
 * ready, and install it through the launcher. Slow work runs in jobs that hold copies of what they
 * need; their results reach the handle methods when poll calls answer_ready, and those methods
 * change the state. poll also starts the checks that are due, lets hold::decide say when to quit
 * for an installation, and returns how long the window may wait. Files in the updates folder carry
 * state to the next run: last-check, installing.json, and an "asked" file beside a package.
 */
#include "updater/src/client/updater.h"

#include "net/src/http.h"

#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "base/src/condition.h"
#include "base/src/fsutil.h"
#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "updater/src/notes/notes.h"
#include "updater/src/client/verify.h"

namespace palvoro::updater {

namespace fs = std::filesystem;
using std::chrono::seconds;

// The content of installing.json, which install writes before the launcher runs and startup_steps
// compares with the running build at the next start.
constexpr auto kMarker = json::record<Marker>("Marker",                               //
                                              json::req("build", &Marker::build),     //
                                              json::req("version", &Marker::version),  //
                                              json::req("from_build", &Marker::from_build));
PV_JSON_IMPL(Marker, kMarker)

namespace {

// Six hours. check sets this distance before its job starts; a failed check or download shortens
// it to the one hour below.
constexpr seconds kCheckEvery{21600};
constexpr seconds kRetryAfterFailure{3600};
constexpr seconds kFirstCheckAfter{60};
constexpr seconds kChannelChangeCheck{5};
// One MiB. Pieces of 262144 bytes thus give about one progress report for every four pieces.
constexpr std::uint64_t kProgressStep = 1048576;
// Beside a kept package: the administrator's password was asked for it.
constexpr const char* kAskedFile = "asked";
// How often the package manager's record is looked at (a file's time; it is
// read only when that changed) while a build is ready.
constexpr auto kPackageLookEvery = std::chrono::seconds(2);

std::string installed_message(const std::string& label) {
  return fmt::format("Palvoro {} is installed. Quit Palvoro and open it again to use it.", label);
}

// Errors are dropped: a folder that can't be removed stays, and startup_steps tries again once the
// running build has reached its number.
void remove_tree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

// A last check later than now, as after the clock was set back, reads as "just now". The counts
// round down: 59 s is "just now", 119 s is "1 minute ago", 7199 s is "1 hour ago" and 172800 s is
// "2 days ago".
std::string last_checked_text(WallTime last, WallTime now) {
  if (last > now) return "just now";
  const auto secs = std::chrono::duration_cast<seconds>(now - last).count();
  if (secs < 60) return "just now";
  long long count = 0;
  const char* unit = "";
  if (secs < 3600) {
    count = secs / 60;
    unit = "minute";
  } else if (secs < 86400) {
    count = secs / 3600;
    unit = "hour";
  } else {
    count = secs / 86400;
    unit = "day";
  }
  return fmt::format("{} {}{} ago", count, unit, count == 1 ? "" : "s");
}

// The file holds whole seconds since the epoch as decimal text, written after each check that got
// a readable reply. When it can't be read or parsed the result is empty, and poll then plans the
// first check as if there had been none.
std::optional<WallTime> read_last_check(const fs::path& updates_dir) {
  fsutil::ReadOptions ro;
  ro.max_bytes = 256;
  auto text = fsutil::read_file(updates_dir / "last-check", ro);
  if (!text) return std::nullopt;
  auto v = parse_u64(unicode::trim(*text));
  if (!v) return std::nullopt;
  // A time the system clock cannot hold counts as none.
  using Rep = WallTime::duration::rep;
  // With a 64-bit clock that counts nanoseconds the limit is 9223372036 seconds; a larger number
  // would overflow in the conversion below.
  constexpr auto kMaxSecs = static_cast<std::uint64_t>(std::numeric_limits<Rep>::max() / WallTime::period::den);
  if (*v > kMaxSecs) return std::nullopt;
  return WallTime(std::chrono::duration_cast<WallTime::duration>(seconds(static_cast<long long>(*v))));
}

// Returns the path of a package that verify_download accepted. Each build has a folder named by
// its number, which startup_steps relies on when it clears old ones. The bytes go into a ".part"
// file that gets the final name last, after its length and content have been checked, so an
// interrupted download never stands under the final name.
Result<fs::path> fetch_installer(HttpTransport& transport, const Offer& offer, const fs::path& updates_dir,
                                 std::string_view update_key, const std::function<void(std::uint64_t)>& progress) {
  const fs::path dir = updates_dir / std::to_string(offer.build);
  const fs::path installer = dir / package_file_name(offer.version, offer.build);
  std::error_code ec;
  // A package kept from an earlier run is verified again before it is used. If it doesn't pass, it
  // is downloaded anew and replaced at the end.
  if (fs::is_regular_file(installer, ec) && verify_download(installer, offer, update_key)) return installer;
  if (auto made = fsutil::create_private_dirs(dir); !made) {
    return fail(fmt::format("couldn't make {}: {}", dir.string(), made.error().to_string()));
  }
  const fs::path part = dir / (package_file_name(offer.version, offer.build) + ".part");
  // Made owner-only first: the stream keeps the mode of a file that is there.
  if (auto made = fsutil::write_file(part, {}); !made)
    return fail(fmt::format("couldn't write {}", made.error().to_string()));
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) return fail(fmt::format("couldn't write {}: {}", part.string(), std::strerror(errno)));
  auto drop_part = [&] {
    out.close();
    // A separate error code: after a failed rename, ec must still hold the reason when the message
    // is made.
    std::error_code e2;
    fs::remove(part, e2);
  };
  auto got = transport.download(
      offer.url, offer.size,
      [&](std::string_view piece) -> Status {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (!out) return fail(fmt::format("couldn't write {}: {}", part.string(), std::strerror(errno)));
        return ok();
      },
      [&](std::uint64_t total) {
        if (progress) progress(total);
      });
  if (!got) {
    drop_part();
    return fail(std::move(got.error()));
  }
  // Closing flushes what the stream still buffers, so a full disk may show only here. The stream
  // has to be tested after the close and before the file is read back for verification.
  out.close();
  if (!out) {
    drop_part();
    return fail(fmt::format("couldn't write {}: {}", part.string(), std::strerror(errno)));
  }
  // A transfer can end without an error and still be short. The opposite case, too many bytes, is
  // stopped by the transport itself.
  if (*got != offer.size) {
    drop_part();
    return fail(fmt::format("the download stopped at {} of {} bytes", *got, offer.size));
  }
  if (auto st = verify_download(part, offer, update_key); !st) {
    drop_part();
    return fail(std::move(st.error()));
  }
  // The rename sets ec anew, so an old package that wasn't there to remove doesn't count as a
  // failure.
  fs::remove(installer, ec);
  fs::rename(part, installer, ec);
  if (ec) {
    drop_part();
    return fail(ec.message());
  }
  return installer;
}

// ---------------------------------------------------------------------------

struct Updater::Alarm {
  // The updater and the alarm's thread share this object, so the thread can still lock and wait on
  // it when the updater is already gone.
  std::mutex mutex;
  Condition cv{"the update check"};
  // Guarded by the mutex; once set it stays set.
  bool stop = false;

  void stop_now() {
    {
      // Setting the flag under the mutex keeps the thread from missing it between testing the flag
      // and going to sleep. The lock is released before the notification, so the woken thread
      // doesn't have to wait for it.
      std::lock_guard lock(mutex);
      stop = true;
    }
    cv.notify_all();
  }
};

Updater::Updater(Setup setup)
    : s_(std::move(setup)), jobs_(s_.wake) {
  if (!s_.launcher) s_.launcher = std::make_shared<InstallerLauncher>();
  if (s_.config.events_url) reporter_ = Reporter{*s_.config.events_url, s_.config.access_token};
  last_check_ = read_last_check(s_.updates_dir);
  // Comes last because it may send a report, which needs the reporter, the transport and the jobs
  // in place.
  startup_steps();
}

// Nothing is waited for: the jobs hold their own copies of what they use,
// and each thread is joined behind the window as its job ends.
Updater::~Updater() { begin_quit(); }

// Wakes the alarm and ends the requests under way before telling the jobs to quit, so a worker
// blocked in an exchange can return. The destructor calls this again after an explicit quit, so
// the steps must bear being repeated.
void Updater::begin_quit() {
  if (alarm_) alarm_->stop_now();
  if (s_.transport) s_.transport->shut_down();
  jobs_.begin_quit();
}

// Calls wake once per period until the quit, so that the window comes round to poll even when
// nothing else happens.
void Updater::start_alarm(std::chrono::milliseconds period) {
  auto alarm = std::make_shared<Alarm>();
  auto wake = s_.wake;
  // Its wait ends with `begin_quit` (the program's quit, or the updater
  // going), which wakes it at once.
  const bool started = jobs_.run("update-alarm", AtQuit::Stop, [alarm, period, wake](const CancelFlag&) {
    std::unique_lock lock(alarm->mutex);
    while (!alarm->cv.wait_for(lock, period, [&] { return alarm->stop; })) {
      // Unlocked around the callback, so a slow wake can't hold up stop_now, which needs the same
      // mutex.
      lock.unlock();
      if (wake) wake();
      lock.lock();
    }
  });
  if (!started) {
    log_line(fmt::format("updater: couldn't start the {} job", "update-alarm"));
    return;
  }
  // Kept only when the thread runs; otherwise begin_quit finds no alarm to stop.
  alarm_ = std::move(alarm);
}

// Wall time serves the stored time of the last check, which has to keep its meaning after a
// restart. Deadlines within a run use the steady clock, which doesn't jump when the system time is
// changed.
WallTime Updater::wall_now() const { return s_.wall_clock ? s_.wall_clock() : std::chrono::system_clock::now(); }

void Updater::wake() const {
  if (s_.wake) s_.wake();
}

fs::path Updater::build_dir(std::uint64_t build) const { return s_.updates_dir / std::to_string(build); }

// A marker for a build other than the running one means an installation began but this program
// didn't become that build: with 950 running and 952 in the marker, 952 is reported as failed. The
// marker is then removed in any case, so a later start doesn't report it again. Folders of newer
// builds stay, because fetch_installer can use their packages without a download.
void Updater::startup_steps() {
  const fs::path marker_path = s_.updates_dir / "installing.json";
  fsutil::ReadOptions ro;
  ro.max_bytes = 64 * 1024;
  if (auto text = fsutil::read_file(marker_path, ro)) {
    if (auto m = json::from_text<Marker>(*text); m && m->build != s_.build) {
      log_line(fmt::format("updater: the installer for {} ({}) didn't finish; still on build {}", m->version, m->build,
                           s_.build));
      report("failed", m->build, m->version,
             fmt::format("The installer didn't finish: still on build {} after it ran.", s_.build), std::nullopt);
      // Keeps a second failure of the same build in this run from being reported too.
      last_failed_report_ = m->build;
    }
  }
  std::error_code ec;
  fs::remove(marker_path, ec);
  for (fs::directory_iterator it(s_.updates_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto number = parse_u64(it->path().filename().string());
    // With build 952 running, the folders "950" and "952" go, while "953" and names that aren't
    // numbers, such as "last-check", are passed over.
    if (!number || *number > s_.build) continue;
    std::error_code e2;
    // A link is never followed into: only real folders are removed.
    if (it->symlink_status(e2).type() == fs::file_type::directory) remove_tree(it->path());
  }
}

// A package that is ready doesn't count as work, so a check can still find a newer build to take
// its place.
bool Updater::is_idle() const { return state_ == State::Idle && !hold_.installing; }

// The ready package goes before a pending offer, which hasn't been downloaded yet.
std::optional<Offer> Updater::offer() const {
  if (ready_) return ready_->offer;
  return pending_;
}

UpdateStatus Updater::status() const {
  UpdateStatus st;
  st.offer = offer();
  if (last_check_) st.last_checked = last_checked_text(*last_check_, wall_now());
  st.message = message_;
  st.install_note = install_note_;
  st.install_commands = install_commands_;
  st.can_check = is_idle();
  return st;
}

// Hands the notes out once. The reset is needed because an optional that was moved from still
// counts as holding a value.
std::optional<ReleaseNotes> Updater::take_notes() {
  auto n = std::move(notes_);
  notes_.reset();
  return n;
}

void Updater::check(bool user_initiated, Instant now) {
  // Set before the job starts, so that a thread that can't be started isn't tried again at every
  // poll.
  next_check_ = now + kCheckEvery;
  std::string url = feed_url(s_.config.feed_url, s_.env, s_.beta) + "&platform=" + std::string(platform_name());
  std::vector<Header> headers;
  if (s_.config.access_token) headers.push_back({"apikey", *s_.config.access_token});
  auto transport = s_.transport;
  const std::uint64_t build = s_.build;
  // The work gets copies and doesn't touch the updater, because it runs on another thread. The
  // answer does use it, and is called from answer_ready within poll.
  check_job_ = jobs_.start(
      "update-check", AtQuit::Stop,
      [=](const CancelFlag&) {
        Checked m;
        m.user = user_initiated;
        auto body = transport->get(url, headers);
        if (body) {
          m.outcome = parse_feed(*body, build);
        } else {
          m.outcome = FeedError{body.error().to_string()};
        }
        return m;
      },
      [this](Checked m) { handle(std::move(m), answering_.now); });
  if (!check_job_) {
    log_line(fmt::format("updater: couldn't start the {} job", "update-check"));
    return;
  }
  // Changed only once the job exists; after a failed start the updater stays idle and can check
  // again.
  state_ = State::Checking;
  if (user_initiated) message_ = "Checking for updates\u2026";
}

void Updater::check_now() {
  if (!is_idle()) return;
  check(true, std::chrono::steady_clock::now());
  wake();
}

// The pending offer belongs to the other channel and is dropped at once. A ready package stays
// until the check five seconds later tells whether the new channel offers that build or a newer
// one.
void Updater::set_channel(bool beta) {
  if (beta == s_.beta) return;
  s_.beta = beta;
  pending_.reset();
  next_check_ = std::chrono::steady_clock::now() + kChannelChangeCheck;
  wake();
}

// Turning it on starts the download of an offer that was waiting for consent. Turning it off stops
// nothing that already runs.
void Updater::set_auto_install(bool value) {
  const bool turned_on = value && !s_.auto_install;
  s_.auto_install = value;
  if (turned_on && state_ == State::Idle && pending_) start_download(*pending_, false);
}

void Updater::drop_ready() {
  // Needs the build number from ready_, so it comes before the reset. The "asked" file goes with
  // the folder: if the same build is downloaded again, quitting may ask for the password again.
  if (ready_) remove_tree(build_dir(ready_->offer.build));
  ready_.reset();
  notes_.reset();
  install_note_.reset();
  install_commands_.clear();
  hold_.reset();
}

// A failed check leaves the last check time, the pending offer and the ready package as they are,
// tries again in an hour, and shows a message only if the person asked for the check. Any readable
// reply renews the stored time, even one that offers nothing.
void Updater::handle(Checked m, Instant now) {
  state_ = State::Idle;
  if (auto* err = std::get_if<FeedError>(&m.outcome)) {
    log_line(fmt::format("updater: checking for updates failed: {}", err->text));
    next_check_ = now + kRetryAfterFailure;
    if (m.user)
      message_ = net::is_certificate_problem(err->text)
                     ? "Couldn't check for updates: the update server's certificate couldn't be checked. Install "
                       "the ca-certificates package, then try again."
                     : "Couldn't check for updates. Check the internet connection, then try again.";
    return;
  }
  last_check_ = wall_now();
  {
    (void)fsutil::create_private_dirs(s_.updates_dir);
    const auto secs = std::chrono::duration_cast<seconds>(last_check_->time_since_epoch()).count();
    (void)fsutil::write_atomic(s_.updates_dir / "last-check", std::to_string(secs));
  }
  const Offer* offered = std::get_if<Offer>(&m.outcome);
  // Installed already, by the terminal's command: the feed still offers it
  // to the build that runs, but nothing is fetched again.
  const bool installed_already = offered && installed_build_ && offered->build <= *installed_build_;
  if (installed_already) offered = nullptr;
  // With build 952 ready, an offer of 953 keeps it until the newer download has succeeded, while
  // an offer of 951 or none at all means it was withdrawn. During an installation the package must
  // stay, since the launcher works with that file.
  if (ready_ && !hold_.installing && !(offered && offered->build >= ready_->offer.build)) {
    log_line(fmt::format("updater: build {} is no longer offered; not installing it", ready_->offer.build));
    drop_ready();
  }
  pending_.reset();
  if (!offered) {
    if (installed_already) message_ = installed_message(installed_label_);
    else if (m.user) message_ = "Palvoro is up to date.";
    else message_.reset();
    return;
  }
  // This build is already on disk and verified, so it isn't fetched again.
  if (ready_ && offered->build == ready_->offer.build) {
    message_.reset();
    return;
  }
  // A check by hand, automatic installation, a critical build or an install request still waiting
  // for its package starts the download at once. Otherwise the offer is held until the person
  // accepts it.
  if (m.user || s_.auto_install || offered->critical || install_when_ready_) {
    start_download(*offered, m.user);
  } else {
    pending_ = *offered;
    message_.reset();
  }
}

void Updater::start_download(const Offer& offer_in, bool asap) {
  const Offer offer = offer_in;  // may be the pending offer dropped here
  pending_.reset();
  auto transport = s_.transport;
  const fs::path dir = s_.updates_dir;
  const std::string key = s_.config.update_key;
  // Stopped by the quit: its exchange ends with the transport's `shut_down`,
  // and a package cut off stays a ".part" file that is removed and never
  // taken for a whole one.
  download_job_ = jobs_.stream<Progress>(
      "update-download", AtQuit::Stop,
      [=](const CancelFlag&, const Reports<Progress>& reports) mutable {
        // The count lives in the job, where the progress callback runs; the updater sees just the
        // reports sent to it.
        std::uint64_t last_sent = 0;
        auto progress = [&](std::uint64_t total) {
          if (total - last_sent >= kProgressStep) {
            last_sent = total;
            (void)reports.send(Progress{total});
          }
        };
        auto got = fetch_installer(*transport, offer, dir, key, progress);
        Downloaded d;
        d.offer = offer;
        d.asap = asap;
        // The type tells the two ends apart: a path is a verified package, a string is the error
        // text.
        if (got) d.result = *got;
        else d.result = got.error().to_string();
        return d;
      },
      [this](Progress p) { handle(p); },
      [this](Downloaded d) { handle(std::move(d), answering_.busy, answering_.now); });
  if (!download_job_) {
    log_line(fmt::format("updater: couldn't start the {} job", "update-download"));
    return;
  }
  state_ = State::Downloading;
  downloading_version_ = offer.label();
  downloading_size_ = offer.size;
  downloading_received_ = 0;
  message_ = fmt::format("Downloading Palvoro {}\u2026", downloading_version_);
}

// For 786432 of 3145728 bytes the product is 78643200 and the result 25%.
void Updater::handle(const Progress& m) {
  if (state_ != State::Downloading) return;
  downloading_received_ = m.received;
  // Guards the division; parse_feed already turns away an offer of size 0.
  const std::uint64_t size = downloading_size_ == 0 ? 1 : downloading_size_;
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(m.received, std::uint64_t{100}, &product)) product = UINT64_MAX;
  message_ = fmt::format("Downloading Palvoro {}\u2026 {}%", downloading_version_, product / size);
}

void Updater::handle(Downloaded m, bool busy, Instant now) {
  state_ = State::Idle;
  if (auto* err = std::get_if<std::string>(&m.result)) {
    log_line(fmt::format("updater: downloading build {} failed: {}", m.offer.build, *err));
    install_when_ready_ = false;
    next_check_ = now + kRetryAfterFailure;
    message_ = fmt::format("Couldn't download Palvoro {}. Palvoro tries again later.", m.offer.label());
    // The download is tried again every hour, but a build that keeps failing is reported once.
    if (last_failed_report_ != m.offer.build) {
      report("failed", m.offer.build, m.offer.version, *err, std::nullopt);
      last_failed_report_ = m.offer.build;
    }
    return;
  }
  report("downloaded", m.offer.build, m.offer.version, std::nullopt, std::nullopt);
  notes_ = ReleaseNotes{m.offer.version, std::to_string(m.offer.build), notes::html_to_lines(m.offer.notes)};
  if (ready_) {
    // The same build downloaded again lies in the same folder, which now holds the new package and
    // must not be removed.
    if (ready_->offer.build != m.offer.build) remove_tree(build_dir(ready_->offer.build));
    ready_.reset();
  }
  std::error_code ec;
  // The file outlives a restart, so a build whose password dialog was already shown doesn't bring
  // it up again at the next quit.
  const bool asked = fs::exists(build_dir(m.offer.build) / kAskedFile, ec);
  // Reads install_when_ready_ before it is cleared below, so a request made during the download is
  // still known when the program quits.
  ready_ = ReadyInstaller{m.offer, std::get<fs::path>(m.result), m.asap || install_when_ready_, asked};
  message_.reset();
  install_note_.reset();
  install_commands_.clear();
  hold_.armed = true;
  if (m.offer.critical) hold_.critical = true;
  // A request made while the package was on its way takes effect now. During a recording or export
  // it isn't carried over as a request: the message points the person back to the command, and
  // install_on_quit still goes by asap.
  if (install_when_ready_) {
    install_when_ready_ = false;
    if (!busy && !hold_.installing) {
      hold_.requested = true;
    } else {
      message_ = "Restart to Update once the recording or export ends.";
    }
  }
  wake();
}

PollResult Updater::poll(bool busy, bool editor_open, Instant now) {
  // What the running jobs said comes before how they ended, in one go.
  answering_ = {busy, now};
  // The answers read busy and now from answering_, so that has to be set first.
  jobs_.answer_ready();
  // The first plan takes the last run's check into account: one made 2 hours ago leaves 4 hours to
  // wait, and one made 5 hours 59 minutes 30 seconds ago would leave 30 s, which is raised to 60.
  // A time in the future is ignored and gives 60 s.
  if (!next_check_) {
    seconds wait = kFirstCheckAfter;
    const WallTime wall = wall_now();
    if (last_check_ && *last_check_ <= wall) {
      const auto since = std::chrono::duration_cast<seconds>(wall - *last_check_);
      if (since < kCheckEvery) wait = std::max(kFirstCheckAfter, kCheckEvery - since);
    }
    next_check_ = now + wait;
  }
  if (!busy && state_ == State::Idle && !hold_.installing && now >= *next_check_) check(false, now);
  // Before the decision below, so that the program doesn't quit to install a package that is
  // already installed.
  notice_installed(now);

  PollResult r;
  r.quit_to_install = hold::decide(hold_, may_install_unasked(), busy, editor_open, now);
  std::optional<Duration> wait;
  if (state_ == State::Idle && next_check_) wait = *next_check_ > now ? *next_check_ - now : Duration::zero();
  // The shortest of the waits that apply is returned. It stays empty when there is none, for
  // example during a download with nothing held.
  if (auto left = hold::time_left(hold_, may_install_unasked(), now)) wait = wait ? std::min(*wait, *left) : *left;
  // While the card shows the terminal's command, the window looks again soon
  // for the installation it does.
  if (ready_ && !install_commands_.empty() && next_package_look_) {
    const Duration look = *next_package_look_ > now ? *next_package_look_ - now : Duration::zero();
    wait = wait ? std::min(*wait, look) : look;
  }
  r.wait = wait;
  return r;
}

// Notices an installation done outside this program, such as with the pasted terminal command. The
// running program is still the old build, so the message asks for a restart, and installed_build_
// keeps handle from fetching the same build again.
void Updater::notice_installed(Instant now) {
  if (!ready_ || hold_.installing || install_run_ == InstallRun::Done) return;
  if (next_package_look_ && now < *next_package_look_) return;
  next_package_look_ = now + kPackageLookEvery;
  std::error_code ec;
  const fs::file_time_type changed = fs::last_write_time(s_.package_status, ec);
  if (ec || changed == package_status_seen_) return;
  // Stored before the record is read, so a record without the wanted build isn't parsed again
  // until it changes.
  package_status_seen_ = changed;
  const std::optional<std::uint64_t> installed = installed_package_build(s_.package_status);
  if (!installed || *installed < ready_->offer.build) return;
  log_line(fmt::format("updater: build {} is installed now (the package manager has build {})", ready_->offer.build,
                       *installed));
  installed_build_ = installed;
  // Taken before drop_ready clears the offer it comes from.
  installed_label_ = ready_->offer.label();
  drop_ready();
  pending_.reset();
  message_ = installed_message(installed_label_);
  wake();
}

// Tells whether the request was accepted. With a ready package it is only noted, and hold::decide
// acts on it in poll; with a download under way or still to start, it waits in install_when_ready_
// for the package to arrive.
bool Updater::request_install(bool busy) {
  if (ready_) {
    if (busy || hold_.installing) return false;
    hold_.requested = true;
    return true;
  }
  if (busy) return false;
  if (state_ == State::Downloading) {
    install_when_ready_ = true;
    return true;
  }
  if (state_ == State::Idle && pending_) {
    install_when_ready_ = true;
    start_download(*pending_, true);
    return true;
  }
  return false;
}

// Checks the package on disk once more, since it may have lain there for long, and starts the job.
// Success means only that the job has started; how the installation ended arrives later in handle.
// The marker is written before the start, so that the next run can tell what became of it if this
// program ends first.
Status Updater::install(bool relaunch) {
  if (!ready_) return fail("nothing to install");
  if (install_run_ == InstallRun::Running) return fail("an installation is under way");
  fsutil::ReadOptions ro;
  ro.max_bytes = kMaxInstallerSize;
  auto bytes = fsutil::read_file(ready_->path, ro);
  if (!bytes) return fail(fmt::format("couldn't read it: {}", bytes.error().to_string()));
  if (bytes->size() != ready_->offer.size) return fail("it changed on disk since it was downloaded");
  // Nothing reaches the package manager before its signature holds.
  PV_TRY(verify_signature(*bytes, ready_->offer.signature, s_.config.update_key));
  const fs::path marker_path = s_.updates_dir / "installing.json";
  const Marker marker{ready_->offer.build, ready_->offer.version, s_.build};
  (void)fsutil::write_atomic(marker_path, json::dump_compact(json::to_ordered(marker)));
  log_line(fmt::format("updater: installing {} ({}) into {}", ready_->offer.version, ready_->offer.build,
                       s_.install_dir.string()));
  // Copies for the job, which the quit may leave running after the updater is gone.
  auto launcher = s_.launcher;
  const install_helper::Request request{ready_->path, ready_->offer.size, ready_->offer.signature};
  const fs::path install_dir = s_.install_dir;
  // The package manager runs as the administrator in a session of its own
  // and replaces the program's files in one transaction of its own; this job
  // only waits for it (the password dialog included, which nobody may ever
  // answer). The quit gives it its bound and then leaves it: ending this
  // process never cuts the installation off halfway.
  install_job_ = jobs_.stream<InstallBegan>(
      "update-install", AtQuit::Abandon,
      [=](const CancelFlag&, const Reports<InstallBegan>& reports) mutable {
        auto began = [&] { (void)reports.send(InstallBegan{}); };
        return Installed{launcher->run(request, install_dir, relaunch, began)};
      },
      [this](InstallBegan m) { handle(m); }, [this](Installed m) { handle(std::move(m)); });
  if (!install_job_) {
    std::error_code ec;
    // Nothing ran, so the marker has to go; otherwise the next start would report an installer
    // that didn't finish.
    fs::remove(marker_path, ec);
    return fail("the installer didn't start: no thread could be started for it");
  }
  // The password is asked for now: quitting won't ask again for this build.
  ready_->asked = true;
  (void)fsutil::write_atomic(build_dir(ready_->offer.build) / kAskedFile, std::to_string(ready_->offer.build));
  install_run_ = InstallRun::Running;
  // Holds back checks, further requests and the removal of the package until the installation has
  // ended.
  hold_.installing = true;
  install_commands_.clear();
  install_note_ = fmt::format("Waiting for the administrator\u2019s password to install Palvoro {}\u2026",
                              ready_->offer.label());
  return ok();
}

void Updater::handle(InstallBegan) {
  if (install_run_ == InstallRun::Running && ready_)
    install_note_ = fmt::format("Installing Palvoro {}\u2026", ready_->offer.label());
}

// Once the password was asked for a build, the program no longer quits by itself to install it.
// Without this, a closed dialog could come back again and again.
bool Updater::may_install_unasked() const { return s_.auto_install && !(ready_ && ready_->asked); }

// Success leaves the marker for the next start to compare with its own build. Ends that the person
// or the computer's administrator can mend get a note and keep the package; the others go through
// install_failed, which reports the build and drops the package.
void Updater::handle(Installed m) {
  const InstallResult& r = m.result;
  if (r.outcome == InstallOutcome::Installed) {
    install_run_ = InstallRun::Done;
    install_note_.reset();
    if (ready_) log_line(fmt::format("updater: installed {} ({})", ready_->offer.version, ready_->offer.build));
    return;
  }
  install_run_ = InstallRun::Failed;
  std::error_code ec;
  // The failure is known already, so the next start must not find the marker and report it again.
  fs::remove(s_.updates_dir / "installing.json", ec);
  if (!ready_) {
    install_failed(fmt::format("the package wasn't installed: {}", r.detail));
    return;
  }
  // A copy, because install_failed clears ready_ before the messages further down are made.
  const std::string label = ready_->offer.label();
  std::optional<std::string> note;
  switch (r.outcome) {
    case InstallOutcome::Dismissed:
      note = fmt::format("The password dialog was closed, so Palvoro {} wasn\u2019t installed. Choose Restart to "
                         "Update to install it.",
                         label);
      break;
    case InstallOutcome::NotAllowed:
      note = fmt::format("The system didn\u2019t allow installing Palvoro {}: this account may not act as the "
                         "administrator. Ask the computer\u2019s administrator, then choose Restart to Update.",
                         label);
      break;
    case InstallOutcome::PasswordRejected:
      note = fmt::format("The administrator\u2019s password wasn\u2019t accepted, or its prompt was closed, so "
                         "Palvoro {} wasn\u2019t installed. Choose Restart to Update to try again.",
                         label);
      break;
    case InstallOutcome::NoPolkit:
      note = fmt::format("Palvoro {} is downloaded, but polkit isn\u2019t running on this computer, so nobody "
                         "can be asked for the administrator\u2019s password. Ask the computer\u2019s "
                         "administrator to start it, then choose Restart to Update.",
                         label);
      break;
    case InstallOutcome::NoAgent:
      note = no_agent_note(label, r.terminal_commands);
      // A filled list also makes poll ask for an early return, so that the terminal's installation
      // is noticed soon.
      install_commands_ = r.terminal_commands;
      break;
    case InstallOutcome::NoHelper:
      // A damaged installation: the package is good and stays, so mending
      // the installation is all it takes.
      note = fmt::format("Palvoro {} is downloaded, but the install helper of this copy of Palvoro ({}) is "
                         "missing or can\u2019t be run, so it can\u2019t be installed. Reinstall the palvoro "
                         "package, then choose Restart to Update.",
                         label, install_helper_for(s_.install_dir).string());
      break;
    case InstallOutcome::NoPkexec:
      note = fmt::format("Palvoro {} is downloaded, but this computer has no pkexec to ask for the "
                         "administrator\u2019s password. Install the pkexec package, then try again.",
                         label);
      break;
    // Failed, NotChecked and Refused leave the note empty and are dealt with after the switch.
    default: break;
  }
  if (note) {
    // The package is good and stays ready: nothing is fetched again.
    log_line(fmt::format("updater: {} wasn't installed: {}", ready_->offer.version,
                         r.detail.empty() ? std::string("refused") : r.detail));
    install_note_ = std::move(note);
    // Being critical belongs to the package and not to this attempt, so it is carried over the
    // reset that clears the request and the running installation.
    const bool critical = hold_.critical;
    hold_.reset();
    hold_.armed = true;
    hold_.critical = critical;
    return;
  }
  if (r.outcome == InstallOutcome::NotChecked) {
    // What the administrator copied wasn't the package checked here: it was
    // changed or replaced on disk. Nothing was installed; a fresh download
    // follows at the next check.
    install_failed(fmt::format("the package changed after it was checked: {}", r.detail));
    // Set after install_failed, which puts its general message in the same place.
    message_ = fmt::format("Palvoro {} wasn\u2019t installed: the downloaded package was changed after Palvoro "
                           "checked it. Palvoro downloads it again.",
                           label);
    return;
  }
  if (r.outcome == InstallOutcome::Refused) {
    // Signed with the update key, yet another program's package or not
    // newer than this one: the administrator's side refused it. The same
    // build is not offered again.
    install_failed(fmt::format("the package was refused: {}", r.detail));
    message_ = fmt::format("Palvoro {} wasn\u2019t installed: {}.", label,
                           r.detail.empty() ? std::string("the package was refused") : r.detail);
    return;
  }
  install_failed(fmt::format("the package wasn't installed: {}", r.detail));
}

std::string no_agent_note(const std::string& label, const std::vector<std::string>& commands) {
  const std::string start = fmt::format(
      "This desktop runs no password dialog, so Palvoro can\u2019t ask for the administrator\u2019s password. "
      "To install Palvoro {}, ",
      label);
  // The wording relies on the order of the list: the sudo command first, the su command second.
  if (commands.size() > 1)
    return start + "paste one of these commands into a terminal: the first where your account may use sudo "
                   "(type your own password), the second with the root account\u2019s password.";
  // The blank after "su" matters: without it a command that begins with "sudo" would match too and
  // ask for the wrong password.
  if (!commands.empty() && commands.front().starts_with("su "))
    return start + "paste this command into a terminal and type the root account\u2019s password there:";
  return start + "paste this command into a terminal and type your password there:";
}

// The report and the message read the offer, so drop_ready comes last. It deletes the package, and
// a later check has to offer the build again.
void Updater::install_failed(const std::string& error) {
  log_line(fmt::format("updater: {}", error));
  if (!ready_) {
    hold_.reset();
    return;
  }
  if (last_failed_report_ != ready_->offer.build) {
    report("failed", ready_->offer.build, ready_->offer.version, error, std::nullopt);
    last_failed_report_ = ready_->offer.build;
  }
  message_ = fmt::format("Couldn't install Palvoro {}. Palvoro tries again later.", ready_->offer.label());
  drop_ready();
}

// Returns 1 when the installation has started, with the new program to be opened after it, and 2
// when it couldn't start and the package was given up.
int Updater::install_now() {
  if (auto st = install(true); !st) {
    install_failed(st.error().to_string());
    return 2;
  }
  return 1;
}

// True means an installation was started that will open the new program afterwards. False covers
// both no installation and one started without a relaunch.
bool Updater::install_on_quit(bool relaunch) {
  if (!ready_ || hold_.installing) return false;
  // Without automatic installation, a package goes in at the quit only if the person asked for it
  // or the build is critical.
  if (!(s_.auto_install || ready_->asap || ready_->offer.critical)) return false;
  // Quitting asks for the password once per build; after that only the
  // person's "Restart to Update" does.
  if (ready_->asked) return false;
  if (auto st = install(relaunch); !st) {
    install_failed(st.error().to_string());
    return false;
  }
  return relaunch;
}

void Updater::clear_install_request() {
  // While the job runs, the installing flag must stay, or a check could start and drop the package
  // in use.
  if (install_run_ == InstallRun::Running) return;
  hold_.requested = false;
  hold_.installing = false;
  hold_.since.reset();
}

void Updater::report(const std::string& event, std::uint64_t build, const std::string& version,
                     std::optional<std::string> error, std::optional<std::string> from_build) {
  // Without a device id, an address for events or a transport, nothing is sent and nothing is
  // logged.
  if (!s_.env.device || !reporter_ || !s_.transport) return;
  UpdateEvent e;
  e.device = *s_.env.device;
  e.event = event;
  e.build = std::to_string(build);
  e.from_build = std::move(from_build);
  e.version = version;
  e.channel = s_.beta ? "beta" : "stable";
  e.os = s_.env.os;
  e.arch = s_.env.arch;
  e.error = std::move(error);
  send_event(jobs_, s_.transport, *reporter_, std::move(e));
}

void Updater::report_installed(const std::string& previous_build) {
  // The event is about the build that runs now; the caller supplies the one it replaced.
  report("installed", s_.build, s_.env.version, std::nullopt, previous_build);
}

// ---------------------------------------------------------------------------

Started start(StartInputs in) {
  // Each early return leaves the updater empty and gives a reason in off: NoSettings without a
  // configuration, NotFromPackage for a copy the package manager didn't install, and Off for the
  // other cases.
  Started out;
  std::optional<UpdateConfig> config = in.config;
  const fs::path program_dir = in.program.parent_path();
  if (!config) config = built_in_config(program_dir);
  if (!config) {
    out.off = UpdatesOff::NoSettings;
    return out;
  }
  out.off = UpdatesOff::Off;
  auto [version, build_default] = app_version();
  const std::string build_str = in.build.value_or(build_default);
  const auto build = parse_u64(build_str);
  // Zero is refused as well as text that isn't a number: parse_feed compares against this value,
  // and from 0 any offered build above it would look newer.
  if (!build || *build == 0) {
    log_line("updater: this build has no build number, so it has no updater");
    return out;
  }
  if (in.program.empty()) return out;
  // Folds ASCII letters only, so the program's file name is compared without regard to their case.
  auto lower = [](std::string t) {
    for (auto& c : t) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    return t;
  };
  if (lower(in.program.filename().string()) != lower(std::string(program_file_name()))) {
    log_line(fmt::format("updater: {} isn't {}, so it has no updater", in.program.string(), program_file_name()));
    return out;
  }
  if (program_dir.empty()) return out;
  // Only the package manager replaces an installed program: a copy it did
  // not install (a source build, an unpacked package) is left as it is.
  if (!installed_from_package(in.program, in.package_files)) {
    log_line(fmt::format("updater: {} wasn't installed from the palvoro package, so it has no updater",
                         in.program.string()));
    out.off = UpdatesOff::NotFromPackage;
    return out;
  }
  std::optional<fs::path> updates = in.updates_dir ? in.updates_dir : updates_dir();
  if (!updates) {
    log_line("updater: no per-user data folder, so no updater");
    return out;
  }
  Updater::Setup s;
  s.config = *config;
  s.env.version = version;
  s.env.build = build_text(build_str);
  s.env.os = os_version();
  s.env.device = in.device;
  s.build = *build;
  // Made absolute so that a later change of the working directory doesn't move the folder.
  s.updates_dir = fs::absolute(*updates);
  s.install_dir = program_dir;
  s.wake = in.wake;
  s.transport = in.transport ? in.transport : make_curl_transport();
  s.launcher = in.launcher;
  s.beta = in.beta;
  s.auto_install = in.auto_install;
  out.updater = std::make_unique<Updater>(std::move(s));
  // If the alarm's thread can't start, the updater is returned all the same; it then depends on
  // the window's other reasons to poll.
  out.updater->start_alarm(in.alarm_period);
  out.off = UpdatesOff::None;
  return out;
}

}  // namespace palvoro::updater
