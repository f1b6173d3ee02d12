#pragma once
// The two AI services' key slots ("heygen-api-key", "elevenlabs-api-key") in
// the process-wide key slots.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/error.h"
#include "net/src/keys/keys.h"

namespace palvoro::keys {

// The two AI slots addressed by service: true is HeyGen, false ElevenLabs.
class AiKeyStore {
 public:
  explicit AiKeyStore(std::shared_ptr<KeyStore> store) : store_(std::move(store)) {}
  Result<std::optional<std::string>> get(bool heygen) const;
  Status set(bool heygen, std::string_view key) const;
  Status clear(bool heygen) const;
  const std::shared_ptr<KeyStore>& store() const { return store_; }

 private:
  std::shared_ptr<KeyStore> store_;
};

// A new handle to the process-wide slots, by AI service.
AiKeyStore ai_key_slots();

// The stored key of a service, or "add your ... API key in Settings › AI voice".
Result<std::string> require_heygen_key();
Result<std::string> require_elevenlabs_key();

}  // namespace palvoro::keys
