#pragma once
// Where the share server is and the key to it: the address in share.json,
// the key in the "share-api-key" slot, and `Connection`, the model behind
// the share settings page, which checks what the person types, tests the
// connection and loads the account and its videos in the background.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "net/src/keys/keys.h"
#include "base/src/window_jobs.h"
#include "base/src/error.h"
#include "share/src/records.h"

namespace palvoro::share {

namespace settings_file {
std::filesystem::path path();
// Never fails: a missing or damaged file gives the default (no server).
ShareSettings load();
Status save(const ShareSettings& settings);
}  // namespace settings_file

// The address and the key for a `Client`, or "Sharing needs a share server
// and key first: ...".
Result<std::pair<std::string, std::string>> server_and_key(keys::KeyStore& store);
bool is_set_up();
// A check's phrase as a sentence: first letter upper-cased, full stop added.
std::string as_sentence(std::string_view message);

class Connection {
 public:
  using Wake = std::function<void()>;

  struct NotChecked {};
  struct Checking {};
  struct Connected {
    std::string summary;
  };
  struct Failed {
    std::string message;
  };
  using CheckState = std::variant<NotChecked, Checking, Connected, Failed>;

  struct Idle {};
  struct Loading {};
  struct Loaded {
    Me me;
    std::vector<Video> videos;
  };
  using AccountState = std::variant<Idle, Loading, Loaded, Failed>;

  // The keyring's side of the key. The system keyring may take long to
  // answer (it may be asking the person something in a window of its own),
  // so its calls run on a worker, never on the window's thread.
  enum class KeyWork { None, Reading, Saving, Removing };

  Connection(std::shared_ptr<keys::KeyStore> store, ShareSettings settings);
  // The page's state: the process-wide key slots and share.json.
  static Connection load();
  // Writes nothing and starts no worker.
  static Connection detached(std::shared_ptr<keys::KeyStore> store, ShareSettings settings);

  // Reads the stored key (on a worker); once it is in, tests the connection
  // and loads the links.
  void open(const Wake& wake);
  bool set_server(std::string_view text, const Wake& wake);
  // Checks the text at once (false, with `error()`, when it cannot be a
  // share key) and saves it to the keyring on a worker: true when the save
  // is under way. The key counts once the keyring has it.
  bool set_key(std::string_view text, const Wake& wake);
  // Removes the key from the keyring, on a worker.
  void forget_key(const Wake& wake = {});
  void check(const Wake& wake);
  void refresh(const Wake& wake);
  void delete_video(std::string_view id, const Wake& wake);
  // Applies finished work; true while something is still under way.
  bool poll();

  // Names the settings and whether a key is held; never the key.
  std::string debug() const;

  const ShareSettings& settings() const { return settings_; }
  bool has_key() const { return key_.has_value(); }
  // The stored key as the page shows it ("pvr…wxyz"); empty without one.
  std::string masked_key() const;
  const std::optional<std::string>& error() const { return error_; }
  const CheckState& check_state() const { return check_; }
  const AccountState& account() const { return account_; }
  const std::optional<std::string>& deleting() const { return deleting_; }
  const std::optional<std::string>& delete_error() const { return delete_error_; }
  KeyWork key_work() const { return key_work_.kind; }
  // Seconds since the keyring was asked what it is working on now.
  double key_work_seconds() const;
  // True once after each save the keyring finished.
  bool take_key_saved() { return std::exchange(key_saved_, false); }

 private:
  struct CheckResult {
    std::uint64_t generation = 0;
    bool failed = false;
    std::string text;
  };
  struct KeyResult {
    std::uint64_t generation = 0;
    KeyWork kind = KeyWork::None;
    Result<std::optional<std::string>> result;
  };
  struct FetchResult {
    std::uint64_t generation = 0;
    std::variant<Loaded, std::string> result;
  };
  void fetch(std::optional<std::string> to_delete, const Wake& wake);
  // Runs one keyring call on a worker (at once without workers).
  void key_job(KeyWork kind, std::optional<std::string> key, const Wake& wake);
  void take_key_result(KeyResult r);
  void take_check_result(CheckResult r);
  void take_fetch_result(FetchResult r);

  ShareSettings settings_;
  std::optional<std::string> key_;
  std::shared_ptr<keys::KeyStore> store_;
  bool opened_ = false;
  bool saves_ = true;
  bool runs_workers_ = true;
  std::optional<std::string> error_;
  CheckState check_ = NotChecked{};
  std::uint64_t check_generation_ = 0;
  AccountState account_ = Idle{};
  std::uint64_t fetch_generation_ = 0;
  std::optional<std::string> deleting_;
  std::optional<std::string> delete_error_;
  struct {
    KeyWork kind = KeyWork::None;
    std::uint64_t generation = 0;
    std::chrono::steady_clock::time_point since{};
    std::optional<std::string> pending;  // the key being saved
  } key_work_;
  bool key_saved_ = false;
  Wake wake_;
  // The keyring's, the connection test's and the listing's jobs answer
  // here at `poll`; the set is made with the first job, once the connection
  // has its place (it is not moved after `open`).
  WindowJobs& jobs(const Wake& wake);
  std::unique_ptr<WindowJobs> jobs_;
  WindowJob key_job_;
  WindowJob check_job_;
  WindowJob fetch_job_;
};

}  // namespace palvoro::share
