#pragma once
// The prompter's settings steps (text size, speed, voice pace), its resize
// floor and where its panel goes, docked under the camera or floating.
// Frames are desktop points, y up.

#include <cstdint>
#include <optional>
#include <span>

#include "app/src/capture/geometry.h"

namespace palvoro::prompter {

using capture::Point;
using capture::Rect;
using settings::PrompterSettings;

inline constexpr double kMinFont = 14;
inline constexpr double kMaxFont = 56;
inline constexpr double kMinWidth = 340;
inline constexpr double kMinHeight = 180;

double size_in_use(const PrompterSettings& s);
// Line height for a text size: size x (ascent - descent + line gap) x 1.18,
// where `em_line` is (ascent - descent + line gap) of the sans Medium face per
// point of size.
inline double line_height(double size, double em_line) { return size * em_line * 1.18; }
// The notes font's line height per point of size (ascent, descent and gap).
double em_line();

double slower_speed(double speed);
double faster_speed(double speed);
double slower_wpm(double wpm);
double faster_wpm(double wpm);

enum class CommandEffect : std::uint8_t { none, hide, back_to_top, settings_changed };
// Applies the panel button `id` to the settings.
CommandEffect apply_command(PrompterSettings& s, int id);

// The frame while the lower-right corner is dragged: top and left edges stay,
// never smaller than 340 x 180.
Rect resized_frame(const Rect& start, Point press, Point pointer);

// A display as the prompter's placement needs it.
struct DisplayArea {
  Rect frame;
  Rect work;
  bool built_in = false;
};

// The built-in panel, else the first display; none for an empty list.
std::optional<DisplayArea> notes_display(std::span<const DisplayArea> displays);

// The panel's frame for the settings: docked under the camera of the notes
// display, or the stored floating frame when it lies in a work area, else a
// 440 x 300 frame near the top of `pointer_display`'s work area.
Rect panel_rect(const PrompterSettings& s, std::span<const DisplayArea> displays, const DisplayArea& pointer_display,
                double em_line);

}  // namespace palvoro::prompter
