#pragma once
// The person's API keys, held in named slots of one store per process. Every
// feature takes a short-lived handle, reads the key just before it builds a
// client, and keeps it in no file, project or log. The process-wide store is
// the system's credential store (the Secret Service) when one answers; when
// none does, keys live in memory for the session only.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/cancel.h"
#include "base/src/error.h"

namespace palvoro::keys {

inline constexpr std::string_view kHeygenSlot = "heygen-api-key";
inline constexpr std::string_view kElevenLabsSlot = "elevenlabs-api-key";
inline constexpr std::string_view kShareSlot = "share-api-key";

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // The stored key, nothing for an empty slot, or the store's failure.
  virtual Result<std::optional<std::string>> get(std::string_view slot) = 0;
  virtual Status set(std::string_view slot, std::string_view key) = 0;
  // Clearing an empty slot succeeds.
  virtual Status clear(std::string_view slot) = 0;
};

// Slots in memory behind one lock. Never fails.
class MemoryKeyStore final : public KeyStore {
 public:
  Result<std::optional<std::string>> get(std::string_view slot) override;
  Status set(std::string_view slot, std::string_view key) override;
  Status clear(std::string_view slot) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> slots_;
};

// What the Secret Service said when asked whether it is there: it answered;
// it is there but did not answer in time (busy, or still starting); or
// there is none (no session bus, nobody owns its name, it refused).
enum class KeyringAnswer { answers, not_yet, absent };

// How long one question to the Secret Service may take, and all of them.
struct KeyringWait {
  std::chrono::milliseconds attempt{10'000};
  std::chrono::milliseconds total{25'000};
};

// Slots kept by the Secret Service, one secret per slot name under the
// schema `schema`. Every call talks to the service and may fail.
class SecretServiceKeyStore final : public KeyStore {
 public:
  explicit SecretServiceKeyStore(std::string schema = "org.palvoro.Palvoro.Key");
  // Asks the Secret Service on the session bus until it answers, says there
  // is none, or `wait` runs out (then not_yet).
  static KeyringAnswer ask(KeyringWait wait);
  // Whether a Secret Service answers on the session bus within the usual wait.
  static bool available();

  Result<std::optional<std::string>> get(std::string_view slot) override;
  Status set(std::string_view slot, std::string_view key) override;
  Status clear(std::string_view slot) override;

 private:
  static KeyringAnswer probe(std::chrono::milliseconds bound);

  std::string schema_;
};

// While one lives on a thread, every call that thread puts to the Secret
// Service is given up once `stop` is set, a question the keyring is asking
// the person (an unlock) included: the call then fails as interrupted. The
// program's end of waits gives up every call, with or without one: a call
// out at that moment on a thread not told to stop (a save the quit waits
// for) has a second to be answered first, and one put afterwards fails at
// once.
class StopScope {
 public:
  explicit StopScope(CancelFlag stop);
  ~StopScope();
  StopScope(const StopScope&) = delete;
  StopScope& operator=(const StopScope&) = delete;

 private:
  CancelFlag stop_;
  const CancelFlag* outer_;
};

// A new handle to the process-wide slots, by slot name.
std::shared_ptr<KeyStore> named_key_slots();
// True when the process-wide slots are kept in memory only (no Secret
// Service answered when they were first used, or one that was slow to has
// not answered since; each use asks it again, and once it answers the keys
// set meanwhile are moved into it); none while no store has been
// chosen yet (the first use of the slots, on whichever thread, chooses it).
// Never waits.
std::optional<bool> keys_in_memory_only_if_known();

// A pasted key, trimmed, or why it cannot be a key.
Result<std::string> check_api_key_text(std::string_view text);
// A stored key as the settings pages show it: "abc…wxyz", or "••••" when short.
std::string masked_key(std::string_view key);

namespace testing {
// Puts another store in place of the process-wide one while it lives.
class ScopedProcessStore {
 public:
  explicit ScopedProcessStore(std::shared_ptr<KeyStore> store);
  ~ScopedProcessStore();
  ScopedProcessStore(const ScopedProcessStore&) = delete;
  ScopedProcessStore& operator=(const ScopedProcessStore&) = delete;

 private:
  std::shared_ptr<KeyStore> previous_;
};
// How long the process-wide slots wait for the Secret Service at their first
// use, and at each later use while it has not answered yet, while it lives.
class ScopedKeyringWaits {
 public:
  ScopedKeyringWaits(KeyringWait first, KeyringWait again);
  ~ScopedKeyringWaits();
  ScopedKeyringWaits(const ScopedKeyringWaits&) = delete;
  ScopedKeyringWaits& operator=(const ScopedKeyringWaits&) = delete;

 private:
  KeyringWait previous_first_, previous_again_;
};
}  // namespace testing

}  // namespace palvoro::keys
