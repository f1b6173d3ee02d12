#include "editor/src/takes/takes_strip.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "compositor/src/cards/motion.h"
#include "editor/src/cells/value_slider.h"
#include "editor/src/common/slide_pictures.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/edits/transition_edits.h"
#include "editor/src/cells/choice_cards.h"
#include "editor/src/takes/record_part.h"
#include "editor/src/takes/record_yourself_host.h"
#include "editor/src/state/camera_timeline.h"
#include "editor/src/state/time_labels.h"
#include "project/src/timeline.h"
#include "ui-kit/src/widgets/reveal.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/state/edits/part_edits.h"

namespace palvoro::takes_ui {

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Ui;

namespace {

constexpr Color kPlayheadOrange{0xFF, 0x8A, 0x5C, 255};
constexpr float kRowHeight = 44;

Color strong_text(const Ui& ui) { return ui.dark() ? Color::rgb(0xF7F5F2) : Color::rgb(0x1E1E1E); }
Color muted_text(const Ui& ui) { return ui.dark() ? Color::rgb(0xB0ABA4) : Color::rgb(0x6A655F); }
Color weak_text(const Ui& ui) { return ui.dark() ? Color::rgb(0x7F7A74) : Color::rgb(0x8F8A83); }
Color row_fill(const Ui& ui, bool dragged) {
  if (dragged) return ui.dark() ? Color::rgb(0x2D2D31) : Color::rgb(0xF0EDE8);
  return ui.dark() ? Color::rgb(0x242427) : Color::rgb(0xFFFFFF);
}

void seal_unless_grouped(EditorState& s) {
  if (!s.journal.group_open()) s.seal();
}

// Upper-case 11-point heading.
void heading(Ui& ui, const std::string& text) {
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  ui_kit::Galley g = ui.layout_text(ui_kit::TextLayout::single(upper, {FontFamily::SemiBold, 11}, weak_text(ui)));
  const Rect r = ui.allocate({ui.max_rect().width(), g.size.y});
  // A heading the settings search leads to is washed in the accent.
  ui_kit::reveal::paint_reveal(ui, {{r.min.x - 6, r.min.y - 3}, {r.max.x + 6, r.max.y + 3}}, text);
  ui.galley(r.min, g);
  ui_kit::AccessNode n;
  n.role = ui_kit::Role::Label;
  n.label = text;
  n.rect = r;
  ui.access(std::move(n));
}

void line_text(Ui& ui, const std::string& text, FontChoice font, Color color) {
  ui_kit::wrapped_text(ui, text, font, color);
}

// A text drawn in one line inside `box`, cut with "…", vertically centred.
void cell_text(Ui& ui, Rect box, const std::string& text, FontChoice font, Color color) {
  const std::string fitted = ui_kit::fit_one_line(ui, text, font, std::max(0.0f, box.width()));
  ui_kit::Galley g = ui.layout_text(ui_kit::TextLayout::single(fitted, font, color));
  ui.galley({box.min.x, (box.min.y + box.max.y) / 2 - g.size.y / 2}, g);
}

double part_start_ms(std::span<const PlacedSlice> placed, std::size_t first) {
  return first < placed.size() ? placed[first].start_ms : 0.0;
}

double part_end_ms(std::span<const Slice> slices, std::span<const PlacedSlice> placed, const SliceRun& run) {
  const std::size_t last = run.first + run.count - 1;
  if (last >= slices.size() || last >= placed.size()) return part_start_ms(placed, run.first);
  return placed[last].start_ms + slices[last].output_len_ms();
}

// An icon button from the right edge of `right` leftwards; `right` moves.
bool icon_from_right(Ui& ui, float& right, Rect row, const char* glyph, const char* tip, bool enabled = true) {
  const float size = 28;
  const Rect r{{right - size, (row.min.y + row.max.y) / 2 - size / 2}, {right, (row.min.y + row.max.y) / 2 + size / 2}};
  right -= size + 2;
  Ui cell = ui.child(r);
  cell.set_enabled(enabled);
  return ui_kit::button_ui(cell, ui_kit::KitButton::icon_button(glyph, tip)).clicked;
}

// Whether a stretch that shows the camera overlaps [start, end] by more
// than a millisecond at each end.
bool camera_shown_during(std::span<const camera_timeline::Shown> spans, double start, double end) {
  return std::any_of(spans.begin(), spans.end(), [&](const camera_timeline::Shown& c) {
    return c.layout != CameraLayout::Hidden && c.start < end - 1 && c.end > start + 1;
  });
}

// The "CAM" pill left of `right`; the x where it begins.
float cam_badge(Ui& ui, Rect row, float right) {
  const FontChoice font{FontFamily::SemiBold, 11};
  ui_kit::Galley g = ui.layout_text(ui_kit::TextLayout::single("CAM", font, strong_text(ui)));
  const float w = g.size.x + 10, mid = (row.min.y + row.max.y) / 2;
  const Rect pill{{right - 4 - w, mid - 8}, {right - 4, mid + 8}};
  const Color fill = ui_kit::mix_color(Color::rgb(0x8FB99C), row_fill(ui, false), 0.7f);
  ui.fill_rect(pill, 4, fill);
  ui.galley({pill.min.x + 5, mid - g.size.y / 2}, g);
  ui_kit::AccessNode n;
  n.role = ui_kit::Role::Label;
  n.label = "CAM";
  n.rect = pill;
  ui.access(std::move(n));
  return pill.min.x;
}

void play_from(Editor& e, double start_ms, bool then_play) {
  EditorState& s = *e.project;
  // A take played alone gives the timeline back first.
  s.end_take_preview();
  s.playhead_ms = std::clamp(start_ms, 0.0, timeline::total_ms(s.project.slices));
  if (then_play && !e.playing) e.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::Play)));
}

}  // namespace

