/*
 * Draws the camera tab of the inspector: a strip of where the person appears, the layout choices
 * with their settings, and the look, touch-up, light and background controls. `show` is the entry;
 * it works out the stretch under the playhead, then passes the layout shown there to the cards.
 * Style controls edit tab.working and name the undo step in tab.label, while commands and file
 * choices are queued in tab.requests. The small segment functions turn a style into an option
 * index, and the code that handles a pick must be their exact inverse. State that has to survive
 * between passes lives in the host's store.
 */
#include "editor/src/sidebar/camera_tab.h"
#include "editor/src/common/panel_buttons.h"

#include "editor/src/sidebar/camera_look_grid.h"
#include "editor/src/cells/camera_legend.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "base/src/fsutil.h"
#include "base/src/log.h"
#include "base/src/workers.h"
#include "compositor/src/camera/person_matte.h"
#include "platform/src/shell/file_manager.h"
#include "compositor/src/looks/looks.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/state/edits/camera_edits.h"
#include "editor/src/sidebar/camera_sections.h"
#include "editor/src/state/edits/camera_layout_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/camera/camera_switch.h"
#include "editor/src/state/time_labels.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "editor/src/camera/camera_scope.h"

namespace palvoro::camera_tab {

using inspector::StyleTab;
using ui_kit::Ui;

namespace {

// For a float from 0 to 1 that resets to 0, displayed at scale 100: 0.35 reads 35%. The control
// holds a reference, so `v` must stay put while the row is in use.
SettingSpec share_row(std::string label, float& v, std::string hint) {
  return {std::move(label), std::move(hint),
          SettingControl{SettingControl::Float32Slider{[&v]() -> float& { return v; }, 100, 0, 1, 0, "%", std::nullopt, 0}}};
}
// The toggle flips the field through the captured reference; the row doesn't own the value.
SettingSpec switch_row(std::string label, bool& v, std::string hint) {
  return {std::move(label), std::move(hint), SettingControl{SettingControl::Toggle{[&v]() -> bool& { return v; }}}};
}

// Draws rows; a changed row names the step after itself (the key light's
// side after what it moves).
void draw_rows(Ui& ui, StyleTab& tab, const std::vector<SettingSpec>& rows) {
  // The step takes the row's visible label, so rewording a row also renames its undo step.
  // background_rows relies on this when it looks for "Blur" and "Dim" afterwards.
  for (const SettingSpec& row : rows) {
    if (inspector::setting_row_with_hint(ui, row.label, row.hint, [&](Ui& cell) {
          return cells::setting_control_cell(row, cell, ui_kit::available_width(cell));
        }))
      tab.label = row.label == "From" ? "Key light side" : row.label;
  }
}

// The answer for a style that fits no option. It lies beyond the indexes in use, so nothing is
// marked, and callers test the picked value against the option count before acting on it.
constexpr std::uint8_t kNone = 255;

// A slider row over a double of the working look, shown at `scale`.
bool slider_row(Ui& ui, StyleTab& tab, std::string label, std::optional<std::string> hint, double& v, double scale,
                double min, double max, double reset, unsigned decimals, std::string unit, std::string undo) {
  // The row lives for this call alone, so its reference to `v` needs to hold no longer than that.
  const SettingSpec row{std::move(label), std::move(hint),
                        SettingControl{SettingControl::Float64Slider{[&v]() -> double& { return v; }, scale, min, max,
                                                                     reset, std::move(unit), std::nullopt, decimals}}};
  if (!inspector::setting_row_with_hint(ui, row.label, row.hint, [&](Ui& cell) {
        return cells::setting_control_cell(row, cell, ui_kit::available_width(cell));
      }))
    return false;
  // Set on a real change and not before, so an untouched slider can't rename a step that another
  // control made.
  tab.label = std::move(undo);
  return true;
}

// A segmented row; true when another option was picked.
bool segment_row(Ui& ui, std::string_view label, std::initializer_list<std::string_view> options,
                 std::uint8_t& value) {
  // The row callback's answer is also kept here, as the caller needs to know whether to translate
  // the new value into the style.
  bool changed = false;
  inspector::setting_row_with_hint(ui, label, std::nullopt, [&](Ui& cell) {
    SegmentedControl control;
    std::uint8_t i = 0;
    // Options are numbered from 0 in list order, so `value` is a position: in {"Rounded",
    // "Circle", "Wide"}, 2 is "Wide". Reordering a list means changing the matching segment
    // function and its handler as well.
    for (std::string_view o : options) control = segmented::option_u8(std::move(control), i++, o);
    control.fill = true;
    // The label scopes the ids inside the cell, so two segmented rows on the tab don't share them.
    cell.push_id(label);
    changed = segmented::show(cell, control, value, label).changed;
    return changed;
  });
  return changed;
}

camera_legend::Entry source_entry(int kind) {
  return camera_legend::source_entry(static_cast<camera_legend::SourceKind>(kind));
}
// Rank by source kind: kind 1 ranks highest, then 2, then 0. It mirrors the 0, 2, 1 order in which
// where_card paints, so the tooltip names the bar that lies on top.
constexpr int kHoverRank[] = {0, 2, 1};

}  // namespace

// The amount is listed in any state; the two switches depend on what is already in use.
std::vector<SettingSpec> touch_up_rows(CameraStyle& camera) {
  TouchUp& t = camera.touch_up;
  std::vector<SettingSpec> rows{share_row(
      "Touch up", t.amount,
      "Smoother skin that still looks like skin. Only your skin changes: eyes, brows, lips, beard and hair stay sharp")};
  // Testing the switches as well as the amount keeps them in reach: with the amount at 0 and
  // "Reduce shine" still on, the rows stay and it can be turned off.
  if (t.amount > 0 || t.even_tone || t.reduce_shine) {
    rows.push_back(switch_row("Even out skin tone", t.even_tone, "Blotches and redness drift toward your skin's own colour"));
    rows.push_back(switch_row("Reduce shine", t.reduce_shine, "Tones down shiny spots on the forehead and nose"));
  }
  return rows;
}

// The side of the key light is offered while its strength is above 0. The choice works on an
// index, and its setter caps that at 2 before the cast, so an index of 5 would become the last
// side and not an invalid one.
std::vector<SettingSpec> light_rows(CameraStyle& camera) {
  CameraLight& l = camera.light;
  std::vector<SettingSpec> rows{
      switch_row("Fix my lighting", l.fix,
                 "Brightness and colour set from your face and the room, changing slowly so it never flickers. It "
                 "never makes skin lighter than the light it is in"),
      share_row("Key light", l.key, "A soft pool of light on your face, as from a lamp beside the camera")};
  if (l.key > 0)
    rows.push_back({"From", std::nullopt,
                    SettingControl{SettingControl::Choice{[&l] { return static_cast<std::size_t>(l.key_side); },
                                                          {"Left", "Front", "Right"},
                                                          [&l](std::size_t i) { l.key_side = static_cast<KeySide>(std::min<std::size_t>(i, 2)); }}}});
  return rows;
}

// Empty when the style matches the nearest look exactly, and the caller then draws no note. With
// three differing settings it gives the look's label followed by ", 3 changed".
std::string look_note(const CameraStyle& camera) {
  const auto [look, differ] = camera_looks::closest_look(camera);
  if (differ.empty()) return {};
  return fmt::format("{}, {} changed", camera_looks::look_label(look), differ.size());
}

// These numbers are identities and not positions on the control: background_for_segment and the
// kValues table in background_rows use the same ones. Original is the fallback when none of the
// four tests matches.
std::uint8_t background_segment(const CameraBackground& b) {
  if (b.as<CameraBackground::Blur>()) return 1;
  if (b.as<CameraBackground::Solid>()) return 2;
  if (b.as<CameraBackground::Image>()) return 3;
  if (b.as<CameraBackground::Dim>()) return 4;
  return 0;
}

// The inverse of background_segment for kinds that can be made without asking anything. An image
// needs a path, so 3 falls to the default and answers nullopt.
std::optional<CameraBackground> background_for_segment(std::uint8_t segment) {
  CameraBackground b;
  switch (segment) {
    case 0: b.choice = CameraBackground::Original{}; break;
    // The starting amount equals the reset value of the blur slider in background_rows; Dim's 0.5
    // does the same with its own.
    case 1: b.choice = CameraBackground::Blur{0.06f}; break;
    // Colours are floats from 0 to 1, so 30 / 255 is about 0.118 in each channel: an opaque dark
    // grey.
    case 2: b.choice = CameraBackground::Solid{Color{30.0f / 255, 30.0f / 255, 30.0f / 255, 1.0f}}; break;
    case 4: b.choice = CameraBackground::Dim{0.5f}; break;
    default: return std::nullopt;
  }
  return b;
}

// Shared by the backgrounds that swap or blur what is behind the person.
void edge_rows(Ui& ui, StyleTab& tab) {
  CameraStyle& cam = tab.working.camera;
  draw_rows(ui, tab,
            {switch_row("Refine edge", cam.refine_edge,
                        "Use your face to clean up the outline: stray patches away from you are dropped and the edge "
                        "around your head stays crisp")});
  // The slider works on a double, so the softness is edited in a local and cast back to float. The
  // field is written just when the row changed, which leaves it untouched in the other passes.
  double soft = cam.edge_falloff;
  const SettingSpec row{"Soft edge", std::string("How soft the line between you and the background is"),
                        SettingControl{SettingControl::Float64Slider{[&soft]() -> double& { return soft; }, 1, 0, 1,
                                                                     0.4, "", std::nullopt, 2}}};
  if (inspector::setting_row_with_hint(ui, row.label, row.hint, [&](Ui& cell) {
        return cells::setting_control_cell(row, cell, ui_kit::available_width(cell));
      })) {
    cam.edge_falloff = static_cast<float>(soft);
    tab.label = "Camera edge";
  }
}

// Cutout and the replaced backgrounds are drawn from a matte; without a
// network to make one, a warning beside them says why, what to do and where
// a network goes, with a button that opens that folder.
void matte_note(Ui& ui, const EditorState& state) {
  // No problem reported means nothing to say, and the function takes up no space at all.
  const std::optional<webcam::MatteProblem> problem = webcam::matte_network_problem();
  if (!problem) return;
  const auto p = ui_kit::theme(ui);
  ui.allocate({1, 4});
  // Remembered so that the accessible label's rectangle can span both texts, from here down to the
  // cursor after the second.
  const ui_kit::Vec2 top = ui.cursor();
  ui_kit::wrapped_text(ui, "\u26a0 " + problem->cause, ui_kit::font(0, 12), p.warning);
  ui.allocate({1, 2});
  ui_kit::wrapped_text(ui, problem->what_to_do, ui_kit::font(0, 12), p.text);
  const ui_kit::Rect r{top, {top.x + ui_kit::available_width(ui), ui.cursor().y}};
  // One accessible node carries the full problem text, so cause and remedy are read as one.
  ui.access({ui.id("camera-matte-note"), ui_kit::Role::Label, problem->text(), {}, false, false, false, false, r});
  ui.allocate({1, 2});
  // One string serves the display, the log and the clipboard, so the copied path is the one on
  // screen.
  const std::string folder = problem->folder.string();
  const ui_kit::Vec2 path_top = ui.cursor();
  ui_kit::wrapped_text(ui, folder, ui_kit::font(0, 11), p.text_secondary);
  ui.access({ui.id("camera-matte-folder"), ui_kit::Role::Label, folder, {}, false, false, false, false,
             {path_top, {path_top.x + ui_kit::available_width(ui), ui.cursor().y}}});
  // Whether the last Open folder found nothing to open the folder with: the
  // file manager's answer comes on a worker, and wakes the window. Said
  // where the person looks, above the buttons (Copy path is the way then).
  static std::atomic<bool> not_opened{false};
  // The flag is static and so outlives this pass; it is atomic because worker code sets it while
  // this thread reads it. It stays up until "Open folder" is clicked again.
  if (not_opened) {
    ui.allocate({1, 4});
    const ui_kit::Vec2 said_top = ui.cursor();
    const std::string said = "No file manager could open the folder. Copy its path and open it yourself.";
    ui_kit::wrapped_text(ui, said, ui_kit::font(0, 12), p.warning);
    ui.access({ui.id("camera-matte-not-opened"), ui_kit::Role::Label, said, {}, false, false, false, false,
               {said_top, {said_top.x + ui_kit::available_width(ui), ui.cursor().y}}});
  }
  ui.allocate({1, 4});
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    row.set_spacing({8, 0});
    ui_kit::KitButton open("Open folder");
    open.size = ui_kit::ButtonSize::Small;
    if (ui_kit::button_ui(row, std::move(open)).clicked) {
      // Cleared before the job starts. Cleared afterwards, it could wipe out a failure that a
      // quick worker had already reported.
      not_opened = false;
      // The folder is made off this thread too (a slow or network home);
      // the file manager's answer is logged where it comes.
      const bool started = workers::start("open folder", [dir = problem->folder, woken = state.background_wake] {
        // The job holds its own copies of the folder and of the wake handle, since `problem` is a
        // local of this pass and may be gone before the worker runs.
        std::error_code ec;
        fsutil::create_private_dirs(dir, ec);
        // Without the folder there is nothing to open: the failure is logged, the flag raised and
        // the window woken, and the file manager is never asked.
        if (ec) {
          log::line("editor", "could not create " + dir.string() + ": " + ec.message());
          // Set before the wake, so the pass it triggers already finds the flag raised.
          not_opened = true;
          (*woken)();
          return;
        }
        platform::shell::open_folder(dir, [woken](bool shown) {
          // Success needs no message and no wake; the flag was already cleared at the click.
          if (shown) return;
          not_opened = true;
          (*woken)();
        });
      });
      // The job never began, so its own failure path can't report anything and the flag is raised
      // here. The warning sits higher up in this function and so appears from the next pass.
      if (!started) {
        log::line("editor", "could not open " + folder);
        not_opened = true;
      }
    }
    ui_kit::KitButton copy("Copy path");
    copy.size = ui_kit::ButtonSize::Small;
    copy.kind = ui_kit::ButtonKind::Ghost;
    if (ui_kit::button_ui(row, std::move(copy)).clicked) row.host().set_clipboard_text(folder);
  }, "camera-matte-buttons");
  ui.allocate({1, 4});
}

