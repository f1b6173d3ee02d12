#pragma once
// The Camera tab: whether and how you appear over the whole video, the
// camera look with its note, touch-up and lighting.

#include <string>
#include <vector>

#include "editor/src/sidebar/blocks.h"

namespace palvoro::camera_tab {

// The touch-up and lighting rows for the camera as it stands: the two skin
// switches only while touch-up is in use, the light's side only while
// there is a key light. Rows reach into `camera`.
std::vector<SettingSpec> touch_up_rows(CameraStyle& camera);
std::vector<SettingSpec> light_rows(CameraStyle& camera);

// The note under the look chooser: "Warm, 2 changed", or empty when the
// camera matches a look.
std::string look_note(const CameraStyle& camera);

void show(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e);

}  // namespace palvoro::camera_tab
