/*
 * Runs the sheet that edits the project-wide theme, logo and shared elements of slides while the
 * video previews them. open() starts a preview stored in the editor state, and sheet() then draws
 * it each frame. The widgets in body() edit a copy of that preview; sheet() compares the copy with
 * the stored one, writes differences back and moves the edit revision on. Cancel, Review and Apply
 * are noted during drawing and carried out last, so they act on this frame's edits. While the
 * preview lasts, the style the video shows is worked out again from the same plan function that
 * supplies the override counts.
 */
#include "editor/src/slides/slide_defaults.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "compositor/src/scene/tone.h"
#include "editor/src/session/chosen_media.h"
#include "editor/src/session/editor.h"
#include "editor/src/slides/add_slide.h"
#include "editor/src/cells/blocks.h"
#include "editor/src/slides/slide_card.h"
#include "editor/src/slides/element_names.h"
#include "editor/src/state/slide_preview.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "editor/src/common/slide_names.h"
#include "editor/src/cells/tiles.h"

namespace palvoro {

namespace slide_defaults {
namespace {

using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

// Whether the slide's logo choice stands apart from the project logo. Custom with no file path yet
// does not count, so such a slide gets no note about keeping its choice.
bool custom_or_off(const SlideItem& x) {
  return x.logo.mode == SlideLogoMode::Off || (x.logo.mode == SlideLogoMode::Custom && !x.logo.logo.path.empty());
}

// The accessible name of the preview chooser, with the slide's label held to 32 bytes, not
// characters. A null slide means the built-in example.
std::string access_name(const SlideItem* slide) {
  if (!slide) return "Preview slide: Example slide";
  std::string label = slide_label(*slide);
  if (label.size() > 32) {
    // Steps back over UTF-8 continuation bytes so a character is never split. With 31 ASCII bytes
    // followed by a three-byte character, byte 32 is a continuation byte, so the cut moves to 31
    // and the whole character is dropped. The size test above makes reading byte 32 valid.
    std::size_t cut = 32;
    while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80) --cut;
    label.resize(cut);
  }
  return "Preview slide: " + label;
}

// Lets the user pick which slide the preview shows. An empty choice means the example slide, and
// so does an id whose slide is no longer found: the chooser then shows the example without
// changing the stored id.
void preview_chooser(Ui& ui, const EditorState& s, DefaultsPreview& copy) {
  const SlideItem* chosen = copy.preview_slide ? edits::find_slide(s, *copy.preview_slide) : nullptr;
  // Options and check marks are parallel lists and must grow together. Entry 0 is the example, so
  // the slide at position i sits at entry i + 1.
  std::vector<ui_kit::menu::SelectEntry> options{{"Example slide", std::nullopt}};
  std::vector<bool> checked{chosen == nullptr};
  for (const SlideItem& x : s.project.slides) {
    options.push_back({slide_label(x), std::nullopt});
    checked.push_back(chosen && chosen->id == x.id);
  }
  const std::string trigger = "Preview: " + (chosen ? slide_label(*chosen) : std::string("Example slide"));
  const std::string name = access_name(chosen);
  ui_kit::menu::SelectOutcome picked;
  ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& row) {
    row.push_id("defaults-preview-slide");
    picked = ui_kit::menu::select_core(row, options, std::nullopt, checked, trigger, ui_kit::available_width(row), &name);
  });
  if (!picked.chosen) return;
  // Undoes that offset: entry 3 picks slides[2]. The slide's id is stored rather than its
  // position, so reordering slides does not change the choice.
  if (*picked.chosen == 0) copy.preview_slide.reset();
  else if (*picked.chosen - 1 < s.project.slides.size()) copy.preview_slide = s.project.slides[*picked.chosen - 1].id;
}