Color take_color(std::uint64_t key) {
  static constexpr std::uint32_t kPalette[8] = {0x6F8BFF, 0xF0965A, 0x4FC79A, 0xC57BF0,
                                                0xE8C25A, 0x4CC3D9, 0xF0708A, 0xA8C46A};
  return Color::rgb(kPalette[key % 8]);
}

bool name_cell(RenameState& rename, Ui& ui, EditorState& s, std::uint64_t take, std::uint64_t row_key, bool continues,
               Rect row, float left_inset, float right_inset) {
  const float mid = (row.min.y + row.max.y) / 2;
  const float left = row.min.x + left_inset;
  const Rect box{{left, mid - 10}, {std::max(left, row.max.x - right_inset), mid + 10}};
  const ui_kit::Id field_id = ui.id(fmt::format("take-name-edit-{}", row_key));
  if (rename.buffer && rename.row == row_key && rename.take == take) {
    ui_kit::TextEditOptions options;
    options.font = {FontFamily::SemiBold, 13};
    options.color = strong_text(ui);
    options.label = "Take name";
    options.hint = edits::part_label(s, take);
    ui_kit::TextEditResponse r = ui.text_edit(box, field_id, *rename.buffer, options);
    if (std::exchange(rename.focus, false)) {
      ui.host().request_focus(field_id);
    } else if (r.cancelled) {
      rename = {};
    } else if (r.lost_focus || r.submitted) {
      const std::string text = std::move(*rename.buffer);
      rename = {};
      s.rename_take(take, text);
      seal_unless_grouped(s);
    }
    return false;
  }
  std::string text = edits::part_label(s, take);
  if (continues) text += ", continued";
  cell_text(ui, box, text, {FontFamily::SemiBold, 13}, strong_text(ui));
  // The row it is in is the Tab stop; the name takes the pointer's clicks.
  ui_kit::Response r = ui.interact(box, ui.id(fmt::format("take-name-{}", row_key)), ui_kit::Sense::Absorb);
  ui_kit::AccessNode n;
  n.role = ui_kit::Role::Label;
  n.label = text;
  n.rect = box;
  ui.access(std::move(n));
  (void)ui.tooltip(r, 240, [&](Ui& tip) { line_text(tip, "Double-click to rename", {FontFamily::Proportional, 12}, strong_text(ui)); });
  if (r.hovered && ui.host().input().double_click) {
    std::string own;
    for (const TakeLabel& l : s.project.takes)
      if (l.id == take) own = l.name;
    rename = {own, row_key, take, true};
    return false;
  }
  return r.clicked;
}

// ---- the strip

