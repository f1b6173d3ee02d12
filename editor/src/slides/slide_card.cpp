#include "editor/src/slides/slide_card.h"
#include "editor/src/slides/slide_defaults.h"
#include "editor/src/slides/slide_frame.h"
#include "editor/src/slides/template_sheet.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <system_error>

#include "base/src/json/json.h"
#include "compositor/src/cards/draw.h"
#include "compositor/src/pictures/images.h"
#include "compositor/src/pictures/picture_cache.h"
#include "editor/src/cells/control_cells.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/cells/blocks.h"
#include "editor/src/state/camera_timeline.h"
#include "editor/src/slides/element_card.h"
#include "editor/src/choosers/dialogs.h"
#include "editor/src/session/chosen_media.h"
#include "editor/src/state/edits/deck_edits.h"
#include "editor/src/slides/saved_slides.h"
#include "editor/src/slides/step_numbers.h"
#include "editor/src/state/edits/slide_picture_edits.h"
#include "editor/src/state/edits/stage_edits.h"
#include "editor/src/camera/camera_switch.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_clip_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_issues.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/src/state/edits/style_field_edits.h"
#include "editor/src/state/edits/timeline_edits.h"
#include "project/src/slides/operations.h"
#include "project/src/slides/templates.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/setting_row.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "editor/src/cells/tiles.h"
#include "editor/src/common/slide_names.h"
#include "editor/src/cells/card_header.h"