// Draws the theme choice as tiles when the scrolled area is at least 240 high, else as a one-row
// menu. Both work on a byte where 255 stands for Auto, which is kept as an empty optional.
void theme_control(Ui& ui, DefaultsPreview& copy, float visible_height) {
  const std::uint8_t current = copy.theme ? std::uint8_t(*copy.theme) : 255;
  auto store = [&](std::uint8_t v) { copy.theme = v == 255 ? std::nullopt : std::optional(SlideTheme(v)); };
  if (visible_height >= 240) {
    inspector::section_heading(ui, "Theme");
    const std::uint8_t picked = cells::theme_chooser(ui, "defaults-theme", "Auto", current);
    // 254 is the chooser's answer for no pick this frame; storing it would cast a meaningless
    // value to a theme.
    if (picked != 254) store(picked);
    return;
  }
  inspector::setting_row_with_hint(ui, "Theme", std::nullopt, [&](Ui& cell) {
    std::vector<ui_kit::menu::SelectEntry> options{{"Auto", std::nullopt}};
    std::vector<bool> checked{current == 255};
    for (std::size_t i = 0; i < 6; ++i) {
      options.push_back({std::string(slide_names::theme_name(SlideTheme(i))), std::nullopt});
      checked.push_back(current == i);
    }
    cell.push_id("defaults-theme-compact");
    // Auto takes entry 0 and theme n entry n + 1, so theme 2 is shown at entry 3, and picking
    // entry 5 stores theme 4. Picking the current entry again counts as no change.
    const std::size_t at = current == 255 ? 0 : std::size_t(current) + 1;
    const auto picked = ui_kit::menu::select_core(cell, options, at, checked, "Auto", ui_kit::available_width(cell));
    if (!picked.chosen || *picked.chosen == at) return false;
    store(*picked.chosen == 0 ? 255 : std::uint8_t(*picked.chosen - 1));
    return true;
  });
}

// Explains why the chosen slide may not follow the defaults being edited. The page note appears
// even while overrides are being replaced; the other notes would then be untrue, because those
// choices are about to be replaced.
void notes_for_slide(Ui& ui, const SlideItem& slide, bool replace) {
  if (slide.template_ == SlideTemplate::Page) {
    inspector::note_text(ui, "This page keeps the theme in its artwork.");
    return;
  }
  if (replace) return;
  if (slide.theme)
    inspector::note_text(ui, "This slide keeps its own theme. Choose Example slide to preview the default theme.");
  if (custom_or_off(slide)) inspector::note_text(ui, "This slide keeps its Custom or Off logo choice.");
}

// Shared key: body() stores the section's offset under it and sheet() reads it back to scroll
// there.
ui_kit::Id overrides_top_id() { return ui_kit::make_id("slide-defaults-overrides-top"); }

// Shows one of two states: what replacing overrides would touch, or what is kept as things stand.
// The buttons just flip the flag in the copy; no slide changes until Apply.
void overrides(Ui& ui, const EditorState& s, DefaultsPreview& copy) {
  if (copy.replace_overrides) {
    inspector::section_heading(ui, "Replace slide overrides");
    std::size_t affected = 0;
    for (const SlideItem& x : s.project.slides) {
      // Imported pages count only when they are included: with five slides of which two are pages,
      // the note says 3, or 5 with the checkbox on.
      if (x.template_ != SlideTemplate::Page || copy.edited.include_pages) ++affected;
    }
    inspector::note_text(ui, "Make " + counted(affected, "slide") +
                                 " follow these defaults, replacing custom themes, logos and placement. Undo restores "
                                 "all their settings.");
    if (ui_kit::button_ui(ui, ui_kit::KitButton("Keep slide overrides instead")).clicked) copy.replace_overrides = false;
    return;
  }
  const auto plan = edits::slide_defaults_plan(s, edits::ThemeChoice::set(copy.theme), copy.edited, false);
  const auto& sum = plan.summary;
  inspector::note_text(ui, "Keep " + counted(sum.own_theme, "own theme") + " · " +
                               counted(sum.custom_logo, "custom/Off logo") + " · " +
                               counted(sum.local_placement, "local placement"));
  if (ui_kit::button_ui(ui, ui_kit::KitButton("Replace slide overrides…")).clicked) copy.replace_overrides = true;
}

}  // namespace

std::string scope_line(const edits::SlideDefaultsSummary& scope) {
  return "Updates " + counted(scope.changed.size(), "slide") + " · " + counted(scope.theme.size(), "theme") + " · " +
         counted(scope.logo.size(), "logo");
}

