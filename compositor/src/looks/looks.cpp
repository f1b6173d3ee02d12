#include "compositor/src/looks/looks.h"

#include <cmath>
#include <string>

namespace palvoro::camera_looks {
namespace {

struct LookValues {
  std::string_view id;
  std::string_view label;
  std::string_view description;
  bool fix;
  float amount, key, contrast, saturation, temperature, sharpen, shadows, glow, vignette, grain;
  std::string_view lut;  // empty: no grade
  float lut_intensity;
};

constexpr std::array<LookValues, kLookCount> kLooks{{
    {"original", "Original", "Your camera as it recorded you", false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", 1.0f},
    {"natural", "Natural", "Light and colour fixed, nothing else", true, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", 1.0f},
    {"studio", "Studio", "A soft key light, a light touch up and a little depth", true, 0.3f, 0.45f, 0.08f, 0, 0, 0,
     0, 0, 0.15f, 0, "", 1.0f},
    {"warm", "Warm", "Golden light and a light touch up", true, 0.25f, 0, 0, 0, 0.12f, 0, 0, 0, 0, 0, "warm", 0.8f},
    {"crisp", "Crisp", "Cool, sharp and clear", true, 0, 0, 0.12f, 0.05f, -0.12f, 0.35f, 0, 0, 0, 0, "", 1.0f},
    {"soft", "Soft", "Gentle skin, a soft glow and open shadows", true, 0.55f, 0, -0.08f, 0, 0, 0, 0.1f, 0.35f, 0, 0,
     "", 1.0f},
    {"film", "Film", "A cinema grade with grain and a vignette", true, 0.2f, 0, 0, 0, 0, 0, 0, 0, 0.3f, 0.25f,
     "cinema", 0.85f},
    {"mono", "Mono", "Black and white with a little grain", true, 0.2f, 0, 0.12f, 0, 0, 0, 0, 0, 0, 0.15f, "mono",
     1.0f},
}};

const LookValues& values(CameraLook look) { return kLooks[static_cast<std::size_t>(look)]; }

bool differs(float a, float b) { return !(std::abs(a - b) < 0.001f); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string_view look_id(CameraLook look) { return values(look).id; }
std::string_view look_label(CameraLook look) { return values(look).label; }
std::string_view look_description(CameraLook look) { return values(look).description; }

const std::array<CameraLook, kLookCount>& all_looks() {
  static constexpr std::array<CameraLook, kLookCount> kAll{CameraLook::Original, CameraLook::Natural,
                                                           CameraLook::Studio,   CameraLook::Warm,
                                                           CameraLook::Crisp,    CameraLook::Soft,
                                                           CameraLook::Film,     CameraLook::Mono};
  return kAll;
}

void apply_look(CameraLook look, CameraStyle& style) {
  const LookValues& v = values(look);
  style.light.fix = v.fix;
  style.light.key = v.key;
  style.light.key_side = KeySide::Left;
  style.touch_up.amount = v.amount;
  style.touch_up.even_tone = false;
  style.touch_up.reduce_shine = false;
  CameraAdjust& a = style.adjust;
  a.exposure = 0;
  a.contrast = v.contrast;
  a.saturation = v.saturation;
  a.temperature = v.temperature;
  a.grain = v.grain;
  a.sharpen = v.sharpen;
  a.shadows = v.shadows;
  a.highlights = 0;
  a.tint = 0;
  a.denoise = 0;
  a.glow = v.glow;
  a.vignette = v.vignette;
  if (v.lut.empty()) {
    style.lut.reset();
  } else {
    style.lut = LutRef{LutRef::Builtin{std::string(v.lut)}};
  }
  style.lut_intensity = v.lut_intensity;
}

std::vector<std::string_view> look_distance(CameraLook look, const CameraStyle& s) {
  const LookValues& v = values(look);
  std::vector<std::string_view> out;
  if (differs(s.touch_up.amount, v.amount)) out.push_back("touch_up");
  if (s.touch_up.even_tone) out.push_back("even_tone");
  if (s.touch_up.reduce_shine) out.push_back("reduce_shine");
  if (s.light.fix != v.fix) out.push_back("fix_lighting");
  if (differs(s.light.key, v.key)) out.push_back("key_light");
  if (!(s.light.key <= 0) && s.light.key_side != KeySide::Left) out.push_back("key_side");

  const CameraAdjust& a = s.adjust;
  const std::pair<float, float> sliders[] = {
      {a.exposure, 0},          {a.shadows, v.shadows}, {a.highlights, 0},   {a.contrast, v.contrast},
      {a.temperature, v.temperature}, {a.tint, 0},      {a.saturation, v.saturation}, {a.sharpen, v.sharpen},
      {a.denoise, 0},           {a.glow, v.glow},       {a.vignette, v.vignette},     {a.grain, v.grain},
  };
  static constexpr std::string_view kSliderNames[] = {"exposure", "shadows",  "highlights",     "contrast",
                                                      "warmth",   "tint",     "saturation",     "sharpen",
                                                      "clean_up_noise", "glow", "vignette",     "grain"};
  for (std::size_t i = 0; i < std::size(sliders); ++i) {
    if (differs(sliders[i].first, sliders[i].second)) out.push_back(kSliderNames[i]);
  }

  const bool graded = s.lut.has_value() && s.lut_intensity > 0;
  if (graded) {
    const auto* builtin = s.lut->as<LutRef::Builtin>();
    if (!v.lut.empty() && builtin && builtin->name == v.lut) {
      if (differs(s.lut_intensity, v.lut_intensity)) out.push_back("strength");
    } else {
      out.push_back("colour");
    }
  } else if (!v.lut.empty()) {
    out.push_back("colour");
  }
  return out;
}

std::optional<CameraLook> matching_look(const CameraStyle& style) {
  for (CameraLook look : all_looks()) {
    if (look_distance(look, style).empty()) return look;
  }
  return std::nullopt;
}

std::pair<CameraLook, std::vector<std::string_view>> closest_look(const CameraStyle& style) {
  std::pair<CameraLook, std::vector<std::string_view>> best{CameraLook::Original,
                                                            look_distance(CameraLook::Original, style)};
  for (CameraLook look : all_looks()) {
    auto d = look_distance(look, style);
    if (d.size() < best.second.size()) best = {look, std::move(d)};
  }
  return best;
}

std::optional<CameraLook> look_from_word(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  std::string word;
  for (char c : text) word.push_back(lower(c));
  if (word.empty()) return std::nullopt;
  static constexpr std::pair<std::string_view, CameraLook> kWords[] = {
      {"original", CameraLook::Original}, {"none", CameraLook::Original}, {"off", CameraLook::Original},
      {"recorded", CameraLook::Original}, {"as recorded", CameraLook::Original},
      {"natural", CameraLook::Natural},   {"auto", CameraLook::Natural},  {"fixed", CameraLook::Natural},
      {"studio", CameraLook::Studio},     {"warm", CameraLook::Warm},     {"crisp", CameraLook::Crisp},
      {"soft", CameraLook::Soft},         {"film", CameraLook::Film},     {"mono", CameraLook::Mono},
      {"bw", CameraLook::Mono},           {"b&w", CameraLook::Mono},      {"monochrome", CameraLook::Mono},
      {"black and white", CameraLook::Mono},
  };
  for (const auto& [w, look] : kWords) {
    if (w == word) return look;
  }
  return std::nullopt;
}

}  // namespace palvoro::camera_looks
