/*
 * Stores the sharing settings and runs the settings page's background work. Key jobs, connection
 * tests and listings each follow one path: a method raises that kind's generation counter, sets
 * the visible state and starts a worker with its own copies of the inputs. The answer comes back
 * through poll and is dropped if the counter has moved on since. Opening the page only reads the
 * key, and the arrival of that key starts the test and the listing.
 */
#include "share/src/settings.h"

#include <nlohmann/json.hpp>

#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "base/src/unicode.h"
#include "share/src/checks.h"
#include "share/src/client.h"

namespace palvoro::share {

namespace settings_file {

std::filesystem::path path() { return app_data_dir() / "share.json"; }

ShareSettings load() {
  auto text = fsutil::read_file(path(), {fsutil::kSmallFileLimit, true});
  if (!text) return {};
  auto read = read_share_record<ShareSettings>(*text);
  if (!read) return {};
  return std::move(*read);
}

Status save(const ShareSettings& settings) {
  const auto file = path();
  // The folder has to exist before the file can be written into it.
  if (auto made = fsutil::create_private_dirs(file.parent_path()); !made) {
    return fail(std::move(made.error()).context("creating " + file.parent_path().string()));
  }
  return fsutil::write_atomic(file, json::to_pretty(settings));
}

}  // namespace settings_file

// An error from the key store is passed on as it is; only a missing key or an empty server gives
// the message below.
Result<std::pair<std::string, std::string>> server_and_key(keys::KeyStore& store) {
  const ShareSettings s = settings_file::load();
  PV_TRY_ASSIGN(std::optional<std::string> key, store.get(keys::kShareSlot));
  if (key && !s.server.empty()) return std::make_pair(s.server, std::move(*key));
  return fail("Sharing needs a share server and key first: add them in Settings › Sharing.");
}

// Looks at the server only and never asks the key store, so true does not mean that server_and_key
// will find a key.
bool is_set_up() { return !settings_file::load().server.empty(); }

std::string as_sentence(std::string_view message) {
  if (message.empty()) return {};
  std::size_t pos = 0;
  std::string first;
  // Reads a whole code point, not a byte, so that a first letter of several bytes is upper-cased
  // correctly; pos then stands behind it. For example, "no answer" becomes "No answer.".
  unicode::append_utf8(first, unicode::next_code_point(message, pos));
  return unicode::to_upper(first) + std::string(message.substr(pos)) + ".";
}

Connection::Connection(std::shared_ptr<keys::KeyStore> store, ShareSettings settings)
    : settings_(std::move(settings)), store_(std::move(store)) {}

// The key is not read here, so has_key() is false until the read started by open has come in.
Connection Connection::load() { return Connection(keys::named_key_slots(), settings_file::load()); }

// Key calls run at once on the given store, while check and fetch stop after setting Checking or
// Loading, and set_server changes the address in memory only.
Connection Connection::detached(std::shared_ptr<keys::KeyStore> store, ShareSettings settings) {
  Connection c(std::move(store), std::move(settings));
  c.saves_ = false;
  c.runs_workers_ = false;
  return c;
}

std::string Connection::debug() const {
  return std::string("Connection { settings: ShareSettings { server: \"") + settings_.server +
         "\" }, has_key: " + (key_ ? "true" : "false") + " }";
}

std::string Connection::masked_key() const { return key_ ? keys::masked_key(*key_) : std::string(); }

void Connection::open(const Wake& wake) {
  // Later calls do nothing, so the key is read through open only once.
  if (opened_) return;
  opened_ = true;
  wake_ = wake;
  key_job(KeyWork::Reading, std::nullopt, wake);
}

double Connection::key_work_seconds() const {
  if (key_work_.kind == KeyWork::None) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - key_work_.since).count();
}

