#include "editor/src/takes/record_part.h"

#include <algorithm>
#include <cmath>

#include "editor/src/session/editor.h"
#include "editor/src/session/toasts.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/edits/video_part_edits.h"
#include "editor/src/takes/parts_panel.h"
#include "editor/src/takes/take_recorder.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::takes {

namespace {

constexpr const char* kStartFailed = "Couldn\u2019t start recording";

// The takes of the reloaded recording from the first new index on, in order.
std::vector<TakeSpan> new_takes(const EditorState& s, std::uint64_t first_new) {
  std::vector<TakeSpan> out;
  for (const TakeSpan& t : s.take_spans())
    if (t.id >= first_new && t.source_end_ms > t.source_start_ms) out.push_back(t);
  std::sort(out.begin(), out.end(), [](const TakeSpan& a, const TakeSpan& b) { return a.id < b.id; });
  return out;
}

PartPlacement placement_of(const take_recorder::TakeContext& context) {
  return context.in_place_of && context.run_last ? PartPlacement::between(*context.in_place_of, *context.run_last)
         : context.in_place_of                   ? PartPlacement::replace(*context.in_place_of)
         : context.retake_of                     ? PartPlacement::take(*context.retake_of)
         : context.after                         ? PartPlacement::after(*context.after)
                                                 : PartPlacement::end();
}

void take_in(Editor& e, ui_kit::Host& host, const std::filesystem::path& folder, std::uint64_t first_new_session,
             const PartPlacement& where, const std::optional<std::string>& error) {
  if (error) {
    e.push_effect(EditorEffect::error("Recording failed", *error));
    return;
  }
  auto joined = join_new_takes(e, folder, first_new_session, where);
  if (auto* failed = std::get_if<std::string>(&joined)) {
    if (!failed->empty()) e.push_effect(EditorEffect::error("Reloading the recording failed", *failed));
    return;
  }
  const std::size_t count = std::get<std::size_t>(joined);
  if (count == 0) {
    e.toast(ToastLevel::Info, "No take was recorded");
    return;
  }
  std::string title = "Recorded " + std::to_string(count) + " takes";
  if (count == 1 && e.project) {
    const std::vector<TakeSpan> added = new_takes(*e.project, first_new_session);
    if (!added.empty()) title = "Recorded " + edits::part_label(*e.project, added.front().id);
  }
  // Shown at once, its Undo bound to the step that put the takes in.
  EditorEffect t =
      EditorEffect::toast(ToastLevel::Success, std::move(title), ui_kit::words::in_desktop_words_owned("Ctrl+Z to undo"));
  t.action = "Undo";
  session::bind_undo_toast(e, host, t);
}

}  // namespace

void finish_handed_part(Editor& e, ui_kit::Host& host, const std::filesystem::path& folder,
                        std::uint64_t first_new_session, const PartPlacement& where,
                        const std::optional<std::string>& error) {
  take_in(e, host, folder, first_new_session, where, error);
  host.request_repaint();
}

std::variant<std::size_t, std::string> join_new_takes(Editor& e, const std::filesystem::path& folder,
                                                      std::uint64_t first_new_session, const PartPlacement& where) {
  if (!e.project || e.project->project.recording != folder) return std::string();
  EditorState& s = *e.project;
  // A recording that wrote no new session leaves the loaded recording, the
  // preview and the project's caches as they were.
  if (auto metadata = Metadata::read(folder)) {
    const bool grew = std::any_of(metadata->sessions.begin(), metadata->sessions.end(),
                                  [&](const Session& session) { return session.index >= first_new_session; });
    if (!grew) return std::size_t{0};
  }
  if (auto st = edits::reload_recording(s); !st) return st.error().to_string();
  const std::vector<TakeSpan> takes = new_takes(s, first_new_session);
  if (takes.empty()) return std::size_t{0};
  s.place_parts(where, takes, "Record part", std::nullopt);
  // The preview and the timeline's view start again from the new recording.
  e.player.reset();
  e.playing = false;
  e.clock_running = false;
  e.timeline.reset();
  return takes.size();
}

bool list_thrown_away_take(Editor& e, const std::filesystem::path& folder) {
  if (!e.project || e.project->project.recording != folder) return false;
  EditorState& s = *e.project;
  auto metadata = Metadata::read(folder);
  if (!metadata) return false;
  const auto& known = s.recording.session_ranges;
  const bool grew = std::any_of(metadata->sessions.begin(), metadata->sessions.end(), [&](const Session& session) {
    return std::none_of(known.begin(), known.end(), [&](const auto& r) { return r.session == session.index; });
  });
  if (!grew || !edits::reload_recording(s)) return false;
  // The preview plays from the recording as it now is.
  e.player.reset();
  e.playing = false;
  e.clock_running = false;
  e.timeline.reset();
  return true;
}

