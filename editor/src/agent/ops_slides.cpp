// Handlers of the slide and callout operations whose editor work exists.

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "editor/src/agent/batch.h"
#include "editor/src/agent/op_words.h"
#include "editor/src/agent/slide_content.h"
#include "editor/src/state/edits/block_edits.h"
#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_clip_edits.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::agents::ops {

namespace {

std::set<std::uint64_t> slide_ids_of(const Project& p) {
  std::set<std::uint64_t> out;
  for (const auto& slide : p.slides) out.insert(slide.id);
  return out;
}

bool dress_given(const CalloutDress& d) {
  return d.style || d.look || d.detail || d.number || d.size || d.color || d.line || d.line_end || d.motion || d.hold ||
         d.side || d.target || d.point;
}

constexpr std::string_view kTemplateWords = "title, points, big_number, image, text_image, end_card, before_after, page";

// The template a new slide takes from its content when none is named.
SlideTemplate inferred_template(const SlideContent& c) {
  if (!c.after_image.absent() || c.after_fit) return SlideTemplate::BeforeAfter;
  if (c.step && *c.step) return SlideTemplate::TextImage;
  const bool points = c.points && !c.points->empty();
  if (!c.image.is_set()) return points ? SlideTemplate::Points : SlideTemplate::Title;
  if (points) return SlideTemplate::Points;
  return c.title || c.body ? SlideTemplate::TextImage : SlideTemplate::Image;
}

constexpr std::size_t kCalloutTextLimit = 120;

std::string limited_callout_text(EditBatch& b, std::string_view text) {
  return text_limit::limit_chars(text, kCalloutTextLimit, "callout's text", &b);
}

// A pinned place within the recording; what is not a number sits mid-way.
Point2 unit_point(const Op::Point& p) {
  const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5; };
  return Point2{unit(p[0]), unit(p[1])};
}

// How long a callout's words need on screen: 280 ms a word and 900 ms more,
// within 1.6–4 s.
double callout_reading_ms(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (const char ch : text) {
    const bool blank = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
    if (!blank && !in_word) ++words;
    in_word = !blank;
  }
  return std::clamp(280.0 * static_cast<double>(words) + 900.0, 1600.0, 4000.0);
}

}  // namespace

OpResult duplicate_slide(EditBatch& b, EditorState& s, const Op::DuplicateSlide& op) {
  const auto& slices = s.project.slices;
  const auto at = std::find_if(slices.begin(), slices.end(),
                               [&](const Slice& sl) { return sl.is_slide() && sl.slide->id == op.id; });
  if (at == slices.end()) return fmt::format("there is no slide {}", op.id);
  const auto before = slide_ids_of(s.project);
  if (!edits::duplicate_slide(s, static_cast<std::size_t>(at - slices.begin()))) {
    return std::string("couldn't duplicate the slide");
  }
  for (const auto id : slide_ids_of(s.project)) {
    if (!before.count(id)) report::add_created(b, "duplicate_slide", "slides", id);
  }
  return std::nullopt;
}

OpResult update_callout(EditBatch& b, EditorState& s, const Op::UpdateCallout& op) {
  const auto it = std::find_if(s.project.callouts.begin(), s.project.callouts.end(),
                               [&](const Callout& c) { return c.id == op.id; });
  if (it == s.project.callouts.end()) return fmt::format("there is no callout {}", op.id);
  if (dress_given(op.dress)) {
    return std::string("a callout's look (style, look, detail, number, size, color, line, line_end, motion, hold, side, "
                       "target, point) can't be applied in this version of Palvoro yet; change its words, times or pin");
  }
  if (op.from || op.to) {
    double old_start = s.playhead_ms;
    double old_end = s.playhead_ms + 600;
    if (const auto span = Callout::output_span(*it, s.live_slices())) {
      old_start = span->start;
      old_end = span->end;
    }
    double start = old_start;
    if (op.from) {
      auto t = moment_to_ms(b.read, s, *op.from, false);
      if (auto* why = std::get_if<std::string>(&t)) return std::move(*why);
      start = std::get<double>(t);
    }
    double end = start + (old_end - old_start);
    if (op.to) {
      auto t = moment_to_ms(b.read, s, *op.to, true);
      if (auto* why = std::get_if<std::string>(&t)) return std::move(*why);
      end = std::get<double>(t);
    }
    end = std::isfinite(end) ? std::max(end, start + 600) : start + 600;
    edits::set_callout_output_span(s, op.id, start, end, false);
  }
  std::optional<std::string> text;
  if (op.text) text = limited_callout_text(b, *op.text);
  if (text || !op.pinned.absent()) {
    edits::edit_callout(s, op.id, "Callout", [&](Callout& c) {
      if (text) c.text = *text;
      if (op.pinned.is_clear()) c.pinned.reset();
      if (op.pinned.is_set()) c.pinned = unit_point(op.pinned.value);
    });
  }
  return std::nullopt;
}

