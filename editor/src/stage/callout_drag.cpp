#include "editor/src/stage/callout_drag.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "compositor/src/cards/geometry.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/overlays/callout_sprites.h"
#include "compositor/src/text/fonts.h"
#include "editor/src/common/callout_fonts.h"
#include "editor/src/common/copied_callout_style.h"
#include "editor/src/common/made_once.h"
#include "editor/src/stage/stage_tools.h"
#include "editor/src/stage/type_on_video.h"
#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::callout_drag {

using ui_kit::Color;
using ui_kit::CursorShape;
using ui_kit::Id;
using ui_kit::Rect;
using ui_kit::Sense;
using SVec = ui_kit::Vec2;

namespace {

constexpr Color kAccent = Color::rgb(0xFF8A5C);

// ---- Drag records, kept in the kit's memory while a drag lasts

struct CardDrag {
  std::array<double, 2> top_left{};  // output pixels
  std::array<double, 2> size{};
  std::uint64_t id = 0;
};
struct SpotDrag {
  Rect4 spot{};
  Rect screen;
};
struct CornerDrag {
  Point2 anchor{};
};
struct SizeDrag {
  double size = 1;
  float distance = 8;
  SVec centre;
};

float dist(SVec a, SVec b) { return std::hypot(a.x - b.x, a.y - b.y); }

const Callout* find_callout(const EditorState& editor, std::uint64_t id) {
  for (const Callout& c : editor.project.callouts)
    if (c.id == id) return &c;
  return nullptr;
}

bool on_screen(const Scene& scene, std::uint64_t id, double t) {
  if (!scene.callouts) return false;
  for (const PlacedCallout& pc : scene.callouts->callouts)
    if (pc.callout.id == id && pc.start <= t && t < pc.end) return true;
  return false;
}

CalloutLook look_of(const EditorState& editor, const Callout& c) { return c.look ? *c.look : editor.style.cards.look; }

// Ends a handle's drag: seals the journal outside a group and says what
// happened.
void end_drag(EditorState& editor, const char* message, std::vector<EditorEffect>& out) {
  if (!editor.journal.group_open()) editor.seal();
  out.push_back(EditorEffect::edit_notice(message));
}

void seal(EditorState& editor) {
  if (!editor.journal.group_open()) editor.seal();
}

struct Frame {
  Rect rect;
  double W = 1, H = 1, scale = 1;
  SVec to_screen(double x, double y) const {
    return {float(rect.min.x + x * scale), float(rect.min.y + y * scale)};
  }
};

// The pointer's movement since the press; zero when either is unknown.
SVec drag_delta(const ui_kit::Host& host, std::optional<SVec> press) {
  if (!press) return {0, 0};
  const SVec p = host.input().pointer;
  return {p.x - press->x, p.y - press->y};
}

// ---- The context menu of a card

void card_menu(ui_kit::Ui& ui, EditorState& editor, std::uint64_t id, Rect card, bool secondary_pressed, bool hovered,
               std::vector<EditorEffect>& out) {
  ui_kit::Host& host = ui.host();
  const Id menu_id = ui_kit::make_id("callout-menu", id);
  const std::optional<Rect> at = stage::pointer_menu(host, menu_id, hovered, secondary_pressed, card);
  if (!at) return;
  const Callout* c = find_callout(editor, id);
  if (!c) return;
  const bool has_pointer = !c->click_ms && c->tail;
  const bool pinned_click = c->pinned && c->click_ms;
  // Paste is offered once a callout style has been copied.
  const bool can_paste = callout_looks::copied_style().has_value();
  enum class Pick { None, Words, Copy, Paste, RemovePointer, Back } pick = Pick::None;
  (void)ui.popup(menu_id, *at, ui_kit::menu::menu_popup_style(200), [&](ui_kit::Ui& m) {
    using ui_kit::menu::MenuItem;
    if (ui_kit::menu::item(MenuItem("Edit words"), m).clicked) pick = Pick::Words;
    if (ui_kit::menu::item(MenuItem(ui_kit::words::in_desktop_words_owned("Copy style  Ctrl+Alt+C")), m).clicked)
      pick = Pick::Copy;
    if (can_paste &&
        ui_kit::menu::item(MenuItem(ui_kit::words::in_desktop_words_owned("Paste style  Ctrl+Alt+V")), m).clicked)
      pick = Pick::Paste;
    if (has_pointer && ui_kit::menu::item(MenuItem("Remove the pointer"), m).clicked) pick = Pick::RemovePointer;
    if (pinned_click && ui_kit::menu::item(MenuItem("Back beside the click"), m).clicked) pick = Pick::Back;
  });
  if (pick == Pick::None) return;
  host.close_popup(menu_id);
  switch (pick) {
    case Pick::Words:
      editor.select_item(SelectionKind::Callout, id);
      editor.stage_text_target = SelectedItem{SelectionKind::Callout, id};
      break;
    case Pick::Copy:
      editor.select_item(SelectionKind::Callout, id);
      out.push_back(EditorEffect::run(EditorCommand::of(CommandTag::CopyCalloutStyle)));
      break;
    case Pick::Paste:
      // The style goes on every selected callout, this one among them.
      if (const auto picked = editor.selection_list();
          std::find(picked.begin(), picked.end(), SelectedItem{SelectionKind::Callout, id}) == picked.end())
        editor.select_item(SelectionKind::Callout, id);
      out.push_back(EditorEffect::run(EditorCommand::of(CommandTag::PasteCalloutStyle)));
      break;
    case Pick::RemovePointer:
      edits::hide_callout_pointer(editor, id, "Callout pointer");
      seal(editor);
      break;
    case Pick::Back:
      edits::edit_callout_position(editor, id, "Callout position");
      seal(editor);
      break;
    case Pick::None: break;
  }
}

// ---- The toolbar of the selected callout

void toolbar(ui_kit::Ui& ui, EditorState& editor, const Callout& c, Rect card, Rect frame) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const Rect bar = toolbar_rect(card, frame);
  ui_kit::Ui t = ui.child(bar, ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center);
  t.set_layer(ui_kit::Layer::Foreground);
  // The kit's buttons may run wider than the bar: its frame takes the width
  // the controls used in the frame before.
  const Id width_id = ui_kit::make_id("toolbar-width", ui_kit::make_id("callout", c.id));
  const float used = ui.host().get_or<float>(width_id, bar.width());
  t.rect(Rect::from_size(bar.min, {std::max(bar.width(), used), bar.height()}), 9, p.surface, 1, p.hairline);
  (void)t.interact(bar, t.id("toolbar-bg"), Sense::Click);
  t.set_spacing({2, 0});
  (void)t.allocate({4, 32});
  const CalloutLook look = look_of(editor, c);
  const std::uint64_t id = c.id;

