/*
 * Draws the caption controls of the sidebar and writes what the user picks into the tab's working
 * CaptionStyle, with tab.label naming the edit. One entry point draws the card with the switch,
 * look tiles, swatches and size; the other draws the detailed groups of rows. A look is not stored
 * as such: apply_look writes a set of fields and current_look recognises it again by comparing
 * whole styles, so the selected tile follows from the fields. The position pad uses one mapping
 * for both drawing and dragging, in which a place runs from 0 to 1 across the area the caption's
 * centre can reach.
 */
#include "editor/src/sidebar/captions_tab.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/widgets/reveal.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/section_header.h"
#include "ui-kit/src/widgets/setting_row.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::captions_tab {

using ui_kit::Rect;
using ui_kit::Ui;

namespace {

// The index is the look number: it must agree with the switch in apply_look and with the previews
// drawn in look_tiles, which are both keyed by the same 0 to 3.
constexpr CaptionLook kLooks[4] = {
    {"Clean", "Clean: white words, a phrase at a time"},
    {"Boxed", "Boxed: words on a dark box"},
    {"Word pop", "Word pop: word by word, the spoken word on an Vovozez box"},
    {"Big", "Big: large words, centred, one at a time"},
};

// One swatch. The three colours only paint the swatch; a click stores just the theme, and no theme
// means the style's own colours apply.
struct ColourChoice {
  std::optional<SlideTheme> theme;
  std::string_view name;
  std::uint32_t background, text, highlight;
};
// The count of seven is repeated in colour_swatches, in both its width sum and its loop, so a new
// entry needs those changed too.
const ColourChoice kColours[7] = {
    {std::nullopt, "Own colours", 0x2A2A2A, 0xFFFFFF, 0xFFD24A},
    {SlideTheme::Paper, "Paper", 0xF2EEE8, 0x1E1E1E, 0xFF8A5C},
    {SlideTheme::Stage, "Stage", 0x121212, 0xF7F5F2, 0xFF8A5C},
    {SlideTheme::Vovozez, "Vovozez", 0xFF8A5C, 0x1E1E1E, 0x1E1E1E},
    {SlideTheme::Minimal, "Minimal", 0xFFFFFF, 0x1E1E1E, 0x1E1E1E},
    {SlideTheme::Midnight, "Midnight", 0x0D1626, 0xF3F6FB, 0x8CC2FF},
    {SlideTheme::Bold, "Bold", 0x1E1E1E, 0xF7F5F2, 0xFF8A5C},
};

}  // namespace

// Writes only the fields that make up a look. Theme, position, margin, words per line, capitals
// and the switches stay as they were, so changing those never deselects a look.
void apply_look(CaptionStyle& c, std::size_t look) {
  // Font, text colour and pill colour are the same for all looks, so a style in Serif or with
  // tinted text matches none of them.
  c.font = CaptionFont::Sans;
  c.text_color = Color::rgba(1, 1, 1, 1);
  c.pill_color = Color::rgba(0, 0, 0, 1);
  const Color white = Color::rgba(1, 1, 1, 1);
  // Any index from 3 up gets the last look, since it is the default branch.
  switch (look) {
    case 0:
      // No pill here, so pill_opacity keeps its old value, and growth does too because phrases
      // come in whole. A later change to either still counts as this look.
      c.pill = false, c.reveal = CaptionReveal::LineByLine, c.entrance = CaptionEntrance::Fade;
      c.size = 40, c.max_width = 0.7f, c.highlight_color = white, c.highlight = CaptionHighlight::None;
      break;
    case 1:
      c.pill = true, c.pill_opacity = 0.6f, c.reveal = CaptionReveal::LineByLine, c.entrance = CaptionEntrance::Appear;
      c.size = 40, c.max_width = 0.7f, c.highlight_color = Color::bytes(255, 210, 74);
      c.highlight = CaptionHighlight::Color;
      break;
    case 2:
      c.pill = true, c.pill_opacity = 0.55f, c.reveal = CaptionReveal::WordByWord;
      // Growth is written only by the two word-by-word looks; for them a different growth means
      // the look no longer matches.
      c.growth = CaptionGrowth::LeftAnchored, c.entrance = CaptionEntrance::Appear;
      c.size = 44, c.max_width = 0.7f, c.highlight_color = Color::bytes(255, 138, 92);
      c.highlight = CaptionHighlight::Box;
      break;
    default:
      c.pill = false, c.reveal = CaptionReveal::WordByWord, c.growth = CaptionGrowth::Centered;
      c.entrance = CaptionEntrance::SlideIn, c.size = 68, c.max_width = 0.8f, c.highlight_color = white;
      c.highlight = CaptionHighlight::None;
      break;
  }
}

