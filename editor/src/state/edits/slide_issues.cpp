#include "editor/src/state/edits/slide_issues.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "compositor/src/cards/draw.h"
#include "compositor/src/pictures/picture_cache.h"
#include "compositor/src/scene/frame_memo.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/scene/tone.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/narration.h"

namespace palvoro::edits {

namespace {

// Whether two boxes share more than an edge.
double overlap_area(const ElementRect& a, const ElementRect& b) {
  const double w = std::min(a[0] + a[2], b[0] + b[2]) - std::max(a[0], b[0]);
  const double h = std::min(a[1] + a[3], b[1] + b[3]) - std::max(a[1], b[1]);
  return w > 0 && h > 0 ? w * h : 0;
}

ElementRect in_pixels(const SlideElement& e, double w, double h) {
  const ElementRect& r = e.rect;
  return {r[0] * w, r[1] * h, r[2] * w, r[3] * h};
}

// The boxes of a card's own words, the slow part of a slide's facts, kept by
// slide for as long as what they were measured from stays the same: the
// slide without its elements (which the words never depend on), the card's
// size and theme and its picture. A read of every slide measures only the
// slides that changed since the last.
class WordBoxMemo {
 public:
  template <class Measure>
  std::vector<ElementRect> get(const SlideItem& shown, std::uint32_t w, std::uint32_t h, std::uint8_t theme,
                               const SharedPicture& picture, Measure&& measure) {
    SlideItem key = shown;
    key.elements.clear();
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(shown.id);
      if (it != entries_.end() && it->second.w == w && it->second.h == h && it->second.theme == theme &&
          it->second.picture == picture && it->second.slide == key)
        return it->second.boxes;
    }
    std::vector<ElementRect> boxes = measure();
    std::lock_guard lock(mutex_);
    // Held for the slides of a few large projects; past that it starts again.
    if (entries_.size() >= kLimit) entries_.clear();
    entries_[shown.id] = Entry{std::move(key), w, h, theme, picture, boxes};
    return boxes;
  }

 private:
  static constexpr std::size_t kLimit = 16384;
  struct Entry {
    SlideItem slide;
    std::uint32_t w = 0, h = 0;
    std::uint8_t theme = 0;
    SharedPicture picture;  // held, so that its address names it
    std::vector<ElementRect> boxes;
  };
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, Entry> entries_;
};

WordBoxMemo& word_box_memo() {
  static WordBoxMemo memo;
  return memo;
}

}  // namespace