namespace {

// Starts the take recorder for a part that goes at `at` (where
// `edits::record_target` says when absent). A part recorded in place of a
// take, or of one clip, records the same part of the screen as that take.
void start_part(Editor& e, std::optional<std::uint64_t> retake_of,
                std::optional<std::pair<bool, bool>> chosen = std::nullopt,
                std::optional<PartPlacement> at = std::nullopt) {
  if (!e.project) return;
  e.take_recorder.reset();  // a running take ends first
  const EditorState& s = *e.project;
  const std::filesystem::path folder = s.project.recording;
  auto metadata = Metadata::read(folder);
  if (!metadata) {
    e.push_effect(EditorEffect::error("Couldn\u2019t read the recording", metadata.error().to_string()));
    return;
  }
  take_recorder::TakeContext context{folder, retake_of, 0, std::nullopt, std::nullopt, std::nullopt};
  const PartPlacement place = at ? *at : retake_of ? PartPlacement::take(*retake_of) : edits::record_target(s);
  if (place.kind == PartPlacement::Kind::After) context.after = place.first;
  if (place.kind == PartPlacement::Kind::Replace) context.in_place_of = place.first;
  if (place.kind == PartPlacement::Kind::Between) {
    context.in_place_of = place.first;
    context.run_last = place.last;
  }
  for (const Session& session : metadata->sessions)
    context.first_new_session = std::max(context.first_new_session, session.index + 1);
  take_recorder::CaptureFlags flags = retake_of ? take_recorder::session_capture(folder, *metadata, retake_of)
                                                : take_recorder::capture_flags(*metadata);
  if (chosen) {
    flags.camera = flags.camera && chosen->first;
    flags.microphone = flags.microphone && chosen->second;
  }
  if (e.hand_over_parts) {
    // The application records the part, with the control bar, the tray and
    // the shortcuts of any take of its own, and hands the takes back.
    e.part_recording = false;
    e.handed_part = Editor::HandedPart{folder, retake_of, flags.camera, flags.microphone, place,
                                       context.first_new_session};
    e.push_request(EditorRequest{RequestKind::RecordPart, folder, std::nullopt, std::nullopt});
    return;
  }
  auto take = take_recorder::start(e.wake, folder, context, retake_of, flags.camera, flags.microphone);
  if (!take) {
    e.part_recording = false;
    e.push_effect(EditorEffect::error(kStartFailed, take.error().to_string()));
    return;
  }
  e.take_recorder = std::make_shared<take_recorder::TakeRecorder>(std::move(*take));
  e.part_recording = true;
}

}  // namespace

void record_next_part(Editor& e) { start_part(e, std::nullopt); }
void record_next_part(Editor& e, bool camera, bool microphone) {
  start_part(e, std::nullopt, std::pair{camera, microphone});
}
void record_part_again(Editor& e, std::uint64_t take_id) { start_part(e, take_id); }
void record_part_again(Editor& e, std::uint64_t take_id, bool camera, bool microphone) {
  start_part(e, take_id, std::pair{camera, microphone});
}
void record_run_again(Editor& e, const Slice& first, const Slice& last, bool camera, bool microphone) {
  if (!e.project) return;
  const PartPlacement place = PartPlacement::between(first, last);
  start_part(e, edits::take_for_target(*e.project, place), std::pair{camera, microphone}, place);
}
void record_clip_again(Editor& e, const Slice& clip, bool camera, bool microphone) {
  if (!e.project) return;
  const PartPlacement place = PartPlacement::replace(clip);
  start_part(e, edits::take_for_target(*e.project, place), std::pair{camera, microphone}, place);
}

namespace {

bool recording_busy(const Editor& e) {
  return e.take_recorder || e.part_recording || e.agent_part || e.voiceover_recording;
}

void stop_playing(Editor& e) {
  e.playing = false;
  e.shuttle_speed = 0;
  e.shuttle_accumulator = 0;
  e.stop_at.reset();
}

// An agent's part, started on the frame after it was asked for.
void start_agent_part(Editor& e) {
  if (!e.agent_part || e.take_recorder) return;
  const PartPlacement place = *e.agent_part;
  e.agent_part.reset();
  if (!e.project) return;
  const std::optional<std::uint64_t> replaced = edits::placement_take(*e.project, place);
  switch (place.kind) {
    case PartPlacement::Kind::Take: return start_part(e, replaced);
    // A part (a run of clips) or one clip recorded again replaces just
    // that, not every clip of its take.
    case PartPlacement::Kind::Between:
    case PartPlacement::Kind::Replace: return start_part(e, replaced, std::nullopt, place);
    case PartPlacement::Kind::End:
    case PartPlacement::Kind::After: return start_part(e, std::nullopt, std::nullopt, place);
  }
}

double whole_ms(double ms) { return std::round(ms) / 1000; }

}  // namespace