// Applies each look to a copy and asks whether that changed anything. Fields a look leaves alone
// are equal by construction, so only the ones it writes decide: the first look with size 41
// instead of 40 matches nothing, while the same look with another margin still matches.
std::optional<std::size_t> current_look(const CaptionStyle& captions) {
  for (std::size_t i = 0; i < 4; ++i) {
    CaptionStyle probe = captions;
    apply_look(probe, i);
    // Plain equality: a value that is not a number matches no look.
    if (probe == captions) return i;
  }
  // A customised style has no look, and then no tile is outlined.
  return std::nullopt;
}

namespace {

// Each tile is 62 high: the top 40 is the preview box and the name is centred 52 below the row's
// top.
void look_tiles(Ui& ui, inspector::StyleTab& tab) {
  const auto p = ui_kit::theme(ui);
  const auto tiles = inspector::four_tiles(ui, 62);
  const Rect row{tiles[0].min, tiles[3].max};
  // Read once before the loop, so a look clicked in this pass gets its outline the next time the
  // tiles are drawn.
  const auto current = current_look(tab.working.captions);
  for (std::size_t i = 0; i < 4; ++i) {
    const Rect box{tiles[i].min, {tiles[i].max.x, tiles[i].min.y + 40}};
    // The click area runs from the preview box down to the row's bottom, so the name below the box
    // is clickable too.
    const ui_kit::Response r =
        ui.interact({box.min, {box.max.x, row.max.y}}, ui.widget_id("caption-look", std::to_string(i)), ui_kit::Sense::Click);
    const ui_kit::Interaction it = ui_kit::interaction_for(ui, r);
    const ui_kit::Color hair = p.hairline;
    ui_kit::paint_rounded_rect(ui, box, 8, ui_kit::mix_color(p.sunken, p.surface, 0.6f * it.hover), &hair);
    const Rect preview = box.shrink(4);
    ui.fill_rect(preview, 4, ui_kit::Color::rgb(0x2A2A2A));
    const ui_kit::Color light = ui_kit::Color::rgb(0xF7F5F2);
    // The sample words are centred 27 down in the 40 high box, low in the picture as captions
    // usually sit; the last look uses the middle instead.
    const float cx = preview.center().x, line = box.min.y + 27;
    // Centres text on cx and on the given y, which is the middle of the text and not its top.
    const auto centred = [&](std::string_view text, ui_kit::FontChoice f, ui_kit::Color c, float y) {
      const auto s = ui.measure_text(text, f);
      ui.text({cx - s.x * 0.5f, y - s.y * 0.5f}, text, f, c);
    };
    const ui_kit::FontChoice small = ui_kit::font(2, 9.5f);
    switch (i) {
      case 0: centred("Say hello", small, light, line); break;
      case 1:
        ui.fill_rect({{cx - 23, line - 6.5f}, {cx + 23, line + 6.5f}}, 4, ui_kit::Color{0, 0, 0, 190});
        centred("Say hello", small, light, line);
        break;
      case 2:
        ui.fill_rect({{cx - 25, line - 7.5f}, {cx + 25, line + 7.5f}}, 4, ui_kit::Color{0, 0, 0, 170});
        centred("Say hello", small, light, line);
        break;
      default: centred("HELLO", ui_kit::font(3, 15), light, preview.center().y + 2); break;
    }
    // Comparing the optional with an index is false for every tile when no look matches.
    const bool on = current == i;
    if (on) ui.stroke_rect(box.expand(1.5f), 9, 2, p.text);
    centred(kLooks[i].name, ui_kit::font(2, 12), on ? p.text : ui_kit::mix_color(p.text_muted, p.text, it.hover),
            row.min.y + 52);
    ui.access({r.id, ui_kit::Role::RadioButton, std::string(kLooks[i].name), {}, on, on, !r.enabled, r.has_focus, box});
    ui_kit::hover_tooltip(ui, r, kLooks[i].description);
    if (r.clicked) {
      // Clicking the tile already selected leaves the style unchanged, because a match means
      // apply_look has nothing to alter; the label is still set.
      apply_look(tab.working.captions, i);
      tab.label = "Caption look";
    }
  }
}

void colour_swatches(Ui& ui, inspector::StyleTab& tab) {
  const auto p = ui_kit::theme(ui);
  const float W = ui_kit::available_width(ui);
  const Rect row = ui.allocate({W, 24});
  const Rect label{row.min, {row.min.x + 64, row.max.y}};
  const auto ls = ui.measure_text("Colours", ui_kit::font(0, 13));
  ui.text({label.min.x, label.center().y - ls.y * 0.5f}, "Colours", ui_kit::font(0, 13), p.text_secondary);
  ui_kit::hover_tooltip(ui, ui.interact(label, ui.widget_id("caption-colours", "label"), ui_kit::Sense::Hover),
                        "Caption colours from one of the themes slides and callouts use, or your own");
  // Seven swatches share what is left after the 64 label, the 5 gap behind it and six gaps of 5
  // between them. At a width of 267 that is (267 - 99) / 7 = 24, the height of the row, which is
  // also the upper limit; 16 is the lower one.
  const float s = std::clamp((W - 64 - 5 - 30) / 7, 16.0f, 24.0f);
  const auto& current = tab.working.captions.theme;
  for (std::size_t i = 0; i < 7; ++i) {
    const ColourChoice& c = kColours[i];
    const float x = label.max.x + 5 + float(i) * (s + 5);
    const Rect cell{{x, row.center().y - s * 0.5f}, {x + s, row.center().y + s * 0.5f}};
    const ui_kit::Response r = ui.interact(cell, ui.widget_id("caption-colours", std::to_string(i)), ui_kit::Sense::Click);
    const Rect sq = cell.shrink(2);
    ui.fill_rect(sq, 3, ui_kit::Color::rgb(c.background));
    // These two have near-white backgrounds and get a thin dark edge so the square stands out from
    // a light panel.
    if (c.theme == SlideTheme::Paper || c.theme == SlideTheme::Minimal) ui.stroke_rect(sq, 3, 0.5f, ui_kit::Color{0, 0, 0, 60});
    const float mid = sq.center().y;
    // Two strokes stand for lines of caption: the shorter one in the text colour, the longer one
    // in the highlight colour.
    ui.line({sq.min.x + 3.5f, mid - 2.5f}, {sq.min.x + 9.5f, mid - 2.5f}, 2, ui_kit::Color::rgb(c.text));
    ui.line({sq.min.x + 3.5f, mid + 2.5f}, {sq.min.x + 12.5f, mid + 2.5f}, 2, ui_kit::Color::rgb(c.highlight));
    // Both sides are optionals, and two empty ones compare equal, so the first swatch is selected
    // when no theme is set.
    const bool on = current == c.theme;
    if (on) ui.stroke_rect(cell.shrink(0.5f), 6, 1.5f, p.text);
    else if (r.hovered) ui.stroke_rect(cell.shrink(0.5f), 6, 1, p.surface_hover);
    ui.access({r.id, ui_kit::Role::RadioButton, std::string(c.name), {}, on, on, !r.enabled, r.has_focus, cell});
    ui_kit::hover_tooltip(ui, r, c.name);
    if (r.clicked && !on) {
      // Only the theme changes. The style's own text, highlight and fill colours stay stored and
      // are there again when the first swatch is picked.
      tab.working.captions.theme = c.theme;
      tab.label = "Caption colours";
    }
  }
}

}  // namespace

