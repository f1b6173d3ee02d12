/*
 * Works out which stretches of the timeline have no camera change, labels each with the layout in
 * force, and turns presses on them into a menu, a box selection or a new-change drag. Drawing
 * handles the gestures first, then cuts the slides into camera pieces and splits the uncovered
 * stretches along them. A split stretch refers to its slide piece by index, so both steps must use
 * the same list. The block painter and the popover look a change up by id in the project, and the
 * warning, the status and the popover's tidy row rest on the same test for briefness.
 */
#include "editor/src/common/camera_layout_icon.h"
#include "editor/src/timeline/camera_band.h"

#include <algorithm>
#include <cmath>

#include "editor/src/session/catalogue.h"
#include "editor/src/state/edits/camera_layout_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/common/gui_memory.h"
#include "editor/src/timeline/block_popovers.h"
#include "editor/src/timeline/blocks.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/menus.h"
#include "project/src/tidy.h"
#include "ui-kit/src/widgets/dashed_rect.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::timeline::blocks {
namespace {

constexpr const char* kBriefWarning =
    "Shows for under 1.5 s, so the camera flips here and back. Tidy up (in Add) takes it out.";
constexpr const char* kNoCamera = "No camera on this slide";

// The pointer leads into the project's own list, so it holds only until that list changes. Null
// means no layout has this id.
const LayoutItem* find_layout(const EditorState& s, std::uint64_t id) {
  for (const LayoutItem& l : s.project.camera_layouts)
    if (l.id == id) return &l;
  return nullptr;
}

// A disabled change never counts as brief, whatever its length, so the popover offers no tidy row
// for it.
bool brief(std::span<const Slice> slices, const LayoutItem& l) {
  return !l.disabled && tidy::shows_briefly(slices, l.source_start_ms, l.source_end_ms);
}

}  // namespace

std::pair<std::string_view, std::string> camera_layout_label(CameraLayout layout) {
  switch (layout) {
    case CameraLayout::Hidden: return {"Hidden", glyph(0xE32E)};
    case CameraLayout::Bubble: return {"Corner", glyph(0xE4C4)};
    case CameraLayout::SideBySide: return {"Side by side", glyph(0xE546)};
    case CameraLayout::Fullscreen: return {"Full screen", glyph(0xE4D4)};
    case CameraLayout::Cutout: return {"Cutout", glyph(0xE4C2)};
  }
  // A value outside the listed cases falls back to the Hidden label, so callers get a usable name
  // and glyph either way.
  return {"Hidden", glyph(0xE32E)};
}

std::vector<SlideCameraSegment> slide_camera_segments(const EditorState& s, QueryCache& cache) {
  return slide_camera_segments(s, cache, s.live_slices());
}

// Cuts each slide into pieces that cover it from end to end. For a slide at 1000 to 5000 ms and a
// Bubble span at 2000 to 3000, the result is no camera until 2000, "Corner · this slide" until
// 3000, then no camera until 5000.
std::vector<SlideCameraSegment> slide_camera_segments(const EditorState& s, QueryCache& cache,
                                                      std::span<const Slice> slices) {
  const std::vector<PresenterLayoutSpan> spans = presenter_layout_spans(s, cache);
  std::vector<SlideCameraSegment> out;
  for (const PlacedSlice& p : placed_slices(slices)) {
    if (!p.slice.is_slide()) continue;
    const double a = p.start_ms, b = p.end_ms();
    // Written as a negated comparison so that a NaN time is skipped along with an empty slice.
    if (!(a < b)) continue;
    if (spans.empty()) {
      out.push_back({a, b, kNoCamera});
      continue;
    }
    // The cursor marks how far the slide is already covered. It relies on the spans coming in time
    // order without overlap; otherwise pieces would overlap or gaps would be reported twice.
    double c = a;
    for (const PresenterLayoutSpan& sp : spans) {
      const double lo = std::max(sp.start_ms, a), hi = std::min(sp.end_ms, b);
      if (!(lo < hi)) continue;
      if (lo > c) out.push_back({c, lo, kNoCamera});
      out.push_back({lo, hi, std::string(camera_layout_label(sp.layout).first) + " \xC2\xB7 this slide"});
      c = hi;
    }
    if (c < b) out.push_back({c, b, kNoCamera});
  }
  return out;
}

