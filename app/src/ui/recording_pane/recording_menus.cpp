#include "app/src/ui/recording_pane/recording_menus.h"

#include <string>

#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::recording_menus {

using settings::TrackPreset;
using ui_kit::Ui;
namespace menu = ui_kit::menu;

namespace {

// Presets that always remove background noise.
bool always_removes(TrackPreset p) {
  return p == TrackPreset::noise_reduction || p == TrackPreset::podcast || p == TrackPreset::denoise;
}

template <class T>
bool run(Ui& ui, std::string_view label, menu::Select<T> sel) {
  return menu::select_button_labelled(std::move(sel), std::string(label), ui).changed;
}

}  // namespace

Voice voice_of(TrackPreset p) {
  switch (p) {
    case TrackPreset::voice:
    case TrackPreset::noise_reduction: return Voice::Clearer;
    case TrackPreset::podcast: return Voice::Podcast;
    default: return Voice::Natural;
  }
}

Noise noise_of(TrackPreset p, bool when_heard) {
  if (always_removes(p)) return Noise::AlwaysRemove;
  return when_heard ? Noise::RemoveWhenHeard : Noise::KeepAsRecorded;
}

TrackPreset preset_for_voice(TrackPreset old, Voice v) {
  bool keep_removing = always_removes(old);
  switch (v) {
    case Voice::Natural: return keep_removing ? TrackPreset::denoise : TrackPreset::none;
    case Voice::Clearer: return keep_removing ? TrackPreset::noise_reduction : TrackPreset::voice;
    case Voice::Podcast: return TrackPreset::podcast;
  }
  return old;
}

void apply_noise(TrackPreset& preset, bool& when_heard, Noise n) {
  bool always = n == Noise::AlwaysRemove;
  switch (preset) {
    case TrackPreset::voice:
    case TrackPreset::noise_reduction: preset = always ? TrackPreset::noise_reduction : TrackPreset::voice; break;
    case TrackPreset::none:
    case TrackPreset::denoise: preset = always ? TrackPreset::denoise : TrackPreset::none; break;
    case TrackPreset::podcast: break;
  }
  when_heard = n != Noise::KeepAsRecorded;
}

void after_recording(Ui& ui, std::string_view label, settings::AfterRecording& value, RequestList& requests) {
  auto sel = menu::select_width(menu::select(value), 200);
  sel = menu::select_option_with_icon(std::move(sel), settings::AfterRecording::open_editor, std::string("\xee\xa3\x82"),
                                      std::string("Open in the editor"));
  sel = menu::select_option_with_icon(std::move(sel), settings::AfterRecording::show_in_file_manager,
                                      std::string("\xee\x89\x96"), ui_kit::words::rewrite("Show in the file manager"));
  if (run(ui, label, std::move(sel))) settings_view::changed(requests);
}

void camera_layout(Ui& ui, std::string_view label, settings::CameraLayout& value, RequestList& requests) {
  using settings::CameraLayout;
  auto sel = menu::select_width(menu::select(value), 200);
  sel = menu::select_option(std::move(sel), CameraLayout::hidden, std::string("Hidden"));
  sel = menu::select_option(std::move(sel), CameraLayout::bubble, std::string("Corner"));
  sel = menu::select_option(std::move(sel), CameraLayout::side_by_side, std::string("Side by side"));
  sel = menu::select_option(std::move(sel), CameraLayout::cutout, std::string("Cutout"));
  sel = menu::select_option(std::move(sel), CameraLayout::fullscreen, std::string("Full screen"));
  if (run(ui, label, std::move(sel))) settings_view::changed(requests);
}

void background_noise(Ui& ui, std::string_view label, settings::Settings& s, RequestList& requests) {
  Noise shown = noise_of(s.microphone_preset, s.remove_noise_when_heard);
  Noise choice = shown;
  auto sel = menu::select_width(menu::select(choice), 200);
  sel = menu::select_option(std::move(sel), Noise::RemoveWhenHeard, std::string("Remove when heard"));
  sel = menu::select_option(std::move(sel), Noise::AlwaysRemove, std::string("Always remove"));
  sel = menu::select_option(std::move(sel), Noise::KeepAsRecorded, std::string("Keep as recorded"));
  ui.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& scope) {
    // Podcast always removes noise: the choice is locked while it is on.
    scope.set_enabled(s.microphone_preset != TrackPreset::podcast);
    run(scope, label, std::move(sel));
  }, "background-noise");
  if (choice != shown) {
    apply_noise(s.microphone_preset, s.remove_noise_when_heard, choice);
    settings_view::changed(requests);
  }
}

void voice(Ui& ui, std::string_view label, TrackPreset& value, RequestList& requests) {
  Voice choice = voice_of(value);
  auto sel = menu::select_width(menu::select(choice), 200);
  sel = menu::select_option(std::move(sel), Voice::Natural, std::string("Natural"));
  sel = menu::select_option(std::move(sel), Voice::Clearer, std::string("Clearer"));
  sel = menu::select_option(std::move(sel), Voice::Podcast, std::string("Podcast"));
  if (run(ui, label, std::move(sel))) {
    value = preset_for_voice(value, choice);
    settings_view::changed(requests);
  }
}

void camera_quality(Ui& ui, std::string_view label, std::uint32_t& height, RequestList& requests) {
  auto sel = menu::select_width(menu::select(height), 190);
  sel = menu::select_option(std::move(sel), 480u, std::string("480p"));
  sel = menu::select_option(std::move(sel), 720u, std::string("720p (recommended)"));
  sel = menu::select_option(std::move(sel), 1080u, std::string("1080p"));
  sel = menu::select_option(std::move(sel), 2160u, std::string("4K (2160p)"));
  if (run(ui, label, std::move(sel))) settings_view::changed(requests);
}

}  // namespace palvoro::recording_menus
