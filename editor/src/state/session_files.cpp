// Opening a folder into a session, saving it in place and into another
// folder with its media, and the housekeeping of voiceover recordings.

#include <atomic>

#include "base/src/fsutil.h"
#include "base/src/log.h"
#include "compositor/src/audio/narration_clips.h"
#include "compositor/src/export/recorded_markers.h"
#include "compositor/src/scene/auto_zoom.h"
#include "compositor/src/scene/tone.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/media.h"
#include "project/src/narration.h"
#include "project/src/transcript/store.h"

namespace palvoro {

namespace fs = std::filesystem;

namespace {

// What the editor reads from the recording beside the loaded copy.
void open_recording_lists(EditorState& s) {
  edits::refresh_recording_lists(s);
  edits::reload_speaker_notes(s);
}

std::atomic<std::uint64_t> g_sessions{0};

bool exists_entry(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Copies a folder tree without following symbolic links (a link is copied as
// a link); a partial copy is removed again.
Status copy_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    std::error_code ignore;
    fs::remove_all(to, ignore);
    return fail("copying " + from.string() + " failed: " + ec.message());
  }
  return {};
}

// Deletes the session's recordings that nothing refers to.
void delete_unreferenced(EditorState& s, const std::set<std::string>& referenced) {
  std::vector<std::string> unused;
  for (const auto& name : s.new_voiceover_files) {
    if (!referenced.count(name)) unused.push_back(name);
  }
  if (!unused.empty()) s.delete_voiceover_files(unused);
}

// A save worked out before anything of the project is written: the copies
// of the project, look and history with their media paths in the target, the
// media already copied there.
struct PreparedSave {
  fs::path target;
  bool moved = false;
  bool moved_from_folder = false;
  Project project;
  Style style;
  std::optional<Journal> journal;
};

// The folder a save into `requested` writes: the project extension is added
// when the name lacks it.
fs::path save_target(const fs::path& requested) {
  fs::path target = requested;
  if (!document::is_project_extension(target.extension().string().substr(target.extension().empty() ? 0 : 1))) {
    target += ".palvoro";
  }
  return target;
}

// The outermost folder on the way to `target` that is not there yet (the
// target itself, or a parent a save would make too); empty when the target
// is there already.
fs::path first_missing(const fs::path& target) {
  fs::path missing;
  for (fs::path p = target.lexically_normal(); !p.empty() && !exists_entry(p); p = p.parent_path()) {
    missing = p;
    if (p == p.parent_path()) break;
  }
  return missing;
}

Result<PreparedSave> prepare_save(const EditorState& s, const fs::path& requested) {
  const auto& folder = s.folder;
  const auto& project = s.project;
  const auto& style = s.style;
  const auto& journal = s.journal;
  const fs::path target = save_target(requested);
  const bool moved = !folder || !paths::same_folder(*folder, target);
  // Everything is rewritten on copies; the session takes them only once the
  // project and its transcript are written.
  Project next_project = project;
  Style next_style = style;
  const bool moved_from_folder = folder && moved;
  if (moved_from_folder) {
    if (auto st = style_media::copy_media_to(next_style, *folder, target); !st) {
      return tl::unexpected(st.error().context("copying the project's files to " + target.string()));
    }
    const auto rel = project.recording.lexically_relative(*folder);
    if (!rel.empty() && !paths::climbs_out(rel) && rel != ".") {
      const fs::path destination = target / rel;
      if (!exists_entry(destination)) {
        std::error_code ec;
        fsutil::create_private_dirs(destination.parent_path(), ec);
        if (ec) return fail("creating " + destination.parent_path().string() + ": " + ec.message());
        if (auto st = copy_tree(project.recording, destination); !st) {
          return tl::unexpected(st.error().context("copying the recording to " + destination.string()));
        }
      }
      next_project.recording = destination;
    }
  }

  std::set<MediaItem> media;
  for (const auto& slide : project.slides) {
    for (const auto& p : SlideItem::pictures(slide)) {
      if (!p.empty()) media.insert({p.string(), MediaKind::SlidePicture});
    }
  }
  media.merge(journal::slide_pictures(journal));
  if (style.slide_branding.logo && !style.slide_branding.logo->path.empty()) {
    media.insert({style.slide_branding.logo->path.string(), MediaKind::BrandingLogo});
  }
  media.merge(journal::style_media(journal));

  journal::PathMap map;
  for (const auto& item : media) {
    const fs::path path = item.path;
    std::error_code ec;
    if (path.is_absolute()) {
      if (!fs::exists(path, ec)) continue;
      auto placed = assets::slide_picture_path(path, target);
      if (!placed) return tl::unexpected(placed.error());
      map[item] = placed->string();
      continue;
    }
    if (!moved_from_folder) continue;
    const fs::path source = *folder / path;
    if (!fs::exists(source, ec)) continue;
    if (paths::climbs_out(path)) {
      // Never write beside the target: bring it into the folder instead.
      auto copied = assets::copy_fresh(source, target / "assets" / "slides", path.filename().string());
      if (!copied) return tl::unexpected(copied.error());
      map[item] = copied->lexically_relative(target).string();
      continue;
    }
    const fs::path destination = target / path;
    if (fs::exists(destination, ec)) {
      if (paths::same_file(source, destination) || assets::same_bytes(source, destination)) continue;
      auto copied = assets::copy_fresh(source, destination.parent_path(), destination.filename().string());
      if (!copied) return tl::unexpected(copied.error());
      map[item] = copied->lexically_relative(target).string();
      continue;
    }
    fsutil::create_private_dirs(destination.parent_path(), ec);
    if (ec || !fs::copy_file(source, destination, ec)) {
      return with_context<PreparedSave>(fail(ec.message()), "copying " + source.string() + " to " + destination.string());
    }
  }

  rewrite_slide_pictures(next_project.slides.edit(), map);
  // The history is copied only when a path in it changes.
  std::optional<Journal> next_journal;
  if (!map.empty()) {
    next_journal = journal;
    journal::rewrite_paths(*next_journal, map);
  }
  style_media::rewrite(next_style, map);
  style_media::make_relative(next_style, target);
  next_project.style = next_style.to_value();
  return PreparedSave{std::move(target), moved, moved_from_folder, std::move(next_project), std::move(next_style),
                      std::move(next_journal)};
}

}  // namespace

EditorState EditorState::make(Project project, LoadedRecording recording, Style style,
                              std::optional<fs::path> folder) {
  EditorState s;
  s.session_number = ++g_sessions;
  s.clips = ClipCache::make(project.slices);
  s.clock = std::chrono::steady_clock::now();
  s.style = std::move(style);
  s.project = std::move(project);
  s.recording = std::move(recording);
  s.folder = std::move(folder);
  s.start_waveform();
  // The edit covers the recording's own length; a refit is no undo step.
  s.project.source_duration_ms = s.recording.duration_s * 1000.0;
  // Markers dropped while recording join the project's list (in memory only
  // until the next save).
  std::vector<markers::SessionPlacement> placements;
  for (const auto& span : s.recording.sessions) placements.push_back({span.start, span.length});
  if (auto merged = markers::import_recorded(s.project, placements); merged && *merged != s.project.markers) {
    s.project.markers = std::move(*merged);
  }
  if (clips::sync(s.clips, s.project.slices)) ++s.clip_revision;
  s.relink_narration_audio();
  return s;
}

Result<EditorState> EditorState::open(const fs::path& folder) {
  if (exists_entry(folder / "project.json") || exists_entry(folder / "project.json.bak")) {
    auto opened = Project::open(folder);
    if (!opened) return tl::unexpected(opened.error());
    Project project = std::move(opened->project);
    auto recording = LoadedRecording::load(project.recording);
    if (!recording) return tl::unexpected(recording.error().context("opening recording " + project.recording.string()));
    auto style = compositor::load_project_style(project.style);
    if (!style) return tl::unexpected(style.error());
    bool refilled = false;
    if (project.slices.empty()) {
      project.slices = compositor::project_for_recording(*recording, {style->zoom}).slices;
      refilled = true;
    }
    style_media::make_relative(*style, folder);
    auto state = make(std::move(project), std::move(*recording), std::move(*style), folder);
    open_recording_lists(state);
    edits::sync_recording_length(state);
    if (opened->notice) state.notices.push_back(*opened->notice);
    if (refilled) {
      state.notices.push_back("None of the project’s clips could be played, so the whole recording is back in the edit.");
    }
    auto transcript = transcript::load_store(folder);
    if (transcript) {
      state.transcript = std::move(*transcript);
    } else {
      state.notices.push_back("The transcript couldn’t be read: " + transcript.error().to_string());
    }
    return state;
  }
  std::error_code ec;
  const auto canonical = fs::canonical(folder, ec);
  if (ec) return with_context<EditorState>(fail(ec.message()), "opening " + folder.string());
  auto recording = LoadedRecording::load(canonical);
  if (!recording) return tl::unexpected(recording.error());
  // A bare recording starts from the defaults with the slides' tone
  // already chosen for the default background.
  auto style = style_tone::default_with_tone();
  auto project = compositor::project_for_recording(*recording, {style.zoom});
  auto state = make(std::move(project), std::move(*recording), std::move(style), std::nullopt);
  open_recording_lists(state);
  return state;
}

std::string EditorState::name() const {
  const auto& p = folder ? *folder : project.recording;
  return p.filename().stem().string();
}

Status EditorState::save() {
  if (!folder) return fail("project has not been saved yet; use Save As");
  const fs::path path = *folder;
  std::error_code ec;
  if (!fs::exists(path, ec) || ec) return fail("the project folder " + path.string() + " was moved or deleted; use Save As");
  auto saved = save_to(path);
  if (!saved) return tl::unexpected(saved.error());
  return {};
}

namespace {

// The session takes the copies a save wrote (or is writing) as its own.
void adopt_saved_copies(EditorState& s, PreparedSave&& p) {
  s.project = std::move(p.project);
  s.style = std::move(p.style);
  if (p.journal) s.journal = std::move(*p.journal);
  s.folder = p.target;
  if (!s.journal.group_open()) s.seal();
  if (p.moved_from_folder) s.new_voiceover_files.clear();
}

}  // namespace

namespace {

// A save into a folder it makes takes that folder away again unless it
// succeeds: a half-written project (a disk that filled) would stand in the
// way of the next try, which refuses to save over a project already there.
struct MadeFolder {
  fs::path folder;
  bool kept = false;
  ~MadeFolder() {
    if (kept || folder.empty()) return;
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) log::line("editor", "a failed save left " + folder.string() + " behind: " + ec.message());
  }
};

// The session takes a Save As once its files are written.
Result<fs::path> take_saved_as(EditorState& s, PreparedSave&& saved, std::uint64_t revision) {
  const fs::path target = saved.target;
  if (s.edit_revision == revision) {
    adopt_saved_copies(s, std::move(saved));
    s.dirty = false;
    s.purge_unused_voiceover_files();
    return target;
  }
  // Edits made while the copy was written are kept: the session moves to
  // the new folder with them (its media are there now), left to be saved.
  auto again = prepare_save(s, target);
  if (!again) return tl::unexpected(again.error().context("moving the project's latest edits to " + target.string()));
  adopt_saved_copies(s, std::move(*again));
  return target;
}

}  // namespace

