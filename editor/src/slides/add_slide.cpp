#include "editor/src/slides/add_slide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/src/cells/blocks.h"
#include "editor/src/slides/saved_slides.h"
#include "editor/src/slides/slide_card.h"
#include "editor/src/state/slide_preview.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::add_slide {
namespace {

using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

constexpr std::string_view kSlideShortNames[] = {"Title", "Points", "Number", "Image", "Split",
                                            "End",   "Before / After", "Page", "Blank"};
constexpr std::string_view kSlideDescriptions[] = {"Introduce your story",    "Explain the key ideas",
                                              "Make a result stand out", "Show a picture",
                                              "Explain what is on screen", "Leave a clear next step",
                                              "Compare two pictures",    "An imported page",
                                              "Start with an empty canvas"};

std::size_t template_byte(SlideTemplate kind) { return std::min<std::size_t>(static_cast<std::size_t>(kind), 8); }

bool saved_shows_unchosen(const SlidePreview& p) { return p.saved_mode && !p.saved_template; }

void pick_template(EditorState& s, SlideTemplate kind) { edits::reset_slide_preview(s, kind); }

// The Templates choices: six tiles, the two special kinds and the starting
// points.
void template_choices(Ui& ui, EditorState& s, float choices_height) {
  const SlidePreview& p = *s.slide_preview;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const float avail = ui.max_rect().width();
  const float col = std::max((avail - 12) / 2, 40.0f);
  const float pic_h = std::min(col * 9 / 16, std::max(choices_height - 58, 44.0f));
  std::optional<SlideTemplate> chosen;
  const auto thumbs = saved_slides::kind_thumbnails(ui.host(), s);
  for (int row = 0; row < 3; ++row) {
    const Rect line = ui.allocate({avail, pic_h + 26});
    for (int c = 0; c < 2; ++c) {
      const auto kind = static_cast<SlideTemplate>(row * 2 + c);
      const Rect tile{{line.min.x + c * (col + 12), line.min.y}, {line.min.x + c * (col + 12) + col, line.max.y}};
      const ui_kit::Response r =
          ui.interact(tile, ui.id("slide-kind-" + std::to_string(row * 2 + c)), ui_kit::Sense::Click);
      const Rect pic{tile.min, {tile.max.x, tile.min.y + pic_h}};
      ui.fill_rect(pic, 5, pal.sunken);
      {
        float w = pic.width(), h = w * 9 / 16;
        if (h > pic.height()) h = pic.height(), w = h * 16 / 9;
        const Vec2 o{pic.min.x + (pic.width() - w) / 2, pic.min.y + (pic.height() - h) / 2};
        // Until the kind's picture in the project's look is drawn, a sketch
        // of the kind holds its place.
        if (thumbs && thumbs->at(template_byte(kind)) != 0)
          ui_kit::paint_picture(ui, thumbs->at(template_byte(kind)), Rect{o, {o.x + w, o.y + h}});
        else
          cards_ui::kind_sketch(ui, Rect{o, {o.x + w, o.y + h}}, kind);
      }
      const bool selected = tile_selected(p, kind);
      if (selected) {
        ui.stroke_rect(pic, 5, 2, pal.accent);
      } else {
        ui.stroke_rect(pic, 5, 1, r.hovered ? pal.accent : pal.border);
      }
      const ui_kit::FontChoice f = ui_kit::font(1, 12);
      const std::string_view name = short_name(kind);
      const Vec2 ts = ui.measure_text(name, f);
      ui.text({tile.min.x + (col - ts.x) / 2, pic.max.y + (26 - ts.y) / 2}, name, f, pal.text);
      ui_kit::AccessNode node;
      node.id = r.id;
      node.role = ui_kit::Role::RadioButton;
      node.label = std::string(name);
      node.checked = node.selected = selected;
      node.rect = tile;
      ui.access(std::move(node));
      (void)ui_kit::hover_tooltip(ui, r, description(kind));
      if (r.clicked) chosen = kind;
    }
    (void)ui.allocate({avail, 8});
  }
  ui_kit::wrapped_text(ui, "Uses this project\u2019s slide look and logo.", ui_kit::font(0, 11), pal.text_muted);
  (void)ui.allocate({avail, 12});
  const bool step_on = p.slide.step.has_value() && !p.saved_template;
  if (ui_kit::button_ui(ui, ui_kit::KitButton("Step by step")
                                .with_tooltip("Start a numbered Split slide. Add next step continues the sequence.")
                                .with_selected(step_on)
                                .with_full_width(true))
          .clicked) {
    edits::choose_step_slide(s);
    return;
  }
  const bool ba_on = p.slide.template_ == SlideTemplate::BeforeAfter && !p.saved_template;
  if (ui_kit::button_ui(ui, ui_kit::KitButton("Before / After")
                                .with_tooltip("Compare two pictures. Each has its own Fit or Fill; portrait output "
                                              "stacks them.")
                                .with_selected(ba_on)
                                .with_full_width(true))
          .clicked)
    chosen = SlideTemplate::BeforeAfter;
  (void)ui.allocate({avail, 12});
  ui_kit::wrapped_text(ui, "More starting points", ui_kit::font(2, 12), pal.text_secondary);
  const float bw = (avail - ui.spacing().x) / 2;
  std::optional<std::uint8_t> start;
  for (int row = 0; row < 2; ++row) {
    Ui line = ui.child(ui.allocate({avail, 28}), Ui::Flow::LeftToRight);
    for (int c = 0; c < 2; ++c) {
      const auto index = static_cast<std::uint8_t>(row * 2 + c);
      const StartingPoint& sp = kStartingPoints[index];
      if (ui_kit::button_ui(line, ui_kit::KitButton(std::string(sp.name))
                                      .with_tooltip(std::string(sp.tooltip))
                                      .with_min_width(bw)
                                      .with_selected(p.starting_kind == index))
              .clicked)
        start = index;
    }
  }
  if (start) {
    edits::choose_starting_point(s, *start);
  } else if (chosen) {
    pick_template(s, *chosen);
  }
}

}  // namespace

