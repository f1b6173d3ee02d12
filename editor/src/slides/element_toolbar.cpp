#include "editor/src/slides/element_toolbar.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "editor/src/cells/segmented_options.h"
#include "editor/src/slides/element_card.h"
#include "editor/src/slides/canvas.h"
#include "editor/src/slides/icon_picker.h"
#include "editor/src/slides/popover_frames.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::slide_elements {

using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

// Icon font code points.
constexpr char32_t kCaretDown = 0xE136, kTextB = 0xE5BE, kAlignCentre = 0xE480, kImage = 0xE2CA,
                   kCornersOut = 0xE1D0, kCornersIn = 0xE1CE, kDots = 0xE1FE, kMinus = 0xE32A, kArrowRight = 0xE06C,
                   kArrowsAcross = 0xEB06, kQuestion = 0xE3E8, kAlignLeft = 0xE50E, kSelection = 0xE746;

std::string glyph(char32_t c) { return segmented::icon_glyph(c); }

constexpr float kGap = 18, kBarHeight = 34;

struct ToolbarSize {
  Vec2 size{300, kBarHeight};
};

ui_kit::Id toolbar_id(std::uint64_t slide_id) {
  return ui_kit::make_id("slide-element-toolbar:" + std::to_string(slide_id));
}

ui_kit::KitButton small(std::string label) {
  ui_kit::KitButton b(std::move(label));
  b.size = ui_kit::ButtonSize::Small;
  b.kind = ui_kit::ButtonKind::Ghost;
  return b;
}

ui_kit::KitButton icon(char32_t g, std::string tip, bool selected = false) {
  ui_kit::KitButton b = ui_kit::KitButton::icon_button(glyph(g), std::move(tip));
  b.size = ui_kit::ButtonSize::Small;
  b.selected = selected;
  return b;
}

// A button that opens a menu under itself; `body` draws the menu's rows and
// answers whether one was chosen, which closes the menu.
void menu_button(Ui& row, ui_kit::KitButton button, const std::function<bool(Ui&)>& body) {
  button.trailing_icon = glyph(kCaretDown);
  const ui_kit::Response r = ui_kit::button_ui(row, std::move(button));
  const ui_kit::Id menu = ui_kit::make_id("menu", r.id);
  ui_kit::Host& host = row.host();
  if (r.clicked) host.toggle_popup(menu);
  if (!host.popup_open(menu)) return;
  bool chosen = false;
  (void)row.popup(menu, r.rect, menu_popover_style(180), [&](Ui& m) { chosen = body(m); });
  if (chosen) host.close_popup(menu);
}

bool menu_row(Ui& m, std::string_view label, bool checked) {
  ui_kit::menu::MenuItem item{std::string(label)};
  item.check = checked ? 1 : 0;
  return ui_kit::menu::item(std::move(item), m).clicked;
}

// One change of the element as its own undo step.
void commit(EditorState& s, std::uint64_t slide_id, std::uint64_t id, const std::string& label,
            const std::function<void(SlideElement&)>& change) {
  edits::seal_unless_grouped(s);
  edits::edit_slide_element(s, slide_id, id, label, [&](SlideElement& x) { change(x); });
  edits::seal_unless_grouped(s);
}

// The colour control: a swatch of the element's colour whose popup holds
// the colour chooser with the slide theme's colours.
void colour_control(Ui& row, EditorState& s, std::uint64_t slide_id, const SlideElement& e,
                    std::span<const element_card::ColourChoice> choices) {
  const SlidePalette palette = slide_palette(s, slide_id);
  const ui_kit::Palette p = ui_kit::theme(row);
  const Rect cell = row.allocate({26, 26});
  const ui_kit::Response r = row.interact(cell, row.widget_id("colour", "Colour"), ui_kit::Sense::Click);
  row.circle(cell.center(), 9, ui_kit::Color::rgb(element_card::choice_colour(e.look.color, e.look.custom, palette)),
             1.5f, r.hovered ? p.text_secondary : p.border);
  row.access({r.id, ui_kit::Role::Button, "Colour", {}, false, false, !r.enabled, r.has_focus, cell});
  ui_kit::hover_tooltip(row, r, "Colour");
  const ui_kit::Id popup = ui_kit::make_id("colours", r.id);
  if (r.clicked) row.host().toggle_popup(popup);
  if (!row.host().popup_open(popup)) return;
  ui_kit::PopupStyle style = menu_popover_style(0);
  style.padding = {8, 8};
  std::optional<element_card::ColourPick> pick;
  (void)row.popup(popup, cell, style, [&](Ui& body) {
    pick = element_card::color_picker(body, choices, e.look.color, e.look.custom, palette);
  });
  if (pick && (pick->kind != e.look.color || pick->custom != e.look.custom))
    commit(s, slide_id, e.id, "Element colour", [&](SlideElement& x) {
      x.look.color = pick->kind;
      x.look.custom = pick->custom;
    });
}