Result<fs::path> EditorState::save_to(const fs::path& requested) {
  // A save still being written must not land over this one: a session
  // with saves on their way writes through its writer's queue.
  if (writer && writer->revision_in_flight())
    return fail("the project is being saved; save it again once that save is written");
  MadeFolder made{first_missing(save_target(requested))};
  auto prepared = prepare_save(*this, requested);
  if (!prepared) return tl::unexpected(prepared.error());
  const fs::path target = prepared->target;
  if (auto st = Project::save(prepared->project, target); !st) return tl::unexpected(st.error());
  if (transcript) {
    if (auto st = transcript::save_store(*transcript, target); !st) return tl::unexpected(st.error());
  } else if (prepared->moved) {
    clear_transcript_store(target, true);
  }
  made.kept = true;
  adopt_saved_copies(*this, std::move(*prepared));
  dirty = false;
  purge_unused_voiceover_files();
  return target;
}

Status EditorState::save_in_background(ProjectWriter::Written written, std::function<void()> wake) {
  if (!folder) return fail("project has not been saved yet; use Save As");
  const fs::path path = *folder;
  std::error_code ec;
  if (!fs::exists(path, ec) || ec) return fail("the project folder " + path.string() + " was moved or deleted; use Save As");
  auto prepared = prepare_save(*this, path);
  if (!prepared) return tl::unexpected(prepared.error());
  if (!writer) writer = std::make_unique<ProjectWriter>(std::move(wake));
  PV_TRY(writer->queue(ProjectWriter::Save{prepared->project, transcript, prepared->target, edit_revision, {}, false},
                       std::move(written)));
  adopt_saved_copies(*this, std::move(*prepared));
  // Unsaved until the writer says it is on disk (`take_written_saves`).
  return {};
}

