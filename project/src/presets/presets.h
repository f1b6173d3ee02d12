#pragma once
// Style presets: saved looks, each a folder "<name>.palvoropreset" in the
// presets folder holding "preset.json" and the files the look refers to in
// "assets", plus "library.json" (the default and last used preset) beside
// them. Every call reads what it needs from disk; nothing is cached.
// Folders appear whole: they are built under a temporary sibling and swapped
// into place.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "base/src/function_ref.h"
#include "base/src/json/json.h"

namespace palvoro {

// "preset.json".
struct PresetFile {
  std::uint32_t version = 1;
  std::string app_version;
  std::string name;
  json::Value style;
  bool operator==(const PresetFile&) const = default;
};
PV_JSON(PresetFile);

// "library.json".
struct LibraryState {
  std::optional<std::string> default_;
  std::optional<std::string> last_used;
  bool use_last_look = false;
  bool operator==(const LibraryState&) const = default;
};
PV_JSON(LibraryState);

struct LoadedPreset {
  std::string name;
  std::filesystem::path folder;
  PresetFile file;
  bool operator==(const LoadedPreset&) const = default;
};

struct PresetSummary {
  std::string name;
  std::filesystem::path folder;
  bool is_default = false;
  bool is_last_used = false;
  bool operator==(const PresetSummary&) const = default;
};

namespace presets {

// "presets-location.json" in the data folder: a chosen presets folder.
struct Location {
  std::optional<std::filesystem::path> folder;
  bool operator==(const Location&) const = default;
};
PV_JSON(Location);

inline constexpr std::string_view kPresetExtension = "palvoropreset";
inline constexpr std::string_view kLastLookFolder = "last-look.hbrslook";
inline constexpr std::string_view kLastLookName = "Last project’s look";

// The folders. None when no home folder is known.
std::optional<std::filesystem::path> data_dir();
std::optional<std::filesystem::path> presets_folder();
std::optional<std::filesystem::path> standard_folder();
std::optional<std::filesystem::path> custom_folder();
// Stores a chosen (absolute) folder, creating it, or returns to the standard
// folder (none). Presets are not moved.
Status set_presets_folder(const std::optional<std::filesystem::path>& folder);

// Listing and lookup in one presets folder.
Result<std::vector<LoadedPreset>> entries(const std::filesystem::path& folder);
Result<std::vector<PresetSummary>> list(const std::filesystem::path& folder);
// By exact trimmed name, else by lower-cased name.
Result<std::optional<LoadedPreset>> find(const std::filesystem::path& folder, std::string_view name);
Result<LoadedPreset> load_named(const std::filesystem::path& folder, std::string_view name);
bool contains(const std::filesystem::path& folder, std::string_view name);
// Reads one preset folder (also outside the presets folder).
Result<LoadedPreset> read_preset(const std::filesystem::path& preset_folder);

// The library state; defaults when "library.json" is missing or unreadable.
LibraryState read_state(const std::filesystem::path& folder);
Status set_default(const std::filesystem::path& folder, const std::optional<std::string>& name);
Status mark_used(const std::filesystem::path& folder, std::string_view name);
bool use_last_look(const std::filesystem::path& folder);
Status set_use_last_look(const std::filesystem::path& folder, bool on);
Result<LoadedPreset> rename(const std::filesystem::path& folder, std::string_view old_name, std::string_view new_name);
Status delete_preset(const std::filesystem::path& folder, std::string_view name);
std::optional<LoadedPreset> last_look(const std::filesystem::path& folder);
// The look a new project starts from: the last look when asked for and
// readable, else the default preset.
std::optional<LoadedPreset> initial_look(const std::filesystem::path& folder);
// Changes whenever "library.json" or a preset's "preset.json" changes, or a
// preset folder comes or goes. Reads metadata only.
std::uint64_t folder_stamp(const std::filesystem::path& folder);
// A free folder path for a new preset of this name.
std::filesystem::path new_folder_for(const std::filesystem::path& folder, std::string_view name);
// Moves "default" and "lastUsed" from one name to another.
Status rename_references(const std::filesystem::path& folder, std::string_view old_name, std::string_view new_name);

bool is_preset_extension(std::string_view extension);
bool is_preset_name(std::string_view file_name);
// Text made safe as a file name: forbidden characters as "-", no leading
// full stops, "Untitled" when nothing is left, at most 200 bytes.
std::string safe_file_name(std::string_view text);
// The name in the folder, numbered " 2", " 3" ... before the extension when taken.
std::filesystem::path unique_path(const std::filesystem::path& folder, std::string_view file_name);

// Packages.
Result<LoadedPreset> write_preset(const std::filesystem::path& destination, std::string_view name,
                                  const json::Value& style, const std::optional<std::filesystem::path>& base_folder);
Result<LoadedPreset> save(const std::filesystem::path& folder, std::string_view name, const json::Value& style,
                          const std::optional<std::filesystem::path>& base_folder);
Result<LoadedPreset> save_last_look(const std::filesystem::path& folder, const json::Value& style,
                                    const std::optional<std::filesystem::path>& base_folder);
Result<LoadedPreset> import(const std::filesystem::path& folder, const std::filesystem::path& source);
// Writes a copy of the preset at (or, for a plain folder, into) `destination`.
Result<std::filesystem::path> export_preset(const std::filesystem::path& folder, std::string_view name,
                                            const std::filesystem::path& destination);
// The preset's look for a project: asset references made absolute paths
// inside the preset (others emptied), crops and branding carried over.
json::Value applied_style(const LoadedPreset& preset, const std::optional<json::Value>& project_style);
// The same with the assets copied into `destination` (the project's assets
// folder) and the project's motion kept when the preset has none.
Result<json::Value> applied_style_copying(const LoadedPreset& preset, const std::optional<json::Value>& project_style,
                                          const std::filesystem::path& destination);

// Building blocks.
void strip_crops(json::Value& style);
// Calls `action` on each file reference (a string under a key "path",
// "file" or ending in "Path" or "File"), members in key order.
Status visit_file_refs(json::Value& style, FunctionRef<Status(std::string& ref)> action);
void carry_over(json::Value& style, const std::optional<json::Value>& project_style);
Status copy_preset_folder(const std::filesystem::path& source, const std::filesystem::path& destination);
Status copy_tree(const std::filesystem::path& source, const std::filesystem::path& destination);
Status copy_file(const std::filesystem::path& source, const std::filesystem::path& destination);
std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& base, const std::filesystem::path& relative);

}  // namespace presets
}  // namespace palvoro
