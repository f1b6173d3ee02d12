#pragma once
// A saved look preset applied to closed projects from the home screen: the
// work itself (each project opened off screen, changed and saved), the job
// that runs it on a "home-projects" thread, the preset names the menus
// offer, and the confirmation sheet.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/src/home/home_screen.h"

namespace palvoro {
struct LoadedPreset;
}

namespace palvoro::home {

struct PresetResult {
  fs::path project;
  std::optional<std::string> error;  // none: changed and saved
};

// Applies the preset to each project in turn, each listed path once (by
// components), in input order. A project open elsewhere or without a
// project document is refused; one failure never stops the others.
// `progress` gets (position, count) after each project handled.
std::vector<PresetResult> apply_preset_to_projects(const LoadedPreset& preset, const std::vector<fs::path>& projects,
                                                   const std::function<void(std::uint64_t, std::uint64_t)>& progress);

// The job's toast for the results (the changed projects listed).
JobOutcome preset_outcome(const std::string& name, const std::vector<PresetResult>& results);

// The presets' names in the library's order; the folder is looked up again
// at most every 5 s.
std::vector<std::string> list_presets(HomeState& state, double now_s);

// Loads the named preset and starts the job; a preset that is gone gives
// the toast "There is no preset “<name>”" and starts nothing.
void start_apply_preset(HomeState& state, ui_kit::Host& host, const std::string& name,
                        std::vector<fs::path> projects);

// The confirmation sheet while an application is pending.
void preset_confirmation(HomeState& state, ui_kit::Ui& root);
std::string preset_sheet_title(const std::string& name, const std::vector<fs::path>& projects);

}  // namespace palvoro::home
