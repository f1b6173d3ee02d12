// The tour: the ready page's card and the tour step's player page with its
// scrub bar, controls and chapter list. The page draws and collects the
// person's requests; the tour player (owned by the application core) plays
// the video and paints it into the rectangle the page returns.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/ui/onboarding/tour_types.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::onboarding::tour {

struct Chapter {
  std::string_view title;
  double start;  // seconds
};
extern const std::array<Chapter, 9> TOUR_CHAPTERS;

// The tour's length until the player knows a longer one.
inline constexpr double kAssumedLength = 139;

// The chapter playing at a time, with 10 ms of tolerance before a start.
int chapter_at(double seconds);
// m:ss of the whole seconds, 0:00 for negative times.
std::string clock_text(double seconds);
// 1 → 1.25 → 1.5 → 2 → 1; any other speed goes to 1.25.
float next_speed(float speed);
// "1×", "1.25×": whole speeds without decimals.
std::string speed_label(float speed);
// The length the page works with: the player's when known and over a second.
double page_duration(const std::optional<TourStatus>& status);

// A picture: straight-alpha RGBA rows, top first.
struct Picture {
  int width = 1;
  int height = 1;
  std::vector<std::uint8_t> rgba{0, 0, 0, 255};
};

ui_kit::Response card(ui_kit::Ui& ui, float width);
std::optional<ui_kit::Rect> page(ui_kit::Ui& ui, ui_kit::Rect rect, const std::optional<TourStatus>& status,
                                 std::vector<TourCommand>& commands);
void chapter_list(ui_kit::Ui& ui, int current, std::vector<TourCommand>& commands);
ui_kit::Response icon_button(ui_kit::Ui& ui, std::string_view glyph, std::string_view tooltip, ui_kit::Color color,
                             float x, float y);
// The poster over the rect, darkened by `dim` (0..1); `top_radius` rounds
// only the top corners.
void paint_picture(ui_kit::Ui& ui, ui_kit::Rect rect, float top_radius, float dim);
void overlay_message(ui_kit::Ui& ui, ui_kit::Rect rect, std::string_view glyph, std::string_view message,
                     std::optional<std::pair<std::string_view, TourCommand>> button,
                     std::vector<TourCommand>& commands);

}  // namespace palvoro::onboarding::tour