// The control picks the kind of background, then the rows for that kind follow. The kind is read
// again after a pick, so the rows drawn below belong to the new one.
void background_rows(Ui& ui, StyleTab& tab) {
  CameraStyle& cam = tab.working.camera;
  ui.allocate({1, 4});
  inspector::section_heading(ui, "Background");
  ui.allocate({1, 2});
  std::uint8_t segment = background_segment(cam.background);
  SegmentedControl control;
  std::uint8_t i = 0;
  for (std::string_view label : {"Original", "Blur", "Dim", "Colour", "Image"}) {
    // Maps the order on screen to the numbers of background_segment, since Dim is shown third but
    // numbered 4. Labels and values pair by position, so both lists must change together.
    static constexpr std::uint8_t kValues[] = {0, 1, 4, 2, 3};
    control = segmented::option_u8(std::move(control), kValues[i++], label);
  }
  ui.push_id("camera-background");
  if (segmented::show(ui, control, segment, "Background").changed) {
    tab.label = "Camera background";
    // For Image there is no background to set yet: a file request is queued and the present
    // background stays until something else replaces it.
    if (auto next = background_for_segment(segment)) cam.background = std::move(*next);
    else tab.requests.push_back(EditorEffect::choose_media(FileChoicePurpose::BackgroundPicture));
  }
  // Dispatches on the kind held now, with `b` a reference into cam.background, so the sliders edit
  // the stored value. Nothing inside may assign another kind to the variant, or `b` would dangle.
  std::visit(
      [&](auto& b) {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, CameraBackground::Blur>) {
          const SettingSpec row{"Blur", std::nullopt,
                                SettingControl{SettingControl::Float32Slider{[&b]() -> float& { return b.amount; }, 1, 0,
                                                                             0.2f, 0.06f, "", std::nullopt, 2}}};
          draw_rows(ui, tab, {row});
          // draw_rows has just named the step after the row, "Blur"; this swaps in a fuller name.
          // Any other label is left alone.
          if (tab.label == "Blur") tab.label = "Camera blur";
        } else if constexpr (std::is_same_v<B, CameraBackground::Dim>) {
          SettingSpec row = share_row("Dim", b.amount, "How much darker the room behind you gets");
          // share_row resets to 0; here the slider should return to the 0.5 that a newly picked
          // Dim starts with.
          std::get<SettingControl::Float32Slider>(row.control.kind).reset = 0.5f;
          draw_rows(ui, tab, {row});
          if (tab.label == "Dim") tab.label = "Dim the background";
        } else if constexpr (std::is_same_v<B, CameraBackground::Solid>) {
          // The colour control edits an array of four floats, so the channels are unpacked in the
          // order r, g, b, a and packed in that same order after a change.
          std::array<float, 4> rgba{b.color.r, b.color.g, b.color.b, b.color.a};
          const SettingSpec row{"Colour", std::nullopt,
                                SettingControl{SettingControl::Colour{[&rgba]() -> std::array<float, 4>& { return rgba; }, true}}};
          if (inspector::setting_row_with_hint(ui, row.label, row.hint, [&](Ui& cell) {
                return cells::setting_control_cell(row, cell, ui_kit::available_width(cell));
              })) {
            b.color = Color{rgba[0], rgba[1], rgba[2], rgba[3]};
            tab.label = "Camera background colour";
          }
        } else if constexpr (std::is_same_v<B, CameraBackground::Image>) {
          inspector::setting_row_with_hint(ui, "Image", std::nullopt, [&](Ui& cell) {
            ui_kit::KitButton pick(b.path.filename().string());
            pick.size = ui_kit::ButtonSize::Small;
            pick.icon = segmented::icon_glyph(0xE2CA);
            pick.tooltip = "Pick another image";
            if (ui_kit::button_ui(cell, std::move(pick)).clicked)
              tab.requests.push_back(EditorEffect::choose_media(FileChoicePurpose::BackgroundPicture));
            // Nothing in the style has changed at this point: the click merely asks for a file, so
            // the row reports no edit.
            return false;
          });
        }
      },
      cam.background.choice);
  // Blur, Colour and Image get the edge controls; Original and Dim don't.
  if (cam.background.as<CameraBackground::Blur>() || cam.background.as<CameraBackground::Solid>() ||
      cam.background.as<CameraBackground::Image>())
    edge_rows(ui, tab);
}

