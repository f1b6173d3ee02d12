#include "editor/src/cells/small_labels.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "editor/src/state/editor_state.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::narration_ui {

std::string audio_length(double ms) {
  const double s = (std::isfinite(ms) ? std::max(ms, 0.0) : 0.0) / 1000;
  if (s < 60) return fmt::format("{:.1f}s", s);
  const auto whole = static_cast<unsigned long long>(std::floor(s));
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

VoiceStatus voice_status(const EditorState& s, const NarrationClip& line, const AiSettings& ai, bool presenting) {
  VoiceStatus out;
  const auto suffix = [&](std::string word) { return presenting ? word + " and present" : word; };
  if (const auto job = s.narration_speech.find(line.id); job != s.narration_speech.end()) {
    if (!job->second) {
      out.kind = VoiceStatus::Kind::Speaking;
      out.label = "speaking\u2026";
    } else {
      out.kind = VoiceStatus::Kind::Failed;
      out.label = "failed";
      out.error = *job->second;
      out.button = suffix("Retry");
    }
    return out;
  }
  const NarrationAudio* audio = line.current_audio();
  if (!audio) {
    out.label = "not spoken";
    out.button = suffix("Speak");
    return out;
  }
  out.kind = VoiceStatus::Kind::Spoken;
  out.label = "\uE802 " + audio_length(audio->duration_ms);
  const std::optional<VoiceChoice>& voice = presenting ? ai.presenter_voice : ai.voice;
  if (!voice) return out;
  const std::string model = presenting ? voice->heygen_model.value_or("heygen-catalog") : ai.voice_model;
  if (line.voice_id == voice->voice_id && line.model_id == model) return out;
  out.older = true;
  out.button = suffix("Speak again");
  return out;
}

std::optional<std::string> line_voice_status(ui_kit::Ui& ui, const EditorState& s, const NarrationClip& line,
                                             const AiSettings& ai, bool presenting) {
  const VoiceStatus st = voice_status(s, line, ai, presenting);
  const ui_kit::Palette p = ui_kit::theme(ui);
  const ui_kit::FontChoice font{ui_kit::FontFamily::Proportional, 11};
  auto label = [&](const std::string& text, ui_kit::Color colour) {
    const ui_kit::Vec2 ts = ui.measure_text(text, font);
    const ui_kit::Rect r = ui.allocate({ts.x, std::max(ts.y, 16.0f)});
    ui.text({r.min.x, r.center().y - ts.y / 2}, text, font, colour);
    return ui.interact(r, ui.id("voice-status:" + text), ui_kit::Sense::Hover);
  };
  switch (st.kind) {
    case VoiceStatus::Kind::Speaking:
      (void)ui_kit::feedback::spinner(ui, ui_kit::feedback::BusySpinner{std::nullopt, 12});
      (void)label(st.label, p.text_secondary);
      break;
    case VoiceStatus::Kind::Failed: {
      const ui_kit::Response r = label(st.label, p.danger);
      (void)ui_kit::hover_tooltip(ui, r, st.error);
      break;
    }
    case VoiceStatus::Kind::Spoken: {
      (void)label(st.label, p.text_secondary);
      if (st.older) {
        const ui_kit::Color c = p.warning;
        auto dim = [](std::uint8_t v) { return std::uint8_t(std::clamp(std::lround(v * 0.85), 0l, 255l)); };
        const ui_kit::Response r = label("\u25CF older voice", ui_kit::Color{dim(c.r), dim(c.g), dim(c.b), dim(c.a)});
        (void)ui_kit::hover_tooltip(ui, r, "It was spoken with another voice or model. Update all above, or speak this "
                                           "line again with the one chosen now.");
      }
      break;
    }
    case VoiceStatus::Kind::NotSpoken: (void)label(st.label, p.text_muted); break;
  }
  return st.button;
}

}  // namespace palvoro::narration_ui

namespace palvoro::transcript_ui {

std::string restart_label(RestartKind kind, std::size_t takes) {
  const std::string name = kind == RestartKind::RepeatedLine ? "Repeated line" : "False start";
  if (takes > 2) return fmt::format("{} · {} takes", name, takes);
  return name;
}

}  // namespace palvoro::transcript_ui