Status EditorState::save_to_in_background(const fs::path& requested, std::function<void()> wake,
                                          std::function<void(const Result<fs::path>&)> answer) {
  MadeFolder made{first_missing(save_target(requested))};
  auto prepared = prepare_save(*this, requested);
  if (!prepared) return tl::unexpected(prepared.error());
  if (!writer) writer = std::make_unique<ProjectWriter>(std::move(wake));
  const fs::path target = prepared->target;
  const std::uint64_t revision = edit_revision;
  ProjectWriter::Save save{prepared->project, transcript, target, revision, made.folder,
                           !transcript && prepared->moved};
  PV_TRY(writer->queue(std::move(save), {}));
  // From here the writer takes the folder away should the write fail.
  made.kept = true;
  auto held = std::make_shared<PreparedSave>(std::move(*prepared));
  when_written.push_back({revision, target, [this, held, revision, answer = std::move(answer)](const Status& st) {
                            if (!st) return answer(tl::unexpected(st.error()));
                            answer(take_saved_as(*this, std::move(*held), revision));
                          },
                          true});
  return {};
}

std::vector<ProjectWriter::Finished> EditorState::take_written_saves() {
  if (!writer) return {};
  std::vector<ProjectWriter::Finished> done = writer->take_finished();
  for (const auto& f : done) {
    if (!f.status || !folder || !paths::same_folder(*folder, f.folder) || f.revision != edit_revision) continue;
    // What is on disk is what the session holds: nothing is unsaved, and the
    // recordings nothing refers to any more can go.
    dirty = false;
    purge_unused_voiceover_files();
  }
  return done;
}