  // The look, with a menu of every look.
  const ui_kit::Response look_button = ui_kit::button_ui(
      t, ui_kit::KitButton(look_name(look)).with_icon("\uE136").with_min_width(76).with_size(ui_kit::ButtonSize::Small));
  const Id look_menu = ui_kit::make_id("callout-look-menu", id);
  if (look_button.clicked) ui.host().toggle_popup(look_menu);
  if (ui.host().popup_open(look_menu)) {
    std::optional<CalloutLook> chosen;
    (void)ui.popup(look_menu, look_button.rect, ui_kit::menu::menu_popup_style(160), [&](ui_kit::Ui& m) {
      for (int i = 1; i <= int(CalloutLook::Marker); ++i) {
        const auto l = static_cast<CalloutLook>(i);
        ui_kit::menu::MenuItem item(look_name(l));
        item.check = (l == look || (i == 1 && look == CalloutLook::Label)) ? 1 : 0;
        if (ui_kit::menu::item(std::move(item), m).clicked) chosen = l == CalloutLook::Steps ? CalloutLook::Label : l;
      }
    });
    if (chosen) {
      ui.host().close_popup(look_menu);
      edits::set_callout_style(editor, id, "Callout look", *chosen);
      seal(editor);
    }
  }

  auto separator = [&] {
    const Rect r = t.allocate({9, 18});
    t.line({r.center().x, r.min.y}, {r.center().x, r.max.y}, 1, p.hairline);
  };
  separator();
  const double size = Callout::effective_size(c);
  for (const SizePreset& preset : kSizePresets) {
    const auto r = ui_kit::button_ui(t, ui_kit::KitButton(preset.name)
                                            .with_min_width(26)
                                            .with_size(ui_kit::ButtonSize::Small)
                                            .with_selected(std::abs(size - preset.value) < 0.02)
                                            .with_tooltip(fmt::format("Size {}", preset.name)));
    if (r.clicked) {
      edits::set_callout_size(editor, id, "Callout size", preset.value);
      seal(editor);
    }
  }
  separator();

