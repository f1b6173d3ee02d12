#include "net/src/keys/keys.h"

#include <atomic>
#include <map>
#include <optional>

#include "base/src/log.h"
#include "base/src/unicode.h"

namespace palvoro::keys {
namespace {

// Keys set while the Secret Service had not answered yet: kept in memory,
// with the slots cleared meanwhile, until they can be moved into it.
class InterimKeyStore final : public KeyStore {
 public:
  Result<std::optional<std::string>> get(std::string_view slot) override {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(slot);
    if (it == slots_.end() || !it->second) return std::optional<std::string>();
    return it->second;
  }
  Status set(std::string_view slot, std::string_view key) override {
    std::lock_guard lock(mutex_);
    slots_.insert_or_assign(std::string(slot), std::string(key));
    return ok();
  }
  Status clear(std::string_view slot) override {
    std::lock_guard lock(mutex_);
    slots_.insert_or_assign(std::string(slot), std::nullopt);
    return ok();
  }

  // Puts every change made here into `store`; on a failure the changes stay
  // here whole, to be moved again later.
  Status move_into(KeyStore& store) {
    std::lock_guard lock(mutex_);
    for (const auto& [slot, key] : slots_) {
      Status done = key ? store.set(slot, *key) : store.clear(slot);
      if (!done) return done;
    }
    return ok();
  }

 private:
  std::mutex mutex_;
  // A slot's new key, or nothing for one cleared.
  std::map<std::string, std::optional<std::string>, std::less<>> slots_;
};

std::mutex g_process_mutex;
std::shared_ptr<KeyStore> g_process_store;
// Set while the slots are kept in memory only because the Secret Service
// did not answer in time: every use asks it again.
std::shared_ptr<InterimKeyStore> g_interim;
// 0 while no store is chosen, 1 the Secret Service, 2 memory: read without
// the lock, which the choice holds while it asks the service.
std::atomic<int> g_chosen{0};
KeyringWait g_first_wait{};
KeyringWait g_again_wait{std::chrono::milliseconds(5'000), std::chrono::milliseconds(5'000)};

void keep_in_memory() {
  g_process_store = std::make_shared<MemoryKeyStore>();
  g_chosen = 2;
  log::line("keys", "no Secret Service answers; API keys are kept in memory for this session only");
}

void choose_first() {
  switch (SecretServiceKeyStore::ask(g_first_wait)) {
    case KeyringAnswer::answers:
      g_process_store = std::make_shared<SecretServiceKeyStore>();
      g_chosen = 1;
      return;
    case KeyringAnswer::absent:
      keep_in_memory();
      return;
    case KeyringAnswer::not_yet:
      g_interim = std::make_shared<InterimKeyStore>();
      g_process_store = g_interim;
      g_chosen = 2;
      log::line("keys", "the system keyring did not answer in time; API keys are kept in memory until it does");
      return;
  }
}

// The keyring had not answered: asks it again, and once it answers, moves
// what was set meanwhile into it and uses it from then on.
void ask_again() {
  const KeyringAnswer answer = SecretServiceKeyStore::ask(g_again_wait);
  if (answer == KeyringAnswer::not_yet) return;
  if (answer == KeyringAnswer::absent) {
    // It went away: the keys set meanwhile stay where they are, for the session.
    g_interim.reset();
    log::line("keys", "no Secret Service answers; API keys are kept in memory for this session only");
    return;
  }
  auto keyring = std::make_shared<SecretServiceKeyStore>();
  if (Status moved = g_interim->move_into(*keyring); !moved) {
    log::line("keys", "the system keyring answers but could not take the keys set meanwhile; they stay in memory: " +
                          moved.error().to_string());
    return;
  }
  g_interim.reset();
  g_process_store = std::move(keyring);
  g_chosen = 1;
  log::line("keys", "the system keyring answers now; API keys set meanwhile were moved into it");
}

std::shared_ptr<KeyStore> process_store() {
  std::lock_guard lock(g_process_mutex);
  if (!g_process_store) {
    choose_first();
  } else if (g_interim && g_process_store == g_interim) {
    ask_again();
  }
  return g_process_store;
}

// Forwards to the process-wide store, so that a handle owns nothing but its
// way there.
class ProcessHandle final : public KeyStore {
 public:
  Result<std::optional<std::string>> get(std::string_view slot) override { return process_store()->get(slot); }
  Status set(std::string_view slot, std::string_view key) override { return process_store()->set(slot, key); }
  Status clear(std::string_view slot) override { return process_store()->clear(slot); }
};

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

Result<std::optional<std::string>> MemoryKeyStore::get(std::string_view slot) {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(slot);
  if (it == slots_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

Status MemoryKeyStore::set(std::string_view slot, std::string_view key) {
  std::string name(slot), value(key);
  std::lock_guard lock(mutex_);
  slots_.insert_or_assign(std::move(name), std::move(value));
  return ok();
}

Status MemoryKeyStore::clear(std::string_view slot) {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(slot);
  if (it != slots_.end()) slots_.erase(it);
  return ok();
}

std::shared_ptr<KeyStore> named_key_slots() { return std::make_shared<ProcessHandle>(); }

std::optional<bool> keys_in_memory_only_if_known() {
  const int chosen = g_chosen.load();
  if (chosen == 0) return std::nullopt;
  return chosen == 2;
}

Result<std::string> check_api_key_text(std::string_view text) {
  const std::string_view t = unicode::trim(text);
  if (t.empty()) return fail("paste a key first");
  for (char32_t c : unicode::code_points(t)) {
    if (unicode::is_white_space(c) || is_control(c)) return fail("an API key has no spaces or line breaks");
  }
  if (t.size() < 16) return fail("that is too short to be an API key");
  return std::string(t);
}

std::string masked_key(std::string_view key) {
  const std::u32string cps = unicode::code_points(key);
  if (cps.size() <= 8) return "••••";
  std::string out;
  for (std::size_t i = 0; i < 3; ++i) unicode::append_utf8(out, cps[i]);
  out += "…";
  for (std::size_t i = cps.size() - 4; i < cps.size(); ++i) unicode::append_utf8(out, cps[i]);
  return out;
}

namespace testing {
ScopedProcessStore::ScopedProcessStore(std::shared_ptr<KeyStore> store) {
  std::lock_guard lock(g_process_mutex);
  previous_ = std::move(g_process_store);
  g_process_store = std::move(store);
}
ScopedProcessStore::~ScopedProcessStore() {
  std::lock_guard lock(g_process_mutex);
  g_process_store = std::move(previous_);
}
ScopedKeyringWaits::ScopedKeyringWaits(KeyringWait first, KeyringWait again) {
  std::lock_guard lock(g_process_mutex);
  previous_first_ = g_first_wait;
  previous_again_ = g_again_wait;
  g_first_wait = first;
  g_again_wait = again;
}
ScopedKeyringWaits::~ScopedKeyringWaits() {
  std::lock_guard lock(g_process_mutex);
  g_first_wait = previous_first_;
  g_again_wait = previous_again_;
}
}  // namespace testing

}  // namespace palvoro::keys
