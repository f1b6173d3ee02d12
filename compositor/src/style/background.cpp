/*
 * Reads, writes and compares the background, its colours, the screen's shadow and the inset band.
 * Plain records go through a key table and a macro, while Color and Background have their four
 * functions written out, because one is stored as a bare array and the other as a tagged choice.
 * For Background, each kind has its own table, and kBackground joins them under the `type` key.
 */
#include "compositor/src/style/background.h"

#include "compositor/src/style/fields.h"

namespace palvoro {


// Colours are tuples: only the array form, exactly four numbers.
Status json_read(json::In in, Color& out) {
  // Reading into a local array first means a failed read returns before `out` is touched, so the
  // caller's colour stays as it was.
  std::array<float, 4> c{};
  PV_TRY(json::json_read(in, c));
  out = Color{c[0], c[1], c[2], c[3]};
  return ok();
}

json::OValue json_write(const Color& v, const json::WriteOpts& o) { return json::json_write(v.array(), o); }

bool same(const Color& a, const Color& b) { return style_detail::same(a.array(), b.array()); }
json::Value style_value(const Color& v, const json::WriteOpts& o) { return style_detail::value_of(v.array(), o); }

constexpr auto kGradientStop =
    json::record<GradientStop>("GradientStop", json::req("color", &GradientStop::color), json::req("at", &GradientStop::at));
PV_STYLE_IMPL(GradientStop, kGradientStop)

constexpr auto kSolid = json::record<Background::Solid>("Background::Solid", json::req("color", &Background::Solid::color));
constexpr auto kLinearGradient = json::record<Background::LinearGradient>(
    "Background::LinearGradient", json::req("from", &Background::LinearGradient::from),
    json::req("to", &Background::LinearGradient::to), json::req("angleDeg", &Background::LinearGradient::angle_deg));
constexpr auto kGradient = json::record<Background::Gradient>("Background::Gradient",
                                                              json::req("stops", &Background::Gradient::stops),
                                                              json::req("angleDeg", &Background::Gradient::angle_deg));
constexpr auto kImage = json::record<Background::Image>("Background::Image", json::req("path", &Background::Image::path));
// `name` is required: a wallpaper object without it is refused and does not fall back to "stage",
// which belongs to a default-made Background.
constexpr auto kWallpaper =
    json::record<Background::Wallpaper>("Background::Wallpaper", json::req("name", &Background::Wallpaper::name));
constexpr auto kSystem = json::record<Background::System>("Background::System");

// The kinds stand in the same order as in Background::Choice, so a new kind needs a variant
// member, a table, an entry here and a same() overload. `{"type": "solid", "color": [0, 0, 0, 1]}`
// selects kSolid and gives opaque black.
constexpr auto kBackground = json::tagged<Background::Choice>(
    "Background", "type", json::alt("solid", kSolid), json::alt("linearGradient", kLinearGradient),
    json::alt("gradient", kGradient), json::alt("image", kImage), json::alt("wallpaper", kWallpaper),
    json::alt("system", kSystem));

Status json_read(json::In in, Background& out) { return json::read_with(kBackground, in, out.choice); }
json::OValue json_write(const Background& v, const json::WriteOpts& o) { return json::write_with(kBackground, v.choice, o); }

bool same(const Background::Solid& a, const Background::Solid& b) { return style_detail::same_fields(kSolid, a, b); }
bool same(const Background::LinearGradient& a, const Background::LinearGradient& b) {
  return style_detail::same_fields(kLinearGradient, a, b);
}
bool same(const Background::Gradient& a, const Background::Gradient& b) { return style_detail::same_fields(kGradient, a, b); }
bool same(const Background::Image& a, const Background::Image& b) { return style_detail::same_fields(kImage, a, b); }
bool same(const Background::Wallpaper& a, const Background::Wallpaper& b) { return style_detail::same_fields(kWallpaper, a, b); }
// System has no fields, so two of them cannot differ.
bool same(const Background::System&, const Background::System&) { return true; }
bool same(const Background& a, const Background& b) { return style_detail::same(a.choice, b.choice); }
json::Value style_value(const Background& v, const json::WriteOpts& o) {
  return style_detail::tagged_value(kBackground, v.choice, o);
}

constexpr auto kShadow = json::record<Shadow>("Shadow",                                   //
                                              json::def("intensity", &Shadow::intensity),  //
                                              json::def("distance", &Shadow::distance),    //
                                              json::def("angleDeg", &Shadow::angle_deg),   //
                                              json::def("blur", &Shadow::blur),            //
                                              json::def("directional", &Shadow::directional));
// The angle has a different zero from the gradient's: 90 here points straight down, while a
// gradient at 90 runs left to right. Lengths scale with the frame, so a distance of 30 covers 60
// pixels at a height of 2160.
PV_STYLE_IMPL(Shadow, kShadow)

constexpr auto kInset = json::record<Inset>("Inset",                            //
                                            json::def("size", &Inset::size),    //
                                            json::def("color", &Inset::color),  //
                                            json::def("alpha", &Inset::alpha),  //
                                            json::def("origin", &Inset::origin));
// The band's `alpha` is kept apart from the fourth number of `color`. As `size` defaults to 0, an
// inset without that key shows no band.
PV_STYLE_IMPL(Inset, kInset)

}  // namespace palvoro
