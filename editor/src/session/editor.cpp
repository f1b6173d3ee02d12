/*
 * Builds the effects the editor queues, bounds and drains its requests to the application, and
 * keeps the in-use mark on the open project's folder. The effect builders only fill in a kind and
 * the fields that go with it, leaving the rest at their defaults; nothing happens until the result
 * is queued with push_effect and applied.
 */
#include "editor/src/session/editor.h"

#include <fmt/format.h>

#include "editor/src/session/project_files.h"

namespace palvoro {

EditorEffect EditorEffect::run(EditorCommand command) {
  EditorEffect e;
  e.kind = EffectKind::RunCommand;
  e.command = command;
  return e;
}

EditorEffect EditorEffect::toast(ToastLevel level, std::string title, std::optional<std::string> detail,
                                 double duration) {
  EditorEffect e;
  e.kind = EffectKind::Toast;
  e.level = level;
  e.title = std::move(title);
  e.detail = std::move(detail);
  e.duration = duration;
  return e;
}

EditorEffect EditorEffect::error(std::string title, std::string detail) {
  return toast(ToastLevel::Error, std::move(title), std::move(detail), 8.0);
}

EditorEffect EditorEffect::edit_notice(std::string text) {
  EditorEffect e;
  e.kind = EffectKind::EditNotice;
  // The notice has no field of its own; its text travels in `title`.
  e.title = std::move(text);
  return e;
}

EditorEffect EditorEffect::play_range(double from_ms, double to_ms) {
  EditorEffect e;
  e.kind = EffectKind::PlayRange;
  e.at_ms = from_ms;
  e.to_ms = to_ms;
  return e;
}

EditorEffect EditorEffect::choose_background() {
  EditorEffect e;
  e.kind = EffectKind::ChooseBackground;
  return e;
}

EditorEffect EditorEffect::choose_media(FileChoicePurpose purpose, std::optional<std::uint64_t> slide_id,
                                        std::uint32_t slot, std::size_t index) {
  EditorEffect e;
  e.kind = EffectKind::ChooseMedia;
  e.purpose = purpose;
  e.slide_id = slide_id;
  e.slot = slot;
  e.index = index;
  return e;
}

EditorEffect EditorEffect::add_slide_element(std::uint64_t slide_id, std::size_t position) {
  EditorEffect e;
  e.kind = EffectKind::AddSlideElement;
  e.slide_id = slide_id;
  // The menu position goes in `element_kind`, not in `index`, which other kinds use for clips and
  // songs.
  e.element_kind = position;
  return e;
}

EditorEffect EditorEffect::speak_lines(std::vector<std::uint64_t> ids) {
  EditorEffect e;
  e.kind = EffectKind::SpeakLines;
  e.ids = std::move(ids);
  return e;
}

EditorEffect EditorEffect::present_lines(std::vector<std::uint64_t> ids) {
  // Borrows speak_lines to carry the ids, then replaces the kind. An empty list stays empty and so
  // still means every line.
  EditorEffect e = speak_lines(std::move(ids));
  e.kind = EffectKind::PresentLines;
  return e;
}

EditorEffect EditorEffect::remake_presenter_clips(std::vector<std::uint64_t> ids) {
  EditorEffect e = speak_lines(std::move(ids));
  e.kind = EffectKind::RemakePresenterClips;
  return e;
}

EditorEffect EditorEffect::write_narration(double at_ms, ui_kit::Vec2 anchor) {
  EditorEffect e;
  e.kind = EffectKind::WriteNarration;
  e.at_ms = at_ms;
  e.anchor = anchor;
  return e;
}

EditorEffect EditorEffect::record_part_again(std::uint64_t take_id) {
  EditorEffect e;
  e.kind = EffectKind::RecordPartAgain;
  // The meaning of `item_id` depends on the kind: a take here, a narration line in
  // reword_narration.
  e.item_id = take_id;
  return e;
}

namespace {

// A request about the clip at `clip_index` of the slice list.
EditorEffect about_clip(EffectKind kind, std::size_t clip_index) {
  EditorEffect e;
  e.kind = kind;
  e.index = clip_index;
  return e;
}

}  // namespace

EditorEffect EditorEffect::record_clip_again(std::size_t clip_index) {
  return about_clip(EffectKind::RecordClipAgain, clip_index);
}
EditorEffect EditorEffect::record_run_again(std::size_t clip_index) {
  return about_clip(EffectKind::RecordRunAgain, clip_index);
}

EditorEffect EditorEffect::open_slide_defaults() {
  EditorEffect e;
  e.kind = EffectKind::OpenSlideDefaults;
  return e;
}

EditorEffect EditorEffect::reword_narration(std::uint64_t line_id) {
  EditorEffect e;
  e.kind = EffectKind::RewordNarration;
  e.item_id = line_id;
  return e;
}

EditorEffect EditorEffect::command_toast(ToastLevel level, std::string title, std::string action,
                                         EditorCommand command, double duration) {
  EditorEffect e = toast(level, std::move(title), std::nullopt, duration);
  // Has to come after toast(), which sets the plain Toast kind; the action and command are then
  // added to the same effect.
  e.kind = EffectKind::CommandToast;
  e.action = std::move(action);
  e.command = command;
  return e;
}

Editor::Editor(EditorOptions opts) : options(opts), stats(std::make_unique<FrameStats>(opts.frame_stats)) {
  palette = ui_kit::command_palette::make();
}

void Editor::follow_open_mark() {
  std::optional<std::filesystem::path> folder = project ? project->folder : std::nullopt;
  // The usual case on a frame: the folder is unchanged and the mark is left alone. Two missing
  // folders also compare equal.
  if (folder == open_marked) return;
  // The old mark goes before the new one is taken. After a Save As from folder A to folder B, A is
  // released and B is marked; after a close, A is released and nothing replaces it.
  open_mark.release();
  if (folder) open_mark = busy_projects::mark(*folder);
  open_marked = std::move(folder);
}

void Editor::push_request(EditorRequest request) {
  // Read now because the request is moved into the queue before the answer is needed.
  const bool saved = request.kind == RequestKind::ProjectSaved;
  while (requests.size() >= kMaxRequests) requests.pop_front();
  // Room has been made first, so with 64 requests waiting the oldest is dropped and the queue is
  // back at 64 after this.
  requests.push_back(std::move(request));
  // A saved project's look may be kept for the next new project.
  if (saved) project_files::remember_look(*this);
}

std::vector<EditorRequest> Editor::take_requests() {
  std::vector<EditorRequest> out(std::make_move_iterator(requests.begin()), std::make_move_iterator(requests.end()));
  // Moving the elements out leaves emptied requests in the queue, so it must be cleared or they
  // would be handed over again. The returned list runs from oldest to newest.
  requests.clear();
  return out;
}

double Editor::frame_ms() const {
  // Without a project the rate is 60, about 16.7 ms a frame. A project rate of 0 gives 1000 ms
  // instead of a division by zero.
  const std::uint32_t fps = project ? project->style.fps : 60;
  return 1000.0 / static_cast<double>(fps == 0 ? 1 : fps);
}

std::string counted(std::size_t n, std::string_view word) {
  // Gives "0 clips", "1 clip" and "2 clips" for the word "clip"; the word must be one whose plural
  // only adds an "s".
  return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s");
}

}  // namespace palvoro
