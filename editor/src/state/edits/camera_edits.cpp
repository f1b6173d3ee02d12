/*
 * Changes how and where the camera shows by altering copies of the project's slides, camera layout
 * items or zooms, or of the style, and handing each copy back whole. Functions given a take or a
 * stretch first turn it into slide ids or a range of recording time, the time layout items are
 * stored in. Most edits pass their label along with the new list; set_range instead applies under
 * s.pending_label, which its callers set just before. New layout items take their ids from
 * s.project.next_zoom_id, so that counter has to move past the ids handed out.
 */
#include "editor/src/state/edits/camera_edits.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/camera_layout_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"
#include "project/src/camera_takes.h"

namespace palvoro::camera_edits {
namespace {

// Largest gap or overlap at which remove_camera_change still treats two items as touching.
constexpr double kSlackMs = 50;
constexpr double kShortestMs = 100;
constexpr double kBigMs = 2500;
// Three times kBigMs, so a take that gets both pieces keeps at least 2500 ms between them.
constexpr double kBothEndsMs = 7500;

// The pointer reaches into s.project.camera_takes, so it must not be used once that list has
// changed; null for an unknown id.
const CameraTake* find_take(const EditorState& s, std::uint64_t id) {
  for (const CameraTake& t : s.project.camera_takes)
    if (t.id == id) return &t;
  return nullptr;
}

std::vector<std::uint64_t> take_slides(const CameraTake& take) {
  std::vector<std::uint64_t> out;
  for (const CameraPiece& p : take.pieces)
    if (p.slide) out.push_back(*p.slide);
  return out;
}

bool listed(std::span<const std::uint64_t> ids, std::uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Ids are handed out from the project's counter; cutting items hands out
// more than one, so the counter moves past every id the list now holds.
void advance_past(EditorState& s, const std::vector<LayoutItem>& list) {
  for (const LayoutItem& i : list) s.project.next_zoom_id = std::max(s.project.next_zoom_id, i.id + 1);
}

// The layout over [a, b] of the recording, committed under the pending label.
void set_range(EditorState& s, double a, double b, CameraLayout layout) {
  // Two ids are set aside, then advance_past goes further if the list holds a higher one: with 10
  // offered the counter becomes 12, or 14 if the list holds id 13.
  const std::uint64_t offered = s.project.next_zoom_id;
  auto [list, id] = camera_layouts::set_layout_between(s.project.camera_layouts, a, b, layout,
                                                       s.style.camera.default_layout, offered);
  (void)id;
  s.project.next_zoom_id = offered + 2;
  advance_past(s, list);
  s.apply_change(ProjectChange::camera_layouts(s.project, std::move(list)), s.now_ms());
}

void commit_layouts(EditorState& s, const std::string& label, std::vector<LayoutItem> list) {
  edits::commit(s, label, ProjectChange::camera_layouts(s.project, std::move(list)));
}

}  // namespace

bool set_camera_on_slide(EditorState& s, std::uint64_t id, CameraLayout layout) {
  std::vector<SlideItem> slides = s.project.slides;
  auto it = std::find_if(slides.begin(), slides.end(), [&](const SlideItem& i) { return i.id == id; });
  // An unset camera never equals a layout, so a slide without its own camera takes the layout
  // explicitly.
  if (it == slides.end() || it->camera == layout) return false;
  it->camera = layout;
  edits::commit(s, "You on this slide", ProjectChange::slides(s.project, std::move(slides)));
  return true;
}

bool set_camera_take_layout(EditorState& s, std::uint64_t id, CameraLayout layout) {
  const CameraTake* take = find_take(s, id);
  if (!take) return false;
  const std::string label =
      fmt::format("{}: {}", camera_timeline::take_label(s, id), edits::camera_layout_name(layout));
  // Slides and span are copied out before the commit below, which may change the project data that
  // `take` points into.
  const auto on = take_slides(*take);
  const auto span = take->source_span();
  bool changed = false;
  std::vector<SlideItem> slides = s.project.slides;
  bool slides_changed = false;
  for (SlideItem& slide : slides)
    if (listed(on, slide.id) && slide.camera != layout) {
      slide.camera = layout;
      slides_changed = true;
    }
  if (slides_changed) {
    edits::commit(s, label, ProjectChange::slides(s.project, std::move(slides)));
    changed = true;
  }
  if (span) {
    s.pending_label = label;
    set_range(s, span->start, span->end, layout);
    changed = true;
  }
  return changed;
}

bool set_stretch_layout(EditorState& s, const camera_timeline::Stretch& stretch, CameraLayout layout) {
  if (stretch.whole) return false;
  const std::string label = fmt::format("Camera: {}", edits::camera_layout_name(layout));
  if (stretch.item) {
    const auto& items = s.project.camera_layouts;
    // Checked here because layout_kind_set returns the list unchanged for an unknown id, which
    // would otherwise be committed and reported as done.
    if (std::none_of(items.begin(), items.end(), [&](const LayoutItem& i) { return i.id == *stretch.item; }))
      return false;
    commit_layouts(s, label, edits::layout_kind_set(items, *stretch.item, layout));
    return true;
  }
  const auto slices = s.live_slices();
  const auto a = timeline::output_to_source_ms(slices, stretch.start);
  const auto b = edits::output_end_to_source_ms(slices, stretch.end);
  // The negated less-than refuses an empty or reversed range and one with a NaN. Refusing before
  // the label is set leaves pending_label untouched.
  if (!a || !b || !(*a < *b)) return false;
  s.pending_label = label;
  set_range(s, *a, *b, layout);
  return true;
}

std::vector<std::uint64_t> make_take_big_at_ends(EditorState& s, std::uint64_t id) {
  const CameraTake* take = find_take(s, id);
  if (!take) return {};
  const auto span = take->source_span();
  if (!span) return {};
  // A take over 1000..9000 gets 1000..3500 and 6500..9000; one over 0..1800 is shorter than a
  // piece, so it gets a single item ending at 1800.
  std::vector<std::pair<double, double>> spans{{span->start, std::min(span->start + kBigMs, span->end)}};
  if (span->end - span->start >= kBothEndsMs) spans.emplace_back(span->end - kBigMs, span->end);
  std::vector<LayoutItem> list = s.project.camera_layouts;
  std::uint64_t next = s.project.next_zoom_id;
  // Starting past the counter and every id in the list means the returned ids name just these new
  // items, so they can be given to remove_layout_items later.
  for (const LayoutItem& i : list) next = std::max(next, i.id + 1);
  std::vector<std::uint64_t> ids;
  for (const auto& [a, b] : spans) {
    ids.push_back(next);
    list.push_back({next++, a, b, CameraLayout::Fullscreen, false});
  }
  s.project.next_zoom_id = next;
  commit_layouts(s, "Big at start and end", std::move(list));
  return ids;
}

void remove_layout_items(EditorState& s, std::span<const std::uint64_t> ids) {
  std::vector<LayoutItem> list;
  for (const LayoutItem& i : s.project.camera_layouts)
    if (!listed(ids, i.id)) list.push_back(i);
  commit_layouts(s, "Not big at start and end", std::move(list));
}

void set_camera_layout_everywhere(EditorState& s, CameraLayout layout) {
  const std::string label = fmt::format("Camera: {}", edits::camera_layout_name(layout));
  // The group holds up to three changes (items, slides, style) together as one step. Nothing
  // between here and end_edit_group may return early, or the group would stay open.
  s.begin_edit_group();
  std::vector<LayoutItem> list = s.project.camera_layouts;
  bool items_changed = false;
  for (LayoutItem& i : list)
    if (i.layout != layout) i.layout = layout, items_changed = true;
  if (items_changed) commit_layouts(s, label, std::move(list));
  std::vector<SlideItem> slides = s.project.slides;
  bool slides_changed = false;
  for (SlideItem& slide : slides) {
    // A slide without a camera of its own follows the default set below,
    // except title and end slides, which show full screen while unset.
    const std::optional<CameraLayout> shown = slide.camera ? slide.camera : camera_timeline::slide_default_camera(slide);
    // Asking for Fullscreen leaves an unset title slide unset, as it already shows that; asking
    // for Bubble writes Bubble into it.
    if (shown && *shown != layout) slide.camera = layout, slides_changed = true;
  }
  if (slides_changed) edits::commit(s, label, ProjectChange::slides(s.project, std::move(slides)));
  Style next = s.style;
  next.camera.default_layout = layout;
  if (layout != CameraLayout::Hidden) next.camera.enabled = true;
  s.set_style(std::move(next), label);
  s.end_edit_group();
}

void remove_camera_change(EditorState& s, std::uint64_t id) {
  std::vector<LayoutItem> list = s.project.camera_layouts;
  const auto it = std::find_if(list.begin(), list.end(), [&](const LayoutItem& i) { return i.id == id; });
  if (it == list.end()) return;
  // Copied because the erase invalidates `it`. The item is erased before the search so that one of
  // 50 ms or less cannot match its own start.
  const LayoutItem gone = *it;
  list.erase(it);
  // Searches from the back, so the last match in list order wins. When 3000..5000 is removed, an
  // enabled item ending at 2960 is extended to 5000; the max keeps an end that already reaches
  // further.
  for (auto before = list.rbegin(); before != list.rend(); ++before)
    if (!before->disabled && std::abs(before->source_end_ms - gone.source_start_ms) <= kSlackMs) {
      before->source_end_ms = std::max(before->source_end_ms, gone.source_end_ms);
      break;
    }
  commit_layouts(s, "Remove camera change", std::move(list));
}

Corner least_crowded_corner(std::span<const NormalizedClick> points, double start_ms, double end_ms, Corner current) {
  // Indexed by the numeric value of Corner, so the rows must stay in the order of that enum.
  static constexpr double kCorner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  double crowding[4] = {0, 0, 0, 0};
  bool any = false;
  for (const NormalizedClick& p : points) {
    const double ms = p.t * 1000;
    // The range test is negated so that a NaN time is skipped too.
    if (!(ms >= start_ms && ms < end_ms) || !std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    any = true;
    for (int c = 0; c < 4; ++c) {
      const double dx = std::abs(p.x - kCorner[c][0]), dy = std::abs(p.y - kCorner[c][1]);
      // Each corner owns a square of side 0.4. A click counts about 1 at the square's inner edge
      // and 3 in the very corner: at (0.9, 0.8) the larger distance to (1, 1) is 0.2, giving 0.2 *
      // 5 + 1 = 2.
      if (dx < 0.4 && dy < 0.4) crowding[c] += (0.4 - std::max(dx, dy)) * 5 + 1;
    }
  }
  if (!any) return current;
  int best = static_cast<int>(current);
  double least = crowding[best];
  // A corner has to be strictly less crowded to win, with a margin for rounding, so `current`
  // survives a tie. Among equally free others the first tried wins, starting from (1, 1).
  for (int c : {3, 2, 1, 0})
    if (crowding[c] + 1e-9 < least) {
      best = c;
      least = crowding[c];
    }
  return static_cast<Corner>(best);
}

Corner take_free_corner(const EditorState& s, std::uint64_t id) {
  const Corner corner = s.style.camera.corner;
  const CameraTake* take = find_take(s, id);
  if (!take) return corner;
  const auto span = take->source_span();
  if (!span) return corner;
  return least_crowded_corner(s.recording.clicks, span->start, span->end, corner);
}

void choose_camera_layout(EditorState& s, const std::string& label, CameraLayout layout) {
  Style next = s.style;
  next.camera.enabled = true;
  next.camera.default_layout = layout;
  s.set_style(std::move(next), label);
}

void choose_camera_corner(EditorState& s, const std::string& label, Corner corner) {
  Style next = s.style;
  next.camera.corner = corner;
  next.camera.position.reset();
  s.set_style(std::move(next), label);
}

// An amount of 12 stores level 8 and 0.5 stores 1, while the label still shows the amount asked
// for. Ids that match no zoom are ignored.
void set_zoom_scale(EditorState& s, std::span<const std::uint64_t> ids, double amount) {
  std::vector<ZoomItem> list = s.project.zooms;
  // A level that is not a number keeps the zooms as they are.
  if (std::isfinite(amount))
    for (ZoomItem& z : list)
      if (listed(ids, z.id)) z.level = std::clamp(amount, 1.0, 8.0);
  edits::commit(s, fmt::format("Zoom {:.1f}×", amount), ProjectChange::zooms(s.project, std::move(list)));
}

}  // namespace palvoro::camera_edits

namespace palvoro::camera_tab {

}  // namespace palvoro::camera_tab
