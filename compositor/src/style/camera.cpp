/*
 * Maps the camera settings of a project between JSON and the structs of camera.h, and compares
 * them. Three forms occur: enums stored as names, records stored by key, and two tagged choices,
 * CameraBackground and LutRef, whose `type` picks the table for the remaining fields. CameraStyle
 * gathers the smaller records under its own keys, and each of those is handled by the functions
 * built from its own table. Most keys may be missing and then take a default, but the fields
 * inside a tagged choice and those of the presenter are required.
 */
#include "compositor/src/style/camera.h"

#include "compositor/src/style/fields.h"

namespace palvoro {


// The names follow the order of the enumerators, which is the only link between them: "circle" is
// BubbleShape::Circle because both come first. The same holds for the three enums below.
constexpr auto kBubbleShape = json::enumeration<BubbleShape>("BubbleShape", {"circle", "roundedRect"});
PV_STYLE_ENUM_IMPL(BubbleShape, kBubbleShape)

constexpr auto kCorner = json::enumeration<Corner>("Corner", {"topLeft", "topRight", "bottomLeft", "bottomRight"});
// The order runs along the top row and then the bottom one, so "bottomLeft" is third, with value
// 2.
PV_STYLE_ENUM_IMPL(Corner, kCorner)

constexpr auto kSplitDirection = json::enumeration<SplitDirection>("SplitDirection", {"auto", "horizontal", "vertical"});
PV_STYLE_ENUM_IMPL(SplitDirection, kSplitDirection)

constexpr auto kKeySide = json::enumeration<KeySide>("KeySide", {"left", "front", "right"});
PV_STYLE_ENUM_IMPL(KeySide, kKeySide)

// --- CameraBackground

using CB = CameraBackground;
// Original has no fields, so the tag alone describes it. It is also what a default-made
// CameraBackground holds.
constexpr auto kCbOriginal = json::record<CB::Original>("CameraBackground::Original");
// `amount` is required even though the struct starts it at 0, so a blur without a strength is
// refused and not read as a blur of nothing. Dim follows the same rule.
constexpr auto kCbBlur = json::record<CB::Blur>("CameraBackground::Blur", json::req("amount", &CB::Blur::amount));
constexpr auto kCbDim = json::record<CB::Dim>("CameraBackground::Dim", json::req("amount", &CB::Dim::amount));
constexpr auto kCbSolid = json::record<CB::Solid>("CameraBackground::Solid", json::req("color", &CB::Solid::color));
constexpr auto kCbImage = json::record<CB::Image>("CameraBackground::Image", json::req("path", &CB::Image::path));
// Blur and Dim have the same single field, so the tag is what tells them apart: `{"type": "dim",
// "amount": 0.5}` must not be read as a blur. Keep the entries in the order of CB::Choice, and add
// a table and a same() overload with each new kind.
constexpr auto kCameraBackground =
    json::tagged<CB::Choice>("CameraBackground", "type", json::alt("original", kCbOriginal), json::alt("blur", kCbBlur),
                             json::alt("dim", kCbDim), json::alt("solid", kCbSolid), json::alt("image", kCbImage));

// The choice is read straight into `out.choice`, with no local copy as for Color, so a caller
// should not rely on the old background after a failed read.
Status json_read(json::In in, CameraBackground& out) { return json::read_with(kCameraBackground, in, out.choice); }
json::OValue json_write(const CameraBackground& v, const json::WriteOpts& o) {
  return json::write_with(kCameraBackground, v.choice, o);
}
bool same(const CB::Original&, const CB::Original&) { return true; }
// The comparison walks the fields of the table, whereas the defaulted operator== walks the
// struct's members. A member missing from kCbBlur would therefore count for operator== but not
// here.
bool same(const CB::Blur& a, const CB::Blur& b) { return style_detail::same_fields(kCbBlur, a, b); }
bool same(const CB::Dim& a, const CB::Dim& b) { return style_detail::same_fields(kCbDim, a, b); }
bool same(const CB::Solid& a, const CB::Solid& b) { return style_detail::same_fields(kCbSolid, a, b); }
bool same(const CB::Image& a, const CB::Image& b) { return style_detail::same_fields(kCbImage, a, b); }
bool same(const CameraBackground& a, const CameraBackground& b) { return style_detail::same(a.choice, b.choice); }
json::Value style_value(const CameraBackground& v, const json::WriteOpts& o) {
  return style_detail::tagged_value(kCameraBackground, v.choice, o);
}

// --- LutRef

constexpr auto kLutBuiltin = json::record<LutRef::Builtin>("LutRef::Builtin", json::req("name", &LutRef::Builtin::name));
constexpr auto kLutFile = json::record<LutRef::File>("LutRef::File", json::req("path", &LutRef::File::path));
// Both kinds are a single string-like field, a name or a path, and the tag decides how it is
// understood. Having no look at all is not a kind here; CameraStyle expresses it by leaving its
// optional `lut` unset.
constexpr auto kLutRef =
    json::tagged<LutRef::Choice>("LutRef", "type", json::alt("builtin", kLutBuiltin), json::alt("file", kLutFile));

Status json_read(json::In in, LutRef& out) { return json::read_with(kLutRef, in, out.choice); }
json::OValue json_write(const LutRef& v, const json::WriteOpts& o) { return json::write_with(kLutRef, v.choice, o); }
bool same(const LutRef::Builtin& a, const LutRef::Builtin& b) { return style_detail::same_fields(kLutBuiltin, a, b); }
bool same(const LutRef::File& a, const LutRef::File& b) { return style_detail::same_fields(kLutFile, a, b); }
bool same(const LutRef& a, const LutRef& b) { return style_detail::same(a.choice, b.choice); }
json::Value style_value(const LutRef& v, const json::WriteOpts& o) { return style_detail::tagged_value(kLutRef, v.choice, o); }

// --- Nested records

constexpr auto kSplitStyle = json::record<SplitStyle>("SplitStyle",                                   //
                                                      json::def("direction", &SplitStyle::direction),  //
                                                      json::def("flip", &SplitStyle::flip),            //
                                                      json::def("ratio", &SplitStyle::ratio),          //
                                                      json::def("padding", &SplitStyle::padding),      //
                                                      json::def("cornerRadius", &SplitStyle::corner_radius));
// `ratio` is the screen pane's share whichever pane comes first: 0.6 leaves about 0.4 for the
// camera, and `flip` changes the order, not the share. `padding` is a bool, not a length.
PV_STYLE_IMPL(SplitStyle, kSplitStyle)

constexpr auto kCutoutStyle = json::record<CutoutStyle>("CutoutStyle",                                   //
                                                        json::def("positionX", &CutoutStyle::position_x),  //
                                                        json::def("size", &CutoutStyle::size),            //
                                                        json::def("aspect", &CutoutStyle::aspect),        //
                                                        json::def("zoomedScale", &CutoutStyle::zoomed_scale));
// This `zoomedScale` is separate from the key of the same name in CameraStyle. Setting one leaves
// the other at its default of 1.
PV_STYLE_IMPL(CutoutStyle, kCutoutStyle)

constexpr auto kCameraAdjust = json::record<CameraAdjust>("CameraAdjust",                                     //
                                                          json::def("exposure", &CameraAdjust::exposure),        //
                                                          json::def("contrast", &CameraAdjust::contrast),        //
                                                          json::def("saturation", &CameraAdjust::saturation),    //
                                                          json::def("temperature", &CameraAdjust::temperature),  //
                                                          json::def("grain", &CameraAdjust::grain),              //
                                                          json::def("sharpen", &CameraAdjust::sharpen),          //
                                                          json::def("shadows", &CameraAdjust::shadows),          //
                                                          json::def("highlights", &CameraAdjust::highlights),    //
                                                          json::def("tint", &CameraAdjust::tint),                //
                                                          json::def("denoise", &CameraAdjust::denoise),          //
                                                          json::def("glow", &CameraAdjust::glow),                //
                                                          json::def("vignette", &CameraAdjust::vignette));
// Since each value starts at 0, `{"exposure": 0.2}` alters the exposure and nothing else. A new
// adjustment should also use 0 for no effect, or projects without its key would change their look.
PV_STYLE_IMPL(CameraAdjust, kCameraAdjust)

constexpr auto kTouchUp = json::record<TouchUp>("TouchUp",                                  //
                                                json::def("amount", &TouchUp::amount),      //
                                                json::def("evenTone", &TouchUp::even_tone),  //
                                                json::def("reduceShine", &TouchUp::reduce_shine));
PV_STYLE_IMPL(TouchUp, kTouchUp)

constexpr auto kCameraLight = json::record<CameraLight>("CameraLight",                          //
                                                        json::def("fix", &CameraLight::fix),    //
                                                        json::def("key", &CameraLight::key),    //
                                                        json::def("keySide", &CameraLight::key_side));
// Each key falls back on its own: `{"key": 0.4}` keeps `fix` off and puts the light on the left.
PV_STYLE_IMPL(CameraLight, kCameraLight)

constexpr auto kPresenterStyle = json::record<PresenterStyle>("PresenterStyle",                            //
                                                              json::req("lookId", &PresenterStyle::look_id),  //
                                                              json::req("name", &PresenterStyle::name));
// Both keys are required once a presenter is given, while CameraStyle lets the whole object be
// absent. A project thus has either no presenter or one with an id and a name.
PV_STYLE_IMPL(PresenterStyle, kPresenterStyle)

constexpr auto kCameraStyle = json::record<CameraStyle>(
    "CameraStyle",                                                           //
    json::def("enabled", &CameraStyle::enabled),                             //
    json::def("defaultLayout", &CameraStyle::default_layout),                //
    json::def("bubbleSize", &CameraStyle::bubble_size),                      //
    json::def("bubbleShape", &CameraStyle::bubble_shape),                    //
    json::def("corner", &CameraStyle::corner),                               //
    json::def("position", &CameraStyle::position),                           //
    json::def("aspect", &CameraStyle::aspect),                               //
    json::def("roundness", &CameraStyle::roundness),                         //
    json::def("margin", &CameraStyle::margin),                               //
    json::def("zoomedScale", &CameraStyle::zoomed_scale),                    //
    json::def("shadow", &CameraStyle::shadow),                               //
    json::def("split", &CameraStyle::split),                                 //
    json::def("cutout", &CameraStyle::cutout),                               //
    json::def("zoom", &CameraStyle::zoom),                                   //
    json::def("mirror", &CameraStyle::mirror),                               //
    json::def("faceTracking", &CameraStyle::face_tracking),                  //
    json::def("crop", &CameraStyle::crop),                                   //
    json::def("background", &CameraStyle::background),                       //
    json::def("edgeFalloff", &CameraStyle::edge_falloff),                    //
    json::def("hideDuringSilenceMs", &CameraStyle::hide_during_silence_ms),  //
    json::def("adjust", &CameraStyle::adjust),                               //
    json::def("touchUp", &CameraStyle::touch_up),                            //
    json::def("light", &CameraStyle::light),                                 //
    json::def("spring", &CameraStyle::spring),                               //
    json::def("lut", &CameraStyle::lut),                                     //
    json::def("lutIntensity", &CameraStyle::lut_intensity),                  //
    json::def("refineEdge", &CameraStyle::refine_edge),                      //
    json::def("presenter", &CameraStyle::presenter));
// `corner` is still read and written when `position` is set, so removing the position brings the
// chosen corner back. The optional members keep "not set" distinct from 0, which matters for
// `hideDuringSilenceMs`. `shadow` is a single float here, not the Shadow record of the background.
// To change one value of the camera's spring in a project, write its other values too: a lone key
// does not keep 170 and 26 from this struct.
PV_STYLE_IMPL(CameraStyle, kCameraStyle)

}  // namespace palvoro
