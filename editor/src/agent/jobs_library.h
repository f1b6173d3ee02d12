#pragma once
// The person's AI voices and presenters as agents list them
// (list_library "voices" and "avatars"): the service catalogs are read on an
// "agent-call" worker with the person's own keys, and the records are built
// the same way wherever a voice or an avatar is listed.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai/src/elevenlabs/client.h"
#include "ai/src/heygen/records.h"
#include "ai/src/settings/ai_settings.h"
#include "editor/src/agent/jobs_work.h"
#include "editor/src/agent/replies.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::agents {

// How many avatars that are not the person's own one listing shows.
inline constexpr std::size_t kAvatarListLimit = 120;

// The AI voice's speech models: the id a narrator request names and the
// name the voice listing shows beside it.
struct VoiceModel {
  std::string_view id;
  std::string_view name;
};
std::span<const VoiceModel> voice_models();
// True when `id` names one of the voice models.
bool is_voice_model(std::string_view id);

// "digital_twin" -> "Digital twin"..., any other kind as it is.
std::string avatar_type_word(std::string_view kind);

// The voices whose lower-cased names hold `query` (every voice without
// one), in catalogue order.
json::Value voice_entries(std::span<const Voice> voices, const std::optional<std::string>& query);

// The avatars whose names hold `query`: the person's own first, all of
// them, then at most `limit` of the others, each in catalogue order.
json::Value avatar_entries(std::span<const heygen::Look> avatars, const std::optional<std::string>& query,
                           std::size_t limit);

// What a listing worker is given.
struct CatalogListing {
  NarratorServices services;
  std::optional<AiSettings> settings;  // none: they couldn't be read
  std::optional<std::string> query;    // lower-cased; avatars only
};

// The bodies the worker runs: the reply to the list_library call.
Reply list_voices_work(const CatalogListing& listing);
Reply list_avatars_work(const CatalogListing& listing);

// list_library for "voices" and "avatars" (NotMine for any other kind): the
// reply comes from the worker.
ToolOutcome list_catalog_tool(Editor* editor, Jobs& jobs, const json::Value& args);

}  // namespace palvoro::agents
