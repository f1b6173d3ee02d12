#include "editor/src/state/edits/take_edits.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/camera_edits.h"
#include "editor/src/state/edits/voiceover_take.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/presenter.h"
#include "editor/src/state/presenter_lookup.h"
#include "editor/src/state/edits/take_fit.h"
#include "editor/src/state/edits/voiceover_edits.h"
#include "editor/src/state/edits/voiceover_takes.h"
#include "project/src/slides/placement.h"
#include "project/src/transcript/cuts.h"

namespace palvoro::edits {

namespace {

bool same_pieces(const std::vector<CameraPiece>& a, const std::vector<CameraPiece>& b) { return a == b; }

}  // namespace

std::optional<TakeMove> camera_take_moved(std::span<const CameraTake> takes, const CameraTake& take,
                                          std::span<const Slice> slices, double delta_ms) {
  if (!std::isfinite(delta_ms)) return std::nullopt;
  auto span = camera_takes::output_span(take, slices);
  if (!span) return std::nullopt;
  const double lower = -span->start;
  const double upper = std::max(timeline::total_ms(slices) - span->end, lower);
  const double delta = std::clamp(delta_ms, lower, upper);
  auto pieces = camera_takes::shift_pieces(take, slices, delta);
  if (pieces.empty()) return std::nullopt;
  std::vector<CameraTake> list(takes.begin(), takes.end());
  auto entry = std::find_if(list.begin(), list.end(), [&](const CameraTake& t) { return t.id == take.id; });
  if (entry == list.end()) return std::nullopt;
  if (same_pieces(pieces, entry->pieces)) return TakeMove{delta, std::nullopt};
  entry->pieces = std::move(pieces);
  // A later reset of the trim brings back the moved take, not the old place.
  if (!take.untrimmed_pieces.empty()) {
    entry->untrimmed_pieces = camera_takes::shift_pieces(take.untrimmed(), slices, delta);
  }
  return TakeMove{delta, std::move(list)};
}

TakeTrim camera_take_trimmed(std::span<const CameraTake> takes, const CameraTake& take, std::span<const Slice> slices,
                             bool end_edge, double edge_ms) {
  auto span = camera_takes::output_span(take, slices);
  if (!span) return {edge_ms, std::nullopt};
  const double current = end_edge ? span->end : span->start;
  if (!std::isfinite(edge_ms)) return {current, std::nullopt};
  const TimeRange full = camera_takes::output_span(take.untrimmed(), slices).value_or(*span);
  const double min_len = std::min(span->end - span->start, 40.0);
  double new_start = span->start, new_end = span->end;
  if (end_edge) {
    const double lo = span->start + min_len, hi = full.end;
    // Bounds that cross (an untrimmed span short of the current one) leave
    // the take as it is.
    if (!(lo <= hi)) return {current, std::nullopt};
    new_end = std::clamp(edge_ms, lo, hi);
  } else {
    const double lo = full.start, hi = span->end - min_len;
    if (!(lo <= hi)) return {current, std::nullopt};
    new_start = std::clamp(edge_ms, lo, hi);
  }
  CameraTake trimmed = take.trimmed_to(slices, new_start, new_end);
  if (auto shown = camera_takes::output_span(trimmed, slices)) {
    new_start = shown->start;
    new_end = shown->end;
  }
  std::vector<CameraTake> list(takes.begin(), takes.end());
  for (auto& t : list) {
    if (t.id == take.id) t = trimmed;
  }
  return {end_edge ? new_end : new_start, std::move(list)};
}

std::optional<std::pair<std::size_t, std::size_t>> word_range_of(std::size_t word_count,
                                                                const std::optional<WordRange>& selection,
                                                                const std::optional<TextCaret>& caret) {
  if (selection) {
    const std::size_t first = std::min(selection->first, selection->last);
    const std::size_t last = std::max(selection->first, selection->last);
    if (last >= word_count) return std::nullopt;
    return std::pair{first, last};
  }
  if (caret && caret->word_a == caret->word_b && caret->word_a < word_count && caret->char_a == caret->char_b) {
    return std::pair{caret->word_a, caret->word_a};
  }
  return std::nullopt;
}

std::optional<SlideSpan> slide_span_in(std::span<const Slice> slices, std::span<const SlideItem> slides,
                                       double output_ms) {
  auto at = timeline::slide_at(slices, output_ms);
  if (!at) return std::nullopt;
  const bool exists =
      std::any_of(slides.begin(), slides.end(), [&](const SlideItem& slide) { return slide.id == at->ref.id; });
  if (!exists) return std::nullopt;
  return SlideSpan{at->ref.id, at->start, at->end};
}

// ---- Over the editor state

double move_camera_take(EditorState& s, const CameraTake& take, double delta_ms) {
  auto moved = camera_take_moved(s.project.camera_takes, take, s.project.slices, delta_ms);
  if (!moved) return 0;
  if (moved->takes) commit(s, "Move camera take", ProjectChange::camera_takes(s.project, std::move(*moved->takes)));
  return moved->delta;
}

double trim_camera_take(EditorState& s, const CameraTake& take, bool end_edge, double edge_ms) {
  auto trim = camera_take_trimmed(s.project.camera_takes, take, s.project.slices, end_edge, edge_ms);
  if (trim.takes) commit(s, "Trim camera take", ProjectChange::camera_takes(s.project, std::move(*trim.takes)));
  return trim.edge;
}

namespace {

const CameraTake* take_by_id(const EditorState& s, std::uint64_t id) {
  for (const CameraTake& t : s.project.camera_takes)
    if (t.id == id) return &t;
  return nullptr;
}

}  // namespace

void set_take_voice_use(EditorState& s, std::uint64_t take_id, bool use) {
  const CameraTake* take = take_by_id(s, take_id);
  if (!take || take->voice == use) return;
  std::vector<CameraTake> list = s.project.camera_takes;
  for (CameraTake& t : list)
    if (t.id == take_id) t.voice = use;
  commit(s, use ? "Use my recorded voice" : "Camera only", ProjectChange::camera_takes(s.project, std::move(list)));
  seal_unless_grouped(s);
}

void reset_camera_take_trim(EditorState& s, std::uint64_t take_id) {
  const CameraTake* take = take_by_id(s, take_id);
  if (!take || take->untrimmed_pieces.empty()) return;
  std::vector<CameraTake> list = s.project.camera_takes;
  for (CameraTake& t : list)
    if (t.id == take_id) t = t.untrimmed();
  commit(s, "Reset camera take trim", ProjectChange::camera_takes(s.project, std::move(list)));
  seal_unless_grouped(s);
}

void move_take_to_playhead(EditorState& s, std::uint64_t take_id) {
  const CameraTake* take = take_by_id(s, take_id);
  if (!take) return;
  const auto span = camera_takes::output_span(*take, s.project.slices);
  if (!span) return;
  const CameraTake copy = *take;
  (void)move_camera_take(s, copy, s.playhead_ms - span->start);
  seal_unless_grouped(s);
}

namespace {

// Commits a cut of the transcript as one sealed step; the label is left
// behind only while the cut runs.
bool commit_cut(EditorState& s, const char* label, std::vector<Slice> next) {
  if (next == s.project.slices || timeline::total_ms(next) < 50) {
    s.pending_label.reset();
    return false;
  }
  commit(s, label, ProjectChange::slices(s.project, std::move(next)));
  seal_unless_grouped(s);
  return true;
}

}  // namespace

bool remove_fillers(EditorState& s, bool with_phrases) {
  s.pending_label = "Remove fillers";
  if (!s.transcript) {
    s.pending_label.reset();
    return false;
  }
  return commit_cut(
      s, "Remove fillers",
      transcript::cut_fillers(s.project.slices, s.transcript->language, s.transcript->words, with_phrases));
}

bool tighten_pauses(EditorState& s) {
  s.pending_label = "Tighten pauses";
  if (!s.transcript) {
    s.pending_label.reset();
    return false;
  }
  return commit_cut(s, "Tighten pauses", transcript::tighten_pauses(s.project.slices, s.transcript->words, 1000));
}

std::optional<CleanupPlan> speech_cleanup_plan(const EditorState& s, std::span<const TimeRange> sounds,
                                               bool with_phrases) {
  if (!s.transcript || s.transcript->words.empty()) return std::nullopt;
  std::vector<double> take_starts;
  for (const auto& take : s.take_spans()) take_starts.push_back(take.source_start_ms);
  const auto restarts = open_restarts(s);
  return cleanup::plan(s.transcript->words, s.project.slices, s.transcript->language, with_phrases, restarts, sounds,
                       take_starts);
}

bool clean_up_speech(EditorState& s, const CleanupPlan& plan, const CleanupChoices& kinds) {
  if (!s.transcript) return false;
  auto next = cleanup::apply(s.project.slices, s.transcript->words, plan, kinds);
  if (next == s.project.slices) return true;
  s.pending_label = "Clean up speech";
  return commit_cut(s, "Clean up speech", std::move(next));
}

std::optional<std::pair<std::size_t, std::size_t>> selected_word_range(const EditorState& s) {
  if (!s.transcript) return std::nullopt;
  return word_range_of(s.transcript->words.size(), s.word_selection, s.text_caret);
}

std::optional<SlideSpan> slide_span_at(const EditorState& s, double output_ms) {
  return slide_span_in(s.live_slices(), s.project.slides, output_ms);
}

std::optional<SlideSpan> presenter_slide_at(const EditorState& s, double output_ms) {
  auto span = slide_span_at(s, output_ms);
  if (!span || !s.style.camera.presenter) return std::nullopt;
  const auto slices = s.live_slices();
  const auto folders = presenter_folders(s);
  for (const auto& clip : s.project.narration) {
    if (!narration::presenter_clip(clip, folders, s.style.camera.presenter->look_id)) continue;
    auto start = clip.output_start_ms(slices);
    if (start && *start <= output_ms && output_ms < *start + clip.duration_ms()) return span;
  }
  return std::nullopt;
}

PartPlacement record_target(const EditorState& s) {
  const auto& slices = s.project.slices;
  const auto spans = s.take_spans();
  const auto runs = takes::slice_runs(slices, spans);
  // A preview saves the project's playhead; the target follows that one.
  const double t = s.slice_preview ? s.slice_preview->playhead_ms : s.playhead_ms;
  auto run = takes::run_at_time(slices, spans, t);
  if (!run || runs.empty() || *run == runs.back()) return PartPlacement::end();
  const std::size_t last = run->first + run->count - 1;
  if (last >= slices.size()) return PartPlacement::end();
  return PartPlacement::after(slices[last]);
}

std::optional<std::uint64_t> take_for_target(const EditorState& s, const PartPlacement& target) {
  const auto spans = s.take_spans();
  auto latest = [&]() -> std::optional<std::uint64_t> {
    if (spans.empty()) return std::nullopt;
    return spans.back().id;
  };
  auto take_of = [&](const Slice& part) -> std::optional<std::uint64_t> {
    if (auto take = takes::take_of_slice(spans, part)) return take->id;
    return latest();
  };
  auto at_end = [&]() -> std::optional<std::uint64_t> {
    const auto& slices = s.project.slices;
    const auto runs = takes::slice_runs(slices, spans);
    if (runs.empty()) return latest();
    const auto& run = runs.back();
    const std::size_t last = run.first + run.count - 1;
    if (last >= slices.size()) return latest();
    return take_of(slices[last]);
  };
  switch (target.kind) {
    case PartPlacement::Kind::Take:
      return target.take_id;
    case PartPlacement::Kind::Between:
    case PartPlacement::Kind::Replace:
      if (auto take = takes::take_of_slice(spans, target.first)) return take->id;
      return at_end();
    case PartPlacement::Kind::After:
      return take_of(target.first);
    case PartPlacement::Kind::End:
      return at_end();
  }
  return std::nullopt;
}

}  // namespace palvoro::edits