void text_controls(Ui& row, EditorState& s, std::uint64_t slide, const SlideElement& e) {
  const ElementLook& look = e.look;
  const auto role = element_card::text_style_of(look.size, look.bold);
  ui_kit::KitButton style = small(role ? std::string(kTextRoleNames[*role]) : std::string("Style"));
  style.min_width = 84;
  style.tooltip = "Text style";
  menu_button(row, std::move(style), [&](Ui& m) {
    static constexpr std::array<std::pair<double, bool>, 4> kRoles{{{7.0, true}, {3.5, false}, {2.4, false}, {1.8, true}}};
    for (std::size_t i = 0; i < kRoles.size(); ++i)
      if (menu_row(m, kTextRoleNames[i], role == i)) {
        commit(s, slide, e.id, "Text style", [&](SlideElement& x) {
          x.look.size = kRoles[i].first;
          x.look.bold = kRoles[i].second;
        });
        return true;
      }
    return false;
  });
  if (ui_kit::button_ui(row, icon(kTextB, "Bold", look.bold)).clicked)
    commit(s, slide, e.id, "Bold words", [](SlideElement& x) { x.look.bold = !x.look.bold; });
  if (ui_kit::button_ui(row, icon(kAlignCentre, "Centre the words", look.centered)).clicked)
    commit(s, slide, e.id, "Centre words", [](SlideElement& x) { x.look.centered = !x.look.centered; });
  colour_control(row, s, slide, e, colour_choices());
}

void picture_controls(Ui& row, EditorState& s, std::uint64_t slide, const SlideElement& e,
                      std::vector<EditorEffect>& out) {
  ui_kit::KitButton replace = small("Replace");
  replace.icon = glyph(kImage);
  if (ui_kit::button_ui(row, std::move(replace)).clicked)
    out.push_back(EditorEffect::choose_media(FileChoicePurpose::ElementPicture, slide, 0, std::size_t(e.id)));
  const bool fills = e.look.fit == PictureFit::Fill;
  if (ui_kit::button_ui(row, icon(fills ? kCornersIn : kCornersOut,
                                  fills ? "Show the whole picture" : "Fill its box (crops the edges)"))
          .clicked)
    commit(s, slide, e.id, "Picture fit",
           [fills](SlideElement& x) { x.look.fit = fills ? PictureFit::Fit : PictureFit::Fill; });
}

void note_controls(Ui& row, EditorState& s, std::uint64_t slide, const SlideElement& e, const ElementNote& note) {
  ui_kit::KitButton look = small(std::string(note_look_name(note.look)));
  look.tooltip = "Its look";
  menu_button(row, std::move(look), [&](Ui& m) {
    // The element card's order; "Steps" numbers callouts on the timeline,
    // so a note is never offered it.
    using L = CalloutLook;
    static constexpr std::array<CalloutLook, 16> kLooks{
        L::Label, L::Tooltip, L::Tag,   L::Bubble, L::Glass,  L::Sticky,    L::Leader, L::Banner,
        L::Ring,  L::Spotlight, L::Frame, L::Beacon, L::Circle, L::Arrow, L::Underline, L::Marker};
    for (const CalloutLook l : kLooks) {
      if (menu_row(m, note_look_name(l), note.look == l)) {
        commit(s, slide, e.id, "Note look", [l](SlideElement& x) {
          if (auto* n = std::get_if<ElementNote>(&x.kind)) n->look = l;
        });
        return true;
      }
    }
    return false;
  });
  colour_control(row, s, slide, e, note_colour_choices());
}

