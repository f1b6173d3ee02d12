/*
 * Ties the style structs for springs, zoom and motion blur to their key names in JSON. Each
 * constexpr record pairs a key with a pointer to the member it stands for, and the macro line
 * after it takes the struct and its record together. Default values stay in the header's member
 * initialisers.
 */
#include "compositor/src/style/zoom.h"

#include "compositor/src/style/fields.h"

namespace palvoro {


// Keys are plain strings apart from the member names, so a member can be renamed without touching
// existing JSON, while changing a string changes the format. A member added to the struct needs an
// entry here to have a key.
constexpr auto kSpringConfig = json::record<SpringConfig>("SpringConfig",                               //
                                                          json::def("stiffness", &SpringConfig::stiffness),  //
                                                          json::def("damping", &SpringConfig::damping),      //
                                                          json::def("mass", &SpringConfig::mass),            //
                                                          json::def("clamp", &SpringConfig::clamp),          //
                                                          json::def("precision", &SpringConfig::precision));
PV_STYLE_IMPL(SpringConfig, kSpringConfig)

constexpr auto kZoomSettings =
    json::record<ZoomSettings>("ZoomSettings",                                                       //
                               json::def("auto", &ZoomSettings::auto_zoom),                          //
                               json::def("scale", &ZoomSettings::scale),                             //
                               json::def("padding", &ZoomSettings::padding),                         //
                               json::def("leadInMs", &ZoomSettings::lead_in_ms),                     //
                               json::def("holdMs", &ZoomSettings::hold_ms),                          //
                               json::def("mergeGapMs", &ZoomSettings::merge_gap_ms),                 //
                               json::def("startAnimationEarly", &ZoomSettings::start_animation_early),  //
                               json::def("groupSize", &ZoomSettings::group_size),                    //
                               json::def("screenSpring", &ZoomSettings::screen_spring),              //
                               json::def("backgroundParallax", &ZoomSettings::background_parallax),  //
                               json::def("backgroundZoomBlur", &ZoomSettings::background_zoom_blur));
// The nested spring has two sets of defaults: "screenSpring" holding only a stiffness of 200 gets
// clamp false from SpringConfig, while leaving "screenSpring" out altogether gives clamp true from
// ZoomSettings.
PV_STYLE_IMPL(ZoomSettings, kZoomSettings)

constexpr auto kMotionBlur = json::record<MotionBlur>("MotionBlur",                                    //
                                                      json::def("enabled", &MotionBlur::enabled),      //
                                                      json::def("amount", &MotionBlur::amount),        //
                                                      json::def("exportSamples", &MotionBlur::export_samples),  //
                                                      json::def("previewSamples", &MotionBlur::preview_samples));
PV_STYLE_IMPL(MotionBlur, kMotionBlur)

}  // namespace palvoro
