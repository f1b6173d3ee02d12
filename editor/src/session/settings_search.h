#pragma once
// Finding an inspector setting by name: every setting row is also an entry
// of the command palette ("setting:" and its row number), found by title or
// by everyday words; choosing one opens its section and area and makes the
// row flash.

#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "ui-kit/src/widgets/command_palette.h"

namespace palvoro {

struct InspectorSection {
  std::uint8_t index = 0;
  std::string_view name;
  char32_t icon = 0;
  std::string_view description;

  // The section of an index; beyond the last, the last ("Callouts").
  static const InspectorSection& get(std::size_t index);
  static constexpr std::size_t kCount = 9;
};

struct SettingEntry {
  std::string_view title;
  std::string_view label;  // the row's text in the inspector
  std::uint8_t section = 0;
  std::uint8_t place = 0;  // 0 the page, 1 "More settings", 2 the caption style area
  std::vector<std::string_view> keywords;
};

namespace settings_search {
std::span<const SettingEntry> table();
// The place text: the section's name, with " · More settings" or
// " · Caption style".
std::string place_text(const SettingEntry& entry);
void register_entries(ui_kit::command_palette::CommandPalette& palette);
// The table row a palette id names ("setting:12"), if any.
std::optional<std::size_t> row_of(std::string_view palette_id);
}  // namespace settings_search

}  // namespace palvoro