namespace {

// What the rows of the strip ask for, acted on once every row is drawn.
struct StripAsks {
  std::optional<std::size_t> remove, again;
  std::optional<std::pair<std::size_t, bool>> record_over;  // the part, voice only
  std::optional<std::pair<double, bool>> go_to;  // start, then play
  std::optional<std::size_t> select_clip;
};

// One part's row in playing order: its drag handle, numbered chip, buttons,
// length and name. Returns the row.
Rect part_row(Editor& e, TakesUiState& state, Ui& ui, std::span<const SliceRun> parts, std::size_t i,
              std::span<const PlacedSlice> placed, const ui_kit::Palette& p, bool playing_here,
              std::span<const camera_timeline::Shown> camera_spans, StripAsks& asks) {
  EditorState& s = *e.project;
  const SliceRun& part = parts[i];
  const Rect row = ui.allocate({ui.max_rect().width(), kRowHeight});
  const bool dragged = state.drag_source == i;
  ui.rect(row, 8, row_fill(ui, dragged), playing_here ? 1.5f : 1.0f, playing_here ? kPlayheadOrange : p.hairline);
  ui_kit::Response whole = ui.interact(row, ui.id(fmt::format("part-row-{}", i)), ui_kit::Sense::Click);

  // The drag handle.
  const Rect handle{row.min, {row.min.x + 22, row.max.y}};
  ui_kit::Response h = ui.interact(handle, ui_kit::make_id(std::to_string(i), ui.id("part-drag")), ui_kit::Sense::Drag);
  ui.glyph({(handle.min.x + handle.max.x) / 2 + 2, (row.min.y + row.max.y) / 2}, "\uEAE2",
           {FontFamily::Icons, 14}, 0, h.hovered || dragged ? strong_text(ui) : weak_text(ui));
  (void)ui.tooltip(h, 200, [&](Ui& tip) { line_text(tip, "Drag to reorder", {FontFamily::Proportional, 12}, strong_text(ui)); });
  if (h.hovered || dragged) ui.host().request_cursor(dragged ? ui_kit::CursorShape::Grabbing : ui_kit::CursorShape::Grab);
  if (h.drag_started && parts.size() >= 2) state.drag_source = i;

  // A slide's picture, else the numbered chip.
  const ui_kit::Vec2 chip_c{row.min.x + 34, (row.min.y + row.max.y) / 2};
  const Rect chip{{chip_c.x - 12, chip_c.y - 12}, {chip_c.x + 12, chip_c.y + 12}};
  ui_kit::Id picture = 0;
  if (part.is_slide && ui.is_visible(row))
    for (const SlideItem& slide : s.project.slides)
      if (slide.id == part.slide_id) picture = slide_pictures::thumbnail(ui.host(), s, slide, 54);
  if (picture) {
    const Rect box{{chip_c.x - 20, chip_c.y - 11.25f}, {chip_c.x + 20, chip_c.y + 11.25f}};
    const Rect drawn = slide_pictures::paint_fitted(ui, picture, box);
    ui.stroke_rect(drawn, 3, 1, p.hairline);
  } else if (ui.is_visible(row)) {
    const Color chip_fill = part.is_slide ? kPlayheadOrange : take_color(part.has_take ? part.take_id : i);
    ui.fill_rect(chip, 6, chip_fill);
    const std::string number = std::to_string(i + 1);
    ui_kit::Galley g = ui.layout_text(ui_kit::TextLayout::single(
        number, {FontFamily::MonoMedium, 12}, part.is_slide ? Color::rgb(0x1E1E1E) : Color::rgb(0x121212)));
    ui.galley({chip_c.x - g.size.x / 2, chip_c.y - g.size.y / 2}, g);
  }

  // Buttons from the right.
  const double start = part_start_ms(placed, part.first);
  const double end = part_end_ms(s.project.slices, placed, part);
  float right = row.max.x - 8;
  if (icon_from_right(ui, right, row, "\uE4F6", "Take this part out of the video", parts.size() >= 2)) asks.remove = i;
  const bool has_clip = s.clips.id_at(part.first).has_value();
  if (icon_from_right(ui, right, row, "\uE4DA", "Record yourself over this part") && has_clip) asks.record_over = {i, false};
  if (icon_from_right(ui, right, row, "\uE326", "Record your voice over this part") && has_clip) asks.record_over = {i, true};
  if (!part.is_slide && part.has_take &&
      icon_from_right(ui, right, row, "\uE038", "Record this part again", !e.take_recorder))
    asks.again = i;
  if (icon_from_right(ui, right, row, "\uE3D0", "Play from this part")) asks.go_to = {start, true};
  // The length label.
  const std::string length = timeline::format_clock_centis(end - start);
  const FontChoice mono{FontFamily::Monospace, 12};
  const float length_w = ui.layout_text(ui_kit::TextLayout::single(length, mono, weak_text(ui))).size.x + 1;
  float length_left = right - 4 - length_w;
  cell_text(ui, {{length_left, row.min.y}, {right - 4, row.max.y}}, length, mono, weak_text(ui));
  if (camera_shown_during(camera_spans, start, end)) length_left = cam_badge(ui, row, length_left);

  // The name.
  bool name_clicked = false;
  std::string name;
  if (part.is_slide) {
    std::string label = "Slide";
    for (const SlideItem& slide : s.project.slides)
      if (slide.id == part.slide_id) label = "Slide \u00b7 " + SlideItem::label(slide);
    const Rect box{{row.min.x + 60, (row.min.y + row.max.y) / 2 - 10},
                   {std::max(row.min.x + 60, length_left - 8), (row.min.y + row.max.y) / 2 + 10}};
    cell_text(ui, box, label, {FontFamily::SemiBold, 13}, strong_text(ui));
    name = label;
    ui_kit::AccessNode n;
    n.role = ui_kit::Role::Label;
    n.label = label;
    n.rect = box;
    ui.access(std::move(n));
    name_clicked = ui.interact(box, ui.id(fmt::format("slide-name-{}", i)), ui_kit::Sense::Absorb).clicked;
  } else if (part.has_take) {
    bool continues = false;
    for (std::size_t k = 0; k < i; ++k) continues = continues || (parts[k].has_take && parts[k].take_id == part.take_id);
    name_clicked = name_cell(state.rename, ui, s, part.take_id, i, continues, row, 54, row.max.x - length_left + 8);
    if (!state.rename.buffer || state.rename.row != i) name = edits::part_label(s, part.take_id) + (continues ? ", continued" : "");
  }
  // The row is one Tab stop, read as what it shows: its number, name and
  // length; Return on it goes to the part, as a click does.
  ui_kit::paint_focus_ring(ui, row, 8, ui_kit::interaction_for(ui, whole).focus, p);
  ui_kit::AccessNode n;
  n.id = whole.id;
  n.role = ui_kit::Role::Button;
  n.label = "Part " + std::to_string(i + 1) + (name.empty() ? "" : ", " + name) + ", " + length;
  n.focused = whole.has_focus;
  n.rect = row;
  ui.access(std::move(n), "Go to this part");
  if (name_clicked || whole.clicked) {
    asks.go_to = {start, false};
    if (part.is_slide) asks.select_clip = part.first;
  }
  return row;
}

// Reordering by dragging, once every row is known: the drop line while the
// button is held, the move when it is let go.
void reorder(EditorState& s, TakesUiState& state, Ui& ui, std::span<const Rect> rows) {
  const ui_kit::Host& host = ui.host();
  const std::size_t source = *state.drag_source;
  std::size_t target = rows.size();
  const float y = host.input().pointer.y;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if ((rows[i].min.y + rows[i].max.y) / 2 > y) {
      target = i;
      break;
    }
  if (target != source && target != source + 1) {
    const float line_y = target < rows.size() ? rows[target].min.y - 3 : rows.back().max.y + 3;
    ui.line({rows.front().min.x, line_y}, {rows.front().max.x, line_y}, 2, kPlayheadOrange);
    ui.circle({rows.front().min.x + 2, line_y}, 3.5f, kPlayheadOrange);
  }
  if (!host.input().primary_down) {
    state.drag_source.reset();
    const std::size_t destination = source < target ? target - 1 : target;
    if (destination != source) {
      s.move_part(source, destination);
      seal_unless_grouped(s);
    }
  }
}

// "Slide defaults…", which opens their preview.
void slide_defaults_button(Editor& e, Ui& ui) {
  Ui cell = ui.child({ui.cursor(), {ui.max_rect().max.x, ui.cursor().y + 28}}, Ui::Flow::LeftToRight);
  if (ui_kit::button_ui(cell, ui_kit::KitButton("Slide defaults\u2026")
                                  .with_size(ui_kit::ButtonSize::Small)
                                  .with_tooltip("Preview the project slide theme and reusable logo, then review which "
                                                "slides will change"))
          .clicked)
    e.push_effect(EditorEffect::open_slide_defaults());
  (void)ui.allocate({ui.max_rect().width(), 28});
}

// The takes that are not in the video, each with Add and a preview.
void unused_takes(Editor& e, TakesUiState& state, Ui& ui) {
  EditorState& s = *e.project;
  const ui_kit::Palette p = ui_kit::theme(ui);
  const std::vector<TakeSpan> unused = parts::takes_not_in_video(s);
  if (unused.empty()) return;
  heading(ui, "Not in the video \u00b7 " + std::to_string(unused.size()));
  const std::optional<std::uint64_t> previewed = s.previewed_take();
  for (const TakeSpan& t : unused) {
    const Rect row = ui.allocate({ui.max_rect().width(), kRowHeight});
    const bool previewing = previewed == t.id;
    ui.rect(row, 8, row_fill(ui, false), previewing ? 1.5f : 1.0f, previewing ? kPlayheadOrange : p.hairline);
    const float mid = (row.min.y + row.max.y) / 2;
    ui.fill_rect({{row.min.x + 20, mid - 10}, {row.min.x + 24, mid + 10}}, 2, take_color(t.id));
    (void)name_cell(state.rename, ui, s, t.id, ~t.id, false, row, 40, 130);
    float right = row.max.x - 8;
    const float add_w = 64;
    Ui add_cell = ui.child({{right - add_w, mid - 14}, {right, mid + 14}});
    if (ui_kit::button_ui(add_cell, ui_kit::KitButton("Add").with_icon("\uE3D4").with_size(ui_kit::ButtonSize::Small)
                                        .with_tooltip("Put this recording back, at the end of the video"))
            .clicked &&
        parts::add_part(s, t.id)) {
      seal_unless_grouped(s);
      e.push_effect(EditorEffect::edit_notice("Added " + edits::part_label(s, t.id)));
    }
    right -= add_w + 2;
    // The take played alone from its start, or back to the video.
    if (previewing) {
      if (icon_from_right(ui, right, row, "\uE46C", "Stop previewing")) s.end_take_preview();
    } else if (icon_from_right(ui, right, row, "\uE3D0", "Preview this recording")) {
      s.start_take_preview(t.id);
      if (!e.playing) e.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::Play)));
    }
    right -= 2;
    const std::string length = timeline::format_clock_centis(t.source_end_ms - t.source_start_ms);
    cell_text(ui, {{right - 70, row.min.y}, {right, row.max.y}}, length, {FontFamily::Monospace, 12}, weak_text(ui));
  }
}

}  // namespace

