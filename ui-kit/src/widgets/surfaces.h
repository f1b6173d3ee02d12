// Surfaces: the tab rail (a column of icon tabs with a gliding highlight),
// the card (a rounded, outlined panel around caller content) and the divided
// block (padded content closed by a hairline).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::ui_kit {

struct TabRailItem {
  std::string name;
  std::optional<std::string> caption;
  std::string_view icon;
  std::optional<Shortcut> shortcut;
  bool enabled = true;
  bool separator_before = false;
  bool dot = false;
  std::uint8_t value = 0;
};

struct TabRail {
  std::vector<TabRailItem> items;
  std::optional<float> item_height;
  std::uint8_t* selected = nullptr;
  float gap = 0;
  std::string name;  // what the list of tabs is called, for assistive technology
};

Response tab_rail_ui(TabRail rail, Ui& ui);

struct Card {
  std::optional<Color> fill;
  float padding = 12;
  bool clickable = false;
  bool selected = false;
};

Response card(const Card& c, Ui& ui, const std::function<void(Ui&)>& content);

}  // namespace palvoro::ui_kit
