#include "editor/src/timeline/join_card.h"

#include <algorithm>
#include <cmath>

#include "editor/src/cells/value_slider.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/mixer.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::timeline::joins {
namespace {

constexpr float kCardWidth = 312;

struct Tile {
  const char* caption;
  const char* tip;
};

Tile tile_text(std::uint8_t t) {
  switch (t) {
    case 255: return {"Smooth", "A quick dissolve that hides the jump"};
    case 0: return {"Cut", "Straight to the next"};
    case 1: return {"Dissolve", "One picture dissolves into the next"};
    case 2: return {"Float", "The next rises in over the last"};
    case 3: return {"Push", "Both slide along together"};
    default: return {"Zoom", "Through the last picture into the next"};
  }
}


// A small picture of the move inside the band [top, bottom] of the tile.
void pictogram(ui_kit::Ui& ui, std::uint8_t t, Rect box, const ui_kit::Palette& pal) {
  const float top = box.min.y + 6, bottom = box.max.y - 6, h = bottom - top;
  const float cx = box.center().x;
  const Color a = pal.text_muted, b = pal.text;
  const float w = h * 0.8f;
  switch (t) {
    case 0:
    case 255:
      ui.fill_rect({{cx - w - 1, top}, {cx - 1, bottom}}, 2, a);
      ui.fill_rect({{cx + 1, top}, {cx + w + 1, bottom}}, 2, b);
      if (t == 255)
        for (float y = top; y < bottom; y += 7) ui.line({cx, y}, {cx, std::min(y + 3.5f, bottom)}, 1, pal.accent);
      break;
    case 1:
      ui.fill_rect({{cx - w, top}, {cx + w * 0.3f, bottom}}, 2, a);
      ui.fill_rect({{cx - w * 0.3f, top}, {cx + w, bottom}}, 2, ui_kit::mix_color(b, pal.sunken, 0.45f));
      break;
    case 2:
      ui.fill_rect({{cx - w, top}, {cx + w * 0.2f, bottom}}, 2, a);
      ui.fill_rect({{cx - w * 0.2f, top + h * 0.25f}, {cx + w, bottom}}, 2, b);
      ui.line({cx + w * 0.4f, top + h * 0.2f}, {cx + w * 0.4f, top - 1}, 1.2f, b);
      break;
    case 3:
      ui.fill_rect({{cx - w - 4, top}, {cx - 2, bottom}}, 2, a);
      ui.fill_rect({{cx, top}, {cx + w + 2, bottom}}, 2, b);
      ui.line({cx - w, box.center().y}, {cx + w, box.center().y}, 1.2f, pal.accent);
      break;
    default: {
      ui.fill_rect({{cx - w * 0.5f, top + h * 0.2f}, {cx + w * 0.5f, bottom - h * 0.2f}}, 2, b);
      const float fw = std::min(h * 1.5f, box.width() - 6) / 2, fh = h * 0.62f / 2 + h * 0.19f;
      ui.stroke_rect({{cx - fw, box.center().y - fh}, {cx + fw, box.center().y + fh}}, 2, 1.2f, a);
      break;
    }
  }
}

std::optional<JoinCardResult> length_row(ui_kit::Ui& ui, const JoinInfo& info, std::optional<double> length,
                                         std::uint8_t tile, const ui_kit::Palette& pal) {
  const Rect row = ui.allocate({kCardWidth, length ? 28.f : 42.f});
  ui_kit::paint_text(ui, "Speed", FontChoice{FontFamily::Medium, 12}, pal.text, row.min.x, row.min.y + 14, 0);
  if (!length) {
    // Without a slider the row is read as its words: the label, then why.
    const std::string why = tile == 255 ? "Always quick: a 0.16 s dissolve." : "Instant. Pick a move to set a speed.";
    ui_kit::paint_text(ui, why, FontChoice{FontFamily::Proportional, 12}, pal.text_muted, row.min.x + 50, row.min.y + 14, 0);
    ui.access({ui.id("join-speed-note"), ui_kit::Role::Label, "Speed: " + why, {}, false, false, false, false, row});
    return std::nullopt;
  }
  ui_kit::paint_text(ui, "Fast", FontChoice{FontFamily::Proportional, 11}, pal.text_muted, row.min.x + 50,
                     row.min.y + 14, 0);
  ui_kit::paint_text(ui, "Slow", FontChoice{FontFamily::Proportional, 11}, pal.text_muted, row.max.x, row.min.y + 14, 2);
  ui_kit::Ui sl = ui.child(Rect::from_size({row.min.x + 80, row.min.y + 4}, {kCardWidth - 80 - 34, 20}));
  cells::SliderSpec slider_look;
  slider_look.min = 0.2;
  slider_look.max = 2.0;
  slider_look.decimals = 2;
  slider_look.suffix = " s";
  slider_look.width = kCardWidth - 80 - 34;
  slider_look.show_box = false;
  slider_look.label = info.opening ? "Opening speed" : "Transition speed";
  double seconds = *length / 1000;
  const ui_kit::Response r = cells::value_slider(sl, slider_look, seconds);
  if (r.changed) {
    JoinCardResult out;
    out.kind = JoinCardResult::Kind::Length;
    out.ms = std::round(seconds * 1000);  // whole milliseconds
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<JoinCardResult> card_body(ui_kit::Ui& ui, const JoinInfo& info) {
  std::optional<JoinCardResult> out;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  ui.set_spacing({8, 8});
  const Rect title = ui.allocate({kCardWidth, 18});
  ui_kit::paint_text(ui, info.title, FontChoice{FontFamily::SemiBold, 13}, pal.text, title.min.x, title.center().y, 0);
  ui.access({ui.id("join-card-title"), ui_kit::Role::Heading, info.title, {}, false, false, false, false, title});

  const Rect pos = ui.allocate({kCardWidth, 24});
  {
    ui_kit::Ui clipped = ui.child(pos);
    clipped.set_clip(ui.clip().intersect({pos.min, {pos.max.x - 76, pos.max.y}}));
    ui_kit::paint_text(clipped, info.position, FontChoice{FontFamily::Proportional, 12}, pal.text_muted, pos.min.x,
                       pos.center().y, 0);
    clipped.access({ui.id("join-card-position"), ui_kit::Role::Label, info.position, {}, false, false, false, false,
                    {pos.min, {pos.max.x - 76, pos.max.y}}});
  }
  ui_kit::Ui play = ui.child(Rect::from_size({pos.max.x - 68, pos.min.y}, {68, 24}));
  if (ui_kit::button_ui(play, ui_kit::KitButton("Play")
                                  .with_icon(glyph(0xE3D0))
                                  .with_size(ui_kit::ButtonSize::Small)
                                  .with_tooltip("Watch this transition again"))
          .clicked)
    out = JoinCardResult{JoinCardResult::Kind::Replay};

  const std::vector<std::uint8_t> tiles = card_tiles(info);
  const std::uint8_t current = current_tile(info);
  const Rect strip = ui.allocate({kCardWidth, 60});
  const auto n = static_cast<float>(tiles.size());
  const float w = std::floor((kCardWidth - 6 * (n - 1)) / n);
  // The moves are one set of choices: one Tab stop on the chosen move, the
  // arrows walking and choosing, named by the card's title for a reader.
  ui_kit::Ui moves = ui;
  moves.set_focus_group(ui_kit::make_id("join-tiles", ui.id_seed()));
  const std::size_t group_at = ui.host().access_nodes().size();
  ui.access({ui.id("join-tile-group"), ui_kit::Role::Group, info.title, {}, false, false, false, false, strip});
  ui.access_labelled_by(group_at, ui.id("join-card-title"));
  struct TileRecord {
    ui_kit::Id id;
    bool focused;
    Rect rect;
  };
  std::vector<TileRecord> records;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const float x = strip.min.x + static_cast<float>(i) * (w + 6);
    const Rect cell = Rect::from_size({x, strip.min.y}, {w, 60});
    const ui_kit::Id id = ui_kit::make_id("join-tile" + std::to_string(i), ui.id_seed());
    const ui_kit::Response r = moves.interact(cell, id, ui_kit::Sense::Click);
    const float hover = ui_kit::animate_bool_eased(ui, id, r.hovered, 0.12f);
    const Rect box = Rect::from_size(cell.min, {w, 40});
    const Color border = pal.hairline;
    ui_kit::paint_rounded_rect(ui, box, 6, ui_kit::mix_color(pal.sunken, pal.surface_hover, hover), &border);
    pictogram(ui, tiles[i], box, pal);
    const bool is_current = tiles[i] == current;
    ui_kit::paint_text(ui, tile_text(tiles[i]).caption, FontChoice{FontFamily::Proportional, 11},
                       is_current ? pal.text : ui_kit::mix_color(pal.text_muted, pal.text, hover), box.center().x,
                       box.max.y + 10, 1);
    if (is_current) ui.stroke_rect({{box.min.x - 1.5f, box.min.y - 1.5f}, {box.max.x + 1.5f, box.max.y + 1.5f}}, 7, 2, pal.text);
    ui_kit::paint_focus_ring(ui, box.expand(2), 8, ui_kit::interaction_for(ui, r).focus, pal);
    (void)ui_kit::hover_tooltip(ui, r, tile_text(tiles[i]).tip);
    if (r.clicked) {
      JoinCardResult pick{JoinCardResult::Kind::Pick};
      pick.tile = tiles[i];
      out = pick;
    }
    records.push_back({id, r.has_focus, cell});
  }
  // Read with the move chosen this frame as the chosen one, so the arrow
  // that lands on a move is heard choosing it.
  const std::uint8_t chosen = out && out->kind == JoinCardResult::Kind::Pick ? out->tile : current;
  for (std::size_t i = 0; i < records.size(); ++i)
    moves.access({records[i].id, ui_kit::Role::RadioButton, tile_text(tiles[i]).caption, {}, tiles[i] == chosen,
                  tiles[i] == chosen, false, records[i].focused, records[i].rect},
                 tile_text(tiles[i]).tip);

  if (auto len = length_row(ui, info, card_length(info), current, pal)) out = len;
  if (info.at != JoinRef::At::Between) return out;

  const Rect rule = ui.allocate({kCardWidth, 1});
  ui.fill_rect(rule, 0, pal.hairline);
  const Rect scope = ui.allocate({kCardWidth, 16});
  ui_kit::paint_text(ui, scope_message(info), FontChoice{FontFamily::Proportional, 12}, pal.text_secondary,
                     scope.min.x, scope.center().y, 0);
  if (!card_has_actions(info)) return out;

  const Rect row = ui.allocate({kCardWidth, 26});
  const std::string many = class_noun(info.klass, true), one = class_noun(info.klass, false);
  const std::string apply = "Apply to all " + many;
  const float apply_w = ui_kit::layout_text(ui, apply, FontChoice{FontFamily::Medium, 12}).size.x + 24;
  ui_kit::Ui a = ui.child(Rect::from_size(row.min, {apply_w, 26}));
  const std::optional<Move> cur = info.kind == kNoMove ? std::nullopt : std::optional<Move>(static_cast<Move>(info.kind));
  if (ui_kit::button_ui(a, ui_kit::KitButton(apply)
                               .with_size(ui_kit::ButtonSize::Small)
                               .with_tooltip("Every " + one + " gets " + move_label(info.ms, cur) + ", " + many +
                                             " you add later too"))
          .clicked)
    out = JoinCardResult{JoinCardResult::Kind::ApplyToAll};
  if (info.overridden) {
    const std::optional<Move> def =
        info.default_kind == kNoMove ? std::nullopt : std::optional<Move>(static_cast<Move>(info.default_kind));
    ui_kit::Ui b = ui.child(Rect::from_size({row.min.x + apply_w + 6, row.min.y}, {64, 26}));
    if (ui_kit::button_ui(b, ui_kit::KitButton("Reset")
                                 .with_size(ui_kit::ButtonSize::Small)
                                 .with_tooltip("Back to " + move_label(info.default_ms, def) + ", like the other " + many))
            .clicked)
      out = JoinCardResult{JoinCardResult::Kind::Reset};
  }
  return out;
}

void draw_chips(TimelineView& v, ui_kit::Ui& ui, const EditorState& s, Rect body) {
  const double px = v.vp.px_per_ms;
  if (!(px > 0)) return;
  const float left = v.lanes_rect.min.x;
  const double from = v.vp.t_of(left - 14), to = v.vp.t_of(v.lanes_rect.max.x);
  const ui_kit::Palette pal = ui_kit::theme(ui);
  std::optional<float> last;
  for (const JoinChip& c : chips(s, from, to)) {
    const float x = v.vp.x_of(c.at_ms) + c.offset;
    if (last && x < *last + 20) continue;
    last = x;
    const Vec2 centre{x, body.center().y + 4};
    const Rect r = Rect::from_size({centre.x - 9, centre.y - 9}, {18, 18});
    std::uint64_t key = 0;
    if (c.join.at == JoinRef::At::Between) key = std::hash<double>{}(c.join.slice.source_start_ms) ^ (c.join.slice.slide ? c.join.slice.slide->id : 0);
    const ui_kit::Id id = ui_kit::make_id("join-chip" + std::to_string(static_cast<int>(c.join.at)) + ":" +
                                          std::to_string(key) + ":" + std::to_string(c.at_ms));
    const ui_kit::Response resp = ui.interact(r, id, ui_kit::Sense::Click);
    const ui_kit::Interaction look = ui_kit::interaction_for(ui, resp);
    const float h = look.hover;
    if (resp.hovered) ui.host().request_cursor(ui_kit::CursorShape::Hand);
    (void)ui_kit::hover_tooltip(ui, resp, c.tooltip);
    const bool open = v.join_card.open && v.join_card.join == c.join;
    // A Tab stop like any button, ringed, named by its hover text up to
    // the pointer's hint (Return opens it as a click does).
    ui.access({id, ui_kit::Role::Button, c.tooltip.substr(0, c.tooltip.find(" \u00B7 click")), {}, false, open, false,
               false, r});
    ui_kit::paint_focus_ring(ui, r, 9, look.focus, pal);
    const bool letter = !c.glyph.empty();
    const float radius = letter ? 9.f : 6.5f + h;
    ui.circle(centre, radius, open ? pal.accent : Color{0, 0, 0, static_cast<std::uint8_t>(185 + 35 * h)});
    const Color ink = open ? pal.on_accent
                           : Color{255, 255, 255,
                                   static_cast<std::uint8_t>(letter ? (c.overridden ? 255 : 200)
                                                                    : (c.overridden ? 210 : 90 + 80 * h))};
    if (letter) {
      ui_kit::paint_text(ui, c.glyph, FontChoice{FontFamily::SemiBold, 11}, ink, centre.x, centre.y, 1);
    } else if (c.smooth) {
      for (int i = 0; i < 4; ++i) {
        const float a0 = static_cast<float>(i) * 1.5708f + 0.3f, a1 = a0 + 0.9f;
        ui.line({centre.x + 3.5f * std::cos(a0), centre.y + 3.5f * std::sin(a0)},
                {centre.x + 3.5f * std::cos(a1), centre.y + 3.5f * std::sin(a1)}, 1.2f, ink);
      }
    } else {
      ui.line({centre.x, centre.y - 3.5f}, {centre.x, centre.y + 3.5f}, 1.2f, ink);
    }
    if (resp.clicked) {
      if (open) {
        v.join_card = {};
      } else {
        v.join_card = {};
        v.join_card.open = true;
        v.join_card.join = c.join;
        v.join_card.anchor = r;
      }
    }
  }
}

namespace {

void join_card_popover(TimelineView& v, ui_kit::Ui& ui, EditorState& s, std::vector<EditorEffect>& actions) {
  ui_kit::Host& host = ui.host();
  const ui_kit::Id id = ui_kit::make_id("join-card");
  JoinCard& card = v.join_card;
  const std::optional<JoinInfo> info = card.open && !s.slide_preview ? describe(s, card.join) : std::nullopt;
  if (!info) {
    card = {};
    host.close_popup(id);
    return;
  }
  const double now = host.time();
  if (card.replay_at) {
    if (now >= *card.replay_at && !host.any_button_held()) {
      card.replay_at.reset();
      if (info->at == JoinRef::At::Between)
        play_join(s, info->k, actions);
      else
        play_edge(s, info->opening, actions);
    } else {
      host.request_repaint_after(std::max(*card.replay_at - now, 0.02));
    }
  }
  host.open_popup(id);
  ui_kit::PopupStyle style = ui_kit::menu::menu_popup_style(kCardWidth + 24);
  style.place = ui_kit::PopupPlace::Above;
  style.gap = 8;
  style.padding = {12, 12};
  std::optional<JoinCardResult> result;
  const bool shown = ui.popup(id, card.anchor, style, [&](ui_kit::Ui& m) { result = card_body(m, *info); });
  bool keep = shown;
  if (result) keep = apply_card_result(card, s, *info, *result, actions, now) && keep;
  if (!keep) {
    card = {};
    host.close_popup(id);
  }
}

}  // namespace

void draw_popovers(TimelineView& v, ui_kit::Ui& ui, EditorState& s, std::vector<EditorEffect>& actions) {
  join_card_popover(v, ui, s, actions);
  draw_typing_menu(v, ui, s, actions);
  draw_restart_menu(v, ui, s, actions);
  mixer::show(v, ui, s, actions);
  draw_speed_menu(v, ui, s, actions);
}

}  // namespace palvoro::timeline::joins