// Collects the gaps between changes first, then splits each gap by the slides. With a total of
// 10000, a change at 2000 to 4000 and a slide piece at 3000 to 6000, the gaps are 0 to 2000 and
// 4000 to 10000, and the second splits into a slide stretch up to 6000 and a plain one after it.
std::vector<BandSegment> band_segments(std::vector<std::pair<double, double>> changes, double total,
                                       const std::vector<SlideCameraSegment>& slides) {
  // This must come before the sort: a NaN start would break the strict ordering that the
  // comparison has to give.
  std::erase_if(changes, [](const auto& c) { return !std::isfinite(c.first) || !std::isfinite(c.second); });
  std::stable_sort(changes.begin(), changes.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::pair<double, double>> free;
  double c = 0;
  for (const auto& [a, b] : changes) {
    if (a > c) free.emplace_back(c, a);
    // Taking the maximum keeps the cursor from moving back when one change lies inside another.
    // After 0 to 5000, a change at 1000 to 2000 leaves it at 5000.
    c = std::max(c, b);
  }
  if (c < total) free.emplace_back(c, total);
  std::vector<BandSegment> out;
  for (const auto& [a, b] : free) {
    double cur = a;
    for (std::size_t i = 0; i < slides.size(); ++i) {
      const double lo = std::max(slides[i].start_ms, a), hi = std::min(slides[i].end_ms, b);
      if (!(lo < hi)) continue;
      if (cur < lo) out.push_back({cur, lo, false, 0});
      // The index points into the caller's slide list, which must stay unchanged while the result
      // is in use.
      out.push_back({lo, hi, true, i});
      cur = hi;
    }
    if (cur < b) out.push_back({cur, b, false, 0});
  }
  return out;
}

std::optional<std::string> camera_layout_warning(const std::vector<TimedItem>& items, std::uint64_t id,
                                                 std::span<const Slice> slices) {
  for (const TimedItem& it : items)
    if (it.id == id && !it.disabled && tidy::shows_briefly(slices, it.source_start_ms, it.source_end_ms))
      return std::string(kBriefWarning);
  return std::nullopt;
}

// Disabled is tested first, so a change that is both disabled and brief reads "Disabled".
std::optional<std::string> camera_layout_status(const EditorState& s, const LayoutItem& item) {
  if (item.disabled) return "Disabled";
  if (tidy::shows_briefly(s.live_slices(), item.source_start_ms, item.source_end_ms)) return "Short";
  return std::nullopt;
}

// Gestures are handled before the preview check, so the band still answers presses during a
// preview but paints no stretches. The band's response goes back to the caller on both paths.
ui_kit::Response draw_camera_band(ui_kit::Ui& ui, LaneCtx& ctx, Rect band, QueryCache& cache) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  EditorState& s = ctx.state;
  const Color colour = Color::rgb(0x8FB99C);
  const ui_kit::Response bg = ui.interact(band, ui.id("camera-layouts:band"), Sense::ClickAndDrag);
  const double total = std::max(ctx.model.total_ms, 0.0);
  const bool modifier = ctx.shift || ctx.ctrl;
  // The code below takes its time from the pointer's position, so a click made by key is left out.
  // With Shift or Ctrl held, the playhead still moves, but the selection stays and no menu opens.
  if (bg.clicked && !bg.clicked_by_key) {
    if (!modifier) s.select_item(SelectionKind::None, 0);
    const double t = ctx.clamp_time(ctx.t_at(ctx.pointer.x));
    s.set_playhead_clamped(t);
    if (!modifier) {
      gui_memory::CameraSwitchMenu m;
      m.time_ms = t;
      // An 18 px square centred on the pointer's x and the band's middle, hence the offset of 9 on
      // both axes.
      m.anchor = Rect::from_size({ctx.pointer.x - 9, band.center().y - 9}, {18, 18});
      m.block = m.anchor;
      m.anchored = true;
      gui_memory::put_camera_switch_menu(ui.host(), m);
    }
  }
  if (bg.drag_started) {
    // With Shift held or during a preview, a drag selects by box and keeps the current selection
    // to add to. Otherwise it starts a new camera change.
    if (ctx.shift || ctx.model.previewing) {
      BoxDrag box;
      box.start_ms = ctx.t_at(ctx.press.x);
      box.start_y = ctx.press.y;
      box.additive = true;
      box.saved = s.selection_list();
      ctx.drag.lane = "view";
      ctx.drag.kind = std::move(box);
    } else {
      // The snap points have to be in place before the drag's start time is snapped below, since
      // that call reads them from the same snap state.
      std::vector<double> points = collect_snap_points(ctx.model);
      points.push_back(s.playhead_ms);
      set_snap_points(ctx.snap, std::move(points), ctx.snapping);
      ctx.drag.lane = "camera";
      ctx.drag.kind = BlockCreateDrag{snap_time(ctx.snap, ctx.clamp_time(ctx.t_at(ctx.press.x)), ctx.view.px_per_ms,
                                                ctx.snap_bypass)};
    }
  }
  if (bg.hovered && ctx.drag.idle() && ctx.pointer_known) paint_add_hint(ui, ctx.pointer.x, band.center().y, colour);
  if (ctx.model.previewing) return bg;

  const CameraLayout base = s.style.camera.default_layout;
  std::string label(camera_layout_label(base).first);
  if (ctx.model.camera_layouts.empty()) label += " \xC2\xB7 Click where it should change";
  const std::vector<SlideCameraSegment> slides = slide_camera_segments(s, cache, ctx.model.slices);
  std::vector<std::pair<double, double>> changes;
  changes.reserve(ctx.model.camera_layouts.size());
  for (const TimedItem& it : ctx.model.camera_layouts) changes.emplace_back(it.start_ms, it.end_ms);
  const Color ink = at_percent(pal.text_muted, 70);
  for (const BandSegment& seg : band_segments(std::move(changes), total, slides)) {
    const float x0 = ctx.x_at(seg.start_ms);
    // Each stretch is at least 2 px wide and is then cut to the band's edges, so one that runs
    // past the edge keeps only its visible part.
    const Rect r{{std::max(x0, band.min.x), band.min.y + 2},
                 {std::min(std::max(ctx.x_at(seg.end_ms), x0 + 2), band.max.x), band.max.y - 2}};
    // A slide stretch of 30 px has room for the icon, which ends 25 px in, but not for the text,
    // which starts at 32. A plain stretch needs 90 px to be drawn.
    if (r.width() < (seg.slide ? 30.f : 90.f)) continue;
    ui.fill_rect(r, 6, seg.slide ? white_a(10) : white_a(4));
    paint::dashed_rect(ui, r, 1, white_a(18));
    const float mid = r.center().y;
    // A slide stretch asks for the layout at its midpoint, away from the boundaries where two
    // layouts meet: 4000 to 6000 is looked up at 5000.
    const CameraLayout shown =
        seg.slide ? camera_layout_at_time(s, cache, (seg.start_ms + seg.end_ms) / 2) : base;
    camera_layout_icon::paint(ui, {{r.min.x + 7, mid - 5.5f}, {r.min.x + 25, mid + 5.5f}}, shown);
    ui_kit::Ui inner = ui.child(r);
    inner.set_clip(ui.clip().intersect({{r.min.x + 4, r.min.y}, {r.max.x - 4, r.max.y}}));
    ui_kit::paint_text(inner, seg.slide ? slides[seg.entry].text : label, FontChoice{FontFamily::Proportional, 11}, ink,
                       r.min.x + 32, mid, 0);
  }
  return bg;
}

