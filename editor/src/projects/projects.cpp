#include "editor/src/projects/projects.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "base/src/hash.h"
#include "editor/src/projects/natural_order.h"
#include "platform/src/shell/file_manager.h"
#include "platform/src/trash/trash.h"
#include "project/src/document.h"
#include "project/src/timeline.h"
#include "recording-format/src/metadata.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::home {

namespace {

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::status(p, ec).type() != fs::file_type::not_found && !ec;
}

bool has_entry(const fs::path& p) {
  std::error_code ec;
  (void)fs::symlink_status(p, ec);
  return !ec;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string extension_of(const fs::path& p) {
  std::string e = p.extension().string();
  if (!e.empty() && e.front() == '.') e.erase(0, 1);
  return e;
}

// The settings file as JSON; null when it cannot be read or parsed.
nlohmann::json read_settings() {
  auto text = fsutil::read_file(app_data_dir() / "settings.json");
  if (!text) return nullptr;
  return nlohmann::json::parse(*text, nullptr, false);
}

}  // namespace

std::optional<fs::file_time_type> modified_time(const fs::path& p) {
  std::error_code ec;
  auto t = fs::last_write_time(p, ec);
  if (ec) return std::nullopt;
  return t;
}

bool same_path(const fs::path& a, const fs::path& b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  return fsutil::same_path(a, b);
}

// ---- listing

std::vector<fs::path> projects_in(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (!document::is_project_extension(extension_of(p))) continue;
    if (has_entry(p / "project.json")) out.push_back(p);
  }
  return out;
}

std::vector<fs::path> list_projects(const std::vector<fs::path>& known, const std::vector<fs::path>& near) {
  std::vector<fs::path> all = known;
  for (auto& p : recent_paths()) all.push_back(p);
  for (auto& p : projects_in(projects_folder())) all.push_back(p);
  for (const fs::path& n : near)
    if (n.has_parent_path() && n.parent_path() != n)
      for (auto& p : projects_in(n.parent_path())) all.push_back(p);
  // Each path's normal and canonical forms are worked out once, so the
  // list stays linear in its length.
  std::vector<fs::path> taken;
  std::set<std::string> seen;
  for (fs::path& p : all) {
    if (!has_entry(p / "project.json")) continue;
    const std::string normal = p.lexically_normal().string();
    std::error_code ec;
    const fs::path canonical = fs::canonical(p, ec);
    const std::string real = ec ? normal : canonical.string();
    if (seen.count(normal) || seen.count(real)) continue;
    seen.insert(normal);
    seen.insert(real);
    taken.push_back(std::move(p));
  }
  return taken;
}

std::optional<fs::path> recording_of_project(const fs::path& folder) {
  fsutil::ReadOptions options;
  auto text = fsutil::read_file(folder / "project.json", options);
  if (!text) return std::nullopt;
  const auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("recording");
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  const std::string value = it->get<std::string>();
  if (value.empty()) return std::nullopt;
  fs::path p(value);
  if (p.is_absolute()) return p;
  return folder / p;
}

bool is_beside_recording(const fs::path& recording, const fs::path& project) {
  const fs::path r = recording.lexically_normal(), p = project.lexically_normal();
  if (r == p) return true;
  const bool rp = r.has_parent_path() && r.parent_path() != r, pp = p.has_parent_path() && p.parent_path() != p;
  if (rp != pp) return false;
  if (r.parent_path() != p.parent_path()) return false;
  return r.filename().string() == p.stem().string();
}

bool is_inside(const fs::path& inner, const fs::path& outer) {
  const fs::path i = inner.lexically_normal(), o = outer.lexically_normal();
  auto ii = i.begin();
  for (auto oi = o.begin(); oi != o.end(); ++oi, ++ii) {
    if (oi->empty()) continue;  // a trailing separator
    if (ii == i.end() || *ii != *oi) return false;
  }
  return true;
}

std::optional<RecordingUse> recording_use(const fs::path& project, const std::vector<fs::path>& group,
                                          const std::vector<fs::path>& known) {
  auto recording = recording_of_project(project);
  std::error_code ec;
  if (!recording || !fs::is_directory(*recording, ec)) return std::nullopt;
  RecordingUse use;
  use.recording_folder = fs::absolute(*recording, ec).lexically_normal();
  if (ec) use.recording_folder = *recording;
  use.recording_is_project = recording->lexically_normal() == project.lexically_normal();
  use.recording_beside = is_beside_recording(*recording, project);
  std::vector<fs::path> excluded = group;
  excluded.push_back(project);
  for (const fs::path& k : known) {
    if (std::any_of(excluded.begin(), excluded.end(), [&](const fs::path& e) { return same_path(e, k); })) continue;
    auto theirs = recording_of_project(k);
    if (theirs && same_path(*theirs, *recording)) use.other_projects.push_back(k);
  }
  return use;
}

