#pragma once
// What the program leaves in its output folder, read from outside the way
// the tests and benchmarks that start the program judge it: recording
// folders, project folders ("….palvoro") and whether a recording has begun
// a session. Header only, for every binary that starts the program.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace palvoro::output_folders {

// A file's bytes; "" while it does not exist (yet).
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The recording folders, or with `projects` the project folders, in `out`.
inline std::vector<std::filesystem::path> folders(const std::filesystem::path& out, bool projects) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(out, ec))
    if (e.is_directory() && (e.path().extension() == ".palvoro") == projects) found.push_back(e.path());
  return found;
}

// Whether the recording folder's metadata lists a session.
inline bool lists_session(const std::filesystem::path& recording) {
  return slurp(recording / "metadata.json").find("\"session-") != std::string::npos;
}

// Whether some recording in `out` lists a session.
inline bool some_recording_has_session(const std::filesystem::path& out) {
  for (const auto& f : folders(out, false))
    if (lists_session(f)) return true;
  return false;
}

}  // namespace palvoro::output_folders
