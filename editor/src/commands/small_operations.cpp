/*
 * Editing helpers that check the current state first and then act or refuse. The mask and crop
 * functions change EditorState: the mask edit goes through the project's journal as an undoable
 * change, while the crop keys touch just the draft, which the caller keeps or drops. The video
 * pair is a gate, with add_video_file asking refuse_adding_video before it looks at the file and
 * handing back the path for the caller to use. The remaining two only read.
 */
#include "editor/src/commands/small_operations.h"

#include "editor/src/takes/record_yourself_host.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <fmt/format.h>

#include "base/src/unicode.h"
#include "project/src/timeline.h"
#include "editor/src/session/opening.h"

namespace palvoro {

namespace narration {

}  // namespace narration

namespace ui {

std::optional<std::pair<float, float>> pointer_fraction_in(const ui_kit::Host& host, ui_kit::Rect r) {
  const ui_kit::Vec2 p = host.input().pointer;
  if (p.x < r.min.x || p.x > r.max.x || p.y < r.min.y || p.y > r.max.y) return std::nullopt;
  // The floor avoids dividing by zero when the rectangle has no width or height but the pointer
  // lies exactly on it; the fraction is then 0. Ordinary case: edges 100 and 300 with the pointer
  // at 150 give 50 / 200 = 0.25.
  const float w = std::max(r.max.x - r.min.x, 1e-6f);
  const float h = std::max(r.max.y - r.min.y, 1e-6f);
  return std::pair{(p.x - r.min.x) / w, (p.y - r.min.y) / h};
}

}  // namespace ui

namespace editing {

std::pair<bool, std::size_t> add_mask_rect(EditorState& s, std::uint64_t mask_id) {
  const auto& list = s.project.masks;
  const auto it = std::find_if(list.begin(), list.end(), [&](const Mask& m) { return m.id == mask_id; });
  if (it == list.end()) return {false, 0};
  // Read before the change is applied, because `it` points into the project's own mask list; the
  // result below relies on this number, not on the iterator.
  const std::size_t count = it->more_rects.count;
  if (count >= MoreRects::kCapacity) return {false, MoreRects::kCapacity};
  auto next = masks::add_rect(list, mask_id, Mask::next_rect(*it));
  // Sealing before and after keeps this edit apart from its neighbours in the undo history. Inside
  // an open group both seals are skipped, so the edit stays part of the group's step.
  if (!s.journal.group_open()) s.seal();
  s.pending_label = "Add mask rectangle";
  s.apply_change(ProjectChange::masks(s.project, std::move(next)), s.now_ms());
  if (!s.journal.group_open()) s.seal();
  return {true, count + 1};
}

std::vector<std::uint64_t> camera_layout_targets(const EditorState& s) {
  std::vector<std::uint64_t> ids;
  for (const SelectedItem& item : s.selection_list())
    if (item.kind == SelectionKind::CameraLayout) ids.push_back(item.id);
  if (!ids.empty()) return ids;
  // Reached only without a selected camera layout. When no recording shows at the playhead, the
  // list stays empty.
  if (auto source = timeline::shows_recording_at(s.live_slices(), s.playhead_ms)) {
    // Each match replaces the one before, so the result holds one id at most. Ranges include their
    // start and exclude their end: at source time 2000 an item 1000–2000 does not match, but
    // 2000–3000 does.
    for (const LayoutItem& l : s.project.camera_layouts)
      if (*source >= l.source_start_ms && *source < l.source_end_ms) ids = {l.id};
  }
  return ids;
}

bool refuse_adding_video(Editor& e) {
  // The first condition that holds picks the text, so one toast appears even if several hold. A
  // missing project is no refusal here; add_video_file tests for that itself.
  const char* refusal = nullptr;
  if (e.import_running) {
    refusal = "Something is being imported already";
  } else if (e.part_recording) {
    refusal = "Finish recording the part first";
  } else if (e.voiceover_recording || takes::record_yourself_open(e)) {
    refusal = "Finish recording first";
  } else if (e.project && e.project->slice_preview) {
    refusal = "Stop previewing the recording first";
  }
  if (refusal) e.toast(ToastLevel::Info, refusal);
  return refusal != nullptr;
}

std::optional<std::filesystem::path> add_video_file(Editor& e, const std::filesystem::path& path) {
  // Without a project this returns quietly. The busy checks run before the file check, so a wrong
  // file chosen during an import gets the import message.
  if (!e.project || refuse_adding_video(e)) return std::nullopt;
  if (!session::is_video_file(path)) {
    e.toast(ToastLevel::Warning, "That isn’t a video Palvoro can add", "Choose an MP4, MOV or M4V file.");
    return std::nullopt;
  }
  return path;
}

bool crop_keys(ui_kit::Host& host, EditorState& state, bool keyboard_busy) {
  if (keyboard_busy || !state.crop_draft) return false;
  // Both keys are taken before anything is decided, so a press of either is used up even when the
  // other one settles the outcome.
  const bool enter = host.consume_key(ui_kit::Key::Enter);
  const bool escape = host.consume_key(ui_kit::Key::Escape);
  double dx = 0, dy = 0;
  const auto arrow = [&](ui_kit::Key key, double& axis, double sign) {
    // Drains every matching press of the frame, adding up as it goes: two Right and one Left give
    // dx = 1. Presses with Ctrl, Alt or Command are declined and stay available to other handlers.
    while (host.consume_key_if([&](const ui_kit::KeyPress& k) {
      if (k.key != key || k.ctrl || k.alt || k.command) return false;
      axis += sign * (k.shift ? 10 : 1);
      return true;
    })) {
    }
  };
  arrow(ui_kit::Key::Left, dx, -1);
  arrow(ui_kit::Key::Right, dx, 1);
  arrow(ui_kit::Key::Up, dy, -1);
  arrow(ui_kit::Key::Down, dy, 1);
  CropDraft& d = *state.crop_draft;
  const bool finite = std::isfinite(d.x0) && std::isfinite(d.x1) && std::isfinite(d.y0) && std::isfinite(d.y1);
  if ((dx != 0 || dy != 0) && finite) {
    const double W = std::max(state.recording.video_width, 1.0), H = std::max(state.recording.video_height, 1.0);
    // Moves one axis by clamping the start, not both ends, so hitting an edge doesn't squeeze the
    // rectangle. With 100–300, by = -150 and extent 1920, size is 200, start goes from -50 to 0,
    // and the result is 0–200.
    const auto along = [](double lo, double hi, double by, double extent) {
      const double size = std::clamp(hi - lo, 0.0, extent);
      const double start = std::min(std::max(lo + by, 0.0), extent - size);
      return std::pair{std::round(start), std::round(start + size)};
    };
    std::tie(d.x0, d.x1) = along(d.x0, d.x1, dx, W);
    std::tie(d.y0, d.y1) = along(d.y0, d.y1, dy, H);
  }
  // Escape wins over Enter pressed in the same frame. It also discards any arrow movement just
  // made, since that lives in the draft alone; `d` dangles after the reset.
  if (escape) {
    state.crop_draft.reset();
    return false;
  }
  return enter;
}

}  // namespace editing
}  // namespace palvoro
