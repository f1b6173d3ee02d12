// The title line of a collapsible group of settings, with its body below.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

struct SectionHeader {
  std::string title;
  std::optional<Id> id;  // salt of the state id; the title when absent
  bool* enabled = nullptr;  // shows a switch for the whole group
  std::function<void(Ui&)> trailing;
  float inset = 0;
  bool default_open = true;
  bool collapsible = true;
  bool divider = false;
  float full_width = 0;
  std::function<void(Ui&)> body;
};

struct SectionResult {
  Response header;
  bool body_shown = false;
};

inline constexpr float kSectionHeaderHeight = 38;

SectionResult section_header(SectionHeader section, Ui& ui);

}  // namespace palvoro::ui_kit
