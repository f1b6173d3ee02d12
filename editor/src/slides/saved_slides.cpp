#include "editor/src/slides/saved_slides.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <system_error>
#include <variant>

#include "base/src/dirs.h"
#include "base/src/json/json.h"
#include "compositor/src/cards/draw.h"
#include "compositor/src/pictures/picture_cache.h"
#include "compositor/src/scene/tone.h"
#include "editor/src/slides/add_slide.h"
#include "editor/src/state/slide_preview.h"
#include "editor/src/slides/template_sheet.h"
#include "editor/src/common/slide_pictures.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/slides/templates.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::saved_slides {
namespace {

namespace fs = std::filesystem;
using ui_kit::Id;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

std::atomic<std::uint64_t> g_counter{1};

struct ListCache {
  std::uint64_t counter = 0;
  fs::path folder;
  std::variant<slide_templates::TemplateList, std::string> result;
};

struct KindCache {
  std::string key;
  std::array<Id, 9> pictures{};
};

// What a card read of its package, by the package's revision.
struct CardPackage {
  std::string revision;
  std::optional<slide_templates::LoadedTemplate> loaded;
};

using slide_pictures::share_left;
using slide_pictures::spend_since;

}  // namespace


namespace {

std::string library_error_text(const Error& e) { return e.to_string(); }

std::string slide_logo_stamp(const EditorState& s) {
  const auto& logo = s.style.slide_branding.logo;
  if (!logo) return {};
  fs::path path = logo->path;
  if (path.is_relative() && s.folder) path = *s.folder / path;
  std::error_code ec;
  const auto time = fs::last_write_time(path, ec);
  return path.string() + "|" + (ec ? std::string() : std::to_string(time.time_since_epoch().count()));
}

void saved_card(Ui& ui, Editor& e, const slide_templates::TemplateSummary& t, const fs::path& folder) {
  EditorState& s = *e.project;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  CardPackage& pkg = ui.host().get_or(ui.id(std::string("saved-slide-package") + ":" + t.id), CardPackage{});
  if (pkg.revision != t.revision && share_left(ui.host())) {
    const auto began = std::chrono::steady_clock::now();
    pkg.revision = t.revision;
    auto loaded = slide_templates::load(folder, t.id);
    pkg.loaded = loaded ? std::optional(std::move(*loaded)) : std::nullopt;
    spend_since(ui.host(), began);
  }
  const float w = std::max(ui.max_rect().width() - 10, 100.0f);
  const Rect r = ui.allocate({w, 70});
  const ui_kit::Response hit = ui.interact(r, ui.id(std::string("saved-slide-card") + ":" + t.id), ui_kit::Sense::Click);
  const auto& previewed = s.slide_preview ? s.slide_preview->saved_template : std::nullopt;
  const bool selected = previewed && previewed->id == t.id && previewed->library == folder;
  ui.stroke_rect(r, 5, selected ? 1.5f : 1.0f, selected ? pal.accent : pal.border);
  const Rect pic{{r.min.x + 7, r.min.y + 8}, {r.min.x + 103, r.min.y + 62}};
  ui.fill_rect(pic, 3, pal.sunken);
  bool custom_logo = false;
  if (pkg.loaded) {
    const SlideItem slide = slide_templates::instantiate(*pkg.loaded);
    custom_logo = slide.logo.mode == SlideLogoMode::Custom;
    if (const Id thumb = thumbnail(ui.host(), s, slide)) (void)slide_pictures::paint_fitted(ui, thumb, pic);
  }
  const ui_kit::FontChoice name_font = ui_kit::font(1, 13);
  const float text_x = pic.max.x + 8;
  const float room = std::max(r.max.x - 30 - text_x - 3, 20.0f);
  const std::string name = ui_kit::fit_one_line(ui, t.name, name_font, room);
  ui.text({text_x, r.min.y + 11}, name, name_font, pal.text);
  ui.text({text_x, r.max.y - 17 - 12}, kind_line(t.template_, t.numbered_step, custom_logo), ui_kit::font(0, 11),
          pal.text_muted);
  {
    Ui menu_button = ui.child(Rect{{r.max.x - 30, r.min.y + 5}, {r.max.x - 6, r.min.y + 29}});
    const Id menu_id = ui.id(std::string("saved-slide-menu") + ":" + t.id);
    const ui_kit::Response b =
        ui_kit::button_ui(menu_button, ui_kit::KitButton::icon_button("\xEE\x87\xBE", "Manage " + t.name));
    if (b.clicked) ui.host().toggle_popup(menu_id);
    (void)ui.popup(menu_id, b.rect, ui_kit::menu::menu_popup_style(180), [&](Ui& m) {
      if (ui_kit::menu::item_ui(m, ui_kit::menu::MenuItem{"Rename\u2026"}).clicked) {
        slide_templates::open_manage_sheet(m.host(), folder, t.id, false);
        m.host().close_popup(menu_id);
      }
      if (ui_kit::menu::item_ui(m, ui_kit::menu::MenuItem{"Delete\u2026"}).clicked) {
        slide_templates::open_manage_sheet(m.host(), folder, t.id, true);
        m.host().close_popup(menu_id);
      }
    });
  }
  if (hit.clicked) {
    if (auto shown = edits::open_saved_template(s, folder, t.id); !shown)
      e.push_effect(EditorEffect::toast(ToastLevel::Error, shown.error().to_string(), std::nullopt, 4.5));
  }
  (void)ui.allocate({w, 6});
}

}  // namespace

