/*
 * Builds lists of setting rows bound by reference to fields of a camera style, and draws them as
 * the sections of a panel. The row builders look at the style's present state to decide which rows
 * exist, so the bodies build them afresh at each pass and drop them once drawn. An edit lands
 * directly in tab.working, and the undo text of the changed row goes to tab.label to name the
 * step. The bodies join these lists with headings, menus, notes and the crop pad. more_settings
 * hosts three of the bodies; fine_tune_body is called from the tab's main view instead.
 */
#include "editor/src/sidebar/camera_sections.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/looks/looks.h"
#include "editor/src/sidebar/camera_look_grid.h"
#include "editor/src/sidebar/crop_pad.h"
#include "editor/src/cells/control_cells.h"
#include "editor/src/cells/segmented_options.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::camera_sections {

using inspector::StyleTab;
using ui_kit::Ui;

namespace {


// The slider keeps a reference to `v`, so the row must not outlive the style it was built from.
// `min`, `max` and `reset` are in stored units and `scale` turns them into what is displayed: a
// reset of 0.18 at scale 100 with "%" reads 18%.
Row real(std::string label, double& v, double min, double max, double reset, double scale, std::string unit,
         std::optional<std::string> hint, std::string undo, unsigned decimals = 0) {
  return {{std::move(label), std::move(hint),
           SettingControl{SettingControl::Float64Slider{[&v]() -> double& { return v; }, scale, min, max, reset,
                                                        std::move(unit), std::nullopt, decimals}}},
          std::move(undo)};
}
// The float twin. A float field can't bind to double&, so the type of the field picks the overload
// and the slider writes to the field itself, never to a converted copy.
Row real(std::string label, float& v, float min, float max, float reset, float scale, std::string unit,
         std::optional<std::string> hint, std::string undo, unsigned decimals = 0) {
  return {{std::move(label), std::move(hint),
           SettingControl{SettingControl::Float32Slider{[&v]() -> float& { return v; }, scale, min, max, reset,
                                                        std::move(unit), std::nullopt, decimals}}},
          std::move(undo)};
}
// Binds the switch to the field by reference, under the same lifetime rule as the sliders.
Row flag(std::string label, bool& v, std::string hint, std::string undo) {
  return {{std::move(label), std::move(hint), SettingControl{SettingControl::Toggle{[&v]() -> bool& { return v; }}}},
          std::move(undo)};
}
// An empty optional is the off state. `on` is a number inside the range at both callers: 0.75 in
// 0.4 to 2.0 for the cutout's aspect, and 2000 in 500 to 10000 for the pause length.
Row optional(std::string label, std::optional<double>& v, double on, double min, double max, std::string unit,
             std::string hint, std::string undo) {
  return {{std::move(label), std::move(hint),
           SettingControl{SettingControl::OptionalNumber{[&v]() -> std::optional<double>& { return v; }, on, min, max,
                                                         std::move(unit)}}},
          std::move(undo)};
}

// Draws the rows in order. A row that reports a change puts its undo text in tab.label; with none
// changed, the label stays as the caller left it, which lets several lists be drawn one after
// another.
void draw(Ui& ui, StyleTab& tab, const std::vector<Row>& rows) {
  for (const Row& row : rows)
    if (inspector::setting_row_with_hint(ui, row.spec.label, row.spec.hint, [&](Ui& cell) {
          // The cell edits through the reference stored in the control, so the row can be const
          // while the style behind it changes.
          return cells::setting_control_cell(row.spec, cell, ui_kit::available_width(cell));
        }))
      tab.label = row.undo;
}

// Vertical space, made by allocating a box one pixel wide.
void gap(Ui& ui, float px) { ui.allocate({1, px}); }

}  // namespace

// The ratio slider joins the list when the aspect's choice is the last label: with six labels,
// say, choice 5 gives 5 + 1 == 6. The preset ratios leave it out, as the menu already says
// everything about them.
std::vector<Row> placement_rows(CameraStyle& c) {
  std::vector<Row> rows;
  // The last choice is "Custom".
  if (cells::aspect_choice(c.aspect) + 1 == cells::aspect_choice_labels().size())
    rows.push_back(real("Ratio", c.aspect, 0.4, 2.5, 1, 1, "\u22361", std::nullopt, "Camera placement", 2));
  // These sliders refer to the numbers inside the optional, so they may exist only while it holds
  // a place. Resetting `position` with such a row still alive would leave it dangling.
  if (c.position) {
    rows.push_back(real("Across", (*c.position)[0], 0, 1, 1, 100, "%", std::nullopt, "Camera placement"));
    rows.push_back(real("Down", (*c.position)[1], 0, 1, 1, 100, "%", std::nullopt, "Camera placement"));
  }
  return rows;
}