void takes_strip(Editor& e, TakesUiState& state, Ui& ui) {
  if (!e.project) return;
  EditorState& s = *e.project;
  ui.set_spacing({0, 6});
  const std::vector<TakeSpan> spans = s.take_spans();
  const std::vector<SliceRun> parts = takes::slice_runs(s.project.slices, spans);
  const std::vector<PlacedSlice> placed = timeline::placed_slices(s.project.slices);

  heading(ui, "In the video \u00b7 " + std::to_string(parts.size()));
  if (state.drag_source && *state.drag_source >= parts.size()) state.drag_source.reset();

  std::optional<std::size_t> under_playhead;
  if (auto run = takes::run_at_time(s.project.slices, spans, s.playhead_ms))
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (parts[i] == *run) under_playhead = i;

  // Where the camera shows, when the project has a camera picture and the
  // look shows it.
  std::vector<camera_timeline::Shown> camera_spans;
  if (s.style.camera.enabled && camera_timeline::any_camera(s)) camera_spans = camera_timeline::shown_stretches(s);

  const ui_kit::Palette p = ui_kit::theme(ui);
  std::vector<Rect> rows;
  StripAsks asks;
  for (std::size_t i = 0; i < parts.size(); ++i)
    rows.push_back(part_row(e, state, ui, parts, i, placed, p, under_playhead == i, camera_spans, asks));
  if (state.drag_source && !rows.empty()) reorder(s, state, ui, rows);

  if (asks.remove) {
    std::string name;
    const SliceRun& part = parts[*asks.remove];
    if (part.is_slide)
      name = "the slide";
    else if (part.has_take)
      name = edits::part_label(s, part.take_id);
    if (parts::remove_part(s, *asks.remove)) {
      seal_unless_grouped(s);
      e.push_effect(EditorEffect::edit_notice("Took " + name + " out"));
    }
  } else if (asks.again) {
    // The frame asks, as for a clip or a run recorded again.
    e.push_effect(EditorEffect::record_part_again(parts[*asks.again].take_id));
  } else if (asks.record_over) {
    const SliceRun& part = parts[asks.record_over->first];
    takes::open_record_yourself_over(e, part_start_ms(placed, part.first), part_end_ms(s.project.slices, placed, part),
                                     std::nullopt, asks.record_over->second ? 1 : 0);
  } else if (asks.go_to) {
    s.end_take_preview();
    play_from(e, asks.go_to->first, asks.go_to->second);
    if (asks.select_clip) s.set_slices(s.project.slices, true, *asks.select_clip);
  }

  (void)ui.allocate({1, 10});
  slide_defaults_button(e, ui);
  unused_takes(e, state, ui);

  transitions_section(e, ui);
  (void)ui.allocate({1, 6});
  // Where the program records the part, its own shortcuts steer the take.
  line_text(ui,
            e.take_keys.empty()
                ? std::string(ui_kit::words::in_desktop_words(
                      "Drag a part to reorder it. While recording: Ctrl+Alt+Shift+N next part · Ctrl+Alt+Shift+R redo this part · Ctrl+Alt+Shift+P pause · Ctrl+Alt+Shift+S stop"))
                : "Drag a part to reorder it. While recording: " + e.take_keys,
            {FontFamily::Proportional, 11}, weak_text(ui));
}