std::uint8_t shape_segment(const CameraStyle& c) {
  const bool round = c.bubble_shape == BubbleShape::RoundedRect;
  if (std::abs(c.aspect - 1) <= 0.01) return round ? 0 : 1;
  if (round && std::abs(c.aspect - 16.0 / 9) <= 0.01) return 2;
  return kNone;
}

// Auto is settled by the frame: 1920 by 1080 counts as horizontal, and so does a square.
// Unflipped, that gives 1 (Right); a 1080 by 1920 frame gives 3 (Bottom). Even results are the
// flipped sides, which the handler in layout_rows depends on.
std::uint8_t side_segment(const CameraStyle& c, std::uint32_t width, std::uint32_t height) {
  bool horizontal = c.split.direction == SplitDirection::Horizontal;
  if (c.split.direction == SplitDirection::Auto) horizontal = width >= height;
  return horizontal ? (c.split.flip ? 0 : 1) : (c.split.flip ? 2 : 3);
}

// The three places are 0, 0.5 and 1, each with a tolerance of 0.02: a position of 0.51 gives 1,
// the centre, while 0.25 lies between places and gives kNone.
std::uint8_t cutout_segment(const CameraStyle& c) {
  for (std::uint8_t i = 0; i < 3; ++i)
    if (std::abs(c.cutout.position_x - i * 0.5) <= 0.02) return i;
  return kNone;
}

