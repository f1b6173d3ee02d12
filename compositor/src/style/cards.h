#pragma once
// The video's style for callout cards: the look, colour, line and motion of
// callouts that choose none of their own, and the appearance all cards share.

#include <optional>

#include "compositor/src/style/color.h"
#include "project/src/callouts.h"
#include "project/src/slides/slide.h"

namespace palvoro {

// Font weights 400, 500, 600 and 800.
enum class CalloutWeight { Regular, Medium, Semibold, Bold };
PV_STYLE_ENUM(CalloutWeight);

enum class CardTheme { Auto, Light, Dark };
PV_STYLE_ENUM(CardTheme);

struct CardStyle {
  CalloutLook look = CalloutLook::Label;
  CalloutColor color;  // auto: picked by the look and the video's theme
  std::optional<CalloutLine> line;  // none: left to the look and `pointer`
  CardTheme theme = CardTheme::Auto;
  std::optional<SlideTheme> palette;  // the theme callouts and slides share; none: chosen by `theme`
  double size = 1.0;     // used within 0.5..2
  double dim = 0.55;     // how strongly the spotlight look darkens the frame
  bool suggest = true;
  CalloutWeight weight = CalloutWeight::Semibold;
  double padding = 1.0;  // used within 0.6..1.8
  double corners = 1.0;  // used within 0..1
  double shadow = 1.0;   // used within 0..1.6
  bool pointer = true;   // a short nub line toward the click for label, steps and tooltip
  LineEnd line_end = LineEnd::Dot;
  CalloutMotion motion = CalloutMotion::Pop;
  double motion_speed = 1.0;  // used within 0.5..2

  bool operator==(const CardStyle&) const = default;
};
PV_STYLE(CardStyle);

}  // namespace palvoro
