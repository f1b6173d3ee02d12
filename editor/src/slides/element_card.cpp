/*
 * Draws the editor's card for the selected things on a slide, and the list of what that slide
 * holds. Both copy the slide's elements, laid out for its canvas, and draw from that copy, so an
 * edit made partway through a draw reaches the controls on the next one. Changes go by element id
 * to the edits functions, and the seals around those calls mark where an undo step ends. The
 * selection in the editor state joins the two: clicks in the list set it, one selected id gives
 * the full card, and two or more give a shorter card for the group.
 */
#include "editor/src/slides/element_card.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "editor/src/cells/control_cells.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/cells/blocks.h"
#include "editor/src/slides/slide_card.h"
#include "editor/src/slides/add_bar.h"
#include "editor/src/slides/element_names.h"
#include "editor/src/slides/element_toolbar.h"
#include "editor/src/slides/icon_picker.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_issues.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/color_button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/setting_row.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "editor/src/cells/card_header.h"

namespace palvoro::element_card {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

constexpr Color kElementAccent{255, 138, 92, 255};
constexpr char32_t kSelectionGlyph = 0xE69A, kWarningGlyph = 0xE4E0, kEyeGlyph = 0xE220, kEyeSlashGlyph = 0xE224,
                   kLockGlyph = 0xE2FA, kPlusGlyph = 0xE3D4, kCaretDown = 0xE136, kImageGlyph = 0xE2CA,
                   kUndoGlyph = 0xE038, kArrowsAcross = 0xEB06, kArrowsDown = 0xEB04, kToFront = 0xE066,
                   kToBack = 0xE05C, kTextT = 0xE48A, kTextB = 0xE5BE, kAlignLeft = 0xE484, kAlignCentre = 0xE480,
                   kMinus = 0xE32A, kArrowRight = 0xE06C;
// The three edge tables run in parallel: edge_buttons answers an index into this one, and its
// callers use the same index in kEdgeArrangements. The first three entries are the horizontal
// edges and the last three the vertical ones, which is why the gap falls before index 3.
constexpr std::array<char32_t, 6> kEdgeGlyphs = {0xEAEE, 0xEB0E, 0xEB12, 0xEB14, 0xEB10, 0xEB0C};
constexpr std::array<std::string_view, 6> kEdgeNames = {"Left", "Centre", "Right", "Top", "Middle", "Bottom"};
// Command words for arrange_slide_elements, kept apart from the shown names because the two
// differ: the button reads "Centre" while the command is "center".
constexpr std::array<std::string_view, 6> kEdgeArrangements = {"left", "center", "right", "top", "middle", "bottom"};

// A preset that sets size and weight together. A size of 3.5 is what the Size slider shows as
// 100%.
struct TextStyle {
  std::string_view name;
  double size;
  bool bold;
};
// The order is part of the contract: the segmented rows in text_sections and note_sections list
// Headline, Text, Small and Label in this order and use the chosen index here directly. A preset
// added or moved here has to be added or moved in both rows.
constexpr std::array<TextStyle, 4> kTextStyles = {
    {{"Headline", 7.0, true}, {"Text", 3.5, false}, {"Small", 2.4, false}, {"Label", 1.8, true}}};
// Corner radii for Square, Soft and Round, in the order of the "Corners" row in picture_sections,
// which indexes this array with the chosen segment.
constexpr std::array<double, 3> kCorners = {0.0, 1.2, 4.0};

std::string glyph(char32_t c) { return segmented::icon_glyph(c); }

// The pointer goes into the caller's span, so it lasts as long as the storage behind that span.
// Null means that no element has the id.
const SlideElement* find(std::span<const SlideElement> all, std::uint64_t id) {
  for (const SlideElement& x : all)
    if (x.id == id) return &x;
  return nullptr;
}

// The slide's elements laid out for its canvas, as the card shows them.
std::vector<SlideElement> rebased(const EditorState& s, const SlideItem& slide) {
  // The pixel size is looked up once and applied to copies; the elements held by the slide stay as
  // they are. Their order is kept, which matters because the list and drop_on read it as back to
  // front.
  const auto [w, h] = edits::picture_pixel_size(s, slide.id);
  std::vector<SlideElement> out;
  out.reserve(slide.elements.size());
  for (const SlideElement& x : slide.elements) out.push_back(SlideElement::set_basis(x, w, h));
  return out;
}

// Walks the selection, not the slide, so the ids come out in the order they were selected. Ids
// that are not on this slide are dropped, as are repeats: a selection of 4, 9, 4 on a slide that
// holds only 4 gives just 4. Callers can therefore count on finding each id in `all`.
std::vector<std::uint64_t> selected_of(const EditorState& s, std::span<const SlideElement> all) {
  std::vector<std::uint64_t> ids;
  for (std::uint64_t id : s.selected_elements)
    if (find(all, id) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  return ids;
}

// Does nothing when the id is not selected, so callers need not check first.
void deselect(EditorState& s, std::uint64_t id) {
  std::erase(s.selected_elements, id);
}

// One click, one undo step.
void commit_click(EditorState& s, std::uint64_t slide, std::uint64_t id, const std::string& label,
                  const std::function<void(SlideElement&)>& change) {
  // The first seal closes whatever a slider drag or typing left open, so the click does not join
  // that step. The second keeps the next change from joining this one.
  edits::seal_unless_grouped(s);
  edits::edit_slide_element(s, slide, id, label, [&](SlideElement& x) { change(x); });
  edits::seal_unless_grouped(s);
}

// A change made while typing or dragging; sealed once the interaction ends.
void commit_running(EditorState& s, std::uint64_t slide, std::uint64_t id, const std::string& label,
                    const std::function<void(SlideElement&)>& change) {
  // No seal here, so that a run of small changes can stay in one step. The caller has to seal when
  // the interaction is over: on lost focus for text fields, or once no mouse button is held for
  // sliders.
  edits::edit_slide_element(s, slide, id, label, [&](SlideElement& x) { change(x); });
}

// A row of equal choices numbered from 0 in the order given. On a change `value` holds the new
// index, so callers may index a table with it inside their "changed" branch. They pass 255 to show
// no segment as chosen, which works because the rows here have far fewer options. An icon of 0
// means that the option shows its name as text.
bool segments(Ui& ui, std::string_view label, std::optional<std::string_view> hint,
              std::initializer_list<std::pair<std::string_view, char32_t>> options, std::uint8_t& value) {
  const auto draw = [&](Ui& cell) {
    SegmentedControl control;
    std::uint8_t i = 0;
    for (const auto& [name, icon] : options)
      control = icon ? segmented::option_with_icon(std::move(control), i++, glyph(icon), name)
                     : segmented::option_u8(std::move(control), i++, name);
    control.fill = true;
    return segmented::show(cell, control, value, label).changed;
  };
  // Without a label the control takes the full width instead of sitting in a setting row. It is
  // drawn in a child area, so the parent then has to allocate the height that was used, at least
  // 24, for the next row to start below it.
  if (label.empty()) {
    Ui row = ui.child({ui.cursor(), {ui.max_rect().max.x, ui.cursor().y + 28}}, Ui::Flow::LeftToRight);
    const bool changed = draw(row);
    ui.allocate({ui_kit::available_width(ui), std::max(24.0f, row.used().height())});
    return changed;
  }
  return inspector::setting_row_with_hint(ui, label, hint, draw);
}

// Flips the caller's `on` in place and answers whether it changed. It commits nothing itself, so
// callers pass a local copy and write that copy to the element.
bool toggle_row(Ui& ui, std::string_view label, std::optional<std::string_view> hint, bool& on) {
  return inspector::setting_row_with_hint(ui, label, hint, [&](Ui& cell) {
    ui_kit::Toggle t;
    t.on = &on;
    t.accessibility_label = std::string(label);
    return ui_kit::toggle(cell, t).changed;
  });
}

template <class T>
bool dropdown(Ui& ui, std::string_view label, std::optional<std::string_view> hint, std::string_view id, T& value,
              std::initializer_list<std::pair<T, std::string_view>> options) {
  // A value that is not among the options shows "Select…" instead of a wrong name. This happens
  // when the options depend on the element's kind, as with the animations in comes_in_section. The
  // value is left alone until the user picks something.
  return inspector::setting_row_with_hint(ui, label, hint, [&](Ui& cell) {
    auto sel = ui_kit::menu::select(value);
    bool known = false;
    for (const auto& [v, name] : options) {
      sel = ui_kit::menu::select_option(std::move(sel), v, std::string(name));
      known |= v == value;
    }
    if (!known) sel = ui_kit::menu::select_placeholder(std::move(sel), "Select…");
    cell.push_id(id);
    return ui_kit::menu::select_button_labelled(std::move(sel), std::string(label), cell).changed;
  });
}

// Six icon buttons, a gap after the third; answers the one clicked.
std::optional<std::size_t> edge_buttons(Ui& ui, std::string_view suffix) {
  // Stays empty in a draw without a click. The suffix only changes the buttons' names, so that
  // "Left" becomes "Left of the slide" when a single element is lined up with the slide rather
  // than with other elements.
  std::optional<std::size_t> clicked;
  Ui b = ui.child({ui.cursor(), {ui.max_rect().max.x, ui.cursor().y + 28}}, Ui::Flow::LeftToRight);
  b.set_spacing({2, 2});
  for (std::size_t i = 0; i < kEdgeGlyphs.size(); ++i) {
    if (i == 3) b.allocate({8, 1});
    if (ui_kit::button_ui(b, ui_kit::KitButton::icon_button(glyph(kEdgeGlyphs[i]),
                                                            std::string(kEdgeNames[i]) + std::string(suffix)))
            .clicked)
      clicked = i;
  }
  ui.allocate({ui_kit::available_width(ui), std::max(24.0f, b.used().height())});
  return clicked;
}

void heading(Ui& ui, std::string_view title, std::optional<std::string_view> info = std::nullopt) {
  ui.allocate({1, 4});
  tabs::section_heading_with_info(ui, title, info);
}

// The text wraps, so its height is not known beforehand. It is laid out in a child area up to 400
// high, and then the row takes the height really used plus 2, but at least 18 so that the warning
// glyph fits.
void issue_row(Ui& ui, std::string_view text) {
  const auto p = ui_kit::theme(ui);
  const Vec2 top = ui.cursor();
  ui.glyph({top.x + 7, top.y + 9}, glyph(kWarningGlyph), ui_kit::icon_font(13), 0, p.warning);
  Ui body = ui.child({{top.x + 19, top.y + 2}, {ui.max_rect().max.x, top.y + 400}}, Ui::Flow::TopDown);
  ui_kit::wrapped_text(body, std::string(text), ui_kit::font(0, 12), p.text);
  ui.allocate({ui_kit::available_width(ui), std::max(18.0f, body.used().height() + 2)});
}

}  // namespace

// The phrase is written to follow "comes in", as header_subtitle uses it. A delay has one decimal,
// and a trailing ".0" is cut: 2.5 gives "after 2.5 s" and 3.0 gives "after 3 s". A delay that is
// not finite reads as 0.
std::string comes_in_phrase(const ComesIn& c) {
  switch (c.when) {
    case ElementWhen::WithSlide: return "with the slide";
    case ElementWhen::AfterWords: return "after the words";
    case ElementWhen::AfterDelay: {
      std::string d = fmt::format("{:.1f}", std::isfinite(c.delay) ? c.delay : 0.0);
      if (d.ends_with(".0")) d.resize(d.size() - 2);
      return "after " + d + " s";
    }
    case ElementWhen::WhenISayIt: return "when you say it";
    case ElementWhen::NextPress: return "on your press";
  }
  return "with the slide";
}

// Leaves out the kind when the label already says it. With kind "Shape", the labels "Shape" and
// "Shape 2" count as plain and give "Comes in with the slide", while a label such as "Shape B"
// gives "Shape · comes in with the slide". The length test makes sure that something follows the
// space, since all_of on an empty rest would be true.
std::string header_subtitle(const SlideElement& e, std::string_view label) {
  const std::string_view kind = slide_elements::kind_label(e);
  bool plain = label == kind;
  if (!plain && label.size() > kind.size() + 1 && label.starts_with(kind) && label[kind.size()] == ' ') {
    const std::string_view rest = label.substr(kind.size() + 1);
    plain = std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  std::string out = plain ? "Comes in " + comes_in_phrase(e.comes_in)
                          : std::string(kind) + " · comes in " + comes_in_phrase(e.comes_in);
  return e.locked ? "Locked · " + out : out;
}

std::optional<std::uint8_t> text_style_of(double size, bool bold) {
  for (std::size_t i = 0; i < kTextStyles.size(); ++i)
    if (std::abs(kTextStyles[i].size - size) <= 0.01 && kTextStyles[i].bold == bold) return std::uint8_t(i);
  return std::nullopt;
}

// Asks the state directly and lays out no elements, so it costs less than working out the card's
// contents.
bool shows_for(const EditorState& s, std::uint64_t slide_id) { return edits::has_selected_element(s, slide_id); }

// Theme choices are looked up in the palette at each call, so they follow a change of theme, while
// a custom colour comes back as stored, cut to its lower 24 bits. The return after the switch
// covers a stored value outside the enum.
std::uint32_t choice_colour(ElementColor kind, std::uint32_t custom, const SlidePalette& palette) {
  switch (kind) {
    case ElementColor::Text: return palette.ink;
    case ElementColor::Quiet: return palette.muted;
    case ElementColor::Accent: return palette.accent;
    case ElementColor::Surface: return palette.line;
    case ElementColor::Custom: return custom & 0xFFFFFF;
  }
  return palette.ink;
}

// Reports a pick and changes nothing itself. An empty result means that nothing was picked in this
// draw, and picking the current colour again is still reported, so the caller has to compare.
std::optional<ColourPick> color_picker(Ui& ui, std::span<const ColourChoice> choices, ElementColor current,
                                       std::uint32_t custom, const SlidePalette& palette) {
  const auto p = ui_kit::theme(ui);
  std::optional<ColourPick> out;
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    row.set_spacing({7, 7});
    for (const ColourChoice& choice : choices) {
      const Rect cell = row.allocate({22, 22});
      const ui_kit::Response r =
          row.interact(cell, row.widget_id("element-colour", choice.label), ui_kit::Sense::Click);
      const Vec2 c = cell.center();
      row.circle(c, 10, ui_kit::Color::rgb(choice_colour(choice.kind, custom, palette)), 1.5f,
                 r.hovered ? p.text_secondary : p.border);
      // The ring has radius 13 around a chip of radius 10, so the mark sits outside the colour and
      // stays visible whatever that colour is.
      if (choice.kind == current) row.circle(c, 13, {}, 2, p.accent);
      row.access({r.id, ui_kit::Role::RadioButton, std::string(choice.label), {}, choice.kind == current,
                  choice.kind == current, !r.enabled, r.has_focus, cell});
      ui_kit::hover_tooltip(row, r, choice.label);
      // The custom colour travels along unchanged with a theme choice, so an element that goes to
      // a theme colour and back to its own still has it.
      if (r.clicked) out = ColourPick{choice.kind, custom};
    }
    // A colour of one's own: it stays when the theme changes.
    ui_kit::Color own = ui_kit::Color::rgb(custom);
    row.push_id("custom");
    // The button edits `own` through a pointer, so `own` has to stay alive until the result is
    // read below. It is a local copy, and the element changes only if the caller acts on the pick.
    ui_kit::ColorButton button;
    button.color = &own;
    button.size = 22;
    button.label = "Any colour";
    // Ink, paper, apricot and the quiet grey.
    for (std::uint32_t rgb : {0x1E1E1Eu, 0xF7F5F2u, 0xFF8A5Cu, 0x6A655Fu}) button.swatches.push_back(Color::rgb(rgb));
    const ui_kit::Response r = ui_kit::color_button(std::move(button), row);
    ui_kit::hover_tooltip(row, r, "Any colour (it stays when the theme changes)");
    if (current == ElementColor::Custom) {
      row.stroke_rect(r.rect.expand(2.5f), 8, 2, p.accent);
    } else {
      // A prompt to choose a colour of one's own, over the chip.
      row.fill_rect(r.rect, 6, r.hovered ? p.surface_hover : p.surface);
      row.glyph(r.rect.center(), segmented::icon_glyph(0xE568), ui_kit::icon_font(13), 0, p.text_secondary);
    }
    // Packs the three channels as 0xRRGGBB, the form choice_colour reads: 255, 138, 92 becomes
    // 0xFF8A5C. Alpha is dropped.
    if (r.changed) out = ColourPick{ElementColor::Custom, std::uint32_t(own.r) << 16 | std::uint32_t(own.g) << 8 | own.b};
  }, "element-colours");
  return out;
}

