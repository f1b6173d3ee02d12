#include "compositor/src/style/gallery.h"

#include <cstddef>

namespace palvoro::cursor_gallery {

const std::array<CursorTheme, 15>& all() {
  using T = CursorTheme;
  static constexpr std::array<CursorTheme, 15> kAll = {
      T::Signature, T::Classic, T::Line, T::Print, T::Dot,   T::Spotlight, T::Loupe, T::Laser,
      T::Play,      T::Comet,   T::Sketch, T::Pixel, T::Light, T::Soft,      T::Glass,
  };
  return kAll;
}

std::string_view display_name(CursorTheme style) {
  static constexpr std::string_view kNames[] = {"Classic", "Light", "Soft",  "Halo",  "Signature",
                                                "Glass",   "Comet", "Spotlight", "Line", "Print",
                                                "Loupe",   "Laser", "Play",  "Sketch", "Pixel"};
  const auto i = static_cast<std::size_t>(style);
  return i < std::size(kNames) ? kNames[i] : std::string_view("Classic");
}

bool is_retired(CursorTheme style) {
  return style == CursorTheme::Light || style == CursorTheme::Soft || style == CursorTheme::Glass;
}

}  // namespace palvoro::cursor_gallery
