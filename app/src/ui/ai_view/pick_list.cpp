// The pickers' long lists: a list that draws only its visible rows, the
// pick row, and the small lines and buttons around the lists.

#include <algorithm>
#include <cmath>

#include "app/src/ui/ai_view/ai_view.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ai_view {

using settings_view::SettingsRequest;
using ui_kit::AccessNode;
using ui_kit::available_width;
using ui_kit::button_ui;
using ui_kit::ButtonKind;
using ui_kit::ButtonSize;
using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Galley;
using ui_kit::KitButton;
using ui_kit::Palette;
using ui_kit::Rect;
using ui_kit::Response;
using ui_kit::Role;
using ui_kit::Sense;
using ui_kit::TextLayout;
using ui_kit::theme;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

constexpr const char* kSelectedGlyph = "\xee\x86\x84";
constexpr const char* kUnselectedGlyph = "\xee\x86\x8a";

// One line of text cut with "…" to `width`, its whole text as a tooltip
// when it was cut.
void cut_line(Ui& ui, std::string_view text, FontChoice font, Color color, float width) {
  // The width is kept at 1 or more, so a row with no room left still gives the layout a positive
  // width. Breaking anywhere lets the cut fall inside a long word instead of dropping the whole
  // word.
  TextLayout layout = TextLayout::single(std::string(text), font, color, std::max(1.0f, width), 1);
  layout.break_anywhere = true;
  Galley g = ui.layout_text(layout);
  Rect r = ui.allocate(g.size);
  ui.galley(r.min, g);
  // The layout above is already cut, so the text is measured again uncut. The half point of slack
  // keeps rounding from giving a tooltip to text that fits: at a width of 120, text 120.4 wide
  // gets none and text 120.6 wide gets one.
  const Vec2 whole = ui.measure_text(text, font);
  if (whole.x > width + 0.5f) {
    Response hover = ui.interact(r, ui.id("cut-line"), Sense::Hover);
    ui_kit::hover_tooltip(ui, hover, text);
  }
}

}  // namespace

// Three rows give 102 points and twenty give 255, where the half row left showing hints that the
// list scrolls. An empty list has height 0.
float pick_list_height(std::size_t count) { return std::min(float(count), 7.5f) * kPickRowHeight; }

void pick_list(Ui& ui, std::string_view salt, std::size_t count,
               const std::function<void(Ui&, std::size_t, std::size_t)>& rows) {
  // Rows must follow one another exactly `kPickRowHeight` apart, because the range to draw is
  // worked out from that height; a vertical gap would shift them. The spacing is set on the
  // caller's `ui` and is not restored here.
  ui.set_spacing({ui.spacing().x, 0});
  settings_view::scroll_rows(ui, ui.id(salt), pick_list_height(count), kPickRowHeight, count, rows);
}

PickRow pick_row(Ui& ui, std::string_view title, std::string_view subtitle, bool selected, bool enabled,
                 bool has_preview) {
  const Palette p = theme(ui);
  const Rect R = ui.allocate({available_width(ui), kPickRowHeight});
  const ui_kit::Id id = ui.id("pick-row");
  // The preview button is its own widget on top of the row; a click on it
  // must not pick the row.
  Rect preview = Rect::from_size({R.max.x - 30, R.center().y - 12}, {24, 24});
  // Tested by position alone, so it holds whether or not the button itself reports a click.
  const bool over_preview = has_preview && preview.contains(ui.host().input().pointer);
  // A disabled row still senses hover, so it keeps its hover background but cannot be clicked.
  Response r = ui.interact(R, id, enabled ? Sense::Click : Sense::Hover);
  const float t = ui_kit::animate_bool_eased(ui, ui_kit::make_id("h", id), r.hovered, 0.12f);
  const Color bg = selected ? p.accent_soft : p.surface_hover.scaled(0.8f * t);
  if (bg.a > 0) ui.fill_rect(R, 5, bg);
  ui_kit::paint_text_centered(ui, selected ? kSelectedGlyph : kUnselectedGlyph, R.min.x + 16, R.center().y, 14,
                              selected ? p.accent : p.text_muted, selected);
  {
    Ui text = ui.child(R);
    // Intersecting with the list's own clip keeps the text of a half-scrolled row from showing
    // outside the list.
    text.set_clip(Rect{{R.min.x + 4, R.min.y}, {R.max.x - 4, R.max.y}}.intersect(ui.clip()));
    ui_kit::paint_text(text, title, FontChoice{FontFamily::Medium, 13}, enabled ? p.text : p.text_disabled, R.min.x + 30,
                       R.min.y + 11, 0);
    if (!subtitle.empty())
      ui_kit::paint_text(text, subtitle, FontChoice{FontFamily::Proportional, 11}, p.text_muted, R.min.x + 30,
                         R.min.y + 25, 0);
  }
  // The row is painted by hand, so this node is what tells a screen reader its name and state.
  AccessNode n;
  n.id = id;
  n.role = Role::Button;
  n.label = std::string(title);
  n.selected = selected;
  n.disabled = !enabled;
  n.rect = R;
  ui.access(n);

  PickRow out;
  // Added after the row's own interaction so that it lies on top. It works on a disabled row too,
  // since `enabled` only blocks picking.
  if (has_preview) {
    Ui button = ui.child(preview, Ui::Flow::LeftToRight, Ui::Align::Center);
    out.preview_clicked =
        button_ui(button, KitButton::icon_button(kPreviewGlyph, "Preview").with_size(ButtonSize::Small)).clicked;
  }
  // A pointer click over the preview never picks, but a key press does even while the pointer
  // happens to rest there.
  out.picked = enabled && r.clicked && !out.preview_clicked && !(over_preview && !r.clicked_by_key);
  return out;
}

void loading_line(Ui& ui, std::string_view text) {
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& line) {
    ui_kit::feedback::spinner(line, ui_kit::feedback::BusySpinner{std::nullopt, 14});
    const FontChoice font{FontFamily::Proportional, 13};
    Vec2 size = line.measure_text(text, font);
    line.text(line.allocate(size).min, text, font, theme(line).text_secondary);
  }, "loading");
}

bool list_failure(Ui& ui, std::string_view error) {
  bool retry = false;
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& line) {
    // The button comes first so that `available_width` below is what remains beside it, and a long
    // error is cut to that.
    retry = button_ui(line, KitButton("Retry").with_size(ButtonSize::Small)).clicked;
    cut_line(line, error, FontChoice{FontFamily::Proportional, 12}, theme(line).danger, available_width(line));
  }, "failure");
  return retry;
}

void name_label(Ui& ui, std::string_view text) {
  cut_line(ui, text, FontChoice{FontFamily::SemiBold, 13}, theme(ui).text, available_width(ui));
}

// Nothing is played here: a click only queues a request to open `address`, which the owner of
// `requests` carries out.
void listen_button(Ui& ui, const std::string& address, RequestList& requests) {
  if (button_ui(ui, KitButton("Listen")
                        .with_icon(kPreviewGlyph)
                        .with_kind(ButtonKind::Ghost)
                        .with_size(ButtonSize::Small)
                        .with_tooltip("Play a sample"))
          .clicked)
    requests.push_back(SettingsRequest::open_link(address));
}

}  // namespace palvoro::ai_view