namespace palvoro {

namespace tabs {

using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

void section_heading_with_info(Ui& ui, std::string_view title, std::optional<std::string_view> detail) {
  const auto p = ui_kit::theme(ui);
  const Rect row = ui.allocate({ui_kit::available_width(ui), 18});
  const auto f = ui_kit::font(2, 12);
  const Vec2 s = ui.measure_text(title, f);
  ui.text({row.min.x, row.center().y - s.y * 0.5f}, title, f, p.text);
  if (detail) {
    const auto g = ui_kit::font(0, 12);
    const Vec2 d = ui.measure_text(*detail, g);
    ui.text({row.max.x - d.x, row.center().y - d.y * 0.5f}, *detail, g, p.text_muted);
  }
}

}  // namespace tabs

namespace cards_ui {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;
namespace fs = std::filesystem;

namespace {

// Icon font code points.
constexpr char32_t kSlideshowGlyph = 0xED32, kPlusGlyph = 0xE3D4, kPresentationGlyph = 0xE654, kXGlyph = 0xE4F6,
                   kCopyGlyph = 0xE1CA, kStackGlyph = 0xE466, kCaretDown = 0xE136, kCaretUp = 0xE13C,
                   kCaretRight = 0xE13A, kImageGlyph = 0xE2CA;

constexpr Color kSlideAccent{255, 138, 92, 255};

std::string glyph(char32_t c) { return segmented::icon_glyph(c); }

Color dimmer(const ui_kit::Palette& p) { return p.text_muted; }

constexpr Color rgb(std::uint32_t v) {
  return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255};
}

}  // namespace


std::string length_text(double ms) {
  if (!std::isfinite(ms) || ms < 0) ms = 0;
  const auto hundredths = static_cast<std::uint64_t>(std::floor(ms / 10.0));
  return fmt::format("{}:{:02}.{:02}", hundredths / 6000, (hundredths / 100) % 60, hundredths % 100);
}

std::string slide_title(const SlideItem& slide, std::optional<std::uint32_t> step_number) {
  if (slide.step && step_number) return fmt::format("Step {}", *step_number);
  if (slide.template_ == SlideTemplate::Page) return SlideItem::label(slide);
  return fmt::format("{} slide", slide_names::kind_long_name(slide.template_));
}

std::string slide_subtitle(const SlideItem& slide, double len_ms, std::optional<PageRun> run) {
  const bool page = slide.template_ == SlideTemplate::Page;
  std::string first = "Slide";
  if (page) first = run ? fmt::format("Page {} of {}", run->position, run->count) : std::string("Page");
  const bool reading = !page && !slide.fixed_length;
  return fmt::format("{} · plays {}{}", first, length_text(len_ms), reading ? " (reading time)" : "");
}

namespace {
const SlideItem* slide_of_slice(const EditorState& s, std::size_t index) {
  if (index >= s.project.slices.size() || !s.project.slices[index].is_slide()) return nullptr;
  return edits::find_slide(s, s.project.slices[index].slide->id);
}
}  // namespace

std::optional<PageRun> page_run(const EditorState& s, std::size_t index) {
  const SlideItem* slide = slide_of_slice(s, index);
  if (!slide || slide->template_ != SlideTemplate::Page || !slide->deck) return std::nullopt;
  const std::uint64_t deck = slide->deck->deck;
  const auto same_deck = [&](std::size_t i) {
    const SlideItem* o = slide_of_slice(s, i);
    return o && o->template_ == SlideTemplate::Page && o->deck && o->deck->deck == deck;
  };
  std::size_t first = index, last = index;
  while (first > 0 && same_deck(first - 1)) --first;
  while (last + 1 < s.project.slices.size() && same_deck(last + 1)) ++last;
  if (first == last) return std::nullopt;
  return PageRun{index - first + 1, last - first + 1};
}

SlideAlign shown_align(const SlideItem& slide) {
  if (slide.align) return *slide.align;
  const bool centre = slide.template_ == SlideTemplate::BigNumber || slide.template_ == SlideTemplate::EndCard;
  return centre ? SlideAlign::Centre : SlideAlign::Left;
}

std::string look_summary(const SlideItem& slide, std::optional<SlideTheme> project_theme) {
  const SlideTheme theme = slide.theme.value_or(project_theme.value_or(SlideTheme::Paper));
  return fmt::format("{}{} · {}{}", slide.theme ? "" : "Project · ", slide_names::theme_name(theme),
                     shown_align(slide) == SlideAlign::Centre ? "Centre" : "Left",
                     slide.moved.offsets.empty() ? "" : " · moved by hand");
}

namespace {
// Whether the slide shows a logo at all (its own, or the project's where it
// applies).
bool page_without_logo(const SlideItem& slide, const SlideBrandingView& branding) {
  return slide.template_ == SlideTemplate::Page && slide.logo.mode == SlideLogoMode::Inherit && !branding.include_pages;
}
}  // namespace

std::string logo_summary(const SlideItem& slide, const SlideBrandingView& branding) {
  if (slide.logo.mode == SlideLogoMode::Custom) return "Custom file";
  if (slide.logo.mode == SlideLogoMode::Off) return "Off";
  if (page_without_logo(slide, branding)) return "Off · imported page";
  return slide.logo_overrides.is_empty() ? "Project" : "Project · custom placement";
}

std::string motion_summary(const SlideItem& slide) {
  static constexpr std::string_view k[] = {"Together", "By line", "By word"};
  return std::string(k[std::min<std::size_t>(std::size_t(slide.words_in), 2)]);
}

TimingNotes timing_notes(const EditorState& s, const SlideItem& slide, double len_ms, bool points_said) {
  TimingNotes out;
  const SlideItem* stored = edits::find_slide(s, slide.id);
  const SlideLengthReason reason =
      stored ? edits::slide_length_reason(s, slide.id) : SlideLengthReason::Reading;
  const bool page = slide.template_ == SlideTemplate::Page;
  const double len = std::isfinite(len_ms) ? std::max(0.0, len_ms) : 0.0;
  if (!slide.fixed_length) {
    std::string_view why = page ? "page timing" : "reading time";
    if (reason == SlideLengthReason::Takes) why = "recorded voice";
    if (reason == SlideLengthReason::Narration) why = "narration";
    out.timing = fmt::format("{:.1f} s · {}", len / 1000.0, why);
  }
  if (!(stored && stored->fixed_length)) {
    if (reason == SlideLengthReason::Takes) out.explanation = "Plays as long as you talked over it.";
    if (reason == SlideLengthReason::Narration) out.explanation = "Plays as long as its narration.";
  }
  if (points_said) out.explanation += std::string(out.explanation.empty() ? "" : " ") + "Each point comes in as it\u2019s said.";
  if (slide.fixed_length && !page) {
    const double natural = SlideItem::reading_ms(slide);
    if (natural > len + 400)
      out.over_long = fmt::format("Too much to read in {:.1f} s. Auto plays it for {:.1f} s.", len / 1000.0,
                                  natural / 1000.0);
  }
  return out;
}

namespace {

// What a fit check read, kept with its answer: the slide as drawn (with the
// elements on every slide), its step number, theme, measuring size and logo.
struct FitEntry {
  SlideItem shown;
  std::uint64_t step = 0;
  std::uint8_t theme = 0;
  std::uint32_t width = 0, height = 0;
  std::optional<Logo> logo;
  bool fits = true;
  bool same_inputs(const FitEntry& o) const {
    return step == o.step && theme == o.theme && width == o.width && height == o.height && logo == o.logo &&
           shown == o.shown;
  }
};

std::pair<std::uint32_t, std::uint32_t> measuring_size(const EditorState& s, const SlideItem& shown) {
  const double W = std::max<double>(s.style.width, 1), H = s.style.height;
  const bool own = shown.template_ == SlideTemplate::BeforeAfter || shown.template_ == SlideTemplate::Blank ||
                   (shown.template_ != SlideTemplate::Page && !shown.elements.empty()) ||
                   (shown.template_ == SlideTemplate::TextImage && shown.step);
  if (own) {
    const auto w = std::uint32_t(std::clamp(std::round(720.0 * W / std::max(H, 1.0)), 16.0, 16384.0));
    return {w, 720};
  }
  double h = std::round(1280.0 * H / W);
  h = std::clamp(h, 0.0, 4294967295.0);
  if (h <= 16) h = 16;
  return {1280, std::uint32_t(h)};
}

}  // namespace

// GCC 12 reports the held lock's ownership flag as maybe uninitialised when
// the optional lock's destructor is inlined here (it is set whenever the
// optional holds a lock).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
bool slide_words_fit(ui_kit::Host& host, const EditorState& s, const SlideItem& slide) {
  SlideItem shown = SlideItem::with_shared_elements(slide, edits::slide_branding(s), s.folder);
  const std::uint64_t step = slide_steps::number(s, slide);
  const auto theme = static_cast<std::uint8_t>(s.style.slide_theme.value_or(SlideTheme::Paper));
  const auto [w, h] = measuring_size(s, shown);
  const std::optional<Logo> logo = SlideItem::effective_logo(shown, edits::slide_branding(s));
  FitEntry entry{std::move(shown), step, theme, w, h,
                 logo ? std::optional(Logo::resolved_in(*logo, s.folder)) : std::nullopt, true};
  const ui_kit::Id key = ui_kit::make_id("slide-fits:" + std::to_string(slide.id));
  if (const FitEntry* kept = host.get<FitEntry>(key); kept && kept->same_inputs(entry)) return kept->fits;
  auto context = saved_slides::card_context();
  if (!context) {
    host.request_repaint_after(0.05);
    return true;
  }
  CardContext& ctx = *context->second;
  const SlideItem& drawn = entry.shown;
  SharedPicture picture;
  if (drawn.template_ == SlideTemplate::EndCard && drawn.image) picture = ctx.picture_full_size(*drawn.image);
  entry.fits = cards::slide_fits(ctx, drawn, w, h, theme, picture, entry.logo);
  context.reset();
  const bool fits = entry.fits;
  host.put(key, std::move(entry));
  return fits;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// ---- Shared widgets

void more_toggle(Ui& ui, std::string_view key, const std::function<void(Ui&)>& contents) {
  const ui_kit::Id id = ui.id(std::string("card-more:") + std::string(key));
  bool& open = ui.host().get_or(id, false);
  Ui one = ui.child({ui.cursor(), {ui.max_rect().max.x, ui.cursor().y + 28}}, Ui::Flow::LeftToRight);
  one.push_id(std::string("card-more:") + std::string(key));
  if (ui_kit::button_ui(one, ui_kit::KitButton(open ? "Less" : "More")
                                 .with_icon(glyph(open ? kCaretUp : kCaretDown))
                                 .with_kind(ui_kit::ButtonKind::Ghost)
                                 .with_size(ui_kit::ButtonSize::Small))
          .clicked)
    open = !open;
  ui.allocate({ui_kit::available_width(ui), std::max(one.used().height(), 24.0f)});
  if (open) contents(ui);
}

ActionClicks action_row(Ui& ui, ActionVariant variant) {
  ActionClicks out;
  const float W = ui_kit::available_width(ui);
  const Rect area{ui.cursor(), {ui.cursor().x + W, ui.cursor().y + 28}};
  Ui row = ui.child(area, Ui::Flow::LeftToRight);
  row.set_spacing({4, 4});
  row.push_id("card-actions");
  const auto small = [](ui_kit::KitButton b) { return std::move(b).with_size(ui_kit::ButtonSize::Small); };
  if (ui_kit::button_ui(row, small(ui_kit::KitButton("Duplicate").with_icon(glyph(kCopyGlyph)))).clicked)
    out.duplicate = true;
  if (variant == ActionVariant::Element &&
      ui_kit::button_ui(row, small(ui_kit::KitButton("On every slide")
                                       .with_icon(glyph(kStackGlyph))
                                       .with_tooltip("Show it on every slide of the project (each slide can hide it)")))
          .clicked)
    out.every_slide = true;
  Ui end = ui.child(area, Ui::Flow::RightToLeft);
  end.push_id("card-actions-end");
  if (ui_kit::button_ui(end, small(ui_kit::KitButton("Delete").with_kind(ui_kit::ButtonKind::Danger))).clicked)
    out.remove = true;
  ui.allocate({W, 28});
  return out;
}

// ---- Sections

bool section_header(Ui& ui, std::string_view title, std::string_view summary, std::uint8_t index, std::uint8_t& open) {
  const auto p = ui_kit::theme(ui);
  ui.allocate({1, 2});
  const Rect row = ui.allocate({ui_kit::available_width(ui), 28});
  const ui_kit::Response r = ui.interact(row, ui.widget_id("slide-section", title), ui_kit::Sense::Click);
  const bool is_open = open == index;
  if (r.hovered) ui.fill_rect(row, 6, p.surface_hover);
  ui.glyph({row.min.x + 16, row.center().y}, glyph(is_open ? kCaretDown : kCaretRight), ui_kit::icon_font(12), 0, p.text);
  const auto f = ui_kit::font(2, 13);
  const Vec2 ts = ui.measure_text(title, f);
  ui.text({row.min.x + 24, row.center().y - ts.y * 0.5f}, title, f, p.text);
  if (!is_open && !summary.empty()) {
    const auto g = ui_kit::font(0, 12);
    const std::string shown =
        ui_kit::fit_one_line(ui, summary, g, std::max(0.0f, row.width() - 24 - ts.x - 10 - 8));
    const Vec2 ss = ui.measure_text(shown, g);
    ui.text({row.min.x + 24 + ts.x + 10, row.center().y - ss.y * 0.5f}, shown, g, dimmer(p));
  }
  if (!summary.empty()) ui_kit::hover_tooltip(ui, r, summary);
  ui.access({r.id, ui_kit::Role::Button, std::string(title), std::string(summary), false, is_open, false, false, row});
  if (r.clicked) open = is_open ? 0 : index;
  if (open != index) return false;
  Ui b = ui.child({ui.cursor(), {ui.max_rect().max.x, ui.cursor().y + 28}}, Ui::Flow::LeftToRight);
  b.push_id(title);
  const bool edit = ui_kit::button_ui(b, ui_kit::KitButton("Edit content")
                                             .with_kind(ui_kit::ButtonKind::Ghost)
                                             .with_size(ui_kit::ButtonSize::Small))
                        .clicked;
  ui.allocate({ui_kit::available_width(ui), std::max(24.0f, b.used().height())});
  if (edit) open = 0;
  return edit;
}

void kind_sketch(Ui& ui, Rect r, SlideTemplate kind) {
  const Rect c{{r.min.x + 4, r.min.y + 4}, {r.max.x - 4, r.max.y - 4}};
  ui.fill_rect(c, 3, rgb(0xF7F5F2));
  const float x = c.min.x + 4, y = c.min.y + 4, w = c.width() - 8, h = c.height() - 8;
  const Color bar = rgb(0x1E1E1E), line = rgb(0xA9A49D), muted = rgb(0xD2CDC6);
  switch (kind) {
    case SlideTemplate::Title:
      ui.line({x, y + 2}, {x + 6, y + 2}, 1.4f, kSlideAccent);
      ui.line({x, y + h * 0.45f}, {x + w * 0.7f, y + h * 0.45f}, 2.6f, bar);
      ui.line({x, y + h * 0.75f}, {x + w * 0.5f, y + h * 0.75f}, 1.2f, line);
      break;
    case SlideTemplate::Points:
      ui.line({x, y + 2}, {x + w * 0.6f, y + 2}, 2.2f, bar);
      for (int i = 0; i < 3; ++i) {
        const float ry = y + h * (0.4f + 0.25f * float(i));
        ui.circle({x + 1.5f, ry}, 1.5f, kSlideAccent);
        ui.line({x + 5, ry}, {x + w * 0.7f, ry}, 1.2f, line);
      }
      break;
    case SlideTemplate::BigNumber: {
      const auto f = ui_kit::font(2, 10);
      const Vec2 s = ui.measure_text("3×", f);
      ui.text({c.center().x - s.x * 0.5f, y}, "3×", f, bar);
      ui.line({c.center().x - w * 0.3f, y + h * 0.85f}, {c.center().x + w * 0.3f, y + h * 0.85f}, 1.2f, line);
      break;
    }
    case SlideTemplate::Image:
      ui.fill_rect({{x, y}, {x + w, y + h * 0.7f}}, 2, muted);
      ui.line({x + w * 0.2f, y + h * 0.9f}, {x + w * 0.8f, y + h * 0.9f}, 1.2f, rgb(0xFFFFFF));
      break;
    case SlideTemplate::TextImage:
      ui.line({x, y + h * 0.35f}, {x + w * 0.4f, y + h * 0.35f}, 2.2f, bar);
      ui.line({x, y + h * 0.6f}, {x + w * 0.35f, y + h * 0.6f}, 1.2f, line);
      ui.fill_rect({{x + w * 0.55f, y}, {x + w, y + h}}, 2, muted);
      break;
    case SlideTemplate::EndCard:
      ui.line({c.center().x - w * 0.3f, y + h * 0.35f}, {c.center().x + w * 0.3f, y + h * 0.35f}, 2.6f, bar);
      ui.fill_rect({{c.center().x - w * 0.2f, y + h * 0.6f}, {c.center().x + w * 0.2f, y + h * 0.85f}}, 3, kSlideAccent);
      break;
    case SlideTemplate::BeforeAfter:
      ui.fill_rect({{x, y}, {x + w * 0.48f, y + h}}, 2, muted);
      ui.fill_rect({{x + w * 0.52f, y}, {x + w, y + h}}, 2, kSlideAccent);
      break;
    case SlideTemplate::Page: ui.fill_rect({{x + w * 0.2f, y}, {x + w * 0.8f, y + h}}, 1, rgb(0xFFFFFF)); break;
    case SlideTemplate::Blank: break;
  }
}

namespace {

constexpr SlideTemplate kOfferedKinds[8] = {SlideTemplate::Title,    SlideTemplate::Points,     SlideTemplate::BigNumber,
                                            SlideTemplate::Image,    SlideTemplate::TextImage,  SlideTemplate::EndCard,
                                            SlideTemplate::BeforeAfter, SlideTemplate::Blank};

std::optional<SlideTemplate> kind_chooser(Ui& ui, SlideTemplate current) {
  std::vector<cells::Tile> tiles;
  std::optional<std::size_t> sel;
  for (std::size_t i = 0; i < 8; ++i) {
    const SlideTemplate k = kOfferedKinds[i];
    if (k == current) sel = i;
    tiles.push_back({std::string(slide_names::kind_short_name(k)), std::string(slide_names::kind_long_name(k)),
                     [k](Ui& u, Rect r) { kind_sketch(u, r, k); }});
  }
  const float W = ui_kit::available_width(ui);
  const float w = std::floor((W - 7 * 8) / 8);
  if (auto picked = cells::tile_row(ui, "slide-kind", tiles, sel, 30, w)) return kOfferedKinds[*picked];
  return std::nullopt;
}

}  // namespace

namespace {
constexpr std::string_view kPositionLabels[5] = {"Auto", "Top left", "Top right", "Bottom left", "Bottom right"};
constexpr std::string_view kMotionLabels[5] = {"Still", "Fade", "Rise", "Gentle scale", "Original entrance"};
}  // namespace

bool logo_placement_rows(Ui& ui, Logo& logo) {
  bool changed = false;
  ui_kit::setting_row(ui_kit::SettingRow("Position"), ui, [&](Ui& cell) {
    auto sel = ui_kit::menu::select(logo.position);
    for (std::uint8_t i = 0; i < 5; ++i)
      sel = ui_kit::menu::select_option(std::move(sel), LogoPosition(i), std::string(kPositionLabels[i]));
    cell.push_id("logo-position");
    if (ui_kit::menu::select_button_labelled(std::move(sel), "Position", cell).changed) changed = true;
  });
  double size = std::isfinite(logo.size) ? std::clamp(logo.size, 0.5, 2.0) : 1.0;
  const double before = size;
  const SettingSpec size_row{"Logo size", std::nullopt,
                             SettingControl{SettingControl::Float64Slider{[&]() -> double& { return size; }, 1, 0.5, 2,
                                                                          1, "×", 0.05, 2}}};
  ui_kit::setting_row(ui_kit::SettingRow("Logo size"), ui, [&](Ui& cell) {
    (void)cells::setting_control_cell(size_row, cell, ui_kit::available_width(cell));
  });
  if (std::isfinite(size) && size != before) {
    logo.size = std::clamp(size, 0.5, 2.0);
    changed = true;
  }
  ui_kit::setting_row(ui_kit::SettingRow("Animation"), ui, [&](Ui& cell) {
    auto sel = ui_kit::menu::select(logo.motion);
    for (std::uint8_t i = 0; i < 4; ++i)
      sel = ui_kit::menu::select_option(std::move(sel), LogoMotion(i), std::string(kMotionLabels[i]));
    if (logo.motion == LogoMotion::Legacy) sel = ui_kit::menu::select_placeholder(std::move(sel), "Original entrance");
    cell.push_id("logo-motion");
    if (ui_kit::menu::select_button_labelled(std::move(sel), "Animation", cell).changed) changed = true;
  });
  return changed;
}

PictureLook picture_look(Ui& ui, const EditorState& s, const std::filesystem::path& stored) {
  PictureLook out;
  std::filesystem::path path = stored;
  if (path.is_relative() && s.folder) path = *s.folder / path;
  out.path = path;
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  const auto stamp = exists ? std::filesystem::last_write_time(path, ec).time_since_epoch().count() : 0;
  const std::string key = fmt::format("slide-picture-look|{}|{}", path.string(), stamp);
  out.picture = ui_kit::picture_id(key);
  if (!exists) {
    out.state = PictureLook::Missing;
    return out;
  }
  if (ui_kit::find_picture(ui.host(), out.picture)) {
    out.state = PictureLook::Ready;
    return out;
  }
  const ui_kit::Id failed_key = ui_kit::make_id("slide-picture-failed|" + key);
  if (ui.host().get<bool>(failed_key)) {
    out.state = PictureLook::CannotOpen;
    return out;
  }
  // Read and fitted to 256 px once per file version, with the slides'
  // own picture reader (bitmaps fitted, drawings rendered).
  auto context = saved_slides::card_context();
  if (!context) {
    ui.host().request_repaint_after(0.05);
    out.state = PictureLook::Pending;
    return out;
  }
  const SharedPicture decoded = context->second->picture(path, 256);
  context.reset();
  if (decoded && decoded->width > 0 && decoded->height > 0) {
    out.picture = ui_kit::set_picture(ui.host(), key, int(decoded->width), int(decoded->height), decoded->pixels);
    out.state = PictureLook::Ready;
  } else {
    ui.host().put(failed_key, true);
    out.state = PictureLook::CannotOpen;
  }
  return out;
}

void logo_preview(Ui& ui, const EditorState& s, const Logo& logo) {
  const auto p = ui_kit::theme(ui);
  const PictureLook look = picture_look(ui, s, logo.path);
  const std::filesystem::path& path = look.path;
  const ui_kit::Id pic = look.picture;
  if (look.state == PictureLook::Pending) {
    ui.allocate({112, 48});
    return;
  }
  if (look.state != PictureLook::Ready) {
    ui_kit::wrapped_text(ui, look.state == PictureLook::CannotOpen ? "Can’t open logo — replace it" : "Missing logo — replace it", ui_kit::font(0, 12),
                         p.warning);
    return;
  }
  const Rect box = ui.allocate({112, 48});
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 14; ++x)
      ui.fill_rect({{box.min.x + float(x) * 8, box.min.y + float(y) * 8},
                    {box.min.x + float(x + 1) * 8, box.min.y + float(y + 1) * 8}},
                   0, ((x + y) % 2) ? rgb(0xD2D2D2) : rgb(0xF5F5F5));
  if (const ui_kit::Picture* shown = ui_kit::find_picture(ui.host(), pic); shown && shown->width > 0 && shown->height > 0) {
    const float fit = std::min(104.0f / float(shown->width), 40.0f / float(shown->height));
    const Vec2 half{float(shown->width) * fit * 0.5f, float(shown->height) * fit * 0.5f};
    ui_kit::paint_picture(ui, pic, {{box.center().x - half.x, box.center().y - half.y},
                                    {box.center().x + half.x, box.center().y + half.y}});
  }
  ui.access({ui.id("logo-preview"), ui_kit::Role::Image, "Logo preview", path.filename().string(), false, false, false,
             false, box});
  ui.text({ui.cursor().x, ui.cursor().y}, path.filename().string(), ui_kit::font(0, 11), p.text_muted);
  ui.allocate({ui_kit::available_width(ui), 14});
}

void report_logo_result(Editor& e, const Status& result) {
  if (!result) e.push_effect(EditorEffect::toast(ToastLevel::Warning, "The logo couldn’t be changed",
                                                 result.error().to_string(), 4.5));
}

// ---- Pictures of a slide

std::string_view picture_side_word(const SlideItem& slide, std::uint32_t side) {
  if (slide.template_ != SlideTemplate::BeforeAfter) return "Picture";
  return side == 1 ? "After" : "Before";
}

const std::optional<std::filesystem::path>& picture_of(const SlideItem& slide, std::uint32_t side) {
  return side == 1 ? slide.after_image : slide.image;
}

std::string choose_picture_label(const SlideItem& slide, std::uint32_t side) {
  const bool has = picture_of(slide, side).has_value();
  if (slide.template_ != SlideTemplate::BeforeAfter) return has ? "Change picture…" : "Choose picture…";
  return fmt::format("{} {}…", has ? "Change" : "Choose", picture_side_word(slide, side));
}

std::optional<std::string_view> picture_status_text(PictureLook::State state) {
  switch (state) {
    case PictureLook::Missing: return "Missing";
    case PictureLook::CannotOpen: return "Can’t open";
    default: return std::nullopt;
  }
}

bool has_picture_section(SlideTemplate kind) {
  return kind == SlideTemplate::Image || kind == SlideTemplate::TextImage || kind == SlideTemplate::BeforeAfter ||
         kind == SlideTemplate::Page;
}

// ---- The card

namespace {

struct Card {
  Ui& ui;
  Editor& e;
  EditorState& s;
  SlideItem slide;  // the frame's copy
  std::size_t index = 0;
  double len_ms = 0;
  double start_ms = 0;
};

// One edit of the slide as its own undo step.
// The words typed into one field of the card are one undo step: an edit
// group opens with the first change and closes when the field lets go of
// the keyboard (or on the first frame it no longer has it).
struct TypingGroup {
  ui_kit::Id field = 0;
  const EditorState* state = nullptr;
};
TypingGroup& typing_group(ui_kit::Host& host) { return host.get_or(ui_kit::make_id("slide-card-typing"), TypingGroup{}); }

void begin_typing(ui_kit::Host& host, EditorState& s, ui_kit::Id field) {
  TypingGroup& g = typing_group(host);
  if (g.field == field && g.state == &s) return;
  if (g.field && g.state == &s) s.end_edit_group();
  s.begin_edit_group();
  g = {field, &s};
}

void end_typing(ui_kit::Host& host, EditorState& s) {
  TypingGroup& g = typing_group(host);
  if (!g.field) return;
  if (g.state == &s) s.end_edit_group();
  g = {};
}

// Typing passes `seal` false: its frames merge into one step until the
// field is left.
void change(Card& c, const std::string& label, const std::function<void(SlideItem&)>& f, bool seal = true) {
  edits::edit_slide(c.s, c.slide.id, label, [&](SlideItem& x) { f(x); });
  if (seal && !c.s.journal.group_open()) c.s.seal();
}

void plain_note(Ui& ui, std::string_view text, Color colour) {
  ui_kit::wrapped_text(ui, std::string(text), ui_kit::font(0, 12), colour);
}

// A labelled one-line field; true when it changed the text this frame.
bool field(Card& c, std::string_view label, std::string_view hint, std::string_view id, std::string& text,
           bool focus) {
  Ui& ui = c.ui;
  const auto p = ui_kit::theme(ui);
  const auto f = ui_kit::font(1, 12);
  const Vec2 ls = ui.measure_text(label, f);
  const Rect lr = ui.allocate({ui_kit::available_width(ui), ls.y});
  ui.text(lr.min, label, f, p.text_secondary);
  const ui_kit::Id fid = ui.id(fmt::format("{}:{}", id, c.slide.id));
  if (focus) ui.host().request_focus(fid);
  const ui_kit::TextEditResponse r = words_box(ui, fid, text, std::string(label), std::string(hint), 28, 1120);
  if (r.changed) begin_typing(ui.host(), c.s, fid);
  if (r.lost_focus && typing_group(ui.host()).field == fid) end_typing(ui.host(), c.s);
  return r.changed;
}

struct Fields {
  std::optional<std::pair<std::string_view, std::string_view>> first, second;
};
Fields fields_of(SlideTemplate kind) {
  using P = std::pair<std::string_view, std::string_view>;
  switch (kind) {
    case SlideTemplate::Title: return {P{"Headline", "Your title"}, P{"Line under it", "One line about what's next"}};
    case SlideTemplate::Points: return {P{"Headline", "What you'll see"}, std::nullopt};
    case SlideTemplate::BigNumber: return {P{"Number", "3×"}, P{"Line under it", "faster than before"}};
    case SlideTemplate::Image: return {std::nullopt, P{"Caption", "A caption for the picture"}};
    case SlideTemplate::TextImage:
      return {P{"Headline", "A headline"}, P{"Line under it", "A sentence or two that explains the picture."}};
    case SlideTemplate::EndCard: return {P{"Line", "Thanks for watching"}, P{"Link", "palvoro.app"}};
    case SlideTemplate::BeforeAfter:
      return {P{"Headline", "Show what changed"}, P{"Line under it", "The difference that matters"}};
    default: return {};
  }
}

void words(Card& c, bool focus) {
  const Fields f = fields_of(c.slide.template_);
  if (f.first) {
    std::string text = c.slide.title;
    if (field(c, f.first->first, f.first->second, "slide-title", text, focus))
      change(c, "Slide words", [&](SlideItem& x) { x.title = text; }, false);
  }
  if (f.second) {
    std::string text = c.slide.body;
    if (field(c, f.second->first, f.second->second, "slide-body", text, focus && !f.first))
      change(c, "Slide words", [&](SlideItem& x) { x.body = text; }, false);
  }
}

void points(Card& c) {
  Ui& ui = c.ui;
  const auto p = ui_kit::theme(ui);
  std::vector<std::string> list = c.slide.points;
  std::optional<std::size_t> removed;
  bool edited = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const float W = ui_kit::available_width(ui);
    const Rect row = ui.allocate({W, 28});
    const std::string n = std::to_string(i + 1);
    const auto nf = ui_kit::font(2, 12);
    const Vec2 ns = ui.measure_text(n, nf);
    ui.text({row.min.x + 2, row.center().y - ns.y * 0.5f}, n, nf, kSlideAccent);
    const Rect box{{row.min.x + 16, row.min.y}, {row.max.x - 30, row.max.y}};
    ui.fill_rect(box, 6, p.sunken);
    ui.stroke_rect(box, 6, 1, p.border);
    ui_kit::TextEditOptions o;
    o.font = ui_kit::FontChoice{ui_kit::FontFamily::Proportional, 13};
    o.color = p.text;
    o.label = fmt::format("Point {}", i + 1);
    o.hint = o.label;
    o.max_bytes = 1120;
    const ui_kit::Id fid = ui.id(fmt::format("slide-point:{}:{}", c.slide.id, i));
    const auto r = ui.text_edit({{box.min.x + 8, box.min.y + 6}, {box.max.x - 8, box.max.y - 6}}, fid, list[i], o);
    if (r.changed) {
      edited = true;
      begin_typing(ui.host(), c.s, fid);
    }
    if (r.lost_focus && typing_group(ui.host()).field == fid) end_typing(ui.host(), c.s);
    Ui x = ui.child({{row.max.x - 26, row.min.y + 2}, {row.max.x, row.max.y - 2}});
    x.push_id(fmt::format("remove-point:{}", i));
    if (ui_kit::button_ui(x, ui_kit::KitButton::icon_button(glyph(kXGlyph), "Remove this point")).clicked) removed = i;
  }
  if (list.size() < 5) {
    Ui b = ui.child({ui.cursor(), {ui.max_rect().max.x, ui.cursor().y + 28}}, Ui::Flow::LeftToRight);
    b.push_id("add-point");
    if (ui_kit::button_ui(b, ui_kit::KitButton("Add a point").with_icon(glyph(kPlusGlyph)).with_size(ui_kit::ButtonSize::Small))
            .clicked) {
      list.emplace_back();
      edited = true;
    }
    ui.allocate({ui_kit::available_width(ui), 28});
  }
  if (removed) {
    list.erase(list.begin() + std::ptrdiff_t(*removed));
    edited = true;
  }
  if (edited) change(c, "Slide points", [&](SlideItem& x) { x.points = list; });
}

}  // namespace