// ---- transitions

namespace {

constexpr TransitionLook kLooks[4] = {TransitionLook::Smart, TransitionLook::Gentle, TransitionLook::Lively,
                                      TransitionLook::Cuts};

// The three joins a look sets (cuts inside a take, joins between parts,
// joins into slides), as stops on a bar.
void look_miniature(Ui& ui, Rect tile, std::size_t look) {
  MotionStyle m = MotionStyle::defaults();
  motion::apply_transition_look(kLooks[look], m);
  const Color weak = weak_text(ui);
  const Rect bar{{tile.min.x + 6, tile.min.y + 11 - 1}, {tile.max.x - 6, tile.max.y - 11 + 1}};
  const float u = bar.width();
  for (int k = 0; k < 4; ++k) {
    const float a = bar.min.x + u * k / 4 + (k ? 1 : 0), b = bar.min.x + u * (k + 1) / 4 - (k < 3 ? 1 : 0);
    Color c = weak.scaled(k == 3 ? 0.6f : 0.3f);
    ui.fill_rect({{a, bar.min.y}, {b, bar.max.y}}, 3, c);
  }
  const Color base = ui.dark() ? Color::rgb(0x1B1B1D) : Color::rgb(0xFBFAF8);
  const float y = (bar.min.y + bar.max.y) / 2;
  auto stop = [&](float x, std::optional<Move> move, bool smooth) {
    if (move && *move != Move::Cut) {
      ui.circle({x, y}, 6, base);
      static constexpr const char* kLetters[] = {"", "D", "F", "P", "Z"};
      ui_kit::Galley g = ui.layout_text(
          ui_kit::TextLayout::single(kLetters[static_cast<int>(*move)], {FontFamily::SemiBold, 9}, strong_text(ui)));
      ui.galley({x - g.size.x / 2, y - g.size.y / 2}, g);
    } else {
      ui.circle({x, y}, 4.5f, base);
      if (smooth) {
        const Color muted = ui_kit::theme(ui).text_secondary;
        ui.line({x - 2, y - 1.5f}, {x - 0.5f, y + 1.5f}, 1.2f, muted);
        ui.line({x + 0.5f, y - 1.5f}, {x + 2, y + 1.5f}, 1.2f, muted);
      }
    }
  };
  const bool smooth_cuts = m.cuts ? m.cuts->move != Move::Cut : m.smooth_cuts;
  stop(bar.min.x + u * 0.25f, m.cuts ? std::optional<Move>(m.cuts->move) : std::nullopt, smooth_cuts);
  stop(bar.min.x + u * 0.5f, m.between, false);
  stop(bar.min.x + u * 0.75f, m.slides ? m.slides->move : m.between, false);
}

}  // namespace

