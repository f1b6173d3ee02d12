#include "editor/src/slides/template_sheet.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "base/src/json/json.h"
#include "base/src/unicode.h"
#include "editor/src/session/editor.h"
#include "editor/src/slides/slide_card.h"
#include "editor/src/slides/saved_slides.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "project/src/slides/operations.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

const Slice* first_clip(const EditorState& s, std::uint64_t id) {
  for (const Slice& c : s.project.slices) {
    if (c.slide && !c.slide->hold && c.slide->id == id) return &c;
  }
  return nullptr;
}

bool readable_file(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return false;
  std::ifstream in(p, std::ios::binary);
  return static_cast<bool>(in);
}

// The first `n` characters of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n) { return std::string(unicode::first_chars(text, n)); }

}  // namespace

namespace edits {

Result<slide_templates::TemplateSummary> save_slide_as_template(const EditorState& s, std::uint64_t slide_id,
                                                                 std::string_view name,
                                                                 const slide_templates::SaveOptions& options,
                                                                 const fs::path& library) {
  const SlideItem* slide = find_slide(s, slide_id);
  if (!slide) return fail("The source slide no longer exists");
  const Slice* clip = first_clip(s, slide_id);
  if (!clip) return fail("The source slide is no longer on the timeline");
  // The library copies pictures from where they are now.
  SlideItem source = s.folder ? slides::join_picture_refs(*slide, *s.folder) : *slide;
  if (options.keep_pictures) {
    for (const fs::path& p : SlideItem::pictures(source)) {
      if (!p.is_absolute() || !readable_file(p)) {
        return fail("The picture is missing or unreadable; replace it or save without pictures");
      }
    }
  }
  std::optional<slide_templates::TransitionChoice> transition;
  if (clip->transition) transition = slide_templates::TransitionChoice{clip->transition->move, clip->transition->ms};
  return slide_templates::save(library, name, std::move(source), slide->fixed_length, clip->slide->len_ms, transition,
                               options);
}

}  // namespace edits