  // The colour swatch and its popup of colours.
  const Rect sw = t.allocate({28, 26});
  const ui_kit::Response swatch = t.interact(sw, t.id("toolbar-colour"), Sense::Click);
  if (swatch.hovered) t.fill_rect(sw, 6, p.surface_hover);
  const Color col = swatch_colour(editor.style.cards, c.color);
  t.circle(sw.center(), 8, col, 1, p.hairline);
  ui_kit::paint_focus_ring(t, sw, 6, ui_kit::interaction_for(t, swatch).focus, p);
  static constexpr std::pair<CalloutColorKind, const char*> kinds[] = {
      {CalloutColorKind::Auto, "Automatic"}, {CalloutColorKind::Ink, "Ink"},
      {CalloutColorKind::Paper, "Paper"},    {CalloutColorKind::Vovozez, "Vovozez"},
      {CalloutColorKind::Glow, "Glow"},      {CalloutColorKind::Midnight, "Midnight"}};
  const Id colour_menu = ui_kit::make_id(fmt::format("toolbar-color-{}", id));
  {
    // A reader and an agent find the swatch as the choice it opens, with
    // the colour it holds.
    std::string current = "Automatic";
    for (const auto& [kind, name] : kinds)
      if (c.color.kind == kind) current = name;
    t.access({swatch.id, ui_kit::Role::ComboBox, "Colour", current, false, ui.host().popup_open(colour_menu), false,
              swatch.has_focus, sw});
  }
  (void)ui_kit::hover_tooltip(t, swatch, "Colour");
  if (swatch.clicked) ui.host().toggle_popup(colour_menu);
  if (ui.host().popup_open(colour_menu)) {
    std::optional<CalloutColor> chosen;
    (void)ui.popup(colour_menu, sw, ui_kit::menu::menu_popup_style(150), [&](ui_kit::Ui& m) {
      for (const auto& [kind, name] : kinds) {
        ui_kit::menu::MenuItem item(name);
        item.check = c.color.kind == kind ? 1 : 0;
        if (ui_kit::menu::item(std::move(item), m).clicked) chosen = CalloutColor{kind, 0};
      }
    });
    if (chosen) {
      ui.host().close_popup(colour_menu);
      edits::set_callout_colour(editor, id, "Callout colour", *chosen);
      seal(editor);
    }
  }

  const bool numbered = Callout::is_numbered(c, editor.style.cards.look);
  const auto number = ui_kit::button_ui(t, ui_kit::KitButton("1\u00B72\u00B73")
                                               .with_size(ui_kit::ButtonSize::Small)
                                               .with_selected(numbered)
                                               .with_tooltip(numbered ? "Take its number off" : "Number it"));
  if (number.clicked) {
    edits::set_callout_number(editor, id, "Number callout", !numbered);
    seal(editor);
  }
  ui.host().put(width_id, number.rect.max.x + 4 - bar.min.x);
}

}  // namespace

// ---- Rules

bool marks_spot(CalloutLook look) { return (0x1A80Cu >> unsigned(look)) & 1u; }

const char* look_name(CalloutLook look) {
  static constexpr const char* names[] = {"Pill",   "Pill",   "Spotlight", "Ring",   "Tooltip", "Tag",
                                          "Bubble", "Glass",  "Sticky",    "Leader", "Banner",  "Frame",
                                          "Beacon", "Circle", "Arrow",     "Underline", "Marker"};
  const auto i = std::size_t(look);
  return i < std::size(names) ? names[i] : "Pill";
}

std::array<double, 2> dragged_card_centre(std::array<double, 2> top_left, std::array<double, 2> size,
                                          std::array<double, 2> delta_px, double W, double H) {
  std::array<double, 2> out{};
  const double side[2] = {std::max(W, 1.0), std::max(H, 1.0)};
  for (int i = 0; i < 2; ++i) {
    double v = (top_left[i] + size[i] / 2 + delta_px[i]) / side[i];
    if (!std::isfinite(v)) v = 0.5;
    v = std::clamp(v, 0.0, 1.0);
    if (std::abs(v - 0.5) <= 0.02) v = 0.5;
    out[i] = v;
  }
  return out;
}

double moved_spot_axis(double centre, double size) {
  const double v = std::min(std::max(1 - size, 0.0), std::max(0.0, centre - size / 2));
  return std::isfinite(v) ? v : 0;
}

Rect4 sized_spot(Point2 anchor, Point2 pointer) {
  Rect4 out{};
  for (int i = 0; i < 2; ++i) {
    const double a = std::isfinite(anchor[i]) ? anchor[i] : 0;
    const double p = std::isfinite(pointer[i]) ? pointer[i] : a;
    const double lo = std::clamp(std::min(a, p), 0.0, 1.0);
    const double hi = std::clamp(std::max(a, p), 0.0, 1.0);
    out[i] = lo;
    out[i + 2] = std::max(hi - lo, 0.015);
  }
  return out;
}

