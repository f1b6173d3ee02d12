#pragma once
// Starting other programs, and what this one may run on.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform {

// Starts `program` with `args` as a process of its own and does not wait for
// it: it runs in a session of its own with its standard streams on the null
// device, and it is not this process's child, so nothing is left as a zombie
// when it ends. Fails with the system's error when the program could not be
// started (a missing or non-executable file included).
Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

// The processes of this user whose program is called `name` (its file's
// name or the name it gives itself, in any case), lowest first.
std::vector<std::uint32_t> processes_named(std::string_view name);

// The running program's file, links resolved; none when the system cannot say.
std::optional<std::filesystem::path> current_program();

// The data installed with the program: "share/palvoro" beside the folder of
// the program's folder ("/usr/bin/Palvoro" reads "/usr/share/palvoro"), so
// that an unpacked package runs from wherever it is; none when that folder
// is missing (a build tree).
std::optional<std::filesystem::path> program_data_dir();
std::filesystem::path program_data_dir_of(const std::filesystem::path& program);

// An internal program of ours (the recorder, the input grant's helper): off
// the PATH in "libexec/palvoro" beside the folder of the program's folder
// ("/usr/bin/Palvoro" finds "/usr/libexec/palvoro/palvoro-recorder"), or,
// where that does not exist, beside the program itself (a build tree). The
// path beside the program when neither exists, so that an error can name it.
std::filesystem::path helper_program(const std::filesystem::path& program, std::string_view name);

}  // namespace palvoro::platform