// Raising the generation makes the answer of any earlier key job stale: of two quick saves, only
// the second one's answer is applied.
void Connection::key_job(KeyWork kind, std::optional<std::string> key, const Wake& wake) {
  const std::uint64_t g = ++key_work_.generation;
  key_work_.kind = kind;
  key_work_.since = std::chrono::steady_clock::now();
  // Copied before the lambda below moves the key away. A finished save returns no key, so
  // take_key_result gets it from here.
  key_work_.pending = kind == KeyWork::Saving ? key : std::nullopt;
  // Holds the store by shared ownership and does not touch the connection, so it can run on
  // another thread.
  auto run = [store = store_, kind, key = std::move(key)]() -> Result<std::optional<std::string>> {
    switch (kind) {
      case KeyWork::Reading: return store->get(keys::kShareSlot);
      case KeyWork::Saving:
        if (auto stored = store->set(keys::kShareSlot, *key); !stored) return tl::unexpected(stored.error());
        return std::optional<std::string>();
      case KeyWork::Removing:
        if (auto cleared = store->clear(keys::kShareSlot); !cleared) return tl::unexpected(cleared.error());
        return std::optional<std::string>();
      case KeyWork::None: break;
    }
    return std::optional<std::string>();
  };
  if (!runs_workers_) {
    // Without workers, the answer has been applied by the time key_job returns.
    take_key_result(KeyResult{g, kind, run()});
    return;
  }
  const char* name = kind == KeyWork::Reading ? "share-key-read" : kind == KeyWork::Saving ? "share-key-save" : "share-key-remove";
  // A read is given up at the quit; a save or a removal the person asked
  // for is waited for, as long as the keyring answers (its question to the
  // person is given up at the program's end of waits).
  const AtQuit rule = kind == KeyWork::Reading ? AtQuit::Stop : AtQuit::Finish;
  key_job_ = jobs(wake).start(
      name, rule,
      [run = std::move(run), g, kind](const CancelFlag& stop) mutable {
        keys::StopScope scope(stop);
        return KeyResult{g, kind, run()};
      },
      [this](KeyResult r) { take_key_result(std::move(r)); });
  // Without a job no answer will come, so the kind is cleared here; otherwise poll would report
  // work under way forever.
  if (!key_job_) {
    key_work_.kind = KeyWork::None;
    key_work_.pending.reset();
    error_ = "Couldn’t start talking to the system keyring.";
  }
}

void Connection::take_key_result(KeyResult r) {
  // A newer job owns key_work_ by now, so a stale answer must leave it untouched.
  if (r.generation != key_work_.generation) return;
  // Taken out before the reset below, because the Saving case still needs it.
  const std::optional<std::string> pending = std::move(key_work_.pending);
  key_work_.kind = KeyWork::None;
  key_work_.pending.reset();
  // On failure key_ stays as it was: after a failed save the earlier key remains in use, and after
  // a failed removal the key is still held.
  if (!r.result) {
    error_ = as_sentence(r.result.error().to_string());
    return;
  }
  error_.reset();
  switch (r.kind) {
    case KeyWork::Reading:
      key_ = std::move(*r.result);
      if (key_ && !settings_.server.empty()) check(wake_);
      // Called even without a key or server, as fetch then sets the account to Idle.
      refresh(wake_);
      break;
    case KeyWork::Saving:
      key_ = pending;
      key_saved_ = true;
      check(wake_);
      fetch(std::nullopt, wake_);
      break;
    case KeyWork::Removing:
      key_.reset();
      // Tests and listings already running still use the removed key. Raising both counters drops
      // their answers, which would otherwise bring back the old account.
      ++check_generation_;
      check_ = NotChecked{};
      ++fetch_generation_;
      account_ = Idle{};
      break;
    case KeyWork::None: break;
  }
}

bool Connection::set_server(std::string_view text, const Wake& wake) {
  auto normalized = normalize_server(text);
  // A refused address changes nothing but the error; the earlier server stays in use.
  if (!normalized) {
    error_ = as_sentence(normalized.error().to_string());
    return false;
  }
  error_.reset();
  // The same address is not saved again, but the test and the listing below still run, so entering
  // it again works as a retry.
  if (*normalized != settings_.server) {
    settings_.server = std::move(*normalized);
    if (saves_) {
      // A failed save only sets the error: the new address stays in use in memory, and the method
      // still returns true.
      if (auto saved = settings_file::save(settings_); !saved) {
        error_ = "Couldn’t save the sharing settings: " + saved.error().to_string();
      }
    }
  }
  check(wake);
  fetch(std::nullopt, wake);
  return true;
}

bool Connection::set_key(std::string_view text, const Wake& wake) {
  auto checked = keys::check_api_key_text(text);
  std::string problem;
  if (!checked) {
    // The key store's checks speak of API keys; this field asks for a share key.
    problem = checked.error().to_string();
    // The longer phrase comes first. Replacing "API key" first would turn "an API key" into "an
    // share key".
    for (std::string_view word : {"an API key", "API key"})
      for (std::size_t at = problem.find(word); at != std::string::npos; at = problem.find(word, at))
        problem.replace(at, word.size(), word.front() == 'a' ? "a share key" : "share key");
  } else if (!looks_like_share_key(*checked)) {
    problem = "that isn’t a share key; they start with pvr_";
  }
  if (!problem.empty()) {
    error_ = as_sentence(problem);
    return false;
  }
  // A refusal of an earlier text no longer stands under this one.
  error_.reset();
  // An empty wake, the default in forget_key, keeps the one given earlier.
  if (wake) wake_ = wake;
  key_job(KeyWork::Saving, std::move(*checked), wake_);
  return true;
}

void Connection::forget_key(const Wake& wake) {
  error_.reset();
  if (wake) wake_ = wake;
  key_job(KeyWork::Removing, std::nullopt, wake_);
}