bool EditorState::saving_in_background() const { return writer && writer->revision_in_flight().has_value(); }

void EditorState::purge_unused_voiceover_files() {
  std::set<std::string> referenced = journal::voiceover_files(journal);
  for (const auto& t : project.voiceovers) referenced.insert(t.file);
  delete_unreferenced(*this, referenced);
}

void EditorState::discard_session_recordings() {
  if (new_voiceover_files.empty()) return;
  std::set<std::string> referenced;
  if (folder) {
    auto saved = Project::load(*folder);
    if (!saved) {
      new_voiceover_files.clear();
      return;
    }
    for (const auto& t : saved->voiceovers) referenced.insert(t.file);
  }
  delete_unreferenced(*this, referenced);
}

std::size_t EditorState::delete_voiceover_files(const std::vector<std::string>& names) {
  std::vector<fs::path> gone;
  for (const auto& name : names) {
    // Only plain names: a name never reaches outside the voiceover folder.
    if (name.empty() || fs::path(name).filename() != fs::path(name)) continue;
    // Takes are written in the project folder; older projects kept them
    // beside the recording. The copy in the project folder is the one in
    // use, so only that one goes when both exist.
    fs::path path = project.recording / "voiceover" / name;
    if (folder && exists_entry(*folder / "voiceover" / name)) path = *folder / "voiceover" / name;
    std::error_code ec;
    fs::remove(path, ec);
    if (ec && exists_entry(path)) continue;
    std::erase(new_voiceover_files, name);
    gone.push_back(path);
  }
  if (!gone.empty()) narration::forget_files(gone);
  return gone.size();
}

}  // namespace palvoro