// Ranges are shares, displayed at scale 100: the margin runs from 0 to 0.15, so 0% to 15%, and
// resets to 0.04, or 4%.
std::vector<Row> corner_rows(CameraStyle& c) {
  std::vector<Row> rows;
  // A circle takes no corner radius from this slider, so the row is left out; the stored roundness
  // is kept and counts again when the shape changes back.
  if (c.bubble_shape != BubbleShape::Circle)
    rows.push_back(real("Roundness", c.roundness, 0, 0.5, 0.18, 100, "%", std::nullopt, "Camera roundness"));
  rows.push_back(real("Margin", c.margin, 0, 0.15, 0.04, 100, "%", std::string("Gap to the edge of the frame"),
                      "Camera margin"));
  // The f suffixes matter here: with a float field the float overload is used, and its range and
  // reset are floats too.
  rows.push_back(real("Shadow", c.shadow, 0.0f, 1.0f, 0.35f, 100.0f, "%", std::nullopt, "Camera shadow"));
  rows.push_back(real("When zoomed", c.zoomed_scale, 0.4, 1.0, 1.0, 100, "%",
                      std::string("Your size while the screen is zoomed in"), "Camera size when zoomed"));
  return rows;
}

// The corner radius belongs to the gap. Its row is added while padding is on, and switching
// padding off hides the row without clearing the radius.
std::vector<Row> split_rows(CameraStyle& c) {
  std::vector<Row> rows{
      flag("Gap", c.split.padding, "Space around you and the screen, with rounded corners", "Side by side gap")};
  if (c.split.padding)
    rows.push_back(real("Corners", c.split.corner_radius, 0, 0.12, 0.03, 100, "%", std::nullopt, "Side by side corners"));
  return rows;
}

// The aspect here is an optional of its own, apart from the overlay's aspect: empty means that the
// cutout follows the camera's shape. "Refine edge" is bound to the camera-wide field that the
// Background rows also edit, so both switches show the same state.
std::vector<Row> cutout_rows(CameraStyle& c) {
  return {optional("Aspect", c.cutout.aspect, 0.75, 0.4, 2.0, "",
                   "Width ÷ height of the cutout (off: the camera's own shape)", "Cutout aspect"),
          real("When zoomed", c.cutout.zoomed_scale, 0.4, 1.0, 1.0, 100, "%", std::nullopt, "Cutout size when zoomed"),
          flag("Refine edge", c.refine_edge,
               "Use your face to clean up the cut-out: stray patches away from you are dropped and the edge around "
               "your head stays crisp",
               "Refine edge")};
}

// Rows over two structs: the hiding delay is part of the camera, the other three describe how
// silence is measured. The threshold is a share, so 0.1 reads 10%, while the times are stored in
// milliseconds and shown at scale 1.
std::vector<Row> pause_rows(CameraStyle& c, SilenceSettings& silence) {
  return {optional("Hide after", c.hide_during_silence_ms, 2000, 500, 10000, "ms",
                   "Step away while nobody speaks for at least this long", "Hide during pauses"),
          real("Quiet below", silence.threshold, 0.01, 0.5, 0.1, 100, "%",
               std::string("Quieter than this share of the loudest moment counts as a pause"), "Pause threshold"),
          real("Margins", silence.margin_ms, 0, 1500, 500, 1, "ms",
               std::string("You stay this long into a pause and are back this long before you speak"),
               "Pause margins"),
          real("Window", silence.window_ms, 10, 250, 50, 1, "ms",
               std::string("Length of the stretches the microphone is measured in"), "Pause window")};
}

// Both rows share one undo text, so stiffness and damping edits carry the same step name.
std::vector<Row> spring_rows(CameraStyle& c) {
  return {real("Stiffness", c.spring.stiffness, 40, 400, 170, 1, "", std::string("How quickly a layout change moves"),
               "Camera spring"),
          real("Damping", c.spring.damping, 4, 60, 26, 1, "", std::string("How much it settles without bouncing"),
               "Camera spring")};
}