void small_button_row(Ui& ui, std::string_view id, const std::function<void(Ui&)>& body) {
  Ui b = ui.child({ui.cursor(), {ui.max_rect().max.x, ui.cursor().y + 28}}, Ui::Flow::LeftToRight);
  b.set_spacing({4, 4});
  b.push_id(id);
  body(b);
  ui.allocate({ui_kit::available_width(ui), std::max(24.0f, b.used().height())});
}

bool slider_setting(Ui& ui, std::string_view label, std::optional<std::string_view> hint, double& value, double min,
                    double max, double reset, std::string unit, double step, unsigned decimals, float width) {
  const double before = value;
  const SettingSpec row{std::string(label), hint ? std::optional<std::string>(std::string(*hint)) : std::nullopt,
                        SettingControl{SettingControl::Float64Slider{[&]() -> double& { return value; }, 1, min, max,
                                                                     reset, std::move(unit), step, decimals}}};
  inspector::setting_row_with_hint(ui, label, hint, [&](Ui& cell) {
    const float w = ui_kit::available_width(cell);
    return cells::setting_control_cell(row, cell, width > 0 ? std::min(width, w) : w);
  });
  return std::isfinite(value) && value != before;
}

ui_kit::TextEditResponse words_box(Ui& ui, ui_kit::Id id, std::string& text, std::string label, std::string hint,
                                   float height, std::size_t max_bytes) {
  const auto p = ui_kit::theme(ui);
  const Rect box = ui.allocate({ui_kit::available_width(ui), height});
  ui.fill_rect(box, 6, p.sunken);
  ui.stroke_rect(box, 6, 1, p.border);
  ui_kit::TextEditOptions o;
  o.font = ui_kit::FontChoice{ui_kit::FontFamily::Proportional, 13};
  o.color = p.text;
  o.label = std::move(label);
  o.hint = std::move(hint);
  o.max_bytes = max_bytes;
  const float inset = std::max((height - 16) / 2, 2.0f);
  return ui.text_edit({{box.min.x + 8, box.min.y + inset}, {box.max.x - 8, box.max.y - inset}}, id, text, o);
}

