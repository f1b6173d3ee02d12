// Keeping the record's lists right when something happens outside the
// settings screen: a project folder moved, an area saved from the picker.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/src/settings/settings.h"

namespace palvoro::settings {

namespace {

constexpr std::size_t kAreaPresetLimit = 24;

// Component by component, so that repeated and trailing separators make no
// difference; letters compare exactly.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto next = [](std::filesystem::path::const_iterator it, std::filesystem::path::const_iterator end) {
    while (it != end && it->empty()) ++it;
    return it;
  };
  auto ia = next(a.begin(), a.end()), ib = next(b.begin(), b.end());
  while (ia != a.end() && ib != b.end()) {
    if (ia->native() != ib->native()) return false;
    ia = next(++ia, a.end());
    ib = next(++ib, b.end());
  }
  return ia == a.end() && ib == b.end();
}

bool same_display(std::optional<std::uint32_t> a, std::optional<std::uint32_t> b) { return a == b; }

// A side rounded half away from zero, without a fractional part.
std::string side_text(double v) { return fmt::format("{:.0f}", std::round(v)); }

}  // namespace

void push_recent(std::vector<std::filesystem::path>& recent, const std::filesystem::path& path) {
  std::erase_if(recent, [&](const std::filesystem::path& p) { return same_path(p, path); });
  recent.insert(recent.begin(), path);
  if (recent.size() > kRecentLimit) recent.resize(kRecentLimit);
}

void Settings::rename_path(const std::filesystem::path& old_path, const std::filesystem::path& new_path) {
  for (auto& project : agent_projects) {
    if (same_path(project.path, old_path)) project.path = new_path;
  }
  auto it = std::find_if(recent.begin(), recent.end(), [&](const auto& p) { return same_path(p, old_path); });
  if (it == recent.end()) {
    push_recent(recent, new_path);
    return;
  }
  *it = new_path;
  // Of the entries now equal to the new path only the first in the list stays.
  bool first = true;
  std::erase_if(recent, [&](const std::filesystem::path& p) {
    if (!same_path(p, new_path)) return false;
    if (first) {
      first = false;
      return false;
    }
    return true;
  });
}

std::string Settings::remember_area(const Rect& rect, std::optional<std::uint32_t> display) {
  for (const auto& preset : area_presets) {
    const Rect& r = preset.rect;
    if (r.x == rect.x && r.y == rect.y && r.width == rect.width && r.height == rect.height &&
        same_display(preset.display_id, display)) {
      return preset.name;
    }
  }
  const std::string base = side_text(rect.width) + " \u00d7 " + side_text(rect.height);
  auto taken = [&](const std::string& name) {
    return std::any_of(area_presets.begin(), area_presets.end(), [&](const AreaPreset& p) { return p.name == name; });
  };
  std::string name = base;
  for (std::size_t n = 2; taken(name); ++n) name = fmt::format("{} ({})", base, n);

  const bool full = area_presets.size() >= kAreaPresetLimit;
  AreaPreset preset;
  preset.name = name;
  preset.rect = rect;
  preset.display_id = display;
  area_presets.push_back(std::move(preset));
  if (full) area_presets.erase(area_presets.begin());
  return name;
}

}  // namespace palvoro::settings