namespace {

// What the sections of the single card share. `el` and `all` belong to the copy made in show() and
// stay fixed for the whole draw, while `s` is the live state that edits change. All of it is held
// by reference or span, so a Single must not be kept past the draw.
struct Single {
  Ui& ui;
  Editor& e;
  EditorState& s;
  std::uint64_t slide;
  const SlideElement& el;
  std::span<const SlideElement> all;

  // For choices made in one go. Sliders and text fields use commit_running instead, as each step
  // of theirs would otherwise become its own undo step. `change` receives the element being
  // edited, not `el`, so it should write to its argument.
  void click(const std::string& label, const std::function<void(SlideElement&)>& change) const {
    commit_click(s, slide, el.id, label, change);
  }
};

void group_card(Ui& ui, Editor& e, EditorState& s, std::uint64_t slide, std::span<const SlideElement> all,
                const std::vector<std::uint64_t>& ids) {
  std::string names;
  // `ids` is in the order of selection, while the names and the group and lock checks below use
  // the slide's order. The pointers go into `all`, which the caller keeps alive.
  std::vector<const SlideElement*> in_order;
  for (const SlideElement& x : all)
    if (std::find(ids.begin(), ids.end(), x.id) != ids.end()) in_order.push_back(&x);
  for (const SlideElement* x : in_order) {
    if (!names.empty()) names += ", ";
    names += slide_elements::element_label(*x, all);
  }
  selection::switch_off_toggle(ui, kSelectionGlyph, kElementAccent, std::to_string(ids.size()) + " things", names,
                               std::nullopt);
  heading(ui, "Line them up", std::string_view("With each other"));
  inspector::setting_row_with_hint(ui, "Edges", std::nullopt, [&](Ui& cell) {
    if (auto i = edge_buttons(cell, "")) (void)edits::arrange_slide_elements(s, slide, ids, kEdgeArrangements[*i]);
    return false;
  });
  inspector::setting_row_with_hint(ui, "Spread", std::string_view("Even gaps between three or more"), [&](Ui& cell) {
    Ui b = cell.child({cell.cursor(), {cell.max_rect().max.x, cell.cursor().y + 28}}, Ui::Flow::LeftToRight);
    b.set_spacing({4, 4});
    // Spreading needs something between two outer elements, so with just two selected the buttons
    // are shown but disabled.
    b.set_enabled(ids.size() > 2);
    if (cards_ui::small_button(b, "Across", kArrowsAcross)) (void)edits::arrange_slide_elements(s, slide, ids, "spread_horizontal");
    if (cards_ui::small_button(b, "Down", kArrowsDown)) (void)edits::arrange_slide_elements(s, slide, ids, "spread_vertical");
    cell.allocate({ui_kit::available_width(cell), std::max(24.0f, b.used().height())});
    return false;
  });
  // The toggle is on only if the first element has a group and the others share it. Groups 5, 5
  // and 7 read as off, and so do three ungrouped elements, although their empty groups compare
  // equal; that is why has_value is tested separately.
  const std::optional<std::uint64_t> first_group = in_order.empty() ? std::nullopt : in_order.front()->group;
  bool grouped = first_group.has_value() &&
                 std::all_of(in_order.begin(), in_order.end(), [&](const SlideElement* x) { return x->group == first_group; });
  // toggle_row has already flipped `grouped` when this runs, so true now means that the user asked
  // for a group. From a mixed selection the first click therefore groups everything.
  if (toggle_row(ui, "Group", std::string_view("Grouped things select and move together (Ctrl+G)"), grouped))
    (void)edits::arrange_slide_elements(s, slide, ids, grouped ? "group" : "ungroup");
  // On only when all of them are locked. In a mixed selection it reads as off, and a click then
  // locks every selected element instead of flipping each one.
  bool locked = std::all_of(in_order.begin(), in_order.end(), [](const SlideElement* x) { return x->locked; });
  if (toggle_row(ui, "Lock", std::nullopt, locked)) {
    // The seals stand around the loop, not inside it, so no seal falls between the edits of one
    // click.
    edits::seal_unless_grouped(s);
    for (std::uint64_t id : ids)
      edits::edit_slide_element(s, slide, id, "Lock slide elements", [&](SlideElement& x) { x.locked = locked; });
    edits::seal_unless_grouped(s);
  }
  ui.allocate({1, 6});
  const cards_ui::ActionClicks clicked = cards_ui::action_row(ui, cards_ui::ActionVariant::ElementNotShared);
  if (clicked.duplicate) (void)edits::duplicate_slide_elements(s, slide, ids);
  if (clicked.remove) {
    edits::delete_slide_elements(s, slide, ids);
    e.push_effect(EditorEffect::edit_notice("Deleted " + std::to_string(ids.size()) + " things"));
  }
}

// Serves text boxes and notes, whose words live in different alternatives of `kind`. For another
// kind the field would be empty and typing would change nothing.
void words_field(const Single& c, std::string_view placeholder) {
  Ui& ui = c.ui;
  heading(ui, "Words", std::string_view("Or double-click it on the slide"));
  std::string text;
  if (const auto* t = std::get_if<ElementText>(&c.el.kind)) text = t->text;
  else if (const auto* n = std::get_if<ElementNote>(&c.el.kind)) text = n->text;
  // The id carries the element's id, so selecting another element gives a different field rather
  // than the same one with new words.
  const ui_kit::Id fid = ui_kit::make_id("slide-element-words:" + std::to_string(c.el.id));
  const auto r = cards_ui::words_area(ui, fid, text, "Words", std::string(placeholder));
  // Each change is written at once so that the slide follows the typing. The seal comes when focus
  // leaves, which lets the whole stretch of typing be one undo step.
  if (r.changed)
    commit_running(c.s, c.slide, c.el.id, "Text box words", [&](SlideElement& x) {
      if (auto* t = std::get_if<ElementText>(&x.kind)) t->text = text;
      else if (auto* n = std::get_if<ElementNote>(&x.kind)) n->text = text;
    });
  if (r.lost_focus) edits::seal_unless_grouped(c.s);
  ui.allocate({1, 4});
}

void colour_row(const Single& c, bool note) {
  const SlidePalette palette = slide_elements::slide_palette(c.s, c.slide);
  // The row's own return value is not used; the pick is carried out of the callback here and acted
  // on after the row is drawn.
  std::optional<ColourPick> pick;
  inspector::setting_row_with_hint(c.ui, "Colour", std::nullopt, [&](Ui& cell) {
    pick = color_picker(cell, note ? slide_elements::note_colour_choices() : slide_elements::colour_choices(),
                        c.el.look.color, c.el.look.custom, palette);
    return pick.has_value();
  });
  // Clicking the colour that is already set would otherwise add an undo step that changes nothing.
  // Both parts are compared, since the kind stays Custom when one custom colour replaces another.
  if (pick && (pick->kind != c.el.look.color || pick->custom != c.el.look.custom))
    c.click("Element colour", [&](SlideElement& x) {
      x.look.color = pick->kind;
      x.look.custom = pick->custom;
    });
}

void shadow_row(const Single& c) {
  bool on = c.el.look.shadow;
  if (toggle_row(c.ui, "Shadow", std::nullopt, on)) c.click("Shadow", [&](SlideElement& x) { x.look.shadow = on; });
}

void weight_row(const Single& c) {
  const auto weight = slide_elements::line_weight(c.el.look);
  // A thickness that matches no preset gives 255, so no segment is marked. After a change `v` is
  // an index from 0 to 2 into kLineWeights, which has to keep the order Thin, Regular, Bold.
  std::uint8_t v = weight ? std::uint8_t(*weight) : 255;
  if (segments(c.ui, "Weight", std::nullopt, {{"Thin", 0}, {"Regular", 0}, {"Bold", 0}}, v))
    c.click("Line weight", [&](SlideElement& x) { x.look.thickness = slide_elements::kLineWeights[v]; });
}

void text_sections(const Single& c) {
  Ui& ui = c.ui;
  const ElementLook& look = c.el.look;
  words_field(c, "Type the words");
  heading(ui, "Look");
  std::uint8_t style = text_style_of(look.size, look.bold).value_or(255);
  if (segments(ui, "", std::nullopt, {{"Headline", 0}, {"Text", 0}, {"Small", 0}, {"Label", 0}}, style))
    c.click("Text style", [&](SlideElement& x) {
      x.look.size = kTextStyles[style].size;
      x.look.bold = kTextStyles[style].bold;
    });
  ui.allocate({1, 4});
  // Size 3.5 is 100%, so Headline at 7.0 shows 200 and Small at 2.4 shows 69 (68.6 rounded). The
  // rounding only affects what is shown, until the slider is moved: 69% writes 2.415, which is
  // more than 0.01 from 2.4, so the preset row then marks nothing.
  double percent = std::round((std::isfinite(look.size) ? look.size : 3.5) / 3.5 * 100);
  if (cards_ui::slider_setting(ui, "Size", std::nullopt, percent, 35, 400, 100, "%", 1, 0)) {
    // Clamped again before it is stored, so the size stays between 1.225 (35%) and 14 (400%)
    // whatever the slider hands back.
    const double value = std::clamp(std::round(percent), 35.0, 400.0);
    commit_running(c.s, c.slide, c.el.id, "Words size", [&](SlideElement& x) { x.look.size = value / 100 * 3.5; });
    // During a drag the button is held and the step stays open, so the drag does not become a
    // string of undo steps. A change that arrives with no button held is sealed at once. A step
    // still open after a drag is closed by the first seal of the next commit_click.
    if (!ui.host().any_button_held()) edits::seal_unless_grouped(c.s);
  }
  inspector::setting_row_with_hint(ui, "Format", std::nullopt, [&](Ui& cell) {
    Ui b = cell.child({cell.cursor(), {cell.max_rect().max.x, cell.cursor().y + 28}}, Ui::Flow::LeftToRight);
    b.set_spacing({6, 4});
    // Two equal halves with the 6 of spacing between them: 206 of width gives 100 each. Each half
    // is drawn in its own child and then allocated in `b`, which moves the cursor on for the
    // second one.
    const float half = (ui_kit::available_width(b) - 6) / 2;
    std::uint8_t bold = look.bold ? 1 : 0, centre = look.centered ? 1 : 0;
    Ui left = b.child({b.cursor(), {b.cursor().x + half, b.cursor().y + 28}}, Ui::Flow::LeftToRight);
    SegmentedControl weight;
    weight = segmented::icon_option(std::move(weight), 0, glyph(kTextT), "Regular");
    weight = segmented::icon_option(std::move(weight), 1, glyph(kTextB), "Bold");
    weight.fill = true;
    if (segmented::show(left, weight, bold, "Bold").changed)
      c.click("Bold words", [&](SlideElement& x) { x.look.bold = bold == 1; });
    b.allocate({half, left.used().height()});
    Ui right = b.child({b.cursor(), {b.cursor().x + half, b.cursor().y + 28}}, Ui::Flow::LeftToRight);
    SegmentedControl align;
    align = segmented::icon_option(std::move(align), 0, glyph(kAlignLeft), "Align left");
    align = segmented::icon_option(std::move(align), 1, glyph(kAlignCentre), "Centre");
    align.fill = true;
    if (segmented::show(right, align, centre, "Centre").changed)
      c.click("Centre words", [&](SlideElement& x) { x.look.centered = centre == 1; });
    b.allocate({half, right.used().height()});
    cell.allocate({ui_kit::available_width(cell), std::max(24.0f, b.used().height())});
    return false;
  });
  colour_row(c, false);
  // The segment index is cast straight to and from TextBox, so the four options have to stay in
  // the order of that enum's values.
  std::uint8_t backdrop = std::uint8_t(look.backdrop);
  if (segments(ui, "Behind it", std::nullopt, {{"None", 0}, {"Pill", 0}, {"Card", 0}, {"Line", 0}}, backdrop))
    c.click("Text box look", [&](SlideElement& x) { x.look.backdrop = TextBox(backdrop); });
}

void note_sections(const Single& c) {
  words_field(c, "Type the note");
  heading(c.ui, "Look");
  // std::get throws for any other kind, so this may be called only for a note. The switch in
  // single_card sees to that.
  CalloutLook look = std::get<ElementNote>(c.el.kind).look;
  using L = CalloutLook;
  if (dropdown<L>(c.ui, "Style", std::nullopt, "note-look", look,
                  {{L::Label, "Pill"}, {L::Tooltip, "Tooltip"}, {L::Tag, "Tag"}, {L::Bubble, "Bubble"},
                   {L::Glass, "Glass"}, {L::Sticky, "Sticky"}, {L::Leader, "Leader"}, {L::Banner, "Banner"},
                   {L::Ring, "Ring"}, {L::Spotlight, "Spotlight"}, {L::Frame, "Frame"}, {L::Beacon, "Beacon"},
                   {L::Circle, "Circle"}, {L::Arrow, "Arrow"}, {L::Underline, "Underline"}, {L::Marker, "Marker"}}))
    c.click("Note look", [&](SlideElement& x) {
      if (auto* n = std::get_if<ElementNote>(&x.kind)) n->look = look;
    });
  colour_row(c, true);
  std::uint8_t style = text_style_of(c.el.look.size, c.el.look.bold).value_or(255);
  if (segments(c.ui, "Size", std::nullopt, {{"Headline", 0}, {"Text", 0}, {"Small", 0}, {"Label", 0}}, style))
    c.click("Text style", [&](SlideElement& x) {
      x.look.size = kTextStyles[style].size;
      x.look.bold = kTextStyles[style].bold;
    });
}

void picture_sections(const Single& c) {
  Ui& ui = c.ui;
  const ElementLook& look = c.el.look;
  heading(ui, "Picture");
  inspector::setting_row_with_hint(ui, "File", std::nullopt, [&](Ui& cell) {
    if (cards_ui::small_button(cell, "Replace…", kImageGlyph)) slide_elements::replace_picture(c.e, c.slide, c.el.id);
    return false;
  });
  // Anything other than Fit shows as "Fills its box". The index is mapped by hand in both
  // directions, so the row does not depend on the enum's values.
  std::uint8_t fit = look.fit == PictureFit::Fit ? 0 : 1;
  if (segments(ui, "Shows", std::nullopt, {{"All of it", 0}, {"Fills its box", 0}}, fit))
    c.click("Picture fit", [&](SlideElement& x) { x.look.fit = fit == 0 ? PictureFit::Fit : PictureFit::Fill; });
  // Starts at 255 so that a radius away from the presets marks nothing. With the 0.05 tolerance
  // 1.23 still reads as Soft, while 2.0 matches none of the three and is kept until a segment is
  // chosen.
  std::uint8_t corner = 255;
  for (std::size_t i = 0; i < kCorners.size(); ++i)
    if (std::abs(look.radius - kCorners[i]) <= 0.05) corner = std::uint8_t(i);
  if (segments(ui, "Corners", std::nullopt, {{"Square", 0}, {"Soft", 0}, {"Round", 0}}, corner))
    c.click("Corners", [&](SlideElement& x) { x.look.radius = kCorners[corner]; });
  bool border = look.outline;
  if (toggle_row(ui, "Border", std::nullopt, border)) c.click("Picture border", [&](SlideElement& x) { x.look.outline = border; });
  shadow_row(c);
}

void icon_sections(const Single& c) {
  heading(c.ui, "Icon");
  const ElementIcon& icon = std::get<ElementIcon>(c.el.kind);
  // Both conditions are needed: the picker answers nothing in a draw without a pick, and picking
  // the icon that is already there should not make an undo step.
  if (auto picked = slide_elements::icon_picker(c.ui, "card-" + std::to_string(c.el.id), "", icon.glyph, icon.filled);
      picked && *picked != icon.glyph)
    c.click("Change icon", [&](SlideElement& x) {
      if (auto* i = std::get_if<ElementIcon>(&x.kind)) i->glyph = *picked;
    });
  std::uint8_t filled = std::get<ElementIcon>(c.el.kind).filled ? 1 : 0;
  if (segments(c.ui, "Style", std::nullopt, {{"Outline", 0}, {"Filled", 0}}, filled))
    c.click("Icon fill", [&](SlideElement& x) {
      if (auto* i = std::get_if<ElementIcon>(&x.kind)) i->filled = filled == 1;
    });
  colour_row(c, false);
}

void shape_sections(const Single& c) {
  heading(c.ui, "Look");
  ShapeKind shape = c.el.look.shape;
  using S = ShapeKind;
  if (dropdown<S>(c.ui, "Shape", std::nullopt, "shape-kind", shape,
                  {{S::Rectangle, "Square"}, {S::Rounded, "Rounded"}, {S::Circle, "Circle"}, {S::Pill, "Pill"}}))
    c.click("Shape", [&](SlideElement& x) { x.look.shape = shape; });
  std::uint8_t outline = c.el.look.outline ? 1 : 0;
  if (segments(c.ui, "Style", std::nullopt, {{"Filled", 0}, {"Outline", 0}}, outline))
    c.click("Shape outline", [&](SlideElement& x) { x.look.outline = outline == 1; });
  colour_row(c, false);
  // Weight concerns the outline, so a filled shape does not offer it. The test reads the copy made
  // before this draw, so after switching to Outline the row appears on the next draw.
  if (c.el.look.outline) weight_row(c);
  shadow_row(c);
}

void line_sections(const Single& c) {
  heading(c.ui, "Look");
  colour_row(c, false);
  weight_row(c);
  const ElementLook& look = c.el.look;
  const auto preset = slide_elements::arrowheads(look);
  // As with the weight, 255 stands for ends that fit no preset. After a change, set_arrowheads
  // gets the index as it is: 0 for none, 1 for one end, 2 for both.
  std::uint8_t heads = preset ? std::uint8_t(*preset) : 255;
  if (segments(c.ui, "Arrowheads", std::nullopt, {{"None", kMinus}, {"One end", kArrowRight}, {"Both ends", kArrowsAcross}},
               heads))
    c.click("Arrowheads", [&](SlideElement& x) { edits::set_arrowheads(x, heads); });
  // The absolute value is used because a line can bend to either side: -0.3 is as curved as 0.3.
  // The row knows only two states, so choosing Straight drops the exact bend, and Curved
  // afterwards gives 0.25, not the earlier value.
  std::uint8_t curved = std::abs(look.bend) > 0.001 ? 1 : 0;
  if (segments(c.ui, "Path", std::string_view("Or drag its middle on the slide"), {{"Straight", 0}, {"Curved", 0}},
               curved))
    c.click("Curve line", [&](SlideElement& x) { x.look.bend = curved == 1 ? 0.25 : 0.0; });
}

void comes_in_section(const Single& c) {
  Ui& ui = c.ui;
  const ComesIn& in = c.el.comes_in;
  heading(ui, "Comes in");
  ElementWhen when = in.when;
  using W = ElementWhen;
  if (dropdown<W>(ui, "When", std::nullopt, "element-when", when,
                  {{W::WithSlide, "With the slide"}, {W::AfterWords, "After the words"}, {W::AfterDelay, "After a delay"},
                   {W::WhenISayIt, "When I say it"}, {W::NextPress, "On my next press"}}))
    c.click("Element comes in", [&](SlideElement& x) { edits::set_comes_in(x, when); });
  // The rows below follow the mode the element had when the draw began, so a mode just picked
  // above brings its own row on the next draw.
  if (in.when == W::AfterDelay) {
    // A stored delay that is not finite or out of range is brought into 0 to 600 before the slider
    // sees it. Nothing is written back unless the user moves the slider.
    double delay = std::isfinite(in.delay) ? std::clamp(in.delay, 0.0, 600.0) : 0.0;
    if (cards_ui::slider_setting(ui, "After", std::string_view("From when the slide starts"), delay, 0, 600, 0, "s", 0.05, 1,
                       84)) {
      commit_running(c.s, c.slide, c.el.id, "Element delay",
                     [&](SlideElement& x) { x.comes_in.delay = std::clamp(delay, 0.0, 600.0); });
      if (!ui.host().any_button_held()) edits::seal_unless_grouped(c.s);
    }
  } else if (in.when == W::WhenISayIt) {
    std::string cue = in.cue;
    // The field's result is carried out of the row callback so that the edit and the seal happen
    // after the row is drawn. They are tested separately, because focus can leave in a draw in
    // which the words did not change.
    bool changed = false, left = false;
    inspector::setting_row_with_hint(ui, "Words", std::string_view("What you say that brings it in"), [&](Ui& cell) {
      const auto r = cards_ui::words_box(cell, ui_kit::make_id("element-cue:" + std::to_string(c.el.id)), cue, "Words",
                                         "Its own words", 26);
      changed = r.changed;
      left = r.lost_focus;
      return false;
    });
    if (changed) commit_running(c.s, c.slide, c.el.id, "Element cue", [&](SlideElement& x) { x.comes_in.cue = cue; });
    if (left) edits::seal_unless_grouped(c.s);
    inspector::note_text(ui, "Heard in your recorded or narrated voice over this slide.");
  } else if (in.when == W::NextPress) {
    inspector::note_text(ui, "While you present, each → brings in the next one before the page turns.");
  }
  // Decides which extra animation is offered: drawing itself for notes, lines and arrows, typing
  // itself for text boxes, and neither for the rest. A stored motion that the list lacks, such as
  // Draw on a picture, shows as "Select…" and is kept until another is picked.
  const bool draws = std::holds_alternative<ElementNote>(c.el.kind) || std::holds_alternative<ElementLine>(c.el.kind) ||
                     std::holds_alternative<ElementArrow>(c.el.kind);
  const bool types = std::holds_alternative<ElementText>(c.el.kind);
  ElementMotion motion = in.motion;
  using M = ElementMotion;
  bool changed = false;
  if (draws)
    changed = dropdown<M>(ui, "Animation", std::nullopt, "element-motion", motion,
                          {{M::Still, "None: just appears"}, {M::Fade, "Fade in"}, {M::Rise, "Rise into place"},
                           {M::Scale, "Grow from small"}, {M::Draw, "Draw itself"}});
  else if (types)
    changed = dropdown<M>(ui, "Animation", std::nullopt, "element-motion", motion,
                          {{M::Still, "None: just appears"}, {M::Fade, "Fade in"}, {M::Rise, "Rise into place"},
                           {M::Scale, "Grow from small"}, {M::Type, "Type itself out"}});
  else
    changed = dropdown<M>(ui, "Animation", std::nullopt, "element-motion", motion,
                          {{M::Still, "None: just appears"}, {M::Fade, "Fade in"}, {M::Rise, "Rise into place"},
                           {M::Scale, "Grow from small"}});
  if (changed) c.click("Element motion", [&](SlideElement& x) { x.comes_in.motion = motion; });
}

void position_section(const Single& c) {
  Ui& ui = c.ui;
  heading(ui, "Position", std::string_view("Or drag it on the slide"));
  // The arrange functions take a list of ids, so a single element goes in as a list of one. In the
  // "Line up" row one element is placed against the slide, whereas group_card lines several up
  // with each other.
  const std::uint64_t one[] = {c.el.id};
  inspector::setting_row_with_hint(ui, "Line up", std::string_view("On the slide"), [&](Ui& cell) {
    if (auto i = edge_buttons(cell, " of the slide"))
      (void)edits::arrange_slide_elements(c.s, c.slide, one, kEdgeArrangements[*i]);
    return false;
  });
  inspector::setting_row_with_hint(ui, "Order", std::nullopt, [&](Ui& cell) {
    Ui b = cell.child({cell.cursor(), {cell.max_rect().max.x, cell.cursor().y + 28}}, Ui::Flow::LeftToRight);
    b.set_spacing({4, 4});
    if (cards_ui::small_button(b, "To front", kToFront, std::string("In front of everything else on the slide")))
      (void)edits::arrange_slide_elements(c.s, c.slide, one, "front");
    if (cards_ui::small_button(b, "To back", kToBack, std::string("Behind everything else on the slide")))
      (void)edits::arrange_slide_elements(c.s, c.slide, one, "back");
    cell.allocate({ui_kit::available_width(cell), std::max(24.0f, b.used().height())});
    return false;
  });
  bool locked = c.el.locked;
  if (toggle_row(ui, "Lock", std::string_view("So a drag on the slide can't move it"), locked))
    c.click("Lock slide element", [&](SlideElement& x) { x.locked = locked; });
  if (c.el.home) {
    // The button appears only if some part of the rectangle is more than 0.001 from where it
    // started. Smaller differences are treated as rounding, so an element that was never moved
    // does not offer to be put back.
    bool moved = false;
    for (std::size_t i = 0; i < 4; ++i) moved |= std::abs((*c.el.home)[i] - c.el.rect[i]) > 0.001;
    if (moved)
      cards_ui::small_button_row(ui, "put-back", [&](Ui& b) {
        if (!cards_ui::small_button(b, "Put it back where it started", kUndoGlyph)) return;
        const ElementRect home = *c.el.home;
        c.click("Put slide element back", [&](SlideElement& x) { x.rect = home; });
        c.e.push_effect(EditorEffect::edit_notice("Put it back"));
      });
  }
}

void single_card(const Single& c) {
  Ui& ui = c.ui;
  const SlideElement& el = c.el;
  const std::string label = slide_elements::element_label(el, c.all);
  if (auto on = selection::switch_off_toggle(ui, slide_elements::kind_glyph(el), kElementAccent, label,
                                             header_subtitle(el, label), !el.hidden)) {
    // The toggle answers a value only when it was clicked, and it is on for a visible element,
    // hence the two negations. Hiding also drops the element from the selection; showing leaves
    // the selection alone. The rest of the card is still drawn once from the copy.
    const bool hide = !*on;
    c.click("Show slide element", [&](SlideElement& x) { x.hidden = hide; });
    if (hide) deselect(c.s, el.id);
  }
  // The issues are worked out once per change of the project.
  struct Cached {
    // Starts at the largest value so that a fresh entry does not match the project's revision and
    // the issues are worked out on first use.
    std::uint64_t revision = ~std::uint64_t{0};
    std::vector<ElementIssue> issues;
  };
  // Kept in the host between draws under the slide's id, not the element's. Selecting another
  // element on the same slide therefore reuses the list, and the loop below picks out the issues
  // of the element shown.
  Cached& cached = ui.host().get_or(ui_kit::make_id("slide-element-issues:" + std::to_string(c.slide)), Cached{});
  if (cached.revision != c.s.edit_revision) {
    cached.issues = edits::element_issues(c.s, c.slide);
    cached.revision = c.s.edit_revision;
  }
  bool any = false;
  for (const ElementIssue& issue : cached.issues) {
    if (issue.element != el.id) continue;
    switch (issue.kind) {
      case ElementIssueKind::WaitsWithoutEntrance:
        issue_row(ui, "It waits for your press: present the slide and keep the take to set when it comes in.");
        break;
      case ElementIssueKind::CoversWords: issue_row(ui, "It covers the slide's words."); break;
      case ElementIssueKind::UnderCamera: issue_row(ui, "It sits under your camera."); break;
      // This `continue` belongs to the for loop, not the switch, so the overlap shows no row and
      // does not set `any`. An element with no other issue thus gets no empty gap under its
      // header.
      case ElementIssueKind::OverlapsElement: continue;
    }
    any = true;
  }
  if (any) ui.allocate({1, 4});
  // Goes by the position of the alternative in the variant, so the cases depend on the order in
  // which the kinds are declared there. Moving one would send an element to the wrong sections,
  // and those that use std::get, such as note_sections and icon_sections, would throw. Everything
  // past 5 is treated as a line.
  switch (el.kind.index()) {
    case 0: text_sections(c); break;
    case 1: picture_sections(c); break;
    case 2:
      heading(ui, "Logo");
      inspector::note_text(ui, "Your project's logo. Change it in Slide defaults; drag a corner on the slide to size it.");
      shadow_row(c);
      break;
    case 3: note_sections(c); break;
    case 4: icon_sections(c); break;
    case 5: shape_sections(c); break;
    default: line_sections(c); break;
  }
  ui.allocate({1, 4});
  comes_in_section(c);
  cards_ui::more_toggle(ui, "slide-element-" + std::to_string(el.id), [&](Ui&) { position_section(c); });
  ui.allocate({1, 6});
  const cards_ui::ActionClicks clicked = cards_ui::action_row(ui, cards_ui::ActionVariant::Element);
  const std::uint64_t one[] = {el.id};
  if (clicked.duplicate) (void)edits::duplicate_slide_elements(c.s, c.slide, one);
  if (clicked.every_slide) slide_elements::show_on_every_slide(c.e, c.slide, el.id);
  if (clicked.remove) {
    std::string kind(slide_elements::kind_label(el));
    // Lower-cased to sit inside a sentence, as in "Deleted the picture". The character is taken as
    // unsigned because tolower is undefined for negative values, which a plain char can have for
    // bytes above 127.
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    edits::delete_slide_elements(c.s, c.slide, one);
    c.e.push_effect(EditorEffect::edit_notice("Deleted the " + kind));
  }
}

}  // namespace

