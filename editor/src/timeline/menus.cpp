/*
 * Fills the timeline's add menu, options menu and clip menu, and holds the zoom step that keeps a
 * sensible anchor. Most rows take their icon and shortcut from the command catalogue and queue
 * that command as an effect, leaving the work to whoever runs the effects. View toggles, speed
 * changes, clip moves and take swaps are applied directly. A true result from a menu body means a
 * choice was made that ends the menu, and speed_row uses the same signal to keep it open during
 * slider changes.
 */
#include "editor/src/timeline/menus.h"

#include <algorithm>
#include <cmath>

#include "editor/src/cells/segmented_options.h"
#include "editor/src/cells/value_slider.h"
#include "editor/src/session/catalogue.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/look_edits.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/edits/selection_edits.h"
#include "editor/src/state/time_labels.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/view.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "editor/src/common/context_menu.h"

namespace palvoro::timeline {
namespace menus {

// Icon and shortcut come from the command's description, so they agree with the command itself,
// while the caller supplies wording that fits the menu.
ui_kit::menu::MenuItem command_item(CommandTag tag, std::string label) {
  const CommandInfo info = commands::describe(EditorCommand::of(tag));
  ui_kit::menu::MenuItem item(std::move(label));
  item.icon = std::string(info.icon);
  item.shortcut = info.shortcut;
  return item;
}

}  // namespace menus

namespace add_menu {

// Draws one two-line row by hand and, when clicked, queues the command. The title is also part of
// the widget id, so two rows in one menu must not share a title.
bool command_row(std::vector<EditorEffect>& actions, ui_kit::Ui& ui, EditorCommand command, const std::string& title,
                 const std::string& description, Color icon_colour, std::uint8_t tab) {
  const CommandInfo info = commands::describe(command);
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const ui_kit::Rect r = ui.allocate({std::max(ui.max_rect().width(), 260.f), 40});
  const ui_kit::Response resp = ui.interact(r, ui.id("add:" + title), ui_kit::Sense::Click);
  // The line under the title is the row's description; the shortcut the keys that press it.
  ui.access({resp.id, ui_kit::Role::MenuItem, title, {}, false, false, false, resp.has_focus, r}, description);
  if (info.shortcut) ui.access_key_binding(ui_kit::accelerator_name(*info.shortcut));
  if (resp.hovered || resp.has_focus) ui.fill_rect(r, 6, pal.surface_hover);
  if (resp.hovered) ui.host().request_cursor(ui_kit::CursorShape::Hand);
  ui_kit::paint_text_centered(ui, info.icon, r.min.x + 18, r.center().y, 16, icon_colour);
  ui_kit::paint_text(ui, title, {ui_kit::FontFamily::Medium, 13}, pal.text, r.min.x + 36, r.min.y + 13, 0);
  ui_kit::paint_text(ui, description, {ui_kit::FontFamily::Proportional, 11}, pal.text_muted, r.min.x + 36, r.min.y + 28, 0);
  if (info.shortcut)
    ui_kit::paint_text(ui, ui_kit::shortcut_text(*info.shortcut), {ui_kit::FontFamily::Proportional, 12}, pal.text_muted,
                       r.max.x - 10, r.center().y, 2);
  if (!resp.clicked) return false;
  actions.push_back(EditorEffect::run(command));
  // Queued behind the command, so the inspector switches tab after the new item has been
  // requested. A tab of 255 leaves the inspector as it is.
  if (tab != 255) actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::InspectorTab, tab)));
  return true;
}

