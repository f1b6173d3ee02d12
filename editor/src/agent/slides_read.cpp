// Slide entries of the timeline read.

#include "editor/src/agent/slides_read.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/pictures/images.h"
#include "compositor/src/scene/tone.h"
#include "editor/src/agent/entries_read.h"
#include "editor/src/agent/replies.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "project/src/narration.h"
#include "project/src/slides/operations.h"
#include "project/src/slides/voice.h"
#include "project/src/timeline.h"

namespace palvoro::agents {

namespace {

// Slides grow with their narration until it ends this long before they do.
constexpr double kNarrationTailMs = 600;

// The bounds themselves fall in the middle: 0.33 and 0.67 both give mid.
std::string_view third(double v, std::string_view low, std::string_view mid, std::string_view high) {
  if (v < 0.33) return low;
  if (v > 0.67) return high;
  return mid;
}

// A relative path is taken from the project folder. Without a folder it is returned unchanged, as
// are empty and absolute paths.
std::filesystem::path resolved(const std::filesystem::path& path, const std::optional<std::filesystem::path>& folder) {
  if (path.empty() || path.is_absolute() || !folder) return path;
  return *folder / path;
}

bool loads(const std::filesystem::path& path) { return !path.empty() && images::is_readable_picture(path); }

std::string_view fit_word(PictureFit fit) { return fit == PictureFit::Fit ? "fit" : "fill"; }

// The first reason that holds wins: a length set by hand, then recorded takes, then narration,
// then reading time. The order matters, since a slide can have several of these at once.
std::string_view length_follows(const EditorState& s, const SlideItem& slide) {
  if (slide.fixed_length) return "hand_set";
  const Project& p = s.project;
  const bool takes = !p.voiceovers.empty() || !p.camera_takes.empty();
  if (takes && timeline::slide_has_takes(slide.id, p.slices, p.voiceovers, p.camera_takes)) return "recorded";
  if (auto end = narration::slide_narration_end_ms(slide.id, p.narration)) {
    // Narration leads only when it needs more time than reading does. If it ends at 4000 ms it
    // needs 4600, so it leads over a reading time of 4500; at 4600 the tie goes to reading.
    if (*end + kNarrationTailMs > SlideItem::reading_ms(slide)) return "narration";
  }
  return "reading";
}

// Has the same three keys with or without a picture. With none, path is null and available is
// false, but the fit is still told, as it is a setting of the slide.
json::Value picture_side(const std::optional<std::filesystem::path>& path, PictureFit fit,
                         const std::optional<std::filesystem::path>& folder) {
  if (!path) return json::Value::object({{"path", nullptr}, {"fit", fit_word(fit)}, {"available", false}});
  const std::filesystem::path full = resolved(*path, folder);
  return json::Value::object({{"path", full.string()}, {"fit", fit_word(fit)}, {"available", loads(full)}});
}

}  // namespace

// Adds a rough place in words to the element's own fields, taken from its centre and not its
// corner. A rect of [0.7, 0.1, 0.2, 0.1] has its centre at 0.8, 0.15 and reads "top right".
json::Value element_entry(const SlideElement& element, double width, double height) {
  const SlideElement laid = SlideElement::set_basis(element, width, height);
  json::Value e = json::to_value(laid);
  const ElementRect& r = laid.rect;
  const double cx = r[0] + r[2] / 2;
  const double cy = r[1] + r[3] / 2;
  e["place"] = std::string(third(cy, "top", "middle", "bottom")) + " " +
               std::string(third(cx, "left", "centre", "right"));
  return e;
}

// Gathers what depends on the whole timeline, the step numbers and the times of the points, so
// that describe_slide can look each slide up by id.
SlideContext slide_context(const EditorState& s, const timeline::Layout& layout) {
  SlideContext ctx{s, layout, {}, {}};
  const Project& p = s.project;
  const std::span<const Slice> slices = layout.slices();
  ctx.steps = slides::step_numbers(p.slides, slices);
  // Points come in as they are said: with nothing spoken anywhere no slide
  // has point times.
  if (p.narration.empty() && p.voiceovers.empty() && p.camera_takes.empty()) return ctx;
  // The takes' words are read only when a take could time a slide's points.
  slide_voice::TakeWords words;
  // Loading reads from the project folder, so it needs one. Without it words stays empty, and the
  // point times are worked out from the rest.
  if (s.folder && (!p.camera_takes.empty() || !p.voiceovers.empty())) {
    words = slide_voice::load_take_words(*s.folder, p.camera_takes, p.voiceovers);
  }
  ctx.point_times = slide_voice::point_times(p.slides, slices, p.narration, p.voiceovers, p.camera_takes, words);
  return ctx;
}

// Gives none for a slide that has no span in the layout, so callers must be ready to leave it out.
// Many optional keys are written only when they differ from the default, so a missing key carries
// meaning.
std::optional<json::Value> describe_slide(const SlideContext& ctx, const SlideItem& slide) {
  const auto span = ctx.layout.slide_span(slide.id);
  if (!span) return std::nullopt;
  const EditorState& s = ctx.state;
  const bool page = slide.template_ == SlideTemplate::Page;
  json::Value e = json::Value::object({{"id", slide.id},
                                       {"template", agent_enum_value(slide.template_)},
                                       {"title", slide.title},
                                       {"start", output_seconds(span->start)},
                                       {"end", output_seconds(span->end)},
                                       {"seconds", output_seconds(span->end - span->start)},
                                       {"fixed_length", slide.fixed_length},
                                       {"length_follows", length_follows(s, slide)}});

  json::Value elements = json::Value::array();
  for (const SlideElement& el : slide.elements) elements.push_back(element_entry(el, s.style.width, s.style.height));
  e["elements"] = std::move(elements);
  json::Value cues = json::Value::object();
  // JSON object keys must be strings, so the element ids are written as text here, though they are
  // numbers elsewhere.
  for (const auto& [id, at] : slide.element_cues.cues) cues[std::to_string(id)] = at;
  e["element_cues"] = std::move(cues);
  e["hidden_shared_elements"] = slide.hidden_shared_elements;

  const SlideBrandingView branding = edits::slide_branding(s);
  json::Value shared = json::Value::array();
  for (const SlideElement& el : SlideItem::with_shared_elements(slide, branding, s.folder).elements) {
    // The merged list holds the slide's own elements too, which were written above. The bit in the
    // id marks the shared ones, so only those go on.
    if ((el.id & slide_voice::kSharedElementBit) == 0) continue;
    json::Value v = json::to_value(el);
    // The marker bit is taken off and a prefix put on instead: the bit together with 3 becomes
    // "shared:3", which can't be mixed up with the slide's own element 3.
    v["id"] = "shared:" + std::to_string(el.id & ~slide_voice::kSharedElementBit);
    shared.push_back(std::move(v));
  }
  e["shared_elements"] = std::move(shared);

  e["logo"] = json::to_value(slide.logo);
  e["logo_overrides"] = json::to_value(slide.logo_overrides);
  // The logo as it shows, worked out from the slide and the project's branding, whereas the two
  // keys above give what is stored on the slide.
  const auto logo = SlideItem::effective_logo(slide, branding);
  if (logo) {
    const Logo placed = Logo::resolved_in(*logo, s.folder);
    json::Value l = json::Value::object({{"path", placed.path.string()},
                                         {"position", json::to_value(placed.position)},
                                         {"size", placed.size},
                                         {"motion", json::to_value(placed.motion)}});
    if (placed.legacy_image) l["legacyImage"] = true;
    e["effective_logo"] = std::move(l);
    // Tested on the path already resolved against the project folder; the stored one may be
    // relative.
    e["logo_available"] = loads(placed.path);
  } else {
    e["effective_logo"] = nullptr;
    e["logo_available"] = false;
  }
  e["logo_linked_to_project"] = slide.logo.mode == SlideLogoMode::Inherit || slide.logo.mode == SlideLogoMode::Project;
  if (page) {
    e["effective_theme"] = nullptr;
  } else {
    e["effective_theme"] = json::to_value(slide.theme ? *slide.theme : style_tone::card_theme(s.style));
  }
  // Needs both a number worked out for the slide and its own step setting, since the sequence is
  // read from the latter.
  if (auto step = ctx.steps.find(slide.id); step != ctx.steps.end() && slide.step) {
    e["step"] = json::Value::object({{"number", step->second}, {"sequence", slide.step->sequence}});
  }
  if (!slide.moved.offsets.empty()) {
    json::Value moved = json::Value::object();
    for (const auto& [part, offset] : slide.moved.offsets) {
      const json::Value name = json::to_value(part);
      // The part's name becomes an object key, so a part that doesn't turn into a string is passed
      // over.
      if (name.is_string()) moved[name.get<std::string>()] = json::Value::array({offset[0], offset[1]});
    }
    e["moved"] = std::move(moved);
  }
  if (!slide.body.empty()) e["body"] = slide.body;
  if (!slide.points.empty()) e["points"] = slide.points;
  if (slide.image) e["image"] = resolved(*slide.image, s.folder).string();
  if (page) e["name"] = SlideItem::label(slide);
  // A before_after slide states both fits even at their default, next to the state of each
  // picture. Other slides state fit only when it is "fit", so there a missing key means fill.
  if (slide.template_ == SlideTemplate::BeforeAfter) {
    e["after_image"] = slide.after_image ? json::Value(resolved(*slide.after_image, s.folder).string())
                                         : json::Value(nullptr);
    e["fit"] = fit_word(slide.fit);
    e["after_fit"] = fit_word(slide.after_fit);
    e["pictures"] = json::Value::object({{"before", picture_side(slide.image, slide.fit, s.folder)},
                                         {"after", picture_side(slide.after_image, slide.after_fit, s.folder)}});
  } else if (slide.fit == PictureFit::Fit) {
    e["fit"] = "fit";
  }
  if (slide.theme) e["theme"] = agent_enum_value(*slide.theme);
  if (slide.camera) e["camera"] = agent_enum_value(*slide.camera);
  // By line is the default and is left out, so a missing words_in means by_line.
  if (slide.words_in != WordsIn::ByLine) e["words_in"] = agent_enum_value(slide.words_in);
  if (slide.align) e["align"] = agent_enum_value(*slide.align);
  if (slide.backdrop == SlideBackdrop::Video) e["background"] = "video";
  if (auto times = ctx.point_times.find(slide.id); times != ctx.point_times.end() && !times->second.empty()) {
    json::Value at = json::Value::array();
    // Point times count from the slide's own start, so the start is added: a slide at 10000 ms
    // with a point at 1500 gives output_seconds 11500.
    for (double t : times->second) at.push_back(output_seconds(span->start + t));
    e["points_at"] = std::move(at);
  }
  return e;
}

}  // namespace palvoro::agents