SlideFacts::SlideFacts(EditorState& s, CardContext* context)
    : s_(s),
      scene_(std::make_unique<const Scene>(
          s.build_scene_at(std::max<std::uint32_t>(s.style.width, 1), std::max<std::uint32_t>(s.style.height, 1)))) {
  if (!context) own_ = std::make_unique<CardContext>();
  context_ = context ? context : own_.get();
  slides_.reserve(s.project.slides.size());
  for (const SlideItem& slide : s.project.slides) slides_.emplace_back(slide.id, &slide);
  // The first of equal ids wins, as a search of the list finds it.
  std::stable_sort(slides_.begin(), slides_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

SlideFacts::~SlideFacts() = default;

const SlideItem* SlideFacts::slide(std::uint64_t id) const {
  auto it = std::lower_bound(slides_.begin(), slides_.end(), id, [](const auto& e, std::uint64_t v) { return e.first < v; });
  return it != slides_.end() && it->first == id ? it->second : nullptr;
}

std::optional<SlideCardFacts> SlideFacts::facts(std::uint64_t slide_id) {
  const Scene& scene = *scene_;
  const auto span = scene.layout().slide_span(slide_id);
  if (!span) return std::nullopt;
  const double t = (span->start + span->end) / 2000.0;
  const SlideItem* shown = scene.slide_shown_at(t);
  if (!shown || shown->id != slide_id) return std::nullopt;
  CardContext& context = *context_;
  // The card's place alone: its pixels are the preview's to draw.
  const auto card = scene.slide_card_place_at(t);
  if (!card) return std::nullopt;
  SlideCardFacts facts;
  facts.width = card->width;
  facts.height = card->height;
  facts.left = card->top_left.x;
  facts.top = card->top_left.y;
  facts.scale = card->scale;

  SharedPicture picture;
  if ((shown->template_ == SlideTemplate::Image || shown->template_ == SlideTemplate::TextImage) && shown->image) {
    std::filesystem::path path = *shown->image;
    if (path.is_relative() && s_.folder) path = *s_.folder / path;
    picture = context.picture_full_size(path);
  }
  const auto theme = static_cast<std::uint8_t>(style_tone::card_theme(scene.style));
  facts.word_boxes = word_box_memo().get(*shown, card->width, card->height, theme, picture, [&] {
    std::vector<ElementRect> boxes;
    const SlideCardGeometry geometry =
        cards::slide_card_geometry(context, *shown, card->width, card->height, theme, picture);
    for (const PartRegion& part : geometry.parts) {
      const bool words = (part.part == SlidePart::Title && !shown->title.empty()) ||
                         (part.part == SlidePart::Body && !shown->body.empty()) ||
                         (part.part == SlidePart::Points && !shown->points.empty());
      if (words) boxes.push_back({part.current.left, part.current.top, part.current.width, part.current.height});
    }
    return boxes;
  });
  if (const auto motion = memo::motion_at(scene, t); motion && motion->weight > 0.5) {
    facts.camera = ElementRect{motion->camera_centre.x - motion->camera_size.x / 2,
                               motion->camera_centre.y - motion->camera_size.y / 2, motion->camera_size.x,
                               motion->camera_size.y};
  }
  return facts;
}

std::vector<ElementIssue> SlideFacts::element_issues(std::uint64_t slide_id) {
  std::vector<ElementIssue> out;
  const SlideItem* slide = this->slide(slide_id);
  if (!slide) return out;
  const auto facts = this->facts(slide_id);
  if (!facts) return out;
  std::vector<std::pair<const SlideElement*, ElementRect>> visible;
  for (const SlideElement& e : slide->elements) {
    if (e.hidden) continue;
    const SlideElement placed = SlideElement::set_basis(e, facts->width, facts->height);
    const ElementRect box = in_pixels(placed, facts->width, facts->height);
    visible.emplace_back(&e, box);
    if (e.comes_in.when == ElementWhen::NextPress && !slide->element_cues.cues.contains(e.id)) {
      out.push_back({e.id, ElementIssueKind::WaitsWithoutEntrance, 0});
    }
    if (std::any_of(facts->word_boxes.begin(), facts->word_boxes.end(),
                    [&](const ElementRect& words) { return overlap_area(box, words) > 0; })) {
      out.push_back({e.id, ElementIssueKind::CoversWords, 0});
    }
    if (facts->camera) {
      const ElementRect on_frame{facts->left + box[0] * facts->scale, facts->top + box[1] * facts->scale,
                                 box[2] * facts->scale, box[3] * facts->scale};
      if (overlap_area(on_frame, *facts->camera) > 0) out.push_back({e.id, ElementIssueKind::UnderCamera, 0});
    }
  }
  for (std::size_t i = 0; i < visible.size(); ++i) {
    for (std::size_t j = i + 1; j < visible.size(); ++j) {
      const SlideElement& a = *visible[i].first;
      const SlideElement& b = *visible[j].first;
      if (a.group && a.group == b.group) continue;
      const ElementRect &ra = visible[i].second, &rb = visible[j].second;
      const double smaller = std::min(ra[2] * ra[3], rb[2] * rb[3]);
      if (overlap_area(ra, rb) > 0.05 * smaller) out.push_back({a.id, ElementIssueKind::OverlapsElement, b.id});
    }
  }
  return out;
}

std::vector<std::string> SlideFacts::issue_texts(std::uint64_t slide_id) {
  std::vector<std::string> out;
  const SlideItem* slide = this->slide(slide_id);
  if (!slide) return out;
  const std::vector<ElementIssue> issues = element_issues(slide_id);
  auto name = [&](std::uint64_t id) {
    static constexpr std::string_view kKinds[] = {"Text box", "Picture", "Logo", "Note",
                                                  "Icon",     "Shape",   "Line", "Arrow"};
    const auto& elements = slide->elements;
    auto it = std::find_if(elements.begin(), elements.end(), [&](const SlideElement& e) { return e.id == id; });
    if (it == elements.end()) return fmt::format("Element {}", id);
    return fmt::format("{} {}", kKinds[std::min<std::size_t>(it->kind.index(), std::size(kKinds) - 1)], id);
  };
  for (const ElementIssue& issue : issues) {
    switch (issue.kind) {
      case ElementIssueKind::WaitsWithoutEntrance:
        out.push_back(name(issue.element) +
                      " waits for a press while presenting; record a take to save its entrance");
        break;
      case ElementIssueKind::CoversWords: out.push_back(name(issue.element) + " overlaps the slide's words"); break;
      case ElementIssueKind::UnderCamera: out.push_back(name(issue.element) + " sits under the camera"); break;
      case ElementIssueKind::OverlapsElement:
        out.push_back(name(issue.element) + " overlaps " + name(issue.other));
        break;
    }
  }
  return out;
}

std::optional<SlideCardFacts> slide_card_facts(EditorState& s, std::uint64_t slide_id, CardContext* shared) {
  // Nothing to measure for a slide that is not on the timeline.
  if (!timeline::slide_span(s.project.slices, slide_id)) return std::nullopt;
  return SlideFacts(s, shared).facts(slide_id);
}

std::vector<ElementIssue> element_issues(EditorState& s, std::uint64_t slide_id) {
  if (!find_slide(s, slide_id) || !timeline::slide_span(s.project.slices, slide_id)) return {};
  return SlideFacts(s).element_issues(slide_id);
}

SlideLengthReason slide_length_reason(const EditorState& s, std::uint64_t slide_id) {
  const SlideItem* slide = find_slide(s, slide_id);
  if (!slide) return SlideLengthReason::Reading;
  if (slide->fixed_length) return SlideLengthReason::Fixed;
  const Project& p = s.project;
  if (timeline::slide_has_takes(slide_id, p.slices, p.voiceovers, p.camera_takes)) return SlideLengthReason::Takes;
  const auto end = narration::slide_narration_end_ms(slide_id, p.narration);
  if (end && SlideItem::reading_ms(*slide) < *end + 600) return SlideLengthReason::Narration;
  return SlideLengthReason::Reading;
}

}  // namespace palvoro::edits