// ---- Takes recorded over the edit

namespace palvoro::edits {

namespace {

constexpr const char* kRecordYourself = "Record yourself";

bool is_page(const EditorState& s, std::uint64_t slide) {
  for (const SlideItem& item : s.project.slides)
    if (item.id == slide) return item.template_ == SlideTemplate::Page;
  return false;
}

// Opens a group, or goes one level deeper into the open one.
void open_group(EditorState& s) { s.begin_edit_group(); }
// Closes one level (a pending drag edit lands first at the outermost one).
void close_group(EditorState& s) { s.end_edit_group(); }

std::uint64_t next_camera_take_id(EditorState& s) {
  std::uint64_t highest = s.camera_take_counter;
  for (const CameraTake& t : s.project.camera_takes) highest = std::max(highest, t.id);
  s.camera_take_counter = highest + 1;
  return s.camera_take_counter;
}

// The slices with the page waits applied and the end fitted, and the take's
// length on them.
takes::FittedTake fitted(const EditorState& s, double start, double length, std::optional<double> bound, bool stretch,
                         std::span<const slides::SlideExtra> changes) {
  const std::uint64_t hold_id = slides::next_slide_id(s.project.slides, s.project.slices);
  return takes::fit_take_to_end(s.project.slices, hold_id, start, length, bound, stretch, changes);
}

}  // namespace

ClearedRecordings clear_recordings_on_pages(EditorState& s, std::span<const Slice> slices, double a, double b) {
  ClearedRecordings out;
  std::vector<VoiceoverTake> voices = voiceover_takes::cut_span(s.project.voiceovers, slices, a, b, s.project);
  if (voices != s.project.voiceovers) out.voiceovers = std::move(voices);
  std::vector<std::uint64_t> pages;
  for (const slides::SlideSpan& span : slides::slide_spans(slices))
    if (span.start_ms < b - 1 && span.end_ms > a + 1 && is_page(s, span.slide_id)) pages.push_back(span.slide_id);
  if (!pages.empty()) {
    std::vector<CameraTake> cameras = camera_takes::without_slides(s.project.camera_takes, pages);
    if (cameras != s.project.camera_takes) out.camera_takes = std::move(cameras);
  }
  return out;
}

AddedTake add_camera_take(EditorState& s, const CameraTakeCommit& c) {
  takes::FittedTake fit = fitted(s, c.output_start, c.length, c.end_bound, c.stretch, c.page_changes);
  std::vector<Slice> slices = fit.slices ? *fit.slices : s.project.slices.items();
  std::vector<CameraPiece> pieces = camera_takes::place_pieces(slices, c.output_start, fit.length_ms, c.clip_from);
  if (pieces.empty()) return {};

  CameraTake take;
  take.id = next_camera_take_id(s);
  take.folder = c.folder;
  take.pieces = std::move(pieces);
  take.file_ms = c.length;
  take.width = c.width;
  take.height = c.height;
  take.voice = c.voice;

  std::vector<CameraTake> cameras = s.project.camera_takes;
  std::optional<std::vector<VoiceoverTake>> voices;
  if (c.pages) {
    if (auto span = camera_takes::output_span(take, slices)) {
      ClearedRecordings cleared = clear_recordings_on_pages(s, slices, span->start, span->end);
      if (cleared.camera_takes) cameras = std::move(*cleared.camera_takes);
      // A camera-only take leaves the voices recorded there before.
      if (take.voice) voices = std::move(cleared.voiceovers);
    }
  }
  const bool first = s.project.camera_takes.empty();
  const std::uint64_t id = take.id;
  cameras.push_back(std::move(take));

  if (!s.journal.group_open()) s.seal();
  open_group(s);
  if (fit.slices) commit(s, kRecordYourself, ProjectChange::slices(s.project, std::move(*fit.slices)));
  if (voices) takes::set_labelled_edit(s, kRecordYourself, std::move(*voices));
  commit(s, kRecordYourself, ProjectChange::camera_takes(s.project, std::move(cameras)));
  if (first) {
    Style next = s.style;
    next.camera.enabled = true;
    if (next.camera.default_layout == CameraLayout::Hidden) next.camera.default_layout = CameraLayout::Bubble;
    // A camera placed by hand stays where it is.
    if (!next.camera.position) next.camera.corner = camera_edits::take_free_corner(s, id);
    s.set_style(std::move(next), kRecordYourself);
  }
  close_group(s);
  if (!s.journal.group_open()) s.seal();
  s.select_item(SelectionKind::CameraTake, id);
  return {true, id};
}

AddedTake commit_camera_take(EditorState& s, const CameraTakeCommit& commit) {
  open_group(s);
  const AddedTake added = add_camera_take(s, commit);
  if (added.added) finish_present_steps(s);
  close_group(s);
  return added;
}

AddedTake commit_voiceover_take(EditorState& s, const VoiceoverTakeCommit& c) {
  takes::FittedTake fit = fitted(s, c.output_start, c.length, c.end_bound, c.stretch, c.page_changes);
  // What the voiceover adder refuses is refused before anything changes:
  // under 100 ms after the lead-in, or a start past the end.
  const double from = std::max(c.clip_from, 0.0);
  const double at = std::max(c.output_start, from);
  const double total = timeline::total_ms(fit.slices ? std::span<const Slice>(*fit.slices)
                                                    : std::span<const Slice>(s.project.slices.items()));
  if (!(fit.length_ms - std::max(from - c.output_start, 0.0) >= 100) || !(total > at)) return {};

  // Presenting a deck's pages by voice replaces what was said on them.
  const std::string label = c.pages ? "Present with your voice" : "Record voiceover";
  open_group(s);
  if (fit.slices) commit(s, label, ProjectChange::slices(s.project, std::move(*fit.slices)));
  if (c.pages) {
    ClearedRecordings cleared = clear_recordings_on_pages(s, s.project.slices, at, c.output_start + fit.length_ms);
    if (cleared.voiceovers) takes::set_labelled_edit(s, label, std::move(*cleared.voiceovers));
  }
  AddedTake added;
  added.added = voiceover_record::add_take(s, c.file, fit.length_ms, c.output_start, c.clip_from, {}, true, label);
  if (added.added) {
    if (s.selected.kind == SelectionKind::VoiceoverTake) added.id = s.selected.id;
    finish_present_steps(s);
  }
  close_group(s);
  return added;
}

bool present_step(EditorState& s, std::uint64_t slide_id, double seconds, bool advance) {
  const SlideItem* slide = nullptr;
  for (const SlideItem& item : s.project.slides)
    if (item.id == slide_id) slide = &item;
  if (!slide) return false;
  if (!s.step_presentation) s.step_presentation = EditorState::StepPresentation{};
  EditorState::StepPresentation& p = *s.step_presentation;
  p.slide = slide_id;
  p.seconds = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  if (std::find(p.visited.begin(), p.visited.end(), slide_id) == p.visited.end()) p.visited.push_back(slide_id);
  if (!advance) return false;
  for (const SlideElement& e : slide->elements) {
    if (e.hidden || e.comes_in.when != ElementWhen::NextPress) continue;
    if (p.revealed.emplace(std::pair(slide_id, e.id), p.seconds).second) return true;
  }
  return false;
}

void finish_present_steps(EditorState& s) {
  if (!s.step_presentation) return;
  const EditorState::StepPresentation p = std::move(*s.step_presentation);
  s.step_presentation.reset();
  std::vector<SlideItem> slides = s.project.slides;
  for (SlideItem& slide : slides) {
    if (std::find(p.visited.begin(), p.visited.end(), slide.id) == p.visited.end()) continue;
    slide.element_cues.cues.clear();
    for (const auto& [key, at] : p.revealed)
      if (key.first == slide.id) slide.element_cues.cues[key.second] = at;
  }
  commit(s, "Present slide elements", ProjectChange::slides(s.project, std::move(slides)));
  seal_unless_grouped(s);
}

bool set_camera_take_layout_and_show(EditorState& s, std::uint64_t take, CameraLayout layout) {
  const bool changed = camera_edits::set_camera_take_layout(s, take, layout);
  if (changed && !s.style.camera.enabled) {
    Style next = s.style;
    next.camera.enabled = true;
    s.set_style(std::move(next), "Show the camera");
  }
  seal_unless_grouped(s);
  return changed;
}

const CameraTake* camera_take(const EditorState& s, std::uint64_t id) {
  for (const CameraTake& t : s.project.camera_takes)
    if (t.id == id) return &t;
  return nullptr;
}

std::string camera_take_name(const EditorState& s, std::uint64_t id) {
  const auto& list = s.project.camera_takes;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return "Take " + std::to_string(i + 1);
  return "Take";
}

std::vector<TimeRange> camera_take_segments(const EditorState& s, std::uint64_t id) {
  const auto& list = s.project.camera_takes;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return camera_takes::output_segments(list, s.project.slices, i);
  return {};
}

}  // namespace palvoro::edits
