/*
 * Builds the guide's text, buttons and rows in immediate mode: a call lays out text into a galley,
 * takes space from the Ui, draws there, and for much of the text adds an access node so a screen
 * reader gets the words. Nothing is kept between calls; clicks and changes come back as return
 * values or through reference parameters. The Ui passed in is the shared state, so the order of
 * calls decides where items land. Footer builders first set the item gap, then add buttons and
 * report their clicks in a FooterClicks.
 */
#include "app/src/ui/onboarding/text.h"

#include <algorithm>
#include <cmath>

#include "base/src/unicode.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::onboarding {

using ui_kit::AccessNode;
using ui_kit::button_ui;
using ui_kit::ButtonKind;
using ui_kit::ButtonSize;
using ui_kit::Color;
namespace feedback = ui_kit::feedback;
using ui_kit::font;
using ui_kit::FontChoice;
using ui_kit::Galley;
using ui_kit::GalleyRow;
using ui_kit::KitButton;
using ui_kit::mono_font;
using ui_kit::paint_text_centered;
using ui_kit::Palette;
using ui_kit::Rect;
using ui_kit::Response;
using ui_kit::Role;
using ui_kit::Sense;
using ui_kit::TextLayout;
using ui_kit::theme;
using ui_kit::Toggle;
using ui_kit::toggle;
using ui_kit::toggle_ui;
using ui_kit::Ui;
using ui_kit::Vec2;
namespace words = ui_kit::words;

// Each row's shift is measured from where the row stands now, so a second call with the same
// height moves nothing. With line_height 22 and rows 18 high, row 1 gets its top at 1 * 22 + (22 -
// 18) / 2 = 24. A row taller than the line starts above its slot. The negated test also turns away
// NaN, and a galley without rows keeps its size.
void set_line_height(Galley& g, float line_height) {
  if (g.rows.empty() || !(line_height > 0)) return;
  float width = g.size.x;
  for (std::size_t i = 0; i < g.rows.size(); ++i) {
    GalleyRow& row = g.rows[i];
    float top = float(i) * line_height + (line_height - row.rect.height()) * 0.5f;
    float dy = top - row.rect.min.y;
    row.rect.min.y += dy;
    row.rect.max.y += dy;
    // The second bound keeps a row whose glyph range runs past the end of the glyph list from
    // reading beyond it.
    for (std::size_t k = row.first; k < row.first + row.count && k < g.glyphs.size(); ++k) {
      g.glyphs[k].rect.min.y += dy;
      g.glyphs[k].rect.max.y += dy;
    }
  }
  // Callers allocate from this size, so it has to match the new row positions: three rows at 22
  // make 66, whatever the height was before.
  g.size = {width, float(g.rows.size()) * line_height};
}

namespace {

// Both branches move `b`, but only one of them runs.
Response kit_button(Ui& ui, KitButton b, bool enabled = true) {
  if (enabled) return button_ui(ui, std::move(b));
  // Drawn in a disabled copy of the area, then the same space is taken in
  // the area itself so that the next item follows it.
  Ui off = ui;
  off.set_enabled(false);
  Response out = button_ui(off, std::move(b));
  ui.allocate({out.rect.width(), out.rect.height()});
  // Both click flags are cleared so that a disabled button reports no click, whatever button_ui
  // returned.
  out.clicked = false;
  out.clicked_by_key = false;
  return out;
}

}  // namespace

Rect add_galley(Ui& ui, const Galley& g) {
  Rect r = ui.allocate(g.size);
  ui.galley(r.min, g);
  return r;
}

std::string kicker_text(std::string_view text) { return unicode::to_upper(text); }

// The vertical item gap is zero only for this one allocation, so exactly `points` are asked for.
// Restoring the old spacing afterwards matters because the Ui is the caller's and later items use
// it.
void space(Ui& ui, float points) {
  Vec2 keep = ui.spacing();
  ui.set_spacing({keep.x, 0});
  ui.allocate({0, points});
  ui.set_spacing(keep);
}

