/*
 * Works out stretches of the output timeline, in milliseconds, from the live slices. Slices are
 * grouped into parts, a time is mapped to a part, and `record_range` turns a scope into a start
 * and an end. `default_record_scope` looks at the selection first and the playhead second; when it
 * gives `ThisPart`, the playhead is looked up again at the moment the range is asked for.
 */
#include "editor/src/takes/record_scope.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "editor/src/state/editor_state.h"
#include "project/src/camera_takes.h"
#include "project/src/takes.h"
#include "project/src/timeline.h"

namespace palvoro::record_scope {

namespace {

std::span<const Slice> slices_of(const EditorState& s) { return s.live_slices(); }

bool is_project_slide(const EditorState& s, std::uint64_t id) {
  return std::any_of(s.project.slides.begin(), s.project.slides.end(), [&](const SlideItem& x) { return x.id == id; });
}

std::string trimmed(const std::string& text) {
  const auto a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  const auto b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

// Reaching in by up to 1 ms does not count: against 1000 to 2000, a span of 500 to 1001 is outside
// and one of 500 to 1002 overlaps.
bool overlaps(double start, double end, double a, double b) { return start < b - 1 && end > a + 1; }

}  // namespace

// Slides are held back until the next recorded run shows where they belong. With one slice per
// run, the order slide, take 7, slide, take 7, take 9, slide becomes [0, 4) for take 7 and [4, 6)
// for take 9.
std::vector<Part> parts(const EditorState& s) {
  const auto slices = slices_of(s);
  const std::vector<SliceRun> runs = takes::slice_runs(slices, s.take_spans());
  std::vector<Part> out;
  std::optional<std::size_t> held;  // the first slide held back since the last part
  for (const SliceRun& run : runs) {
    const bool slide_run = run.first < slices.size() && slices[run.first].is_slide();
    if (slide_run) {
      if (!held) held = run.first;
      continue;
    }
    const std::optional<std::uint64_t> take = run.has_take ? std::optional(run.take_id) : std::nullopt;
    // Joining needs a held slide: two neighbouring runs of the same take with no slide between
    // them stay separate parts. Slides held before a different take open that take's part.
    if (held && !out.empty() && out.back().take == take) {
      out.back().end = run.first + run.count;
    } else {
      out.push_back({held.value_or(run.first), run.first + run.count, take});
    }
    held.reset();
  }
  // Trailing slides join the last part; a timeline of slides alone is one part without a take, and
  // an empty one has no parts.
  if (held) {
    if (out.empty())
      out.push_back({0, slices.size(), std::nullopt});
    else
      out.back().end = slices.size();
  }
  return out;
}

std::pair<bool, std::size_t> part_index_at(const EditorState& s, double t) {
  const std::vector<Part> list = parts(s);
  const auto slices = slices_of(s);
  if (auto index = timeline::slice_index_at(slices, t)) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].first <= *index && *index < list[i].end) return {true, i};
    return {false, list.size()};
  }
  // A time on no slice counts as the last part.
  if (list.empty()) return {false, 0};
  return {true, list.size() - 1};
}

std::optional<std::string> part_label_at(const EditorState& s, double t) {
  const std::vector<Part> list = parts(s);
  if (list.size() < 2) return std::nullopt;
  const auto [found, index] = part_index_at(s, t);
  if (!found) return std::nullopt;
  const std::size_t n = index + 1;
  if (const auto take = list[index].take)
    for (const TakeLabel& l : s.project.takes)
      if (l.id == *take && !trimmed(l.name).empty()) return fmt::format("Part {} · {}", n, trimmed(l.name));
  return fmt::format("Part {}", n);
}

