/*
 * Lets the user move the camera picture directly on the stage and switch its layout. Each frame
 * the camera's rectangle is taken from the scene at the playhead and hit-tested, an ongoing drag
 * becomes a style edit, and then the outline, guides, label and layout strip are drawn over it.
 * The caller keeps the CameraDrag between frames: it is filled when a drag starts, refreshed while
 * the button is held and cleared on release. The geometry helpers take plain numbers and hold no
 * state. Positions are fractions of the free travel, not of the frame, so 0 and 1 mean touching an
 * end whatever the camera's size.
 */
#include "editor/src/camera/camera_switch.h"
#include "editor/src/stage/camera_stage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "compositor/src/scene/frame_memo.h"
#include "editor/src/camera/camera_switch.h"
#include "editor/src/state/edits/camera_layout_edits.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "editor/src/camera/camera_scope.h"

namespace palvoro::stage {

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Response;
using ui_kit::Sense;
using SVec = ui_kit::Vec2;

namespace {

// Rounds rather than truncates, so 0.29 reads as 29 even if the product falls just under it.
int whole_percent(double v) { return int(std::round(v * 100)); }

// Dashes of 4 with gaps of 3; the last dash is cut at y1 so the line never overshoots.
void dashed_vline(ui_kit::Ui& ui, float x, float y0, float y1, Color c) {
  for (float y = y0; y < y1; y += 7) ui.line({x, y}, {x, std::min(y1, y + 4)}, 1, c);
}
void dashed_hline(ui_kit::Ui& ui, float y, float x0, float x1, Color c) {
  for (float x = x0; x < x1; x += 9) ui.line({x, y}, {std::min(x1, x + 5), y}, 1, c);
}

// A small drawing of each layout: the screen as a frame, the camera filled.
void pictogram(ui_kit::Ui& ui, Rect r, CameraLayout layout, Color ink) {
  // The dimmed ink draws the screen so the camera stands out in full ink; Hidden has no camera, so
  // its frame takes the full ink instead.
  const Color soft = ink.scaled(0.45f);
  switch (layout) {
    case CameraLayout::Hidden: ui.stroke_rect(r, 2, 1, ink); break;
    case CameraLayout::Bubble:
      ui.stroke_rect(r, 2, 1, soft);
      ui.circle({r.max.x - 4, r.max.y - 4}, 3, ink);
      break;
    case CameraLayout::SideBySide:
      ui.stroke_rect({r.min, {r.center().x - 1, r.max.y}}, 2, 1, soft);
      ui.fill_rect({{r.center().x + 1, r.min.y}, r.max}, 2, ink);
      break;
    case CameraLayout::Cutout:
      ui.stroke_rect(r, 2, 1, soft);
      ui.circle({r.max.x - 5, r.max.y - 5}, 2.5f, ink);
      ui.fill_rect({{r.max.x - 8, r.max.y - 3}, {r.max.x - 2, r.max.y}}, 1, ink);
      break;
    case CameraLayout::Fullscreen: ui.fill_rect(r, 2, ink); break;
  }
}

}  // namespace

// Distances are measured as a fraction times the travel, so the threshold is in the same units as
// span. With a travel of 1512 and a threshold of 20, 0.49 is 15.1 away from the middle and becomes
// 0.5. The results are exactly 0, 0.5 or 1, which callers rely on when they compare with ==. A
// travel of zero always gives 0, as the start is tested first.
std::pair<bool, double> snap_axis(double a, double span, double threshold) {
  if (std::abs(a * span) <= threshold) return {true, 0};
  if (std::abs((a - 0.5) * span) <= threshold) return {true, 0.5};
  if (std::abs((a - 1) * span) <= threshold) return {true, 1};
  return {false, a};
}

// The left edge over the free travel: a cutout 480 wide centred at 960 in 1920 gives (960 - 240) /
// 1440 = 0.5. The tiny floor avoids dividing by zero when the cutout fills the width.
double cutout_fraction(double centre, double width, double output_width) {
  return std::clamp((centre - width / 2) / std::max(output_width - width, 1e-9), 0.0, 1.0);
}

BubbleDrop bubble_drop(double cx, double cy, double w, double h, double W, double H, double margin,
                       std::optional<double> threshold, Corner current) {
  // The margin is a share of the shorter side, so it is equally wide on both axes.
  const double m = margin * std::min(W, H);
  // Measures travel between the margins. With W 1920, m 54 and a bubble 300 wide, the travel is
  // 1512, and a centre at 960 gives (960 - 54 - 150) / 1512 = 0.5.
  auto fraction = [&](double c, double size, double axis) {
    return std::clamp((c - m - size / 2) / std::max(axis - 2 * m - size, 1e-9), 0.0, 1.0);
  };
  BubbleDrop d;
  d.x = fraction(cx, w, W);
  d.y = fraction(cy, h, H);
  // Without a threshold nothing snaps, though the clamp above can still yield an exact 0 or 1 and
  // so a corner below.
  if (threshold) {
    std::tie(d.x_snapped, d.x) = snap_axis(d.x, W - 2 * m - w, *threshold);
    std::tie(d.y_snapped, d.y) = snap_axis(d.y, H - 2 * m - h, *threshold);
  }
  // Only a drop with both axes at an end names a corner. Anything else, such as x 0 with y 0.5,
  // keeps the current corner and records a free position.
  d.corner = current;
  if (d.x == 0 && d.y == 0) d.corner = Corner::TopLeft;
  else if (d.x == 1 && d.y == 0) d.corner = Corner::TopRight;
  else if (d.x == 0 && d.y == 1) d.corner = Corner::BottomLeft;
  else if (d.x == 1 && d.y == 1) d.corner = Corner::BottomRight;
  else d.position = Pair64{d.x, d.y};
  return d;
}

// Hidden leads into the cycle but is never reached from it, so stepping through layouts cannot
// make the camera vanish.
CameraLayout next_layout(CameraLayout layout) {
  switch (layout) {
    case CameraLayout::Bubble: return CameraLayout::SideBySide;
    case CameraLayout::SideBySide: return CameraLayout::Cutout;
    case CameraLayout::Cutout: return CameraLayout::Fullscreen;
    case CameraLayout::Fullscreen: return CameraLayout::Bubble;
    case CameraLayout::Hidden: return CameraLayout::Bubble;
  }
  return CameraLayout::Bubble;
}

std::string_view corner_name(Corner c) {
  switch (c) {
    case Corner::TopLeft: return "Top left";
    case Corner::TopRight: return "Top right";
    case Corner::BottomLeft: return "Bottom left";
    case Corner::BottomRight: return "Bottom right";
  }
  return "Bottom right";
}

// The cutout is tested first because the style may also hold a free bubble position, which says
// nothing about a cutout.
std::string camera_label(const CameraDrag& drag, const CameraStyle& style) {
  if (drag.kind == CameraDrag::Kind::Cutout) return fmt::format("{} % across", whole_percent(style.cutout.position_x));
  if (style.position)
    return fmt::format("{} %, {} %", whole_percent((*style.position)[0]), whole_percent((*style.position)[1]));
  return std::string(corner_name(style.corner));
}

Rect strip_rect(Rect camera, Rect image) {
  // Centres the 198 wide strip on the camera, 4 inside the image at either side. The inner max
  // keeps the upper bound from falling below the lower one in a narrow image, which std::clamp
  // does not allow.
  const float x = std::clamp(camera.center().x - 99, image.min.x + 4, std::max(image.max.x - 202, image.min.x + 4));
  float y = camera.min.y - 44;
  // The strip normally sits 8 above the camera. When that would leave the image it goes 8 below
  // instead, but no lower than 4 from the image's bottom, where it may overlap a tall camera.
  if (y < image.min.y + 4) y = std::min(camera.max.y + 8, image.max.y - 40);
  return Rect::from_size({x, y}, {198, 36});
}

void set_layout_at_playhead(EditorState& editor, CameraLayout layout, std::vector<EditorEffect>& out) {
  // As the Camera tab applies it, with its toast naming where it went.
  (void)camera_scope::apply_stage_layout(editor, layout, out);
}

void camera_on_stage(ui_kit::Ui& ui, Rect image, const Scene& scene, EditorState& editor, CameraDrag& drag,
                     bool playing, std::optional<SVec> press, std::vector<EditorEffect>& out) {
  const double t = editor.playhead_ms / 1000.0;
  const auto motion = memo::motion_at(scene, t);
  const CameraLayout layout = scene.camera_layout_at(t);
  // Leaving here also ends a drag, so one cannot resume when the camera comes back.
  if (!motion || motion->weight < 0.5 || layout == CameraLayout::Hidden) {
    drag.kind = CameraDrag::Kind::None;
    return;
  }
  ui_kit::Host& host = ui.host();
  const ui_kit::Palette p = ui_kit::theme(ui);
  const double W = std::max<double>(scene.style.width, 1), H = std::max<double>(scene.style.height, 1);
  // One scale, taken from the width, serves both axes, so the image must have the output's
  // proportions.
  const float scale = float(image.width() / W);
  const SVec c{image.min.x + float(motion->camera_centre.x) * scale, image.min.y + float(motion->camera_centre.y) * scale};
  const SVec size{float(motion->camera_size.x) * scale, float(motion->camera_size.y) * scale};
  const Rect cam{{c.x - size.x / 2, c.y - size.y / 2}, {c.x + size.x / 2, c.y + size.y / 2}};
  const bool draggable = layout == CameraLayout::Bubble || layout == CameraLayout::Cutout;
  // The other layouts have no position to drag but still need hover and double-click.
  const Response r = ui.interact(cam, ui.id("camera-drag"), draggable ? Sense::ClickAndDrag : Sense::Click);
  ui.access({r.id, ui_kit::Role::Image, "Camera on the video, " + std::string(edits::camera_layout_name(layout)), {},
             false, false, false, r.has_focus, cam});

  if (r.hovered && host.input().double_click) set_layout_at_playhead(editor, next_layout(layout), out);

  // Dragging.
  const SVec ptr = host.input().pointer;
  if (draggable && r.drag_started) {
    // A drag is recognised after the press, so the grab offset is taken from where the press
    // began; using the current pointer would lose the distance already moved.
    const SVec from = press.value_or(ptr);
    drag = {};
    drag.grab = {from.x - c.x, from.y - c.y};
    // The size is kept from the start of the drag, so the travel stays the same until release.
    drag.width = motion->camera_size.x;
    drag.height = motion->camera_size.y;
    drag.kind = layout == CameraLayout::Cutout ? CameraDrag::Kind::Cutout : CameraDrag::Kind::Bubble;
  }
  if (drag.kind != CameraDrag::Kind::None && host.input().primary_down) {
    // Back to output pixels: with the image at 100, a scale of 0.5 and a grab of 20, a pointer at
    // 600 gives (600 - 20 - 100) / 0.5 = 960.
    const double cx = (ptr.x - drag.grab.x - image.min.x) / scale;
    const double cy = (ptr.y - drag.grab.y - image.min.y) / scale;
    // Snapping reaches 10 screen pixels at any zoom, which is 20 output pixels at a scale of 0.5.
    // Holding Ctrl turns it off.
    const std::optional<double> threshold =
        host.input().ctrl_held ? std::nullopt : std::optional<double>(10.0 / scale);
    const CameraStyle& cs = editor.style.camera;
    if (drag.kind == CameraDrag::Kind::Bubble) {
      const BubbleDrop d = bubble_drop(cx, cy, drag.width, drag.height, W, H, cs.margin, threshold, cs.corner);
      drag.x_snapped = d.x_snapped;
      drag.x = d.x;
      drag.y_snapped = d.y_snapped;
      drag.y = d.y;
      // The style is edited only on a real change, so holding the pointer still adds no edits.
      if (d.corner != cs.corner || d.position != cs.position) {
        Style s = editor.style;
        s.camera.corner = d.corner;
        s.camera.position = d.position;
        editor.set_style(std::move(s), "Move camera");
      }
    } else {
      double v = cutout_fraction(cx, drag.width, W);
      bool snapped = false;
      if (threshold) std::tie(snapped, v) = snap_axis(v, W - drag.width, *threshold);
      drag.x_snapped = snapped;
      drag.x = v;
      // A cutout moves only sideways, so no horizontal guide may show.
      drag.y_snapped = false;
      if (std::abs(v - cs.cutout.position_x) > 1e-9) {
        Style s = editor.style;
        s.camera.cutout.position_x = v;
        editor.set_style(std::move(s), "Move camera");
      }
    }
  } else if (drag.kind != CameraDrag::Kind::None) {
    drag = {};
  }

  // The outline, guides and label.
  const Rect clip = ui.clip();
  // Everything drawn from here stays inside the image; the earlier clip is put back at the end.
  ui.set_clip(image.intersect(clip));
  if (draggable && (drag.kind != CameraDrag::Kind::None || r.hovered)) {
    const float radius = std::min(255.0f, float(motion->corner_radius) * scale);
    const std::uint8_t v = drag.kind != CameraDrag::Kind::None ? 230 : 140;
    ui.stroke_rect(cam.expand(1.5f), radius, 1.5f, Color{v, v, v, v});
  }
  if (drag.kind != CameraDrag::Kind::None) {
    const bool bubble = drag.kind == CameraDrag::Kind::Bubble;
    const float m = bubble ? float(editor.style.camera.margin * std::min(W, H)) * scale : 0;
    const Color guide = p.accent_hover;
    if (drag.x_snapped) {
      // The end guides lie on the margin, where the bubble's edge rests; a cutout has no margin,
      // so its guides lie on the image's edge.
      const float x = drag.x == 0 ? image.min.x + m : drag.x == 1 ? image.max.x - m : image.center().x;
      dashed_vline(ui, x, image.min.y, image.max.y, guide);
    }
    if (drag.y_snapped && bubble) {
      const float y = drag.y == 0 ? image.min.y + m : drag.y == 1 ? image.max.y - m : image.center().y;
      dashed_hline(ui, y, image.min.x, image.max.x, guide);
    }
    const std::string label = camera_label(drag, editor.style.camera);
    const SVec ts = ui.measure_text(label, FontChoice{FontFamily::Medium, 11});
    const float pw = ts.x + 26;
    const Rect pill{{c.x - pw / 2, cam.min.y - 14 - 10}, {c.x + pw / 2, cam.min.y - 14 + 10}};
    ui.fill_rect(pill, 10, p.accent_hover);
    const SVec ls = ui.measure_text(label, FontChoice{FontFamily::SemiBold, 11});
    ui.text({pill.center().x - ls.x / 2, pill.center().y - ls.y / 2}, label, FontChoice{FontFamily::SemiBold, 11},
            Color{255, 255, 255, 255});
  }

  // The layout strip.
  const Rect strip = strip_rect(cam, image);
  // The two rectangles grow by 6 each, more than the gap of 8 between them together, so the strip
  // stays up while the pointer crosses to it.
  const bool near = cam.expand(6).contains(ptr) || strip.expand(6).contains(ptr);
  const bool wanted = drag.kind == CameraDrag::Kind::None && !playing &&
                      (near || r.hovered || editor.selected.kind == SelectionKind::CameraLayout);
  const float a = host.animate_bool(ui.id("camera-strip"), wanted, 0.15f);
  // Once almost faded out, the strip neither draws nor takes clicks.
  if (a >= 0.02f) {
    ui_kit::paint_shadow(ui, strip, 10, 6, 18, p.shadow.scaled(a));
    ui.fill_rect(strip, 10, p.surface.scaled(0.96f * a));
    ui.stroke_rect(strip, 10, 1, p.hairline.scaled(a));
    std::optional<CameraLayout> chosen;
    for (std::size_t i = 0; i < std::size(kStripLayouts); ++i) {
      const CameraLayout l = kStripLayouts[i];
      // Buttons are 34 wide with 4 between them, so five end at 192 and leave the same 6 at the
      // right as at the left.
      const Rect b = Rect::from_size({strip.min.x + 6 + 38 * float(i), strip.min.y + 6}, {34, 24});
      const Response br = ui.interact(b, ui_kit::make_id(fmt::format("{}", i), ui.id("camera-strip")), Sense::Click);
      const bool current = l == layout;
      if (current) ui.fill_rect(b, 6, p.accent_soft.scaled(a));
      else if (br.hovered) ui.fill_rect(b, 6, p.surface_hover.scaled(a));
      pictogram(ui, {{b.min.x + 6, b.min.y + 5}, {b.max.x - 6, b.max.y - 5}}, l, p.text.scaled(a));
      if (current) ui.stroke_rect(b, 6, 1, p.text.scaled(a));
      (void)ui_kit::hover_tooltip(ui, br, edits::camera_layout_name(l));
      ui_kit::AccessNode node;
      node.id = br.id;
      node.role = ui_kit::Role::Button;
      node.label = std::string(edits::camera_layout_name(l));
      node.selected = current;
      node.rect = b;
      ui.access(std::move(node));
      if (br.clicked && !current) chosen = l;
    }
    // Applied after the loop, so the whole strip is drawn before the layout changes.
    if (chosen) set_layout_at_playhead(editor, *chosen, out);
  }
  ui.set_clip(clip);
}

}  // namespace palvoro::stage
