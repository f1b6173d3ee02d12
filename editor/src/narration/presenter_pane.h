#pragma once
// The narration pane's AI presenter mode: the presenter settings row (the
// avatar's disc, name, HeyGen model and voice, folded or unfolded), the
// avatar chooser, the HeyGen model row with its menu, "Redo … in" for clips
// made with another model, and the presenter's voice.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/src/settings/ai_settings.h"
#include "editor/src/narration/avatar_picker.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::narration_ui {

struct PaneState;

// The model menu's body: the models the avatar offers, then its sizes when
// the model has more than one. `choice` is written (model, size) only when
// the person picks something new.
void model_menu(ui_kit::Ui& ui, float width, const std::vector<std::string>& models, const std::string& model,
                const std::string& size, const std::string& avatar_type,
                std::optional<std::pair<std::string, std::string>>& choice);

// "Avatar IV · 1080p".
std::string model_title(const std::optional<std::string>& engine, const std::string& resolution);

// What the avatar picker reaches through the pane's work.
avatar_picker::AvatarService avatar_service(PaneState& pane, Editor& e);

// The speaker card's content in the AI presenter mode.
void presenter_card(ui_kit::Ui& ui, PaneState& pane, Editor& e, const AiSettings& settings);

}  // namespace palvoro::narration_ui
