#include "editor/src/takes/record_yourself_host.h"

#include <utility>

#include "editor/src/takes/record_scope.h"
#include "editor/src/takes/record_yourself.h"

namespace palvoro::takes {

namespace {

void push_all(Editor& e, std::vector<EditorEffect>& effects) {
  for (EditorEffect& effect : effects) e.push_effect(std::move(effect));
}

}  // namespace

void bind_playback(Editor& e, RecordYourself& flow) {
  flow.playing = e.playing;
  flow.set_playing = [&e](bool on) {
    e.playing = on;
    e.shuttle_speed = 0;
    e.shuttle_accumulator = 0;
  };
}

RecordYourself& record_yourself_of(Editor& e) {
  if (!e.record_yourself) e.record_yourself = std::make_shared<RecordYourself>();
  return *e.record_yourself;
}

bool record_yourself_open(const Editor& e) { return e.record_yourself && !e.record_yourself->is_closed(); }

bool recording_yourself(const Editor& e) { return e.record_yourself && e.record_yourself->recording(); }

bool recording_into_project(const Editor& e) {
  return e.part_recording || e.voiceover_recording || e.take_recorder || record_yourself_open(e);
}

void start_record_yourself(Editor& e) {
  if (!e.project || e.voiceover_recording) return;
  RecordYourself& flow = record_yourself_of(e);
  bind_playback(e, flow);
  flow.present_with = e.prefs.present_with == editor::PresentWith::Camera ? 0 : 1;
  std::vector<EditorEffect> effects;
  flow.open(*e.project, effects);
  push_all(e, effects);
}

bool open_record_yourself_over(Editor& e, double start_ms, double end_ms, std::optional<std::string> name,
                               std::uint8_t present_with) {
  if (!e.project) return false;
  RecordYourself& flow = record_yourself_of(e);
  if (!flow.is_closed() && !flow.cancel_if_setup()) return false;
  bind_playback(e, flow);
  flow.present_with = e.prefs.present_with == editor::PresentWith::Camera ? 0 : 1;
  std::vector<EditorEffect> effects;
  flow.open_with_request(*e.project, start_ms, end_ms, std::move(name), present_with, effects);
  push_all(e, effects);
  return true;
}

}  // namespace palvoro::takes