// Draws the settings of one layout. `layout` is the one shown on the tiles, so a tile just picked
// brings its own rows in the same pass. The four visible layouts return from their case; Hidden
// leaves the switch for the note at the end.
void layout_rows(Ui& ui, StyleTab& tab, CameraLayout layout) {
  CameraStyle& cam = tab.working.camera;
  switch (layout) {
    case CameraLayout::Bubble: {
      slider_row(ui, tab, "Size", std::nullopt, cam.bubble_size, 100, 0.1, 0.6, 0.28, 0, "%", "Camera size");
      // A working copy: the control changes this number, and the style follows in the branch below
      // once a valid option was picked.
      std::uint8_t shape = shape_segment(cam);
      if (segment_row(ui, "Shape", {"Rounded", "Circle", "Wide"}, shape) && shape < 3) {
        cam.bubble_shape = shape == 1 ? BubbleShape::Circle : BubbleShape::RoundedRect;
        // Writes the exact aspect that shape_segment looks for, so the pick reads back as the same
        // option. It replaces any custom ratio set under "Shape and place".
        cam.aspect = shape == 2 ? 16.0 / 9 : 1.0;
        tab.label = "Camera shape";
      }
      inspector::note_text(ui, "Drag yourself on the video to move. It snaps to corners.");
      return;
    }
    case CameraLayout::SideBySide: {
      std::uint8_t side = side_segment(cam, tab.working.width, tab.working.height);
      if (segment_row(ui, "You on", {"Left", "Right", "Top", "Bottom"}, side) && side < 4) {
        // An explicit direction takes the place of Auto, so the chosen side no longer turns with
        // the frame's proportions.
        cam.split.direction = side < 2 ? SplitDirection::Horizontal : SplitDirection::Vertical;
        // Left (0) and Top (2) are the flipped sides. Picking Top stores Vertical with flip on,
        // which side_segment turns back into 2.
        cam.split.flip = side % 2 == 0;
        tab.label = "Camera side";
      }
      // A switch with a slider: off leaves the screen sized to the recording.
      static constexpr char kShareHint[] = "How much of the frame the screen takes (off: sized to fit the recording)";
      // The toggle needs a bool, while the style keeps an optional; this local stands in for "has
      // a value".
      bool on = cam.split.ratio.has_value();
      inspector::setting_row_with_hint(ui, "Screen share", kShareHint, [&](Ui& cell) {
        ui_kit::Toggle t;
        t.accessibility_label = "Screen share";
        t.on = &on;
        if (!ui_kit::toggle(cell, t).changed) return false;
        // Switching on starts at 0.65, the slider's reset value. Switching off discards the
        // number, so a share set earlier isn't brought back.
        cam.split.ratio = on ? std::optional<double>(0.65) : std::nullopt;
        tab.label = "Screen share";
        return true;
      });
      // Tested after the toggle has run: the slider appears as soon as the share is switched on,
      // and an optional emptied in this pass is never dereferenced.
      if (cam.split.ratio)
        slider_row(ui, tab, "Screen share", std::string(kShareHint), *cam.split.ratio, 100, 0.3, 0.85, 0.65, 0, "%",
                   "Screen share");
      return;
    }
    case CameraLayout::Fullscreen:
      // The zoom is a factor and not a share, so scale 1 with two decimals displays 1.2 as 1.20.
      slider_row(ui, tab, "Zoom in", std::string("How close the camera is on you"), cam.zoom, 1, 1.0, 2.5, 1.2, 2, "×",
                 "Camera zoom");
      return;
    case CameraLayout::Cutout: {
      slider_row(ui, tab, "Size", std::nullopt, cam.cutout.size, 100, 0.2, 0.9, 0.5, 0, "%", "Cutout size");
      std::uint8_t stand = cutout_segment(cam);
      if (segment_row(ui, "Stand on", {"Left", "Centre", "Right"}, stand) && stand < 3) {
        // Undoes cutout_segment: 0, 1 and 2 become 0, 0.5 and 1.
        cam.cutout.position_x = stand * 0.5;
        tab.label = "Cutout side";
      }
      return;
    }
    case CameraLayout::Hidden: break;
  }
  inspector::note_text(ui, "You're hidden here. Pick a tile to show yourself.");
}