bool body(std::vector<EditorEffect>& actions, ui_kit::Ui& ui, const EditorState& s) {
  bool chosen = false;
  // The row lambda captures this by reference, so it has to be set before the rows of each group;
  // a row takes whatever color was assigned last.
  Color tint;
  // Entries name the inspector tab that edits what they add (255: none).
  auto row = [&](CommandTag tag, const char* title, const char* description, std::uint8_t tab = 255) {
    // command_row stands on the left of || so that it runs for every row. With chosen first, a
    // click would skip the remaining rows and they would vanish for that frame.
    chosen = command_row(actions, ui, EditorCommand::of(tag), title, description, tint, tab) || chosen;
  };
  // Claims 268 points of width and no height, so the menu's width does not hinge on its rows
  // alone.
  ui.allocate({268, 0});
  tint = Color::rgb(0xD9B48A);
  ui_kit::menu::heading(ui, "Motion");
  row(CommandTag::AddZoom, "Zoom", "Move in on part of the screen", 6);
  row(CommandTag::AddNote, "Callout", "Your words on screen at this moment", 8);
  row(CommandTag::AddCallouts, "Callouts for my clicks", "Label each click, written for you", 8);
  row(CommandTag::AddLoupe, "Loupe", "A glass lens that follows the pointer");
  tint = Color::rgb(0x8FB99C);
  ui_kit::menu::heading(ui, "Camera");
  row(CommandTag::RecordYourself, "Record yourself", "Film your camera while the edit plays");
  row(CommandTag::PresentDeck, "Present a deck", "Bring in a PDF and talk through it on camera");
  const auto& cams = s.recording.cameras;
  // The same test as CameraLane::has_content, so this row is offered only when there is a camera
  // to change.
  if (!s.project.camera_takes.empty() || std::any_of(cams.begin(), cams.end(), [](const auto& c) { return c.has_value(); }))
    row(CommandTag::AddLayout, "Change the camera here", "Corner, side by side, full screen\xE2\x80\xA6 from the playhead on", 2);
  tint = Color::rgb(0xA9A2D6);
  ui_kit::menu::heading(ui, "Frame");
  row(CommandTag::AddMask, "Blur or hide", "Cover something private");
  row(CommandTag::AddHighlight, "Highlight", "Dim everything around one spot");
  tint = Color::rgb(0xB0ABA4);
  ui_kit::menu::heading(ui, "Video");
  row(CommandTag::AddSlide, "Slide", "A title or text card at the playhead");
  row(CommandTag::AddVideo, "Video", "An MP4 or MOV from a file, as a new part");
  row(CommandTag::AddHold, "Hold frame", "Freeze the picture here, so you can talk longer");
  row(CommandTag::AddMarker, "Marker", "A bookmark to jump back to");
  ui_kit::separator(ui);
  tint = ui_kit::theme(ui).text_secondary;
  row(CommandTag::TidyUp, "Tidy up", "Remove camera flips and zooms too short to read");
  return chosen;
}

}  // namespace add_menu

bool timeline_options_menu(TimelineView& v, ui_kit::Ui& ui, const EditorState& s, std::vector<EditorEffect>& effects) {
  using ui_kit::menu::MenuItem;
  auto toggle = [&](ui_kit::Ui& in, const char* label, ui_kit::Key key, bool shift, bool on) {
    MenuItem item(label);
    item.check = on ? 1 : 0;
    ui_kit::Shortcut hint;
    hint.key = key;
    hint.shift = shift;
    item.shortcut = hint;
    // The row only reports the click and the caller flips the setting; a click in a disabled group
    // counts as none.
    return ui_kit::menu::item(item, in).clicked && in.enabled();
  };
  // Blade and volume lines wait while a part is previewed in place of the edit.
  const bool temporary = s.slice_preview.has_value();
  bool chosen = false;
  ui_kit::menu::heading(ui, "Editing");
  if (toggle(ui, "Snapping", ui_kit::Key::N, false, v.snapping)) v.snapping = !v.snapping, chosen = true;
  ui.layout(ui_kit::Ui::Flow::TopDown, ui_kit::Ui::Align::Start, [&](ui_kit::Ui& edit) {
    // Only this nested group is disabled, so snapping above and the range commands below stay
    // usable during a preview.
    edit.set_enabled(!temporary);
    if (toggle(edit, "Blade tool", ui_kit::Key::B, false, v.blade)) v.blade = !v.blade, chosen = true;
    if (toggle(edit, "Volume lines", ui_kit::Key::V, true, v.volume_lines)) v.volume_lines = !v.volume_lines, chosen = true;
  }, "editing-modes");
  ui_kit::separator(ui);
  ui_kit::menu::heading(ui, "Range");
  for (CommandTag tag : {CommandTag::MarkIn, CommandTag::MarkOut, CommandTag::ClearMarks}) {
    const CommandInfo info = commands::describe(EditorCommand::of(tag));
    MenuItem item(info.title);
    item.icon = std::string(info.icon);
    item.shortcut = info.shortcut;
    if (ui_kit::menu::item(item, ui).clicked) {
      effects.push_back(EditorEffect::run(EditorCommand::of(tag)));
      chosen = true;
    }
  }
  ui_kit::separator(ui);
  MenuItem every("Show every track");
  every.icon = glyph(0xE5A2);
  every.check = v.all_tracks ? 1 : 0;
  if (ui_kit::menu::item(every, ui).clicked) {
    v.all_tracks = !v.all_tracks;
    // The old scroll offset belonged to a different set of lanes, so the view goes back to the
    // top.
    v.scroll = 0;
    chosen = true;
  }
  return chosen;
}