void transitions_section(Editor& e, Ui& ui) {
  if (!e.project) return;
  EditorState& s = *e.project;
  (void)ui.allocate({1, 6});
  heading(ui, "Transitions");
  std::vector<ChoiceOption> options;
  for (TransitionLook look : kLooks)
    options.push_back({std::string(motion::look_name(look)), std::string(motion::look_hint(look))});
  const std::optional<TransitionLook> current = motion::transition_look_of(s.style.motion);
  const std::optional<std::size_t> selected =
      current ? std::optional<std::size_t>(static_cast<std::size_t>(*current)) : std::nullopt;
  if (auto k = choice_cards(ui, "transition-looks", options, selected, 40, 1, look_miniature)) {
    Style next = s.style;
    motion::apply_transition_look(kLooks[*k], next.motion);
    s.set_style(std::move(next), "Transitions");
    seal_unless_grouped(s);
    e.push_effect(EditorEffect::edit_notice("Transitions: " + options[*k].name));
  }
  line_text(ui, current ? options[static_cast<std::size_t>(*current)].description + "." : std::string(motion::kOwnMixHint),
            {FontFamily::Medium, 12}, strong_text(ui));

  if (auto length = parts::transition_speed(s)) {
    // The speed row: "Speed", the slider in seconds, "Fast" and "Slow" under it.
    const Rect row = ui.allocate({ui.max_rect().width(), 42});
    const Rect line{row.min, {row.max.x, row.min.y + 28}};
    cell_text(ui, {line.min, {line.min.x + 50, line.max.y}}, "Speed", {FontFamily::Medium, 12}, muted_text(ui));
    {
      ui_kit::AccessNode n;
      n.id = ui.interact(line, ui.id("speed-label"), ui_kit::Sense::Hover).id;
      n.role = ui_kit::Role::Label;
      n.label = "Speed";
      n.rect = {line.min, {line.min.x + 50, line.max.y}};
      ui.access(std::move(n));
    }
    Ui slider = ui.child({{line.min.x + 50, line.min.y}, line.max});
    cells::SliderSpec rail;
    rail.min = 0.2;
    rail.max = 2.0;
    rail.step = 0.05;
    rail.decimals = 2;
    rail.suffix = "s";
    rail.show_box = false;  // "Fast" and "Slow" under the rail say which way is which
    rail.width = std::max(80.0f, line.width() - 50);
    rail.label = "How long transitions take: drag left for faster, right for slower";
    double seconds = *length / 1000.0;
    if (cells::value_slider(slider, rail, seconds).changed) parts::set_transition_speed(s, std::round(seconds * 1000.0));
    const FontChoice small{FontFamily::Proportional, 11};
    cell_text(ui, {{row.min.x + 55, line.max.y + 6 - 7}, {row.min.x + 120, line.max.y + 6 + 7}}, "Fast", small, weak_text(ui));
    ui_kit::Galley slow = ui.layout_text(ui_kit::TextLayout::single("Slow", small, weak_text(ui)));
    ui.galley({row.max.x - 73 - slow.size.x, line.max.y + 6 - slow.size.y / 2}, slow);
  }

  const std::size_t n = parts::custom_join_count(s);
  std::string joins;
  if (n == 0)
    joins = "Click a chip on the timeline to change one join.";
  else if (n == 1)
    joins = "One join has a move of its own. Click its chip on the timeline to change it.";
  else
    joins = std::to_string(n) + " joins have a move of their own. Click a chip on the timeline to change one.";
  line_text(ui, joins, {FontFamily::Proportional, 12}, weak_text(ui));
  if (n > 0 && ui_kit::button_ui(ui, ui_kit::KitButton("Use the look everywhere")).clicked) {
    edits::use_look_everywhere(s);
    e.push_effect(EditorEffect::edit_notice("Every join moves as the look has it"));
  }
}

}  // namespace palvoro::takes_ui