// Says what the strip shows at time `t`: the layout in force there and the source on top.
std::string strip_hover_text(std::span<const camera_timeline::Shown> runs,
                             std::span<const camera_timeline::Source> sources, bool shown, double t) {
  CameraLayout layout = CameraLayout::Hidden;
  // The last run starting at or before `t` wins, so the runs must come in order of their start. A
  // time ahead of the first run stays Hidden.
  for (const auto& r : runs)
    if (r.start <= t) layout = r.layout;
  const camera_timeline::Source* best = nullptr;
  // A source covers its start but not its end, so where two meet, `t` belongs to the later one.
  // Among overlapping sources the higher rank wins, and >= gives equal ranks to the one further on
  // in the list. `kind` indexes the rank table and must be 0 to 2.
  for (const auto& src : sources)
    if (src.start <= t && t < src.end && (!best || kHoverRank[src.kind] >= kHoverRank[best->kind])) best = &src;
  // Any one of the three is enough: no source at this time, a hidden layout, or the camera
  // switched off for the whole video.
  if (!best || layout == CameraLayout::Hidden || !shown) return "Hidden";
  std::string name = source_entry(best->kind).label;
  // Lowers plain A to Z and passes every other byte through, which leaves multi-byte UTF-8 letters
  // whole.
  std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  return fmt::format("{}: {}", edits::camera_layout_name(layout), name);
}

namespace {

// Two large tiles to put yourself in the video, and the way to a voiceover.
void add_yourself_card(Ui& ui, StyleTab& tab) {
  inspector::card(ui, [&](Ui& c) {
    inspector::section_heading(c, "Add yourself to the video");
    const float W = ui_kit::available_width(c);
    // Two tiles with 8 pixels between them, rounded down to whole pixels. With 301 pixels, (301 -
    // 8) / 2 = 146.5 becomes 146, and the second tile starts 154 in.
    const float w = std::floor((W - 8) / 2);
    const ui_kit::Rect row = c.allocate({W, 136});
    struct Tile {
      const char* id;
      char32_t icon;
      const char* title;
      const char* text;
      EditorCommand command;
    };
    // Each tile carries the command to queue on a click, so the drawing loop below needs no case
    // per tile.
    const Tile tiles[] = {
        {"camera-start-record", 0xE3EE, "Record yourself", "The video plays while you talk to the camera.",
         EditorCommand::of(CommandTag::RecordYourself)},
        {"camera-start-presenter", 0xECA8, "Use an AI presenter", "An avatar reads your script.",
         EditorCommand::of(CommandTag::InspectorTab, static_cast<std::uint8_t>(InspectorTab::Narrator))},
    };
    for (int i = 0; i < 2; ++i) {
      const float x = row.min.x + i * (w + 8);
      const ui_kit::Rect r{{x, row.min.y}, {x + w, row.max.y}};
      if (camera_tab::option_card(c, r, tiles[i].id, tiles[i].icon, tiles[i].title, tiles[i].text).clicked)
        tab.requests.push_back(EditorEffect::run(tiles[i].command));
    }
    c.allocate({1, 2});
    inspector::note_text(c, "Prefer just a voice?");
    auto voice = ui_kit::KitButton("Record a voiceover in Sound").with_icon(segmented::icon_glyph(0xE326));
    voice.size = ui_kit::ButtonSize::Small;
    if (ui_kit::button_ui(c, std::move(voice)).clicked)
      tab.requests.push_back(EditorEffect::run(
          EditorCommand::of(CommandTag::InspectorTab, static_cast<std::uint8_t>(InspectorTab::Sound))));
  });
}

// The notice stands above the other cards and replaces none of them. Its button sets `enabled` in
// the working style, the same field as the "Hide everywhere" switch.
void hidden_notice(Ui& ui, StyleTab& tab) {
  inspector::card(ui, [&](Ui& c) {
    const auto p = ui_kit::theme(c);
    const ui_kit::Rect r = c.allocate({ui_kit::available_width(c), 18});
    c.glyph({r.min.x + 8, r.center().y}, segmented::icon_glyph(0xE224), ui_kit::icon_font(14), 0, p.text_secondary);
    c.text({r.min.x + 22, r.min.y + 2}, "You're hidden in the whole video.", 12, p.text);
    c.access({c.id("camera-hidden-notice"), ui_kit::Role::Label, "You're hidden in the whole video.", {}, false, false,
              false, false, r});
    // show_me_button receives this flag and the tab's label; the style is switched on here, after
    // it has returned.
    bool pressed = false;
    panel_buttons::show_me_button(c, pressed, tab.label);
    if (pressed) tab.working.camera.enabled = true;
  });
}

// A ready presenter changes the wording of the second button, not its action: in both cases it
// asks for the Narrator tab.
void record_presenter_row(Ui& ui, StyleTab& tab, bool presenter_ready) {
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
    auto rec = ui_kit::KitButton("Record yourself")
                   .with_icon(segmented::icon_glyph(0xE3EE))
                   .with_tooltip("Talk to the camera while the video plays");
    if (ui_kit::button_ui(row, std::move(rec)).clicked)
      tab.requests.push_back(EditorEffect::run(EditorCommand::of(CommandTag::RecordYourself)));
    auto ai = ui_kit::KitButton(presenter_ready ? "AI presenter…" : "Use an AI presenter")
                  .with_icon(segmented::icon_glyph(0xECA8))
                  .with_tooltip("An avatar reads your script (set up in Narrator)");
    if (ui_kit::button_ui(row, std::move(ai)).clicked)
      tab.requests.push_back(EditorEffect::run(
          EditorCommand::of(CommandTag::InspectorTab, static_cast<std::uint8_t>(InspectorTab::Narrator))));
  });
}

