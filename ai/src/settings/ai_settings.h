#pragma once
// The person's AI narration choices in ai.json, shared by every project: the
// narrator voice and its model, the presenter's look, voice, engine and
// resolution, and whether the presenter is the preferred narration. Keys are
// never stored here.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro {

namespace heygen {
struct Look;
}

struct VoiceChoice {
  std::string voice_id;
  std::string name;
  std::optional<std::string> preview_url;
  std::optional<std::string> heygen_model;  // set for a HeyGen voice
  bool operator==(const VoiceChoice&) const = default;
};
PV_JSON(VoiceChoice);

struct AvatarChoice {
  std::string avatar_id;
  std::string name;
  std::string avatar_type;
  std::optional<std::string> engine;
  std::vector<std::string> engines;
  std::optional<std::string> preview_image_url;
  std::optional<std::string> preview_video_url;
  std::optional<std::string> voice_id;
  bool operator==(const AvatarChoice&) const = default;

  // The steadier engine first: avatar_iii, then avatar_iv, then avatar_v;
  // else the chosen engine.
  std::optional<std::string> best_engine() const;
  std::optional<std::string> preview_url() const;
  static AvatarChoice from_look(const heygen::Look& look);
};
PV_JSON(AvatarChoice);

struct AiSettings {
  std::optional<VoiceChoice> voice;
  std::string voice_model = "eleven_v4";
  std::optional<VoiceChoice> presenter_voice;
  std::optional<AvatarChoice> avatar;
  std::optional<std::string> presenter_engine;
  std::optional<std::string> presenter_resolution;
  bool prefer_presenter = false;
  bool operator==(const AiSettings&) const = default;

  static std::filesystem::path path();
  // Never fails: a missing or damaged file gives the defaults, cleaned up.
  static AiSettings load();
  static Status save(const AiSettings& settings);
  // Reloads the file, applies `change` and saves, all under one process-wide
  // lock, so two writers never undo each other's choice. Returns what was saved.
  static Result<AiSettings> update(const std::function<void(AiSettings&)>& change);

  void normalize();
  // True when the presenter voice changed.
  bool set_avatar(AvatarChoice avatar);
  std::optional<std::string> presenter_engine_to_use() const;
  std::string presenter_resolution_to_use() const;
};
PV_JSON(AiSettings);

}  // namespace palvoro