void show(Ui& ui, Editor& e, std::uint64_t slide_id) {
  if (!e.project) return;
  EditorState& s = *e.project;
  const SlideItem* slide = edits::find_slide(s, slide_id);
  if (!slide) return;
  // This copy has to outlive the card: Single refers to it, and group_card keeps pointers into it.
  // It also lets the card delete or change elements in the state while it is still reading them
  // here.
  const std::vector<SlideElement> all = rebased(s, *slide);
  const std::vector<std::uint64_t> ids = selected_of(s, all);
  if (ids.empty()) return;
  // The dereference relies on selected_of, which lets through only ids that it found in this same
  // `all`. The early return above makes sure that there is a first one.
  if (ids.size() >= 2) group_card(ui, e, s, slide_id, all, ids);
  else single_card(Single{ui, e, s, slide_id, *find(all, ids.front()), all});
}

// Draws a row and reports what happened to it, without touching the project. The row's response
// covers the part left of the eye, so a click on the eye never counts as a click on the row, and
// the caller can treat the two separately.
RowResult element_row(Ui& ui, char32_t icon, std::string_view label, std::optional<std::string_view> tag,
                      bool selected, bool hidden, bool locked) {
  const auto p = ui_kit::theme(ui);
  const Rect r = ui.allocate({ui_kit::available_width(ui), 28});
  RowResult out;
  const ui_kit::Id id = ui.widget_id("element-row", label);
  // The eye first, so a press on it is its own and not the row's.
  const Rect eye{{r.max.x - 26, r.min.y + 2}, {r.max.x - 2, r.max.y - 2}};
  const ui_kit::Response eye_r = ui.interact(eye, ui_kit::make_id("eye", id), ui_kit::Sense::Click);
  out.row = ui.interact({r.min, {eye.min.x - 1, r.max.y}}, id, ui_kit::Sense::ClickAndDrag);
  out.eye_clicked = eye_r.clicked;
  ui.access({out.row.id, ui_kit::Role::Button, std::string(label), tag ? std::string(*tag) : std::string(), false,
             selected, false, out.row.has_focus, out.row.rect});
  ui.access({eye_r.id, ui_kit::Role::Button, std::string(hidden ? "Show " : "Hide ") + std::string(label), {}, false,
             false, false, eye_r.has_focus, eye});
  // Hovering the eye lights the whole row too, since the background uses the full rectangle and
  // not just the part that answers clicks. Selection wins over hover when both apply.
  if (selected || out.row.hovered || eye_r.hovered)
    ui.fill_rect(r, 6, selected ? p.accent_soft : p.surface_hover);
  const Color ink = hidden ? p.text_muted : p.text;
  ui.glyph({r.min.x + 14, r.center().y}, glyph(icon), ui_kit::icon_font(14), 0, ink);
  const auto f = ui_kit::font(0, 13);
  const Vec2 ls = ui.measure_text(label, f);
  ui.text({r.min.x + 30, r.center().y - ls.y * 0.5f}, label, f, ink);
  if (tag) {
    const auto tf = ui_kit::font(0, 11);
    const Vec2 ts = ui.measure_text(*tag, tf);
    ui.text({r.min.x + 30 + ls.x + 8, r.center().y - ts.y * 0.5f}, *tag, tf, p.text_secondary);
  }
  ui.glyph(eye.center(), glyph(hidden ? kEyeSlashGlyph : kEyeGlyph), ui_kit::icon_font(14), 0,
           eye_r.hovered ? p.text : p.text_secondary);
  ui_kit::hover_tooltip(ui, eye_r, hidden ? "Hidden: click to show it" : "Hide it");
  if (locked) ui.glyph({eye.min.x - 12, r.center().y}, glyph(kLockGlyph), ui_kit::icon_font(12), 0, p.text_secondary);
  return out;
}