// The whole video as a strip: coloured bars where you show, by where the
// picture comes from, thin lines where the layout changes, the playhead.
// Answers the time a click or drag asks for.
std::optional<double> where_card(Ui& ui, StyleTab& tab, double total, std::span<const camera_timeline::Shown> runs,
                                 std::span<const camera_timeline::Source> sources, bool shown, double playhead,
                                 bool presenter_ready) {
  // Stays empty unless the strip is used in this pass. The card leaves the playhead alone and lets
  // the caller decide how to move it.
  std::optional<double> seek;
  inspector::card(ui, [&](Ui& c) {
    const auto p = ui_kit::theme(c);
    inspector::section_heading(c, "Where you appear");
    const ui_kit::Rect strip = c.allocate({ui_kit::available_width(c), 24});
    const ui_kit::Response r = c.interact(strip, c.id("camera-where-strip"), ui_kit::Sense::ClickAndDrag);
    c.access({r.id, ui_kit::Role::Slider, "Where you appear in the video", camera_scope::scope_time(playhead), false, false, false,
              false, strip});
    c.rect(strip, 6, p.sunken, 1, p.hairline);
    const ui_kit::Rect inner = strip.shrink(3);
    // At least one pixel, because time_at divides by this width.
    const float left = inner.min.x, L = std::max(inner.width(), 1.0f);
    // Time to pixel, clamped to the strip. With a total of 10000, a left edge of 10 and a width of
    // 200, a time of 2500 lands at 10 + 0.25 * 200 = 60.
    auto x = [&](double t) { return left + float(std::clamp(t / total, 0.0, 1.0)) * L; };
    std::vector<int> legend;
    if (shown)
      for (int kind : {0, 2, 1})
        for (const auto& src : sources) {
          if (src.kind != kind) continue;
          for (const auto& run : runs) {
            if (run.layout == CameraLayout::Hidden) continue;
            // The bar is the overlap of source and run: a source from 2000 to 8000 and a run from
            // 5000 to 12000 give 5000 to 8000. Merely touching or separate spans leave hi no
            // greater than lo and draw nothing.
            const double lo = std::max(src.start, run.start), hi = std::min(src.end, run.end);
            if (!(hi > lo)) continue;
            // A very short appearance still gets 1.5 pixels, so it can't vanish from a long video.
            c.fill_rect({{x(lo), inner.min.y}, {std::max(x(hi), x(lo) + 1.5f), inner.max.y}}, 3,
                        source_entry(kind).color);
            // A kind enters once, at its first drawn bar, so the legend follows the paint order
            // and leaves out sources that never show.
            if (std::find(legend.begin(), legend.end(), kind) == legend.end()) legend.push_back(kind);
          }
        }
    // Starts at the second run, since the start of the first is no change of layout. The lines
    // come after the bars, which would otherwise cover them.
    if (runs.size() >= 2)
      for (std::size_t i = 1; i < runs.size(); ++i)
        c.line({x(runs[i].start), inner.min.y}, {x(runs[i].start), inner.max.y}, 1, p.panel_bg);
    c.line({x(playhead), strip.min.y - 2}, {x(playhead), strip.max.y + 2}, 2, ui_kit::Color::rgb(0xFF8A5C));
    const ui_kit::Vec2 ptr = c.host().input().pointer;
    // The inverse of `x`: 50 pixels in from the left of a 200 pixel strip is a quarter of the
    // total. A drag beyond either end is held at 0 or at the total.
    auto time_at = [&](float px) { return std::clamp(double(px - left) / L * total, 0.0, total); };
    // The press itself already counts, so the playhead jumps before the button is let go and then
    // follows the drag.
    if (r.clicked || r.dragged || r.pressed) seek = time_at(ptr.x);
    if (r.hovered)
      ui_kit::hover_tooltip(c, r, fmt::format("{} · {}", timeline::format_clock_centis(time_at(ptr.x)),
                                              strip_hover_text(runs, sources, shown, time_at(ptr.x))));
    // The legend: one swatch per source that drew a bar, then Hidden.
    std::vector<camera_legend::SourceKind> kinds;
    for (int kind : legend) kinds.push_back(static_cast<camera_legend::SourceKind>(kind));
    std::vector<camera_legend::VisibilitySpan> spans;
    // Every run is passed on with a visible flag, hidden ones included, so the legend can tell
    // where the person isn't shown.
    for (const auto& run : runs) spans.push_back({run.start, run.end, run.layout != CameraLayout::Hidden});
    camera_legend::show(c, kinds, shown, spans, p.sunken);
    record_presenter_row(c, tab, presenter_ready);
  });
  return seek;
}

