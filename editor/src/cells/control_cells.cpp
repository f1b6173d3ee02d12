/*
 * Draws the one control a setting row asks for and writes the result back through the accessors in
 * its spec. setting_control_cell opens a child area with cell_area and picks a branch by the type
 * held in the control's variant. Sliders and the colour button work on a local copy, so an
 * untouched one leaves the stored value exactly as it was. The functions after it turn aspects,
 * corners, click sounds and crops into what rows show.
 */
#include "editor/src/cells/control_cells.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "ui-kit/src/widgets/color_button.h"
#include "ui-kit/src/widgets/toggle.h"

namespace palvoro::cells {

namespace {

std::uint8_t channel(float v) {
  if (!(v > 0)) return 0;  // NaN too
  if (v >= 1) return 255;
  return std::uint8_t(std::lround(v * 255.0f));
}

}  // namespace

// With alpha 0.5, a is 128, so a red of 1 goes from 255 to 128 and a green of 0.5 from 128 to 64.
// from_swatch turns these back into 255 and 128, so a round trip loses only 8-bit rounding.
ui_kit::Color to_swatch(const std::array<float, 4>& rgba) {
  std::uint8_t r = channel(rgba[0]), g = channel(rgba[1]), b = channel(rgba[2]);
  const std::uint8_t a = channel(rgba[3]);
  if (a < 255) {
    const auto pre = [a](std::uint8_t c) { return std::uint8_t(std::lround(c * (a / 255.0))); };
    r = pre(r), g = pre(g), b = pre(b);
  }
  return {r, g, b, a};
}

std::array<float, 4> from_swatch(ui_kit::Color c) {
  float r = c.r, g = c.g, b = c.b;
  if (c.a == 0) {
    r = g = b = 0;
  } else if (c.a < 255) {
    // Alpha is 1 to 254 here, so the division is defined. The cap matters for a channel larger
    // than its alpha: 200 at alpha 100 would give 510.
    const auto un = [a = float(c.a)](float v) { return std::min(255.0f, std::floor(v * 255.0f / a + 0.5f)); };
    r = un(r), g = un(g), b = un(b);
  }
  return {r / 255.0f, g / 255.0f, b / 255.0f, c.a / 255.0f};
}

ui_kit::Ui cell_area(ui_kit::Ui& row, float width) {
  const ui_kit::Rect m = row.max_rect();
  const float x = row.cursor().x;
  // The right edge is the row's own or x + width, whichever is further: x 100, width 200 and a row
  // ending at 250 give 300.
  ui_kit::Ui cell = row.child({{x, m.min.y}, {std::max(m.max.x, x + std::max(width, 0.0f)), m.max.y}},
                              ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center);
  cell.set_spacing({8, cell.spacing().y});
  return cell;
}

bool setting_control_cell(const SettingSpec& spec, ui_kit::Ui& row, float width) {
  ui_kit::Ui cell = cell_area(row, width);
  bool changed = false;
  auto slider = [&](double shown, double min, double max, double reset, const std::string& unit,
                    std::optional<double> step, unsigned decimals) -> std::optional<double> {
    SliderSpec s;
    s.min = min;
    s.max = max;
    s.reset = reset;
    s.suffix = unit;
    s.step = step;
    s.decimals = decimals;
    s.width = std::max(width, 92.0f);
    s.label = spec.label;
    if (value_slider(cell, s, shown).changed) return shown;
    return std::nullopt;
  };
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, SettingControl::Float32Slider>) {
          float& v = k.value();
          const double sc = k.scale;
          // Value, limits and reset are scaled for display but step is not, so step counts in
          // displayed units. A scale of 100 shows 0.25 as 25, and moving to 30 stores 0.3. The
          // scale must not be 0, since the way back divides by it.
          if (auto n = slider(v * sc, k.min * sc, k.max * sc, k.reset * sc, k.unit, k.step, k.decimals.value_or(2))) {
            v = float(*n / sc);
            changed = true;
          }
        } else if constexpr (std::is_same_v<K, SettingControl::Float64Slider>) {
          double& v = k.value();
          if (auto n = slider(v * k.scale, k.min * k.scale, k.max * k.scale, k.reset * k.scale, k.unit, k.step,
                              k.decimals.value_or(2))) {
            v = *n / k.scale;
            changed = true;
          }
        } else if constexpr (std::is_same_v<K, SettingControl::IntSlider> ||
                             std::is_same_v<K, SettingControl::IntSliderInPlace>) {
          std::int32_t& v = k.value();
          if (auto n = slider(v, k.min, k.max, k.reset, k.unit, std::nullopt, 0)) {
            const auto next = std::int32_t(std::lround(*n));
            if (next != v) {
              v = next;
              changed = true;
            }
          }
        } else if constexpr (std::is_same_v<K, SettingControl::Toggle>) {
          changed = ui_kit::toggle(cell, ui_kit::Toggle{std::nullopt, spec.label, &k.value(), false}).changed;
        } else if constexpr (std::is_same_v<K, SettingControl::OptionalNumber>) {
          std::optional<double>& v = k.value();
          bool present = v.has_value();
          // Switching on stores the default and skips the slider for this frame; it is drawn from
          // the next call on, while a value is present.
          if (ui_kit::toggle(cell, ui_kit::Toggle{std::nullopt, spec.label, &present, false}).changed) {
            v = present ? std::optional<double>(k.default_value) : std::nullopt;
            changed = true;
          } else if (v) {
            if (auto n = slider(*v, k.min, k.max, k.default_value, k.unit, std::nullopt, 0)) {
              v = *n;
              changed = true;
            }
          }
        } else if constexpr (std::is_same_v<K, SettingControl::Choice>) {
          SegmentedControl c;
          for (std::size_t i = 0; i < k.labels.size() && i < 255; ++i)
            c = segmented::option_u8(std::move(c), std::uint8_t(i), k.labels[i]);
          const std::size_t current = k.get ? k.get() : 0;
          // Options carry the values 0 to 254, so a larger index is capped at 255, which no option
          // has, and nothing shows as selected.
          std::uint8_t value = std::uint8_t(std::min<std::size_t>(current, 255));
          if (segmented::show(cell, c, value, spec.label).changed && k.set) {
            k.set(value);
            changed = true;
          }
        } else if constexpr (std::is_same_v<K, SettingControl::Colour>) {
          std::array<float, 4>& v = k.value();
          // The swatch is an 8-bit copy, and writing it back only after an edit keeps the stored
          // floats from being rounded by mere display.
          ui_kit::Color swatch = to_swatch(v);
          ui_kit::ColorButton b;
          b.color = &swatch;
          b.alpha = k.alpha;
          b.wide = true;
          b.label = spec.label;
          if (ui_kit::color_button(b, cell).changed) {
            v = from_swatch(swatch);
            changed = true;
          }
        }
      },
      spec.control.kind);
  row.allocate({std::max(cell.used().width(), 0.0f), std::max(cell.used().height(), 0.0f)});
  return changed;
}