ui_kit::TextEditResponse words_area(Ui& ui, ui_kit::Id id, std::string& text, std::string label, std::string hint,
                                    int rows) {
  return inspector::words_box(ui, id, text, std::move(label), std::move(hint), rows);
}

bool small_button(Ui& ui, std::string label, std::optional<char32_t> icon, std::optional<std::string> tip) {
  ui_kit::KitButton b(std::move(label));
  b.size = ui_kit::ButtonSize::Small;
  if (icon) b.icon = glyph(*icon);
  b.tooltip = std::move(tip);
  return ui_kit::button_ui(ui, std::move(b)).clicked;
}

namespace {

void preview_range(Editor& e, double start, double end) {
  if (!e.project) return;
  e.project->set_playhead_clamped(start);
  e.stop_at = std::pair{end, start};
  e.playing = true;
}

bool segmented_row(Ui& ui, std::string_view label, std::optional<std::string_view> hint,
                   std::initializer_list<std::string_view> options, std::uint8_t& value) {
  return inspector::setting_row_with_hint(ui, label, hint, [&](Ui& cell) {
    SegmentedControl control;
    std::uint8_t i = 0;
    for (std::string_view o : options) control = segmented::option_u8(std::move(control), i++, o);
    return segmented::show(cell, control, value, label).changed;
  });
}

// One side's heading, its file row and, on Before / After slides, its fit.
void picture_side(Card& c, std::uint32_t side) {
  Ui& ui = c.ui;
  const SlideItem& sl = c.slide;
  const auto p = ui_kit::theme(ui);
  const std::string_view word = picture_side_word(sl, side);
  ui.push_id(fmt::format("slide-picture:{}", side));
  inspector::section_heading(ui, word);
  const auto& stored = picture_of(sl, side);
  std::optional<std::string_view> status;
  if (stored) status = picture_status_text(picture_look(ui, c.s, *stored).state);
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    row.set_spacing({6, 6});
    ui_kit::KitButton choose(choose_picture_label(sl, side));
    choose.size = ui_kit::ButtonSize::Small;
    choose.icon = glyph(kImageGlyph);
    if (ui_kit::button_ui(row, std::move(choose)).clicked) (void)session::ask_slide_picture(c.e, sl.id, side);
    if (stored) {
      ui_kit::KitButton remove =
          ui_kit::KitButton::icon_button(glyph(kXGlyph), fmt::format("Remove {} picture", word));
      remove.size = ui_kit::ButtonSize::Small;
      if (ui_kit::button_ui(row, std::move(remove)).clicked)
        // A slide that went away meanwhile changes nothing.
        (void)edits::set_slide_picture(c.s, sl.id, side == 1, std::nullopt);
    }
    if (status) {
      const ui_kit::FontChoice f = ui_kit::font(1, 12);
      const Vec2 sz = row.measure_text(*status, f);
      const Rect r = row.allocate({sz.x, 22});
      row.text({r.min.x, r.center().y - sz.y * 0.5f}, *status, f, p.warning);
      row.access({row.id("picture-status"), ui_kit::Role::Label, std::string(*status), {}, false, false, false, false, r});
    }
  }, "picture-file-row");
  slide_frame::capture_row(ui, c.e, sl, side == 1);
  if (sl.template_ == SlideTemplate::BeforeAfter) {
    std::uint8_t fit = (side == 1 ? sl.after_fit : sl.fit) == PictureFit::Fill ? 0 : 1;
    const std::string label = fmt::format("{} fit", word);
    if (segmented_row(ui, label, std::nullopt, {"Fill", "Fit"}, fit))
      change(c, "Picture fit", [&](SlideItem& x) { (side == 1 ? x.after_fit : x.fit) = fit ? PictureFit::Fit : PictureFit::Fill; });
  }
}