void icon_controls(Ui& row, EditorState& s, std::uint64_t slide, const SlideElement& e, const ElementIcon& ic) {
  ui_kit::KitButton change;
  change.icon = ic.glyph;
  change.tooltip = "Change the icon";
  change.size = ui_kit::ButtonSize::Small;
  const ui_kit::Response r = ui_kit::button_ui(row, std::move(change));
  const ui_kit::Id popup = ui_kit::make_id("change-icon", r.id);
  if (r.clicked) row.host().toggle_popup(popup);
  if (row.host().popup_open(popup)) {
    ui_kit::PopupStyle style = menu_popover_style(268);
    style.width = 268;
    style.padding = {8, 8};
    std::optional<std::string> picked;
    (void)row.popup(popup, r.rect, style, [&](Ui& body) {
      picked = icon_picker(body, "bar-" + std::to_string(e.id), "", ic.glyph, ic.filled);
    });
    if (picked && *picked != ic.glyph) {
      commit(s, slide, e.id, "Change icon", [&](SlideElement& x) {
        if (auto* i = std::get_if<ElementIcon>(&x.kind)) i->glyph = *picked;
      });
      row.host().close_popup(popup);
    }
  }
  ui_kit::KitButton filled = small("Filled");
  filled.selected = ic.filled;
  filled.tooltip = "Solid, or drawn in outline";
  if (ui_kit::button_ui(row, std::move(filled)).clicked)
    commit(s, slide, e.id, "Icon fill", [](SlideElement& x) {
      if (auto* i = std::get_if<ElementIcon>(&x.kind)) i->filled = !i->filled;
    });
  colour_control(row, s, slide, e, colour_choices());
}

void shape_controls(Ui& row, EditorState& s, std::uint64_t slide, const SlideElement& e) {
  ui_kit::KitButton shape = small(std::string(shape_name(e.look.shape)));
  shape.tooltip = "Shape";
  menu_button(row, std::move(shape), [&](Ui& m) {
    for (std::uint8_t i = 0; i <= std::uint8_t(ShapeKind::Pill); ++i)
      if (menu_row(m, shape_name(ShapeKind(i)), e.look.shape == ShapeKind(i))) {
        commit(s, slide, e.id, "Shape", [i](SlideElement& x) { x.look.shape = ShapeKind(i); });
        return true;
      }
    return false;
  });
  ui_kit::KitButton outline = small("Outline");
  outline.selected = e.look.outline;
  outline.tooltip = "Just its outline, or filled";
  if (ui_kit::button_ui(row, std::move(outline)).clicked)
    commit(s, slide, e.id, "Shape outline", [](SlideElement& x) { x.look.outline = !x.look.outline; });
  colour_control(row, s, slide, e, colour_choices());
}

void line_controls(Ui& row, EditorState& s, std::uint64_t slide, const SlideElement& e) {
  colour_control(row, s, slide, e, colour_choices());
  const auto weight = line_weight(e.look);
  ui_kit::KitButton w = small(weight ? std::string(kLineWeightNames[*weight]) : std::string("Weight"));
  w.tooltip = "How thick";
  menu_button(row, std::move(w), [&](Ui& m) {
    for (std::size_t i = 0; i < kLineWeights.size(); ++i)
      if (menu_row(m, kLineWeightNames[i], weight == i)) {
        commit(s, slide, e.id, "Line weight", [i](SlideElement& x) { x.look.thickness = kLineWeights[i]; });
        return true;
      }
    return false;
  });
  const auto heads = arrowheads(e.look);
  static constexpr std::array<char32_t, 3> kHeadGlyphs{kMinus, kArrowRight, kArrowsAcross};
  ui_kit::KitButton h = icon(heads ? kHeadGlyphs[*heads] : kQuestion, "Arrowheads");
  menu_button(row, std::move(h), [&](Ui& m) {
    for (std::size_t i = 0; i < kArrowheadNames.size(); ++i)
      if (menu_row(m, kArrowheadNames[i], heads == i)) {
        commit(s, slide, e.id, "Arrowheads", [i](SlideElement& x) { edits::set_arrowheads(x, int(i)); });
        return true;
      }
    return false;
  });
}

void look_toolbar(Ui& row, EditorState& s, std::uint64_t slide, const SlideElement& e, std::vector<EditorEffect>& out) {
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, ElementText>) text_controls(row, s, slide, e);
        else if constexpr (std::is_same_v<K, ElementPicture>) picture_controls(row, s, slide, e, out);
        else if constexpr (std::is_same_v<K, ElementLogo>) {
          const auto p = ui_kit::theme(row);
          const ui_kit::FontChoice f = ui_kit::font(1, 12);
          const Vec2 sz = row.measure_text("Your logo", f);
          const Rect r = row.allocate({sz.x + 10, 26});
          row.text({r.min.x + 6, r.center().y - sz.y / 2}, "Your logo", f, p.text_secondary);
        } else if constexpr (std::is_same_v<K, ElementNote>) note_controls(row, s, slide, e, k);
        else if constexpr (std::is_same_v<K, ElementIcon>) icon_controls(row, s, slide, e, k);
        else if constexpr (std::is_same_v<K, ElementShape>) shape_controls(row, s, slide, e);
        else line_controls(row, s, slide, e);
      },
      e.kind);
}

