// Feedback for work under way: a busy spinner and a progress bar; and the
// empty state a screen shows in place of content it does not have yet.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit::feedback {

// Status tones, shared with toasts; the values match the palette's tone numbers.
enum class Tone : std::uint8_t { Neutral, Accent, Success, Warning, Danger, Notice };

struct BusySpinner {
  std::optional<Color> color;
  float size = 16;
};

struct KitProgressBar {
  std::optional<std::string> label;
  std::optional<float> fraction;  // none: indeterminate
  std::optional<float> width;
  Tone tone = Tone::Accent;

  KitProgressBar&& with_label(std::string l) && { label = std::move(l); return std::move(*this); }
  KitProgressBar&& with_width(float w) && { width = w; return std::move(*this); }
};

KitProgressBar progress_bar(float fraction);
KitProgressBar progress_bar_indeterminate();

Response spinner_ui(Ui& ui, const BusySpinner& spinner);
Response spinner(Ui& ui, const BusySpinner& s);
Response progress_bar_ui(Ui& ui, const KitProgressBar& bar);
Response progress_bar_widget(Ui& ui, const KitProgressBar& bar);

}  // namespace palvoro::ui_kit::feedback

namespace palvoro::ui_kit::empty_state {

// A rounded icon tile, a title, an optional paragraph and a centred row of
// actions, at most `max_width` wide.
struct EmptyState {
  EmptyState(std::string glyph, std::string heading) : icon(std::move(glyph)), title(std::move(heading)) {}
  std::string icon;  // one glyph of the icon font
  std::string title;
  std::optional<std::string> body;
  float max_width = 340;
};

EmptyState body(EmptyState state, std::string text);
// Draws the block in the current layout, centred; `actions` draws the
// buttons into the row (nothing for none).
void show(Ui& ui, EmptyState state, const std::function<void(Ui&)>& actions = {});

}  // namespace palvoro::ui_kit::empty_state