// The first non-empty text among title, body and points, else the name of the slide's kind, so an
// untitled slide can still be recognised. Labels may repeat, so they must not be used to identify
// a slide.
std::string slide_label(const SlideItem& slide) {
  if (!slide.title.empty()) return slide.title;
  if (!slide.body.empty()) return slide.body;
  for (const auto& point : slide.points) {
    if (!point.empty()) return point;
  }
  return std::string(slide_names::kind_short_name(slide.template_));
}

// Returns true only for Clear. Choosing a logo just sends a request through the session, so `logo`
// is not changed here by that button.
bool logo_row(Ui& ui, Editor& e, std::optional<Logo>& logo) {
  bool changed = false;
  cards_ui::small_button_row(ui, "project-logo-row", [&](Ui& b) {
    if (cards_ui::small_button(b, logo ? "Replace project logo…" : "Choose project logo…")) session::ask_logo(e, std::nullopt);
    if (logo && cards_ui::small_button(b, "Clear")) {
      logo.reset();
      changed = true;
    }
  });
  return changed;
}

// One shared element's controls; returns true when Remove was pressed and leaves the erasing to
// the caller, which owns the list. `changed` is only ever raised, so the caller must start it at
// false.
bool shared_element_row(Ui& ui, SlideElement& element, bool& changed) {
  bool removed = false;
  cards_ui::small_button_row(ui, "shared-element-head", [&](Ui& b) {
    const auto p = ui_kit::theme(b);
    const Vec2 at = b.cursor();
    const Vec2 size = b.text({at.x, at.y + 6}, slide_elements::kind_label(element), ui_kit::font(1, 12), p.text);
    // The label is painted at an explicit position, so its room is claimed by hand, 8 wider than
    // the text, before the Remove button is placed.
    b.allocate({size.x + 8, 24});
    removed = cards_ui::small_button(b, "Remove");
  });
  // Points straight into the text held by the element's variant, so typing edits it in place. It
  // stays valid because the kind is not replaced here; kinds other than text and note get no words
  // box.
  std::string* words = nullptr;
  if (auto* t = std::get_if<ElementText>(&element.kind)) words = &t->text;
  else if (auto* n = std::get_if<ElementNote>(&element.kind)) words = &n->text;
  if (words && cards_ui::words_box(ui, ui.id("shared-words"), *words, "Words").changed) changed = true;
  bool hidden = element.hidden;
  if (ui_kit::checkbox_ui(ui, ui_kit::Checkbox{std::string("Hidden on every slide"), &hidden}).changed) {
    element.hidden = hidden;
    changed = true;
  }
  return removed;
}

// Draws the scrolled part of the sheet. Everything the user edits goes into `copy`, so the changed
// results of the rows can be ignored: sheet() finds edits by comparison.
void body(Ui& ui, Editor& e, DefaultsPreview& copy, float visible_height) {
  const EditorState& s = *e.project;
  const auto pal = ui_kit::theme(ui);
  ui.set_spacing({8, 8});
  inspector::note_text(ui, "Set the look for linked slides and new slides.");
  preview_chooser(ui, s, copy);
  if (copy.preview_slide) {
    if (const SlideItem* chosen = edits::find_slide(s, *copy.preview_slide)) notes_for_slide(ui, *chosen, copy.replace_overrides);
  }
  theme_control(ui, copy, visible_height);

  inspector::section_heading(ui, "Project logo");
  logo_row(ui, e, copy.edited.logo);
  if (copy.edited.logo) {
    cards_ui::logo_preview(ui, s, *copy.edited.logo);
    (void)cards_ui::logo_placement_rows(ui, *copy.edited.logo);
    inspector::note_text(ui,
                         "The preview shows the settled logo. Entrance plays once in the video; global Still takes "
                         "priority.");
  }
  (void)ui_kit::checkbox_ui(ui, ui_kit::Checkbox{std::string("Include imported pages"), &copy.edited.include_pages});
  ui_kit::separator(ui);

  inspector::section_heading(ui, "On every slide");
  inspector::note_text(ui, "Select an element on a slide and choose Show on every slide to reuse it here.");
  // Removal waits until the loop ends, since erasing inside it would shift the elements still to
  // be drawn.
  std::optional<std::size_t> remove;
  auto& shared = copy.edited.on_every_slide;
  for (std::size_t i = 0; i < shared.size(); ++i) {
    ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& row) {
      // Ids come from the element rather than its position, so a row's widget state stays with its
      // element after an earlier one is removed.
      row.push_id("shared-element-" + std::to_string(shared[i].id));
      bool changed = false;
      if (shared_element_row(row, shared[i], changed) && !remove) remove = i;
    });
  }
  if (remove) shared.erase(shared.begin() + static_cast<std::ptrdiff_t>(*remove));
  inspector::note_text(ui, "Pages keep their artwork. Pages explicitly set to Project stay opted in.");
  ui_kit::separator(ui);

  // Where the overrides section starts in the scrolled content.
  ui.host().put(overrides_top_id(), ui.cursor().y - ui.max_rect().min.y);
  overrides(ui, s, copy);
  if (edits::slide_defaults_stale(s)) {
    ui_kit::wrapped_text(ui, "The project changed while you were previewing.", ui_kit::font(0, 12), pal.warning);
    inspector::note_text(ui, "Review keeps your edited fields and refreshes unchanged fields from the project.");
  }
}

