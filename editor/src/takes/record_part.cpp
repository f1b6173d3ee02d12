#include "editor/src/takes/record_part.h"

#include <algorithm>

#include "editor/src/frame/editor.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/edits/video_part_edits.h"
#include "editor/src/takes/parts_panel.h"
#include "editor/src/takes/take_recorder.h"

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

void take_in(Editor& e, const take_recorder::TakeContext& context, const std::optional<std::string>& error) {
  if (error) {
    e.push_effect(EditorEffect::error("Couldn\u2019t record the part", *error));
    return;
  }
  if (!e.project || e.project->project.recording != context.folder) return;
  EditorState& s = *e.project;
  if (auto st = edits::reload_recording(s); !st) {
    e.push_effect(EditorEffect::error("Reloading the recording failed", st.error().to_string()));
    return;
  }
  const std::vector<TakeSpan> takes = new_takes(s, context.first_new_session);
  if (takes.empty()) {
    e.toast(ToastLevel::Info, "Nothing was recorded");
    return;
  }
  const PartPlacement where = context.retake_of ? PartPlacement::take(*context.retake_of)
                              : context.after    ? PartPlacement::after(*context.after)
                                                 : PartPlacement::end();
  s.place_parts(where, takes, takes.size() == 1 ? "Record part" : "Record parts", std::nullopt);
  // The preview and the timeline's view start again from the new recording.
  e.player.reset();
  e.playing = false;
  e.clock_running = false;
  e.timeline.reset();
  e.toast(ToastLevel::Success, takes.size() == 1 ? "Recorded a new part" : "Recorded " + counted(takes.size(), "new part"));
}

}  // namespace

namespace {

void start_part(Editor& e, std::optional<std::uint64_t> retake_of,
                std::optional<std::pair<bool, bool>> chosen = std::nullopt) {
  if (!e.project) return;
  e.take_recorder.reset();  // a running take ends first
  const EditorState& s = *e.project;
  const std::filesystem::path folder = s.project.recording;
  auto metadata = Metadata::read(folder);
  if (!metadata) {
    e.push_effect(EditorEffect::error(kStartFailed, metadata.error().to_string()));
    return;
  }
  take_recorder::TakeContext context{folder, retake_of, 0, std::nullopt};
  if (!retake_of) {
    const PartPlacement place = edits::record_target(s);
    if (place.kind == PartPlacement::Kind::After) context.after = place.first;
  }
  for (const Session& session : metadata->sessions)
    context.first_new_session = std::max(context.first_new_session, session.index + 1);
  take_recorder::CaptureFlags flags = retake_of ? take_recorder::session_capture(folder, *metadata, retake_of)
                                                      : take_recorder::capture_flags(*metadata);
  if (chosen) {
    flags.camera = flags.camera && chosen->first;
    flags.microphone = flags.microphone && chosen->second;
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

void poll_take(Editor& e, ui_kit::Host& host) {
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
      take_in(e, context, answer.error);
      host.request_repaint();
      break;
    }
  }
}

}  // namespace palvoro::takes
