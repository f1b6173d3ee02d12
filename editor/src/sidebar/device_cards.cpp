/*
 * Ties the device design tiles and finish swatches to the DeviceStyle record and draws them. cards
 * edits tab.working.device in place, while the two pickers only report a click through an
 * optional, so a whole grid is painted from one state before the record changes. The kind detected
 * for the recording steers which tiles light up under Auto, which note is shown and which frame
 * "Always" starts with. Apart from that record and the tab's label, the code here keeps no state
 * between frames.
 */
#include "editor/src/sidebar/device_cards.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/gpu/compositor.h"
#include "compositor/src/scene/spans.h"
#include "editor/src/cells/control_cells.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/section_header.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::device_tab {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

// Order and numbers both matter: auto_note expects the four phones at 0 to 3 and the tablets from
// 4, each at its model number, and is_item_selected compares that number with the value stored in
// the record.
constexpr Item kDeviceItems[10] = {
    {Kind::Phone, 0, "Phone", "Phone"},          {Kind::Phone, 1, "Notch", "Phone · notch"},
    {Kind::Phone, 2, "Edge", "Phone · edge"},    {Kind::Phone, 3, "Classic", "Phone · classic"},
    {Kind::Tablet, 0, "Tablet", "Tablet"},       {Kind::Tablet, 1, "Compact", "Tablet · compact"},
    {Kind::Tablet, 2, "Classic", "Tablet · classic"}, {Kind::Laptop, 0, "Laptop", "Laptop"},
    {Kind::Laptop, 1, "Thin", "Laptop · notch"}, {Kind::Display, 0, "Display", "Display"},
};

// This sets only the display order, since a click hands back the finish itself and not its
// position.
constexpr DeviceFinish kDeviceFinishes[7] = {DeviceFinish::Dark, DeviceFinish::Light, DeviceFinish::Midnight,
                                       DeviceFinish::Ocean, DeviceFinish::Sage,  DeviceFinish::Sand,
                                       DeviceFinish::Blush};

// The cell of item i in a grid of `columns` across the area's width, 8 apart;
// the grid's whole height is allocated on the first call.
struct DeviceGrid {
  Rect area;
  float w = 0, h = 0;
  std::size_t columns = 1;
  // Items fill row by row. With 4 columns and w = 60, item 5 lands in column 1 of row 1, so its
  // left edge is 68 points from the area's.
  Rect cell(std::size_t i) const {
    const float x = area.min.x + float(i % columns) * (w + 8), y = area.min.y + float(i / columns) * (h + 8);
    return {{x, y}, {x + w, y + h}};
  }
};
// `aspect` is a cell's height over its width.
DeviceGrid device_grid(Ui& ui, std::size_t columns, float aspect, std::size_t count) {
  // Zero columns would divide by zero below.
  columns = std::max<std::size_t>(columns, 1);
  const float width = ui_kit::available_width(ui);
  DeviceGrid g;
  g.columns = columns;
  // Rounding down keeps the row inside the width: 302 points in 4 columns leave 278 after the
  // three gaps, so 69 each. An area narrower than its gaps gives cells of zero width, not negative
  // ones.
  g.w = std::floor(std::max(0.0f, width - 8 * float(columns - 1)) / float(columns));
  g.h = std::round(g.w * aspect);
  // Rounds up so a part-filled row counts: 10 items in 4 columns take 3 rows.
  const std::size_t rows = (count + columns - 1) / columns;
  // The last row has no gap under it, so 3 rows of 69 take 77 * 3 - 8 = 223 points. With no items
  // the height is 0 instead of -8.
  g.area = ui.allocate({width, rows ? (g.h + 8) * float(rows) - 8 : 0});
  return g;
}

// `by` is the share of light taken away: 0.35 turns a channel of 200 into 130. It must stay within
// 0 to 1 for the result to fit a byte; alpha is kept.
Color darker_by(Color c, float by) {
  auto f = [by](std::uint8_t v) { return std::uint8_t(std::lround(v * (1 - by))); };
  return {f(c.r), f(c.g), f(c.b), c.a};
}

}  // namespace

std::span<const Item, 10> items() { return std::span<const Item, 10>(kDeviceItems); }

// A recording without a device kind is None whatever its size. A kind other than the two named
// falls through to a guess from the video's pixel size.
Detected recording_kind(const LoadedRecording& recording) {
  if (!recording.device_kind) return Detected::None;
  switch (*recording.device_kind) {
    case DeviceKind::IPhone: return Detected::Phone;
    case DeviceKind::IPad: return Detected::Tablet;
    default: break;
  }
  switch (device::classify_screen(recording.video_width, recording.video_height)) {
    case DeviceClass::Phone: return Detected::Phone;
    case DeviceClass::Tablet: return Detected::Tablet;
    default: return Detected::None;
  }
}

