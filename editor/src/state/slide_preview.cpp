/*
 * Holds a draft slide beside the project while the user decides what to add and where. Opening
 * records an anchor in the clip under the playhead, plus the selection and playhead to go back to;
 * choosing a starting point or saved template then swaps the draft. preview_insertion_ms turns the
 * anchor into a time on the current timeline, and place_draft uses it to build a trial slice list
 * for the read-only previews. The project's slides and slices stay as they are until
 * insert_slide_preview commits the draft; cancel_slide_preview drops it and restores the view.
 */
#include "editor/src/state/slide_preview.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/slide_clip_edits.h"
#include "editor/src/state/edits/slide_template_edits.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/slides/operations.h"
#include "project/src/slides/placement.h"
#include "project/src/slides/templates.h"
#include "project/src/takes.h"

namespace palvoro::edits {
namespace {

std::uint64_t next_id(const EditorState& s) { return slides::next_slide_id(s.project.slides, s.project.slices); }

// A blank slide of `kind` under the next free id.
SlideItem fresh_slide(const EditorState& s, SlideTemplate kind) { return blank_slide(kind, next_id(s)); }

// Clears what belonged to the previous choice of slide but keeps the anchor, location and saved
// view. transition_ms may stay stale because it is read only while transition_move is set.
void forget_kind(SlidePreview& p) {
  p.starting_kind.reset();
  p.fixed_ms.reset();
  p.transition_move.reset();
  p.saved_template.reset();
  p.saved_mode = false;
}

// Shared by the trial placement and the real insertion, so both work with the same length. A fixed
// length is clamped; without one the length follows the draft's reading time.
double slide_length(const SlidePreview& p) {
  return p.fixed_ms ? slides::clamp_slide_length_ms(*p.fixed_ms) : SlideItem::reading_ms(p.slide);
}

// The floor of zero keeps this usable as the upper bound of std::clamp, which must not lie below
// the lower one.
double shown_length(const EditorState& s) { return std::max(timeline::total_ms(s.live_slices()), 0.0); }

}  // namespace

bool open_slide_preview(EditorState& s, double playback_ms, bool resume_playback) {
  if (s.slice_preview || s.slide_preview || s.defaults_preview) return false;
  SlidePreview p;
  const auto& slices = s.project.slices;
  const double total = timeline::total_ms(slices);
  // A NaN or infinite playback time counts as 0, since clamping would let NaN through.
  const double t = std::clamp(std::isfinite(playback_ms) ? playback_ms : 0.0, 0.0, std::max(total, 0.0));
  if (!slices.empty()) {
    const auto placed = timeline::placed_slices(slices);
    // Clip ranges are half-open, so the exact end of the timeline matches none and falls to the
    // last clip. With clips 0–4000 and 4000–10000, t = 4000 picks the second by search and t =
    // 10000 picks it by this default.
    std::size_t at = placed.size() - 1;
    for (const auto& ps : placed) {
      if (t >= ps.start_ms && t < ps.end_ms()) {
        at = ps.index;
        break;
      }
    }
    // The anchor stores a clip key, so the cache must match the current slices before the key is
    // looked up.
    clips::sync(s.clips, slices);
    if (auto key = s.clips.id_at(at)) {
      const PlacedSlice& ps = placed[at];
      InsertionAnchor a;
      a.clip_key = *key;
      a.offset_ms = std::max(t - ps.start_ms, 0.0);
      if (ps.slice.is_source()) {
        a.by_source_time = true;
        // Timeline time is source time multiplied by the scale, hence the division. For a clip
        // placed at 4000 with source start 10000 and scale 0.5, t = 5000 gives offset 1000 and
        // source time 12000. A scale of zero or less is treated as 1.
        const double scale = ps.slice.time_scale > 0 ? ps.slice.time_scale : 1.0;
        a.source_ms = std::clamp(ps.slice.source_start_ms + a.offset_ms / scale, ps.slice.source_start_ms,
                                 ps.slice.source_end_ms);
      }
      p.anchor = a;
    }
  }
  p.slide = fresh_slide(s, SlideTemplate::Title);
  p.saved_words = s.word_selection;
  p.saved_selection = s.selection_list();
  p.saved_playhead_ms = s.playhead_ms;
  // insert_slide_preview compares this with the session's value and refuses to insert if they
  // differ.
  p.clip_revision = s.clip_revision;
  p.resume_playback = resume_playback;
  s.slide_preview = std::move(p);
  ++s.edit_revision;
  return true;
}

void reset_slide_preview(EditorState& s, SlideTemplate kind) {
  if (!s.slide_preview) return;
  s.slide_preview->slide = fresh_slide(s, kind);
  forget_kind(*s.slide_preview);
  ++s.edit_revision;
}

// The bound on index also guards the lookup in kTemplates. The reset comes first because it clears
// starting_kind and supplies the fresh id that the default slide then takes over.
void choose_starting_point(EditorState& s, std::uint8_t index) {
  if (!s.slide_preview || index > 3) return;
  const auto kind = static_cast<SlideStartKind>(index);
  static constexpr SlideTemplate kTemplates[] = {SlideTemplate::Title, SlideTemplate::BigNumber,
                                                 SlideTemplate::Points, SlideTemplate::EndCard};
  reset_slide_preview(s, kTemplates[index]);
  SlidePreview& p = *s.slide_preview;
  p.slide = SlideItem::new_default(kind, p.slide.id);
  p.starting_kind = index;
}

void choose_step_slide(EditorState& s) {
  reset_slide_preview(s, SlideTemplate::TextImage);
  // The reset does nothing when no preview is open, so the preview has to be checked again here.
  if (s.slide_preview) s.slide_preview->slide.step = SlideStep{slides::new_step_id()};
}

Status open_saved_template(EditorState& s, const std::filesystem::path& library, const std::string& id) {
  if (!s.slide_preview) return fail("Open Add a slide first");
  // Loading comes before any change to the preview, so a failed load leaves the current draft as
  // it was.
  auto loaded = slide_templates::load(library, id);
  if (!loaded) return tl::unexpected(loaded.error());
  const auto summary = slide_templates::summary(*loaded);
  SlidePreview& p = *s.slide_preview;
  SlideItem slide = slide_templates::instantiate(*loaded);
  // The instantiated slide gets an id that is free in this project.
  slide.id = next_id(s);
  p.slide = std::move(slide);
  p.starting_kind.reset();
  p.fixed_ms = loaded->definition.fixed_ms;
  p.transition_move.reset();
  if (const auto& tr = loaded->definition.transition) {
    p.transition_move = tr->move;
    p.transition_ms = tr->ms;
  }
  // The revision is kept so that insertion can tell whether the stored template has changed since
  // it was shown.
  p.saved_template = PreviewedTemplate{library, summary.id, summary.name, summary.revision, summary.editable_fields};
  p.saved_mode = true;
  ++s.edit_revision;
  return ok();
}

Result<double> preview_insertion_ms(const EditorState& s) {
  if (!s.slide_preview) return fail("No slide preview is open");
  const SlidePreview& p = *s.slide_preview;
  const auto& slices = s.project.slices;
  // Start and end need no anchor, so they still work after the anchored clip has gone.
  switch (p.location) {
    case InsertionLocation::AtStart: return 0.0;
    case InsertionLocation::AtEnd: return timeline::total_ms(slices);
    default: break;
  }
  // A missing anchor is fine on an empty timeline, where time 0 is the one place to insert;
  // otherwise it is an error.
  if (!p.anchor) {
    if (slices.empty()) return 0.0;
    return fail("The timeline changed. Choose where to insert this slide.");
  }
  const InsertionAnchor& a = *p.anchor;
  // The cache's ids follow the project's slices; a stale cache names no clip.
  std::optional<std::size_t> at;
  if (s.clips.slices == slices) at = s.clips.index_of(a.clip_key);
  if (!at || *at >= slices.size()) return fail("That part was removed. Choose a new insertion location.");
  const auto placed = timeline::placed_slices(slices);
  const PlacedSlice& clip = placed[*at];
  if (p.location == InsertionLocation::AfterThisPart) {
    // Finds the take run containing the anchored clip and returns the end of its last clip. A run
    // with first 2 and count 3 covers clips 2 to 4, so the slide lands after clip 4, even if the
    // anchor is in clip 2.
    for (const SliceRun& run : takes::slice_runs(slices, s.take_spans())) {
      if (!run.has_take || *at < run.first || *at >= run.first + run.count) continue;
      return placed[run.first + run.count - 1].end_ms();
    }
    return fail("That part is no longer available");
  }
  if (a.by_source_time && clip.slice.is_source()) {
    // Both ends are accepted. A moment trimmed out of the clip is refused rather than moved to the
    // nearest edge.
    if (a.source_ms < clip.slice.source_start_ms || a.source_ms > clip.slice.source_end_ms) {
      return fail(
          "That recording was trimmed or split. Close this preview and choose the insertion point again, or use "
          "Start or End.");
    }
    // Reverses the conversion made on opening: 4000 + (12000 - 10000) * 0.5 = 5000. If the clip's
    // source start is later trimmed to 11000, the same moment lands at 4500.
    return clip.start_ms + (a.source_ms - clip.slice.source_start_ms) * clip.slice.time_scale;
  }
  const double len = clip.len_ms();
  // An offset past the clip's end is held to its length; a NaN length leaves the offset unchanged.
  return clip.start_ms + (std::isnan(len) || a.offset_ms < len ? a.offset_ms : len);
}

namespace {

// Where the previewed slide would land; `copy` gets the slide the new clip
// shows.
Result<SlidePreviewTimeline> place_draft(const EditorState& s, SlideItem& copy) {
  if (!s.slide_preview) return fail("No slide preview is open");
  const SlidePreview& p = *s.slide_preview;
  if (p.saved_mode && !p.saved_template) return fail("Choose a saved template to preview it");
  auto t = preview_insertion_ms(s);
  if (!t) return tl::unexpected(t.error());
  // The trial clip refers to a duplicate under the next free id, leaving the draft untouched.
  copy = SlideItem::duplicate(p.slide, next_id(s));
  auto placed = slides::insert_slide_at(s.project.slices, copy.id, *t, slide_length(p));
  if (p.transition_move && placed.index < placed.slices.size()) {
    placed.slices[placed.index].transition = Transition{*p.transition_move, p.transition_ms};
  }
  SlidePreviewTimeline out;
  out.index = placed.index;
  // Inserting at a clip boundary adds one slice, while cutting a clip adds two: from 3 slices, 4
  // means no split and 5 means a split.
  out.splits_clip = placed.slices.size() > s.project.slices.size() + 1;
  const timeline::Layout layout(placed.slices);
  out.start_ms = placed.index < placed.slices.size() ? layout.start_of(placed.index) : *t;
  out.slices = std::move(placed.slices);
  return out;
}

// A new clip starting at 4000 and lasting 3000 gives 5500. A negative length counts as zero.
double middle_of_new_clip(const SlidePreviewTimeline& placed) {
  if (placed.index >= placed.slices.size()) return placed.start_ms;
  return placed.start_ms + std::max(placed.slices[placed.index].output_len_ms(), 0.0) * 0.5;
}

}  // namespace

Result<SlidePreviewTimeline> preview_template(const EditorState& s) {
  SlideItem copy;
  return place_draft(s, copy);
}

std::optional<PlacedSlideDraft> placed_slide_draft(const EditorState& s) {
  PlacedSlideDraft out;
  auto placed = place_draft(s, out.slide);
  if (!placed) return std::nullopt;
  // Must run before the move below, which takes the slices this reads.
  out.middle_ms = middle_of_new_clip(*placed);
  out.placed = std::move(*placed);
  return out;
}

std::optional<ShownSlideDraft> project_with_slide_draft(const EditorState& s) {
  auto draft = placed_slide_draft(s);
  if (!draft) return std::nullopt;
  // Works on a copy of the project. The slide and the slice list must both go in, because the new
  // clip refers to the slide by its id.
  ShownSlideDraft out{s.project, draft->middle_ms};
  out.project.slides.push_back(std::move(draft->slide));
  out.project.slices = std::move(draft->placed.slices);
  return out;
}

std::optional<double> slide_draft_shown_ms(const EditorState& s) {
  auto placed = preview_template(s);
  if (!placed) return std::nullopt;
  return middle_of_new_clip(*placed);
}

Result<std::uint64_t> insert_slide_preview(EditorState& s) {
  if (!s.slide_preview) return fail("No slide preview is open");
  SlidePreview& p = *s.slide_preview;
  if (p.clip_revision != s.clip_revision) {
    return fail("The timeline changed. Review the insertion location and try again.");
  }
  SlideItem slide = SlideItem::normalized(p.slide);
  slide.id = next_id(s);
  auto t = preview_insertion_ms(s);
  if (!t) return tl::unexpected(t.error());
  const double length = slide_length(p);
  std::optional<slide_templates::LoadedTemplate> loaded;
  // Reloads the template and compares revisions, so a template edited since it was previewed is
  // refused instead of being inserted unseen.
  if (p.saved_template) {
    auto got = slide_templates::load(p.saved_template->library, p.saved_template->id);
    if (!got) return tl::unexpected(got.error());
    if (got->revision != p.saved_template->revision) {
      return fail("This saved template changed. Select it again to review the latest version.");
    }
    loaded = std::move(*got);
  } else if (p.saved_mode) {
    return fail("Choose a saved template first");
  }
  // For a saved template only the index of this placement is used, to set the playhead;
  // insert_saved_template makes the actual change.
  auto placed = slides::insert_slide_at(s.project.slices, slide.id, *t, length);
  const std::size_t index = placed.index;
  std::uint64_t id = 0;
  if (loaded) {
    auto added = insert_saved_template(s, *loaded, *t);
    if (!added) return tl::unexpected(added.error());
    id = *added;
  } else {
    if (p.transition_move && index < placed.slices.size()) {
      placed.slices[index].transition = Transition{*p.transition_move, p.transition_ms};
    }
    std::string label = add_slide_label(slide.template_);
    id = insert_slide(s, std::move(slide), std::move(placed.slices), index, label);
  }
  // Failures return before this point, leaving the preview open for another try. `p` refers into
  // the preview and must not be used after the reset.
  s.slide_preview.reset();
  const auto& slices = s.project.slices;
  if (index < slices.size()) {
    const timeline::Layout layout(slices);
    const double start = layout.start_of(index);
    s.playhead_ms = std::clamp(start + slices[index].output_len_ms() * 0.5, 0.0, shown_length(s));
  }
  ++s.edit_revision;
  return id;
}

void restore_view(EditorState& s, const std::vector<SelectedItem>& selection, const std::optional<WordRange>& words,
                  double playhead_ms) {
  // The first real item becomes the main selection; later ones are added once each, skipping empty
  // entries and repeats.
  auto first = std::find_if(selection.begin(), selection.end(),
                            [](const SelectedItem& i) { return i.kind != SelectionKind::None; });
  s.multi_selection.clear();
  if (first == selection.end()) {
    s.selected = {};
  } else {
    s.selected = *first;
    for (auto it = std::next(first); it != selection.end(); ++it) {
      if (it->kind != SelectionKind::None && *it != *first &&
          std::find(s.multi_selection.begin(), s.multi_selection.end(), *it) == s.multi_selection.end()) {
        s.multi_selection.push_back(*it);
      }
    }
    s.word_selection.reset();
  }
  s.prune_selection();
  // Saved words are applied last and replace any item selection restored above.
  if (words) {
    s.selected = {};
    s.multi_selection.clear();
    s.word_selection.reset();
    const std::size_t n = s.transcript ? s.transcript->words.size() : 0;
    const WordRange w = *words;
    // With 10 words, a saved range 8–14 becomes 8–9 and 12–14 is dropped. With no words the test
    // fails, so n - 1 cannot wrap around.
    if (std::min(w.first, w.last) < n) s.word_selection = WordRange{std::min(w.first, n - 1), std::min(w.last, n - 1)};
  }
  s.playhead_ms = std::clamp(playhead_ms, 0.0, shown_length(s));
}

bool cancel_slide_preview(EditorState& s) {
  if (!s.slide_preview) return false;
  // The preview is moved out first because the saved view and the resume flag are still needed
  // after the reset. The result says whether playback should resume, so false can also mean that
  // no preview was open.
  SlidePreview p = std::move(*s.slide_preview);
  s.slide_preview.reset();
  restore_view(s, p.saved_selection, p.saved_words, p.saved_playhead_ms);
  ++s.edit_revision;
  return p.resume_playback;
}

}  // namespace palvoro::edits