// Returns true only in the pass in which the More button was clicked; acting on it is left to the
// caller. With compact set, or captions off, the card is just its head.
bool looks(Ui& ui, inspector::StyleTab& tab, Editor&, bool compact) {
  const auto p = ui_kit::theme(ui);
  bool more = false;
  inspector::card(ui, [&](Ui& c) {
    const float W = ui_kit::available_width(c);
    const Rect head = c.allocate({W, 28});
    // The settings search's "Captions" leads to this card's head.
    ui_kit::reveal::paint_reveal(c, head.expand(2), "Captions");
    const auto ts = c.measure_text("Captions", ui_kit::font(2, 13));
    c.text({head.min.x, head.center().y - ts.y * 0.5f}, "Captions", ui_kit::font(2, 13), p.text);
    // Laid out from the right, so the toggle, drawn first, stands at the far edge and the button
    // to its left.
    Ui end = c.child(head, Ui::Flow::RightToLeft, Ui::Align::Center);
    end.set_spacing({8, 8});
    bool& on = tab.working.captions.enabled;
    ui_kit::Toggle t;
    // The toggle writes through this pointer, so the label below is chosen from the new state.
    t.on = &on;
    t.accessibility_label = "Captions";
    if (ui_kit::toggle(end, t).changed) tab.label = on ? "Show captions" : "Hide captions";
    if (ui_kit::button_ui(end, ui_kit::KitButton("More…").with_size(ui_kit::ButtonSize::Small)).clicked) more = true;
    // The button is drawn before this return and so stays usable while captions are off.
    if (!on || compact) return;
    look_tiles(c, tab);
    colour_swatches(c, tab);
    const SettingSpec size = inspector::real_row("Size", tab.working.captions.size, 20, 90, 40, "px");
    if (inspector::setting_row_with_hint(c, "Size", std::nullopt, [&](Ui& cell) {
          return cells::setting_control_cell(size, cell, ui_kit::available_width(cell));
        }))
      tab.label = "Caption size";
    inspector::note_text(c, "Drag captions on the video to move them.");
  });
  return more;
}