// Starts the preview, passing on whether the video was playing, and pauses playback if the edit
// asks for it. Does nothing without a project.
void open(Editor& e, std::optional<Logo> logo) {
  if (!e.project) return;
  if (edits::open_slide_defaults(*e.project, std::move(logo), e.playing)) e.playing = false;
}

// Draws the sheet and carries out its actions; call it every frame, as it returns at once when no
// preview is open.
void sheet(Editor& e, Ui& ui, Rect rect) {
  if (!e.project || !e.project->defaults_preview) return;
  EditorState& s = *e.project;
  const auto pal = ui_kit::theme(ui);
  enum class Act { None, Cancel, Apply, Review } act = Act::None;

  const Rect header{rect.min, {rect.max.x, rect.min.y + 42}};
  if (add_slide::mode_header(ui, header, "Slide defaults", "Cancel slide defaults", 24)) act = Act::Cancel;

  // Keeps 128 at the bottom for the apply band, but never above the header. A sheet 600 high
  // leaves 422 for scrolling, so themes show as tiles; one 400 high leaves 222 and gets the
  // compact menu.
  const float band_top = std::max(rect.max.y - 128, header.max.y);
  DefaultsPreview copy = *s.defaults_preview;
  {
    const Rect area{{rect.min.x + 6, header.max.y}, {rect.max.x - 6, std::max(band_top - 8, header.max.y)}};
    Ui holder = ui.child(area);
    holder.push_id("slide-defaults-body");
    inspector::scroll_area(holder, area, "slide-defaults-scroll",
                           [&](Ui& inner) { body(inner, e, copy, area.height()); });
    // Turning on "Replace slide overrides" scrolls that section into view once.
    bool& review_open = ui.host().get_or<bool>(ui_kit::make_id("defaults-review-open", copy.id), copy.replace_overrides);
    // The kept flag holds last frame's value and starts at the current one, so a preview that
    // opens with replacement already on does not jump. body() has just stored the offset, so it is
    // up to date here.
    if (copy.replace_overrides && !review_open) {
      if (const float* top = ui.host().get<float>(overrides_top_id())) inspector::scroll_area_to(holder, "slide-defaults-scroll", *top);
    }
    review_open = copy.replace_overrides;
  }
  // The sheet's own edits never make the preview stale.
  DefaultsPreview& stored = *s.defaults_preview;
  // Writes back only on a real difference; otherwise the edit revision would rise every frame.
  if (copy.theme != stored.theme || !(copy.edited == stored.edited) ||
      copy.replace_overrides != stored.replace_overrides || copy.preview_slide != stored.preview_slide) {
    // Must be read before the revision is raised. With stamp and revision both 7, they both become
    // 8; with stamp 5 and revision 7, the stamp stays 5, so a change made outside the sheet is not
    // hidden by the sheet's own edit.
    const bool fresh = stored.stamp == s.edit_revision;
    const bool moved = copy.preview_slide != stored.preview_slide;
    stored.theme = copy.theme;
    stored.edited = std::move(copy.edited);
    stored.replace_overrides = copy.replace_overrides;
    stored.preview_slide = copy.preview_slide;
    ++s.edit_revision;
    if (fresh) stored.stamp = s.edit_revision;
    if (moved) {
      // Moves the playhead to the newly chosen slide, using the choice stored just above. It stays
      // put when there is no time for the slide or the time lies past the end of the video.
      if (auto at = edits::slide_defaults_preview_ms(s); at && *at <= timeline::total_ms(s.project.slices))
        s.playhead_ms = *at;
    }
  }

  // Taken after the write-back and used for the notice, the button's label and its action alike,
  // so the button cannot say one thing and do another.
  const bool stale = edits::slide_defaults_stale(s);
  {
    Ui band = ui.child(Rect{{rect.min.x + 16, band_top + 8}, {rect.max.x - 16, rect.max.y - 8}});
    band.push_id("slide-defaults-apply");
    band.set_spacing({6, 6});
    const auto scope = edits::slide_defaults_scope(s).value_or(edits::SlideDefaultsSummary{});
    ui_kit::wrapped_text(band, scope_line(scope), ui_kit::font(1, 12), pal.text);
    if (stale) {
      ui_kit::wrapped_text(band, "Review latest scope before applying.", ui_kit::font(0, 12), pal.warning);
    } else {
      ui_kit::wrapped_text(band,
                           scope.changed.empty() ? "New slides will use these defaults."
                                                 : "Changes stay in preview until you apply.",
                           ui_kit::font(0, 12), pal.text_secondary);
    }
    const std::string label = stale                            ? "Review latest scope"
                              : s.defaults_preview->replace_overrides ? "Replace overrides & apply"
                                                                      : "Apply to linked slides";
    if (ui_kit::button_ui(band, ui_kit::KitButton(label).with_kind(ui_kit::ButtonKind::Primary).with_full_width(true))
            .clicked)
      act = stale ? Act::Review : Act::Apply;
    if (ui_kit::button_ui(band, ui_kit::KitButton("Cancel").with_kind(ui_kit::ButtonKind::Ghost).with_full_width(true))
            .clicked)
      act = Act::Cancel;
  }

  ui_kit::Host& host = ui.host();
  // Keys count only when no button was pressed and no text field has the keyboard, so Enter or
  // Escape while typing does not close the sheet. While the preview is stale, Enter is left
  // unconsumed and the latest scope has to be reviewed with the button.
  if (act == Act::None && !host.text_field_active()) {
    if (host.consume_key(ui_kit::Key::Escape)) {
      act = Act::Cancel;
    } else if (!stale && host.key_pressed(ui_kit::Key::Enter)) {
      (void)host.consume_key(ui_kit::Key::Enter);
      act = Act::Apply;
    }
  }

  switch (act) {
    case Act::None:
      break;
    case Act::Cancel:
      // The result says whether playback should start again. Returning here skips the style
      // refresh below, which is for a preview that is still open.
      if (edits::cancel_slide_defaults_preview(s)) e.playing = true;
      e.push_effect(EditorEffect::toast(ToastLevel::Info, "Slide defaults canceled", std::nullopt, 2.0));
      return;
    case Act::Review:
      edits::review_slide_defaults(s);
      break;
    case Act::Apply: {
      // Copied first because the flag lives in the preview, which may no longer be there once the
      // defaults are applied.
      const bool resume = s.defaults_preview->resume_playback;
      auto applied = edits::apply_slide_defaults(s);
      if (!applied) {
        e.push_effect(
            EditorEffect::toast(ToastLevel::Error, "Slide defaults couldn’t be applied", applied.error().to_string(), 4.5));
        // A failed apply leaves playback as it is and goes on to the refresh below instead of
        // leaving the sheet's function early.
        break;
      }
      e.push_effect(EditorEffect::edit_notice("Slide defaults applied · " + std::to_string(*applied) + " slides updated"));
      if (resume) e.playing = true;
      return;
    }
  }
  // The video shows the defaults as they would be applied.
  if (s.defaults_preview) {
    // Reached after plain frames, a review or a failed apply, so the style also picks up edits
    // stored earlier in this same frame.
    const DefaultsPreview& p = *s.defaults_preview;
    s.preview_style = edits::slide_defaults_plan(s, edits::ThemeChoice::set(p.theme), p.edited, false).style;
  }
}

}  // namespace slide_defaults
}  // namespace palvoro