void Connection::check(const Wake& wake) {
  // Raised even when there is nothing to test, so that a test still running cannot replace
  // NotChecked with its answer.
  const std::uint64_t g = ++check_generation_;
  if (!key_ || settings_.server.empty()) {
    check_ = NotChecked{};
    return;
  }
  check_ = Checking{};
  if (!runs_workers_) return;
  check_job_ = jobs(wake).start(
      "share-key-check", AtQuit::Stop,
      [server = settings_.server, key = *key_, g](const CancelFlag& stop) {
        CheckResult result{g, false, {}};
        auto client = Client::make(server, key);
        if (client) client->stop_with(stop);
        // A client that could not be made is turned into a failed answer, so both kinds of failure
        // take the same path below.
        auto me = client ? client->me() : ShareResult<Me>(tl::unexpect, client.error());
        if (me) {
          result.text = account_summary(*me);
        } else {
          result.failed = true;
          result.text = me.error().message;
        }
        return result;
      },
      [this](CheckResult r) { take_check_result(std::move(r)); });
  if (!check_job_) check_ = Failed{"Couldn’t start the connection test."};
}

void Connection::refresh(const Wake& wake) { fetch(std::nullopt, wake); }

void Connection::delete_video(std::string_view id, const Wake& wake) {
  // Stays set until the answer arrives, which lets the page mark the video and tells
  // take_fetch_result that a delete was part of the job.
  deleting_ = std::string(id);
  delete_error_.reset();
  fetch(std::string(id), wake);
}

void Connection::fetch(std::optional<std::string> to_delete, const Wake& wake) {
  const std::uint64_t g = ++fetch_generation_;
  if (settings_.server.empty() || !key_) {
    account_ = Idle{};
    deleting_.reset();
    return;
  }
  // A list that is already loaded stays visible while it is fetched again.
  if (!std::holds_alternative<Loaded>(account_)) account_ = Loading{};
  if (!runs_workers_) return;
  fetch_job_ = jobs(wake).start(
      "share-listing", AtQuit::Stop,
      [server = settings_.server, key = *key_, to_delete = std::move(to_delete), g](const CancelFlag& stop) {
        FetchResult result{g, std::string()};
        auto work = [&]() -> ShareResult<Loaded> {
          auto client = Client::make(server, key);
          if (!client) return tl::unexpected(client.error());
          client->stop_with(stop);
          // The delete comes before the listing, so the new list reflects it. If it fails, the job
          // ends there and nothing is listed.
          if (to_delete) {
            if (auto d = client->delete_video(*to_delete); !d) return tl::unexpected(d.error());
          }
          auto me = client->me();
          if (!me) return tl::unexpected(me.error());
          auto videos = client->list_videos();
          if (!videos) return tl::unexpected(videos.error());
          return Loaded{std::move(*me), std::move(*videos)};
        };
        auto r = work();
        if (r) {
          result.result = std::move(*r);
        } else {
          result.result = r.error().message;
        }
        return result;
      },
      [this](FetchResult r) { take_fetch_result(std::move(r)); });
  if (!fetch_job_) {
    account_ = Failed{"Couldn’t start loading the shared videos."};
    deleting_.reset();
  }
}

// The set is made once, so the wake passed with the first job also serves the later ones.
WindowJobs& Connection::jobs(const Wake& wake) {
  if (!jobs_) jobs_ = std::make_unique<WindowJobs>(wake ? wake : wake_);
  return *jobs_;
}

void Connection::take_check_result(CheckResult r) {
  if (r.generation != check_generation_) return;
  if (r.failed) {
    check_ = Failed{std::move(r.text)};
  } else {
    check_ = Connected{std::move(r.text)};
  }
}

void Connection::take_fetch_result(FetchResult r) {
  if (r.generation != fetch_generation_) return;
  const bool was_deleting = deleting_.has_value();
  deleting_.reset();
  // Text in the result means failure. After a failed delete, a loaded list stays and the message
  // goes to delete_error_; in the other cases the message replaces the account state.
  if (auto* text = std::get_if<std::string>(&r.result)) {
    if (was_deleting && std::holds_alternative<Loaded>(account_)) {
      delete_error_ = std::move(*text);
    } else {
      account_ = Failed{std::move(*text)};
    }
  } else {
    account_ = std::move(std::get<Loaded>(r.result));
  }
}

bool Connection::poll() {
  // Finished answers are applied first, so the value returned below already takes them into
  // account.
  if (jobs_) jobs_->answer_ready();
  if (!runs_workers_) return false;
  return key_work_.kind != KeyWork::None || std::holds_alternative<Checking>(check_) ||
         std::holds_alternative<Loading>(account_) || deleting_.has_value();
}

}  // namespace palvoro::share
