// Bodies still to come; each keeps the session unchanged.
#include "compositor/src/scene/scene.h"
#include "editor/src/state/editor_state.h"

namespace palvoro {

// Defaulted here and not in the class, so the code that destroys the members is generated in this
// source file.
EditorState::~EditorState() = default;
// Fails for every folder with an error that names it, so a caller gets no session and has to
// handle the error branch.
Result<EditorState> EditorState::open(const std::filesystem::path& folder) {
  return fail("opening " + folder.string());
}
// Takes its parts by value and moves them in, so a caller that passes temporaries or moved objects
// pays for no deep copy. Without a folder the session holds nullopt there, and fields not set here
// keep their defaults.
EditorState EditorState::make(Project project, LoadedRecording recording, Style style,
                              std::optional<std::filesystem::path> folder) {
  EditorState s;
  s.project = std::move(project);
  s.recording = std::move(recording);
  s.style = std::move(style);
  s.folder = std::move(folder);
  return s;
}
// Fails with a text that sends the person to Save As, and leaves the folder and the dirty flag
// alone.
Status EditorState::save() { return fail("project has not been saved yet; use Save As"); }
// Hands back the target itself, neither made absolute nor normalised.
Result<std::filesystem::path> EditorState::save_to(const std::filesystem::path& target) { return target; }
std::string EditorState::name() const { return {}; }
// A caller that divides by this length has to handle zero.
double EditorState::length_ms() const { return 0; }
double EditorState::now_ms() const { return 0; }
void EditorState::apply_change(ProjectChange, double) {}
void EditorState::after_change() {}
void EditorState::begin_edit_group() {}
void EditorState::end_edit_group() {}
void EditorState::flush_pending_edit() {}
// nullopt means there is no change, so test the result before passing it on to apply_change.
std::optional<ProjectChange> EditorState::prune_slides_change() const { return std::nullopt; }
void EditorState::set_slices(std::vector<Slice>, bool, std::size_t) {}
void EditorState::move_clip(std::size_t, std::size_t) {}
void EditorState::move_part(std::size_t, std::size_t) {}
void EditorState::rename_take(std::uint64_t, const std::string&) {}
void EditorState::place_parts(const PartPlacement&, std::span<const TakeSpan>, const std::string&,
                              const std::optional<std::string>&) {}
void EditorState::set_style(Style, const std::string&) {}
void EditorState::record_words(std::size_t, std::size_t, std::vector<Word>, const std::string&) {}
void EditorState::note_transcript_changed() {}
// False, here and in redo, tells the caller that no step was taken, in line with journal::undo and
// journal::redo returning no result.
bool EditorState::undo() { return false; }
bool EditorState::redo() { return false; }
void EditorState::select_item(SelectionKind, std::uint64_t) {}
// The empty list agrees with item_exists, which answers false for whatever item it is given.
std::vector<SelectedItem> EditorState::selection_list() const { return {}; }
void EditorState::prune_selection() {}
bool EditorState::item_exists(SelectedItem) const { return false; }
// A view into project.slices and not a copy: it dangles once that vector is replaced or
// reallocated, so take it again after an edit.
std::span<const Slice> EditorState::live_slices() const { return project.slices; }
void EditorState::set_playhead_clamped(double ms) { playhead_ms = ms; }
void EditorState::apply_pending_seek() {}
// Stores the level as given, with no lower or upper limit applied.
void EditorState::set_default_zoom_level(double level) { default_zoom_level = level; }
std::vector<TakeSpan> EditorState::take_spans() const { return {}; }
void EditorState::relink_narration_audio() {}
void EditorState::purge_unused_voiceover_files() {}
void EditorState::discard_session_recordings() {}
std::size_t EditorState::delete_voiceover_files(const std::vector<std::string>&) { return 0; }
void EditorState::poll_background_work() {}
void EditorState::sync_camera_analysis() {}
void EditorState::wait_for_waveform() {}
Scene EditorState::build_scene_at(std::uint32_t, std::uint32_t) { return Scene{}; }

bool media_check::usable(MediaCheckCache&, const std::filesystem::path&, MediaKind) { return true; }
// Compares the paths element by element without asking the disk: "a/b" equals "a//b" but differs
// from "a/./b", and a link differs from its target.
bool paths::same_file(const std::filesystem::path& a, const std::filesystem::path& b) { return a == b; }
std::filesystem::path paths::relative_to(const std::filesystem::path& p, const std::filesystem::path&) { return p; }
std::vector<MediaItem> style_media::of(const Style&) { return {}; }
void style_media::rewrite(Style&, const journal::PathMap&) {}
void style_media::resolve_media_paths(Style&, const std::optional<std::filesystem::path>&) {}
void style_media::drop_missing_media(Style&, MediaCheckCache&) {}
Status style_media::copy_media_to(Style&, const std::filesystem::path&, const std::filesystem::path&) { return {}; }
void style_media::make_relative(Style&, const std::filesystem::path&) {}

// Neither an id nor a label exists here, so callers test the optional, and the pointer of
// head_label before reading through it.
std::optional<std::uint64_t> Journal::head_id() const { return std::nullopt; }
const std::string* Journal::head_label() const { return nullptr; }
namespace journal {
void record(Journal&, JournalChange, const std::string&, double) {}
void begin_group(Journal&) {}
void end_group(Journal&) {}
// No argument is read, so a null transcript is accepted, and the project and style stay as they
// were.
std::optional<UndoResult> undo(Journal&, Project&, Style&, Transcript*) { return std::nullopt; }
std::optional<UndoResult> redo(Journal&, Project&, Style&, Transcript*) { return std::nullopt; }
void restore_range(Transcript&, std::size_t, const std::vector<Word>&, const std::vector<Word>&) {}
bool is_noop(const JournalChange&) { return false; }
std::set<MediaItem> slide_pictures(const Journal&) { return {}; }
std::set<MediaItem> style_media(const Journal&) { return {}; }
std::set<std::string> voiceover_files(const Journal&) { return {}; }
void rewrite_paths(Journal&, const PathMap&) {}
std::size_t entry_bytes(const JournalEntry&) { return 0; }
}  // namespace journal

// The empty cache fits the lookups below, which find neither an id nor an index.
ClipCache ClipCache::make(std::span<const Slice>) { return {}; }
std::optional<std::uint64_t> ClipCache::id_at(std::size_t) const { return std::nullopt; }
std::optional<std::size_t> ClipCache::index_of(std::uint64_t) const { return std::nullopt; }
bool clips::sync(ClipCache&, std::span<const Slice>) { return false; }

}  // namespace palvoro
