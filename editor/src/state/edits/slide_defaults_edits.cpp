#include "editor/src/state/edits/slide_defaults_edits.h"

#include <algorithm>
#include <system_error>

#include "compositor/src/pictures/logos.h"
#include "compositor/src/scene/tone.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/style_field_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/slide_preview.h"

namespace palvoro::edits {
namespace {

namespace fs = std::filesystem;

fs::path in_project(const EditorState& s, const fs::path& path) {
  if (path.is_relative() && s.folder) return *s.folder / path;
  return path;
}

bool same_logo_file(const EditorState& s, const fs::path& a, const fs::path& b) {
  return in_project(s, a).lexically_normal() == in_project(s, b).lexically_normal();
}

// Choosing the picture already in use, under another path form, keeps the
// stored path text so that it is no change.
void keep_same_logo_path(const EditorState& s, SlideBranding& defaults) {
  if (!defaults.logo) return;
  defaults.logo = Logo::normalized(std::move(*defaults.logo));
  const auto& current = s.style.slide_branding.logo;
  if (current && same_logo_file(s, defaults.logo->path, current->path)) defaults.logo->path = current->path;
}

SlideBrandingView view_of(const SlideBranding& b) { return SlideBrandingView{b.logo, b.include_pages, b.on_every_slide}; }

std::optional<std::array<double, 2>> logo_offset(const SlideItem& slide) {
  const auto it = slide.moved.offsets.find(SlidePart::Logo);
  if (it == slide.moved.offsets.end()) return std::nullopt;
  return it->second;
}

bool logo_differs(const SlideItem& before, const SlideItem& after, const SlideBranding& old_branding,
                  const SlideBranding& new_branding) {
  if (!(before.logo == after.logo)) return true;
  if (!(before.logo_overrides == after.logo_overrides)) return true;
  if (logo_offset(before) != logo_offset(after)) return true;
  return SlideItem::effective_logo(before, view_of(old_branding)) !=
         SlideItem::effective_logo(after, view_of(new_branding));
}

}  // namespace

SlideDefaultsPlan slide_defaults_plan(const EditorState& s, const ThemeChoice& theme, SlideBranding defaults,
                                      bool replace) {
  keep_same_logo_path(s, defaults);
  const SlideTheme old_theme = style_tone::card_theme(s.style);
  const SlideBranding old_branding = s.style.slide_branding;
  SlideDefaultsPlan plan{s.style, s.project.slides, {}};
  if (!theme.keep) plan.style.slide_theme = theme.theme;
  plan.style.slide_branding = std::move(defaults);
  const SlideBranding& next = plan.style.slide_branding;
  const SlideTheme new_theme = style_tone::card_theme(plan.style);
  const bool shared_changed = !(old_branding.on_every_slide == next.on_every_slide);
  SlideDefaultsSummary& sum = plan.summary;
  for (SlideItem& slide : plan.slides) {
    const SlideItem before = slide;
    const bool page = slide.template_ == SlideTemplate::Page;
    const bool page_without_logo = page && !next.include_pages;
    if (replace) {
      if (!page) slide.theme.reset();
      if (!page_without_logo) {
        slide.logo = SlideLogo{};
        slide.logo_overrides = LogoOverrides{};
        slide.moved.offsets.erase(SlidePart::Logo);
      }
    }
    if (page_without_logo) ++sum.excluded_pages;
    if (!page && slide.theme) ++sum.own_theme;
    if (slide.logo.mode == SlideLogoMode::Custom || slide.logo.mode == SlideLogoMode::Off) ++sum.custom_logo;
    if (!slide.logo_overrides.is_empty() || logo_offset(slide)) ++sum.local_placement;

    bool theme_changed = slide.theme != before.theme;
    if (!theme_changed && !page) theme_changed = before.theme.value_or(old_theme) != slide.theme.value_or(new_theme);
    const bool logo_changed = logo_differs(before, slide, old_branding, next);
    if (theme_changed) sum.theme.push_back(slide.id);
    if (logo_changed) sum.logo.push_back(slide.id);
    if (theme_changed || logo_changed || shared_changed) sum.changed.push_back(slide.id);
  }
  return plan;
}

Result<SlideDefaultsSummary> apply_slide_defaults(EditorState& s, const ThemeChoice& theme, SlideBranding defaults,
                                                  bool replace) {
  for (auto& e : defaults.on_every_slide) {
    if (!e.basis) e = SlideElement::set_basis(std::move(e), s.style.width, s.style.height);
  }
  keep_same_logo_path(s, defaults);
  const auto& current = s.style.slide_branding.logo;
  if (defaults.logo && !(current && defaults.logo->path == current->path)) {
    auto path = keep_logo_file(s, defaults.logo->path);
    if (!path) return tl::unexpected(path.error());
    defaults.logo->path = *path;
  }
  SlideDefaultsPlan plan = slide_defaults_plan(s, theme, std::move(defaults), replace);
  {
    EditGroup group(s);
    s.set_style(std::move(plan.style), "Slide defaults");
    commit(s, "Slide defaults", ProjectChange::slides(s.project, std::move(plan.slides)));
  }
  return plan.summary;
}

std::optional<Error> logo_load_error(const EditorState& s, const Logo& logo) {
  const Logo resolved = Logo::resolved_in(logo, s.folder);
  auto loaded = logos::load_logo(logos::LogoFile{resolved.path, resolved.legacy_image}, 128);
  if (loaded) return std::nullopt;
  return loaded.error();
}

namespace {

std::atomic<std::uint64_t> g_defaults_previews{0};

std::optional<std::uint64_t> example_slide(const EditorState& s) {
  const auto& slices = s.project.slices;
  for (const SelectedItem& item : s.selection_list()) {
    if (item.kind != SelectionKind::Clip) continue;
    const auto index = s.clips.index_of(item.id);
    if (index && *index < slices.size() && slices[*index].is_slide()) return slices[*index].slide->id;
  }
  for (const SlideItem& x : s.project.slides) {
    if (x.template_ != SlideTemplate::Page) return x.id;
  }
  return std::nullopt;
}

SlideDefaultsPlan plan_of(const EditorState& s, const DefaultsPreview& p) {
  return slide_defaults_plan(s, ThemeChoice::set(p.theme), p.edited, p.replace_overrides);
}

void end_preview(EditorState& s) {
  DefaultsPreview p = std::move(*s.defaults_preview);
  s.defaults_preview.reset();
  s.preview_style.reset();
  restore_view(s, p.saved_selection, p.saved_words, p.saved_playhead_ms);
  ++s.edit_revision;
}

// An unchanged logo follows the project's, field by field.
std::optional<Logo> follow_logo(const std::optional<Logo>& edited, const std::optional<Logo>& base,
                                const std::optional<Logo>& now) {
  if (edited.has_value() != base.has_value()) return edited;
  if (!edited) return now;
  if (!now) return *edited == *base ? now : edited;
  Logo out = *edited;
  if (out.path == base->path) out.path = now->path;
  if (out.position == base->position) out.position = now->position;
  if (out.size == base->size) out.size = now->size;
  if (out.motion == base->motion) out.motion = now->motion;
  if (out.legacy_image == base->legacy_image) out.legacy_image = now->legacy_image;
  return out;
}

}  // namespace

bool open_slide_defaults(EditorState& s, std::optional<Logo> logo, bool resume_playback) {
  if (s.slice_preview || s.slide_preview || s.defaults_preview) return false;
  DefaultsPreview p;
  p.id = ++g_defaults_previews;
  p.base = s.style.slide_branding;
  p.edited = p.base;
  if (logo) p.edited.logo = std::move(logo);
  p.theme = s.style.slide_theme;
  p.base_theme = p.theme;
  p.preview_slide = example_slide(s);
  p.resume_playback = resume_playback;
  p.saved_selection = s.selection_list();
  p.saved_words = s.word_selection;
  p.saved_playhead_ms = s.playhead_ms;
  s.defaults_preview = std::move(p);
  ++s.edit_revision;
  s.defaults_preview->stamp = s.edit_revision;
  if (auto at = slide_defaults_preview_ms(s); at && *at <= timeline::total_ms(s.project.slices)) s.playhead_ms = *at;
  return true;
}

std::optional<double> slide_defaults_preview_ms(const EditorState& s) {
  if (!s.defaults_preview) return std::nullopt;
  const auto& slices = s.project.slices;
  if (const auto id = s.defaults_preview->preview_slide) {
    if (auto span = timeline::slide_span(slices, *id)) return (span->start + span->end) / 2;
  }
  return timeline::total_ms(slices) + 1500;
}

std::optional<Project> project_with_example_slide(const EditorState& s) {
  if (!s.defaults_preview) return std::nullopt;
  const auto& slices = s.project.slices;
  if (const auto id = s.defaults_preview->preview_slide; id && timeline::slide_span(slices, *id)) return std::nullopt;
  Project p = s.project;
  SlideItem example;
  for (const SlideItem& slide : p.slides) example.id = std::max(example.id, slide.id);
  ++example.id;
  example.title = "Your next chapter";
  example.body = "A consistent look, from the first slide to the last.";
  p.slides.push_back(std::move(example));
  // The preview time lies 1.5 s past the end: the example covers 3 s there.
  Slice card;
  card.slide = SlideRef{p.slides.back().id, 3000, false};
  p.slices.push_back(card);
  return p;
}

bool slide_defaults_stale(const EditorState& s) {
  return s.defaults_preview && s.defaults_preview->stamp != s.edit_revision;
}

std::optional<SlideDefaultsSummary> slide_defaults_scope(const EditorState& s) {
  if (!s.defaults_preview) return std::nullopt;
  return plan_of(s, *s.defaults_preview).summary;
}

Result<std::size_t> apply_slide_defaults(EditorState& s) {
  if (!s.defaults_preview) return fail("No slide defaults preview is open");
  if (slide_defaults_stale(s)) return fail("The project changed. Review the latest scope before applying.");
  const DefaultsPreview& p = *s.defaults_preview;
  auto applied = apply_slide_defaults(s, ThemeChoice::set(p.theme), p.edited, p.replace_overrides);
  if (!applied) return tl::unexpected(applied.error());
  s.seal();
  end_preview(s);
  return applied->changed.size();
}

bool cancel_slide_defaults_preview(EditorState& s) {
  if (!s.defaults_preview) return false;
  const bool resume = s.defaults_preview->resume_playback;
  end_preview(s);
  return resume;
}

void review_slide_defaults(EditorState& s) {
  if (!s.defaults_preview) return;
  DefaultsPreview& p = *s.defaults_preview;
  const SlideBranding& now = s.style.slide_branding;
  p.edited.logo = follow_logo(p.edited.logo, p.base.logo, now.logo);
  if (p.edited.include_pages == p.base.include_pages) p.edited.include_pages = now.include_pages;
  if (p.edited.on_every_slide == p.base.on_every_slide) p.edited.on_every_slide = now.on_every_slide;
  if (p.theme == p.base_theme) p.theme = s.style.slide_theme;
  p.base = now;
  p.base_theme = s.style.slide_theme;
  p.stamp = s.edit_revision;
}

}  // namespace palvoro::edits
