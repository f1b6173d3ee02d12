#include "project/src/document.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>

#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "base/src/fsutil.h"
#include "base/src/held_frames.h"
#include "project/src/migration.h"

#ifndef PALVORO_VERSION_TEXT
#define PALVORO_VERSION_TEXT "0.0.0"
#endif

namespace palvoro {
namespace fs = std::filesystem;

namespace document {

std::string_view app_version() { return PALVORO_VERSION_TEXT; }

bool is_project_extension(std::string_view extension) {
  auto equals_ci = [&](std::string_view want) {
    if (extension.size() != want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
      char c = extension[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != want[i]) return false;
    }
    return true;
  };
  return equals_ci("palvoro") || equals_ci("myproj");
}

std::vector<Slice> slices_within_ranges(std::span<const Slice> slices, std::span<const TimeRange> ranges) {
  const timeline::Layout layout(slices);
  std::vector<Slice> out;
  for (const auto& range : ranges) {
    for (std::size_t i = 0; i < slices.size(); ++i) {
      const Slice& slice = slices[i];
      const double s = layout.start_of(i);
      if (slice.is_source()) {
        const double a = slice.source_start_ms, b = slice.source_end_ms, k = slice.time_scale;
        const double out_end = s + (b - a) * k;
        const double lo = std::max(range.start, s), hi = std::min(range.end, out_end);
        if (!(hi - lo >= 1)) continue;
        Slice copy = slice;
        copy.source_start_ms = (lo - s) / k + a;
        copy.source_end_ms = std::fabs(hi - out_end) <= 1e-6 ? b : (hi - s) / k + a;
        out.push_back(std::move(copy));
      } else {
        const double len = slice.slide->len_ms;
        const double overlap = std::min(range.end, s + len) - std::max(range.start, s);
        const double shortest = slice.slide->hold ? kHoldMinMs : kSlideMinMs;
        if (!(overlap >= 1 && overlap >= shortest)) continue;
        Slice copy = slice;
        copy.slide->len_ms = overlap;
        out.push_back(std::move(copy));
      }
    }
  }
  return out;
}

std::vector<Slice> repair_slices(std::vector<Slice> slices, std::span<const SlideItem> slides) {
  auto slide_exists = [&](std::uint64_t id) {
    return std::any_of(slides.begin(), slides.end(), [&](const SlideItem& s) { return s.id == id; });
  };
  std::erase_if(slices, [&](const Slice& s) {
    if (!std::isfinite(s.source_start_ms) || s.source_start_ms < 0 || !std::isfinite(s.source_end_ms)) return true;
    if (s.slide) {
      if (!std::isfinite(s.slide->len_ms)) return true;
      return !s.slide->hold && !slide_exists(s.slide->id);
    }
    return !(s.source_start_ms < s.source_end_ms);
  });
  for (auto& s : slices) {
    if (s.slide) {
      s.slide->len_ms = s.slide->hold ? std::clamp(s.slide->len_ms, kHoldMinMs, kHoldMaxMs)
                                      : std::clamp(s.slide->len_ms, kSlideMinMs, kSlideMaxMs);
      s.source_end_ms = s.source_start_ms;
      s.time_scale = 1;
    }
    if (s.transition) {
      double& ms = s.transition->ms;
      ms = std::isfinite(ms) ? std::clamp(ms, kTransitionMinMs, kTransitionMaxMs) : kTransitionFallbackMs;
    }
    if (!(std::isfinite(s.time_scale) && s.time_scale > 0)) s.time_scale = 1;
    s.time_scale = std::clamp(s.time_scale, kTimeScaleMin, kTimeScaleMax);
  }
  return slices;
}

}  // namespace document

namespace {

template <class T>
bool empty_list(const std::vector<T>& v) {
  return v.empty();
}
template <class T>
bool empty_shared_list(const SharedList<T>& v) {
  return v.empty();
}

}  // namespace

constexpr auto kProject = json::record<Project>(
    "Project",                                                    //
    json::req("version", &Project::version),                      //
    json::req("recording", &Project::recording),                  //
    json::req("sourceDurationMs", &Project::source_duration_ms),  //
    json::req("slices", &Project::slices),                        //
    json::req("zooms", &Project::zooms),                          //
    json::req("nextZoomId", &Project::next_zoom_id),              //
    json::def("audioTracks", &Project::audio_tracks),             //
    json::def("cameraLayouts", &Project::camera_layouts),         //
    json::def("takes", &Project::takes),                          //
    json::def("masks", &Project::masks),                          //
    json::def("magnifiers", &Project::magnifiers),                //
    json::def("markers", &Project::markers),                      //
    json::def("dismissedSuggestions", &Project::dismissed_suggestions),
    json::def("narration", &Project::narration),  //
    json::def("voiceovers", &Project::voiceovers).skip_if(empty_list<VoiceoverTake>),
    json::def("volumeLines", &Project::volume_lines).skip_if(empty_list<VolumeLine>),
    json::def("slides", &Project::slides).skip_if(empty_shared_list<SlideItem>),
    json::def("callouts", &Project::callouts).skip_if(empty_list<Callout>),
    json::def("cameraTakes", &Project::camera_takes).skip_if(empty_list<CameraTake>),
    json::def("share", &Project::share).skip_if_none(),  //
    json::def("style", &Project::style).skip_if_none());
PV_JSON_IMPL(Project, kProject)

namespace {

constexpr char kProjectFile[] = "project.json";
constexpr char kBackupFile[] = "project.json.bak";

// The project's own files: never followed through a link, and bounded so that
// a runaway or hostile file ends in an error instead of exhausting memory.
Result<std::string> read_project_file(const fs::path& path) {
  return fsutil::read_file(path, fsutil::own_file(fsutil::kDocumentFileLimit));
}

// True when every text in the value, keys included, is valid UTF-8. Paths are
// the only texts that can hold other bytes.
bool all_text_valid(const json::OValue& value) {
  if (value.is_string()) return unicode::is_valid_utf8(value.get_ref<const std::string&>());
  if (value.is_array()) {
    return std::all_of(value.begin(), value.end(), [](const json::OValue& v) { return all_text_valid(v); });
  }
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if (!unicode::is_valid_utf8(key) || !all_text_valid(item)) return false;
    }
  }
  return true;
}

