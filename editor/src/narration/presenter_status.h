#pragma once
// The presenter status row of a narration line: whether its presenter clip
// is missing, being made, failed or ready, and the words and button for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "project/src/presenter.h"

namespace palvoro {

struct PresenterJob {
  bool running = false;
  std::string status;                // while running
  std::optional<std::string> error;  // when it failed
};

struct PresenterStatusInput {
  const PresenterJob* job = nullptr;
  std::optional<ClipMeta> clip;                 // the line's presenter clip, if any
  std::optional<std::string> engine_to_use;     // none without a chosen avatar
  double audio_seconds = 0;                     // the line's current audio
};

struct PresenterStatusRow {
  enum class Kind : std::uint8_t { NoClip, Running, Failed, Ready };
  static constexpr std::uint8_t kMakeRequest = 28;
  static constexpr std::uint8_t kRedoRequest = 29;
  struct Button {
    std::string label;
    std::string tooltip;
    std::uint8_t request = kMakeRequest;
  };
  Kind kind = Kind::NoClip;
  std::string text;
  std::optional<std::string> badge;
  std::optional<Button> button;
};

PresenterStatusRow presenter_status(const PresenterStatusInput& in);
// The first sentence of the part after the last ": ", without trailing full
// stops, cut to 59 characters and "…" beyond 60.
std::string short_error(std::string_view error);
// "about <cost> on HeyGen for <duration> of video with <engine>".
std::string presenter_cost_text(const std::optional<std::string>& engine, double seconds);

}  // namespace palvoro