// `detected` matters only under Auto. When nothing was detected, the stored phone and the stored
// tablet are both lit; a detected phone or tablet leaves just its own kind lit. Display has a
// single design, so its model is not compared.
bool is_item_selected(const DeviceStyle& d, const Item& item, Detected detected) {
  switch (d.frame) {
    case DeviceFrame::None: return false;
    case DeviceFrame::Auto:
      if (item.kind == Kind::Phone) return item.model == std::uint8_t(d.phone) && detected != Detected::Tablet;
      if (item.kind == Kind::Tablet) return item.model == std::uint8_t(d.tablet) && detected != Detected::Phone;
      return false;
    case DeviceFrame::Phone: return item.kind == Kind::Phone && item.model == std::uint8_t(d.phone);
    case DeviceFrame::Tablet: return item.kind == Kind::Tablet && item.model == std::uint8_t(d.tablet);
    case DeviceFrame::Laptop: return item.kind == Kind::Laptop && item.model == std::uint8_t(d.laptop);
    case DeviceFrame::Display: return item.kind == Kind::Display;
  }
  return false;
}

void pick(DeviceStyle& d, const Item& item) {
  const bool automatic = d.frame == DeviceFrame::Auto;
  switch (item.kind) {
    case Kind::Phone:
      // The clamp keeps the cast within the listed models. Each kind has its own field, so picking
      // a tablet leaves the stored phone model as it was.
      d.phone = PhoneModel(std::min<std::uint8_t>(item.model, 3));
      if (!automatic) d.frame = DeviceFrame::Phone;
      break;
    case Kind::Tablet:
      d.tablet = TabletModel(std::min<std::uint8_t>(item.model, 2));
      if (!automatic) d.frame = DeviceFrame::Tablet;
      break;
    case Kind::Laptop:
      d.laptop = LaptopModel(std::min<std::uint8_t>(item.model, 1));
      d.frame = DeviceFrame::Laptop;
      break;
    case Kind::Display: d.frame = DeviceFrame::Display; break;
  }
}

// The index into the "Auto", "Off", "Always" row; every specific frame reads as "Always".
std::size_t frame_choice(const DeviceStyle& d) {
  return d.frame == DeviceFrame::Auto ? 0 : d.frame == DeviceFrame::None ? 1 : 2;
}

// "Always" keeps a specific frame that is already set, so choosing it again does not lose a picked
// Laptop or Display. Coming from Auto or Off it starts with the detected kind, or a laptop when
// there is none.
void set_frame_choice(DeviceStyle& d, std::size_t choice, Detected detected) {
  if (choice == 0) d.frame = DeviceFrame::Auto;
  else if (choice == 1) d.frame = DeviceFrame::None;
  else if (frame_choice(d) != 2)
    d.frame = detected == Detected::Tablet  ? DeviceFrame::Tablet
              : detected == Detected::Phone ? DeviceFrame::Phone
                                            : DeviceFrame::Laptop;
}

std::optional<std::string> auto_note(const DeviceStyle& d, Detected detected) {
  if (d.frame != DeviceFrame::Auto) return std::nullopt;
  if (detected == Detected::None) return std::string("Not a phone or tablet recording: no frame. Pick a design to frame it anyway.");
  const bool phone = detected == Detected::Phone;
  // Tablets start at index 4, so tablet model 1 reads entry 5, "Tablet · compact". The clamps keep
  // an out-of-range model inside its own kind's entries.
  const Item& model = phone ? kDeviceItems[std::min<std::size_t>(std::size_t(d.phone), 3)]
                            : kDeviceItems[4 + std::min<std::size_t>(std::size_t(d.tablet), 2)];
  return "This is a " + std::string(phone ? "phone" : "tablet") + " recording: it gets the " + std::string(model.hover) +
         " design below.";
}

// True once a phone or tablet was detected or a specific frame is set; Off and Auto alone do not
// count.
bool cards_up_front(const DeviceStyle& d, Detected detected) {
  return detected != Detected::None || (d.frame != DeviceFrame::None && d.frame != DeviceFrame::Auto);
}

