// Destination paths of agent exports.

#include "editor/src/agent/export_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "base/src/unicode.h"
#include "compositor/src/export/export_plan.h"
#include "editor/src/agent/jobs.h"
#include "editor/src/agent/replies.h"
#include "editor/src/sheets/output_commit.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::agents {

namespace fs = std::filesystem;

namespace {

bool exists_at(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::variant<fs::path, Reply> export_path(std::string_view text) {
  fs::path p;
  if (text.size() >= 2 && text.substr(0, 2) == "~/") {
    const auto home = home_dir();
    p = home ? *home / fs::path(std::string(text.substr(2))) : fs::path(std::string(text.substr(2)));
  } else {
    p = fs::path(std::string(text));
  }
  if (p.is_absolute()) return p;
  return bad_arguments(
      fmt::format("path must be absolute (got {}); leave it out to export next to the project.", quote_literal(text)));
}

bool outputs_are_free(const fs::path& path, exporting::VideoCodec codec) {
  for (const auto& [c, p] : exporting::plan_outputs(path, codec)) {
    if (exists_at(p)) return false;
  }
  return true;
}

fs::path free_output_name(const fs::path& folder, std::string_view stem, std::string_view ext,
                          exporting::VideoCodec codec) {
  return export_files::unique_output_path(folder, stem, ext, codec);
}

fs::path free_pack_folder(const fs::path& folder, std::string_view name) {
  for (unsigned n = 1;; ++n) {
    const fs::path candidate =
        folder / (n == 1 ? fmt::format("{} - Launch pack", name) : fmt::format("{} - Launch pack {}", name, n));
    if (!exists_at(candidate)) return candidate;
  }
}

std::string size_text(std::uint64_t bytes) {
  const double b = double(bytes);
  if (bytes >= 1'000'000'000) return fmt::format("{:.2f} GB", b / 1e9);
  if (bytes < 1'000'000) return fmt::format("{:.0f} KB", std::max(1.0, std::round(b / 1000)));
  return fmt::format("{:.1f} MB", b / 1e6);
}

Reply needs_key(std::string_view service) {
  return tool_error_text("needs_key", fmt::format("Palvoro has no {} API key yet. The person adds it in Palvoro "
                                                  "(Settings \u203a AI voice); keys stay in Palvoro and agents never "
                                                  "see them.",
                                                  service));
}

std::string file_name_text(const fs::path& path) {
  const fs::path name = path.filename();
  return name.empty() ? path.string() : name.string();
}

fs::path default_export_folder(const EditorState& state) {
  if (state.folder && state.folder->has_parent_path() && !state.folder->parent_path().empty())
    return state.folder->parent_path();
  const fs::path& recording = state.project.recording;
  if (recording.has_parent_path() && !recording.parent_path().empty()) return recording.parent_path();
  return {};
}

Reply folder_error(const fs::path& folder, std::error_code error) {
  const bool denied = error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
  const std::string_view hint =
      denied ? "the folder's permissions don't let Palvoro write there. Leave path out to export next to the "
               "project, or pick a folder Palvoro may use"
             : "leave path out to export next to the project, or pick another folder";
  return tool_error_text("folder_blocked",
                         fmt::format("Can't write in {} ({}): {}.", folder.string(), error.message(), hint));
}

std::optional<Reply> ensure_writable_folder(const fs::path& folder) {
  std::error_code ec;
  const fs::path where = folder.empty() ? fs::path(".") : folder;
  fsutil::create_private_dirs(where, ec);
  if (ec) return folder_error(folder, ec);
  const fs::path probe = where / fmt::format(".palvoro-{}.probe", ::getpid());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return folder_error(folder, std::error_code(errno, std::generic_category()));
  ::close(fd);
  fs::remove(probe, ec);
  return std::nullopt;
}

std::variant<fs::path, Reply> resolve_output_path(const EditorState& state, const json::Value& args,
                                                  std::string_view base_name, std::string_view ext,
                                                  exporting::VideoCodec codec, std::vector<std::string>& notes) {
  const auto text = arg_text(args, "path");
  const auto in_folder = [&](const fs::path& folder) -> std::variant<fs::path, Reply> {
    if (auto refused = ensure_writable_folder(folder)) return *refused;
    return free_output_name(folder, base_name, ext, codec);
  };
  if (!text) return in_folder(default_export_folder(state));

  auto expanded = export_path(*text);
  if (auto* refused = std::get_if<Reply>(&expanded)) return *refused;
  fs::path path = std::get<fs::path>(expanded);
  std::error_code ec;
  if (fs::is_directory(path, ec) || text->back() == '/') return in_folder(path);

  // Another media or captions extension is replaced; anything else is kept
  // and the wanted one appended.
  static constexpr std::string_view kMedia[] = {"mp4", "mov", "m4v", "m4a", "gif", "png", "jpg", "jpeg", "srt", "vtt"};
  const std::string raw_ext = path.extension().string();
  const std::string have = raw_ext.empty() ? std::string() : lower_ascii(raw_ext.substr(1));
  if (have != ext) {
    const bool media = std::find(std::begin(kMedia), std::end(kMedia), have) != std::end(kMedia);
    if (media)
      path.replace_extension(std::string(ext));
    else
      path = fs::path(path.string() + "." + std::string(ext));
  }
  const fs::path parent = path.parent_path();
  if (parent.empty() || path.filename().empty()) return bad_arguments(fmt::format("{} isn't a file path.", path.string()));
  if (auto refused = ensure_writable_folder(parent)) return *refused;
  if (outputs_are_free(path, codec)) return path;
  if (arg_bool(args, "replace") == true) return path;
  std::string stem = unicode::to_utf8_lossy(path.stem().string());
  if (stem.empty()) stem = std::string(base_name);
  const fs::path chosen = free_output_name(parent, stem, ext, codec);
  notes.push_back(fmt::format("{} was there already, so this is {} (pass replace: true to replace it)", path.string(),
                              file_name_text(chosen)));
  return chosen;
}

}  // namespace palvoro::agents