// Whether the kept copy of an older project file is there and whole.
bool kept_copy_intact(const fs::path& kept, std::uint64_t version) {
  auto bytes = read_project_file(kept);
  if (!bytes) return false;
  auto value = json::parse(*bytes);
  return value && migration::version_of(*value) == version;
}

// Whether `path` lies inside `folder`, compared component by component; the
// remainder when it does and something is left.
std::optional<fs::path> relative_inside(const fs::path& path, const fs::path& folder) {
  auto parts = [](const fs::path& p) {
    std::vector<fs::path> out;
    for (const auto& part : p) {
      if (!part.empty()) out.push_back(part);
    }
    return out;
  };
  const auto whole = parts(path), lead = parts(folder);
  if (lead.empty() || whole.size() <= lead.size()) return std::nullopt;
  if (!std::equal(lead.begin(), lead.end(), whole.begin())) return std::nullopt;
  fs::path rest;
  for (std::size_t i = lead.size(); i < whole.size(); ++i) rest /= whole[i];
  return rest;
}

std::uint64_t now_unix_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// The writer of an agent's staging folder in the project (".agent-" + process
// id + "-" + number + "-" + nanoseconds + ".stage"), none for other names.
std::optional<int> agent_stage_owner(std::string_view name) {
  constexpr std::string_view kPrefix = ".agent-", kSuffix = ".stage";
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
    return std::nullopt;
  std::string_view rest = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  std::optional<int> pid;
  for (int part = 0; part < 3; ++part) {
    const std::size_t dash = part < 2 ? rest.find('-') : rest.size();
    if (dash == std::string_view::npos || dash == 0 || dash > 19) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : rest.substr(0, dash)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + std::uint64_t(c - '0');
    }
    if (part == 0) {
      if (n == 0 || n > std::uint64_t(std::numeric_limits<int>::max())) return std::nullopt;
      pid = int(n);
    }
    rest.remove_prefix(part < 2 ? dash + 1 : dash);
  }
  return pid;
}

