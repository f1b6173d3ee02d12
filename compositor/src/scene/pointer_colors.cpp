#include "compositor/src/scene/pointer_colors.h"

#include <algorithm>
#include <cmath>

namespace palvoro {

namespace cursor {

namespace {
constexpr Color kBlack = Color::rgba(0, 0, 0);
constexpr Color kWhite = Color::rgba(1, 1, 1);
constexpr Color kViolet = Color::rgba(0.4f, 0.31f, 0.93f);
constexpr Color kPale = Color::rgba(0.965f, 0.965f, 0.965f);
constexpr Color kInk = Color::rgba(0.08f, 0.08f, 0.1f);
constexpr Color kLilac = Color::rgba(0.58f, 0.52f, 1);
constexpr Color kCharcoal = Color::rgba(0.118f, 0.118f, 0.118f);
constexpr Color kCream = Color::rgba(0.969f, 0.961f, 0.949f);
constexpr Color kCoral = Color::rgba(1, 0.541f, 0.361f);
constexpr Color kPeach = Color::rgba(1, 0.631f, 0.49f);
constexpr Color kBlush = Color::rgba(1, 0.878f, 0.816f);
}  // namespace

CursorColors theme_colors(const CursorSettings& settings) {
  if (settings.colors) return *settings.colors;
  switch (settings.theme) {
    case CursorTheme::Classic: return {kBlack, kWhite, kViolet, kPale};
    case CursorTheme::Light: return {kWhite, kInk, kViolet, kPale};
    case CursorTheme::Soft: return {kViolet, kWhite, kLilac, kPale};
    case CursorTheme::Glass: return {kWhite, kWhite, kWhite, kWhite};
    case CursorTheme::Laser: return {kCoral, kCream, kCoral, kCoral};
    case CursorTheme::Play: return {kCoral, kCharcoal, kPeach, kCoral};
    case CursorTheme::Sketch: return {kBlush, kCharcoal, kCoral, kCoral};
    case CursorTheme::Dot:
    case CursorTheme::Signature:
    case CursorTheme::Comet:
    case CursorTheme::Spotlight:
    case CursorTheme::Line:
    case CursorTheme::Print:
    case CursorTheme::Loupe:
    case CursorTheme::Pixel:
      return {kCharcoal, kCream, kCoral, kCoral};
  }
  return {kCharcoal, kCream, kCoral, kCoral};
}

double effective_intensity(const CursorAnimation& animation) {
  if (animation.calm || std::isnan(animation.intensity)) return 0;
  return std::clamp(animation.intensity, 0.0, 1.0);
}

}  // namespace cursor

}  // namespace palvoro
