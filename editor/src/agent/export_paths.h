#pragma once
// Where an agent's export goes: the `path` argument (absolute, "~/" from
// the home folder, a folder or a file, its extension fixed) or the folder
// beside the project; the write check on the destination folder; free file
// and pack folder names; and the small texts the export replies share.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"
#include "compositor/src/export/export_settings.h"

namespace palvoro {
struct EditorState;
}

namespace palvoro::agents {

// A..Z lowered, every other byte kept.
std::string lower_ascii(std::string s);
// The path an agent wrote: "~/" expanded; a path still relative is refused.
std::variant<std::filesystem::path, Reply> export_path(std::string_view text);
// None of the files an export to `path` with `codec` writes is there.
bool outputs_are_free(const std::filesystem::path& path, exporting::VideoCodec codec);
// "{stem}.{ext}", else "{stem} 2.{ext}", "{stem} 3.{ext}" … in `folder`.
std::filesystem::path free_output_name(const std::filesystem::path& folder, std::string_view stem,
                                       std::string_view ext, exporting::VideoCodec codec);
// "{name} - Launch pack", else the same with " 2", " 3" … in `folder`.
std::filesystem::path free_pack_folder(const std::filesystem::path& folder, std::string_view name);
// A size in decimal KB (at least 1), MB or GB.
std::string size_text(std::uint64_t bytes);
// The refusal when the person has not given the key of an AI service.
Reply needs_key(std::string_view service);
// The last component of a path, else the whole path.
std::string file_name_text(const std::filesystem::path& path);

// The folder beside the project: the one holding the project folder, else
// the one holding the recording, else the empty path.
std::filesystem::path default_export_folder(const EditorState& state);
// Creates the folder and checks that a file can be written in it.
std::optional<Reply> ensure_writable_folder(const std::filesystem::path& folder);
// The folder_blocked refusal for a folder and what the system said.
Reply folder_error(const std::filesystem::path& folder, std::error_code error);
// The one file an export of one file writes, by the `path` and `replace`
// arguments; `notes` gains the sentence when another name had to be taken.
std::variant<std::filesystem::path, Reply> resolve_output_path(const EditorState& state, const json::Value& args,
                                                               std::string_view base_name, std::string_view ext,
                                                               exporting::VideoCodec codec,
                                                               std::vector<std::string>& notes);

}  // namespace palvoro::agents