// Takes no layout space, so it can follow the drawing of the words it describes. The text is
// copied into the node, so a view of a temporary string is fine here.
Rect read_as(Ui& ui, Rect r, Role role, std::string_view text) {
  AccessNode n;
  n.role = role;
  n.label = std::string(text);
  n.rect = r;
  ui.access(std::move(n));
  return r;
}

Rect kicker(Ui& ui, std::string_view text, Role role) {
  TextLayout l;
  l.sections.push_back({kicker_text(text), 0, mono_font(10.5f, true), theme(ui).text_muted, 0.84f});
  // The node gets the text as the caller wrote it, not the upper-cased form that is drawn.
  return read_as(ui, add_galley(ui, ui.layout_text(l)), role, text);
}

Rect title(Ui& ui, std::string_view text, float size) {
  TextLayout l;
  l.sections.push_back({std::string(text), 0, font(4, size), theme(ui).text, -0.03f * size});
  Galley g = ui.layout_text(l);
  // Must run before add_galley, which allocates from the galley's size. The row distance follows
  // the text size: 30 gives rows 32.4 apart.
  set_line_height(g, 1.08f * size);
  return read_as(ui, add_galley(ui, g), Role::Heading, text);
}

// The wrap width is capped at 470: a max_width of 600 wraps at 470, while 300 stays 300.
Rect body(Ui& ui, std::string_view text, float max_width) {
  TextLayout l = TextLayout::single(std::string(text), font(0, 14.5f), theme(ui).text_secondary,
                                    std::min(max_width, 470.0f));
  Galley g = ui.layout_text(l);
  set_line_height(g, 22);
  return read_as(ui, add_galley(ui, g), Role::Label, text);
}

// The returned rect covers the text alone, not the 6 points added under it. Unlike title and body,
// no access node is added here.
Rect field_label(Ui& ui, std::string_view text) {
  Rect r = add_galley(ui, ui.layout_text(TextLayout::single(std::string(text), font(0, 12.5f), theme(ui).text_secondary)));
  space(ui, 6);
  return r;
}

bool primary_button(Ui& ui, std::string_view label, bool enabled) {
  KitButton b = KitButton(std::string(label))
                    .with_kind(ButtonKind::Primary)
                    .with_size(ButtonSize::Large)
                    .with_trailing_icon(glyphs::kArrow)
                    .with_min_width(150);
  return kit_button(ui, std::move(b), enabled).clicked;
}

bool back_button(Ui& ui) {
  return button_ui(ui, KitButton("Back").with_kind(ButtonKind::Ghost).with_size(ButtonSize::Large).with_icon(glyphs::kBack))
      .clicked;
}

bool secondary_button(Ui& ui, std::string_view label, bool quiet) {
  return button_ui(ui, KitButton(std::string(label))
                           .with_kind(quiet ? ButtonKind::Ghost : ButtonKind::Secondary)
                           .with_size(ButtonSize::Large))
      .clicked;
}

namespace {
// Sets the horizontal gap and keeps the vertical one. The change is not undone, so it also applies
// to whatever the caller adds to this Ui afterwards.
void footer_spacing(Ui& ui) { ui.set_spacing({10, ui.spacing().y}); }
}  // namespace

FooterClicks footer_get_started(Ui& ui) {
  footer_spacing(ui);
  FooterClicks f;
  f.next = primary_button(ui, "Get started", true);
  return f;
}

FooterClicks footer_set_up_permissions(Ui& ui) {
  footer_spacing(ui);
  FooterClicks f;
  f.next = primary_button(ui, "Set up permissions", true);
  return f;
}

