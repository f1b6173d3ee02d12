/*
 * Builds option lists for segmented controls and shows them bound to an 8-bit value. Each option
 * builder takes the control by value, appends one option and returns it, so calls chain with
 * std::move. show finds the option holding the current value, draws the strip and writes a newly
 * chosen option's value back. The ready-made lists after it fix which number each choice stands
 * for.
 */
#include "editor/src/cells/segmented_options.h"

#include <array>
#include <span>
#include <vector>

#include "base/src/unicode.h"
#include "ui-kit/src/widgets/segmented.h"

namespace palvoro::segmented {

std::string icon_glyph(char32_t c) {
  std::string s;
  unicode::append_utf8(s, c);
  return s;
}

SegmentedControl option_u8(SegmentedControl c, std::uint8_t value, std::string_view label) {
  c.options.push_back({std::string(label), std::nullopt, std::nullopt, value});
  return c;
}

SegmentedControl option_with_icon(SegmentedControl c, std::uint8_t value, std::string_view icon,
                                  std::string_view label) {
  c.options.push_back({std::string(label), std::nullopt, std::string(icon), value});
  return c;
}

SegmentedControl icon_option(SegmentedControl c, std::uint8_t value, std::string_view icon, std::string_view tooltip) {
  c.options.push_back({std::nullopt, std::string(tooltip), std::string(icon), value});
  return c;
}

ui_kit::Response show(ui_kit::Ui& ui, const SegmentedControl& control, std::uint8_t& value,
                      std::string_view access_label) {
  (void)access_label;  // the kit names the strip by its options
  // The looks of a few options are kept on the stack.
  constexpr std::size_t kInline = 8;
  const std::size_t count = control.options.size();
  std::array<ui_kit::segmented::OptionLook, kInline> inline_looks;
  // Only a control with more than 8 options pays for a heap allocation; otherwise the vector stays
  // empty.
  std::vector<ui_kit::segmented::OptionLook> many_looks(count > kInline ? count : 0);
  ui_kit::segmented::OptionLook* looks = count > kInline ? many_looks.data() : inline_looks.data();
  std::optional<std::size_t> selected;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& o = control.options[i];
    looks[i] = ui_kit::segmented::look_of(o.label, o.tooltip, o.icon ? std::string_view(*o.icon) : std::string_view());
    // The first match wins where two options share a value; with no match, nothing is selected.
    if (!selected && o.value == value) selected = i;
  }
  auto [response, chosen] = ui_kit::segmented::draw(ui, std::span(looks, count), selected, control.fill, control.compact);
  // Values are compared, not indices, so choosing an option with the same value writes nothing.
  if (chosen && *chosen < control.options.size() && control.options[*chosen].value != value) {
    value = control.options[*chosen].value;
    response.changed = true;
  }
  return response;
}

// These values are the corner numbers that shown_corner lets through, 0 to 3.
SegmentedControl camera_corner() {
  SegmentedControl c;
  c = icon_option(std::move(c), 0, icon_glyph(0xE090), "Top left");
  c = icon_option(std::move(c), 1, icon_glyph(0xE092), "Top right");
  c = icon_option(std::move(c), 2, icon_glyph(0xE040), "Bottom left");
  return icon_option(std::move(c), 3, icon_glyph(0xE042), "Bottom right");
}

std::string_view click_sound_name(std::uint8_t sound) {
  static constexpr std::string_view kNames[] = {"Soft", "Crisp", "Trackpad", "Studio", "Glass", "Mechanical", "Whisper"};
  // A number outside the table, 255 included, reads as Soft, so callers must handle the off state
  // themselves.
  return sound < std::size(kNames) ? kNames[sound] : std::string_view("Soft");
}

// Sounds 3 to 6 are listed only while chosen: 5 gives Off, Soft, Crisp, Trackpad, Mechanical.
// Without the extra option a stored 5 would match nothing and no option would show as selected.
// The 255 of Off is what click_sound_value returns for disabled sounds.
SegmentedControl click_sound(std::optional<std::uint8_t> chosen) {
  SegmentedControl c = option_u8({}, 255, "Off");
  for (std::uint8_t s = 0; s < 3; ++s) c = option_u8(std::move(c), s, click_sound_name(s));
  if (chosen && *chosen >= 3 && *chosen <= 6) c = option_u8(std::move(c), *chosen, click_sound_name(*chosen));
  return c;
}

SegmentedControl keycap_look() { return option_u8(option_u8({}, 0, "Dark"), 1, "Light"); }

SegmentedControl keys_shown() { return option_u8(option_u8({}, 0, "Shortcuts"), 1, "All typing"); }

SegmentedControl narration_mode() {
  SegmentedControl c;
  c = option_with_icon(std::move(c), 0, icon_glyph(0xE802), "AI voice");
  return option_with_icon(std::move(c), 1, icon_glyph(0xE3A8), "AI presenter");
}

}  // namespace palvoro::segmented