// Zooms around the playhead while it is in view and around the middle of the view otherwise. With
// left 100 and width 800, a playhead at x 1000 lies outside 100 to 900, so the anchor is 500.
void zoom_timeline_by(Viewport& vp, double factor, double playhead_ms) {
  float x = vp.x_of(playhead_ms);
  // Written as a negated range test so that a NaN position also falls back to the middle.
  if (!(x >= vp.left && x <= vp.left + vp.width)) x = vp.left + vp.width * 0.5f;
  vp.zoom_by(factor, x);
}

}  // namespace palvoro::timeline

namespace palvoro::timeline::clip_menu {
namespace {

// A menu row that can be greyed out; true when clicked while enabled.
bool row(ui_kit::Ui& menu, ui_kit::menu::MenuItem item, bool enabled) {
  bool clicked = false;
  const std::string key = "clip-row:" + item.label;
  menu.layout(ui_kit::Ui::Flow::TopDown, ui_kit::Ui::Align::Start, [&](ui_kit::Ui& in) {
    // Each row sits in its own layout, so disabling it does not grey out the rows after it. The
    // layout key comes from the label, so labels have to differ within the menu.
    in.set_enabled(enabled);
    clicked = ui_kit::menu::item(std::move(item), in).clicked && enabled;
  }, key);
  return clicked;
}

}  // namespace

// Offers a slider and preset buttons for the same speed. Both apply their value, but only a preset
// returns true, so the menu stays open after a slider change and the speed can be adjusted
// further.
bool speed_row(ui_kit::Ui& ui, double current_speed, EditorState& editor, std::size_t clip_index) {
  std::optional<double> chosen;
  bool preset_chosen = false;
  // A drag shows its value as it goes and is set once, when it ends.
  std::optional<double>& dragging = ui.host().get_or(ui.widget_id("clip-speed-drag", ""), std::optional<double>{});
  const cells::SpeedChoice c =
      cells::speed_slider(ui, std::max(ui.max_rect().width(), 120.0f), 72, current_speed, dragging);
  if (c.chosen) chosen = c.chosen;
  // 255 stands for no matching preset, as when the slider has set a speed in between. The
  // comparison allows a tiny difference because the speed was computed as 1 / time_scale.
  std::uint8_t preset = 255;
  for (std::uint8_t i = 0; i < std::size(kSpeeds); ++i)
    if (std::abs(kSpeeds[i] - current_speed) < 1e-6) preset = i;
  const std::uint8_t was = preset;
  SegmentedControl presets;
  for (std::uint8_t i = 0; i < std::size(kSpeeds); ++i)
    presets = segmented::option_u8(std::move(presets), i, format_trimmed_number(kSpeeds[i]));
  presets.fill = true;
  segmented::show(ui, presets, preset, "Speed presets");
  // Only a change counts as a choice, so pressing the preset that is already active makes no edit
  // and leaves the menu open.
  if (preset != was && preset < std::size(kSpeeds)) {
    chosen = kSpeeds[preset];
    preset_chosen = true;
  }
  // Nothing was chosen in most frames, so this is the usual way out; a value that is not finite is
  // dropped before it can reach the clips.
  if (!chosen || !std::isfinite(*chosen)) return false;
  std::vector<std::size_t> indices = edits::selected_indices(editor);
  // A clip that belongs to the selection passes its speed on to all selected clips. One outside it
  // is changed alone, and the selection is not touched.
  if (std::find(indices.begin(), indices.end(), clip_index) == indices.end()) indices = {clip_index};
  edits::set_clip_speed(editor, indices, *chosen);
  return preset_chosen;
}

bool body(ui_kit::Ui& menu, LaneCtx& ctx, const PlacedSlice& clip) {
  EditorState& s = ctx.state;
  const auto& slices = s.project.slices;
  const std::size_t index = clip.index, count = slices.size();
  // The placed clip's index may not exist in the project's slices, so every read of slices[index]
  // below depends on this flag.
  const bool listed = index < count;
  const double playhead = s.playhead_ms, start = clip.start_ms, end = clip.end_ms();
  auto run = [&](CommandTag tag) {
    ctx.actions.push_back(EditorEffect::run(EditorCommand::of(tag)));
    return true;
  };
  ui_kit::menu::heading(menu, "Clip " + std::to_string(index + 1));
  // The playhead must be more than 50 ms from either end, so a split cannot leave a sliver. A clip
  // from 1000 to 3000 can be split strictly between 1050 and 2950.
  if (row(menu, menus::command_item(CommandTag::Split, "Split at playhead"), playhead > start + 50 && playhead < end - 50))
    return run(CommandTag::Split);
  const bool slide = listed && !slices[index].is_source();
  // Unlike a split, holding a frame is allowed right at either end of the clip, but not on a
  // slide.
  if (row(menu, menus::command_item(CommandTag::AddHold, "Hold frame at playhead"), !slide && playhead >= start && playhead <= end))
    return run(CommandTag::AddHold);

  ui_kit::separator(menu);
  ui_kit::menu::heading(menu, "Speed");
  // time_scale is output time per source time, the inverse of speed, so 0.5 means double speed. A
  // clip that is not listed, or a scale of 0 or less, counts as speed 1, which also avoids a
  // division by zero.
  const double speed = listed && slices[index].time_scale > 0 ? 1 / slices[index].time_scale : 1;
  // For a slide the test stops before speed_row runs, so neither slider nor presets are drawn.
  if (!slide && speed_row(menu, speed, s, index)) return true;
  if (row(menu, menus::command_item(CommandTag::ApplySpeedToAll, "Apply speed to all clips"), count > 1)) {
    edits::set_speed_of_all_clips(s, speed);
    return true;
  }

  ui_kit::separator(menu);
  if (row(menu, menus::command_item(CommandTag::MergeNext, "Merge with next"), edits::can_merge_clips(s, index, true)))
    return run(CommandTag::MergeNext);
  // The index test comes first, so the merge check is never asked about a clip before the first
  // one.
  if (row(menu, menus::command_item(CommandTag::MergePrevious, "Merge with previous"), index > 0 && edits::can_merge_clips(s, index, false)))
    return run(CommandTag::MergePrevious);
  if (row(menu, menus::command_item(CommandTag::ResetTrim, "Reset trim"), true)) return run(CommandTag::ResetTrim);

  ui_kit::separator(menu);
  ui_kit::menu::MenuItem del = menus::command_item(CommandTag::Delete, "Delete");
  del.icon = glyph(0xE4A6);
  // Deleting is disabled for the last remaining clip, so these rows cannot empty the timeline.
  if (row(menu, del, count > 1)) return run(CommandTag::Delete);
  if (row(menu, menus::command_item(CommandTag::RippleDelete, "Ripple delete"), count > 1)) return run(CommandTag::RippleDelete);

  ui_kit::separator(menu);
  ui_kit::menu::MenuItem earlier("Move earlier");
  earlier.icon = glyph(0xE058);
  // Moving swaps with a neighbour, so the first clip has nowhere earlier to go and the last,
  // tested below, nowhere later.
  if (row(menu, earlier, listed && index > 0)) {
    s.move_clip(index, index - 1);
    return true;
  }
  ui_kit::menu::MenuItem later("Move later");
  later.icon = glyph(0xE06C);
  if (row(menu, later, listed && index + 1 < count)) {
    s.move_clip(index, index + 1);
    return true;
  }

  // Another take of the same part can stand in for this one.
  const std::vector<TakeSpan> takes = s.take_spans();
  // Slides and other clips may belong to no take; current is then empty and both sections below
  // are left out.
  const auto current = listed ? takes::take_of_slice(takes, slices[index]) : std::nullopt;
  if (current) {
    ui_kit::separator(menu);
    ui_kit::menu::MenuItem again("Re-record this part\u2026");
    again.icon = glyph(0xE3EE);
    if (ui_kit::menu::item(again, menu).clicked) {
      ctx.actions.push_back(EditorEffect::record_run_again(index));
      return true;
    }
  }
  // Swapping needs a second take, since with one the list would offer only the part already in
  // use.
  if (current && takes.size() >= 2) {
    ui_kit::separator(menu);
    ui_kit::menu::heading(menu, "Swap this part for");
    for (const TakeSpan& t : takes) {
      ui_kit::menu::MenuItem item(edits::part_label(s, t.id));
      item.check = t.id == current->id ? 1 : 0;
      if (!ui_kit::menu::item(item, menu).clicked) continue;
      // Picking the checked take closes the menu without an edit or a notice, because it is
      // already in place.
      if (t.id == current->id) return true;
      edits::swap_take(s, current->id, t.id);
      ctx.actions.push_back(EditorEffect::edit_notice("Swapped in " + edits::part_label(s, t.id)));
      return true;
    }
  }
  return false;
}

}  // namespace palvoro::timeline::clip_menu