fs::path library() { return app_data_dir() / "slide-templates"; }

std::uint64_t library_counter() { return g_counter.load(); }
void library_changed() { g_counter.fetch_add(1); }

std::string kind_line(SlideTemplate kind, bool step, bool custom_logo) {
  return std::string(step ? "Step" : add_slide::short_name(kind)) + " \u00b7 " +
         (custom_logo ? "Custom logo" : "Project logo");
}

const std::array<Id, 9>* kind_thumbnails(ui_kit::Host& host, EditorState& s) {
  KindCache& cache = host.get_or(ui_kit::make_id("slide-kinds"), KindCache{});
  const auto theme = static_cast<std::uint8_t>(style_tone::card_theme(s.style));
  const std::string key = "slide-kinds|" + std::to_string(theme) + "|" +
                          json::dump_compact(json::to_value(s.style.slide_branding)) + "|" + slide_logo_stamp(s);
  if (cache.key != key) {
    cache.key = key;
    cache.pictures = {};
  }
  for (std::uint8_t b = 0; b < 6; ++b) {
    if (cache.pictures[b] == 0) cache.pictures[b] = thumbnail(host, s, edits::blank_slide(static_cast<SlideTemplate>(b), 1));
  }
  return &cache.pictures;
}

void show_list(Ui& ui, Editor& e) {
  if (!e.project) return;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  ListCache& cache = ui.host().get_or(ui.id("saved-slide-list"), ListCache{});
  const fs::path folder = library();
  if (cache.counter != library_counter() || cache.folder != folder) {
    cache.counter = library_counter();
    cache.folder = folder;
    auto listed = slide_templates::list(folder);
    if (listed) cache.result = std::move(*listed);
    else cache.result = library_error_text(listed.error());
  }
  if (const auto* error = std::get_if<std::string>(&cache.result)) {
    ui_kit::wrapped_text(ui, *error, ui_kit::font(0, 12), pal.warning);
    return;
  }
  const auto list = std::get<slide_templates::TemplateList>(cache.result);
  if (list.templates.empty()) {
    ui_kit::wrapped_text(ui, "No saved templates yet", ui_kit::font(1, 13), pal.text);
    ui_kit::wrapped_text(ui, "Select a slide, then choose Save as template. Reuse its layout here in any project.",
                         ui_kit::font(0, 12), pal.text_secondary);
  }
  for (const auto& t : list.templates) {
    saved_card(ui, e, t, folder);
  }
  for (const auto& problem : list.problems) ui_kit::wrapped_text(ui, problem, ui_kit::font(0, 12), pal.warning);
  if (ui_kit::button_ui(ui, ui_kit::KitButton("Refresh saved templates")).clicked) library_changed();
}

}  // namespace palvoro::saved_slides
