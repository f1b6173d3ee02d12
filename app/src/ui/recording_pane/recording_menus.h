#pragma once
// The select menus of the settings' recording choices. Voice and Background
// noise are two views onto one pair of stored settings: the microphone
// preset carries the voice treatment and whether noise is always removed,
// `removeNoiseWhenHeard` the third noise choice.

#include <string_view>

#include "app/src/settings/settings.h"
#include "app/src/ui/settings_view/settings_view.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::recording_menus {

using settings_view::RequestList;

enum class Voice : std::uint8_t { Natural, Clearer, Podcast };
enum class Noise : std::uint8_t { RemoveWhenHeard, AlwaysRemove, KeepAsRecorded };

Voice voice_of(settings::TrackPreset preset);
Noise noise_of(settings::TrackPreset preset, bool remove_when_heard);
// The preset after picking a voice; the noise half of the old one stays.
settings::TrackPreset preset_for_voice(settings::TrackPreset old, Voice voice);
// The preset and flag after picking a noise choice.
void apply_noise(settings::TrackPreset& preset, bool& remove_when_heard, Noise noise);

// Each shows its menu in `ui` (a row's control area), writes a pick back and
// adds `SettingsChanged` after a change; the menu is named by `label`.
void after_recording(ui_kit::Ui& ui, std::string_view label, settings::AfterRecording& value, RequestList& requests);
void camera_layout(ui_kit::Ui& ui, std::string_view label, settings::CameraLayout& value, RequestList& requests);
void background_noise(ui_kit::Ui& ui, std::string_view label, settings::Settings& s, RequestList& requests);
void voice(ui_kit::Ui& ui, std::string_view label, settings::TrackPreset& value, RequestList& requests);
void camera_quality(ui_kit::Ui& ui, std::string_view label, std::uint32_t& height, RequestList& requests);

}  // namespace palvoro::recording_menus