double dragged_bend(SVec base, SVec tip, SVec pointer) {
  const double dx = tip.x - base.x, dy = tip.y - base.y;
  const double len = std::hypot(dx, dy);
  if (!(len > 0)) return 0;
  const double nx = -dy / len, ny = dx / len;
  const double mx = (base.x + tip.x) / 2, my = (base.y + tip.y) / 2;
  const double v = ((pointer.x - mx) * nx + (pointer.y - my) * ny) / len;
  if (!std::isfinite(v) || std::abs(v) < 0.03) return 0;
  return std::clamp(v, -1.0, 1.0);
}

double dragged_size(double start_size, float start_distance, float distance) {
  double s = double(distance) / double(std::max(start_distance, 8.0f)) * start_size;
  if (!std::isfinite(s)) s = start_size;
  s = std::clamp(s, 0.5, 2.5);
  for (const SizePreset& p : kSizePresets)
    if (std::abs(s - p.value) <= 0.04) return p.value;
  return s;
}

std::string size_label(double size) {
  for (const SizePreset& p : kSizePresets)
    if (std::abs(size - p.value) < 1e-6) return p.name;
  return fmt::format("{}%", long(std::lround(size * 100)));
}

Rect toolbar_rect(Rect card, Rect frame) {
  const float w = 272, h = 32;
  const float lo = frame.min.x + 4;
  const float x = std::clamp(card.center().x - 136, lo, std::max(lo, frame.max.x - 276));
  float y = card.min.y - 12 - h;
  if (y < frame.min.y + 4) y = card.max.y + 16;
  return Rect::from_size({x, y}, {w, h});
}

Color swatch_colour(const CardStyle& cards, const CalloutColor& own) {
  const CalloutColor& c = own.kind == CalloutColorKind::Auto ? cards.color : own;
  switch (c.kind) {
    case CalloutColorKind::Ink: return Color::rgb(0x1E1E1E);
    case CalloutColorKind::Paper: return Color::rgb(0xF7F5F2);
    case CalloutColorKind::Vovozez: return Color::rgb(0xFF8A5C);
    case CalloutColorKind::Glow: return Color::rgb(0xFFE0D0);
    case CalloutColorKind::Midnight: return Color::rgb(0x1B2A44);
    case CalloutColorKind::Custom: return Color::rgb(c.rgb & 0xFFFFFF);
    case CalloutColorKind::Auto: break;
  }
  bool ink = cards.theme != CardTheme::Light;
  if (cards.palette) {
    const SlideTheme t = *cards.palette;
    ink = t == SlideTheme::Stage || t == SlideTheme::Midnight || t == SlideTheme::Bold;
  }
  return ink ? Color::rgb(0x1E1E1E) : Color::rgb(0xF7F5F2);
}

// ---- The tool, step by step

