#include "compositor/src/style/overlays.h"

#include "compositor/src/style/fields.h"

namespace palvoro {


constexpr auto kMaskStyle = json::record<MaskStyle>("MaskStyle",                                            //
                                                    json::def("cornerRadius", &MaskStyle::corner_radius),     //
                                                    json::def("redactColor", &MaskStyle::redact_color),       //
                                                    json::def("sensitiveFadeMs", &MaskStyle::sensitive_fade_ms),  //
                                                    json::def("highlightFadeMs", &MaskStyle::highlight_fade_ms),  //
                                                    json::def("highlightFeather", &MaskStyle::highlight_feather));
PV_STYLE_IMPL(MaskStyle, kMaskStyle)

constexpr auto kMagnifierStyle =
    json::record<MagnifierStyle>("MagnifierStyle",                                                     //
                                 json::def("bevel", &MagnifierStyle::bevel),                           //
                                 json::def("refraction", &MagnifierStyle::refraction),                 //
                                 json::def("chromaticAberration", &MagnifierStyle::chromatic_aberration),  //
                                 json::def("shadow", &MagnifierStyle::shadow),                         //
                                 json::def("glass", &MagnifierStyle::glass),                           //
                                 json::def("follow", &MagnifierStyle::follow),                         //
                                 json::def("transitionMs", &MagnifierStyle::transition_ms));
PV_STYLE_IMPL(MagnifierStyle, kMagnifierStyle)

constexpr auto kShortcutPosition = json::enumeration<ShortcutPosition>(
    "ShortcutPosition", {"bottomCenter", "topCenter", "bottomLeft", "bottomRight", "topLeft", "topRight"});
PV_STYLE_ENUM_IMPL(ShortcutPosition, kShortcutPosition)

constexpr auto kKeycapTheme = json::enumeration<KeycapTheme>("KeycapTheme", {"dark", "light"});
PV_STYLE_ENUM_IMPL(KeycapTheme, kKeycapTheme)

constexpr auto kShortcutStyle = json::record<ShortcutStyle>("ShortcutStyle",                                        //
                                                            json::def("enabled", &ShortcutStyle::enabled),            //
                                                            json::def("showSingleKeys", &ShortcutStyle::show_single_keys),  //
                                                            json::def("size", &ShortcutStyle::size),                  //
                                                            json::def("position", &ShortcutStyle::position),          //
                                                            json::def("margin", &ShortcutStyle::margin),              //
                                                            json::def("theme", &ShortcutStyle::theme),                //
                                                            json::def("hidden", &ShortcutStyle::hidden),              //
                                                            json::def("holdMs", &ShortcutStyle::hold_ms),             //
                                                            json::def("fadeInMs", &ShortcutStyle::fade_in_ms),        //
                                                            json::def("fadeOutMs", &ShortcutStyle::fade_out_ms),      //
                                                            json::def("groupMs", &ShortcutStyle::group_ms));
PV_STYLE_IMPL(ShortcutStyle, kShortcutStyle)

constexpr auto kOverlayStyle = json::record<OverlayStyle>("OverlayStyle",                                 //
                                                          json::def("masks", &OverlayStyle::masks),         //
                                                          json::def("magnifier", &OverlayStyle::magnifier),  //
                                                          json::def("shortcuts", &OverlayStyle::shortcuts));
PV_STYLE_IMPL(OverlayStyle, kOverlayStyle)

}  // namespace palvoro