void line_up_and_group(Ui& row, EditorState& s, std::uint64_t slide, std::span<const SlideElement> elements,
                       const std::vector<std::uint64_t>& ids) {
  ui_kit::KitButton line_up = small("Line up");
  line_up.icon = glyph(kAlignLeft);
  menu_button(row, std::move(line_up), [&](Ui& m) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kEdges{
        {{"Left", "left"}, {"Centre", "center"}, {"Right", "right"}, {"Top", "top"}, {"Middle", "middle"},
         {"Bottom", "bottom"}}};
    const auto arrange = [&](std::string_view how) {
      edits::seal_unless_grouped(s);
      (void)edits::arrange_slide_elements(s, slide, ids, how);
      edits::seal_unless_grouped(s);
      return true;
    };
    for (const auto& [label, how] : kEdges)
      if (ui_kit::menu::item(ui_kit::menu::MenuItem(std::string(label)), m).clicked) return arrange(how);
    if (ids.size() >= 3) {
      ui_kit::separator(m);
      if (ui_kit::menu::item(ui_kit::menu::MenuItem("Spread across"), m).clicked) return arrange("spread_horizontal");
      if (ui_kit::menu::item(ui_kit::menu::MenuItem("Spread down"), m).clicked) return arrange("spread_vertical");
    }
    return false;
  });
  const std::string_view word = group_word(elements, ids);
  const bool ungroup = word == "Ungroup";
  ui_kit::KitButton group = small(std::string(word));
  group.icon = glyph(kSelection);
  group.shortcut = ui_kit::Shortcut{false, true, ungroup, false, false, ui_kit::Key::G};
  if (ui_kit::button_ui(row, std::move(group)).clicked) {
    edits::seal_unless_grouped(s);
    (void)edits::arrange_slide_elements(s, slide, ids, ungroup ? "ungroup" : "group");
    edits::seal_unless_grouped(s);
  }
}

void toolbar_separator(Ui& row) {
  const Rect r = row.allocate({9, 18});
  row.line({r.center().x, r.min.y}, {r.center().x, r.max.y}, 1, ui_kit::theme(row).hairline);
}

}  // namespace

std::span<const element_card::ColourChoice> colour_choices() {
  static constexpr element_card::ColourChoice kChoices[] = {{ElementColor::Text, "Like the words"},
                                                            {ElementColor::Quiet, "Softer"},
                                                            {ElementColor::Accent, "Accent"},
                                                            {ElementColor::Surface, "Panel"}};
  return kChoices;
}

std::span<const element_card::ColourChoice> note_colour_choices() {
  static constexpr element_card::ColourChoice kChoices[] = {{ElementColor::Text, "Auto: by its look"},
                                                            {ElementColor::Accent, "Accent"}};
  return kChoices;
}

SlidePalette slide_palette(const EditorState& s, std::uint64_t slide_id) {
  const SlideItem* slide = edits::find_slide(s, slide_id);
  const auto fallback = static_cast<std::uint8_t>(s.style.slide_theme.value_or(SlideTheme::Paper));
  return SlidePalette::for_theme(slide && slide->theme ? std::uint8_t(*slide->theme) : cards::kThemeUnset, fallback);
}

std::optional<std::size_t> line_weight(const ElementLook& look) {
  for (std::size_t i = 0; i < kLineWeights.size(); ++i)
    if (std::abs(look.thickness - kLineWeights[i]) <= 0.01) return i;
  return std::nullopt;
}

std::optional<std::size_t> arrowheads(const ElementLook& look) {
  if (look.start_end == LineEnd::Plain && look.finish_end == LineEnd::Plain) return 0;
  if (look.start_end == LineEnd::Plain && look.finish_end == LineEnd::Arrow) return 1;
  if (look.start_end == LineEnd::Arrow && look.finish_end == LineEnd::Arrow) return 2;
  return std::nullopt;
}