void paint_camera_block(ui_kit::Ui& ui, LaneCtx& ctx, const TimedItem& it, Rect r, bool hovered) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const LayoutItem* item = find_layout(ctx.state, it.id);
  const Color colour = it.disabled ? pal.text_disabled : Color::rgb(0x8FB99C);
  const float x0 = r.min.x, x1 = r.max.x, w = r.width();
  // The warning comes before the width checks for the label, so blocks too narrow for text still
  // get the hover text, and the dot from 12 px up.
  if (const auto warning = item ? camera_layout_warning(ctx.model.camera_layouts, it.id, ctx.state.live_slices())
                                : std::nullopt) {
    if (hovered && ctx.drag.idle() && ctx.pointer_known && r.contains(ctx.pointer))
      (void)ui_kit::hover_tooltip(ui, ui.interact(r, ui.id("camera-brief:" + std::to_string(it.id)), Sense::Hover),
                                  *warning);
    if (w >= 12) ui.circle({x1 - 5, r.min.y + 5}, 2.5f, pal.text_secondary);
  }
  if (w < 26) return;
  const auto [name, icon] = item ? camera_layout_label(item->layout) : std::pair<std::string_view, std::string>{"", glyph(0xE4DA)};
  ui_kit::Ui inner = ui.child(r);
  inner.set_clip(ui.clip().intersect({{x0 + 4, r.min.y}, {x1 - 4, r.max.y}}));
  const float mid = r.center().y;
  float text_x = 0;
  // Narrow blocks use a small glyph, with text starting 25 px in. Wider ones use the 18 px drawn
  // icon, with text starting at 33.
  if (w <= 48) {
    ui_kit::paint_text_centered(inner, icon, x0 + 14, mid, 12, colour);
    text_x = x0 + 25;
  } else {
    if (item) camera_layout_icon::paint(inner, {{x0 + 8, mid - 5.5f}, {x0 + 26, mid + 5.5f}}, item->layout);
    text_x = x0 + 33;
  }
  if (!item) return;
  const FontChoice bold{FontFamily::SemiBold, 11};
  const float name_w = ui.measure_text(name, bold).x;
  // The name is left out rather than cut short. In a 48 px block the text starts at 25 and must
  // end by 43, which leaves 18 px for it.
  if (text_x + name_w > x1 - 5) return;
  ui_kit::paint_text(inner, name, bold, pal.text, text_x, mid, 0);
  const auto status = camera_layout_status(ctx.state, *item);
  // The status needs 40 px beyond the end of the name. With a 40 px name starting at 33, the block
  // must be wider than 113 px.
  if (status && w > text_x + name_w - x0 + 40)
    ui_kit::paint_text(inner, *status, FontChoice{FontFamily::Proportional, 11}, pal.text_secondary, text_x + name_w + 6,
                       mid, 0);
}

