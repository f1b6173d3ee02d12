// A keyboard shortcut drawn as a row of small keys, one rounded cap per key
// name, each with a darker bottom edge.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::ui_kit {

struct Keycaps {
  std::vector<std::string> keys;
  bool small = false;

  // The shortcut's key names at the normal size.
  static Keycaps from_shortcut(const Shortcut& shortcut) { return Keycaps{shortcut_keys(shortcut), false}; }
};

struct KeycapMetrics {
  float height;
  float font_size;
  float gap;
};
inline KeycapMetrics keycap_metrics(bool small) { return small ? KeycapMetrics{18, 11, 3} : KeycapMetrics{20, 12, 4}; }

// The row's width: each cap as wide as its name needs.
float keycaps_width(const Ui& ui, const Keycaps& caps);
// Allocates the row (hover only) and paints it.
Response keycaps_ui(Ui& ui, const Keycaps& caps);
// The row centred both ways in a rectangle the caller placed.
Response keycaps_in_rect(Ui& ui, Rect rect, const Keycaps& caps);
// A tooltip's body naming a shortcut: the text, then the shortcut's small caps
// on the same 18-point line.
void tooltip_shortcut_row(Ui& ui, const std::string& text, Color color, const std::optional<Keycaps>& shortcut);

}  // namespace palvoro::ui_kit