void picture_section(Card& c) {
  if (!has_picture_section(c.slide.template_)) return;
  c.ui.allocate({1, 4});
  picture_side(c, 0);
  if (c.slide.template_ != SlideTemplate::BeforeAfter) return;
  c.ui.allocate({1, 8});
  picture_side(c, 1);
}

void look_section(Card& c) {
  Ui& ui = c.ui;
  const SlideItem& sl = c.slide;
  if (sl.template_ == SlideTemplate::Page) return;
  if (auto kind = kind_chooser(ui, sl.template_); kind && *kind != sl.template_)
    change(c, "Slide kind", [&](SlideItem& x) { edits::set_slide_template(x, *kind); });
  inspector::section_heading(ui, "Theme");
  const std::uint8_t current = sl.theme ? std::uint8_t(*sl.theme) : 255;
  const std::uint8_t picked = cells::theme_chooser(ui, "slide-theme", "Project", current);
  if (picked != 254)
    change(c, "Slide theme", [&](SlideItem& x) {
      x.theme = picked == 255 ? std::nullopt : std::optional(SlideTheme(picked));
    });
  small_button_row(ui, "slide-defaults", [&](Ui& b) {
    if (small_button(b, "Edit slide defaults…")) slide_defaults::open(c.e, std::nullopt);
  });
  const auto k = sl.template_;
  if (k == SlideTemplate::Title || k == SlideTemplate::Points || k == SlideTemplate::BigNumber) {
    std::uint8_t align = shown_align(sl) == SlideAlign::Centre ? 1 : 0;
    if (segmented_row(ui, "Align", std::nullopt, {"Left", "Centre"}, align))
      change(c, "Align slide", [&](SlideItem& x) { x.align = align ? SlideAlign::Centre : SlideAlign::Left; });
  }
  if ((k == SlideTemplate::Image || k == SlideTemplate::TextImage) && sl.image) {
    std::uint8_t fit = sl.fit == PictureFit::Fill ? 0 : 1;
    if (segmented_row(ui, "Picture fills", "Fill crops the picture to its place; Fit shows all of it", {"Fill", "Fit"},
                      fit))
      change(c, "Picture fit", [&](SlideItem& x) { x.fit = fit ? PictureFit::Fit : PictureFit::Fill; });
  }
  std::uint8_t backdrop = sl.backdrop == SlideBackdrop::Video ? 1 : 0;
  if (segmented_row(ui, "Background", "Your video: the recording beside the slide, softened, behind its words",
                    {"Theme", "Your video"}, backdrop))
    change(c, "Slide background",
           [&](SlideItem& x) { x.backdrop = backdrop ? SlideBackdrop::Video : SlideBackdrop::Theme; });
  if (k == SlideTemplate::TextImage) {
    bool numbered = sl.step.has_value();
    ui.push_id("numbered-step");
    if (ui_kit::checkbox(ui, ui_kit::Checkbox{std::string("Numbered step"), &numbered}).changed)
      change(c, "Step numbering", [&](SlideItem& x) { edits::set_step_numbering(x, numbered); });
    if (numbered)
      plain_note(ui, "Add next step continues this sequence. Reordering renumbers it automatically.",
                 ui_kit::theme(ui).text_secondary);
  }
}

