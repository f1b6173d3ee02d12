/*
 * Draws two extras over the clips row and builds the texts they carry. For typing, each run is
 * mapped from source time to output time, checked against the visible span, and drawn as a bar
 * with a pill that opens the typing menu on a click. For a slide being previewed, the place comes
 * from the draft in the timeline model and the length from the preview state, and both go into a
 * labelled block. The badges give way to a slice preview, while the block appears only with a
 * slide preview.
 */
#include "editor/src/timeline/clip_overlays.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/slide_preview.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/popover_menus.h"
#include "editor/src/state/time_labels.h"
#include "editor/src/timeline/view.h"
#include "project/src/slides/operations.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::timeline {
namespace {

// Indexed by the numeric value of the slide's template_, so the order here has to follow those
// values. A value past the end reads as "Slide".
constexpr const char* kKindNames[] = {"Title", "Points", "Number", "Image", "Split",
                                      "End",   "Before / After", "Page", "Blank"};
// Indexed by the preview's starting_kind. An index past the end is ignored and the step and
// template checks decide the word instead.
constexpr const char* kRoles[] = {"Chapter", "Result", "Recap", "Closing invite"};

}  // namespace

std::vector<TypingBadge> typing_badges(const EditorState& s, QueryCache& cache) {
  std::vector<TypingBadge> out;
  const std::vector<TypingRun> runs = typing_runs(s, cache);
  if (runs.empty()) return out;
  const Layout layout(s.project.slices);
  for (const TypingRun& r : runs) {
    const auto a = layout.try_source_to_output_ms(r.source_start_ms);
    const auto b = layout.try_source_to_output_ms(r.source_end_ms);
    // Both ends have to map: a run with one end cut from the edit is dropped whole, not shortened.
    if (!a || !b || !std::isfinite(*a) || !std::isfinite(*b)) continue;
    // If the end lands before the start in output time, the badge collapses to its start: 8000 and
    // 3000 give 8000 to 8000.
    out.push_back({r, *a, std::max(*a, *b)});
  }
  return out;
}

std::string typing_badge_label(double speed) { return "Typing \xC2\xB7 " + format_trimmed_number(speed); }

std::string typing_badge_tooltip(const TypingBadge& b) {
  // The seconds are output time, so 12 s of typing already played at 3x counts as about 4 s.
  return std::to_string(b.run.keys) + " keystrokes over " + joins::typing_seconds(std::max(b.end_ms - b.start_ms, 0.0)) +
         " \xE2\x80\x94 click to speed this typing up";
}

void draw_typing_badges(TimelineView& v, ui_kit::Ui& ui, const EditorState& s, Rect row) {
  if (s.slice_preview) return;
  const std::vector<TypingBadge> badges = typing_badges(s, v.queries);
  if (badges.empty()) return;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const auto [va, vb] = v.vp.visible();
  // The left limit lies 14 px before the visible start, so a badge that ends just off the edge is
  // still drawn.
  const double left = v.vp.t_of(v.vp.x_of(va) - 14);
  const FontChoice font{FontFamily::Medium, 11};
  for (std::size_t k = 0; k < badges.size(); ++k) {
    const TypingBadge& b = badges[k];
    if (b.end_ms < left || b.start_ms > vb) continue;
    const float a = v.vp.x_of(b.start_ms);
    const float e = std::max(v.vp.x_of(b.end_ms), a + 4);
    const std::string label = typing_badge_label(b.run.speed);
    const float w = ui.measure_text(label, font).x;
    // The label needs its own width plus 28 px, with 4 px to spare in the run: a 60 px label fits
    // from 92 px on. Shorter runs get a 24 px pill with the icon alone, which may reach past the
    // run's end.
    const float pill_w = w + 28 <= e - a - 4 ? w + 28 : 24;
    const Rect pill{{a + 2, row.max.y - 24}, {a + 2 + pill_w, row.max.y - 8}};
    const float cy = row.max.y - 16;
    // The id takes the index in the whole list, not among the drawn badges, so scrolling does not
    // hand a pill's focus to another.
    const ui_kit::Response resp =
        ui.interact(pill, ui_kit::make_id("typing:" + std::to_string(k), ui_kit::make_id("clips")), ui_kit::Sense::Click);
    if (resp.hovered) ui.host().request_cursor(ui_kit::CursorShape::Hand);
    const bool on = resp.hovered || (v.typing_menu.open && v.typing_menu.run.key == b.run.key);
    ui.fill_rect({{a + 1, row.max.y - 5}, {e - 1, row.max.y - 3}}, 1, at_percent(pal.warning, on ? 90 : 55));
    ui.fill_rect(pill, 8, black_a(on ? 210 : 170));
    ui.stroke_rect(pill, 8, 1, at_percent(pal.warning, on ? 100 : 70));
    ui_kit::paint_text_centered(ui, glyph(0xE2DE), pill.min.x + 10, cy, 10, pal.warning);
    if (pill_w > 24) ui_kit::paint_text(ui, label, font, pal.warning, pill.min.x + 19, cy, 0);
    ui_kit::paint_focus_ring(ui, pill, 8, ui_kit::interaction_for(ui, resp).focus, pal);
    const std::string about = typing_badge_tooltip(b);
    // A button to a reader, named by the whole label even where the pill
    // shows only its icon, its tooltip its description.
    ui.access({resp.id, ui_kit::Role::Button, label, {}, false, false, !resp.enabled, resp.has_focus, pill}, about);
    (void)ui_kit::hover_tooltip(ui, resp, about);
    if (resp.clicked) joins::open_typing_menu(v, b.run, pill);
  }
}

