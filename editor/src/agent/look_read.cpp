// The look read tool.

#include "editor/src/agent/look_read.h"

#include <array>
#include <cmath>

#include "agent/src/catalog/words.h"
#include "compositor/src/cards/motion.h"
#include "compositor/src/looks/looks.h"
#include "project/src/callouts.h"
#include "editor/src/agent/entries_read.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::agents {

namespace {

// Describes a project's style to agents, either as the short look_summary or as the whole look
// from get_look. The summary draws on two sources: typed style fields, and paths looked up in the
// style's own JSON form, where a missing path reads as null. The pointer, camera and callout
// helpers turn stored numbers and enums into words. Numbers that may not be finite are checked in
// several places and sent as null, since JSON can't hold them. This table is indexed by the
// pointer theme's numeric value, so its order must follow that enum.
constexpr std::array<std::string_view, 15> kPointerThemes = {
    "Classic", "white", "Soft", "Halo", "Signature", "Glass", "Comet", "Spotlight",
    "Line",    "Print", "Loupe", "Laser", "Play",    "Sketch", "Pixel"};

// A theme past the table gives null instead of a wrong name: 3 is "Halo", 14 is "Pixel", 15 is
// null. With the click effect off, "click" says "none" whatever click style is stored.
json::Value pointer_summary(const CursorSettings& c) {
  const auto theme = static_cast<std::size_t>(c.theme);
  return json::Value::object({{"visible", c.visible},
                              {"style", theme < kPointerThemes.size() ? json::Value(kPointerThemes[theme])
                                                                      : json::Value(nullptr)},
                              {"click", c.click_effect ? json::to_value(c.click_style) : json::Value("none")},
                              {"size", std::isfinite(c.size) ? json::Value(c.size) : json::Value(nullptr)}});
}

std::string_view background_kind(const CameraBackground& b) {
  if (b.as<CameraBackground::Blur>()) return "blur";
  if (b.as<CameraBackground::Dim>()) return "dim";
  if (b.as<CameraBackground::Solid>()) return "colour";
  if (b.as<CameraBackground::Image>()) return "image";
  return "original";
}

// An empty `changed` means the camera matches a named look, and "look" carries its id. Otherwise
// "look" is "custom", and "near" and "changed" tell which look is closest and what differs from
// it.
json::Value camera_summary(const CameraStyle& c) {
  const auto [near, changed] = camera_looks::closest_look(c);
  json::Value colour = nullptr;
  if (c.lut) {
    if (const auto* b = c.lut->as<LutRef::Builtin>()) colour = b->name;
    if (const auto* f = c.lut->as<LutRef::File>()) colour = f->path.string();
  }
  std::string_view shape = "circle";
  // Aspect matters only for the rounded rectangle: 1.5 is "wide" and 1.0 is "rounded". Any other
  // bubble shape stays "circle".
  if (c.bubble_shape == BubbleShape::RoundedRect) shape = c.aspect > 1.2 ? "wide" : "rounded";
  json::Value e = json::Value::object({{"look", changed.empty() ? std::string(camera_looks::look_id(near)) : "custom"},
                                       {"touch_up", stored_percent(c.touch_up.amount)},
                                       {"even_tone", c.touch_up.even_tone},
                                       {"reduce_shine", c.touch_up.reduce_shine},
                                       {"fix_lighting", c.light.fix},
                                       {"key_light", stored_percent(c.light.key)},
                                       {"background", background_kind(c.background)},
                                       {"colour", std::move(colour)},
                                       {"shape", shape},
                                       {"mirror", c.mirror}});
  if (!changed.empty()) {
    e["near"] = camera_looks::look_id(near);
    json::Value names = json::Value::array();
    for (std::string_view n : changed) names.push_back(n);
    e["changed"] = std::move(names);
  }
  // From here on a key is added only when its setting is in use, so an absent key means off or
  // zero, not unknown.
  if (c.light.key > 0) e["key_side"] = json::to_value(c.light.key_side);
  if (const auto* dim = c.background.as<CameraBackground::Dim>()) e["dim"] = stored_percent(dim->amount);
  if (c.lut) e["strength"] = stored_percent(c.lut_intensity);
  if (c.adjust.exposure != 0) {
    // Rounds to tenths: 0.26 becomes about 0.3. A small value such as 0.04 passes the zero test
    // above and is then listed as 0.
    const float x = std::round(c.adjust.exposure * 10.0f) / 10.0f;
    e["exposure"] = std::isfinite(x) ? json::Value(static_cast<double>(x)) : json::Value(nullptr);
  }
  const CameraAdjust& a = c.adjust;
  // Some words differ from the fields they read, such as "warmth" for temperature and
  // "clean_up_noise" for denoise. The count of 11 must grow with the list, or it won't compile.
  for (const auto& [name, value] : std::array<std::pair<std::string_view, float>, 11>{
           {{"shadows", a.shadows}, {"highlights", a.highlights}, {"contrast", a.contrast},
            {"warmth", a.temperature}, {"tint", a.tint}, {"saturation", a.saturation}, {"sharpen", a.sharpen},
            {"clean_up_noise", a.denoise}, {"glow", a.glow}, {"vignette", a.vignette}, {"grain", a.grain}}}) {
    if (value != 0) e[std::string(name)] = stored_percent(value);
  }
  return e;
}

}  // namespace

