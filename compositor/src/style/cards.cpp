/*
 * Maps the callout card style and two of its enums to JSON, each from one constexpr description
 * that feeds the reader, the writer and the sorted style_value. The look, colour, line and motion
 * types come from other headers and are written through their style_value where they have one,
 * otherwise through json_write.
 */
#include "compositor/src/style/cards.h"

#include "compositor/src/style/fields.h"

namespace palvoro {


// The weight is stored by name, so the JSON holds "semibold" (index 2) and not a font weight
// number. Names must stay in enumerator order.
constexpr auto kCalloutWeight = json::enumeration<CalloutWeight>("CalloutWeight", {"regular", "medium", "semibold", "bold"});
PV_STYLE_ENUM_IMPL(CalloutWeight, kCalloutWeight)

constexpr auto kCardTheme = json::enumeration<CardTheme>("CardTheme", {"auto", "light", "dark"});
PV_STYLE_ENUM_IMPL(CardTheme, kCardTheme)


constexpr auto kCardStyle = json::record<CardStyle>("CardStyle",                                    //
                                                    json::def("look", &CardStyle::look),  //
                                                    json::def("color", &CardStyle::color),            //
                                                    json::def("line", &CardStyle::line),              //
                                                    json::def("theme", &CardStyle::theme),            //
                                                    json::def("palette", &CardStyle::palette),        //
                                                    json::def("size", &CardStyle::size),              //
                                                    json::def("dim", &CardStyle::dim),                //
                                                    json::def("suggest", &CardStyle::suggest),        //
                                                    json::def("weight", &CardStyle::weight),          //
                                                    json::def("padding", &CardStyle::padding),        //
                                                    json::def("corners", &CardStyle::corners),        //
                                                    json::def("shadow", &CardStyle::shadow),          //
                                                    json::def("pointer", &CardStyle::pointer),        //
                                                    json::def("lineEnd", &CardStyle::line_end),       //
                                                    json::def("motion", &CardStyle::motion),          //
                                                    json::def("motionSpeed", &CardStyle::motion_speed));
// style_value does not apply the ranges noted in the header: a size of 3.0 goes out as 3.0. A NaN
// becomes null, or 0.0 when finite_only is set; an infinity then becomes the largest double with
// its sign.
PV_STYLE_IMPL(CardStyle, kCardStyle)

}  // namespace palvoro
