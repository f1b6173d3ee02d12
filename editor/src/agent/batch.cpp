// The edit batch engine: dispatch, the runner and the reporting helpers.

#include "editor/src/agent/batch.h"

#include <cmath>
#include <type_traits>

#include <fmt/format.h>

#include "editor/src/agent/items_write.h"
#include "editor/src/agent/op_words.h"
#include "editor/src/agent/replies.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::agents {

namespace words {
std::string not_one_of(std::string_view label, std::string_view word, std::string_view choices) {
  return fmt::format("{} {} isn't one of: {}", label, json::Value(std::string(word)).dump(), choices);
}
}  // namespace words

namespace report {

void add_created(EditBatch& batch, std::string_view op, std::string_view kind, std::uint64_t id) {
  json::Value entry = json::Value::object();
  entry["op"] = std::string(op);
  entry["kind"] = std::string(kind);
  entry["id"] = id;
  batch.created.push_back(std::move(entry));
}

void add_created_take(EditBatch& batch, std::string_view part_label) {
  json::Value entry = json::Value::object();
  entry["op"] = "add_video";
  entry["kind"] = "takes";
  entry["id"] = std::string(part_label);
  batch.created.push_back(std::move(entry));
}

void add_note(EditBatch& batch, std::string text) { batch.notes.push_back(std::move(text)); }

std::string format_time(double ms) { return format_clock_tenths(ms); }

std::string_view plural(std::size_t n) { return n == 1 ? "" : "s"; }

std::string default_marker_label(const std::optional<std::string>& label, std::size_t n) {
  if (label) {
    std::string t = *label;
    const auto b = t.find_first_not_of(" \t\r\n");
    const auto e = t.find_last_not_of(" \t\r\n");
    if (b != std::string::npos) return t.substr(b, e - b + 1);
  }
  return fmt::format("Marker {}", n);
}

}  // namespace report

namespace {

struct Dispatch {
  EditBatch& b;
  EditorState& s;
  const Op& whole;

