// The segmented control: one value out of a few options, side by side in a
// rounded track, the current one on a raised thumb that slides when the
// choice changes.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

namespace segmented {

// What the drawing needs to know of one option, whatever its value type.
// The texts are the caller's and live through the call.
struct OptionLook {
  std::optional<std::string_view> label;
  std::optional<std::string_view> tooltip;
  std::string_view icon;  // one icon glyph, empty for none
};

// The look of an option whose texts are kept as optional strings.
inline OptionLook look_of(const std::optional<std::string>& label, const std::optional<std::string>& tooltip,
                          std::string_view icon) {
  return {label ? std::optional<std::string_view>(*label) : std::nullopt,
          tooltip ? std::optional<std::string_view>(*tooltip) : std::nullopt, icon};
}

// Lays out, handles input and paints; `selected` is the option matching the
// bound value (none when no option matches). Returns the control's response
// and the option the person chose this frame, if it differs from `selected`.
// `name` names the set of segments for assistive technology (a row's label
// names it otherwise).
std::pair<Response, std::optional<std::size_t>> draw(Ui& ui, std::span<const OptionLook> options,
                                                     std::optional<std::size_t> selected, bool fill, bool compact,
                                                     std::string_view name = {});

// Sizes: control height and label size by `compact`.
inline float height(bool compact) { return compact ? 24.0f : 28.0f; }
inline float label_size(bool compact) { return compact ? 12.0f : 13.0f; }

}  // namespace segmented

template <class T>
class Segmented {
 public:
  explicit Segmented(T& value) : value_(&value) {}

  Segmented option(T v, std::string label) && {
    options_.push_back({std::move(v), std::move(label), std::nullopt, std::string_view()});
    return std::move(*this);
  }
  Segmented option_with_icon(T v, std::string_view icon, std::string label) && {
    options_.push_back({std::move(v), std::move(label), std::nullopt, icon});
    return std::move(*this);
  }
  Segmented fill(bool on = true) && {
    fill_ = on;
    return std::move(*this);
  }
  Segmented compact(bool on = true) && {
    compact_ = on;
    return std::move(*this);
  }
  // What the set of segments is called, where no row's label says it.
  Segmented named(std::string name) && {
    name_ = std::move(name);
    return std::move(*this);
  }

  Response ui(Ui& ui) && {
    // A control has a few options: their looks live on the stack unless
    // there are many.
    constexpr std::size_t kInline = 8;
    std::array<segmented::OptionLook, kInline> inline_looks;
    std::vector<segmented::OptionLook> many_looks(options_.size() > kInline ? options_.size() : 0);
    segmented::OptionLook* looks = options_.size() > kInline ? many_looks.data() : inline_looks.data();
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < options_.size(); ++i) {
      const Option& o = options_[i];
      looks[i] = segmented::look_of(o.label, o.tooltip, o.icon);
      if (!selected && o.value == *value_) selected = i;
    }
    auto [response, chosen] = segmented::draw(ui, std::span(looks, options_.size()), selected, fill_, compact_, name_);
    if (chosen && *chosen < options_.size()) {
      *value_ = options_[*chosen].value;
      response.changed = true;
    }
    return response;
  }

 private:
  struct Option {
    T value;
    std::optional<std::string> label;
    std::optional<std::string> tooltip;
    std::string_view icon;
  };
  T* value_;
  std::vector<Option> options_;
  bool fill_ = false;
  bool compact_ = false;
  std::string name_;
};

}  // namespace palvoro::ui_kit
