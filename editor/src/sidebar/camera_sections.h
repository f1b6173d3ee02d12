#pragma once
// The Camera tab's "More settings" sections: where and in which shape you
// sit ("Shape and place"), hiding during pauses, how layout changes move,
// hiding everywhere, and the fine-tune of your camera's colour and light.
// Each row names its own undo step.

#include <optional>
#include <string>
#include <vector>

#include "editor/src/cells/blocks.h"

namespace palvoro::camera_sections {

struct Row {
  SettingSpec spec;
  std::string undo;
};

// The corner placement rows: the aspect's ratio when custom, and the free
// place's "Across" and "Down" while one is set (the aspect menu and the
// corner control are drawn apart).
std::vector<Row> placement_rows(CameraStyle& camera);
// Roundness (not for a circle), margin, shadow, size when zoomed.
std::vector<Row> corner_rows(CameraStyle& camera);
// The side-by-side gap and, with it, its corners.
std::vector<Row> split_rows(CameraStyle& camera);
std::vector<Row> cutout_rows(CameraStyle& camera);
std::vector<Row> pause_rows(CameraStyle& camera, SilenceSettings& silence);
std::vector<Row> spring_rows(CameraStyle& camera);
// The camera picture's height over its width for the crop pad: the first
// camera the recording holds, a 16:9 picture without one.
double camera_picture_ratio(const LoadedRecording& recording);
// The fine-tune groups in order: Light, Colour balance, Detail, Finish.
std::vector<std::pair<std::string, std::vector<Row>>> adjust_groups(CameraAdjust& adjust);

void shape_and_place_body(ui_kit::Ui& ui, inspector::StyleTab& tab);
void pauses_body(ui_kit::Ui& ui, inspector::StyleTab& tab);
void animation_body(ui_kit::Ui& ui, inspector::StyleTab& tab);
void fine_tune_body(ui_kit::Ui& ui, inspector::StyleTab& tab);

// The tab's "More settings" block: Shape and place, Hide during pauses,
// Animation, and Hide everywhere (a header switch over whether you show).
void more_settings(ui_kit::Ui& ui, inspector::StyleTab& tab);

}  // namespace palvoro::camera_sections