namespace slide_templates {
namespace {

using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

bool has_pictures(const SlideItem& x) {
  if (x.image || x.after_image) return true;
  return std::any_of(x.elements.begin(), x.elements.end(), [](const SlideElement& e) {
    const auto* p = std::get_if<ElementPicture>(&e.kind);
    return p && !p->path.empty();
  });
}

bool has_custom_logo(const SlideItem& x) { return x.logo.mode == SlideLogoMode::Custom && !x.logo.logo.path.empty(); }

void preview(Ui& ui, EditorState& s, const SlideItem& slide, const SaveOptions& keep) {
  auto item = prepare_item(slide, keep);
  if (!item) return;
  SlideItem shown = s.folder ? slides::join_picture_refs(std::move(*item), *s.folder) : std::move(*item);
  const ui_kit::Id pic = saved_slides::thumbnail(ui.host(), s, shown);
  const ui_kit::Picture* p = pic ? ui_kit::find_picture(ui.host(), pic) : nullptr;
  const Rect line = ui.allocate({ui_kit::available_width(ui), 126});
  if (!p || p->width == 0 || p->height == 0) return;
  const float aspect = float(p->width) / float(p->height);
  const float w = std::min(aspect * 126, 224.0f), h = std::min(224 / aspect, 126.0f);
  const float left = std::round((line.width() - w) / 2 * 32) / 32;
  ui_kit::paint_picture(ui, pic, Rect{{line.min.x + left, line.min.y}, {line.min.x + left + w, line.min.y + h}});
}

struct Texts {
  const char* title;
  const char* subtitle;
  const char* confirm;
};

Texts texts(SheetMode mode) {
  switch (mode) {
    case SheetMode::Save:
      return {"Save slide as template",
              "Layout, appearance and timing policy are kept. New slides use each project’s logo.", "Save template"};
    case SheetMode::Rename:
      return {"Rename saved template", "Its ID stays the same. Existing slides keep their content.", "Rename template"};
    case SheetMode::Delete:
      break;
  }
  return {"Delete saved template?",
          "Removes it from Saved in every project. Slides already inserted keep their pictures and logo.",
          "Delete template"};
}

// The mode's operation; the toast's text.
Result<std::string> run(const TemplateSheet& t, const EditorState& s) {
  const fs::path library = saved_slides::library();
  switch (t.mode) {
    case SheetMode::Save: {
      PV_TRY_ASSIGN(auto saved, edits::save_slide_as_template(s, t.slide_id, t.name, t.keep, library));
      return "Saved “" + saved.name + "” in Add a slide → Saved";
    }
    case SheetMode::Rename: {
      PV_TRY_ASSIGN(auto renamed, rename(library, t.template_id, t.name));
      return "Renamed to “" + renamed.name + "”";
    }
    case SheetMode::Delete:
      break;
  }
  PV_TRY(remove(library, t.template_id));
  return "Removed “" + t.template_name + "” from Saved";
}

}  // namespace

std::optional<std::string> fingerprint(const EditorState& s, std::uint64_t slide_id) {
  const SlideItem* slide = edits::find_slide(s, slide_id);
  const Slice* clip = first_clip(s, slide_id);
  if (!slide || !clip) return std::nullopt;
  json::Value pictures = json::Value::array();
  for (const fs::path& p : SlideItem::pictures(*slide)) {
    pictures.push_back((p.is_relative() && s.folder ? *s.folder / p : p).string());
  }
  json::Value all = json::Value::array();
  all.push_back(json::to_value(*slide));
  all.push_back(json::to_value(*clip));
  all.push_back(std::move(pictures));
  return json::dump_compact(all);
}

std::optional<TemplateSheet>& sheet_state(ui_kit::Host& host) {
  return host.get_or(ui_kit::make_id("slide-template-sheet"), std::optional<TemplateSheet>{});
}

bool sheet_open(ui_kit::Host& host) { return sheet_state(host).has_value(); }

void open_for_save(ui_kit::Host& host, const EditorState& s, std::uint64_t slide_id) {
  auto seen = fingerprint(s, slide_id);
  if (!seen) return;
  TemplateSheet t;
  t.name = first_chars(SlideItem::label(*edits::find_slide(s, slide_id)), 80);
  t.slide_id = slide_id;
  t.project = s.session_number;
  t.seen = std::move(*seen);
  sheet_state(host) = std::move(t);
}

void open_manage_sheet(ui_kit::Host& host, const fs::path& library, std::string_view id, bool remove) {
  auto loaded = load(library, id);
  TemplateSheet t;
  t.mode = remove ? SheetMode::Delete : SheetMode::Rename;
  t.template_id = std::string(id);
  if (loaded) {
    t.template_name = loaded->definition.name;
    t.name = first_chars(loaded->definition.name, 80);
  } else {
    t.error = loaded.error().to_string();
  }
  sheet_state(host) = std::move(t);
}

void sheet(Editor& e, Ui& ui) {
  ui_kit::Host& host = ui.host();
  auto& state = sheet_state(host);
  if (!state) return;
  TemplateSheet& t = *state;
  const bool save = t.mode == SheetMode::Save;
  if (save && (!e.project || e.project->session_number != t.project)) {
    state.reset();
    return;
  }
  std::optional<std::string> now;
  if (save) now = fingerprint(*e.project, t.slide_id);
  bool changed = save && (!now || *now != t.seen);
  bool reviewed = false;
  bool entered = false;
  const auto pal = ui_kit::theme(ui);
  const Texts words = texts(t.mode);
  ui_kit::sheet::Sheet sh = ui_kit::sheet::width(
      ui_kit::sheet::subtitle(ui_kit::sheet::make("slide-template-editor", words.title), words.subtitle), 440);
  enum class Act { None, Cancel, Confirm };
  auto shown = ui_kit::sheet::show(
      sh, ui,
      [&](Ui& body) {
        body.set_spacing({8, 8});
        if (save) {
          if (changed) {
            ui_kit::wrapped_text(body, "The source slide changed. Review it before saving.", ui_kit::font(0, 12),
                                 pal.warning);
            if (now && ui_kit::button_ui(body, ui_kit::KitButton("Review latest slide")).clicked) {
              t.seen = *now;
              changed = false;
              reviewed = true;
            }
          }
          if (const SlideItem* slide = edits::find_slide(*e.project, t.slide_id)) {
            const bool pictures = has_pictures(*slide), logo = has_custom_logo(*slide);
            if (!pictures) t.keep.keep_pictures = false;
            if (!logo) t.keep.keep_custom_logo = false;
            preview(body, *e.project, *slide, t.keep);
            (void)ui_kit::checkbox_ui(body, ui_kit::Checkbox{std::string("Keep current text"), &t.keep.keep_text});
            Ui pictures_row = body.child(body.allocate({ui_kit::available_width(body), 24}));
            pictures_row.set_enabled(pictures);
            (void)ui_kit::checkbox_ui(pictures_row, ui_kit::Checkbox{std::string("Keep pictures"), &t.keep.keep_pictures});
            Ui logo_row = body.child(body.allocate({ui_kit::available_width(body), 24}));
            logo_row.set_enabled(logo);
            (void)ui_kit::checkbox_ui(logo_row, ui_kit::Checkbox{std::string("Keep custom logo"), &t.keep.keep_custom_logo});
          }
        }
        if (t.mode != SheetMode::Delete) {
          const ui_kit::Id field = body.id("template-name");
          if (std::exchange(t.focus_request, false)) host.request_focus(field);
          const auto r = cards_ui::words_box(body, field, t.name, "Template name", "Template name", 30);
          if (r.changed) t.name = first_chars(t.name, 80);
          entered = r.submitted;
          ui_kit::wrapped_text(body, "If the name is taken, a number is added: Name (2).", ui_kit::font(0, 11),
                               pal.text_secondary);
        } else {
          ui_kit::wrapped_text(body, t.template_name, ui_kit::font(1, 13), pal.text);
        }
        if (t.error) ui_kit::wrapped_text(body, *t.error, ui_kit::font(0, 12), pal.danger);
      },
      [&](Ui& footer) {
        Act act = Act::None;
        Ui confirm = footer.child(footer.allocate({150, 32}));
        confirm.set_enabled(!changed);
        ui_kit::KitButton button(words.confirm);
        button.kind = t.mode == SheetMode::Delete ? ui_kit::ButtonKind::Danger : ui_kit::ButtonKind::Primary;
        if (ui_kit::button_ui(confirm, std::move(button)).clicked) act = Act::Confirm;
        if (ui_kit::button_ui(footer, ui_kit::KitButton("Cancel")).clicked) act = Act::Cancel;
        return act;
      });
  Act act = shown.footer.value_or(Act::None);
  if (act == Act::Cancel || shown.close) {
    state.reset();
    return;
  }
  if (entered) act = Act::Confirm;
  if (act != Act::Confirm || changed || reviewed || !e.project) return;
  auto done = run(t, *e.project);
  if (!done) {
    t.error = done.error().to_string();
    return;
  }
  saved_slides::library_changed();
  e.toast(ToastLevel::Success, *done, std::nullopt, 4.5);
  state.reset();
}

}  // namespace slide_templates
}  // namespace palvoro