std::string_view note_look_name(CalloutLook look) {
  static constexpr std::array<std::string_view, 17> kNames{
      "Pill", "Pill", "Spotlight", "Ring", "Tooltip", "Tag", "Bubble", "Glass", "Sticky",
      "Leader", "Banner", "Frame", "Beacon", "Circle", "Arrow", "Underline", "Marker"};
  const auto i = std::size_t(look);
  return i < kNames.size() ? kNames[i] : kNames[0];
}

std::string_view shape_name(ShapeKind shape) {
  switch (shape) {
    case ShapeKind::Rectangle: return "Square";
    case ShapeKind::Rounded: return "Rounded";
    case ShapeKind::Circle: return "Circle";
    case ShapeKind::Pill: return "Pill";
  }
  return "Rounded";
}

Vec2 toolbar_place(Rect box, Rect viewport, Vec2 size) {
  float top;
  if (box.min.y - kGap - kBarHeight >= viewport.min.y + 4) top = box.min.y - kGap - size.y;
  else if (box.max.y + kGap + kBarHeight <= viewport.max.y - 4) top = box.max.y + kGap;
  else top = box.min.y + 8;
  float left = box.center().x - size.x / 2;
  left = std::clamp(left, viewport.min.x + 4, std::max(viewport.min.x + 4, viewport.max.x - 4 - size.x));
  top = std::clamp(top, viewport.min.y + 4, std::max(viewport.min.y + 4, viewport.max.y - 4 - size.y));
  return {left, top};
}

std::string_view group_word(std::span<const SlideElement> elements, std::span<const std::uint64_t> selected) {
  std::optional<std::uint64_t> first;
  bool any = false;
  for (const SlideElement& e : elements) {
    if (std::find(selected.begin(), selected.end(), e.id) == selected.end()) continue;
    if (!e.group) return "Group";
    if (!any) first = e.group;
    else if (e.group != first) return "Group";
    any = true;
  }
  return any ? "Ungroup" : "Group";
}

Rect element_toolbar(Ui& ui, EditorState& s, std::uint64_t slide_id, Rect box, Rect viewport,
                     std::vector<EditorEffect>& out) {
  const SlideItem* slide = edits::find_slide(s, slide_id);
  if (!slide) return {};
  std::vector<std::uint64_t> ids;
  const SlideElement* one = nullptr;
  for (const SlideElement& e : slide->elements)
    if (std::find(s.selected_elements.begin(), s.selected_elements.end(), e.id) != s.selected_elements.end()) {
      ids.push_back(e.id);
      one = &e;
    }
  if (ids.empty()) return {};
  // The slide may change under the controls: they read a copy.
  const std::vector<SlideElement> elements = slide->elements;
  std::optional<SlideElement> single;
  if (ids.size() == 1) single = *one;

  ui_kit::Host& host = ui.host();
  const ui_kit::Id id = toolbar_id(slide_id);
  ToolbarSize& remembered = host.get_or(ui_kit::make_id("size", id), ToolbarSize{});
  const Vec2 size = remembered.size;
  const Vec2 at = toolbar_place(box, viewport, size);
  const Rect frame = Rect::from_size(at, size);
  const ui_kit::Palette p = ui_kit::theme(ui);
  ui_kit::Ui area = ui.child(frame);
  area.set_layer(ui_kit::Layer::Foreground);
  paint_frame(area, frame, kFloatingBar, p);
  (void)area.interact(frame, id, ui_kit::Sense::Absorb);
  ui_kit::Ui row = area.child({{frame.min.x + 9, frame.min.y + 4}, {frame.min.x + 4000, frame.max.y - 4}},
                              ui_kit::Ui::Flow::LeftToRight);
  row.set_layer(ui_kit::Layer::Foreground);
  row.set_spacing({2, 2});
  row.push_id(id);
  if (single) look_toolbar(row, s, slide_id, *single, out);
  else line_up_and_group(row, s, slide_id, elements, ids);
  toolbar_separator(row);
  ui_kit::KitButton more = icon(kDots, "More");
  menu_button(row, std::move(more), [&](Ui& m) { return order_menu(m, s, slide_id, out); });
  const Vec2 used{row.used().width() + 18, std::max(26.0f, row.used().height()) + 8};
  if (std::abs(used.x - size.x) > 0.5f || std::abs(used.y - size.y) > 0.5f) {
    remembered.size = used;
    host.request_repaint();
  }
  return frame;
}

}  // namespace palvoro::slide_elements