// In permissions mode the one button is enabled and the last two flags are ignored. Otherwise
// Continue stays disabled until screen_ok_flag is set, and the skip button is there only while the
// screen flag is on but all_on_flag is not. With both on, Continue stands alone.
FooterClicks footer_permissions(Ui& ui, bool permissions_mode, bool needs_restart, bool screen_ok_flag,
                                bool all_on_flag) {
  footer_spacing(ui);
  FooterClicks f;
  if (permissions_mode) {
    f.next = primary_button(ui, needs_restart ? "Continue" : "Done", true);
    return f;
  }
  f.next = primary_button(ui, "Continue", screen_ok_flag);
  if (screen_ok_flag && !all_on_flag) f.skip = secondary_button(ui, "Skip the rest", true);
  return f;
}

FooterClicks footer_empty(Ui& ui) {
  footer_spacing(ui);
  return {};
}

FooterClicks footer_check(Ui& ui) {
  footer_spacing(ui);
  FooterClicks f;
  f.next = primary_button(ui, "Looks good", true);
  // Added after the primary button, so in the right-to-left footer it stands to its left.
  f.skip = secondary_button(ui, "Skip", true);
  return f;
}

FooterClicks footer_continue(Ui& ui) {
  footer_spacing(ui);
  FooterClicks f;
  f.next = primary_button(ui, "Continue", true);
  return f;
}

FooterClicks footer_ready(Ui& ui) {
  footer_spacing(ui);
  FooterClicks f;
  f.next = primary_button(ui, "Record my first video", true);
  f.tour = secondary_button(ui, "Watch the tour", false);
  return f;
}

FooterClicks footer_tour(Ui& ui, bool tour_mode) {
  footer_spacing(ui);
  FooterClicks f;
  if (tour_mode) {
    f.next = primary_button(ui, "Done", true);
    return f;
  }
  f.next = primary_button(ui, "Record my first video", true);
  f.done_watching = secondary_button(ui, "Done watching", false);
  return f;
}

bool setting_toggle_row(Ui& ui, std::string_view title_text, std::string_view hint, bool& value) {
  Palette p = theme(ui);
  bool changed = false;
  setting_line(ui, title_text, hint, p.text, p.text_muted, value, changed);
  return changed;
}

void spinner_in(Ui& ui, Rect rect, const feedback::BusySpinner& spinner) {
  Ui c = ui.child(rect);
  feedback::spinner_ui(c, spinner);
}

// Lead and rest are two sections of one galley, so they run on as one line. Nothing is put between
// them, either drawn or read: the caller supplies the space.
void feature_row(Ui& ui, Color tile, Color lead_color, Color rest_color, std::string_view glyph, std::string_view lead,
                 std::string_view rest) {
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    row.set_spacing({10, row.spacing().y});
    Rect t = row.allocate({30, 30});
    row.fill_rect(t, 8, tile);
    paint_text_centered(row, glyph, t.center().x, t.center().y, 16, lead_color);
    TextLayout l;
    l.sections.push_back({std::string(lead), 0, font(2, 13.5f), lead_color, 0});
    l.sections.push_back({std::string(rest), 0, font(0, 13.5f), rest_color, 0});
    Galley g = row.layout_text(l);
    // Read as the one line it shows.
    read_as(row, add_galley(row, g), Role::Label, std::string(lead) + std::string(rest));
  }, lead);
}

