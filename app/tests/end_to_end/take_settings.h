#pragma once
// The settings the program tests start the program with: set up already,
// the whole display, the screen alone (no sound, no camera), no countdown,
// and none of the first-take reminders.

#include <filesystem>

#include "app/src/settings/settings.h"

namespace palvoro::e2e {

inline settings::Settings quiet_take_settings(const std::filesystem::path& videos) {
  settings::Settings s = settings::Settings::defaults();
  s.onboarded = true;
  s.output_dir = videos;
  s.capture_microphone = false;
  s.capture_system_audio = false;
  s.capture_camera = false;
  s.countdown = false;
  s.quick_export_widget = false;
  s.warn_cursor_size = false;
  s.target = settings::TargetKind::display;
  return s;
}

}  // namespace palvoro::e2e