std::pair<double, double> record_range(const EditorState& s, const RecordScope& scope) {
  const auto slices = slices_of(s);
  const double total = timeline::total_ms(slices);
  if (const auto* slide = std::get_if<scope::ThisSlide>(&scope)) {
    if (auto span = timeline::slide_span(slices, slide->slide)) return {span->start, span->end};
    return {0, 0};
  }
  if (std::holds_alternative<scope::ThisPart>(scope)) {
    const std::vector<Part> list = parts(s);
    const auto [found, index] = part_index_at(s, s.playhead_ms);
    // With fewer than two parts, or the playhead in none, this covers the same range as
    // `WholeVideo`.
    if (list.size() < 2 || !found) return {0, total};
    const std::vector<PlacedSlice> placed = timeline::placed_slices(slices);
    const Part& p = list[index];
    const double start = p.first < placed.size() ? placed[p.first].start_ms : 0;
    // `end` is exclusive, so the part stops where the slice before it does: placed at 4000 with an
    // output length of 1500, that is 5500.
    const std::size_t last = p.end - 1;
    const double end = last < placed.size() ? placed[last].start_ms + slices[last].output_len_ms() : total;
    return {start, end};
  }
  if (std::holds_alternative<scope::WholeVideo>(scope)) return {0, total};
  if (std::holds_alternative<scope::FromPlayhead>(scope)) return {std::min(s.playhead_ms, total), total};
  const auto& r = std::get<scope::Range>(scope);
  // Checked first because clamping does not remove a NaN. The ends may come in either order: with
  // a total of 10000, a range from 12000 to 3000 gives 3000 to 10000.
  if (!std::isfinite(r.start) || !std::isfinite(r.end)) return {0, 0};
  return {std::clamp(std::min(r.start, r.end), 0.0, total), std::clamp(std::max(r.start, r.end), 0.0, total)};
}

// A selected slide clip wins over the slide under the playhead, and the latter counts only while
// the project lists it.
std::optional<std::uint64_t> slide_for_record_scope(const EditorState& s) {
  const auto slices = slices_of(s);
  if (s.selected.kind == SelectionKind::Clip)
    if (auto index = s.clips.index_of(s.selected.id); index && *index < slices.size() && slices[*index].is_slide())
      return slices[*index].slide->id;
  if (auto at = timeline::slide_at(slices, s.playhead_ms); at && is_project_slide(s, at->ref.id)) return at->ref.id;
  return std::nullopt;
}

RecordScope default_record_scope(const EditorState& s) {
  const auto slices = slices_of(s);
  if (s.selected.kind == SelectionKind::CameraTake) {
    const auto& list = s.project.camera_takes;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].id != s.selected.id) continue;
      const std::vector<TimeRange> segments = camera_takes::output_segments(list, slices, i);
      // A take with no output segments leaves the loop, and the choice falls to the slide or part
      // below.
      if (segments.empty()) break;
      const double a = segments.front().start, b = segments.back().end;
      const auto& pieces = list[i].pieces;
      const bool one_slide = !pieces.empty() && pieces.front().slide &&
                             std::all_of(pieces.begin(), pieces.end(), [&](const CameraPiece& p) { return p.slide == pieces.front().slide; });
      // A take that fills its slide to within 1 ms at both ends proposes the slide: on a slide
      // from 2000 to 5000, a take over 2000.5 to 4999.5 does so, while one over 2000 to 4000 gives
      // a range.
      if (one_slide)
        if (auto span = timeline::slide_span(slices, *pieces.front().slide);
            span && std::abs(span->start - a) <= 1 && std::abs(span->end - b) <= 1)
          return scope::ThisSlide{*pieces.front().slide};
      return scope::Range{a, b};
    }
  }
  if (auto slide = slide_for_record_scope(s)) return scope::ThisSlide{*slide};
  return scope::ThisPart{};
}

bool range_has_recordings(const EditorState& s, double a, double b) {
  const auto slices = slices_of(s);
  for (const VoiceoverTake& v : s.project.voiceovers)
    if (auto span = camera_takes::output_span(v.as_camera_take(), slices); span && overlaps(span->start, span->end, a, b))
      return true;
  // Camera takes are matched through the page slides that overlap the range, so a piece without a
  // slide does not count.
  std::vector<std::uint64_t> pages;
  for (const SlideItem& slide : s.project.slides) {
    if (slide.template_ != SlideTemplate::Page) continue;
    if (auto span = timeline::slide_span(slices, slide.id); span && overlaps(span->start, span->end, a, b))
      pages.push_back(slide.id);
  }
  for (const CameraTake& take : s.project.camera_takes)
    for (const CameraPiece& p : take.pieces)
      if (p.slide && std::find(pages.begin(), pages.end(), *p.slide) != pages.end()) return true;
  return false;
}

}  // namespace palvoro::record_scope