// Where the caption sits, as 0 to 1 from left to right and top to bottom. A free position wins
// over the named one; without it the caption is centred, at 0 for Top and at 1 for every other
// value.
PadPoint pad_point(const CaptionStyle& c) {
  if (c.position01) return {std::clamp(double((*c.position01)[0]), 0.0, 1.0), std::clamp(double((*c.position01)[1]), 0.0, 1.0)};
  return {0.5, c.position == CaptionPosition::Top ? 0.0 : 1.0};
}

// Pulls a place to the start, middle or end when it is near: 0.05 becomes 0, 0.45 becomes 0.5 and
// 0.95 becomes 1, while 0.3 stays.
double pad_snap(double t) {
  // Must come before the clamp, which would let a not-a-number through; infinities land in the
  // middle as well.
  if (!std::isfinite(t)) return 0.5;
  t = std::clamp(t, 0.0, 1.0);
  constexpr double kNear = 0.06 + 1e-9;  // a point written as 0.56 still counts as within
  if (t < 0.06) return 0;
  if (std::fabs(t - 0.5) <= kNear) return 0.5;
  if (std::fabs(t - 1) <= kNear) return 1;
  return t;
}

// The area the centre of the caption bar can move in, inset so that the bar stays within the
// margin. With width 0.7 and margin 0.07, half_width is 132 * 0.7 * 0.55 / 2 = 25.41 and the
// margin 5.32 is raised to 6. In a pad 132 by 76 the centre then runs from 31.41 to 100.59 across
// and from 10.5 to 65.5 down; 4.5 is half the bar's height.
PadArea pad_area(ui_kit::Rect r, const CaptionStyle& c) {
  const double width = std::isfinite(c.max_width) ? c.max_width : 0.7;
  const double margin = std::isfinite(c.margin) ? c.margin : 0.07;
  PadArea a;
  a.half_width = float(std::min(35.0, std::max(24.0, 132 * width * 0.55) / 2));
  const float o = float(std::max(6.0, 76 * std::min(margin, 0.45)));
  a.start = {r.min.x + o + a.half_width, r.min.y + o + 4.5f};
  a.end = {r.max.x - o - a.half_width, r.max.y - o - 4.5f};
  return a;
}