std::string_view short_name(SlideTemplate kind) { return kSlideShortNames[template_byte(kind)]; }
std::string_view description(SlideTemplate kind) { return kSlideDescriptions[template_byte(kind)]; }

std::string clock_text(double ms) {
  const auto hundredths = static_cast<long long>(std::floor(std::max(std::isfinite(ms) ? ms : 0.0, 0.0) / 10));
  char out[32];
  std::snprintf(out, sizeof out, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
  return out;
}

Placement placement(const EditorState& s) {
  auto timeline = edits::preview_template(s);
  if (!timeline) return {timeline.error().to_string(), false};
  return {clock_text(timeline->start_ms) +
              (timeline->splits_clip ? " \u00b7 Recording continues after the slide" : " \u00b7 Between clips"),
          true};
}

std::string insert_label(const SlidePreview& p) {
  if (p.saved_template) return "Insert saved slide";
  if (p.starting_kind && *p.starting_kind < kStartingPoints.size())
    return "Insert " + std::string(kStartingPoints[*p.starting_kind].name);
  if (p.slide.step) return "Insert Step";
  return "Insert " + std::string(short_name(p.slide.template_));
}

bool insert_enabled(const SlidePreview& p, const Placement& placement) {
  return placement.ok && !saved_shows_unchosen(p);
}

bool tile_selected(const SlidePreview& p, SlideTemplate kind) {
  return p.slide.template_ == kind && !p.saved_template && !p.starting_kind && !p.slide.step;
}

Action read_keys(ui_kit::Host& host, EditorState& s) {
  if (!s.slide_preview || host.text_field_active()) return Action::None;
  if (host.consume_key(ui_kit::Key::Escape)) return Action::Cancel;
  if (host.key_pressed(ui_kit::Key::Enter) && !saved_shows_unchosen(*s.slide_preview)) {
    (void)host.consume_key(ui_kit::Key::Enter);
    return Action::Insert;
  }
  constexpr ui_kit::Key kDigits[] = {ui_kit::Key::Num1, ui_kit::Key::Num2, ui_kit::Key::Num3,
                                     ui_kit::Key::Num4, ui_kit::Key::Num5, ui_kit::Key::Num6};
  for (std::size_t i = 0; i < std::size(kDigits); ++i) {
    if (host.consume_key(kDigits[i])) pick_template(s, static_cast<SlideTemplate>(i));
  }
  return Action::None;
}

bool perform(EditorState& s, Action action, std::vector<EditorEffect>& effects) {
  if (action == Action::Cancel) {
    const bool resume = edits::cancel_slide_preview(s);
    effects.push_back(EditorEffect::toast(ToastLevel::Info, "Slide preview canceled", std::nullopt, 2.0));
    return resume;
  }
  if (action == Action::Insert) {
    auto inserted = edits::insert_slide_preview(s);
    if (inserted) {
      effects.push_back(EditorEffect::edit_notice("Slide inserted"));
    } else {
      effects.push_back(EditorEffect::toast(ToastLevel::Error, inserted.error().to_string(), std::nullopt, 4.5));
    }
  }
  return false;
}

bool mode_header(Ui& ui, Rect rect, std::string_view title, std::string_view close_tip, float close_right) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const Rect header{rect.min, {rect.max.x, rect.min.y + 42}};
  const ui_kit::FontChoice font = ui_kit::font(2, 13);
  const Vec2 ts = ui.measure_text(title, font);
  ui.text({header.min.x + 16, header.min.y + (42 - ts.y) / 2}, title, font, pal.text);
  Ui close = ui.child(Rect{{header.max.x - close_right - 28, header.min.y + 7}, {header.max.x - close_right, header.min.y + 35}});
  return ui_kit::button_ui(close, ui_kit::KitButton::icon_button(ui_kit::icons::kX, std::string(close_tip))).clicked;
}