// The path is tested before it is read, and a track that is set but muted or at volume 0 counts as
// no music.
bool music_plays(const Style& style) {
  const MusicSettings& m = style.audio.music;
  return m.path && !m.path->empty() && !m.muted && m.volume > 0;
}

// Also supplies the "video" entry of the callout vocabulary, so a change of keys here shows in
// both replies. "line" and "numbered" appear only when a line is set or the look is Steps.
json::Value callout_look_summary(const CardStyle& cards) {
  const auto look = static_cast<std::size_t>(cards.look);
  json::Value e = json::Value::object({{"look", callout_look_word(look)},
                                       {"size", std::isfinite(cards.size) ? json::Value(cards.size) : json::Value(nullptr)},
                                       {"color", callouts::color_key(cards.color)},
                                       {"line_end", cards.line_end == LineEnd::Dot     ? "dot"
                                                    : cards.line_end == LineEnd::Arrow ? "arrow"
                                                                                       : "none"},
                                       {"motion", json::to_value(cards.motion)}});
  if (cards.line) e["line"] = json::to_value(*cards.line);
  if (cards.look == CalloutLook::Steps) e["numbered"] = true;
  return e;
}

json::Value look_summary(const Style& style) {
  json::Value look = style.to_value();
  // Anything but an object becomes null, so each path lookup below gives null while the typed
  // fields still report.
  if (!look.is_object()) look = nullptr;
  const auto transitions = motion::transition_look_of(style.motion);
  return json::Value::object(
      {{"size", json::Value::array({style.width, style.height})},
       {"fps", style.fps},
       {"aspect", style_value_at(look, "/output/aspect")},
       {"background", style_value_at(look, "/background")},
       {"padding", style_value_at(look, "/padding")},
       {"corner_radius", style_value_at(look, "/cornerRadius")},
       {"captions", style.captions.enabled},
       {"callouts", callout_look_summary(style.cards)},
       {"camera_layout", style_value_at(look, "/camera/defaultLayout")},
       {"music", music_plays(style)},
       {"pointer", pointer_summary(style.cursor)},
       {"camera", camera_summary(style.camera)},
       {"transitions", transitions ? catalog::camel_case_word(motion::look_name(*transitions)) : std::string("custom")}});
}

// Tests for the path before reading it, because at() throws when it is missing. The catch covers
// what the JSON library throws for a malformed pointer, such as one without a leading slash, so
// callers get null and no exception.
json::Value style_value_at(const json::Value& look, std::string_view path) {
  try {
    const json::Value::json_pointer pointer{std::string(path)};
    return look.contains(pointer) ? look.at(pointer) : json::Value(nullptr);
  } catch (const json::Value::exception&) {
    return nullptr;
  }
}

// Sends the style's full JSON form, the shape a look patch is merged into, where look_summary
// sends a digest.
Reply get_look(const EditorState* state) {
  if (!state) return no_project();
  json::Value look = state->style.to_value();
  if (!look.is_object()) look = nullptr;
  return tool_reply(
      "The whole look. Change any of it with edit {\"op\":\"look\",\"patch\":{\u2026}} (a JSON merge patch; file paths "
      "are relative to the project folder or absolute).",
      json::Value::object({{"look", std::move(look)}}));
}

}  // namespace palvoro::agents