  OpResult operator()(const Op::Cut& op) const { return ops::cut(b, s, op); }
  OpResult operator()(const Op::Keep& op) const { return ops::keep(b, s, op); }
  OpResult operator()(const Op::Split& op) const { return ops::split(b, s, op); }
  OpResult operator()(const Op::Speed& op) const { return ops::speed(b, s, op); }
  OpResult operator()(const Op::DeleteClip& op) const { return ops::delete_clip(b, s, op); }
  OpResult operator()(const Op::MoveClip& op) const { return ops::move_clip(b, s, op); }
  OpResult operator()(const Op::CutWords& op) const { return ops::cut_words(b, s, op); }
  OpResult operator()(const Op::RestoreWords& op) const { return ops::restore_words(b, s, op); }
  OpResult operator()(const Op::CorrectWords& op) const { return ops::correct_words(b, s, op); }
  OpResult operator()(const Op::CaptionWords& op) const { return ops::caption_words(b, s, op); }
  OpResult operator()(const Op::Paragraph& op) const { return ops::paragraph(b, s, op); }
  OpResult operator()(const Op::CleanUpSpeech& op) const { return ops::clean_up_speech(b, s, op); }
  OpResult operator()(const Op::Transition& op) const { return ops::transition(b, s, op); }
  OpResult operator()(const Op::Look& op) const { return ops::look(b, s, op); }
  OpResult operator()(const Op::Preset& op) const { return ops::preset(b, s, op); }
  OpResult operator()(const Op::DuplicateSlide& op) const { return ops::duplicate_slide(b, s, op); }
  OpResult operator()(const Op::AddNextStep& op) const { return ops::add_next_step(b, s, op); }
  OpResult operator()(const Op::RemoveAllCallouts& op) const { return ops::remove_all_callouts(b, s, op); }
  OpResult operator()(const Op::Pointer& op) const { return ops::pointer(b, s, op); }
  OpResult operator()(const Op::MovePart& op) const { return ops::move_part(b, s, op); }
  OpResult operator()(const Op::RemovePart& op) const { return ops::remove_part(b, s, op); }
  OpResult operator()(const Op::AddTake& op) const { return ops::add_take(b, s, op); }
  OpResult operator()(const Op::Transitions& op) const { return ops::transitions(b, s, op); }
  OpResult operator()(const Op::Hold& op) const { return ops::hold(b, s, op); }
  OpResult operator()(const Op::HoldLength& op) const { return ops::hold_length(b, s, op); }
  OpResult operator()(const Op::AddZoom& op) const { return ops::add_zoom(b, s, op); }
  OpResult operator()(const Op::UpdateZoom& op) const { return ops::update_zoom(b, s, op); }
  OpResult operator()(const Op::RemoveAllZooms& op) const { return ops::remove_all_zooms(b, s, op); }
  OpResult operator()(const Op::AddMask& op) const { return ops::add_mask(b, s, op); }
  OpResult operator()(const Op::AddLens& op) const { return ops::add_lens(b, s, op); }
  OpResult operator()(const Op::AddMarker& op) const { return ops::add_marker(b, s, op); }
  OpResult operator()(const Op::RestoreAutoZooms& op) const { return ops::restore_auto_zooms(b, s, op); }
  OpResult operator()(const Op::TidyUp& op) const { return ops::tidy_up(b, s, op); }
  OpResult operator()(const Op::NumberSteps& op) const { return ops::number_steps(b, s, op); }
  OpResult operator()(const Op::AddClickCallouts& op) const { return ops::add_click_callouts(b, s, op); }
  OpResult operator()(const Op::AddCallout& op) const { return ops::add_callout(b, s, op); }
  OpResult operator()(const Op::AddNarration& op) const { return ops::add_narration(b, s, op); }
  OpResult operator()(const Op::UpdateNarration& op) const { return ops::update_narration(b, s, op); }
  OpResult operator()(const Op::MakeRoomForNarration& op) const { return ops::make_room_for_narration(b, s, op); }
  OpResult operator()(const Op::CameraLayout& op) const { return ops::camera_layout(b, s, op); }
  OpResult operator()(const Op::Volume& op) const { return ops::volume(b, s, op); }
  OpResult operator()(const Op::TrackPreset& op) const { return ops::track_preset(b, s, op); }
  OpResult operator()(const Op::Music& op) const { return ops::music(b, s, op); }
  OpResult operator()(const Op::CameraLook& op) const { return ops::camera_look(b, s, op); }
  OpResult operator()(const Op::AddSlide& op) const { return ops::add_slide(b, s, op); }
  OpResult operator()(const Op::UpdateSlide& op) const { return ops::update_slide(b, s, op); }
  OpResult operator()(const Op::AddElement& op) const { return ops::add_element(b, s, op); }
  OpResult operator()(const Op::UpdateElement& op) const { return ops::update_element(b, s, op); }
  OpResult operator()(const Op::RemoveElement& op) const { return ops::remove_element(b, s, op); }
  OpResult operator()(const Op::ArrangeElements& op) const { return ops::arrange_elements(b, s, op); }
  OpResult operator()(const Op::SlideDefaults& op) const { return ops::slide_defaults(b, s, op); }
  OpResult operator()(const Op::UpdateCallout& op) const { return ops::update_callout(b, s, op); }
  OpResult operator()(const Op::StyleCallouts& op) const { return ops::style_callouts(b, s, op); }
  OpResult operator()(const Op::SaveCalloutStyle& op) const { return ops::save_callout_style(b, s, op); }
  OpResult operator()(const Op::AddVideo& op) const { return ops::add_video(b, s, op); }
  OpResult operator()(const Op::AddDeck& op) const { return ops::add_deck(b, s, op); }
  OpResult operator()(const Op::AddSavedSlide& op) const { return ops::add_saved_slide(b, s, op); }
  OpResult operator()(const Op::SlidePictureFrame& op) const { return ops::slide_picture_frame(b, s, op); }
  OpResult operator()(const Op::Update& op) const { return update_item(s, op.kind, op.id, op.set); }
  OpResult operator()(const Op::Delete& op) const { return delete_item(s, op.kind, op.id); }
};

}  // namespace

OpResult apply_op(EditBatch& batch, EditorState& state, const Op& op) {
  return std::visit(Dispatch{batch, state, op}, op.v);
}

}  // namespace palvoro::agents