void open(Editor& e) {
  if (!e.project) return;
  if (edits::open_slide_preview(*e.project, e.project->playhead_ms, e.playing)) e.playing = false;
}

void show(Editor& e, Ui& ui, Rect rect) {
  if (!e.project || !e.project->slide_preview) return;
  EditorState& s = *e.project;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  Action action = Action::None;

  // Header.
  const Rect header{rect.min, {rect.max.x, rect.min.y + 42}};
  if (mode_header(ui, header, "Add a slide", "Cancel adding slide", 10)) action = Action::Cancel;

  // Choices.
  const float band_top = std::max(rect.max.y - 140, header.max.y);
  const Rect choices{{rect.min.x + 16, header.max.y + 8}, {rect.max.x - 16, band_top - 8}};
  {
    Ui area = ui.child(choices);
    area.push_id("slide-draft-choices");
    int tab = s.slide_preview->saved_mode ? 1 : 0;
    const int was = tab;
    (void)ui_kit::Segmented<int>(tab).option(0, "Templates").option(1, "Saved").fill().ui(area);
    if (tab != was) {
      if (tab == 1) {
        s.slide_preview->saved_mode = true;
        ++s.edit_revision;
      } else {
        pick_template(s, s.slide_preview->slide.template_);
      }
    }
    (void)area.allocate({choices.width(), 8});
    const Rect list{{choices.min.x, area.cursor().y}, choices.max};
    inspector::scroll_area(area, list, "slide-choices", [&](Ui& inner) {
      if (!s.slide_preview) return;
      if (s.slide_preview->saved_mode) {
        saved_slides::show_list(inner, e);
      } else {
        template_choices(inner, s, list.height());
      }
    });
  }

  // Where it lands, Insert and Cancel.
  if (s.slide_preview) {
    Ui band = ui.child(Rect{{rect.min.x + 16, band_top + 8}, {rect.max.x - 16, rect.max.y - 8}});
    band.set_spacing({6, 6});
    SlidePreview& p = *s.slide_preview;
    std::vector<ui_kit::menu::SelectEntry> options;
    for (std::string_view n : kLocationNames) options.push_back({std::string(n), std::nullopt});
    const auto current = static_cast<std::size_t>(p.location);
    std::vector<bool> checked(options.size(), false);
    checked[current] = true;
    band.push_id("insertion-location");
    const auto picked = ui_kit::menu::select_core(band, options, current, checked, "Select\u2026", band.max_rect().width());
    if (picked.chosen && *picked.chosen != current && *picked.chosen < kLocationNames.size()) {
      p.location = static_cast<InsertionLocation>(*picked.chosen);
      ++s.edit_revision;
    }
    const Placement where = placement(s);
    ui_kit::wrapped_text(band, where.text, ui_kit::font(0, 12), where.ok ? pal.text_secondary : pal.warning);
    Ui insert = band.child(band.allocate({band.max_rect().width(), 32}));
    insert.set_enabled(insert_enabled(p, where));
    if (ui_kit::button_ui(insert, ui_kit::KitButton(insert_label(p))
                                      .with_kind(ui_kit::ButtonKind::Primary)
                                      .with_full_width(true))
            .clicked)
      action = Action::Insert;
    if (ui_kit::button_ui(band, ui_kit::KitButton("Cancel").with_kind(ui_kit::ButtonKind::Ghost).with_full_width(true))
            .clicked)
      action = Action::Cancel;
  }

  const Action keyed = read_keys(ui.host(), s);
  if (action != Action::Cancel && keyed != Action::None) action = keyed;
  if (perform(s, action, e.effects)) e.playing = true;
  // The person has now seen the placement for the timeline as it is.
  if (s.slide_preview) s.slide_preview->clip_revision = s.clip_revision;
}

}  // namespace palvoro::add_slide