std::vector<TrashEntry> analyse_trash(const std::vector<fs::path>& pending, const std::vector<fs::path>& known) {
  std::vector<TrashEntry> out;
  for (const fs::path& p : pending) {
    auto use = recording_use(p, pending, known);
    if (!use) continue;
    auto same = std::find_if(out.begin(), out.end(),
                             [&](const TrashEntry& e) { return same_path(e.recording, use->recording_folder); });
    if (same != out.end()) {
      same->projects.push_back(p);
      continue;
    }
    TrashEntry e;
    e.projects = {p};
    e.recording = use->recording_folder;
    e.other_users = use->other_projects;
    // A recording inside its project goes with it; it is never a candidate.
    e.inside_project = use->recording_is_project || is_inside(use->recording_folder, fs::absolute(p).lexically_normal());
    e.own_recording = e.inside_project || use->recording_beside;
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<TrashNote> shared_recording_notes(const std::vector<TrashEntry>& analysis, std::size_t pending_count) {
  std::vector<TrashNote> notes;
  for (const TrashEntry& e : analysis) {
    if (e.other_users.empty()) continue;
    const std::string subject = pending_count == 1 ? std::string("Its recording") : "The recording of " + join_names(e.projects);
    const std::string names = join_names(e.other_users);
    const char* verb = e.other_users.size() == 1 ? "uses" : "use";
    // A recording inside its project cannot stay behind: it goes to the
    // Trash with the folder, and the others play nothing until it is back.
    if (e.inside_project)
      notes.push_back({ui_kit::words::in_desktop_words_owned(fmt::format(
                           "{} is inside the project and {} also {} it: they lose their footage while it is in the Trash.",
                           subject, names, verb)),
                       true});
    else
      notes.push_back({fmt::format("{} stays: {} also {} it.", subject, names, verb), false});
  }
  return notes;
}

// ---- names

std::string project_label(const fs::path& path) {
  const fs::path stem = path.filename().empty() ? path.parent_path().stem() : path.stem();
  if (stem.empty()) return path.string();
  return stem.string();
}

std::string join_names(const std::vector<fs::path>& paths) {
  auto q = [&](std::size_t i) { return "\u201c" + project_label(paths[i]) + "\u201d"; };
  switch (paths.size()) {
    case 0: return {};
    case 1: return q(0);
    case 2: return q(0) + " and " + q(1);
    case 3: return q(0) + ", " + q(1) + " and " + q(2);
    default: return q(0) + ", " + q(1) + " and " + std::to_string(paths.size() - 2) + " more";
  }
}

fs::path unique_path(const fs::path& folder, const std::string& file_name) {
  fs::path first = folder / file_name;
  if (!has_entry(first)) return first;
  const fs::path name(file_name);
  const std::string stem = name.stem().string();
  const std::string ext = name.extension().string();
  for (std::uint64_t n = 2;; ++n) {
    fs::path candidate = folder / (stem + " " + std::to_string(n) + ext);
    if (!has_entry(candidate)) return candidate;
  }
}

// ---- probes

namespace {
bool plain_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}
bool is_video_name(const fs::path& p) {
  const std::string e = lower(extension_of(p));
  return e == "mp4" || e == "mov" || e == "m4v";
}
bool is_pdf_name(const fs::path& p) { return lower(extension_of(p)) == "pdf"; }
}  // namespace

bool is_openable_file(const fs::path& path) {
  return plain_file(path) && (is_video_name(path) || is_pdf_name(path));
}

bool is_openable_path(const fs::path& path) {
  if (plain_file(path / "project.json") || plain_file(path / "project.json.bak") || plain_file(path / "metadata.json"))
    return true;
  return is_openable_file(path);
}

std::optional<std::string> why_not_openable(const fs::path& path) {
  if (is_openable_path(path)) return std::nullopt;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || st.type() == fs::file_type::not_found) return path.string() + " was moved or deleted.";
  if (fs::is_directory(path, ec)) {
    // A project file that is there but is no plain file (a pipe, a device, a
    // folder) is named with what reading it says, as every reader does.
    for (const char* name : {"project.json", "project.json.bak", "metadata.json"}) {
      const fs::path file = path / name;
      if (fs::symlink_status(file, ec).type() == fs::file_type::not_found || ec) continue;
      fsutil::ReadOptions small;
      small.max_bytes = 1;
      if (auto read = fsutil::read_file(file, small); !read)
        return "That folder\u2019s project file can\u2019t be read, so it can\u2019t be opened (" +
               read.error().to_string() + ").";
    }
    return path.string() + " is a folder without a Palvoro project or recording in it.";
  }
  return path.string() + " isn\u2019t a Palvoro project, a video (.mp4, .mov, .m4v) or a PDF.";
}