// Draws the pad and edits the style from the pointer; true when it wrote to it.
bool position_pad(Ui& ui, CaptionStyle& c) {
  const auto p = ui_kit::theme(ui);
  // pad_area and place_body repeat the numbers 132 and 76, so the pad's size must be changed in
  // all three places.
  const Rect r = ui.allocate({132, 76});
  const ui_kit::Response resp = ui.interact(r, ui.widget_id("caption-pad", ""), ui_kit::Sense::ClickAndDrag);
  ui_kit::hover_tooltip(ui, resp, "Drag to place the captions; double-click for bottom centre");
  ui.access({resp.id, ui_kit::Role::Slider, "Caption position", {}, false, false, !resp.enabled, resp.has_focus, r});
  ui.fill_rect(r, 6, p.sunken);
  ui.stroke_rect(r, 6, 1, p.surface_hover);
  const PadArea a = pad_area(r, c);
  const PadPoint now = pad_point(c);
  bool changed = false;
  // Tested before the plain press, since a double click also counts as one and would otherwise put
  // the caption under the pointer.
  if (resp.hovered && ui.host().input().double_click) {
    // The free position has to be cleared, or pad_point would keep preferring it to Bottom.
    c.position01.reset();
    c.position = CaptionPosition::Bottom;
    changed = true;
  } else if (resp.pressed || resp.dragged || resp.clicked) {
    const ui_kit::Vec2 at = ui.host().input().pointer;
    // A large margin can turn the area inside out: at 0.45 the height is 76 - 68.4 - 9 = -1.4. The
    // floor of 1 keeps the divisions below from hitting zero or flipping direction.
    const double w = std::max(1.0f, a.end.x - a.start.x), h = std::max(1.0f, a.end.y - a.start.y);
    // The caption's centre goes straight to the pointer. With the default width, x = 70 in the pad
    // gives (70 - 31.41) / 69.18 = 0.558, which snaps to 0.5.
    const PadPoint next{pad_snap((at.x - a.start.x) / w), pad_snap((at.y - a.start.y) / h)};
    // Pressing where a named position already puts the caption changes nothing, so the style keeps
    // the named position.
    if (next.u != now.u || next.v != now.v) {
      c.position01 = Pair32{float(next.u), float(next.v)};
      changed = true;
    }
  }
  // Read again after the edit so the bar is drawn at its new place in the same pass.
  const PadPoint shown = pad_point(c);
  for (double u : {0.0, 0.5, 1.0})
    for (double v : {0.0, 0.5, 1.0}) {
      // The nine dots mark the places pad_snap pulls to; the one under the bar is left out. Exact
      // comparison works because 0, 0.5 and 1 survive the trip through float.
      if (u == shown.u && v == shown.v) continue;
      ui.circle({float(a.start.x + (a.end.x - a.start.x) * u), float(a.start.y + (a.end.y - a.start.y) * v)}, 1.6f,
                p.text_disabled);
    }
  const ui_kit::Vec2 centre{float(a.start.x + (a.end.x - a.start.x) * shown.u),
                            float(a.start.y + (a.end.y - a.start.y) * shown.v)};
  const Rect bar{{centre.x - a.half_width, centre.y - 4.5f}, {centre.x + a.half_width, centre.y + 4.5f}};
  const bool lit = resp.hovered || resp.dragged;
  ui.fill_rect(bar, 3, lit ? ui_kit::Color{0xFF, 0x97, 0x6C, 255} : ui_kit::Color{0xFF, 0x8A, 0x5C, 255});
  ui.line({bar.min.x + 5, centre.y}, {bar.max.x - 5, centre.y}, 1.5f, ui_kit::Color{217, 217, 217, 217});
  return changed;
}