Status write_meta(const fs::path& folder) {
  const std::uint64_t now = now_unix_ms();
  const auto existing = ProjectMeta::read(folder);
  ProjectMeta meta;
  meta.format_version = kProjectFormatVersion;
  meta.required_version = kProjectFormatVersion;
  meta.app_version = std::string(document::app_version());
  meta.created_unix_ms = existing && existing->created_unix_ms != 0 ? existing->created_unix_ms : now;
  meta.saved_unix_ms = now;
  return fsutil::write_json(folder / "meta.json", meta);
}

}  // namespace

Project Project::create(fs::path recording, double duration_ms, std::span<const std::pair<double, double>> zoom_spans) {
  Project p;
  p.version = kProjectFormatVersion;
  p.recording = std::move(recording);
  p.source_duration_ms = duration_ms;
  p.slices.push_back(Slice::source(0, duration_ms));
  std::vector<ZoomItem> zooms;
  std::uint64_t id = 1;
  for (const auto& [start, end] : zoom_spans) {
    ZoomItem z;
    z.id = id++;
    z.source_start_ms = start;
    z.source_end_ms = end;
    zooms.push_back(z);
  }
  p.zooms = zooms::normalized(std::move(zooms));
  p.next_zoom_id = id;
  return p;
}

std::uint64_t Project::next_slide_id(const Project& project) {
  std::optional<std::uint64_t> top;
  auto see = [&](std::optional<std::uint64_t> id) {
    if (id && (!top || *id > *top)) top = id;
  };
  auto see_pieces = [&](const std::vector<CameraPiece>& pieces) {
    for (const auto& piece : pieces) see(piece.slide);
  };
  for (const auto& s : project.slides) see(s.id);
  for (const auto& s : project.slices) {
    if (s.slide) see(s.slide->id);
  }
  for (const auto& z : project.zooms) see(z.slide);
  for (const auto& n : project.narration) see(n.slide);
  for (const auto& v : project.voiceovers) {
    see(v.slide);
    see_pieces(v.pieces);
    see_pieces(v.untrimmed_pieces);
  }
  for (const auto& c : project.callouts) see(c.slide);
  for (const auto& t : project.camera_takes) {
    see_pieces(t.pieces);
    see_pieces(t.untrimmed_pieces);
  }
  if (!top) return 1;
  // The largest id has no successor; handing it out again beats wrapping to 0.
  return *top == std::numeric_limits<std::uint64_t>::max() ? *top : *top + 1;
}

Project Project::restricted_to_ranges(const Project& project, std::span<const TimeRange> ranges) {
  Project out = project;
  out.slices = document::slices_within_ranges(project.slices, ranges);
  return out;
}

Result<json::OValue> Project::serialize(const Project& project) {
  constexpr char kBadPath[] = "path contains invalid UTF-8 characters";
  if (!unicode::is_valid_utf8(project.recording.native())) return fail(kBadPath);
  json::OValue value = json::to_ordered(project);
  if (!all_text_valid(value)) return fail(kBadPath);
  return value;
}

Result<std::string> Project::to_text(const Project& project) {
  PV_TRY_ASSIGN(json::OValue value, serialize(project));
  return json::dump_pretty(value);
}

Result<Project> Project::read_file(const fs::path& path) {
  PV_TRY_ASSIGN(std::string text, read_project_file(path));
  return from_file_text(text, path);
}

Result<Project> Project::from_file_text(std::string_view text, const fs::path& path) {
  auto value = json::parse(text);
  if (!value) return fail(std::move(value.error()).context("parsing " + path.string()));
  PV_TRY_ASSIGN(json::Value current, migrate_project_json(std::move(*value)));
  auto project = json::from_value<Project>(std::move(current));
  if (!project) return fail(std::move(project.error()).context("decoding " + path.string()));
  project->slices = document::repair_slices(std::move(project->slices), project->slides);
  return std::move(*project);
}

