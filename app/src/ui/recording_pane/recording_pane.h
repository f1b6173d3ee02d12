#pragma once
// The Recording page's section bodies: what a recording captures and what
// the person sees while recording. Bodies change `Settings` in place and add
// `SettingsChanged` (once a frame) after a change; nothing here saves or
// touches the system.

#include <optional>
#include <string_view>

#include "app/src/settings/settings.h"
#include "app/src/ui/settings_view/rows.h"
#include "app/src/ui/settings_view/settings_view.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::recording_pane {

using settings_view::RequestList;
using settings_view::RowList;

// The longest name a saved area takes (characters).
inline constexpr std::size_t kAreaNameLimit = 40;
inline constexpr std::size_t kWindowSizeLimit = 24;

void before_you_record_section(ui_kit::Ui& ui, settings::Settings& s, RequestList& requests);
void while_you_record_section(ui_kit::Ui& ui, settings::Settings& s, RequestList& requests);
void speaker_notes_section(ui_kit::Ui& ui, settings::Settings& s, RequestList& requests);
void quality_section(ui_kit::Ui& ui, settings::Settings& s, RequestList& requests);
void system_audio_section(ui_kit::Ui& ui, std::vector<settings::AudioApp>& apps, RequestList& requests);
void window_sizes_section(ui_kit::Ui& ui, std::vector<settings::WindowSize>& sizes,
                          std::optional<settings::WindowSize>& next, RequestList& requests);
void saved_areas_section(ui_kit::Ui& ui, std::vector<settings::AreaPreset>& areas, RequestList& requests);
void privacy_section(ui_kit::Ui& ui, settings::Settings& s, RequestList& requests);

// The Recording page: its four sections, then the "More settings"
// disclosure with the four further ones.
void page(ui_kit::Ui& ui, settings::Settings& s, RequestList& requests);

// The disclosure row; returns whether it is open after this frame.
bool more_settings(ui_kit::Ui& ui, std::string_view key, int hidden_count);

// "1280 × 720 at -1920, 0": halves rounded away from zero.
std::string area_text(const settings::Rect& r);
// The number of characters (code points) of a text.
std::size_t char_count(std::string_view text);

}  // namespace palvoro::recording_pane