void motion_section(Card& c) {
  Ui& ui = c.ui;
  const SlideItem& sl = c.slide;
  if (sl.template_ != SlideTemplate::Page) {
    std::uint8_t words_in = std::uint8_t(sl.words_in);
    if (segmented_row(ui, "Words come in", "As the slide arrives, in the video's motion feel",
                      {"Together", "By line", "By word"}, words_in))
      change(c, "Words come in", [&](SlideItem& x) { x.words_in = WordsIn(words_in); });
  }
  if (sl.template_ == SlideTemplate::Points) {
    bool build = sl.build;
    if (inspector::setting_row_with_hint(ui, "One at a time", std::string_view("Points appear one after another"),
                                         [&](Ui& cell) {
                                           ui_kit::Toggle t;
                                           t.on = &build;
                                           t.accessibility_label = "One at a time";
                                           return ui_kit::toggle(cell, t).changed;
                                         }))
      change(c, "Build points", [&](SlideItem& x) { x.build = build; });
  }
  small_button_row(ui, "replay-motion", [&](Ui& b) {
    if (small_button(b, "Replay entrance")) preview_range(c.e, c.start_ms, c.start_ms + std::min(c.len_ms, 1800.0));
  });
}

void ask_logo_file(Editor& e, std::uint64_t slide_id) { (void)session::ask_logo(e, slide_id); }

