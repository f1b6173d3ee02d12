#pragma once
// The Camera tab: whether and how you appear over the whole video, the
// camera look with its note, touch-up and lighting, and what is behind you.

#include <cstdint>
#include <optional>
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

// The background segments in order (Original, Blur, Dim, Colour, Image)
// and the segment value the stored background shows as: original 0, blur 1,
// colour 2, image 3, dim 4.
std::uint8_t background_segment(const CameraBackground& background);
// The background a picked segment starts from; none for Image, whose
// picture is chosen first.
std::optional<CameraBackground> background_for_segment(std::uint8_t segment);
// The "Background" group: what is behind you in the camera picture, with the
// row of the chosen kind and, when the background is replaced, the edge rows.
void background_rows(ui_kit::Ui& ui, inspector::StyleTab& tab);
// "Refine edge" and "Soft edge".
void edge_rows(ui_kit::Ui& ui, inspector::StyleTab& tab);

void show(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e);

}  // namespace palvoro::camera_tab