namespace {

// The colour row of a caption colour; true when it changed the colour.
SettingSpec colour_row(std::string label, std::optional<std::string> hint, std::array<float, 4>& rgba) {
  // The getter returns a reference into the caller's array, so the array must outlive the row.
  return {std::move(label), std::move(hint),
          SettingControl{SettingControl::Colour{[&rgba]() -> std::array<float, 4>& { return rgba; }, true}}};
}
std::array<float, 4> rgba_of(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// Returns the label of the edit, if there was one; a change in the rows replaces the label from
// the pad.
std::optional<std::string> place_body(Ui& ui, CaptionStyle& c) {
  std::optional<std::string> label;
  // Setting rows are one control high and centre it: the pad takes room
  // above and below its row.
  ui.allocate({1, (76 - ui_kit::kSettingRowHeight) / 2});
  inspector::setting_row_with_hint(ui, "Position", std::string_view("Drag the caption on the frame, or on the preview; double-click to reset"),
                                   [&](Ui& cell) {
                                     if (!position_pad(cell, c)) return false;
                                     label = "Caption position";
                                     return true;
                                   });
  ui.allocate({1, (76 - ui_kit::kSettingRowHeight) / 2});
  const SettingSpec rows[] = {
      inspector::real_row("Width", c.max_width, 0.3f, 0.95f, 0.7f, "%", 100),
      inspector::real_row("Margin", c.margin, 0, 0.2f, 0.07f, "%", 100, std::string("Room kept from the frame's edges")),
      inspector::switch_row("Clear of camera", std::string("Move the caption above (or below) the camera when it would cover it"),
                            c.avoid_camera)};
  if (auto moved = inspector::spec_rows(ui, rows)) label = moved;
  return label;
}

}  // namespace

void style_sections(Ui& ui, inspector::StyleTab& tab, Editor&) {
  // The Place group works on a copy, and comparing it afterwards decides whether there was an
  // edit. Double-clicking the pad when the caption is already at bottom centre therefore sets no
  // label, although position_pad returns true.
  CaptionStyle local = tab.working.captions;
  std::optional<std::string> placed;
  ui_kit::SectionHeader place;
  place.title = "Place";
  place.id = ui.id("captions-main");
  place.default_open = true;
  place.body = [&](Ui& inner) { placed = place_body(inner, local); };
  ui_kit::section_header(std::move(place), ui);
  if (!(local == tab.working.captions)) {
    tab.working.captions = local;
    tab.label = placed.value_or("Captions");
  }

  // From here on the rows edit the working style directly. The copy must already have been written
  // back, or it would undo their changes.
  CaptionStyle& c = tab.working.captions;
  const auto group = [&](std::string_view title, const std::function<std::optional<std::string>(Ui&)>& body) {
    if (auto label = inspector::inspector_section(ui, title, true, {}, body)) tab.label = label;
  };
  group("Words", [&](Ui& body) {
    // Words per caption for each option, in the order of the labels below: the sixth option, "6",
    // stands for six words, and 0 is Auto.
    static constexpr std::uint32_t kPerLine[6] = {0, 1, 2, 3, 4, 6};
    // Font and Highlight use the option's position as the enum value, so their labels must stay in
    // enum order. A stored value past the last option shows as the last one.
    const SettingSpec rows[] = {
        inspector::choice_row(
            "Font", std::nullopt, {"Sans", "Serif", "Mono"}, [&] { return std::min<std::size_t>(std::size_t(c.font), 2); },
            [&](std::size_t i) { c.font = i == 1 || i == 2 ? CaptionFont(i) : CaptionFont::Sans; }),
        inspector::choice_row(
            "Per line", std::string("Most words a caption shows at once. Auto: as many as fit on two lines"),
            {"Auto", "1", "2", "3", "4", "6"},
            [&] {
              // Starts at 1 so that 0 falls through to Auto, as does a count that is not in the
              // table, such as 5.
              for (std::size_t i = 1; i < 6; ++i)
                if (kPerLine[i] == c.max_words) return i;
              return std::size_t(0);
            },
            [&](std::size_t i) { c.max_words = i < 6 ? kPerLine[i] : 0; }),
        inspector::switch_row("Capitals", std::string("Every caption in capital letters"), c.uppercase),
        inspector::choice_row(
            "Highlight", std::string("How the word being spoken stands out: in colour, or on a small box"),
            {"Off", "Colour", "Box"}, [&] { return std::min<std::size_t>(std::size_t(c.highlight), 2); },
            [&](std::size_t i) { c.highlight = i == 0 || i == 2 ? CaptionHighlight(i) : CaptionHighlight::Color; })};
    return inspector::spec_rows(body, rows);
  });
  group("Animation", [&](Ui& body) {
    std::vector<SettingSpec> rows;
    rows.push_back(inspector::choice_row(
        "Reveal", std::string("Show a phrase whole, or each word as it is spoken"), {"Line by line", "Word by word"},
        [&] { return std::min<std::size_t>(std::size_t(c.reveal), 1); }, [&](std::size_t i) { c.reveal = i == 1 ? CaptionReveal::WordByWord : CaptionReveal::LineByLine; }));
    // Growth matters only when words arrive one by one. The rows are built before they are drawn,
    // so switching Reveal adds or removes this one in the next pass. With Fade the row shows Line
    // whatever growth holds, and the stored value shows again under another entrance.
    if (c.reveal == CaptionReveal::WordByWord)
      rows.push_back(inspector::choice_row(
          "Growth",
          std::string("Left: words appear in place and the background grows from the left. Line: the background covers the "
                      "whole line at once. Centre: the words so far stay centred. Fading words always use the whole line."),
          {"Left", "Line", "Centre"},
          [&] {
            // Fading words always take the whole line.
            return c.entrance == CaptionEntrance::Fade ? std::size_t(1) : std::min<std::size_t>(std::size_t(c.growth), 2);
          },
          [&](std::size_t i) { c.growth = i == 1 || i == 2 ? CaptionGrowth(i) : CaptionGrowth::LeftAnchored; }));
    rows.push_back(inspector::choice_row(
        "Entrance", std::string("How each phrase (or word, word by word) comes in"), {"Appear", "Fade", "Slide"},
        [&] { return std::min<std::size_t>(std::size_t(c.entrance), 2); }, [&](std::size_t i) { c.entrance = i == 1 || i == 2 ? CaptionEntrance(i) : CaptionEntrance::Appear; }));
    return inspector::spec_rows(body, rows);
  });
  group("Colours", [&](Ui& body) {
    std::vector<SettingSpec> rows;
    rows.push_back(inspector::switch_row("Background",
                                         std::string("A box behind the words; without one the words get a soft shadow"), c.pill));
    if (c.pill) rows.push_back(inspector::real_row("Opacity", c.pill_opacity, 0, 1, 0.6f, "%", 100));
    std::optional<std::string> changed = inspector::spec_rows(body, rows);
    // A theme supplies the colours, so the rows for own colours are shown only without one.
    if (c.theme) return changed;
    // The colour rows edit arrays of four floats, so the colours are copied out here and written
    // back together after an edit. A colour whose row is hidden goes back unchanged.
    std::array<float, 4> text = rgba_of(c.text_color), word = rgba_of(c.highlight_color), fill = rgba_of(c.pill_color);
    std::vector<SettingSpec> colours;
    colours.push_back(colour_row("Text", std::string("Pick Own colours on the captions card to set these"), text));
    if (c.highlight != CaptionHighlight::None) colours.push_back(colour_row("Highlight", std::string("The word being spoken"), word));
    if (c.pill) colours.push_back(colour_row("Fill", std::nullopt, fill));
    if (auto moved = inspector::spec_rows(body, colours)) {
      c.text_color = Color{text[0], text[1], text[2], text[3]};
      c.highlight_color = Color{word[0], word[1], word[2], word[3]};
      c.pill_color = Color{fill[0], fill[1], fill[2], fill[3]};
      // If both sets of rows changed, the colour's label wins.
      changed = moved;
    }
    return changed;
  });
  group("Include", [&](Ui& body) {
    // No look writes these two switches, so flipping them leaves the selected look tile as it is.
    const SettingSpec rows[] = {
        inspector::switch_row("Sound labels", std::string("Sounds the recogniser labelled, like [music] or (laughs), as captions"),
                              c.sound_labels),
        inspector::switch_row("Narration lines", std::string("Caption generated narration lines, word by word as they are spoken"),
                              c.narration)};
    return inspector::spec_rows(body, rows);
  });
}

}  // namespace palvoro::captions_tab
