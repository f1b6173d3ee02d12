#include "compositor/src/style/cards.h"

#include "compositor/src/style/fields.h"

namespace palvoro {


constexpr auto kCalloutWeight = json::enumeration<CalloutWeight>("CalloutWeight", {"regular", "medium", "semibold", "bold"});
PV_STYLE_ENUM_IMPL(CalloutWeight, kCalloutWeight)

constexpr auto kCardTheme = json::enumeration<CardTheme>("CardTheme", {"auto", "light", "dark"});
PV_STYLE_ENUM_IMPL(CardTheme, kCardTheme)

namespace {

// The callout look as the style reads it: "pill" is read as `label`, and an
// unknown name lists it right after "label".
constexpr std::array<std::pair<std::string_view, CalloutLook>, 18> kLookNames{{
    {"label", CalloutLook::Label},
    {"pill", CalloutLook::Label},
    {"steps", CalloutLook::Steps},
    {"spotlight", CalloutLook::Spotlight},
    {"ring", CalloutLook::Ring},
    {"tooltip", CalloutLook::Tooltip},
    {"tag", CalloutLook::Tag},
    {"bubble", CalloutLook::Bubble},
    {"glass", CalloutLook::Glass},
    {"sticky", CalloutLook::Sticky},
    {"leader", CalloutLook::Leader},
    {"banner", CalloutLook::Banner},
    {"frame", CalloutLook::Frame},
    {"beacon", CalloutLook::Beacon},
    {"circle", CalloutLook::Circle},
    {"arrow", CalloutLook::Arrow},
    {"underline", CalloutLook::Underline},
    {"marker", CalloutLook::Marker},
}};

struct LookCodec {
  static Status read(json::In in, CalloutLook& out) { return style_detail::read_listed_enum(in, out, kLookNames); }
  static json::OValue write(const CalloutLook& v, const json::WriteOpts& o) { return json_write(v, o); }
};

}  // namespace

constexpr auto kCardStyle = json::record<CardStyle>("CardStyle",                                    //
                                                    json::def("look", &CardStyle::look).with<LookCodec>(),  //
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
PV_STYLE_IMPL(CardStyle, kCardStyle)

}  // namespace palvoro