Result<OpenedProject> Project::open(const fs::path& folder) {
  fsutil::sweep_stale_temps(folder);
  // A stage that a killed agent edit left, empty or half filled: what it
  // holds was never part of the project.
  fsutil::sweep_stale_temps(folder, [](std::string_view name) { return agent_stage_owner(name); });
  OpenedProject opened;
  auto first = read_file(folder / kProjectFile);
  if (first) {
    opened.project = std::move(*first);
  } else {
    // A file of a newer format is never replaced by the older backup.
    if (auto bytes = read_project_file(folder / kProjectFile)) {
      if (auto value = json::parse(*bytes); value && migration::version_of(*value) > kProjectFormatVersion) {
        return fail(std::move(first.error()));
      }
    }
    auto backup = read_file(folder / kBackupFile);
    if (!backup) return fail(std::move(first.error()));
    opened.project = std::move(*backup);
    opened.notice = "project.json couldn\u2019t be read (" + first.error().to_string() +
                    "); the previous save was opened instead.";
  }
  fs::path& rec = opened.project.recording;
  if (!rec.empty() && rec.is_relative()) rec = folder / rec;
  return opened;
}

Result<Project> Project::load(const fs::path& folder) {
  PV_TRY_ASSIGN(OpenedProject opened, open(folder));
  return std::move(opened.project);
}

Status Project::save(const Project& project, const fs::path& folder) {
  held_frames::hold_step("project-save");  // a test hook, off unless set: a disk slow to take the files
  // A project holds what was recorded: its folder is the owner's alone.
  if (auto made = fsutil::create_private_dirs(folder); !made) {
    return fail(std::move(made.error()).context("creating " + folder.string()));
  }
  std::error_code ec;

  // The record is made first, so that a project that cannot be stored (a
  // path that is not UTF-8) changes no file at all.
  std::string text;
  if (auto inside = relative_inside(project.recording, folder)) {
    Project stored = project;
    stored.recording = std::move(*inside);
    PV_TRY_ASSIGN(text, to_text(stored));
  } else {
    PV_TRY_ASSIGN(text, to_text(project));
  }

  const fs::path file = folder / kProjectFile;
  if (auto old = read_project_file(file)) {
    if (auto value = json::parse(*old)) {
      const std::uint64_t n = migration::version_of(*value);
      if (n > kProjectFormatVersion) {
        return fail("this project was saved by a newer version of Palvoro (format v" + std::to_string(n) +
                    "); update Palvoro to save it");
      }
      if (n < kProjectFormatVersion) {
        const fs::path kept = folder / "backup" / ("v" + std::to_string(n)) / kProjectFile;
        if (!kept_copy_intact(kept, n)) {
          fsutil::create_private_dirs(kept.parent_path(), ec);
          if (ec) return fail(Error::from_code(ec).context("keeping " + kept.string()));
          if (auto st = fsutil::write_atomic(kept, *old); !st) {
            return fail(std::move(st.error()).context("keeping " + kept.string()));
          }
        }
      }
      PV_TRY(fsutil::write_atomic(folder / kBackupFile, *old));
    }
  }

  PV_TRY(fsutil::write_atomic(file, text));
  return write_meta(folder);
}

constexpr auto kProjectMeta = json::record<ProjectMeta>(
    "ProjectMeta",                                               //
    json::def("formatVersion", &ProjectMeta::format_version),    //
    json::def("requiredVersion", &ProjectMeta::required_version),  //
    json::def("appVersion", &ProjectMeta::app_version),          //
    json::def("createdUnixMs", &ProjectMeta::created_unix_ms),   //
    json::def("savedUnixMs", &ProjectMeta::saved_unix_ms));
PV_JSON_IMPL(ProjectMeta, kProjectMeta)

std::optional<ProjectMeta> ProjectMeta::read(const fs::path& project_folder) {
  auto text = fsutil::read_file(project_folder / "meta.json", fsutil::own_file(fsutil::kSmallFileLimit));
  if (!text) return std::nullopt;
  auto meta = json::from_text<ProjectMeta>(*text);
  if (!meta) return std::nullopt;
  return std::move(*meta);
}

}  // namespace palvoro