// Returns titles with their rows, in drawing order. The rows refer into `a`, so the caller must
// keep that struct alive while it draws.
std::vector<std::pair<std::string, std::vector<Row>>> adjust_groups(CameraAdjust& a) {
  auto share = [](std::string label, float& v, bool signed_, std::string hint, std::string undo) {
    // A signed share runs from -1 to 1 and shows as -100% to 100%; an unsigned one starts at 0.
    // Both reset to 0. Effects with no opposite, such as grain or glow, use the unsigned form.
    return real(std::move(label), v, signed_ ? -1.0f : 0.0f, 1.0f, 0.0f, 100.0f, "%", std::move(hint), std::move(undo));
  };
  return {
      {"Light",
       {real("Exposure", a.exposure, -2.0f, 2.0f, 0.0f, 1.0f, "EV", std::string("Brighter or darker, in stops of light"),
             "Camera exposure", 1),
        share("Shadows", a.shadows, true, "Open up or deepen the dark parts", "Camera shadows"),
        share("Highlights", a.highlights, true, "Bring back or brighten the bright parts", "Camera highlights"),
        share("Contrast", a.contrast, true, "The difference between light and dark", "Camera contrast")}},
      {"Colour balance",
       {share("Warmth", a.temperature, true, "Cooler (blue) or warmer (orange)", "Camera warmth"),
        share("Tint", a.tint, true, "Greener or more magenta", "Camera tint"),
        share("Saturation", a.saturation, true, "How strong the colours are", "Camera saturation")}},
      {"Detail",
       {share("Sharpen", a.sharpen, false, "Crisper edges and detail", "Camera sharpen"),
        share("Clean up noise", a.denoise, false, "Smooth away the grain a camera makes in low light", "Clean up noise"),
        share("Glow", a.glow, false, "A soft bloom round the bright parts", "Camera glow")}},
      {"Finish",
       {share("Vignette", a.vignette, false, "Darken the edges of the picture", "Camera vignette"),
        share("Grain", a.grain, false, "A fine film grain", "Camera grain")}},
  };
}

// Takes the first camera slot that holds something and skips empty ones. For 1280 by 720 the
// answer is 720 / 1280 = 0.5625, the same as the fallback. The width is raised to at least 1 so
// that a zero width can't divide by zero.
double camera_picture_ratio(const LoadedRecording& recording) {
  for (const auto& c : recording.cameras)
    if (c) return c->height / std::max(c->width, 1.0);
  return 0.5625;
}

void shape_and_place_body(Ui& ui, StyleTab& tab) {
  CameraStyle& c = tab.working.camera;
  inspector::section_heading(ui, "Corner");
  // The whole style is copied before the placement controls and compared after them. The aspect
  // menu and the corner control set no label themselves; this comparison is what names their step.
  const CameraStyle before = c;
  // The aspect as a menu of presets and "Custom".
  inspector::setting_row_with_hint(
      ui, "Aspect", "Width ÷ height of the overlay; a circle wider or taller than 1:1 becomes a pill", [&](Ui& cell) {
        std::vector<ui_kit::menu::SelectEntry> entries;
        // One mark per entry, in step with `entries`; the entry at `current` is the checked one.
        std::vector<bool> checked;
        const std::size_t current = cells::aspect_choice(c.aspect);
        const auto& names = cells::aspect_choice_labels();
        for (std::size_t i = 0; i < names.size(); ++i) {
          entries.push_back({names[i], std::nullopt});
          checked.push_back(i == current);
        }
        const std::string name = "Aspect";
        const auto outcome = ui_kit::menu::select_core(cell, entries, current, checked, "Select…",
                                                 ui_kit::available_width(cell), &name);
        if (!outcome.chosen) return false;
        // The old aspect is passed along with the choice, since "Custom" stands for no ratio of
        // its own.
        c.aspect = cells::aspect_after_choice(c.aspect, *outcome.chosen);
        return true;
      });
  // Built after the menu has run, so the rows follow the aspect just chosen. The list is gone at
  // the end of this statement, before the corner control below can reset the position it refers
  // to.
  draw(ui, tab, placement_rows(c));
  // The four corners; none is marked while you sit at a place of your own.
  inspector::setting_row_with_hint(ui, "Position", std::nullopt, [&](Ui& cell) {
    SegmentedControl control = segmented::camera_corner();
    control.fill = true;
    // 255 matches no option, so no corner is marked when shown_corner has none to give, as with a
    // free place.
    std::uint8_t v = cells::shown_corner(static_cast<std::uint8_t>(c.corner), c.position.has_value()).value_or(255);
    cell.push_id("camera-position");
    // The bound keeps 255 or any other stray value from being cast to a Corner; the four corners
    // are 0 to 3.
    if (!segmented::show(cell, control, v, "Position").changed || v > 3) return false;
    c.corner = static_cast<Corner>(v);
    // Picking a corner has to drop the free place too, or the position would still be set and no
    // corner would be marked.
    c.position.reset();
    return true;
  });
  inspector::note_text(ui, "Or drag yourself on the video. Hold Ctrl to place yourself freely.");
  // Must stay ahead of the corner rows. Compared after them, a change of margin or shadow would
  // also count as a difference, and its own undo text would be replaced by the placement one.
  if (!(c == before)) tab.label = "Camera placement";
  draw(ui, tab, corner_rows(c));
  gap(ui, 6);
  inspector::section_heading(ui, "Side by side");
  draw(ui, tab, split_rows(c));
  gap(ui, 6);
  inspector::section_heading(ui, "Cutout");
  draw(ui, tab, cutout_rows(c));
  gap(ui, 6);
  inspector::section_heading(ui, "Crop the camera");
  if (crop_pad::show(ui, c.crop, camera_picture_ratio(tab.state.recording))) tab.label = "Camera crop";
  // Checked after the pad has run, so the button follows the crop as it stands now, and is left
  // out for a whole picture.
  if (!c.crop.is_whole() && ui_kit::button_ui(ui, ui_kit::KitButton("Reset crop")).clicked) {
    c.crop = Rect01{};
    tab.label = "Camera crop";
  }
}

