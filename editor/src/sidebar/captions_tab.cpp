#include "editor/src/sidebar/captions_tab.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/host/fonts.h"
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

constexpr CaptionLook kLooks[4] = {
    {"Clean", "Clean: white words, a phrase at a time"},
    {"Boxed", "Boxed: words on a dark box"},
    {"Word pop", "Word pop: word by word, the spoken word on an Vovozez box"},
    {"Big", "Big: large words, centred, one at a time"},
};

struct ColourChoice {
  std::optional<SlideTheme> theme;
  std::string_view name;
  std::uint32_t background, text, highlight;
};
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

std::span<const CaptionLook, 4> look_table() { return std::span<const CaptionLook, 4>(kLooks); }

void apply_look(CaptionStyle& c, std::size_t look) {
  c.font = CaptionFont::Sans;
  c.text_color = Color::rgba(1, 1, 1, 1);
  c.pill_color = Color::rgba(0, 0, 0, 1);
  const Color white = Color::rgba(1, 1, 1, 1);
  switch (look) {
    case 0:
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

std::optional<std::size_t> current_look(const CaptionStyle& captions) {
  for (std::size_t i = 0; i < 4; ++i) {
    CaptionStyle probe = captions;
    apply_look(probe, i);
    // Plain equality: a value that is not a number matches no look.
    if (probe == captions) return i;
  }
  return std::nullopt;
}

namespace {

void look_tiles(Ui& ui, inspector::StyleTab& tab) {
  const auto p = ui_kit::theme(ui);
  const auto tiles = inspector::four_tiles(ui, 62);
  const Rect row{tiles[0].min, tiles[3].max};
  const auto current = current_look(tab.working.captions);
  for (std::size_t i = 0; i < 4; ++i) {
    const Rect box{tiles[i].min, {tiles[i].max.x, tiles[i].min.y + 40}};
    const ui_kit::Response r =
        ui.interact({box.min, {box.max.x, row.max.y}}, ui.widget_id("caption-look", std::to_string(i)), ui_kit::Sense::Click);
    const ui_kit::Interaction it = ui_kit::interaction_for(ui, r);
    const ui_kit::Color hair = p.hairline;
    ui_kit::paint_rounded_rect(ui, box, 8, ui_kit::mix_color(p.sunken, p.surface, 0.6f * it.hover), &hair);
    const Rect preview = box.shrink(4);
    ui.fill_rect(preview, 4, ui_kit::Color::rgb(0x2A2A2A));
    const ui_kit::Color light = ui_kit::Color::rgb(0xF7F5F2);
    const float cx = preview.center().x, line = box.min.y + 27;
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
    const bool on = current == i;
    if (on) ui.stroke_rect(box.expand(1.5f), 9, 2, p.text);
    centred(kLooks[i].name, ui_kit::font(2, 12), on ? p.text : ui_kit::mix_color(p.text_muted, p.text, it.hover),
            row.min.y + 52);
    ui.access({r.id, ui_kit::Role::RadioButton, std::string(kLooks[i].name), {}, on, on, !r.enabled, r.has_focus, box});
    ui_kit::hover_tooltip(ui, r, kLooks[i].description);
    if (r.clicked) {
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
  const float s = std::clamp((W - 64 - 5 - 30) / 7, 16.0f, 24.0f);
  const auto& current = tab.working.captions.theme;
  for (std::size_t i = 0; i < 7; ++i) {
    const ColourChoice& c = kColours[i];
    const float x = label.max.x + 5 + float(i) * (s + 5);
    const Rect cell{{x, row.center().y - s * 0.5f}, {x + s, row.center().y + s * 0.5f}};
    const ui_kit::Response r = ui.interact(cell, ui.widget_id("caption-colours", std::to_string(i)), ui_kit::Sense::Click);
    const Rect sq = cell.shrink(2);
    ui.fill_rect(sq, 3, ui_kit::Color::rgb(c.background));
    if (c.theme == SlideTheme::Paper || c.theme == SlideTheme::Minimal) ui.stroke_rect(sq, 3, 0.5f, ui_kit::Color{0, 0, 0, 60});
    const float mid = sq.center().y;
    ui.line({sq.min.x + 3.5f, mid - 2.5f}, {sq.min.x + 9.5f, mid - 2.5f}, 2, ui_kit::Color::rgb(c.text));
    ui.line({sq.min.x + 3.5f, mid + 2.5f}, {sq.min.x + 12.5f, mid + 2.5f}, 2, ui_kit::Color::rgb(c.highlight));
    const bool on = current == c.theme;
    if (on) ui.stroke_rect(cell.shrink(0.5f), 6, 1.5f, p.text);
    else if (r.hovered) ui.stroke_rect(cell.shrink(0.5f), 6, 1, p.surface_hover);
    ui.access({r.id, ui_kit::Role::RadioButton, std::string(c.name), {}, on, on, !r.enabled, r.has_focus, cell});
    ui_kit::hover_tooltip(ui, r, c.name);
    if (r.clicked && !on) {
      tab.working.captions.theme = c.theme;
      tab.label = "Caption colours";
    }
  }
}

}  // namespace

bool looks(Ui& ui, inspector::StyleTab& tab, Editor&) {
  const auto p = ui_kit::theme(ui);
  bool more = false;
  inspector::card(ui, [&](Ui& c) {
    const float W = ui_kit::available_width(c);
    const Rect head = c.allocate({W, 28});
    const auto ts = c.measure_text("Captions", ui_kit::font(2, 13));
    c.text({head.min.x, head.center().y - ts.y * 0.5f}, "Captions", ui_kit::font(2, 13), p.text);
    Ui end = c.child(head, Ui::Flow::RightToLeft, Ui::Align::Center);
    end.set_spacing({8, 8});
    bool& on = tab.working.captions.enabled;
    ui_kit::Toggle t;
    t.on = &on;
    t.accessibility_label = "Captions";
    if (ui_kit::toggle(end, t).changed) tab.label = on ? "Show captions" : "Hide captions";
    if (ui_kit::button_ui(end, ui_kit::KitButton("More…").with_size(ui_kit::ButtonSize::Small)).clicked) more = true;
    if (!on) return;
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

void style_sections(Ui& ui, inspector::StyleTab& tab, Editor&) {
  CaptionStyle& c = tab.working.captions;
  std::vector<inspector::SettingGroup> groups;
  groups.push_back({{
                        inspector::real_row("Size", c.size, 20, 90, 40, "px"),
                        inspector::real_row("Width", c.max_width, 0.3f, 1, 0.7f, "%", 100),
                        inspector::real_row("Margin", c.margin, 0, 0.3f, 0.07f, "%", 100),
                        {"Keep clear of the camera", std::nullopt,
                         SettingControl{SettingControl::Toggle{[&]() -> bool& { return c.avoid_camera; }}}},
                    },
                    "Place and size",
                    {},
                    true});
  groups.push_back({{
                        {"Capitals", std::nullopt, SettingControl{SettingControl::Toggle{[&]() -> bool& { return c.uppercase; }}}},
                        {"Box behind words", std::nullopt, SettingControl{SettingControl::Toggle{[&]() -> bool& { return c.pill; }}}},
                    },
                    "Font and colours",
                    {},
                    true});
  groups.push_back({{
                        {"Sound labels", std::nullopt,
                         SettingControl{SettingControl::Toggle{[&]() -> bool& { return c.sound_labels; }}}},
                        {"Narration", std::nullopt,
                         SettingControl{SettingControl::Toggle{[&]() -> bool& { return c.narration; }}}},
                    },
                    "Include",
                    {},
                    true});
  inspector::setting_groups(ui, tab, std::move(groups));
}

}  // namespace palvoro::captions_tab