bool camera_layout_popover(ui_kit::Ui& ui, EditorState& s, std::uint64_t id, std::vector<EditorEffect>& actions) {
  const LayoutItem* found = find_layout(s, id);
  if (!found) return false;
  // A copy, because the edits below change the project's list that the pointer leads into.
  const LayoutItem item = *found;
  using ui_kit::menu::MenuItem;
  ui.allocate({180, 0});
  ui.set_spacing({0, 0});
  ui_kit::menu::heading(ui, "Camera layout");
  for (const CameraLayout layout : kPopoverLayouts) {
    const auto [name, icon] = camera_layout_label(layout);
    MenuItem row{std::string(name)};
    row.icon = icon;
    row.check = item.layout == layout ? 1 : 0;
    if (!ui_kit::menu::item(row, ui).clicked) continue;
    s.pending_label = "Camera layout";
    edits::set_camera_layout_kind(s, id, layout);
    // The step is sealed here only when no journal group is open, so a group opened elsewhere is
    // not closed from this menu.
    if (!s.journal.group_open()) s.seal();
    return true;
  }
  ui_kit::separator(ui);
  // Commands are queued for the caller instead of run here. The result is true so that a row can
  // return it directly as "used".
  auto queue = [&](CommandTag tag) {
    actions.push_back(EditorEffect::run(EditorCommand::of(tag)));
    return true;
  };
  if (brief(s.live_slices(), item)) {
    MenuItem tidy("Tidy up");
    tidy.icon = glyph(0xEC54);
    const ui_kit::Response r = ui_kit::menu::item(tidy, ui);
    (void)ui_kit::hover_tooltip(ui, r, "Takes out every camera flip under 1.5 s, and zooms under 0.8 s");
    if (r.clicked) return queue(CommandTag::TidyUp);
  }
  MenuItem off("Disabled");
  off.check = item.disabled ? 1 : 0;
  if (ui_kit::menu::item(off, ui).clicked) {
    edits::set_camera_layouts_enabled(s, std::span(&id, 1));
    return true;
  }
  if (ui_kit::menu::item(menus::command_item(CommandTag::Split, "Split at playhead"), ui).clicked) return queue(CommandTag::Split);
  // The delete row comes last, so its result decides the return value when no earlier row was
  // clicked.
  return delete_row(ui, actions);
}

}  // namespace palvoro::timeline::blocks
