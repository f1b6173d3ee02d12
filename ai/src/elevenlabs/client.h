#pragma once
// The ElevenLabs client: the account's voices, its character quota, and one
// narration line turned into 24 kHz 16-bit speech with word timings.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/src/http.h"
#include "ai/src/speech.h"
#include "base/src/json/json.h"

namespace palvoro {

inline constexpr std::string_view kElevenLabsApi = "https://api.elevenlabs.io";

struct Voice {
  std::string voice_id;
  std::string name;
  std::optional<std::string> category;
  std::optional<std::string> description;
  std::optional<std::string> preview_url;
  // Descriptive labels; only the string values are kept.
  std::map<std::string, std::string, std::less<>> labels;

  // "american · female · narrative story · cloned".
  std::string label() const;
  bool matches(std::string_view query) const;
};
PV_JSON(Voice);

struct VoicePage {
  std::vector<Voice> voices;
  bool has_more = false;
  std::optional<std::string> next_page_token;
};
PV_JSON(VoicePage);

struct Alignment {
  std::vector<std::string> characters;
  std::vector<double> character_start_times_seconds;
  std::vector<double> character_end_times_seconds;
};
PV_JSON(Alignment);

struct TimedSpeech {
  std::string audio_base64;
  std::optional<Alignment> alignment;
  std::optional<Alignment> normalized_alignment;
};
PV_JSON(TimedSpeech);

struct Subscription {
  std::string tier;
  std::uint64_t character_count = 0;
  std::uint64_t character_limit = 0;

  // "Creator plan · 12,345 of 100,000 characters used this period".
  std::string summary() const;
};
PV_JSON(Subscription);

namespace elevenlabs {
struct Model {
  std::string_view id;
  std::string_view label;
};
inline constexpr Model kModels[] = {
    {"eleven_v4", "Eleven v4 (highest quality)"},
    {"eleven_v4_turbo", "Eleven v4 Turbo (faster)"},
    {"eleven_multilingual_v2", "Multilingual v2 (steadiest long reads)"},
    {"eleven_flash_v2_5", "Flash v2.5 (fastest, half price)"},
};
// The label of a model id, or the id itself when it is not offered.
std::string models(std::string_view model_id);
std::string group_thousands(std::uint64_t n);
// Standard base64 with "=" padding; nothing for anything else.
std::optional<std::string> decode_base64(std::string_view text);
}  // namespace elevenlabs

class ElevenLabsClient final : public SpeechProvider {
 public:
  explicit ElevenLabsClient(std::string key, std::string base_url = std::string(kElevenLabsApi));
  ElevenLabsClient(std::string key, std::string base_url, net::Agent agent);

  Result<std::vector<Voice>> list_voices() const;
  Result<Subscription> subscription() const;
  Result<Speech> speak(std::string_view text, std::string_view voice_id, std::string_view model_id) const override;

 private:
  net::Pairs key_header() const { return {{"xi-api-key", key_}}; }

  std::string key_;
  std::string base_;
  net::Agent agent_;
};

}  // namespace palvoro