namespace {

// What every step of one frame of the tool reads.
struct Step {
  ui_kit::Ui& ui;
  ui_kit::Host& host;
  EditorState& editor;
  const Scene& scene;
  Rect frame_rect;
  std::optional<SVec> press;
  std::vector<EditorEffect>& out;
  double t = 0;
  Frame f;
  ui_kit::Palette p;
  SVec ptr;
};

// The spot of the single selected callout on the screen, when its look marks one.
std::optional<Rect> spot_on_screen(const Step& s, const Callout* sel) {
  if (!sel || !marks_spot(look_of(s.editor, *sel)) || !(sel->click_ms || sel->tail)) return std::nullopt;
  const Box b = s.scene.callout_box_at(s.t, *sel);
  return Rect::from_size(s.f.to_screen(b.center.x - b.size.x / 2, b.center.y - b.size.y / 2),
                         {float(b.size.x * s.f.scale), float(b.size.y * s.f.scale)});
}

// Moving the spot by dragging inside it.
void move_spot(Step& s, const Callout& sel, Rect spot_screen) {
  const Id move_id = ui_kit::make_id("spot-move", sel.id);
  const ui_kit::Response r = s.ui.interact(spot_screen, move_id, Sense::ClickAndDrag);
  s.ui.access({r.id, ui_kit::Role::Label, "Spot marked by callout " + sel.text, {}, false, true, false, r.has_focus,
               spot_screen});
  SpotDrag* drag = s.host.get<SpotDrag>(move_id);
  if (r.hovered) s.host.request_cursor(drag ? CursorShape::Grabbing : CursorShape::Grab);
  (void)ui_kit::hover_tooltip(s.ui, r, "Drag to move what it marks; drag a corner to size it");
  if (r.drag_started) {
    s.host.put(move_id, SpotDrag{Callout::spot_rect(sel), spot_screen});
    drag = s.host.get<SpotDrag>(move_id);
  }
  if (drag && (r.dragged || r.held)) {
    const SVec d = drag_delta(s.host, s.press);
    const SVec c{drag->screen.center().x + d.x, drag->screen.center().y + d.y};
    const SVec rec = stage::recording_point_of_screen(s.scene, s.t, c, s.frame_rect);
    const Rect4 next{moved_spot_axis(rec.x, drag->spot[2]), moved_spot_axis(rec.y, drag->spot[3]), drag->spot[2],
                     drag->spot[3]};
    edits::set_callout_spotlight(s.editor, sel.id, "Move spotlight", next);
  }
  if (drag && r.drag_stopped) {
    s.host.forget(move_id);
    end_drag(s.editor, "Moved the spotlight", s.out);
  }
}

// The cards: selecting, dragging, typing and their menus. Gives the single
// selected callout's card when it is on the screen.
std::optional<Rect> cards(Step& s, const std::vector<overlays::CardRectEntry>& boxes, Id tool, Id card_drag_id,
                          std::optional<std::uint64_t> single, bool secondary_pressed) {
  ui_kit::Ui& ui = s.ui;
  ui_kit::Host& host = s.host;
  EditorState& editor = s.editor;
  const Frame& f = s.f;
  const Rect frame_rect = s.frame_rect;
  const Color guide = kAccent.scaled(0.6f);
  const auto selection = editor.selection_list();
  auto in_selection = [&](std::uint64_t id) {
    return std::any_of(selection.begin(), selection.end(),
                       [&](const SelectedItem& it) { return it.kind == SelectionKind::Callout && it.id == id; });
  };
  CardDrag* card_drag = host.get<CardDrag>(card_drag_id);
  std::optional<Rect> selected_card;
  for (const overlays::CardRectEntry& b : boxes) {
    const Rect card =
        Rect::from_size(f.to_screen(b.cx - b.w / 2, b.cy - b.h / 2), {float(b.w * f.scale), float(b.h * f.scale)});
    const bool dragging = card_drag && card_drag->id == b.id;
    const ui_kit::Response r = ui.interact(card, ui_kit::make_id(fmt::format("{}", b.id), tool), Sense::ClickAndDrag);
    if (r.hovered) host.request_cursor(dragging ? CursorShape::Grabbing : CursorShape::Grab);
    (void)ui_kit::hover_tooltip(ui, r, "Drag to move it; double-click to type");
    if (r.clicked) editor.select_item(SelectionKind::Callout, b.id);
    if (r.drag_started) {
      editor.select_item(SelectionKind::Callout, b.id);
      host.put(card_drag_id, CardDrag{{b.cx - b.w / 2, b.cy - b.h / 2}, {b.w, b.h}, b.id});
      card_drag = host.get<CardDrag>(card_drag_id);
    }
    const bool now_dragging = card_drag && card_drag->id == b.id;
    if (now_dragging && (r.dragged || r.held)) {
      const SVec d = drag_delta(host, s.press);
      const auto centre = dragged_card_centre(card_drag->top_left, card_drag->size,
                                              {d.x / f.scale, d.y / f.scale}, f.W, f.H);
      const Callout* c = find_callout(editor, b.id);
      if (c && !(c->pinned && (*c->pinned)[0] == centre[0] && (*c->pinned)[1] == centre[1]))
        edits::pin_callout(editor, b.id, "Move callout", {centre[0], centre[1]});
      if (centre[0] == 0.5) ui.line({frame_rect.center().x, frame_rect.min.y}, {frame_rect.center().x, frame_rect.max.y}, 1, guide);
      if (centre[1] == 0.5) ui.line({frame_rect.min.x, frame_rect.center().y}, {frame_rect.max.x, frame_rect.center().y}, 1, guide);
    }
    if (now_dragging && r.drag_stopped) {
      host.forget(card_drag_id);
      card_drag = nullptr;
      end_drag(editor, "Moved the callout", s.out);
    }
    if (r.hovered && host.input().double_click) {
      editor.select_item(SelectionKind::Callout, b.id);
      editor.stage_text_target = SelectedItem{SelectionKind::Callout, b.id};
    }
    card_menu(ui, editor, b.id, card, secondary_pressed, r.hovered, s.out);
    // Said as what it is and where it stands: a press selects it, as a click does.
    if (const Callout* c = find_callout(editor, b.id))
      ui.access({r.id, ui_kit::Role::Button, "Callout " + c->text + " on the video", {}, false, in_selection(b.id), false,
                 r.has_focus, card});
    if (in_selection(b.id)) ui.stroke_rect(card.expand(3), 8, 2, kAccent);
    else if (r.hovered || now_dragging) ui.stroke_rect(card.expand(3), 8, 1.5f, kAccent);
    if (single && b.id == *single) selected_card = card;
  }
  return selected_card;
}

// The spot's outline and its four corners, each sizing it from the opposite one.
void spot_corners(Step& s, const Callout& sel, Rect spot_screen) {
  const std::uint64_t id = sel.id;
  s.ui.stroke_rect(spot_screen, 4, 1.5f, kAccent.scaled(0.9f));
  const SVec corners[4] = {spot_screen.min, {spot_screen.max.x, spot_screen.min.y}, spot_screen.max,
                           {spot_screen.min.x, spot_screen.max.y}};
  const Rect4 spot = Callout::spot_rect(sel);
  const Point2 anchors[4] = {{spot[0] + spot[2], spot[1] + spot[3]}, {spot[0], spot[1] + spot[3]},
                             {spot[0], spot[1]}, {spot[0] + spot[2], spot[1]}};
  for (int i = 0; i < 4; ++i) {
    const Id cid = ui_kit::make_id(fmt::format("spot-corner-{}", i), ui_kit::make_id("spot", id));
    const Rect area = Rect::from_size({corners[i].x - 12, corners[i].y - 12}, {24, 24});
    const ui_kit::Response r = s.ui.interact(area, cid, Sense::Drag);
    CornerDrag* drag = s.host.get<CornerDrag>(cid);
    if (r.hovered) s.host.request_cursor(i % 2 == 0 ? CursorShape::ResizeDiagonalDown : CursorShape::ResizeDiagonalUp);
    (void)ui_kit::hover_tooltip(s.ui, r, "Drag to size what it marks");
    const bool hot = r.hovered || drag;
    const float half = hot ? 6.0f : 4.5f;
    s.ui.rect(Rect::from_size({corners[i].x - half, corners[i].y - half}, {2 * half, 2 * half}), 2, s.p.surface,
              hot ? 2.0f : 1.5f, kAccent);
    if (r.drag_started) {
      s.host.put(cid, CornerDrag{anchors[i]});
      drag = s.host.get<CornerDrag>(cid);
    }
    if (drag && (r.dragged || r.held)) {
      const SVec rec = stage::recording_point_of_screen(s.scene, s.t, s.ptr, s.frame_rect);
      edits::set_callout_spotlight(s.editor, id, "Spotlight size", sized_spot(drag->anchor, {rec.x, rec.y}));
    }
    if (drag && r.drag_stopped) {
      s.host.forget(cid);
      end_drag(s.editor, "Sized the spotlight", s.out);
    }
  }
}

// The bend handle halfway along a pointer that is on.
void bend_handle(Step& s, const Callout& sel, Rect card) {
  const SVec tip = stage::screen_point_of(s.scene, s.t, sel.point[0], sel.point[1], s.frame_rect);
  const SVec base{std::clamp(tip.x, card.min.x, card.max.x), std::clamp(tip.y, card.min.y, card.max.y)};
  if (dist(base, tip) < 24) return;
  const auto [hx, hy] = cards::bent_line_point(base.x, base.y, tip.x, tip.y, sel.bend, 0.5);
  const SVec bh{float(hx), float(hy)};
  const Id bid = ui_kit::make_id("callout-bend", ui_kit::make_id("callout", sel.id));
  const ui_kit::Response br = s.ui.interact(Rect::from_size({bh.x - 12, bh.y - 12}, {24, 24}), bid, Sense::Drag);
  const bool hot = br.hovered || br.dragged;
  if (br.hovered) s.host.request_cursor(br.dragged ? CursorShape::Grabbing : CursorShape::Grab);
  (void)ui_kit::hover_tooltip(s.ui, br, "Drag to curve the line");
  s.ui.circle(bh, hot ? 6.5f : 5.0f, s.p.surface, hot ? 2.0f : 1.5f, kAccent);
  if (br.dragged) {
    const double bend = dragged_bend(base, tip, s.ptr);
    if (std::abs(bend - sel.bend) > 0.0001) edits::set_callout_bend(s.editor, sel.id, "Curve callout pointer", bend);
  }
  if (br.drag_stopped) end_drag(s.editor, "Curved the pointer", s.out);
}

// The pointer of a callout not tied to a click: dragged out of the card, or
// its tip moved; then its bend.
void pointer_handles(Step& s, const Callout& sel, Rect card) {
  const std::uint64_t id = sel.id;
  const SVec handle = sel.tail ? stage::screen_point_of(s.scene, s.t, sel.point[0], sel.point[1], s.frame_rect)
                               : SVec{card.center().x, card.max.y + 18};
  const bool had_tail = sel.tail;
  const Id tid = ui_kit::make_id("callout-tail", ui_kit::make_id("callout", id));
  const ui_kit::Response r = s.ui.interact(Rect::from_size({handle.x - 14, handle.y - 14}, {28, 28}), tid, Sense::Drag);
  const bool tip_dragged = r.dragged || (r.held && r.drag_started);
  if (r.hovered) s.host.request_cursor(tip_dragged ? CursorShape::Grabbing : CursorShape::Grab);
  (void)ui_kit::hover_tooltip(s.ui, r, "Drag onto what it\u2019s about");
  const SVec at = tip_dragged ? s.ptr : handle;
  if (tip_dragged || !had_tail) s.ui.line(card.center(), at, 1.5f, kAccent.scaled(0.7f));
  s.ui.circle(at, r.hovered || tip_dragged ? 8.0f : 6.5f, kAccent, 2, s.p.surface);
  if (tip_dragged) {
    const SVec rec = stage::recording_point_of_screen(s.scene, s.t, s.ptr, s.frame_rect);
    edits::move_callout_point(s.editor, id, "Callout pointer",
                              {std::clamp(double(rec.x), 0.0, 1.0), std::clamp(double(rec.y), 0.0, 1.0)});
  }
  if (r.drag_stopped) end_drag(s.editor, "Pointed the callout", s.out);

  const Callout* now = find_callout(s.editor, id);
  if (now && now->tail && !tip_dragged) bend_handle(s, *now, card);
}

// The size handle of looks that mark no spot. True while it is dragged.
bool size_handle(Step& s, const Callout& sel, Rect card) {
  const std::uint64_t id = sel.id;
  const SVec hc{card.max.x + 3, card.max.y + 3};
  const Id sid = ui_kit::make_id("callout-size", ui_kit::make_id("callout", id));
  const ui_kit::Response r = s.ui.interact(Rect::from_size({hc.x - 11, hc.y - 11}, {22, 22}), sid, Sense::Drag);
  SizeDrag* drag = s.host.get<SizeDrag>(sid);
  if (r.hovered) s.host.request_cursor(CursorShape::ResizeDiagonalDown);
  (void)ui_kit::hover_tooltip(s.ui, r, "Drag to make it bigger or smaller");
  if (r.drag_started) {
    // Measured from where the press began: the drag starts a few points later.
    const SVec from = s.press ? *s.press : s.ptr;
    s.host.put(sid, SizeDrag{Callout::effective_size(sel), std::max(dist(card.center(), from), 8.0f), card.center()});
    drag = s.host.get<SizeDrag>(sid);
  }
  const bool hot = r.hovered || drag;
  const float half = hot ? 5.5f : 4.0f;
  s.ui.rect(Rect::from_size({hc.x - half, hc.y - half}, {2 * half, 2 * half}), 2, s.p.surface, hot ? 2.0f : 1.5f,
            kAccent);
  bool sizing = false;
  if (drag && (r.dragged || r.held)) {
    sizing = true;
    const double size = dragged_size(drag->size, drag->distance, dist(drag->centre, s.ptr));
    if (std::abs(size - Callout::effective_size(sel)) > 0.001) edits::set_callout_size(s.editor, id, "Callout size", size);
    s.ui.text({hc.x + 10, hc.y + 12}, size_label(size), ui_kit::FontChoice{ui_kit::FontFamily::SemiBold, 11}, s.p.text);
  }
  if (drag && r.drag_stopped) {
    s.host.forget(sid);
    end_drag(s.editor, "Sized the callout", s.out);
  }
  return sizing;
}

}  // namespace