void logo_section(Card& c) {
  Ui& ui = c.ui;
  const SlideItem& sl = c.slide;
  const SlideBrandingView branding = edits::slide_branding(c.s);
  const std::optional<Logo> shown = SlideItem::effective_logo(sl, branding);
  const bool page = sl.template_ == SlideTemplate::Page;
  std::uint8_t choice = 0;
  if (sl.logo.mode == SlideLogoMode::Custom) choice = 1;
  else if (sl.logo.mode == SlideLogoMode::Off || page_without_logo(sl, branding)) choice = 2;
  const std::uint8_t was = choice;
  inspector::setting_row_with_hint(ui, "Logo", std::nullopt, [&](Ui& cell) {
    SegmentedControl control;
    control = segmented::option_u8(std::move(control), 0, "Project");
    control = segmented::option_u8(std::move(control), 1, "Custom");
    control = segmented::option_u8(std::move(control), 2, "Off");
    return segmented::show(cell, control, choice, "Logo").changed;
  });
  if (choice != was) {
    if (choice == 1 && !shown) {
      ask_logo_file(c.e, sl.id);
    } else if (choice == 1) {
      report_logo_result(c.e, edits::set_slide_logo(c.s, sl.id, SlideLogo::custom(*shown)));
    } else {
      const SlideLogoMode mode = choice == 2 ? SlideLogoMode::Off : page ? SlideLogoMode::Project : SlideLogoMode::Inherit;
      report_logo_result(c.e, edits::set_slide_logo(c.s, sl.id, SlideLogo{mode, {}}));
    }
  }
  small_button_row(ui, "logo-file", [&](Ui& b) {
    if (small_button(b, shown ? "Replace logo…" : "Choose logo…")) ask_logo_file(c.e, sl.id);
    if (shown && small_button(b, "Remove"))
      report_logo_result(c.e, edits::set_slide_logo(c.s, sl.id, SlideLogo{SlideLogoMode::Off, {}}));
  });
  if (shown) {
    logo_preview(ui, c.s, *shown);
    Logo placed = *shown;
    if (logo_placement_rows(ui, placed)) report_logo_result(c.e, edits::set_slide_logo_placement(c.s, sl.id, placed));
    if (sl.moved.offsets.count(SlidePart::Logo)) {
      small_button_row(ui, "logo-moved", [&](Ui& b) {
        const auto p = ui_kit::theme(b);
        const Vec2 at = b.cursor();
        const Vec2 sz = b.text({at.x, at.y + 6}, "Moved by hand on the slide", ui_kit::font(0, 12), p.text_secondary);
        b.allocate({sz.x + 4, 24});
        if (small_button(b, "Put back", std::nullopt, std::string("Back where its position puts it"))) {
          stage_edits::put_back_on_slide(c.s, sl.id, SlidePart::Logo);
        }
      });
    }
    if (!sl.logo_overrides.is_empty()) {
      inspector::note_text(ui, sl.logo.mode == SlideLogoMode::Custom ? "Custom placement for this logo"
                                                                     : "Custom placement · project logo stays linked");
      small_button_row(ui, "logo-reset", [&](Ui& b) {
        if (small_button(b, "Reset placement", std::nullopt,
                         std::string("Restore position, size and animation from the logo source")))
          edits::reset_logo_placement(c.s, sl.id);
      });
    }
    small_button_row(ui, "logo-replay", [&](Ui& b) {
      if (small_button(b, "Replay entrance"))
        preview_range(c.e, c.start_ms, c.start_ms + std::min(c.len_ms, 1800.0));
      if (sl.logo.mode == SlideLogoMode::Custom && small_button(b, "Use in project defaults…"))
        slide_defaults::open(c.e, sl.logo.logo);
    });
  } else if (page && sl.logo.mode == SlideLogoMode::Inherit) {
    inspector::note_text(ui, "Imported pages keep their own branding. Choose Project to add this project's logo.");
  }
  small_button_row(ui, "project-logo", [&](Ui& b) {
    if (small_button(b, "Edit project logo…")) slide_defaults::open(c.e, std::nullopt);
  });
}

void timing(Card& c) {
  Ui& ui = c.ui;
  std::uint8_t fixed = c.slide.fixed_length ? 1 : 0;
  if (segmented_row(ui, "Plays for", std::nullopt, {"Auto", "Fixed"}, fixed)) {
    if (fixed) edits::set_slide_length(c.s, c.slide.id, std::clamp(c.len_ms, 1000.0, 3600000.0));
    else edits::fit_slide_length(c.s, c.slide.id);
    if (!c.s.journal.group_open()) c.s.seal();
    if (const SlideItem* now = edits::find_slide(c.s, c.slide.id)) c.slide.fixed_length = now->fixed_length;
  }
  if (c.slide.fixed_length) {
    double seconds = c.len_ms / 1000.0;
    if (slider_setting(ui, "Duration", std::nullopt, seconds, 1, 3600, 5, "s", 0.05, 2)) {
      edits::set_slide_length(c.s, c.slide.id, std::clamp(seconds, 1.0, 3600.0) * 1000.0);
      if (!c.s.journal.group_open()) c.s.seal();
    }
  }
  // Finding the spoken points reads the takes' words: once per edit.
  struct SaidPoints {
    std::uint64_t revision = ~0ull;
    bool said = false;
  };
  SaidPoints& said = ui.host().get_or(ui_kit::make_id(std::to_string(c.slide.id), ui.id("points-said")), SaidPoints{});
  if (said.revision != c.s.edit_revision) said = {c.s.edit_revision, edits::spoken_point_cues(c.s, c.slide.id).has_value()};
  const TimingNotes notes = timing_notes(c.s, c.slide, c.len_ms, said.said);
  if (!notes.timing.empty()) inspector::note_text(ui, notes.timing);
  if (!notes.explanation.empty()) inspector::note_text(ui, notes.explanation);
  if (!notes.over_long.empty()) inspector::note_text(ui, notes.over_long);
}

// Whether an AI presenter is on screen strictly inside the slide's span.
bool presenter_on_slide(const Card& c) {
  const double from = c.start_ms + 1, to = c.start_ms + c.len_ms - 1;
  for (const TimeRange& r : camera_timeline::presenter_spans(c.s))
    if (r.start < to && r.end > from) return true;
  return false;
}