std::string_view finish_name(DeviceFinish finish) {
  // Indexed by the enum's numeric value, so the names must follow its order. A value past the end
  // reads as the last name.
  static constexpr std::string_view kNames[7] = {"Graphite", "Silver", "Midnight", "Ocean", "Sage", "Sand", "Blush"};
  return kNames[std::min<std::size_t>(std::size_t(finish), 6)];
}

ui_kit::Color finish_colour(DeviceFinish finish) {
  const std::uint32_t v = compositor::device_finish_swatch(finish);  // red in the low byte
  // 0x00302010 gives red 16, green 32 and blue 48. The top byte is ignored and the colour is
  // always opaque.
  return {std::uint8_t(v & 0xff), std::uint8_t(v >> 8 & 0xff), std::uint8_t(v >> 16 & 0xff), 255};
}

// Parts are painted back to front, and their sizes follow from the fitted body, so the picture
// scales with the rect. Minimum sizes keep thin bezels and camera dots visible in small tiles.
void paint_device(Ui& ui, Rect rect, Kind kind, std::uint8_t model, DeviceFinish finish) {
  const Color body = finish_colour(finish);
  const Color glass{12, 13, 16, 255};
  const Color screen{58, 66, 84, 255};
  const Vec2 c = rect.center();
  const float w = rect.max.x - rect.min.x, h = rect.max.y - rect.min.y;
  // A body of the given proportions fitted into the rect.
  auto fit = [&](float ratio, float share) {
    // `ratio` is width over height. Width is tried first, then height limits it: a phone at 0.5
    // and 0.95 in a 60 by 48 rect starts 57 by 114 and ends 22.8 by 45.6. The height must be set
    // before the width that is worked out from it.
    float bw = w * share, bh = bw / ratio;
    if (bh > h * share) bh = h * share, bw = bh * ratio;
    return Rect{{c.x - bw / 2, c.y - bh / 2}, {c.x + bw / 2, c.y + bh / 2}};
  };
  switch (kind) {
    case Kind::Phone: {
      const Rect b = fit(0.5f, 0.95f);
      const float bw = b.max.x - b.min.x;
      const bool classic = model == 3;
      ui.rect(b, bw * (classic ? 0.14f : 0.2f), body, 1, darker_by(body, 0.35f));
      const float bezel = std::max(1.5f, bw * 0.07f);
      Rect s{{b.min.x + bezel, b.min.y + bezel}, {b.max.x - bezel, b.max.y - bezel}};
      // Trims glass and screen at both ends, which leaves the band of body where the button is
      // drawn later.
      if (classic) s.min.y += bw * 0.22f, s.max.y -= bw * 0.22f;
      ui.fill_rect(s, classic ? 1 : bw * 0.14f, glass);
      // One point smaller on each side, so a rim of glass shows around the screen.
      ui.fill_rect({{s.min.x + 1, s.min.y + 1}, {s.max.x - 1, s.max.y - 1}}, classic ? 1 : bw * 0.12f, screen);
      const float top = s.min.y + bw * 0.08f;
      // This cutout floats a little below the screen's edge, while the next model's starts right
      // at it. Both must come after the screen fill or they would be covered.
      if (model == 0) ui.fill_rect({{c.x - bw * 0.14f, top - bw * 0.03f}, {c.x + bw * 0.14f, top + bw * 0.06f}}, bw * 0.05f, glass);
      if (model == 1) ui.fill_rect({{c.x - bw * 0.2f, s.min.y}, {c.x + bw * 0.2f, s.min.y + bw * 0.09f}}, bw * 0.04f, glass);
      if (model == 2) ui.circle({c.x, top + bw * 0.01f}, std::max(1.0f, bw * 0.04f), glass);
      if (classic) ui.circle({c.x, (s.max.y + b.max.y) / 2}, std::max(1.5f, bw * 0.07f), darker_by(body, 0.25f));
      break;
    }
    case Kind::Tablet: {
      const Rect b = fit(model == 1 ? 0.7f : 0.75f, 0.92f);
      const float bw = b.max.x - b.min.x;
      ui.rect(b, bw * 0.09f, body, 1, darker_by(body, 0.35f));
      const float bezel = bw * (model == 0 ? 0.05f : 0.08f);
      Rect s{{b.min.x + bezel, b.min.y + bezel}, {b.max.x - bezel, b.max.y - bezel}};
      // Must come before the button below, which is centred between the trimmed screen and the
      // body's edge.
      if (model == 2) s.min.y += bw * 0.06f, s.max.y -= bw * 0.06f;
      ui.fill_rect(s, model == 2 ? 1 : bw * 0.05f, screen);
      if (model == 2) ui.circle({c.x, (s.max.y + b.max.y) / 2}, std::max(1.5f, bw * 0.035f), darker_by(body, 0.25f));
      else ui.circle({c.x, (b.min.y + s.min.y) / 2}, std::max(1.0f, bezel * 0.25f), glass);
      break;
    }
    case Kind::Laptop: {
      const Rect area = fit(1.45f, 0.98f);
      const float aw = area.max.x - area.min.x, ah = area.max.y - area.min.y;
      // The lid is inset by a tenth on each side and takes 84% of the height, so the base below it
      // sticks out on both sides.
      const Rect lid{{area.min.x + aw * 0.1f, area.min.y}, {area.max.x - aw * 0.1f, area.min.y + ah * 0.84f}};
      // The lid is filled with glass, so the finish shows on the base and, darkened, in outlines
      // and the base's dent.
      ui.rect(lid, aw * 0.04f, glass, 1, darker_by(body, 0.35f));
      const float bezel = aw * 0.035f;
      ui.fill_rect({{lid.min.x + bezel, lid.min.y + bezel}, {lid.max.x - bezel, lid.max.y - bezel}}, 1, screen);
      if (model == 1)
        ui.fill_rect({{c.x - aw * 0.06f, lid.min.y + 1}, {c.x + aw * 0.06f, lid.min.y + bezel + aw * 0.03f}}, aw * 0.015f,
                     glass);
      ui.fill_rect({{area.min.x, lid.max.y}, {area.max.x, area.max.y}}, ah * 0.06f, body);
      ui.fill_rect({{c.x - aw * 0.09f, lid.max.y}, {c.x + aw * 0.09f, lid.max.y + ah * 0.05f}}, ah * 0.02f, darker_by(body, 0.2f));
      break;
    }
    case Kind::Display: {
      const Rect area = fit(1.3f, 0.98f);
      const float aw = area.max.x - area.min.x, ah = area.max.y - area.min.y;
      const Rect panel{area.min, {area.max.x, area.min.y + ah * 0.74f}};
      ui.rect(panel, aw * 0.035f, body, 1, darker_by(body, 0.35f));
      const float bezel = aw * 0.035f;
      // The bottom bezel is 2.2 times as thick, which leaves a chin in the body colour.
      ui.fill_rect({{panel.min.x + bezel, panel.min.y + bezel}, {panel.max.x - bezel, panel.max.y - bezel * 2.2f}}, 1,
                   screen);
      // The neck ends at 95% of the height and the foot starts at 94%, so the foot, painted after
      // it, covers the joint.
      ui.fill_rect({{c.x - aw * 0.07f, panel.max.y}, {c.x + aw * 0.07f, area.max.y - ah * 0.05f}}, 0, darker_by(body, 0.15f));
      ui.fill_rect({{c.x - aw * 0.22f, area.max.y - ah * 0.06f}, {c.x + aw * 0.22f, area.max.y}}, ah * 0.03f, body);
      break;
    }
  }
}

