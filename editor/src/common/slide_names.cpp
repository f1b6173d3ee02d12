/*
 * Turns enum values into display names by using the value as an index into a constant table. Each
 * table has to follow the order of its enum's values. The index is capped at the last entry, so a
 * new value needs both a new name and a higher cap; the views returned point at string literals
 * and stay valid throughout.
 */
#include "editor/src/common/slide_names.h"

#include <algorithm>

namespace palvoro::slide_names {

namespace {
constexpr std::string_view kThemeNames[6] = {"Paper", "Stage", "Vovozez", "Minimal", "Midnight", "Bold"};
}  // namespace

std::string_view kind_long_name(SlideTemplate kind) {
  static constexpr std::string_view k[] = {"Title",    "Points",         "Big number", "Image", "Text and image",
                                           "End card", "Before / After", "Page",       "Blank"};
  // The cap is the last index of nine names: a value of 12 is read as 8 and gives "Blank".
  return k[std::min<std::size_t>(std::size_t(kind), 8)];
}

std::string_view kind_short_name(SlideTemplate kind) {
  static constexpr std::string_view k[] = {"Title", "Points",         "Number", "Image", "Split",
                                           "End",   "Before / After", "Page",   "Blank"};
  return k[std::min<std::size_t>(std::size_t(kind), 8)];
}

std::string_view part_name(SlidePart part) {
  static constexpr std::string_view k[] = {"Logo", "Headline", "Line under it", "Accent bar", "Picture", "Points"};
  // Six names here, so a value above 5 gives "Points".
  return k[std::min<std::size_t>(std::size_t(part), 5)];
}

std::string_view theme_name(SlideTheme t) { return kThemeNames[std::min<std::size_t>(std::size_t(t), 5)]; }

}  // namespace palvoro::slide_names
