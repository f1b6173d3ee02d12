#include "ai/src/keys/ai_keys.h"

namespace palvoro::keys {
namespace {

std::string_view slot_of(bool heygen) { return heygen ? kHeygenSlot : kElevenLabsSlot; }

Result<std::string> require(bool heygen, const char* missing) {
  PV_TRY_ASSIGN(std::optional<std::string> key, ai_key_slots().get(heygen));
  if (!key) return fail(missing);
  return std::move(*key);
}

}  // namespace

Result<std::optional<std::string>> AiKeyStore::get(bool heygen) const { return store_->get(slot_of(heygen)); }
Status AiKeyStore::set(bool heygen, std::string_view key) const { return store_->set(slot_of(heygen), key); }
Status AiKeyStore::clear(bool heygen) const { return store_->clear(slot_of(heygen)); }

AiKeyStore ai_key_slots() { return AiKeyStore(named_key_slots()); }

Result<std::string> require_heygen_key() { return require(true, "add your HeyGen API key in Settings › AI voice"); }
Result<std::string> require_elevenlabs_key() {
  return require(false, "add your ElevenLabs API key in Settings › AI voice");
}

}  // namespace palvoro::keys
