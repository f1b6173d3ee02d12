#pragma once
// Segmented controls built option by option over a one-byte value, and the
// editor's controls made that way. Options keep the order they were added
// in, whatever their values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro {

struct SegmentedOption {
  std::optional<std::string> label;
  std::optional<std::string> tooltip;  // shown on hover
  std::optional<std::string> icon;     // one glyph of the kit's icon font, drawn before the label
  std::uint8_t value = 0;
  bool operator==(const SegmentedOption&) const = default;
};

struct SegmentedControl {
  std::vector<SegmentedOption> options;
  bool fill = false;
  bool compact = false;
};

namespace segmented {

SegmentedControl option_u8(SegmentedControl control, std::uint8_t value, std::string_view label);
SegmentedControl option_with_icon(SegmentedControl control, std::uint8_t value, std::string_view icon,
                                  std::string_view label);
// An icon-only option; its tooltip says what it means.
SegmentedControl icon_option(SegmentedControl control, std::uint8_t value, std::string_view icon,
                             std::string_view tooltip);

// Draws the control over `value`; `changed` is set in the frame another
// option was chosen, and only then is `value` written. `access_label` names
// the control (a row's label).
ui_kit::Response show(ui_kit::Ui& ui, const SegmentedControl& control, std::uint8_t& value,
                      std::string_view access_label = {});

// The editor's controls.
SegmentedControl camera_corner();
// "Off" (255), then the sounds offered; `chosen` adds a sound of 3 to 6 as
// a fifth option.
SegmentedControl click_sound(std::optional<std::uint8_t> chosen);
SegmentedControl keycap_look();
SegmentedControl keys_shown();
SegmentedControl narration_mode();

// The click sounds by value: 0 "Soft" … 6 "Whisper".
std::string_view click_sound_name(std::uint8_t sound);

// The glyph of an icon-font code point as UTF-8.
std::string icon_glyph(char32_t code_point);

}  // namespace segmented
}  // namespace palvoro
