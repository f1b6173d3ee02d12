#pragma once
// The names slides, their themes and parts go by on cards, menus and the
// stage.

#include <string_view>

#include "project/src/slides/slide.h"

namespace palvoro::slide_names {

std::string_view kind_long_name(SlideTemplate kind);
std::string_view kind_short_name(SlideTemplate kind);
// A slide theme's shown name.
std::string_view theme_name(SlideTheme theme);
// The movable template parts' names in the order they are listed.
std::string_view part_name(SlidePart part);

}  // namespace palvoro::slide_names