OpResult add_slide(EditBatch& b, EditorState& s, const Op::AddSlide& op) {
  if (op.at && op.before_clip) {
    return std::string("add_slide takes at OR before_clip, not both; read get_timeline to choose the insertion point");
  }
  SlideTemplate kind = inferred_template(op.content);
  if (op.template_name) {
    auto read = words::read_word<SlideTemplate>(
        "template", kTemplateWords, *op.template_name);
    if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
    kind = std::get<SlideTemplate>(read);
  }
  std::optional<std::uint64_t> id;
  if (op.before_clip) {
    auto index = clip_index_now(b.read.clip_ids, s, *op.before_clip);
    if (auto* why = std::get_if<std::string>(&index)) return std::move(*why);
    id = edits::insert_slide_at_index(s, kind, std::get<std::size_t>(index));
  } else {
    double at = s.playhead_ms;
    if (op.at) {
      auto t = moment_to_ms(b.read, s, *op.at, false);
      if (auto* why = std::get_if<std::string>(&t)) return std::move(*why);
      at = std::get<double>(t);
    }
    id = edits::insert_slide_at_time(s, kind, at);
  }
  if (!id) return std::string("couldn't add the slide there");
  if (auto why = apply_slide_content(b, s, *id, op.content)) return why;
  report::add_created(b, "add_slide", "slides", *id);
  return std::nullopt;
}

OpResult update_slide(EditBatch& b, EditorState& s, const Op::UpdateSlide& op) {
  if (!edits::find_slide(s, op.id)) return fmt::format("there is no slide {}", op.id);
  if (op.template_name) {
    auto read = words::read_word<SlideTemplate>("template", kTemplateWords, *op.template_name);
    if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
    const SlideTemplate kind = std::get<SlideTemplate>(read);
    if (edits::find_slide(s, op.id)->template_ != kind) {
      edits::edit_slide(s, op.id, "Slide", [&](SlideItem& x) { edits::set_slide_template(x, kind); });
    }
  }
  return apply_slide_content(b, s, op.id, op.content);
}

OpResult add_next_step(EditBatch& b, EditorState& s, const Op::AddNextStep& op) {
  auto id = edits::add_next_step(s, op.id);
  if (!id) return fmt::format("add_next_step: {}", id.error().to_string());
  if (auto why = apply_slide_content(b, s, *id, op.content)) return why;
  report::add_created(b, "add_next_step", "slides", *id);
  return std::nullopt;
}

OpResult remove_all_callouts(EditBatch&, EditorState& s, const Op::RemoveAllCallouts&) {
  edits::remove_all_callouts(s);
  return std::nullopt;
}

OpResult number_steps(EditBatch&, EditorState& s, const Op::NumberSteps&) {
  edits::number_steps(s);
  return std::nullopt;
}

OpResult add_callout(EditBatch& b, EditorState& s, const Op::AddCallout& op) {
  if (dress_given(op.dress)) {
    return std::string("a callout's look (style, look, detail, number, size, color, line, line_end, motion, hold, side, "
                       "target, point) can't be applied in this version of Palvoro yet; add the callout with its words");
  }
  const std::string text = limited_callout_text(b, op.text);
  std::optional<double> click_ms;
  std::optional<Point2> click_point;
  if (op.click) {
    if (*op.click >= b.read.clicks.size()) {
      return fmt::format("there is no click {} (the recording has {})", *op.click, b.read.clicks.size());
    }
    click_ms = b.read.clicks[*op.click];
    if (*op.click < s.recording.clicks.size()) {
      const auto& c = s.recording.clicks[*op.click];
      click_point = Point2{c.x, c.y};
    }
  }
  auto start = moment_to_ms(b.read, s, op.from, false);
  if (auto* why = std::get_if<std::string>(&start)) return std::move(*why);
  const double from = std::get<double>(start);
  double to = from + callout_reading_ms(text);
  if (op.to) {
    auto end = moment_to_ms(b.read, s, *op.to, true);
    if (auto* why = std::get_if<std::string>(&end)) return std::move(*why);
    to = std::get<double>(end);
  }
  to = std::isfinite(to) ? std::max(to, from + 600) : from + 600;
  const std::uint64_t id = edits::add_callout(s, from, to);
  if (id == 0) return fmt::format("no room for a callout at {}", report::format_time(from));
  // The agent's callout is not opened for typing in the editor.
  const auto is_callout = [](const SelectedItem& i) { return i.kind == SelectionKind::Callout; };
  if (is_callout(s.selected)) s.selected = SelectedItem{};
  std::erase_if(s.multi_selection, is_callout);
  if (s.stage_text_target && is_callout(*s.stage_text_target)) s.stage_text_target.reset();
  edits::edit_callout(s, id, "Add callout", [&](Callout& c) {
    c.text = text;
    if (click_ms) c.click_ms = click_ms;
    if (click_point) c.point = *click_point;
    if (op.pinned) c.pinned = unit_point(*op.pinned);
  });
  report::add_created(b, "add_callout", "callouts", id);
  return std::nullopt;
}

}  // namespace palvoro::agents::ops