void ask_record_part_again(Editor& e, std::uint64_t take_id) {
  if (!e.project || recording_busy(e)) return;
  const std::filesystem::path folder = e.project->project.recording;
  auto metadata = Metadata::read(folder);
  if (!metadata) {
    e.push_effect(EditorEffect::error("Couldn\u2019t read the recording", metadata.error().to_string()));
    return;
  }
  const take_recorder::CaptureFlags flags = take_recorder::session_capture(folder, *metadata, take_id);
  Editor::RecordPartRequest r;
  r.title = "Record " + edits::part_label(*e.project, take_id) + " again";
  r.where = "It takes that part's place.";
  r.again = take_id;
  r.has_camera = r.camera = flags.camera;
  r.has_microphone = r.microphone = flags.microphone;
  if (metadata->external_device && !metadata->external_device->name.empty()) r.device = metadata->external_device->name;
  // The take recorded again keeps its part of the screen.
  for (const Session& session : metadata->sessions)
    if (session.index == take_id) r.whole_screen = !session.capture_bounds;
  e.record_part = std::move(r);
}

void ask_record_run_again(Editor& e, std::size_t clip_index) {
  if (!e.project || recording_busy(e)) return;
  const auto run = e.project->clip_at_time(clip_index);
  const std::span<const Slice> slices = e.project->live_slices();
  if (!run || run->count == 0 || run->first + run->count > slices.size()) return;
  ask_record_part_again(e, run->take_id);
  if (!e.record_part || e.record_part->again != run->take_id) return;
  e.record_part->run = std::pair{slices[run->first], slices[run->first + run->count - 1]};
}

void ask_record_clip_again(Editor& e, std::size_t clip_index) {
  if (!e.project || recording_busy(e) || clip_index >= e.project->project.slices.size()) return;
  const Slice clip = e.project->project.slices[clip_index];
  if (!clip.is_source()) return;
  const std::optional<std::uint64_t> take = edits::take_for_target(*e.project, PartPlacement::replace(clip));
  if (!take) return;
  ask_record_part_again(e, *take);
  if (!e.record_part || e.record_part->again != take) return;
  e.record_part->where = "It takes that clip's place.";
  e.record_part->clip = clip;
}

std::variant<PartRequestReply, std::string> request_part_recording(Editor& e, const PartPlacement& place) {
  if (!e.agent_parts) return std::string("This editor records its parts itself.");
  if (e.take_recorder || e.part_recording || e.agent_part) return std::string("A part is already being recorded.");
  if (!e.project) return std::string("No project is open.");
  const EditorState& s = *e.project;
  const std::vector<TakeSpan> spans = s.take_spans();
  PartRequestReply reply;
  reply.replaced_take = edits::placement_take(s, place);
  reply.folder = s.project.recording.string();
  if (auto metadata = Metadata::read(s.project.recording)) {
    const take_recorder::CaptureFlags flags =
        reply.replaced_take ? take_recorder::session_capture(s.project.recording, *metadata, reply.replaced_take)
                            : take_recorder::capture_flags(*metadata);
    reply.keeps_sound = flags.camera || flags.microphone;
  }
  for (const TakeSpan& t : spans) reply.known_takes.push_back(t.id);
  stop_playing(e);
  e.agent_part = place;
  return reply;
}

std::variant<NewPart, std::string> find_new_part(const Editor& e, std::span<const std::uint64_t> known_takes) {
  if (!e.project) return std::string("the project was closed");
  const EditorState& s = *e.project;
  const std::vector<TakeSpan> spans = s.take_spans();
  std::optional<PlacedSlice> found;
  std::optional<TakeSpan> found_take;
  for (const PlacedSlice& p : timeline::placed_slices(s.project.slices)) {
    if (!p.slice.is_source()) continue;
    const auto take = takes::take_of_slice(spans, p.slice);
    if (!take || std::find(known_takes.begin(), known_takes.end(), take->id) != known_takes.end()) continue;
    if (found) return std::string("it has more than one take");
    found = p;
    found_take = take;
  }
  if (!found) return std::string("the part isn't in the edit");
  const Slice& slice = found->slice;
  const double scale = slice.time_scale;
  if (std::abs(slice.source_start_ms - found_take->source_start_ms) >= 1 || !(scale > 0) ||
      std::abs(1 / scale - 1) >= 1e-6)
    return std::string("it was changed before it could be trimmed");
  NewPart part;
  part.label = edits::part_label(s, found_take->id);
  part.start_s = whole_ms(found->start_ms);
  part.length_s = whole_ms((slice.source_end_ms - slice.source_start_ms) * scale);
  return part;
}

void poll_take(Editor& e, ui_kit::Host& host) {
  start_agent_part(e);
  if (!e.take_recorder) return;
  const take_recorder::TakePoll answer = take_recorder::poll(*e.take_recorder);
  switch (answer.kind) {
    case take_recorder::TakePoll::Kind::Idle:
      host.request_repaint_after(0.1);
      break;
    case take_recorder::TakePoll::Kind::Started:
      host.request_window(ui_kit::WindowCommand::Minimise);
      host.request_repaint_after(0.1);
      break;
    case take_recorder::TakePoll::Kind::Finished: {
      const take_recorder::TakeContext context = e.take_recorder->context();
      e.take_recorder.reset();
      e.part_recording = false;
      host.request_window(ui_kit::WindowCommand::Focus);
      take_in(e, host, context.folder, context.first_new_session, placement_of(context), answer.error);
      host.request_repaint();
      break;
    }
  }
}

}  // namespace palvoro::takes
