/*
 * Ties the caption enums and CaptionStyle to their JSON forms through constexpr descriptions,
 * which the macros beneath them turn into a reader, a writer and style_value. Writing a
 * CaptionStyle walks its fields and hands each enum member to that enum's style_value, so the
 * names listed here end up as strings inside the record's object. The record also gets a same
 * comparison driven by the same field list. The functions are declared in the header, so the
 * blocks do not depend on each other's order.
 */
#include "compositor/src/style/captions.h"

#include "compositor/src/style/fields.h"

namespace palvoro {


// The list holds names without enumerators, so position links the two: "bottom" is Bottom (0) and
// "top" is Top (1). Reordering one side alone would change what stored styles mean.
constexpr auto kCaptionPosition = json::enumeration<CaptionPosition>("CaptionPosition", {"bottom", "top"});
PV_STYLE_ENUM_IMPL(CaptionPosition, kCaptionPosition)

constexpr auto kCaptionFont = json::enumeration<CaptionFont>("CaptionFont", {"sans", "serif", "mono"});
PV_STYLE_ENUM_IMPL(CaptionFont, kCaptionFont)

constexpr auto kCaptionEntrance = json::enumeration<CaptionEntrance>("CaptionEntrance", {"appear", "fade", "slideIn"});
PV_STYLE_ENUM_IMPL(CaptionEntrance, kCaptionEntrance)

constexpr auto kCaptionReveal = json::enumeration<CaptionReveal>("CaptionReveal", {"lineByLine", "wordByWord"});
PV_STYLE_ENUM_IMPL(CaptionReveal, kCaptionReveal)

constexpr auto kCaptionGrowth = json::enumeration<CaptionGrowth>("CaptionGrowth", {"leftAnchored", "entireLine", "centered"});
PV_STYLE_ENUM_IMPL(CaptionGrowth, kCaptionGrowth)

constexpr auto kCaptionHighlight = json::enumeration<CaptionHighlight>("CaptionHighlight", {"none", "color", "box"});
// "none" is a name like the other two, not a JSON null; null is what value_of gives for an empty
// optional such as position01.
PV_STYLE_ENUM_IMPL(CaptionHighlight, kCaptionHighlight)

constexpr auto kCaptionStyle = json::record<CaptionStyle>("CaptionStyle",                                          //
                                                          json::def("enabled", &CaptionStyle::enabled),              //
                                                          json::def("position", &CaptionStyle::position),            //
                                                          json::def("size", &CaptionStyle::size),                    //
                                                          json::def("maxWidth", &CaptionStyle::max_width),           //
                                                          json::def("margin", &CaptionStyle::margin),                //
                                                          json::def("pill", &CaptionStyle::pill),                    //
                                                          json::def("pillOpacity", &CaptionStyle::pill_opacity),     //
                                                          json::def("pillColor", &CaptionStyle::pill_color),         //
                                                          json::def("textColor", &CaptionStyle::text_color),         //
                                                          json::def("highlightColor", &CaptionStyle::highlight_color),  //
                                                          json::def("font", &CaptionStyle::font),                    //
                                                          json::def("entrance", &CaptionStyle::entrance),            //
                                                          json::def("position01", &CaptionStyle::position01),        //
                                                          json::def("reveal", &CaptionStyle::reveal),                //
                                                          json::def("growth", &CaptionStyle::growth),                //
                                                          json::def("soundLabels", &CaptionStyle::sound_labels),     //
                                                          json::def("narration", &CaptionStyle::narration),          //
                                                          json::def("theme", &CaptionStyle::theme),                  //
                                                          json::def("highlight", &CaptionStyle::highlight),          //
                                                          json::def("maxWords", &CaptionStyle::max_words),           //
                                                          json::def("uppercase", &CaptionStyle::uppercase),          //
                                                          json::def("avoidCamera", &CaptionStyle::avoid_camera));
// Both same and style_value visit just the fields listed in kCaptionStyle, so a new member left
// out of it is neither compared nor written there, though operator== still sees it. put_fields
// sorts the keys once, on the first write, and reuses that order. Output is therefore in byte
// order, from "avoidCamera" to "uppercase", although "enabled" heads the list.
PV_STYLE_IMPL(CaptionStyle, kCaptionStyle)

}  // namespace palvoro