void show(ui_kit::Ui& ui, EditorState& editor, const Scene& scene, Rect frame_rect, std::optional<SVec> press,
          bool secondary_pressed, std::vector<EditorEffect>& out) {
  type_on_video::end_left_typing(ui.host(), editor);
  const std::optional<std::uint64_t> typing =
      editor.stage_text_target && editor.stage_text_target->kind == SelectionKind::Callout
          ? std::optional(editor.stage_text_target->id)
          : std::nullopt;
  // The scene may lag the edits (the preview's worker takes it once its
  // draw is done): a callout just added, not in it yet, keeps its words
  // open, and the keys typed for them wait for its box.
  if (typing && !find_callout(editor, *typing)) editor.stage_text_target.reset();  // its callout is gone
  if (!scene.callouts || scene.callouts->callouts.empty()) return;
  ui_kit::Host& host = ui.host();
  const Id tool = ui.id("callout-drag");
  const Id card_drag_id = ui_kit::make_id("record", tool);
  pieces::start_callout_fonts();
  const double t = editor.playhead_ms / 1000.0;
  std::vector<overlays::CardRectEntry> boxes;
  {
    auto fonts = pieces::callout_fonts();
    if (!fonts) {
      host.request_repaint_after(0.1);
      return;
    }
    boxes = overlays::callouts::card_rects_at(scene, t, *fonts->second, compositor::overlay_input(scene, t), true);
  }
  Frame f;
  f.rect = frame_rect;
  f.W = std::max<std::uint32_t>(scene.style.width, 1);
  f.H = std::max<std::uint32_t>(scene.style.height, 1);
  f.scale = frame_rect.width() / f.W;
  // The card of the callout typed on, where it stands at the playhead or,
  // off screen there, at the nearest moment it shows.
  std::optional<std::pair<Rect, float>> typed_card;
  if (typing) {
    const auto& placed = scene.callouts->callouts;
    const auto it = std::find_if(placed.begin(), placed.end(),
                                 [&](const PlacedCallout& c) { return c.callout.id == *typing; });
    if (it != placed.end()) {
      double at = t;
      if (it->start + 0.001 <= it->end - 0.001) at = std::clamp(t, it->start + 0.001, it->end - 0.001);
      auto fonts = pieces::callout_fonts();
      const auto input = compositor::overlay_input(scene, at);
      const auto rects = at == t ? boxes : overlays::callouts::card_rects_at(scene, at, *fonts->second, input, true);
      for (const overlays::CardRectEntry& b : rects)
        if (b.id == *typing)
          typed_card = {Rect::from_size(f.to_screen(b.cx - b.w / 2, b.cy - b.h / 2),
                                        {float(b.w * f.scale), float(b.h * f.scale)}),
                        float(f.scale * overlays::callouts::card_scale(scene, input) * 24)};
    }
    if (!typed_card && it != placed.end()) editor.stage_text_target.reset();
  }
  Step s{ui, host, editor, scene, frame_rect, press, out, t, f, ui_kit::theme(ui), host.input().pointer};

  const auto selection = editor.selection_list();
  std::optional<std::uint64_t> single;
  if (selection.size() == 1 && selection[0].kind == SelectionKind::Callout && !editor.stage_text_target)
    single = selection[0].id;

  // The spot of the single selected callout goes before the cards so that
  // the cards take the pointer where the two overlap.
  const Callout* sel = single && on_screen(scene, *single, s.t) ? find_callout(editor, *single) : nullptr;
  const std::optional<Rect> spot_screen = spot_on_screen(s, sel);
  if (sel && spot_screen) move_spot(s, *sel, *spot_screen);

  const std::optional<Rect> selected_card = cards(s, boxes, tool, card_drag_id, single, secondary_pressed);
  if (typed_card)
    type_on_video::callout_box(ui, editor, *typing, typed_card->first, typed_card->second,
                               ui_kit::make_id(fmt::format("{}", *typing), tool));
  if (!sel) return;
  const std::uint64_t id = *single;

  sel = find_callout(editor, id);
  if (sel && spot_screen) spot_corners(s, *sel, *spot_screen);

  sel = find_callout(editor, id);
  if (!sel || !selected_card) return;
  const Rect card = *selected_card;
  if (!sel->click_ms) pointer_handles(s, *sel, card);

  sel = find_callout(editor, id);
  bool sizing = false;
  if (sel && !marks_spot(look_of(editor, *sel))) sizing = size_handle(s, *sel, card);

  sel = find_callout(editor, id);
  if (sel && !host.get<CardDrag>(card_drag_id) && !sizing) toolbar(ui, editor, *sel, card, frame_rect);
}

}  // namespace palvoro::callout_drag