// The section spans two parts of the style: camera fields and the audio's silence settings are
// edited side by side.
void pauses_body(Ui& ui, StyleTab& tab) { draw(ui, tab, pause_rows(tab.working.camera, tab.working.audio.silence)); }

void animation_body(Ui& ui, StyleTab& tab) {
  draw(ui, tab, spring_rows(tab.working.camera));
  inspector::note_text(ui, "Follows how things move (Zoom tab) unless set here.");
}

// Draws from top to bottom in an order that matters at the end: the look is compared after the
// sliders have run, so the button back to it reflects edits of this same pass.
void fine_tune_body(Ui& ui, StyleTab& tab) {
  CameraStyle& c = tab.working.camera;
  lut_studio::look_section(ui, tab);
  gap(ui, 6);
  if (c.lut) {
    // The slider edits this local, which must outlive the draw call; the result is copied back
    // just below. Without a LUT there is nothing to weigh, so the row is skipped.
    float strength = c.lut_intensity;
    const Row row = real("Strength", strength, 0.0f, 1.0f, 1.0f, 100.0f, "%", std::nullopt, "Colour strength");
    draw(ui, tab, {row});
    c.lut_intensity = strength;
  }
  // The temporary vector lives until the loop ends, so the bound titles and rows stay valid
  // throughout.
  for (auto& [title, rows] : adjust_groups(c.adjust)) {
    gap(ui, 6);
    inspector::section_heading(ui, title);
    draw(ui, tab, rows);
  }
  const auto [look, differ] = camera_looks::closest_look(c);
  // With no setting differing from the nearest look there is nothing to go back to, so the button
  // is absent.
  if (!differ.empty()) {
    gap(ui, 6);
    auto back = ui_kit::KitButton("Back to " + std::string(camera_looks::look_label(look)))
                    .with_tooltip(std::string(camera_looks::look_label(look)) + ": " +
                                  std::string(camera_looks::look_description(look)));
    if (ui_kit::button_ui(ui, std::move(back)).clicked) {
      camera_looks::apply_look(look, c);
      tab.label = "Camera look";
    }
  }
}

void more_settings(Ui& ui, StyleTab& tab) {
  inspector::more_settings(ui, tab, InspectorTab::Camera, 4, [&](Ui& c) {
    // Wraps a body as a section. The bodies write tab.label themselves, so the inner callback
    // answers nullopt; a label that the section itself returns is then stored over it.
    auto section = [&](std::string_view title, void (*body)(Ui&, StyleTab&)) {
      if (auto label = inspector::inspector_section(c, title, false, nullptr, [&](Ui& b) -> std::optional<std::string> {
            body(b, tab);
            return std::nullopt;
          }))
        tab.label = std::move(label);
    };
    section("Shape and place", shape_and_place_body);
    section("Hide during pauses", pauses_body);
    section("Animation", animation_body);
    // A switch in the header and no rows: on while you show.
    bool& shown = tab.working.camera.enabled;
    // The getter hands out `enabled` itself, so the label below is chosen from the value after the
    // switch: true gives "Show the camera".
    if (inspector::inspector_section(c, "Hide everywhere", false, [&shown]() -> bool& { return shown; },
                                     [](Ui&) -> std::optional<std::string> { return std::nullopt; }))
      tab.label = shown ? "Show the camera" : "Hide the camera";
  });
}

}  // namespace palvoro::camera_sections