std::optional<fs::path> project_around(const fs::path& path) {
  fs::path p = path;
  while (!p.empty() && !p.has_filename()) p = p.parent_path();
  for (int up = 0; up < 3 && !p.empty(); ++up) {
    std::error_code ec;
    if (up == 0 ? is_openable_path(p) : fs::is_directory(p, ec) && is_openable_path(p)) return p;
    const fs::path parent = p.parent_path();
    if (parent == p) break;
    p = parent;
  }
  return std::nullopt;
}

ProjectCardInfo read_card_info(const fs::path& path) {
  ProjectCardInfo info;
  info.name = project_label(path);
  info.modified = modified_time(path / "project.json");
  if (!info.modified) info.modified = modified_time(path);
  if (auto project = Project::load(path)) {
    info.length_ms = std::max(0.0, timeline::total_ms(project->slices));
    std::error_code ec;
    info.problem = !has_entry(project->recording / "metadata.json");
  } else if (auto meta = Metadata::read(path)) {
    double total = 0;
    for (const Session& s : meta->sessions) {
      const double d = s.duration_ms();
      total += d > 0 ? d : double(s.frame_count) * 1000.0 / double(std::max<std::uint32_t>(meta->fps, 1));
    }
    info.length_ms = total;
    info.problem = !is_openable_path(path);
  } else {
    info.problem = !is_openable_path(path);
  }
  return info;
}

std::vector<fs::path> recent_paths() {
  std::vector<fs::path> out;
  if (!home_dir()) return out;
  const auto doc = read_settings();
  if (!doc.is_object()) return out;
  auto it = doc.find("recent");
  if (it == doc.end() || !it->is_array()) return out;
  for (const auto& v : *it)
    if (v.is_string()) {
      fs::path p(v.get<std::string>());
      if (path_exists(p)) out.push_back(std::move(p));
    }
  return out;
}

fs::path projects_folder() {
  const auto doc = read_settings();
  if (doc.is_object()) {
    auto it = doc.find("outputDir");
    if (it != doc.end() && it->is_string()) return fs::path(it->get<std::string>());
  }
  // The same default the settings give a new person.
  return videos_dir();
}

std::string age_text(std::chrono::seconds age) {
  const auto s = age.count();
  if (s < 60) return "Just now";
  if (s < 3600) return fmt::format("{} min ago", s / 60);
  if (s < 86400) return fmt::format("{} h ago", s / 3600);
  if (s < 172800) return "Yesterday";
  return fmt::format("{} days ago", s / 86400);
}