// A tile picked for a stretch of the recording: the stretch's start, and
// the layout it showed before.
struct TilePick {
  // Where the stretch begins, on the same time scale as the playhead; scope_line uses it to
  // recognise the stretch again.
  double start = 0;
  bool whole = false;
  // Needed to undo part of the pick: the layout that applied before the tile was clicked.
  CameraLayout before = CameraLayout::Hidden;
  CameraLayout after = CameraLayout::Hidden;
};

// The scope's words, then, while the playhead lies away from the start of a
// stretch just given a layout, the button that gives it that layout from
// the playhead on instead.
void scope_line(Ui& ui, EditorState& s, StyleTab& tab, const camera_scope::Scope& scope, const std::string& text,
                CameraLayout shown, double playhead, std::optional<TilePick>& pick) {
  ui.set_spacing({4, 4});
  ui_kit::wrapped_text(ui, text, ui_kit::font(1, 12), ui_kit::theme(ui).text_secondary);
  // The remembered pick must still fit what is on screen: the same start within 0.5, so 4000 and
  // 4000.3 agree, the same `whole` flag, and the picked layout still shown. Moving to another
  // stretch or picking another layout takes the offer away.
  const bool same_stretch = pick && scope.kind == camera_scope::Scope::Kind::Stretch &&
                            std::abs(pick->start - scope.start) < 0.5 && pick->whole == scope.stretch.whole &&
                            pick->after == shown;
  if (!same_stretch || !camera_scope::away_from_start(scope, playhead)) return;
  const ui_kit::KitButton b = ui_kit::KitButton(camera_scope::change_from_text(playhead)).with_size(ui_kit::ButtonSize::Small);
  if (!ui_kit::button_ui(ui, b).clicked) return;
  // Passing both layouts lets the earlier one keep the part before the playhead while the new one
  // applies from there on.
  camera_scope::apply_from_playhead(s, tab, scope, pick->before, pick->after, playhead);
  // The pick has been used up; left in place, it could offer the same change a second time.
  pick.reset();
}

}  // namespace

ui_kit::Response option_card(Ui& ui, ui_kit::Rect rect, std::string_view id, char32_t icon, std::string_view title,
                             std::string_view text) {
  const auto p = ui_kit::theme(ui);
  // Input is read before anything is drawn, so the fill and border already reflect the pointer in
  // this pass.
  const ui_kit::Response r = ui.interact(rect, ui.id(id), ui_kit::Sense::Click);
  ui.access({r.id, ui_kit::Role::Button, std::string(title), {}, false, false, false, false, rect});
  // Held is tested first, since a pressed card is usually hovered as well and should look pressed.
  const ui_kit::Color fill = r.held ? p.surface_pressed : r.hovered ? p.surface_hover : p.surface;
  ui.rect(rect, 8, fill, 1, r.hovered ? p.border : p.hairline);
  const ui_kit::Vec2 dot{rect.min.x + 30, rect.min.y + 30};
  ui.circle(dot, 16, p.accent_soft);
  ui.glyph(dot, segmented::icon_glyph(icon), ui_kit::icon_font(16), 0, p.accent);
  ui.text({rect.min.x + 14, rect.min.y + 66}, title, ui_kit::font(2, 13), p.text);
  // The description gets an area of its own, 14 pixels in from each side, so it wraps inside the
  // card.
  Ui body = ui.child({{rect.min.x + 14, rect.min.y + 80}, {rect.max.x - 14, rect.max.y}});
  ui_kit::wrapped_text(body, std::string(text), ui_kit::font(0, 12), p.text_secondary);
  return r;
}

