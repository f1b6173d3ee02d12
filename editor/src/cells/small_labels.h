#pragma once
// Small texts of the narration list and the transcript clean-up list.

#include <cstddef>
#include <optional>
#include <string>

#include "ai/src/settings/ai_settings.h"
#include "project/src/narration.h"
#include "project/src/transcript/restarts.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct EditorState;
}

namespace palvoro::narration_ui {
// A line's audio length: "12.5s" under a minute, else "1:07".
std::string audio_length(double ms);

// What a narration line's status cell says, and the button its row offers.
struct VoiceStatus {
  enum class Kind : unsigned char { Speaking, Failed, Spoken, NotSpoken } kind = Kind::NotSpoken;
  std::string label;   // "speaking…", "failed", the audio's length or "not spoken"
  std::string error;   // a failed job's error, shown on hover
  bool older = false;  // spoken with another voice or model than the one chosen now
  std::optional<std::string> button;
};
VoiceStatus voice_status(const EditorState& s, const NarrationClip& line, const AiSettings& ai, bool presenting);
// Draws the cell into the row `ui` and gives the button to offer.
std::optional<std::string> line_voice_status(ui_kit::Ui& ui, const EditorState& s, const NarrationClip& line,
                                             const AiSettings& ai, bool presenting);
}  // namespace palvoro::narration_ui

namespace palvoro::transcript_ui {
using palvoro::RestartKind;
// "False start", "Repeated line", or "Repeated line · 3 takes" beyond two takes.
std::string restart_label(RestartKind kind, std::size_t takes);
}  // namespace palvoro::transcript_ui
