// A number edited inside a box the caller laid out and painted: shown with
// fixed decimals, scrubbed by dragging sideways, typed (small arithmetic
// allowed) after a click, stepped with the arrow keys; every change is
// snapped, rounded and clamped before it is written back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit::numeric {

struct NumericConfig {
  std::optional<double> step;  // counted from min; also the arrow increment
  double min = 0;
  double max = 1;
  unsigned decimals = 2;
  bool integer = false;
};

// A value written out with some decimals, kept while the value stays the
// same: a widget that shows one number in several places writes it once.
struct ValueText {
  const std::string& of(double value, unsigned decimals);

 private:
  std::optional<double> value_;
  unsigned decimals_ = 0;
  std::string text_;
};

struct NumericStyle {
  FontChoice font{FontFamily::Monospace, 12};
  ValueText* value_text = nullptr;  // shared with the caller; the field's own when absent
  std::optional<std::string> suffix;
  std::optional<std::string> label;  // shown before the number where it leaves the number its room
  // The accessibility name alone, not shown: for a box beside the row's
  // label, which would say the name twice.
  std::optional<std::string> access_label;
  Color value_color{247, 245, 242, 255};
  std::uint8_t align = 0;  // 0 left, 1 centred, 2 right
};

double snap_value(const NumericConfig& config, double candidate);
std::string format_value(double value, unsigned decimals);
// A typed number or small expression: (ok, value).
std::pair<bool, double> evaluate(std::string_view text);
std::pair<bool, double> parse_expr(std::string_view text, std::size_t& pos);
std::pair<bool, double> parse_atom(std::string_view text, std::size_t& pos);

Response numeric_field(Ui& ui, Rect rect, Id id, double& value, const NumericConfig& config, double speed,
                       const NumericStyle& style, const Palette& palette);

}  // namespace palvoro::ui_kit::numeric