std::string duration_text(double length_ms) {
  if (!(length_ms > 0)) length_ms = 0;
  const auto total = static_cast<std::uint64_t>(std::llround(length_ms / 1000.0));
  if (total > 3599) return fmt::format("{}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
  return fmt::format("{}:{:02}", total / 60, total % 60);
}

// ---- thumbnails

std::optional<fs::path> thumbnail_path(const fs::path& folder, bool cache_in_project) {
  if (!home_dir()) return std::nullopt;
  if (cache_in_project && has_entry(folder / "project.json")) return folder / "cache" / "thumbnail.png";
  hash::SipHasher13 h;
  h.write(folder.string());
  h.write_u8(0xFF);
  return cache_dir() / "thumbnails" / fmt::format("{:016x}.png", h.finish());
}

bool preview_is_fresh(const fs::path& folder) {
  auto preview = modified_time(folder / "QuickLook" / "Preview.png");
  auto project = modified_time(folder / "project.json");
  return preview && project && *preview >= *project;
}

ThumbSize thumbnail_size(double out_width, double out_height) {
  const double aspect = out_width / (out_height == 0 ? 1.0 : out_height);
  if (!(aspect < 1)) return {640, std::max(2, 2 * int(std::lround(320.0 / aspect)))};
  return {std::max(2, 2 * int(std::lround(200.0 * aspect))), 400};
}

double thumbnail_time_ms(double length_ms) { return std::min(0.3 * std::max(0.0, length_ms), 4000.0); }

// ---- busy marks

namespace {

struct Registry {
  std::mutex lock;
  std::vector<std::pair<std::uint64_t, fs::path>> entries;
};
Registry& busy_registry() {
  static Registry r;
  return r;
}
Registry& preset_registry() {
  static Registry r;
  return r;
}
std::atomic<std::uint64_t> next_token{1};

bool registered(Registry& r, const fs::path& folder) {
  std::vector<fs::path> copies;
  {
    std::lock_guard g(r.lock);
    for (auto& [token, path] : r.entries) {
      if (path.lexically_normal() == folder.lexically_normal()) return true;
      copies.push_back(path);
    }
  }
  // Canonical forms read the disk: outside the lock.
  return std::any_of(copies.begin(), copies.end(), [&](const fs::path& p) { return fsutil::same_path(p, folder); });
}

}  // namespace

bool is_project_busy(const fs::path& folder) { return registered(busy_registry(), folder); }
bool is_preset_being_applied(const fs::path& folder) { return registered(preset_registry(), folder); }

Status move_to_trash(const fs::path& path) {
  std::error_code ec;
  (void)fs::symlink_status(path, ec);
  if (ec || !has_entry(path)) return fail(path.string() + " doesn\u2019t exist");
  const std::string label = project_label(path);
  if (is_project_busy(path)) return fail("\u201c" + label + "\u201d is open; close it first");
  fs::path absolute = fs::absolute(path, ec).lexically_normal();
  if (ec) absolute = path;
  if (!absolute.has_filename()) absolute = absolute.parent_path();
  const std::uint32_t code = platform::trash::move_to_trash(absolute);
  if (code == 0 && !has_entry(absolute)) return ok();
  return fail(fmt::format("couldn't move \u201c{}\u201d to the Trash (error 0x{:x})", label, code));
}

void reveal_in_explorer(const fs::path& path, platform::shell::Answered answered) {
  platform::shell::show_in_file_manager(path, std::move(answered));
}

}  // namespace palvoro::home

namespace palvoro::busy_projects {

namespace {
void add(home::Registry& r, std::uint64_t token, const std::filesystem::path& folder) {
  std::lock_guard g(r.lock);
  r.entries.emplace_back(token, folder);
}
}  // namespace

Mark& Mark::operator=(Mark&& other) noexcept {
  if (this != &other) {
    release();
    token_ = std::exchange(other.token_, 0);
    preset_ = other.preset_;
  }
  return *this;
}

void Mark::release() {
  if (!token_) return;
  auto& r = preset_ ? home::preset_registry() : home::busy_registry();
  std::lock_guard g(r.lock);
  std::erase_if(r.entries, [&](const auto& e) { return e.first == token_; });
  token_ = 0;
}

Mark mark(const std::filesystem::path& folder) {
  const std::uint64_t token = home::next_token.fetch_add(1);
  add(home::busy_registry(), token, folder);
  return Mark(token, false);
}

Mark mark_preset_run(const std::filesystem::path& folder) {
  const std::uint64_t token = home::next_token.fetch_add(1);
  add(home::preset_registry(), token, folder);
  return Mark(token, true);
}

}  // namespace palvoro::busy_projects

namespace palvoro::projects {

bool name_taken(const std::filesystem::path& path) {
  std::error_code ec;
  auto exists = [&](const std::filesystem::path& p) {
    (void)std::filesystem::status(p, ec);
    return !ec && std::filesystem::exists(p, ec);
  };
  std::filesystem::path with = path;
  with += ".palvoro";
  return exists(path) || exists(with);
}

Result<std::filesystem::path> unique_folder(const std::filesystem::path& parent, const std::string& name) {
  std::filesystem::path candidate = parent / name;
  if (!name_taken(candidate)) return candidate;
  for (int n = 2; n <= 999; ++n) {
    candidate = parent / (name + " " + std::to_string(n));
    if (!name_taken(candidate)) return candidate;
  }
  return fail(fmt::format("every name from \u201c{0}\u201d to \u201c{0} 999\u201d is taken in {1}", name,
                          parent.string()));
}

}  // namespace palvoro::projects

namespace palvoro::order {

bool by_natural_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return natural_order::compare_paths(a, b) < 0;
}

}  // namespace palvoro::order