namespace {

// The element being dragged in the list, with its slide.
struct ListDrag {
  std::uint64_t slide = 0;
  std::uint64_t element = 0;
  bool active = false;
};

void toggle_hidden(EditorState& s, std::uint64_t slide, const SlideElement& el) {
  // The new state is fixed before the edit and the lambda sets it outright, so the result follows
  // what the user saw in the row. The deselect has no effect on an element that was not selected.
  const bool hide = !el.hidden;
  commit_click(s, slide, el.id, "Show slide element", [&](SlideElement& x) { x.hidden = hide; });
  deselect(s, el.id);
}

// Puts `dragged` directly in front of `target`.
void drop_on(EditorState& s, std::uint64_t slide, std::span<const SlideElement> order, std::uint64_t dragged,
             std::uint64_t target) {
  // `order` runs from back to front, so "in front of target" means just before the element that
  // follows it. With 1, 2, 3, dropping 1 on 2 puts it before 3 and gives 2, 1, 3. Dropping 3 on 2
  // skips 3 itself, finds nothing further and asks for the front, where 3 already is. A target
  // that is not in `order` leaves everything as it was.
  const auto at = std::find_if(order.begin(), order.end(), [&](const SlideElement& x) { return x.id == target; });
  if (at == order.end()) return;
  const std::uint64_t one[] = {dragged};
  for (auto it = std::next(at); it != order.end(); ++it)
    if (it->id != dragged) {
      (void)edits::reorder_slide_elements(s, slide, one, it->id);
      return;
    }
  (void)edits::arrange_slide_elements(s, slide, one, "front");
}

}  // namespace