// `picked` is written only on a click and otherwise left alone, so the caller should pass it empty
// to tell whether a tile was chosen.
void device_model_picker(Ui& ui, std::size_t columns, float aspect, std::span<const Item> designs, const DeviceStyle& device,
                         Detected detected, std::optional<Item>& picked) {
  designs = designs.first(std::min<std::size_t>(designs.size(), 10));
  const auto p = ui_kit::theme(ui);
  const DeviceGrid g = device_grid(ui, columns, aspect, designs.size());
  for (std::size_t i = 0; i < designs.size(); ++i) {
    const Item& item = designs[i];
    const Rect tile = g.cell(i);
    // Ids come from the position in `designs`, so reordering the list moves an id to another
    // design.
    const ui_kit::Response r = ui.interact(tile, ui.widget_id("device-model", std::to_string(i)), ui_kit::Sense::Click);
    const ui_kit::Interaction it = ui_kit::interaction_for(ui, r);
    const bool on = is_item_selected(device, item, detected);
    ui.rect(tile, 6, on ? p.accent_soft : p.sunken, 1, p.hairline);
    // The 22 points kept free at the bottom hold the label, which is centred 10 points above the
    // tile's edge.
    paint_device(ui, {{tile.min.x + 8, tile.min.y + 8}, {tile.max.x - 8, tile.max.y - 22}}, item.kind, item.model,
                 device.finish);
    const ui_kit::FontChoice f = ui_kit::font(1, 11);
    const Vec2 s = ui.measure_text(item.label, f);
    ui.text({tile.center().x - s.x / 2, tile.max.y - 10 - s.y / 2}, item.label, f, on ? p.text : p.text_secondary);
    inspector::paint_tile_ring(ui, tile, on, it.hover);
    ui.access({r.id, ui_kit::Role::RadioButton, std::string(item.hover), {}, on, on, !r.enabled, r.has_focus, tile});
    ui_kit::hover_tooltip(ui, r, item.hover);
    if (r.clicked) picked = item;
  }
}