void privacy_link_row(Ui& ui, Color link_color, Color text_color, bool& clicked) {
  clicked = false;
  FontChoice f = font(0, 12);
  std::string lead(words::in_desktop_words(
      "What Palvoro records can be changed later in Palvoro’s Settings. The full privacy policy is at "));
  // The lead wraps; the link and the full stop follow it on its last row.
  float width = ui.max_rect().width();
  Galley g = ui.layout_text(TextLayout::single(lead, f, text_color, width));
  Galley link = ui.layout_text(TextLayout::single(std::string(kPrivacyAddress), f, link_color));
  Galley stop = ui.layout_text(TextLayout::single(".", f, text_color));
  float last_w = g.rows.empty() ? 0 : g.rows.back().rect.max.x;
  float extra_h = 0;
  // Link and full stop move together to a new row when they don't fit. With width 400, a last row
  // ending at 300, a link of 120 and a stop of 3, 423 exceeds 400, so the link starts at x 0 and
  // one more row height is allocated. If the last row ended at 250, the sum 373 would fit and
  // nothing is added.
  if (last_w + link.size.x + stop.size.x > width) {
    last_w = 0;
    extra_h = g.rows.empty() ? 0 : g.rows.back().rect.height();
  }
  Rect r = ui.allocate({width, g.size.y + extra_h});
  ui.galley(r.min, g);
  // The words before the link, read as they show; the link is a button.
  read_as(ui, Rect::from_size(r.min, g.size), Role::Label, lead);
  // Row rects are relative to the galley, hence the added r.min.y. extra_h is zero when the link
  // shares the last row and one row height when it has its own.
  float row_top = r.min.y + (g.rows.empty() ? 0 : g.rows.back().rect.min.y) + extra_h;
  Rect link_rect = Rect::from_size({r.min.x + last_w, row_top}, link.size);
  Response lr = ui.interact(link_rect, ui.widget_id("privacy-link", kPrivacyAddress), Sense::Click);
  if (lr.hovered) ui.host().request_cursor(ui_kit::CursorShape::Hand);
  ui.galley(link_rect.min, link);
  // The link is underlined, which no plain text of the line is.
  float base = link_rect.min.y + (link.rows.empty() ? link.size.y - 2 : link.rows[0].baseline + 1.5f);
  ui.line({link_rect.min.x, base}, {link_rect.max.x, base}, 1, link_color);
  ui.galley({link_rect.max.x, row_top}, stop);
  // Built by hand rather than through read_as because the node carries the id and focus state from
  // the interaction above.
  ui.access(AccessNode{lr.id, Role::Button, std::string(kPrivacyAddress), {}, false, false, false, lr.has_focus,
                       link_rect});
  clicked = lr.clicked;
}

void status_item(Ui& ui, const std::string& label, bool on, Color text_on, Color text_off, Color glyph_on,
                 Color glyph_off) {
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    row.set_spacing({9, row.spacing().y});
    Rect box = row.allocate({16, 20});
    paint_text_centered(row, on ? glyphs::kCheck : glyphs::kCross, box.center().x, box.center().y, 14,
                        on ? glyph_on : glyph_off, true);
    // A long line wraps inside the column rather than running on under
    // what stands beside it.
    const float wrap = std::max(1.0f, row.max_rect().width() - 16 - 9);
    add_galley(row, row.layout_text(TextLayout::single(label, font(on ? 2 : 0, 13), on ? text_on : text_off, wrap)));
  }, label);
}

void setting_line(Ui& ui, std::string_view title_text, std::string_view hint, Color title_color, Color hint_color,
                  bool& value, bool& changed) {
  changed = false;
  float width = ui.max_rect().width();
  // Leaves 48 at the right for the toggle; a line narrower than that gets a text width of 0, not a
  // negative one.
  float text_w = std::max(0.0f, width - 48);
  Galley t = ui.layout_text(TextLayout::single(std::string(title_text), font(0, 13), title_color, text_w));
  Galley h = ui.layout_text(TextLayout::single(std::string(hint), font(0, 11.5f), hint_color, text_w));
  Rect line = ui.allocate({width, std::max(34.0f, t.size.y + 1 + h.size.y)});
  ui.galley(line.min, t);
  ui.galley({line.min.x, line.min.y + t.size.y + 1}, h);
  // The child covers the whole line, and its right-to-left flow puts the toggle at the right end,
  // centred on the line's height.
  Ui right = ui.child(line, Ui::Flow::RightToLeft, Ui::Align::Center);
  // Sets the toggle's id apart by title, so lines in the same Ui should have different titles.
  right.push_id(title_text);
  Toggle toggle;
  toggle.accessibility_label = std::string(title_text);
  // The toggle works on the caller's bool through this pointer, so `value` needs no copying back.
  toggle.on = &value;
  changed = toggle_ui(right, toggle).changed;
}

}  // namespace palvoro::onboarding