// The order of the cards is also an order of work: the strip may move the playhead, and the scope,
// layout and take are read from it afterwards. Without a project nothing is drawn, and without any
// camera the card for adding one is the whole tab.
void show(Ui& ui, StyleTab& tab, Editor& e) {
  if (!e.project) return;
  EditorState& s = *e.project;
  if (!camera_timeline::any_camera(s)) {
    add_yourself_card(ui, tab);
    return;
  }
  CameraStyle& cam = tab.working.camera;
  if (!cam.enabled) hidden_notice(ui, tab);
  // The camera analysed in the background: what it does and how far, while
  // the person goes on working (the analysis wakes the window as it goes).
  if (const auto work = s.camera_work()) {
    inspector::card(ui, [&](Ui& c) {
      ui_kit::wrapped_text(c, work->text, ui_kit::font(0, 12), ui_kit::theme(c).text);
      c.allocate({1, 4});
      (void)ui_kit::feedback::progress_bar_ui(c, ui_kit::feedback::progress_bar(static_cast<float>(work->share)));
    });
  }

  const double total = camera_timeline::total_ms(s);
  // Computed once and given to both shown_stretches and scope_at, so the strip and the layout card
  // work from the same changes.
  const auto changes = camera_timeline::changes(s);
  const auto runs = camera_timeline::shown_stretches(s, changes);
  const auto sources = camera_timeline::sources(s);
  if (const auto seek = where_card(ui, tab, total, runs, sources, cam.enabled, s.playhead_ms,
                                   s.style.camera.presenter.has_value()))
    s.set_playhead_clamped(std::clamp(*seek, 0.0, timeline::total_ms(s.live_slices())));

  // Read after the strip had its chance to seek; taken earlier, the cards below would describe the
  // place the playhead has just left.
  const double t = s.playhead_ms;
  const camera_scope::Scope scope = camera_scope::scope_at(s, changes, t);
  CameraLayout shown = camera_scope::shown_layout(s, scope, cam.enabled);
  std::optional<std::string> take;
  if (const auto at = camera_timeline::take_segment_at(s, t)) take = camera_timeline::take_label(s, at->first);
  ui_kit::Host& host = ui.host();
  // A reference into the host's store, so the write further down is kept for the next pass. The
  // first time, it starts out as the layout found now.
  std::uint8_t& remembered =
      host.get_or<std::uint8_t>(ui_kit::make_id("camera-tab-shown"), static_cast<std::uint8_t>(shown));
  // While keep_shown is set, the tiles stay on the layout of the last pass instead of the one
  // found at the playhead. The bound admits 0 to 4, for the five layouts that layout_rows handles,
  // before the cast.
  if (tab.keep_shown && remembered < 5) shown = static_cast<CameraLayout>(remembered);
  const bool presenter_here = scope.kind == camera_scope::Scope::Kind::Slide && edits::presenter_slide_at(s, t).has_value();
  // The last tile picked for a stretch, so that "Change from … instead" can
  // make it a change from the playhead on.
  std::optional<TilePick>& last_pick = host.get_or<std::optional<TilePick>>(ui_kit::make_id("camera-tab-pick"), std::nullopt);
  // Why the person can't be cut out, whole and in sight, above the choices
  // that need a matte (Cutout, a replaced background): further down the
  // tab it needed a scroll at the window's first size.
  if ((shown == CameraLayout::Cutout || background_segment(cam.background) != 0) && webcam::matte_network_problem())
    inspector::card(ui, [&](Ui& c) { matte_note(c, s); });
  inspector::card(ui, [&](Ui& c) {
    inspector::section_heading(c, "How you appear");
    if (const auto picked = takes_ui::layout_choices(c, "camera-tab-tiles", shown)) {
      // Clicking the tile that is already shown makes no edit and leaves the remembered pick
      // alone.
      if (*picked != shown) {
        // The label is taken out first, so that a label found after the call must come from
        // apply_layout_choice and shows that it made an edit.
        const std::optional<std::string> label = std::exchange(tab.label, std::nullopt);
        camera_scope::apply_layout_choice(s, tab, scope, *picked);
        last_pick.reset();
        // `shown` still holds the old layout here and becomes the pick's `before`. Assigning the
        // new tile to it any earlier would lose that.
        if (tab.label && scope.kind == camera_scope::Scope::Kind::Stretch)
          last_pick = TilePick{scope.start, scope.stretch.whole, shown, *picked};
        // The choice named no step, so the label that an earlier control set in this pass is put
        // back.
        if (!tab.label) tab.label = label;
      }
      shown = *picked;
    }
    scope_line(c, s, tab, scope, camera_scope::scope_text(scope, take, presenter_here), shown, t, last_pick);
    c.allocate({1, 4});
    layout_rows(c, tab, shown);
  });
  // Stored after the tiles have run, so a pick made now is what keep_shown holds on to.
  remembered = static_cast<std::uint8_t>(shown);

  inspector::card(ui, [&](Ui& c) {
    inspector::section_heading(c, "How you look");
    const lut_studio::CameraLookPick look = lut_studio::camera_looks_grid(c, s, 4);
    if (look.clicked) {
      // The grid answers with an index into the list of looks. The look is applied to the working
      // style, so every row drawn below shows its values at once.
      camera_looks::apply_look(camera_looks::all_looks()[*look.clicked], cam);
      tab.label = "Camera look";
    } else if (look.hovered) {
      // Hovering works on a copy: tab.working stays as it is, and no undo step is named. A click
      // in the same pass takes precedence.
      Style preview = tab.working;
      camera_looks::apply_look(camera_looks::all_looks()[*look.hovered], preview.camera);
      tab.preview = std::move(preview);
    }
    // Worked out after the grid, so a look just applied is already taken into account. The rows
    // below run later, and their edits reach this note in the next pass.
    if (const std::string note = look_note(cam); !note.empty()) inspector::note_text(c, note);
    draw_rows(c, tab, touch_up_rows(cam));
    draw_rows(c, tab, light_rows(cam));
    background_rows(c, tab);
    draw_rows(c, tab,
              {switch_row("Mirror", cam.mirror, "Show yourself as you see yourself in a mirror"),
               switch_row("Keep my face framed", cam.face_tracking, "The camera follows your face as you move")});
    // The body sets tab.label for its own rows and so answers nullopt; a label from the section is
    // stored afterwards.
    if (auto label = inspector::inspector_section(c, "Fine-tune", false, nullptr, [&](Ui& b) -> std::optional<std::string> {
          camera_sections::fine_tune_body(b, tab);
          return std::nullopt;
        }))
      tab.label = std::move(label);
  });
  // Drawn outside the card, on the tab's own Ui, as the last block.
  camera_sections::more_settings(ui, tab);
}

}  // namespace palvoro::camera_tab
