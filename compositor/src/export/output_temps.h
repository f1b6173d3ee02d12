#pragma once
// What exports leave beside their outputs while they write: the hidden
// siblings of the media layer and of atomic writes ("." + name + ".tmp-" +
// process id + "-" + counter) and the staged outputs of a run of exports
// ("." + stem + ".partial-" + process id + "-" + counter + "." + extension).
// An export that is killed leaves them behind, hidden; the next export into
// the same folder clears those whose writer is gone, and the program's start
// does the same for the videos folder.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace palvoro::exporting {

// The process id a staged output's name carries; none for any other name.
std::optional<int> partial_owner(std::string_view file_name);

// Removes from `folder` (not below it) the export temporaries whose writer
// no longer runs; a person's files, whatever their names, and the
// temporaries of exports still running stay. Best effort. Returns how many
// entries went.
std::size_t sweep_output_folder(const std::filesystem::path& folder);

}  // namespace palvoro::exporting
