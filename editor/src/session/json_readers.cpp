#include "editor/src/session/json_readers.h"

namespace palvoro::editor_json {

Result<std::optional<NarrationAudio>> narration_audio(const json::Value& value) {
  if (value.is_null()) return std::optional<NarrationAudio>();
  auto audio = json::from_value<NarrationAudio>(value);
  if (!audio) return tl::unexpected(audio.error());
  return std::optional<NarrationAudio>(std::move(*audio));
}

Result<std::optional<editor::WindowBounds>> window_bounds(std::string_view text) { return editor::window_from_text(text); }

}  // namespace palvoro::editor_json