std::string insertion_position_text(double t, float x, float row_left, float row_right) {
  const std::string at = format_clock_centis(t);
  // A point exactly on either edge of the row counts as inside, the same rule that decides whether
  // the marker's line is drawn.
  if (x < row_left) return "\xE2\x86\x90 " + at + " \xC2\xB7 offscreen";
  if (x > row_right) return at + " \xC2\xB7 offscreen \xE2\x86\x92";
  return "Insert at " + at;
}

std::string insertion_kind_word(const EditorState& s) {
  if (!s.slide_preview) return {};
  const SlidePreview& p = *s.slide_preview;
  // The order is the precedence: a starting point's role wins over "Step", and that over the
  // template's name.
  if (p.starting_kind && *p.starting_kind < std::size(kRoles)) return kRoles[*p.starting_kind];
  if (p.slide.step) return "Step";
  const auto kind = static_cast<std::size_t>(p.slide.template_);
  return kind < std::size(kKindNames) ? kKindNames[kind] : "Slide";
}

std::optional<double> insertion_length_ms(const EditorState& s) {
  if (!s.slide_preview) return std::nullopt;
  const SlidePreview& p = *s.slide_preview;
  if (p.fixed_ms) return slides::clamp_slide_length_ms(*p.fixed_ms);
  return SlideItem::reading_ms(p.slide);
}

void draw_insertion_marker(TimelineView& v, ui_kit::Ui& ui, const EditorState& s, Rect row) {
  // Drawn where the slide's clip starts in the edit as the lanes show it.
  const TimelineModel& m = v.model;
  if (!s.slide_preview || !m.draft_slide || m.draft_index >= m.placed.size()) return;
  const double at = m.placed[m.draft_index].start_ms;
  const std::optional<double> len = insertion_length_ms(s);
  if (!len || !std::isfinite(at) || !std::isfinite(*len)) return;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const double t = at, l = *len;
  const float xt = v.vp.x_of(t);
  // The width is only roughly to scale, as the texts need room: a slide 60 px long is drawn 190 px
  // wide. A row too narrow for that caps it again on the next line.
  float w = std::clamp(v.vp.x_of(t + l) - xt, 190.f, 300.f);
  w = std::min(w, std::max(row.width() - 4, 1.f));
  // The block is pushed back inside the row while the line below keeps to the true point: in a row
  // from 0 to 400, a 190 px block for x 350 starts at 208. The inner max keeps the upper bound
  // from falling below the lower one, which std::clamp does not allow.
  const float left = std::clamp(xt, row.min.x + 2, std::max(row.max.x - w - 2, row.min.x + 2));
  const Rect block{{left, row.min.y + 2}, {left + w, row.max.y - 2}};
  ui.fill_rect(block, 7, pal.panel_bg);
  ui.stroke_rect(block, 7, 1.5f, pal.accent);
  const bool within = row.min.x <= xt && xt <= row.max.x;
  if (within) {
    const float x = std::clamp(xt, row.min.x + 1, row.max.x - 1);
    ui.line({x, row.min.y}, {x, row.max.y}, 2, pal.accent);
  }
  const std::string position = insertion_position_text(t, xt, row.min.x, row.max.x);
  const ui_kit::Response resp = ui.interact(block, ui.id("slide-insertion-marker"), ui_kit::Sense::Hover);
  ui.access({resp.id, ui_kit::Role::Group, "Slide insertion preview: " + position + "; duration " + format_clock_centis(l), {},
             false, false, false, false, block});
  if (w > 55) {
    ui_kit::Ui inner = ui.child(block);
    inner.set_clip(ui.clip().intersect(block.shrink(6)));
    const float mid = block.center().y;
    ui_kit::paint_text(inner, position, FontChoice{FontFamily::Medium, 12}, pal.text, block.min.x + 8, mid - 8, 0);
    ui_kit::paint_text(inner, "+ " + insertion_kind_word(s) + " \xC2\xB7 " + format_clock_centis(l),
                       FontChoice{FontFamily::Proportional, 11}, pal.text_secondary, block.min.x + 8, mid + 9, 0);
  }
}

}  // namespace palvoro::timeline
