#include "editor/src/narration/presenter_pane.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "ai/src/heygen/records.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/session/editor.h"
#include "editor/src/narration/narration_pane.h"
#include "editor/src/narration/presenter_commands.h"
#include "editor/src/narration/presenter_jobs.h"
#include "editor/src/state/edits/style_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/narration/picker_rows.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "base/src/log.h"

namespace palvoro::narration_ui {

using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

const std::string kPresenterGlyph = segmented::icon_glyph(0xE3A8);
const std::string kModelGlyph = segmented::icon_glyph(0xE1B0);

std::string size_label(std::string_view resolution) { return resolution == "4k" ? "4K" : std::string(resolution); }

std::string upper_first(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// A 1-point line across the card, 6 in from both ends.
void divider(Ui& ui) {
  const auto p = ui_kit::theme(ui);
  const Rect r = ui.allocate({ui_kit::available_width(ui), 1});
  ui.line({r.min.x + 6, r.min.y}, {r.max.x - 6, r.min.y}, 1, p.border);
}

void save_failed(const char* what, const Error& e) { log::line("editor", std::string(what) + e.to_string()); }

// The folded row: the avatar, its model and voice, and "Settings"; or,
// unfolded, what the body below holds and "Done".
void settings_row(Ui& ui, PaneState& pane, Editor& e, const AiSettings& settings) {
  const auto p = ui_kit::theme(ui);
  const Rect r = ui.allocate({ui_kit::available_width(ui), 44});
  const ui_kit::Response resp = ui.interact(r, ui.id("presenter-settings-row"), ui_kit::Sense::Click);
  const float hover = ui_kit::animate_bool_eased(ui, ui_kit::make_id("hover", resp.id), resp.hovered, 0.12f);
  if (hover > 0) ui.fill_rect(r, 6, p.surface_hover.scaled(hover));
  const bool unfolded = pane.presenter_unfolded;
  const float mid = r.center().y;
  const Vec2 disc{r.min.x + 22, mid};
  const auto shown = presenter::status_line(*e.project, settings);
  std::string title, detail;
  if (!unfolded && shown) {
    avatar_picker::disc_for(pane.avatars, ui, avatar_service(pane, e), disc, 13, shown->first.avatar_id, settings);
    title = shown->first.name;
    const auto engine = settings.presenter_engine_to_use();
    if (engine) detail = std::string(heygen::parse_avatar_engine(engine).label);
    if (settings.presenter_voice && !settings.presenter_voice->name.empty())
      detail += (detail.empty() ? "" : " \u00b7 ") + settings.presenter_voice->name;
  } else {
    ui.circle(disc, 13, p.accent_soft);
    ui_kit::paint_text_centered(ui, kPresenterGlyph, disc.x, disc.y, 15, ui_kit::selection_fill(p));
    title = "Presenter settings";
    detail = "Avatar, model and voice";
  }
  const std::string pill_text = unfolded ? "Done" : "Settings";
  const ui_kit::FontChoice pill_font{FontFamily::Proportional, 12};
  const float pill_w = ui.measure_text(pill_text, pill_font).x + 16 + 14;
  const Rect pill{{r.max.x - 8 - pill_w, mid - 11}, {r.max.x - 8, mid + 11}};
  ui.fill_rect(pill, 6, unfolded || resp.hovered ? p.surface_pressed : p.surface);
  const std::string icon = segmented::icon_glyph(unfolded ? 0xE182 : 0xE270);
  if (unfolded) {
    picker_rows::paint_line(ui, pill_text, pill_font, p.text, pill.min.x + 8, mid, pill_w);
    ui_kit::paint_text_centered(ui, icon, pill.max.x - 12, mid, 12, p.text);
  } else {
    ui_kit::paint_text_centered(ui, icon, pill.min.x + 12, mid, 12, p.text);
    picker_rows::paint_line(ui, pill_text, pill_font, p.text, pill.min.x + 22, mid, pill_w);
  }
  const float room = std::max(10.0f, pill.min.x - 8 - (r.min.x + 44));
  picker_rows::paint_line(ui, title, {FontFamily::Medium, 13}, p.text, r.min.x + 44, mid - 8, room);
  picker_rows::paint_line(ui, detail, {FontFamily::Proportional, 12}, p.text_muted, r.min.x + 44, mid + 9, room);
  if (resp.has_focus) ui.rect(r, 6, {}, 2, p.focus);
  ui_kit::hover_tooltip(ui, resp, unfolded ? "Fold the avatar, model and voice away"
                                           : "Change the avatar, its HeyGen model and its voice");
  ui.access({resp.id, ui_kit::Role::Button, title, detail, false, unfolded, false, resp.has_focus, r});
  if (resp.clicked) pane.presenter_unfolded = !pane.presenter_unfolded;
}

// A newly picked avatar presents the project from now on.
void adopt_avatar(PaneState& pane, Editor& e, const AiSettings& before, const AiSettings& after) {
  pane.presenter_wanted = false;
  if (!after.avatar) return;
  const PresenterStyle look{after.avatar->avatar_id, after.avatar->name};
  if (e.project->style.camera.presenter == look) return;
  edits::set_presenter(*e.project, look);
  const bool voice_changed = before.presenter_voice != after.presenter_voice;
  e.push_effect(EditorEffect::edit_notice(after.avatar->name +
                                          (voice_changed ? " is presenting, in their own voice" : " is presenting")));
}

void model_row(Ui& ui, PaneState& pane, Editor& e, const AiSettings& settings) {
  const auto engine = settings.presenter_engine_to_use();
  const heygen::AvatarEngine& info = heygen::parse_avatar_engine(engine);
  const std::string resolution = settings.presenter_resolution_to_use();
  const presenter::Summary sum = presenter::summary(pane, *e.project);
  std::string detail;
  const std::string per_minute = fmt::format("${:.2f}/min", info.dollars_per_minute);
  if (!sum.to_speak.empty() || !sum.to_present.empty()) {
    std::vector<std::uint64_t> present;
    for (std::uint64_t id : sum.to_present)
      if (std::find(sum.to_speak.begin(), sum.to_speak.end(), id) == sum.to_speak.end()) present.push_back(id);
    detail = per_minute + " \u00b7 " + presenter::cost_estimate(pane, *e.project, sum.to_speak, present) +
             " to present the rest";
  } else {
    detail = upper_first(std::string(info.description)) + " \u00b7 " + per_minute;
  }
  const ui_kit::Response r = presenter::row(ui, kModelGlyph, model_title(engine, resolution), detail);
  ui_kit::hover_tooltip(ui, r, "The HeyGen model your avatar is rendered with, and how sharp");
  ui_kit::Host& host = ui.host();
  const ui_kit::Id menu = ui.id("presenter-model-menu");
  if (r.clicked) host.toggle_popup(menu);
  if (!host.popup_open(menu)) return;
  std::optional<std::pair<std::string, std::string>> choice;
  std::vector<std::string> models = settings.avatar ? settings.avatar->engines : std::vector<std::string>{};
  if (models.empty() && engine) models.push_back(*engine);
  const float width = std::max(180.0f, r.rect.width());
  ui.popup(menu, r.rect, ui_kit::menu::menu_popup_style(width), [&](Ui& body) {
    model_menu(body, width, models, engine.value_or(""), resolution,
               settings.avatar ? settings.avatar->avatar_type : std::string(), choice);
  });
  if (!choice) return;
  auto saved = update_settings(pane, [&](AiSettings& a) {
    a.presenter_engine = choice->first;
    a.presenter_resolution = choice->second;
  });
  if (!saved) save_failed("couldn't save the presenter model: ", saved.error());
}

void redo_button(Ui& ui, PaneState& pane, Editor& e, const AiSettings& settings) {
  if (presenter::working_count(*e.project) > 0) return;
  const std::vector<std::uint64_t> ids = presenter::lines_to_remake(pane, *e.project, {});
  if (ids.empty()) return;
  const auto engine = presenter::engine_for_avatar(e.project->style.camera.presenter->look_id, settings);
  const std::string label(heygen::parse_avatar_engine(engine).label);
  double seconds = 0;
  for (const NarrationClip& c : e.project->project.narration)
    if (std::find(ids.begin(), ids.end(), c.id) != ids.end())
      if (auto clip = presenter::clip_of(*e.project, c, e.project->style.camera.presenter->look_id))
        seconds += clip->meta.duration_ms / 1000;
  const std::size_t n = ids.size();
  const std::string lines = n == 1 ? "line" : "lines";
  const std::string tooltip = fmt::format(
      "{} {} {} presented with another model. Make {} again with {}: {}. The current clips stay until the new ones "
      "are ready.",
      n, lines, n == 1 ? "was" : "were", n == 1 ? "it" : "them", label, presenter::cost_text(engine, seconds));
  const auto button = ui_kit::KitButton(fmt::format("Redo {} {} in {}", n, lines, label))
                          .with_kind(ui_kit::ButtonKind::Secondary)
                          .with_size(ui_kit::ButtonSize::Small)
                          .with_icon(segmented::icon_glyph(0xE036))
                          .with_tooltip(tooltip);
  if (ui_kit::button_ui(ui, button).clicked) e.push_effect(EditorEffect::remake_presenter_clips({}));
}

void voice_row(Ui& ui, PaneState& pane, Editor& e, const AiSettings& settings) {
  pane.presenter_voices.heygen = true;
  const voice_picker::Outcome out =
      voice_picker::chooser(pane.presenter_voices, ui, settings, voice_service(pane, e, true));
  if (out.code == voice_picker::Code::Chosen) {
    auto saved = update_settings(pane, [&](AiSettings& a) { a.presenter_voice = out.voice; });
    if (!saved) save_failed("couldn't save the narrator voice: ", saved.error());
  } else if (out.code == voice_picker::Code::OpenSettings) {
    e.push_request(EditorRequest{RequestKind::OpenAiSettings, std::nullopt, std::nullopt, std::nullopt});
  }
}

void settings_body(Ui& ui, PaneState& pane, Editor& e, const AiSettings& settings) {
  std::optional<avatar_picker::Presenter> shown;
  if (auto line = presenter::status_line(*e.project, settings)) shown = avatar_picker::Presenter{line->first, line->second};
  const avatar_picker::Outcome picked =
      avatar_picker::chooser(pane.avatars, ui, shown, settings, avatar_service(pane, e));
  if (picked.code == avatar_picker::Code::Chosen && picked.settings) {
    adopt_avatar(pane, e, settings, *picked.settings);
  } else if (picked.code == avatar_picker::Code::OpenSettings) {
    e.push_request(EditorRequest{RequestKind::OpenAiSettings, std::nullopt, std::nullopt, std::nullopt});
  }
  const AiSettings now = picked.settings ? *picked.settings : settings;
  if (now.avatar) {
    divider(ui);
    model_row(ui, pane, e, now);
    if (e.project->style.camera.presenter) redo_button(ui, pane, e, now);
  }
  divider(ui);
  voice_row(ui, pane, e, now);
}

}  // namespace

std::string model_title(const std::optional<std::string>& engine, const std::string& resolution) {
  return std::string(heygen::parse_avatar_engine(engine).label) + " \u00b7 " + size_label(resolution);
}

void model_menu(Ui& ui, float width, const std::vector<std::string>& models, const std::string& model,
                const std::string& size, const std::string& avatar_type,
                std::optional<std::pair<std::string, std::string>>& choice) {
  ui.set_spacing({ui.spacing().x, 0});
  const float inner = std::max(180.0f, width) - 8;
  ui.allocate({inner, 0});
  ui_kit::menu::heading(ui, "HeyGen model");
  for (const std::string& id : models) {
    ui_kit::menu::MenuItem item(std::string(heygen::parse_avatar_engine(id).label));
    item.check = id == model ? 1 : 0;
    // Each model's label is its own, so the rows keep apart by it.
    if (ui_kit::menu::item_ui(ui, item).clicked) choice = std::pair{id, size};
  }
  const auto sizes = heygen::resolutions(model.empty() ? std::nullopt : std::optional<std::string>(model), avatar_type);
  if (sizes.size() <= 1) return;
  ui_kit::separator(ui);
  ui_kit::menu::heading(ui, "Size");
  SegmentedControl control;
  std::uint8_t current = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    control = segmented::option_u8(std::move(control), static_cast<std::uint8_t>(i), sizes[i].second);
    if (sizes[i].first == size) current = static_cast<std::uint8_t>(i);
  }
  const std::uint8_t before = current;
  segmented::show(ui, control, current, "Size");
  if (current != before && current < sizes.size() && sizes[current].first != size)
    choice = std::pair{model, sizes[current].first};
  ui.allocate({inner, 6});
}

avatar_picker::AvatarService avatar_service(PaneState& pane, Editor& e) {
  avatar_picker::AvatarService service;
  if (pane.work) {
    const NarrationWork& w = *pane.work;
    service.stored_key = [key = w.key] { return key ? key(true) : std::nullopt; };
    service.list = w.list_looks;
    service.save_key = [save = w.save_key](const std::string& key) { return save ? save(true, key) : Status{}; };
  }
  service.save = [&pane](const AvatarChoice& choice) {
    return update_settings(pane, [&](AiSettings& a) { a.set_avatar(choice); });
  };
  service.wake = e.wake;
  return service;
}

void presenter_card(Ui& ui, PaneState& pane, Editor& e, const AiSettings& settings) {
  if (pane.avatars.open_request || pane.presenter_voices.open_request) pane.presenter_unfolded = true;
  if (settings.avatar && settings.presenter_voice) {
    settings_row(ui, pane, e, settings);
    if (!pane.presenter_unfolded) return;
    divider(ui);
  }
  settings_body(ui, pane, e, settings);
}

}  // namespace palvoro::narration_ui
