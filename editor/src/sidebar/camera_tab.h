#pragma once
// The Camera tab: whether and how you appear over the whole video, the
// camera look with its note, touch-up and lighting, and what is behind you.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/src/cells/blocks.h"
#include "editor/src/state/camera_timeline.h"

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
// (The warning drawn when no matte network is available stands at the top of
// the tab.)
void background_rows(ui_kit::Ui& ui, inspector::StyleTab& tab);
// "Refine edge" and "Soft edge".
void edge_rows(ui_kit::Ui& ui, inspector::StyleTab& tab);


// The segment the stored camera shows as, 255 for none: the corner shape
// (Rounded, Circle, Wide), the side of a side-by-side layout (Left, Right,
// Top, Bottom; "auto" by the output's shape) and the cutout's stand.
std::uint8_t shape_segment(const CameraStyle& c);
std::uint8_t side_segment(const CameraStyle& c, std::uint32_t width, std::uint32_t height);
std::uint8_t cutout_segment(const CameraStyle& c);
// The rows that belong to one layout.
void layout_rows(ui_kit::Ui& ui, inspector::StyleTab& tab, CameraLayout layout);

// What the "Where you appear" strip says at a time: "Corner: recorded later",
// or "Hidden" where nothing of you shows.
std::string strip_hover_text(std::span<const camera_timeline::Shown> runs,
                             std::span<const camera_timeline::Source> sources, bool shown, double t);

// A clickable card with an icon in a circle, a title and a wrapped text.
ui_kit::Response option_card(ui_kit::Ui& ui, ui_kit::Rect rect, std::string_view id, char32_t icon,
                             std::string_view title, std::string_view text);

void show(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e);

}  // namespace palvoro::camera_tab
