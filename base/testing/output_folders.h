#pragma once
// For the tests and benchmarks that start the program: the environment that
// gives it folders of its own, and what it leaves in its output folder, read
// from outside: recording folders, project folders ("….palvoro") and whether
// a recording has begun a session. Header only, for every such binary.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace palvoro::output_folders {

// This process's environment with the per-user folders moved under `root`
// (data, home, runtime, XDG data and config), then `extra` ("NAME=value",
// replacing a variable of that name).
inline std::vector<std::string> program_environment(const std::filesystem::path& root,
                                                    const std::vector<std::string>& extra = {}) {
  std::vector<std::string> set{"APPDATA=" + (root / "data").string(),
                               "USERPROFILE=" + root.string(),
                               "HOME=" + root.string(),
                               "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
                               "XDG_DATA_HOME=" + (root / "share").string(),
                               "XDG_CONFIG_HOME=" + (root / "config").string()};
  set.insert(set.end(), extra.begin(), extra.end());
  std::vector<std::string> env;
  for (char** v = environ; *v; ++v) {
    const std::string e = *v;
    bool replaced = false;
    for (const std::string& s : set) replaced = replaced || e.rfind(s.substr(0, s.find('=') + 1), 0) == 0;
    if (!replaced) env.push_back(e);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

// A file's bytes; "" while it does not exist (yet).
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// What a program started with its folders under `root` said: the log files
// it left there, which hold every line it logged; its standard error (kept
// in `err`) only while it has left none yet. Read from one of the two, a
// line is counted once.
inline std::string program_log(const std::filesystem::path& root, const std::filesystem::path& err) {
  std::string out;
  bool any = false;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root, ec))
    if (e.path().filename() == "palvoro.log") {
      out += slurp(e.path());
      any = true;
    }
  return any ? out : slurp(err);
}

// The recording folders, or with `projects` the project folders, in `out`.
inline std::vector<std::filesystem::path> folders(const std::filesystem::path& out, bool projects) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(out, ec))
    if (e.is_directory() && (e.path().extension() == ".palvoro") == projects) found.push_back(e.path());
  return found;
}

// How many sessions the recording folder's metadata lists.
inline std::size_t session_count(const std::filesystem::path& recording) {
  const std::string text = slurp(recording / "metadata.json");
  std::size_t n = 0;
  for (std::size_t at = text.find("\"session-"); at != std::string::npos; at = text.find("\"session-", at + 1)) ++n;
  return n;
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