void finish_swatches(Ui& ui, std::size_t columns, float aspect, std::span<const DeviceFinish> finishes, DeviceFinish current,
                     std::optional<DeviceFinish>& picked) {
  finishes = finishes.first(std::min<std::size_t>(finishes.size(), 7));
  const auto p = ui_kit::theme(ui);
  const DeviceGrid g = device_grid(ui, columns, aspect, finishes.size());
  for (std::size_t i = 0; i < finishes.size(); ++i) {
    const DeviceFinish finish = finishes[i];
    const Rect cell = g.cell(i);
    const ui_kit::Response r = ui.interact(cell, ui.widget_id("device-finish", std::to_string(i)), ui_kit::Sense::Click);
    // The radius leaves room for the ring 3 points outside it: a 40-point cell gives 15.2, and the
    // ring's 18.2 stays within the half width of 20.
    const float rad = 0.38f * std::min(cell.max.x - cell.min.x, cell.max.y - cell.min.y);
    const Vec2 c = cell.center();
    ui.circle(c, rad, finish_colour(finish));
    ui.circle({c.x, c.y - 0.35f * rad}, 0.55f * rad, Color{255, 255, 255, 18});
    ui.circle(c, rad, Color{}, 1, p.surface_hover);
    // The current finish keeps its stronger ring even under the mouse.
    if (finish == current) ui.circle(c, rad + 3, Color{}, 2, p.text);
    else if (r.hovered) ui.circle(c, rad + 3, Color{}, 1.5f, p.surface_hover);
    const bool on = finish == current;
    ui.access({r.id, ui_kit::Role::RadioButton, std::string(finish_name(finish)), {}, on, on, !r.enabled, r.has_focus, cell});
    ui_kit::hover_tooltip(ui, r, finish_name(finish));
    if (r.clicked) picked = finish;
  }
}

// Returns true for any click on a swatch, even on the finish already set. The note comes after the
// assignment, so it names the new finish in the same frame.
bool finish_row(Ui& ui, DeviceStyle& device) {
  std::optional<DeviceFinish> picked;
  finish_swatches(ui, 7, 1, kDeviceFinishes, device.finish, picked);
  if (picked) device.finish = *picked;
  inspector::note_text(ui, std::string(finish_name(device.finish)) + " body, black glass.");
  return picked.has_value();
}

void cards(Ui& ui, inspector::StyleTab& tab, Detected detected) {
  DeviceStyle& d = tab.working.device;
  // A copy of the record from before the cards run, compared at the end to find out whether
  // anything changed.
  const DeviceStyle before = d;

  ui_kit::SectionHeader frame;
  frame.title = "Device frame";
  frame.id = ui.id("device-frame");
  frame.default_open = true;
  frame.body = [&](Ui& body) {
    const SettingSpec row = inspector::choice_row(
        "Frame", std::string(ui_kit::words::in_desktop_words("Auto frames phone and tablet recordings and leaves computer recordings alone")),
        {"Auto", "Off", "Always"}, [&] { return frame_choice(d); },
        [&](std::size_t k) { set_frame_choice(d, k, detected); });
    inspector::spec_rows(body, std::span<const SettingSpec>(&row, 1));
    if (auto note = auto_note(d, detected)) inspector::note_text(body, *note);
    body.allocate({1, 4});
    std::optional<Item> picked;
    device_model_picker(body, 4, 1, kDeviceItems, d, detected, picked);
    // Applied only after the whole grid is painted, so the tiles of one frame agree on what is
    // selected.
    if (picked) pick(d, *picked);
  };
  ui_kit::section_header(std::move(frame), ui);

  ui_kit::SectionHeader colour;
  colour.title = "Colour";
  colour.id = ui.id("device-colour");
  colour.default_open = true;
  colour.body = [&](Ui& body) { finish_row(body, d); };
  ui_kit::section_header(std::move(colour), ui);

  // Comparing whole records means that clicking the option already set leaves the label alone. The
  // section bodies edit `d` by reference, so they must have run by this point for their edits to
  // count.
  if (!(d == before)) tab.label = "Device frame";
}

}  // namespace palvoro::device_tab