void element_list(Ui& ui, Editor& e, std::uint64_t slide_id) {
  if (!e.project) return;
  EditorState& s = *e.project;
  const SlideItem* found = edits::find_slide(s, slide_id);
  if (!found) return;
  // Copied, not referenced, because the loops below make edits that can change the slide in the
  // state while its elements and hidden ids are still being read.
  const SlideItem slide = *found;
  const std::vector<SlideElement> own = rebased(s, slide);
  const std::vector<SlideElement>& shared = s.style.slide_branding.on_every_slide;
  ui.allocate({1, 6});
  const std::size_t rows = own.size() + shared.size();
  const std::string count = rows ? std::to_string(rows) : std::string();
  tabs::section_heading_with_info(ui, "On this slide", std::string_view(count));
  if (rows == 0)
    inspector::note_text(ui, "Add text, pictures, shapes, arrows and icons with the bar under the slide, or press T for a "
                             "text box.");
  // The reference is to the stored record, so what is assigned here is still there on the next
  // draw.
  ListDrag& drag = ui.host().get_or(ui_kit::make_id("slide-element-list-drag"), ListDrag{});
  // Read once before the rows are drawn. On the draw in which the button comes up, the loop still
  // notes the row under the pointer, and the drop after the loop uses it.
  const bool released = !ui.host().any_button_held();
  std::optional<std::uint64_t> drop_target;
  // Backwards, so that the frontmost element, last in the vector, is at the top of the list.
  for (auto it = own.rbegin(); it != own.rend(); ++it) {
    const SlideElement& el = *it;
    const bool selected = std::find(s.selected_elements.begin(), s.selected_elements.end(), el.id) != s.selected_elements.end();
    ui.push_id(ui_kit::make_id("own", el.id));
    const RowResult r = element_row(ui, slide_elements::kind_glyph(el), slide_elements::element_label(el, own),
                                    std::nullopt, selected, el.hidden, el.locked);
    if (r.eye_clicked) toggle_hidden(s, slide_id, el);
    else if (r.row.clicked && !el.hidden) edits::select_slide_element(s, slide_id, el.id, ui.host().input().shift_held);
    if (r.row.drag_started) drag = ListDrag{slide_id, el.id, true};
    if (r.row.hovered) {
      ui.host().request_cursor(drag.active ? ui_kit::CursorShape::Grabbing : ui_kit::CursorShape::Grab);
      if (!drag.active)
        ui_kit::hover_tooltip(ui, r.row, el.hidden ? "Hidden. Click the eye to show it"
                                                  : "Click to select it; drag up or down to put it in front or behind");
    }
    const Vec2 at = ui.host().input().pointer;
    if (drag.active && r.row.rect.contains(at)) {
      // The marker runs along the top edge of the row because the drop puts the element in front
      // of this one, which is above it in the list. The row's response ends 27 short of the full
      // row, where the eye begins, so 28 is added for the line to cross the eye as well.
      ui.line({r.row.rect.min.x, r.row.rect.min.y + 1}, {r.row.rect.max.x + 28, r.row.rect.min.y + 1}, 2, kElementAccent);
      drop_target = el.id;
    }
  }
  // Handled after the loop because the row under the pointer is known only when all rows have been
  // visited. The record is cleared on any release, also when the pointer is over no row, so that a
  // drag does not linger. Dropping an element on itself changes nothing.
  if (drag.active && released) {
    if (drop_target && drag.slide == slide_id && drag.element != *drop_target)
      drop_on(s, slide_id, slide.elements, drag.element, *drop_target);
    drag = ListDrag{};
  }
  for (const SlideElement& el : shared) {
    // Shared elements live in the project's style, and a slide only keeps the ids of those it
    // hides. The eye therefore edits this slide, and the element itself stays as it is for the
    // others.
    const bool hidden = std::find(slide.hidden_shared_elements.begin(), slide.hidden_shared_elements.end(), el.id) !=
                        slide.hidden_shared_elements.end();
    ui.push_id(ui_kit::make_id("shared", el.id));
    // A shared row is never shown as selected or locked, and its clicks and drags are ignored:
    // from here it can only be shown or hidden.
    const RowResult r = element_row(ui, slide_elements::kind_glyph(el), slide_elements::element_label(el, shared),
                                    std::string_view("Every slide"), false, hidden, false);
    ui_kit::hover_tooltip(ui, r.row, "On every slide: change it in Slide defaults");
    if (r.eye_clicked) {
      edits::edit_slide(s, slide_id, "Show shared slide element",
                        [&](SlideItem& x) { edits::toggle_shared_element(x, el.id, !hidden); });
      edits::seal_unless_grouped(s);
    }
  }
  ui.allocate({1, 2});
  // Built in the order of kAddable, and the choice is passed on to add_element as it comes, so
  // entries should not be sorted or left out here.
  std::vector<ui_kit::menu::SelectEntry> entries;
  for (const auto& kind : slide_elements::kAddable) entries.push_back({std::string(kind.label), glyph(kind.glyph)});
  ui.push_id("add-to-slide");
  const std::string name = "Add to the slide";
  const auto picked =
      ui_kit::menu::select_core(ui, entries, std::nullopt, std::vector<bool>(entries.size(), false), name, std::nullopt, &name);
  if (picked.chosen) slide_elements::add_element(e, slide_id, *picked.chosen);
}

}  // namespace palvoro::element_card
