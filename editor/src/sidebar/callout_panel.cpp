#include "editor/src/sidebar/callout_panel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/src/unicode.h"
#include "compositor/src/overlays/callout_sprites.h"
#include "compositor/src/overlays/visible_callouts.h"
#include "editor/src/cells/control_cells.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/session/toasts.h"
#include "editor/src/cells/blocks.h"
#include "editor/src/sidebar/callout_colors.h"
#include "editor/src/sidebar/callout_looks.h"
#include "editor/src/sidebar/callout_pickers.h"
#include "editor/src/sidebar/look_gallery.h"
#include "editor/src/sidebar/selection.h"
#include "editor/src/sidebar/zoom_tab.h"
#include "editor/src/state/edits/callout_edits.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/common/texts.h"
#include "editor/src/cells/card_header.h"

namespace palvoro::callout_panel {

using ui_kit::Rect;
using ui_kit::Ui;

LookTraits traits(CalloutLook look) {
  switch (look) {
    case CalloutLook::Label:
    case CalloutLook::Steps:
    case CalloutLook::Tooltip:
    case CalloutLook::Glass:
    case CalloutLook::Sticky: return {true, true, false, true};
    case CalloutLook::Bubble:
    case CalloutLook::Leader:
    case CalloutLook::Banner: return {true, true, false, false};
    case CalloutLook::Tag: return {true, false, false, false};
    case CalloutLook::Spotlight:
    case CalloutLook::Ring:
    case CalloutLook::Frame:
    case CalloutLook::Circle:
    case CalloutLook::Underline:
    case CalloutLook::Marker: return {false, false, true, false};
    case CalloutLook::Beacon:
    case CalloutLook::Arrow: return {};
  }
  return {};
}

CalloutLook effective_look(const Callout& c, const CardStyle& cards) { return c.look.value_or(cards.look); }

CalloutLine effective_line(const Callout& c, const CardStyle& cards) {
  const std::optional<CalloutLine> b = c.line ? c.line : cards.line;
  const bool pinned = c.pinned.has_value();
  if (b) return *b == CalloutLine::Nub && pinned ? CalloutLine::None : *b;
  switch (effective_look(c, cards)) {
    case CalloutLook::Sticky: return CalloutLine::Curved;
    case CalloutLook::Label:
    case CalloutLook::Steps:
    case CalloutLook::Tooltip: return !pinned && cards.pointer ? CalloutLine::Nub : CalloutLine::None;
    default: return CalloutLine::None;
  }
}

std::string_view line_name(CalloutLine line) {
  static constexpr std::string_view kNames[5] = {"None", "Nub", "Straight", "Curved", "Elbow"};
  return kNames[std::min<std::size_t>(std::size_t(line), 4)];
}

std::string subtitle(double start_ms, double end_ms, bool drafted, bool disabled) {
  return fmt::format("{} – {}{}{}", zoom_tab::clock_text(start_ms), zoom_tab::clock_text(end_ms),
                     drafted ? " · written for you" : "", disabled ? " · hidden" : "");
}

std::string_view mark_size_label(CalloutLook look) {
  if (look == CalloutLook::Spotlight) return "Spotlight size";
  if (look == CalloutLook::Ring) return "Ring size";
  return "Mark size";
}

Sections sections(const Callout& c, const CardStyle& cards) {
  const CalloutLook look = effective_look(c, cards);
  const LookTraits t = traits(look);
  const bool click = c.click_ms.has_value();
  Sections s;
  s.words = !(look == CalloutLook::Ring && click);
  s.optional_words = s.words && !t.words;
  s.detail = s.words && t.detail;
  s.mark = t.mark && (click || c.tail);
  if (look != CalloutLook::Banner) {
    s.points = t.points || click;
    s.line_control = s.points && t.points;
    const CalloutLine line = effective_line(c, cards);
    s.line_end = s.line_control &&
                 (line == CalloutLine::Straight || line == CalloutLine::Curved || line == CalloutLine::Elbow);
    s.side = s.points && click;
    s.drag_note = !click && !c.tail;
  }
  return s;
}

double shows_for_end(const EditorState& s, const Callout& c, double output_start_ms, double seconds) {
  const double out_end = output_start_ms + seconds * 1000;
  if (auto src = timeline::output_to_source_ms(s.live_slices(), out_end); src && *src > c.source_start_ms) return *src;
  return c.source_start_ms + seconds * 1000;
}

std::optional<std::string>& naming_state(ui_kit::Host& host, std::uint64_t callout_id) {
  return host.get_or(ui_kit::make_id(fmt::format("callout-style-name-{}", callout_id)), std::optional<std::string>{});
}

namespace {

constexpr ui_kit::Color kAccent{255, 138, 92, 255};

void seal(EditorState& s) {
  if (!s.journal.group_open()) s.seal();
}

void gap(Ui& ui, float h) { ui.allocate({1, std::max(0.0f, h - ui.spacing().y)}); }

// A heading with an optional muted word at its right.
void heading(Ui& ui, std::string_view text, std::string_view info = {}) { inspector::heading_with_info(ui, text, info); }

bool row(Ui& ui, std::string_view label, std::optional<std::string_view> hint, const std::function<bool(Ui&)>& control) {
  return inspector::setting_row_with_hint(ui, label, hint, [&](Ui& cell) {
    cell.set_spacing({8, cell.spacing().y});
    return control(cell);
  });
}

// A one-line text box across the panel; true when the text changed.
ui_kit::TextEditResponse text_box(Ui& ui, ui_kit::Id fid, std::string_view label, std::string_view hint,
                                  std::string& text, float width, std::size_t max_bytes = 2000) {
  const auto p = ui_kit::theme(ui);
  const Rect box = ui.allocate({width, 28});
  ui.fill_rect(box, 6, p.sunken);
  ui.stroke_rect(box, 6, 1, p.border);
  ui_kit::TextEditOptions o;
  o.font = ui_kit::FontChoice{ui_kit::FontFamily::Proportional, 13};
  o.color = p.text;
  o.label = std::string(label);
  o.hint = std::string(hint);
  o.max_bytes = max_bytes;
  return ui.text_edit({{box.min.x + 8, box.min.y + 6}, {box.max.x - 8, box.max.y - 6}}, fid, text, o);
}

bool toggle_row(Ui& ui, std::string_view label, std::optional<std::string_view> hint, bool& on) {
  return row(ui, label, hint, [&](Ui& cell) {
    ui_kit::Toggle t;
    t.on = &on;
    t.accessibility_label = std::string(label);
    return ui_kit::toggle(cell, t).changed;
  });
}

bool slider_row(Ui& ui, std::string_view label, std::optional<std::string_view> hint, double& value, double min,
                double max, double step, unsigned decimals, std::string unit) {
  const SettingSpec spec{std::string(label), std::nullopt,
                         SettingControl{SettingControl::Float64Slider{[&]() -> double& { return value; }, 1, min, max,
                                                                      min, std::move(unit), step, decimals}}};
  return row(ui, label, hint, [&](Ui& cell) { return cells::setting_control_cell(spec, cell, ui_kit::available_width(cell)); });
}

void footer(Ui& ui, Editor& e, const Callout& c) {
  EditorState& s = *e.project;
  const auto p = ui_kit::theme(ui);
  std::optional<std::string>& naming = naming_state(ui.host(), c.id);
  const CalloutStyle resolved = overlays::callouts::resolve_style(s.style.cards, c);
  if (naming) {
    gap(ui, 4);
    const float W = ui_kit::available_width(ui);
    Ui line = ui.child({ui.cursor(), {ui.cursor().x + W, ui.cursor().y + 28}}, Ui::Flow::LeftToRight);
    line.set_spacing({6, 6});
    const ui_kit::Id fid = line.id(fmt::format("callout-style-name-field-{}", c.id));
    if (ui.host().focused() == 0) ui.host().request_focus(fid);
    const auto r = text_box(line, fid, "Name this style", "Name this style", *naming, std::max(W - 120, 80.0f), 160);
    bool save = r.submitted, cancel = r.cancelled;
    if (ui_kit::button_ui(line, ui_kit::KitButton("Save").with_size(ui_kit::ButtonSize::Small)).clicked) save = true;
    if (ui_kit::button_ui(line, ui_kit::KitButton("Cancel").with_size(ui_kit::ButtonSize::Small)).clicked) cancel = true;
    ui.allocate({W, 28});
    if (save) {
      CalloutStyle style = resolved;
      style.name = *naming;
      if (auto saved = callout_looks::save_style(std::move(style))) {
        auto [title, detail] = callout_looks::save_message(*saved);
        e.toast(saved->error ? ToastLevel::Warning : ToastLevel::Success, std::move(title), std::move(detail),
                saved->error ? 8.0 : 4.5);
        naming.reset();
      } else {
        e.toast(ToastLevel::Warning, "Give the style a name");
      }
    } else if (cancel) {
      naming.reset();
    }
  }
  gap(ui, 2);
  const Rect hair = ui.allocate({ui_kit::available_width(ui), 1});
  ui.line({hair.min.x, hair.min.y + 0.5f}, {hair.max.x, hair.min.y + 0.5f}, 1, p.hairline);
  gap(ui, 2);
  const float W = ui_kit::available_width(ui);
  Ui buttons = ui.child({ui.cursor(), {ui.cursor().x + W, ui.cursor().y + 28}}, Ui::Flow::LeftToRight);
  buttons.set_spacing({4, 4});
  const auto small = [](std::string label, std::string tip) {
    ui_kit::KitButton b(std::move(label));
    b.size = ui_kit::ButtonSize::Small;
    b.kind = ui_kit::ButtonKind::Secondary;
    b.tooltip = std::move(tip);
    return b;
  };
  const bool use = ui_kit::button_ui(buttons, small("Use on every callout",
                                                    "This style on every callout in the video, and for new ones"))
                       .clicked;
  bool save = false;
  if (!naming)
    save = ui_kit::button_ui(buttons, small("Save as a style", "Keep it for every project (agents can use it by name too)"))
               .clicked;
  bool del = false;
  {
    Ui end = buttons.child({{buttons.max_rect().max.x - 70, buttons.cursor().y},
                            {buttons.max_rect().max.x, buttons.cursor().y + 28}},
                           Ui::Flow::LeftToRight, Ui::Align::End);
    ui_kit::KitButton b("Delete");
    b.size = ui_kit::ButtonSize::Small;
    b.kind = ui_kit::ButtonKind::Danger;
    del = ui_kit::button_ui(end, std::move(b)).clicked;
  }
  ui.allocate({W, 28});
  if (use) {
    edits::apply_callout_style_to_all(s, resolved);
    s.seal();
    e.push_effect(session::undo_notice("Used this style on every callout"));
  } else if (save) {
    naming = callout_looks::suggest_name();
  } else if (del) {
    std::vector<Callout> rest;
    for (const Callout& o : s.project.callouts)
      if (o.id != c.id) rest.push_back(o);
    edits::set_callouts(s, std::move(rest), "Delete callout");
    s.seal();
    e.push_effect(session::undo_notice("Deleted callout"));
  }
}

// What every section of one callout's panel reads.
struct PanelFacts {
  Editor& e;
  EditorState& s;
  std::uint64_t id;
  const Callout& c;
  const CardStyle& cards;
  CalloutLook look;
  Sections sec;
};

// What it says.
void words_section(Ui& ui, const PanelFacts& p) {
  EditorState& s = p.s;
  const Callout& c = p.c;
  const Sections& sec = p.sec;
  const std::uint64_t id = p.id;
  if (sec.words) {
    gap(ui, 4);
    heading(ui, "What it says", sec.optional_words ? "Optional" : "");
    const float W = ui_kit::available_width(ui);
    std::string text = c.text;
    // A note has room for two rows from the start; a callout on a click one.
    const ui_kit::TextEditResponse typed = inspector::words_box(
        ui, ui.id(fmt::format("callout-words-{}", id)), text, "What it says", "What should it say?", c.click_ms ? 1 : 2);
    // Return breaks a line while typing; a break (or space) left at the end
    // when the edit ends shows nothing, so it is not kept.
    if (typed.lost_focus) {
      const std::string_view kept = unicode::trim_end(text);
      if (kept.size() != text.size()) text = std::string(kept);
    }
    if (text != c.text) edits::set_callout_words(s, id, "Callout words", std::move(text));
    if (sec.detail) {
      std::string detail = c.detail;
      if (text_box(ui, ui.id(fmt::format("callout-detail-{}", id)), "Second line", "A quieter second line (optional)",
                   detail, W)
              .changed)
        edits::set_callout_detail(s, id, "Callout detail", std::move(detail));
    }
    inspector::note_text(ui, ui_kit::words::in_desktop_words("Stars colour a word: *Upgrade*. Shortcuts like Ctrl+K show as keys."));
  }
}

// Style: the built-in looks, then the saved ones.
void style_section(Ui& ui, const PanelFacts& p) {
  Editor& e = p.e;
  const CalloutLook look = p.look;
  EditorState& s = p.s;
  const Callout& c = p.c;
  const CardStyle& cards = p.cards;
  const std::uint64_t id = p.id;
  gap(ui, 6);
  heading(ui, "Style", pieces::callout_look_name(look));
  {
    const CalloutStyle resolved = overlays::callouts::resolve_style(cards, c);
    const callout_looks::LookPick pick = callout_looks::gallery(ui, fmt::format("callout-{}", id), cards, resolved,
                                                                Callout::is_numbered(c, cards.look), true);
    if (pick.remove) callout_looks::delete_saved_style(*pick.remove, e.effects);
    if (pick.picked && pick.picked->name.empty()) {
      edits::set_callout_style(s, id, "Callout style", pick.picked->look);
      seal(s);
    } else if (pick.picked) {
      edits::set_callout_look(s, id, *pick.picked, "Callout style");
      seal(s);
    }
  }
}

// Size and colour.
void size_and_colour(Ui& ui, const PanelFacts& p) {
  const CalloutLook look = p.look;
  EditorState& s = p.s;
  const Callout& c = p.c;
  const Sections& sec = p.sec;
  const std::uint64_t id = p.id;
  gap(ui, 6);
  heading(ui, "Size and colour");
  {
    std::optional<double> size;
    row(ui, "Size", std::string_view("Or drag its corner on the video"), [&](Ui& cell) {
      size = callout_looks::size_choice(cell, Callout::effective_size(c));
      return size.has_value();
    });
    if (size) {
      edits::set_callout_size(s, id, "Callout size", *size);
      seal(s);
    }
  }
  {
    std::optional<CalloutColor> picked;
    row(ui, "Colour", std::nullopt, [&](Ui& cell) {
      picked = callout_colors::pick(cell, fmt::format("callout-color-{}", id), c.color);
      return picked.has_value();
    });
    if (picked && !(*picked == c.color)) {
      edits::set_callout_colour(s, id, "Callout colour", *picked);
      seal(s);
    }
  }
  if (sec.mark) {
    double percent = std::isfinite(c.spot_scale) ? c.spot_scale * 100 : 100;
    if (slider_row(ui, mark_size_label(look), std::string_view("Or drag its corners on the video"), percent, 30, 400, 1, 0,
                   "%"))
      edits::set_callout_mark_size(s, id, "Mark size", percent);
  }
}

// Points with.
void points_with(Ui& ui, const PanelFacts& p) {
  EditorState& s = p.s;
  const Callout& c = p.c;
  const CardStyle& cards = p.cards;
  const Sections& sec = p.sec;
  const std::uint64_t id = p.id;
  if (sec.points) {
    gap(ui, 6);
    const CalloutLine line = effective_line(c, cards);
    heading(ui, "Points with", sec.line_control ? line_name(line) : "");
    if (sec.line_control) {
      std::uint8_t v = std::uint8_t(line);
      const std::uint8_t was = v;
      SegmentedControl ctl;
      for (std::uint8_t i = 0; i < 5; ++i) ctl = segmented::option_u8(std::move(ctl), i, line_name(CalloutLine(i)));
      ctl.fill = true;
      segmented::show(ui, ctl, v, "Points with");
      if (v != was) {
        edits::set_callout_line(s, id, "Callout line", CalloutLine(v));
        seal(s);
      }
      if (sec.line_end) {
        std::uint8_t end = std::uint8_t(c.line_end.value_or(cards.line_end));
        const std::uint8_t end_was = end;
        row(ui, "End", std::nullopt, [&](Ui& cell) {
          SegmentedControl ec;
          ec = segmented::option_u8(std::move(ec), std::uint8_t(LineEnd::Dot), "Dot");
          ec = segmented::option_u8(std::move(ec), std::uint8_t(LineEnd::Arrow), "Arrow");
          ec = segmented::option_u8(std::move(ec), std::uint8_t(LineEnd::Plain), "None");
          return segmented::show(cell, ec, end, "End").changed;
        });
        if (end != end_was) {
          edits::set_callout_line_end(s, id, "Callout line end", LineEnd(end));
          seal(s);
        }
      }
    }
    if (sec.side) {
      std::uint8_t side = std::uint8_t(c.placement);
      const std::uint8_t side_was = side;
      row(ui, "Side", std::nullopt, [&](Ui& cell) {
        SegmentedControl sc;
        sc = segmented::option_u8(std::move(sc), 0, "Auto");
        sc = segmented::icon_option(std::move(sc), 1, segmented::icon_glyph(0xE08E), "Above");
        sc = segmented::icon_option(std::move(sc), 2, segmented::icon_glyph(0xE03E), "Below");
        sc = segmented::icon_option(std::move(sc), 3, segmented::icon_glyph(0xE058), "Left");
        sc = segmented::icon_option(std::move(sc), 4, segmented::icon_glyph(0xE06C), "Right");
        return segmented::show(cell, sc, side, "Side").changed;
      });
      if (side != side_was) edits::set_callout_placement(s, id, "Callout side", Placement(side));
      if (c.pinned) {
        ui_kit::KitButton b("Back beside the click");
        b.icon = segmented::icon_glyph(0xE038);
        b.size = ui_kit::ButtonSize::Small;
        b.kind = ui_kit::ButtonKind::Secondary;
        if (ui_kit::button_ui(ui, std::move(b)).clicked) edits::edit_callout_position(s, id, "Callout position");
      }
    }
  }
}

// Number and timing.
void number_and_timing(Ui& ui, const PanelFacts& p, std::span<const Slice> slices, double out_start, double out_end) {
  EditorState& s = p.s;
  const Callout& c = p.c;
  const CardStyle& cards = p.cards;
  const std::uint64_t id = p.id;
  gap(ui, 6);
  heading(ui, "Number and timing");
  {
    const auto numbers = callouts::numbering(s.project.callouts, cards.look, slices);
    std::optional<std::uint32_t> n;
    for (auto [cid, number] : numbers)
      if (cid == id) n = number;
    const std::string hint =
        n ? fmt::format("Step {} of {} in this video", *n, numbers.size()) : std::string("Puts 1, 2, 3… on callouts, in order");
    bool numbered = Callout::is_numbered(c, cards.look);
    if (toggle_row(ui, "Number it", std::string_view(hint), numbered))
      edits::set_callout_number(s, id, "Number callout", numbered);
  }
  {
    static constexpr CalloutMotion kOrder[6] = {CalloutMotion::Pop,  CalloutMotion::Fade, CalloutMotion::Rise,
                                                CalloutMotion::Type, CalloutMotion::Draw, CalloutMotion::Cut};
    static constexpr std::string_view kNames[6] = {"Pop", "Fade", "Rise", "Type", "Draw", "Cut"};
    std::uint8_t m = std::uint8_t(callouts::effective_motion(cards, c));
    const std::uint8_t was = m;
    row(ui, "Comes in", std::nullopt, [&](Ui& cell) {
      SegmentedControl ctl;
      for (std::size_t i = 0; i < 6; ++i) ctl = segmented::option_u8(std::move(ctl), std::uint8_t(kOrder[i]), kNames[i]);
      return segmented::show(cell, ctl, m, "Comes in").changed;
    });
    if (m != was) {
      edits::set_callout_motion(s, id, "Callout motion", CalloutMotion(m));
      seal(s);
    }
  }
  {
    double seconds = std::max(out_end - out_start, 0.0) / 1000;
    if (!std::isfinite(seconds)) seconds = 0.6;
    if (slider_row(ui, "Shows for", std::nullopt, seconds, 0.6, 30, 0.05, 1, "s") && std::isfinite(seconds))
      edits::set_callout_end(s, id, "Callout length", shows_for_end(s, c, out_start, seconds));
  }
  {
    bool hold = c.hold;
    if (toggle_row(ui, "Stay until the next",
                   std::string_view("Stays on until the next callout comes in, so a walkthrough never goes bare"), hold))
      edits::set_callout_hold(s, id, "Callout hold", hold);
  }
}

}  // namespace

void show(Ui& ui, Editor& e, std::uint64_t id) {
  EditorState& s = *e.project;
  const auto it = std::find_if(s.project.callouts.begin(), s.project.callouts.end(), [&](const Callout& c) { return c.id == id; });
  if (it == s.project.callouts.end()) return;
  const Callout c = *it;
  const CardStyle& cards = s.style.cards;
  const CalloutLook look = effective_look(c, cards);
  const Sections sec = sections(c, cards);
  const bool click = c.click_ms.has_value();
  const auto slices = s.live_slices();
  const double out_start = timeline::source_to_output_ms_or_next(slices, c.source_start_ms);
  const double out_end = timeline::source_to_output_ms_or_next(slices, c.source_end_ms);

  // The header.
  if (auto asked = selection::switch_off_toggle(ui, click ? 0xE7C8 : 0xE34C, kAccent, "Callout",
                                                subtitle(out_start, out_end, c.drafted, c.disabled), !c.disabled))
    edits::set_callout_shown(s, id, *asked ? "Show callout" : "Hide callout", *asked);

  const PanelFacts facts{e, s, id, c, cards, look, sec};
  words_section(ui, facts);
  style_section(ui, facts);
  size_and_colour(ui, facts);
  points_with(ui, facts);
  if (sec.drag_note) inspector::note_text(ui, "Drag its dot on the video onto what it's about to point at it.");
  number_and_timing(ui, facts, slices, out_start, out_end);

  footer(ui, e, c);
}

}  // namespace palvoro::callout_panel
