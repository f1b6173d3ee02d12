#pragma once
// Pictures for choosing a colour look: the camera still cut and scaled as
// the camera shows it, a drawn stand-in portrait while there is no camera
// picture, and a picture graded with a look from a column onward.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/src/error.h"
#include "compositor/src/looks/look_still.h"
#include "compositor/src/looks/lut.h"
#include "compositor/src/style/camera.h"
#include "compositor/src/style/output.h"

namespace palvoro::look_pictures {

using camera_fx::RgbaImage;

// A camera still in the two sizes the look pickers use.
struct StillPair {
  RgbaImage large;  // 640 × 360
  RgbaImage small;  // 160 × 90
};

// The 16:9 region of `crop` (clamped) in `picture`, mirrored when asked,
// scaled to 640 × 360 and to 160 × 90 with a bilinear filter. A region
// wider than 16:9 loses width on both sides equally, a taller one height.
StillPair frame_images(const RgbaImage& picture, const Rect01& crop, bool mirror);

// The camera picture shown at `file_seconds` of the camera recording in
// `camera_folder`, as `frame_images` cuts it.
Result<StillPair> camera_still(const std::filesystem::path& camera_folder, double file_seconds, const Rect01& crop,
                               bool mirror);

// The drawn stand-in portrait as a picture, for previews before a camera
// picture exists.
RgbaImage standin_portrait(std::uint32_t width, std::uint32_t height);

// The picture with `grade` applied at `strength` from column split × width
// onward (the columns before it as they are); opaque. Without a grade the
// colours stay.
RgbaImage graded_image(const RgbaImage& picture, const Lut* grade, float strength, float split);

// "none", "b:" and the built-in name, or "f:" and the path as written.
std::string look_key(const std::optional<LutRef>& look);
// A look's short name: a built-in look's display name (the name itself when
// unknown), a file's stem ("LUT" without one).
std::string look_label(const LutRef& look);

}  // namespace palvoro::look_pictures