// "You on this slide": the camera layout while the presenter speaks here.
void presenter_row(Card& c) {
  if (!presenter_on_slide(c)) return;
  Ui& ui = c.ui;
  inspector::section_heading(ui, "You on this slide");
  const bool own_page = c.slide.template_ == SlideTemplate::Title || c.slide.template_ == SlideTemplate::EndCard;
  const CameraLayout current = c.slide.camera ? *c.slide.camera
                               : own_page     ? CameraLayout::Fullscreen
                                              : c.s.style.camera.default_layout;
  std::optional<std::optional<CameraLayout>> chosen;
  if (auto picked = takes_ui::layout_choices(ui, "slide-camera", current); picked && *picked != current) chosen = *picked;
  if (c.slide.camera) {
    small_button_row(ui, "usual-layout", [&](Ui& b) {
      if (small_button(b, "Use the usual layout")) chosen = std::optional<CameraLayout>{};
    });
  }
  if (!chosen) return;
  edits::seal_unless_grouped(c.s);
  edits::commit_slide_change(c.s, c.slide.id, "You on this slide", [&](SlideItem& x) { x.camera = *chosen; });
  edits::seal_unless_grouped(c.s);
}

void moved_pieces(Card& c) {
  Ui& ui = c.ui;
  const SlideItem& sl = c.slide;
  const bool nothing = sl.moved.offsets.empty();
  if ((sl.template_ == SlideTemplate::Page || sl.template_ == SlideTemplate::Blank) && nothing) return;
  if (nothing) return inspector::note_text(ui, "Drag the logo, headline or any piece of the slide on the preview to move it.");
  std::string names;
  for (std::uint8_t i = 0; i < 6; ++i)
    if (sl.moved.offsets.count(SlidePart(i))) names += (names.empty() ? "" : ", ") + std::string(slide_names::part_name(SlidePart(i)));
  inspector::setting_row_with_hint(ui, "Moved", std::string_view("Dragged on the preview; the rest sit where the slide's kind puts them"),
                                   [&](Ui& cell) {
                                     cell.text(cell.cursor(), names, ui_kit::font(0, 12), ui_kit::theme(cell).text);
                                     cell.allocate({ui_kit::available_width(cell), 16});
                                     return false;
                                   });
  small_button_row(ui, "put-back", [&](Ui& b) {
    if (small_button(b, "Put everything back", std::nullopt, std::string("Every piece back where the slide's kind puts it")))
      stage_edits::put_back_on_slide(c.s, sl.id, std::nullopt);
  });
}

void header(Card& c) {
  selection::switch_off_toggle(c.ui, kSlideshowGlyph, kSlideAccent, slide_title(c.slide, slide_steps::shown_number(c.s, c.slide)),
                               slide_subtitle(c.slide, c.len_ms, page_run(c.s, c.index)), std::nullopt);
}

}  // namespace

void settle_typing(ui_kit::Host& host, EditorState& s) {
  const TypingGroup& g = typing_group(host);
  if (g.field && (g.state != &s || host.focused() != g.field)) end_typing(host, s);
}

void slide_card(Ui& ui, Editor& e, std::size_t index) {
  if (!e.project) return;
  EditorState& s = *e.project;
  const SlideItem* found = slide_of_slice(s, index);
  if (!found) return;
  Card c{ui, e, s, *found, index, std::max(0.0, s.project.slices[index].slide->len_ms), 0};
  for (const PlacedSlice& placed : timeline::placed_slices(s.project.slices))
    if (placed.index == index) c.start_ms = placed.start_ms;
  // A selected element shows its own card in place of the slide's.
  if (element_card::shows_for(s, c.slide.id)) {
    element_card::show(ui, e, c.slide.id);
    return;
  }
  header(c);
  const auto pal = ui_kit::theme(ui);
  if (c.slide.step) {
    plain_note(ui, "Number follows this sequence’s timeline order.", pal.text_secondary);
    small_button_row(ui, "next-step", [&](Ui& b) {
      if (!small_button(b, "Add next step", kPlusGlyph)) return;
      auto added = edits::add_next_step(s, c.slide.id);
      if (added) e.push_effect(EditorEffect::edit_notice("Next step added"));
      else e.push_effect(EditorEffect::toast(ToastLevel::Warning, added.error().to_string()));
    });
  }
  if (c.slide.template_ == SlideTemplate::Page) {
    ui.allocate({1, 2});
    small_button_row(ui, "present", [&](Ui& b) {
      if (!small_button(b, "Present from here", kPresentationGlyph,
                        std::string("Talk over this page and the ones after it; each waits until you press →")))
        return;
      s.set_playhead_clamped(c.start_ms + 1);
      e.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::PresentDeck)));
    });
    ui.allocate({1, 4});
  }
  const ui_kit::Id detail_key = ui_kit::make_id("slide-detail:" + std::to_string(c.slide.id));
  std::uint8_t& open = ui.host().get_or(detail_key, std::uint8_t{0});
  // A page keeps the look of its deck: it has no kind, theme, alignment or
  // background to choose, so it offers no Look to open.
  const bool page = c.slide.template_ == SlideTemplate::Page;
  if (page && open == 1) open = 0;
  const bool focus = s.focus_slide_text == c.slide.id;
  if (focus || (s.stage_slide_slot && s.stage_slide_slot->slide_id == c.slide.id)) open = 0;
  if (open == 0) {
    words(c, focus);
    if (c.slide.template_ == SlideTemplate::Points) points(c);
    if (!slide_words_fit(ui.host(), s, c.slide))
      plain_note(ui, "Too many words to fit: some run off the slide", pal.warning);
    picture_section(c);
    if (focus) s.focus_slide_text.reset();
  }
  timing(c);
  ui.allocate({1, 8});
  const SlideBrandingView branding = edits::slide_branding(s);
  bool edit_content = !page && section_header(ui, "Look", look_summary(c.slide, s.style.slide_theme), 1, open);
  if (open == 1) look_section(c);
  edit_content |= section_header(ui, "Logo", logo_summary(c.slide, branding), 2, open);
  if (open == 2) logo_section(c);
  edit_content |= section_header(ui, "Motion", motion_summary(c.slide), 3, open);
  if (open == 3) motion_section(c);
  if (edit_content) s.focus_slide_text = c.slide.id;
  moved_pieces(c);
  presenter_row(c);
  element_card::element_list(ui, e, c.slide.id);
  ui.allocate({1, 6});
  if (c.slide.template_ != SlideTemplate::Page)
    small_button_row(ui, "save-template", [&](Ui& b) {
      if (small_button(b, "Save as template…")) slide_templates::open_for_save(b.host(), c.s, c.slide.id);
    });
  ui.allocate({1, 2});
  const Rect line = ui.allocate({ui_kit::available_width(ui), 1});
  ui.line({line.min.x, line.min.y + 0.5f}, {line.max.x, line.min.y + 0.5f}, 1, pal.hairline);
  ui.allocate({1, 2});
  const ActionClicks clicked = action_row(ui, ActionVariant::Slide);
  if (clicked.duplicate) {
    if (edits::duplicate_slide(s, index) && !s.journal.group_open()) s.seal();
  }
  if (clicked.remove) {
    if (edits::delete_clip(s, index)) {
      if (!s.journal.group_open()) s.seal();
      e.push_effect(EditorEffect::edit_notice("Deleted slide"));
    }
    else e.toast(ToastLevel::Warning, "A video needs at least one clip");
  }
}

}  // namespace cards_ui
}  // namespace palvoro
