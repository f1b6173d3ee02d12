/*
 * Gives the pointer settings their JSON form and converts between a slice's pointer style and the
 * project-wide theme. Enums and records are described by constexpr tables, and CursorSettings
 * nests the others, so reading or writing it runs through their functions too. Two types leave the
 * common pattern: CursorTheme has handwritten functions because it reads one more spelling than it
 * writes, and the keystroke count uses its own codec. The slice conversions share one table of
 * pairs, searched from either side. A new theme needs an entry in the enum, in both name lists and
 * in that pair table.
 */
#include "compositor/src/style/cursor.h"

#include "compositor/src/style/fields.h"
#include "project/src/timeline.h"

namespace palvoro {


// Positions match the enumerators, so "medium" is index 1, CursorSmoothing::Medium.
constexpr auto kCursorSmoothing = json::enumeration<CursorSmoothing>("CursorSmoothing", {"smooth", "medium", "rapid"});
PV_STYLE_ENUM_IMPL(CursorSmoothing, kCursorSmoothing)

constexpr auto kRotationMode = json::enumeration<RotationMode>("RotationMode", {"velocity", "directional"});
PV_STYLE_ENUM_IMPL(RotationMode, kRotationMode)

constexpr auto kClickStyle =
    json::enumeration<ClickStyle>("ClickStyle", {"circle", "ripple", "ring", "burst", "focus", "label", "mark"});
PV_STYLE_ENUM_IMPL(ClickStyle, kClickStyle)

constexpr auto kVectorCursors = json::enumeration<VectorCursors>("VectorCursors", {"never", "whenLowRes", "always"});
PV_STYLE_ENUM_IMPL(VectorCursors, kVectorCursors)

constexpr auto kCursorTheme =
    json::enumeration<CursorTheme>("CursorTheme", {"classic", "light", "soft", "dot", "signature", "glass", "comet", "spotlight",
                                                   "line", "print", "loupe", "laser", "play", "sketch", "pixel"});

// The unknown-variant list names "halo" right after "dot".
constexpr std::array<std::pair<std::string_view, CursorTheme>, 16> kCursorThemeRead{{
    {"classic", CursorTheme::Classic},
    {"light", CursorTheme::Light},
    {"soft", CursorTheme::Soft},
    {"dot", CursorTheme::Dot},
    {"halo", CursorTheme::Dot},
    {"signature", CursorTheme::Signature},
    {"glass", CursorTheme::Glass},
    {"comet", CursorTheme::Comet},
    {"spotlight", CursorTheme::Spotlight},
    {"line", CursorTheme::Line},
    {"print", CursorTheme::Print},
    {"loupe", CursorTheme::Loupe},
    {"laser", CursorTheme::Laser},
    {"play", CursorTheme::Play},
    {"sketch", CursorTheme::Sketch},
    {"pixel", CursorTheme::Pixel},
}};

namespace {
// Every slice pointer style with the theme of the same name, once each.
constexpr std::array<std::pair<SliceCursorStyle, CursorTheme>, 15> kSliceThemes{{
    {SliceCursorStyle::Signature, CursorTheme::Signature},
    {SliceCursorStyle::Classic, CursorTheme::Classic},
    {SliceCursorStyle::Light, CursorTheme::Light},
    {SliceCursorStyle::Soft, CursorTheme::Soft},
    {SliceCursorStyle::Dot, CursorTheme::Dot},
    {SliceCursorStyle::Glass, CursorTheme::Glass},
    {SliceCursorStyle::Comet, CursorTheme::Comet},
    {SliceCursorStyle::Spotlight, CursorTheme::Spotlight},
    {SliceCursorStyle::Line, CursorTheme::Line},
    {SliceCursorStyle::Print, CursorTheme::Print},
    {SliceCursorStyle::Loupe, CursorTheme::Loupe},
    {SliceCursorStyle::Laser, CursorTheme::Laser},
    {SliceCursorStyle::Play, CursorTheme::Play},
    {SliceCursorStyle::Sketch, CursorTheme::Sketch},
    {SliceCursorStyle::Pixel, CursorTheme::Pixel},
}};
}  // namespace

// Searches the pair table instead of casting, because the two enums number their values
// differently: Signature heads this table but is 4 in CursorTheme. The scan covers at most fifteen
// pairs.
CursorTheme cursor_theme(SliceCursorStyle s) {
  for (const auto& [slice, theme] : kSliceThemes) {
    if (slice == s) return theme;
  }
  // Reached when no pair matches, for example for an integer cast to the enum or a new style
  // without a pair. The result is then Signature, with no error reported.
  return CursorTheme::Signature;  // unreachable for a listed value
}

// The same table read from the other side. Each value occurs once per column, so converting a
// theme to a slice style and back returns the same theme; a duplicate would break that, since the
// first match wins.
SliceCursorStyle slice_cursor_style(CursorTheme t) {
  for (const auto& [slice, theme] : kSliceThemes) {
    if (theme == t) return slice;
  }
  return SliceCursorStyle::Signature;  // unreachable for a listed value
}

// Reads against the sixteen-name list, so "halo" is accepted and appears in the error text. The
// index passed on is the enumerator's value, not the list position: "signature" is at position 5
// but yields 4, CursorTheme::Signature. Using the position would give Glass. out is assigned only
// after the name has been read successfully.
Status json_read(json::In in, CursorTheme& out) { return style_detail::read_listed_enum(in, out, kCursorThemeRead); }
// Writes from the fifteen-name list, so a style read with "halo" is written back as "dot".
json::OValue json_write(const CursorTheme& v, const json::WriteOpts& o) { return json::write_with(kCursorTheme, v, o); }
json::Value style_value(CursorTheme v, const json::WriteOpts&) { return json::Value(std::string(kCursorTheme.name_of(v))); }

// These keys use req, not def, so the black that Color starts with never stands in for a missing
// one. An object with fill, rim and accent but no click is an error; to keep the theme's colours,
// leave out the whole "colors" key.
constexpr auto kCursorColors = json::record<CursorColors>("CursorColors",                             //
                                                          json::req("fill", &CursorColors::fill),      //
                                                          json::req("rim", &CursorColors::rim),        //
                                                          json::req("accent", &CursorColors::accent),  //
                                                          json::req("click", &CursorColors::click));
PV_STYLE_IMPL(CursorColors, kCursorColors)

constexpr auto kCursorAnimation =
    json::record<CursorAnimation>("CursorAnimation",                                        //
                                  json::def("intensity", &CursorAnimation::intensity),      //
                                  json::def("calm", &CursorAnimation::calm),                //
                                  json::def("morph", &CursorAnimation::morph),              //
                                  json::def("idle", &CursorAnimation::idle),                //
                                  json::def("appear", &CursorAnimation::appear),            //
                                  json::def("flash", &CursorAnimation::flash),              //
                                  json::def("trailMs", &CursorAnimation::trail_ms),         //
                                  json::def("trailWidth", &CursorAnimation::trail_width),   //
                                  json::def("spotlightRadius", &CursorAnimation::spotlight_radius),  //
                                  json::def("spotlightDim", &CursorAnimation::spotlight_dim),        //
                                  json::def("glassFrost", &CursorAnimation::glass_frost),            //
                                  json::def("loupeZoom", &CursorAnimation::loupe_zoom),              //
                                  json::def("loupeSize", &CursorAnimation::loupe_size));
// With def, each absent key keeps its initialiser: an object holding just "calm" still gets a
// trail_ms of 160 and a loupe_zoom of 2.
PV_STYLE_IMPL(CursorAnimation, kCursorAnimation)

// A keystroke count: an unsigned machine-size integer, named "usize" in errors.
struct UsizeCodec {
  // Chooses by the kind of the JSON value: 3 is accepted, -1 is an invalid value and a string is
  // an invalid type. out stays untouched on every error path.
  static Status read(json::In in, std::size_t& out) {
    switch (in.kind()) {
      case json::Kind::Unsigned:
        // Checked before the cast, which would otherwise wrap: where std::size_t has 32 bits,
        // 4294967296 would become 0. With 64 bits the test cannot fail.
        if (in.as_unsigned() > std::numeric_limits<std::size_t>::max()) return tl::unexpected(in.invalid_value("usize"));
        out = static_cast<std::size_t>(in.as_unsigned());
        return ok();
      case json::Kind::Negative:
        // A negative integer has a fitting type but an impossible value, hence a different error
        // from the default case.
        return tl::unexpected(in.invalid_value("usize"));
      default:
        return tl::unexpected(in.invalid_type("usize"));
    }
  }
  // The cast fixes the JSON number type whatever std::size_t is on the platform. Since this codec
  // is not the default one, put_one calls this function and passes the result through
  // json::sorted, bypassing value_of.
  static json::OValue write(const std::size_t& v, const json::WriteOpts&) { return json::OValue(static_cast<std::uint64_t>(v)); }
};

// Absent keys take the record's initialisers, not those of style_default(). An empty cursor object
// therefore gives the Classic theme, Circle clicks and WhenLowRes, where style_default() has
// Signature, Ring and Always. UsizeCodec is attached to hideAfterKeystrokes alone.
constexpr auto kCursorSettings = json::record<CursorSettings>(
    "CursorSettings",                                                              //
    json::def("visible", &CursorSettings::visible),                                //
    json::def("size", &CursorSettings::size),                                      //
    json::def("smoothMovement", &CursorSettings::smooth_movement),                 //
    json::def("smoothing", &CursorSettings::smoothing),                            //
    json::def("movementSpring", &CursorSettings::movement_spring),                 //
    json::def("clickLookaheadMs", &CursorSettings::click_lookahead_ms),            //
    json::def("rapidWindowMs", &CursorSettings::rapid_window_ms),                  //
    json::def("teleportDistance", &CursorSettings::teleport_distance),             //
    json::def("removeShakeThreshold", &CursorSettings::remove_shake_threshold),    //
    json::def("hideWhenIdleMs", &CursorSettings::hide_when_idle_ms),               //
    json::def("loopBeforeEndMs", &CursorSettings::loop_before_end_ms),             //
    json::def("stopBeforeEndMs", &CursorSettings::stop_before_end_ms),             //
    json::def("pressedScale", &CursorSettings::pressed_scale),                     //
    json::def("clickEffect", &CursorSettings::click_effect),                       //
    json::def("clickStyle", &CursorSettings::click_style),                         //
    json::def("clickEffectMs", &CursorSettings::click_effect_ms),                  //
    json::def("rippleMs", &CursorSettings::ripple_ms),                             //
    json::def("hideWhileTyping", &CursorSettings::hide_while_typing),              //
    json::def("hideAfterKeystrokes", &CursorSettings::hide_after_keystrokes).with<UsizeCodec>(),  //
    json::def("hideWindowMs", &CursorSettings::hide_window_ms),                    //
    json::def("tilt", &CursorSettings::tilt),                                      //
    json::def("rotationMode", &CursorSettings::rotation_mode),                     //
    json::def("tiltPerSpeed", &CursorSettings::tilt_per_speed),                    //
    json::def("maxTiltDeg", &CursorSettings::max_tilt_deg),                        //
    json::def("tiltSmoothingMs", &CursorSettings::tilt_smoothing_ms),              //
    json::def("baseRotationDeg", &CursorSettings::base_rotation_deg),              //
    json::def("shadow", &CursorSettings::shadow),                                  //
    json::def("shadowOpacity", &CursorSettings::shadow_opacity),                   //
    json::def("shadowOffsetPt", &CursorSettings::shadow_offset_pt),                //
    json::def("shadowBlurPt", &CursorSettings::shadow_blur_pt),                    //
    json::def("vectorCursors", &CursorSettings::vector_cursors),                   //
    json::def("theme", &CursorSettings::theme),                                    //
    json::def("colors", &CursorSettings::colors),                                  //
    json::def("animation", &CursorSettings::animation),                            //
    json::def("contrastGuard", &CursorSettings::contrast_guard),                   //
    json::def("rippleAmplitude", &CursorSettings::ripple_amplitude),               //
    json::def("rippleSize", &CursorSettings::ripple_size));
// The generated same goes into nested records through their own same, so a NaN inside animation
// still equals an identical copy. For an optional such as colors, both sides must be set or both
// empty before the contents are compared.
PV_STYLE_IMPL(CursorSettings, kCursorSettings)

}  // namespace palvoro
