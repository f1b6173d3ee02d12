#include "net/src/keys/keys.h"

#include <atomic>

#include "base/src/log.h"
#include "base/src/unicode.h"

namespace palvoro::keys {
namespace {

std::mutex g_process_mutex;
std::shared_ptr<KeyStore> g_process_store;
bool g_in_memory = false;
// 0 while no store is chosen, 1 the Secret Service, 2 memory: read without
// the lock, which the choice holds while it asks the service.
std::atomic<int> g_chosen{0};

std::shared_ptr<KeyStore> process_store() {
  std::lock_guard lock(g_process_mutex);
  if (!g_process_store) {
    if (SecretServiceKeyStore::available()) {
      g_process_store = std::make_shared<SecretServiceKeyStore>();
    } else {
      g_process_store = std::make_shared<MemoryKeyStore>();
      g_in_memory = true;
      log::line("keys", "no Secret Service answers; API keys are kept in memory for this session only");
    }
    g_chosen = g_in_memory ? 2 : 1;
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
}  // namespace testing

}  // namespace palvoro::keys
