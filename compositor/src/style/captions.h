/*
 * Holds caption settings as plain values whose member initialisers double as the defaults for keys
 * absent from the JSON. Each enum and the record is followed by a macro declaring its JSON
 * functions in the type's own namespace, where the generic style writer finds them by
 * argument-dependent lookup.
 */
#pragma once
// The look and behaviour of a project's captions.

#include <cstdint>
#include <optional>

#include "compositor/src/style/color.h"
#include "project/src/slides/slide.h"

namespace palvoro {

enum class CaptionPosition { Bottom, Top };
PV_STYLE_ENUM(CaptionPosition);

enum class CaptionFont { Sans, Serif, Mono };
PV_STYLE_ENUM(CaptionFont);

enum class CaptionEntrance { Appear, Fade, SlideIn };
PV_STYLE_ENUM(CaptionEntrance);

enum class CaptionReveal { LineByLine, WordByWord };
PV_STYLE_ENUM(CaptionReveal);

enum class CaptionGrowth { LeftAnchored, EntireLine, Centered };
PV_STYLE_ENUM(CaptionGrowth);

enum class CaptionHighlight { None, Color, Box };
PV_STYLE_ENUM(CaptionHighlight);

struct CaptionStyle {
  bool enabled = true;
  CaptionPosition position = CaptionPosition::Bottom;
  float size = 40.0f;
  float max_width = 0.7f;
  float margin = 0.07f;
  bool pill = true;
  float pill_opacity = 0.6f;
  Color pill_color = Color::rgba(0, 0, 0, 1);
  Color text_color = Color::rgba(1, 1, 1, 1);
  // bytes divides each channel by 255, giving about 1.0, 0.824 and 0.290, with alpha 1.
  Color highlight_color = Color::bytes(255, 210, 74);
  CaptionFont font = CaptionFont::Sans;
  CaptionEntrance entrance = CaptionEntrance::Appear;
  std::optional<Pair32> position01;  // placed by the person, x then y as fractions of the frame
  CaptionReveal reveal = CaptionReveal::LineByLine;
  CaptionGrowth growth = CaptionGrowth::LeftAnchored;
  bool sound_labels = false;
  bool narration = true;
  std::optional<SlideTheme> theme;
  CaptionHighlight highlight = CaptionHighlight::Color;
  std::uint32_t max_words = 0;  // 0: no limit
  bool uppercase = false;
  bool avoid_camera = true;

  // Compares members with ==, so a NaN in size makes a style unequal to its own copy; same accepts
  // equal bits there.
  bool operator==(const CaptionStyle&) const = default;
};
PV_STYLE(CaptionStyle);

}  // namespace palvoro