namespace {
// The index here is the choice number, so the order must match aspect_choice_labels, whose extra
// last entry is Custom.
constexpr double kAspectPresets[] = {1.0, 4.0 / 3.0, 16.0 / 9.0, 0.75, 0.5625, 0.8};
}

std::size_t aspect_choice(double aspect) {
  for (std::size_t i = 0; i < std::size(kAspectPresets); ++i)
    if (std::abs(aspect - kAspectPresets[i]) <= 0.005) return i;
  return std::size(kAspectPresets);
}

const std::vector<std::string>& aspect_choice_labels() {
  static const std::vector<std::string> labels{"1:1", "4:3", "16:9", "3:4", "9:16", "4:5", "Custom"};
  return labels;
}

double aspect_after_choice(double aspect, std::size_t choice) {
  if (choice < std::size(kAspectPresets)) return kAspectPresets[choice];
  // The choice is derived from the value, so Custom must move it off the preset: 1.0 becomes 1.1,
  // which aspect_choice reports as 6.
  if (aspect_choice(aspect) < std::size(kAspectPresets)) return std::min(aspect * 1.1, 4.0);
  return aspect;
}

std::optional<std::uint8_t> shown_corner(std::uint8_t corner, bool free_position) {
  if (free_position || corner > 3) return std::nullopt;
  return corner;
}

std::uint8_t click_sound_value(bool enabled, std::uint8_t sound) { return enabled ? sound : 255; }

std::string crop_text(const Rect01& crop) {
  const Rect01 c = crop.clamped();
  if (c.is_whole()) return "Whole recording";
  return fmt::format("{} % × {} %", std::lround(c.width * 100), std::lround(c.height * 100));
}


}  // namespace palvoro::cells
