#pragma once
// The records the HeyGen client reads from the service's answers, and the
// fixed catalogues shared by the settings, the narration pane and the agent
// tools: avatar engines with their prices, output sizes, look kinds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/json/json.h"

namespace palvoro::heygen {

// The wrapper of most answers: the record sits under "data".
template <class T>
struct Envelope {
  T data{};
};
template <class T>
Status json_read(json::In in, Envelope<T>& out);

struct Look {
  std::string id;
  std::string name;
  std::string avatar_type;
  std::optional<std::string> group_id;
  std::optional<std::string> preview_image_url;
  std::optional<std::string> preview_video_url;
  std::optional<std::string> gender;
  std::vector<std::string> tags;
  std::vector<std::string> supported_api_engines;
  std::optional<std::string> preferred_orientation;
  std::optional<std::string> status;
  std::optional<std::string> default_voice_id;
  bool own = false;  // listed among the person's own looks; never read

  // The livelier engine first: avatar_v, then avatar_iv, then avatar_iii.
  std::optional<std::string> best_engine() const;
  // "Digital twin · female · Avatar V, IV · in progress".
  std::string description() const;
  std::string engines_label() const;
  bool matches(std::string_view query) const;
  std::optional<std::string> preview_url() const;
};
PV_JSON(Look);

struct LookPage {
  std::vector<Look> data;
  bool has_more = false;
  std::optional<std::string> next_token;
};
PV_JSON(LookPage);

struct Voice {
  std::string voice_id;
  std::string name;
  std::optional<std::string> language;
  std::optional<std::string> gender;
  std::optional<std::string> status;
  std::optional<std::string> mode;
  std::optional<std::string> preview_audio_url;
  bool own = false;          // from a "private" listing; never read
  bool model_voice = false;  // from the audio-models source; never read

  static Result<Voice> from_json_value(const json::Value& value);
  std::string description() const;
  bool is_ready() const;
  bool matches(std::string_view query) const;
};
PV_JSON(Voice);

struct TimedWord {
  std::string word;
  double start = 0;
  double end = 0;
};
PV_JSON(TimedWord);

struct CatalogSpeech {
  std::string audio_url;
  std::vector<TimedWord> word_timestamps;
};
PV_JSON(CatalogSpeech);

struct TimedChar {
  std::string text;
  double start_time = 0;
  double end_time = 0;
};
PV_JSON(TimedChar);

struct Tts {
  std::string audio_url;
  std::vector<TimedChar> original_characters;
};
PV_JSON(Tts);

struct Wallet {
  std::string currency;
  std::optional<double> remaining_balance;
};
PV_JSON(Wallet);

struct Remaining {
  std::optional<std::int64_t> remaining;
};
PV_JSON(Remaining);

struct Credits {
  std::optional<Remaining> premium_credits;
  std::optional<Remaining> add_on_credits;
};
PV_JSON(Credits);

struct Subscription {
  std::string plan;
  std::optional<Credits> credits;
};
PV_JSON(Subscription);

struct UsageBased {
  std::optional<double> remaining_credits;
  std::optional<double> spending_current_usd;
  std::optional<double> spending_cap_usd;
};
PV_JSON(UsageBased);

struct User {
  std::string username;
  std::optional<std::string> email;
  std::optional<std::string> billing_type;
  std::optional<Wallet> wallet;
  std::optional<Subscription> subscription;
  std::optional<UsageBased> usage_based;
};
PV_JSON(User);

struct Asset {
  std::optional<std::string> asset_id;
  std::optional<std::string> id;
};
PV_JSON(Asset);

struct Created {
  std::string video_id;
};
PV_JSON(Created);

struct Video {
  std::string status;
  std::optional<std::string> video_url;
  std::optional<double> duration;
  std::optional<std::string> failure_code;
  std::optional<std::string> failure_message;

  // The failure's words when the status is "failed".
  std::optional<std::string> failure_text() const;
};
PV_JSON(Video);

// The engine catalogue.
struct AvatarEngine {
  std::string_view id;
  std::string_view label;
  std::string_view description;
  double dollars_per_minute;
  std::string_view short_name;
};
inline constexpr AvatarEngine kEngines[] = {
    {"avatar_iii", "Avatar III", "steady and natural, lowest cost", 1, "III"},
    {"avatar_iv", "Avatar IV", "livelier face and gestures", 3, "IV"},
    {"avatar_v", "Avatar V", "HeyGen's most lifelike, for digital twins", 4, "V"},
};
// The engine with exactly this id; any other (or none) is Avatar IV.
const AvatarEngine& parse_avatar_engine(const std::optional<std::string>& id);
// "$1.50", or "under $0.01" for a cost above nothing and below a cent.
std::string presenter_cost_text(const AvatarEngine& engine, double seconds);

// Output sizes offered for a look: 720p and 1080p, and 4K only for an
// avatar_iii digital twin or studio avatar.
std::vector<std::pair<std::string, std::string>> resolutions(const std::optional<std::string>& engine,
                                                             std::string_view avatar_type);
// The look's preferred engine: the first of avatar_v, avatar_iv, avatar_iii it supports.
std::optional<std::string> look_engine(const Look& look);
// The word shown for a kind of look ("Digital twin"); others unchanged.
std::string look_kind(std::string_view avatar_type);

inline constexpr std::string_view kVoiceModel1 = "heygen-voice-1";
inline constexpr std::string_view kCatalogModel = "heygen-catalog";

}  // namespace palvoro::heygen

namespace palvoro {
// True for ids the HeyGen client speaks: at least 6 bytes starting "heygen".
bool is_heygen_voice_id(std::string_view id);
}  // namespace palvoro
