#pragma once
// The application's own sheets over the main window: unsaved changes and
// what's new. Each is drawn once per frame while its prompt is pending and
// returns what the person chose in this frame.

#include <cstdint>
#include <optional>
#include <string>

#include "app/src/settings/settings.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::app {

struct UnsavedPrompt {
  std::string name;
  std::optional<std::string> save_error;
  bool is_project = true;
  std::uint8_t reason = 0;  // 0 closing, 1 opening another project, 2 quitting
};

enum class UnsavedChoice : std::uint8_t { Save = 0, DontSave = 1, Cancel = 2, SaveAs = 3, None = 255 };

// The subtitle and the primary button's label for a prompt.
std::pair<std::string, std::string> unsaved_texts(const UnsavedPrompt& prompt);

UnsavedChoice unsaved_changes_sheet(ui_kit::Ui& ui, const UnsavedPrompt& prompt, bool busy);

// True in the frame the person dismissed it.
bool whats_new_sheet(ui_kit::Ui& ui, const settings::WhatsNew& notes);

// A wrapping label in the kit's default family.
void wrapped_label(ui_kit::Ui& ui, const std::string& text, ui_kit::FontChoice font, ui_kit::Color color);

}  // namespace palvoro::app
