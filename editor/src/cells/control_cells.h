#pragma once
// The control cells of setting rows: the row lays out its label and hands
// the rest of its width to a cell, which draws exactly one control bound to
// one value, named for assistive technology by the row's label. Cells keep
// nothing between frames. A value that is not finite or lies outside the
// control's range is shown clamped and is written only when the person
// moves the control.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "compositor/src/style/output.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/cells/value_slider.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

// A data-described row's control; its accessors reach the edited value.
struct SettingControl {
  struct Float32Slider {
    std::function<float&()> value;
    float scale = 1;
    float min = 0, max = 1, reset = 0;
    std::string unit;
    std::optional<double> step;
    std::optional<unsigned> decimals;
  };
  struct Float64Slider {
    std::function<double&()> value;
    double scale = 1;
    double min = 0, max = 1, reset = 0;
    std::string unit;
    std::optional<double> step;
    std::optional<unsigned> decimals;
  };
  struct IntSlider {
    std::function<std::int32_t&()> value;
    std::int32_t min = 0, max = 1, reset = 0;
    std::string unit;
  };
  struct IntSliderInPlace {
    std::function<std::int32_t&()> value;
    std::int32_t min = 0, max = 1, reset = 0;
    std::string unit;
  };
  struct Toggle {
    std::function<bool&()> value;
  };
  struct OptionalNumber {
    std::function<std::optional<double>&()> value;
    double default_value = 0;
    double min = 0, max = 1;
    std::string unit;
  };
  struct Choice {
    std::function<std::size_t()> get;
    std::vector<std::string> labels;
    std::function<void(std::size_t)> set;
  };
  struct Colour {
    std::function<std::array<float, 4>&()> value;  // straight red, green, blue, alpha in 0..1
    bool alpha = true;
  };
  std::variant<Float32Slider, Float64Slider, IntSlider, IntSliderInPlace, Toggle, OptionalNumber, Choice, Colour> kind;
};

struct SettingSpec {
  std::string label;
  std::optional<std::string> hint;
  SettingControl control;
};

namespace cells {

// The colour cell's conversions: unit floats to 8-bit premultiplied (each
// channel clamped, rounded; colour channels × alpha when alpha < 255) and
// back (un-premultiplied when 0 < alpha < 255; at alpha 0 every channel
// is 0).
ui_kit::Color to_swatch(const std::array<float, 4>& rgba);
std::array<float, 4> from_swatch(ui_kit::Color c);

// The cell protocol's frame: the cell at least `width` wide, 8 points
// between its items.
ui_kit::Ui cell_area(ui_kit::Ui& row, float width);

// The data-described cell; true when the value changed.
bool setting_control_cell(const SettingSpec& spec, ui_kit::Ui& row, float width);

// ---- The camera placement's aspect and corner.
// The shown choice of an aspect (width / height): the first preset within
// 0.005, else 6 ("Custom"). Presets: 1:1, 4:3, 16:9, 3:4, 9:16, 4:5.
std::size_t aspect_choice(double aspect);
const std::vector<std::string>& aspect_choice_labels();
// The value after choosing `choice`: a preset's value; for "Custom" a
// preset value × 1.1 (at most 4), a custom one unchanged.
double aspect_after_choice(double aspect, std::size_t choice);
// The corner shown selected: none while the camera has a free position.
std::optional<std::uint8_t> shown_corner(std::uint8_t corner, bool free_position);

// ---- Rows of the inspector's sections.
// The click-sound control's value: the sound while click sounds are on, 255
// while they are off; and back.
std::uint8_t click_sound_value(bool enabled, std::uint8_t sound);
// "Whole recording", or "W % × H %" of the crop clamped to the recording.
std::string crop_text(const Rect01& crop);

}  // namespace cells
}  // namespace palvoro
