#pragma once
// Where an agent's new part goes: the `part` value of add_video read against
// the open project's timeline, as a placement and the words the reply uses
// for it ("after Part 2", "in place of clip 4", "at the end").

#include <filesystem>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "editor/src/state/editor_state.h"
#include "project/src/takes.h"

namespace palvoro::parts {

// "next", "end", true, or one of {"after_part"|"replace_part"|"after_clip"|
// "replace_clip": n}, the first of those keys holding a non-negative integer;
// the placement and its description, or the text that says why not.
std::variant<std::pair<PartPlacement, std::string>, std::string> resolve_part_placement(const EditorState& s,
                                                                                        const json::Value& part);
// Where a placement puts the part, in the words of the reply, against the
// current slice list.
std::string describe_placement(const EditorState& s, const PartPlacement& placement);
// "the slide" for a slide run, the take's part label for a take's run, else
// "the part".
std::string run_label(const EditorState& s, const SliceRun& run);
// The name a video's part takes from its file: the file name without its
// extension (bytes that are not UTF-8 shown as U+FFFD), or "".
std::string file_part_name(const std::filesystem::path& file);

}  // namespace palvoro::parts
