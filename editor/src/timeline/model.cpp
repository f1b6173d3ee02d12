/*
 * Keeps a cached, output-time picture of the project for the lanes, redoing only the parts whose
 * inputs changed. A refresh runs in a fixed order: slices first, then the items mapped through
 * them, then the captions, since each stage reads the stamps or slices left by the one before.
 * Revision numbers decide whether to look at a stage, while the slice stamp and narration version
 * tell later stages and outside caches that their input was rebuilt. Positions that don't come out
 * finite are dropped or replaced before they reach a lane.
 */
#include "editor/src/timeline/model.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/editor_state.h"
#include "editor/src/state/slide_preview.h"
#include "editor/src/timeline/block_popovers.h"
#include "editor/src/timeline/coords.h"
#include "compositor/src/scene/caption_cues.h"
#include "project/src/markers.h"

namespace palvoro::timeline {
namespace {

// Source-timed items map their start to the next shown time and their end
// to the time it is shown at; spans under 1 ms stay off the lane.
template <class Item>
void add_source_item(std::vector<TimedItem>& out, const Layout& layout, const Item& item, bool disabled) {
  // With 900 to 1500 ms cut at normal speed, an item from 1000 to 2000 starts at 900, where the
  // picture resumes, and ends at 1400.
  const double a = layout.source_to_output_ms_or_next(item.source_start_ms);
  const double b = layout.source_to_output_ms(item.source_end_ms);
  if (!std::isfinite(a) || !std::isfinite(b) || !(b - a >= 1)) return;
  out.push_back({item.id, a, b, item.source_start_ms, item.source_end_ms, disabled, {}});
}

// Stable, so items with equal starts keep their project order and don't swap places between
// rebuilds.
void by_start(std::vector<TimedItem>& list) {
  std::stable_sort(list.begin(), list.end(), [](const TimedItem& a, const TimedItem& b) { return a.start_ms < b.start_ms; });
}

// The block label of the item just added, "2.0× · Follows clicks".
void labelled(std::vector<TimedItem>& list, std::uint64_t id, const blocks::BlockLabel& label) {
  // An item that was too short or cut away was never added, and the last entry is then an earlier
  // item; the id check keeps it from taking the wrong label.
  if (!list.empty() && list.back().id == id)
    list.back().label = label.title + (label.detail ? " \xC2\xB7 " + *label.detail : std::string());
}

void rebuild_items(TimelineModel& m, const EditorState& s) {
  const Project& p = s.project;
  // Built from the model's slices, not the project's, so items follow a preview or a slide draft
  // too. The slices must be current before this runs.
  const Layout layout(m.slices);
  m.zooms.clear();
  for (const ZoomItem& z : p.zooms) {
    if (z.slide) {
      // A slide's zoom takes its span from the slide's place in the layout, since source times
      // alone don't say where it is shown.
      auto span = ZoomItem::slide_span(z, layout);
      if (!span || !(span->end - span->start >= 1)) continue;
      m.zooms.push_back({z.id, span->start, span->end, z.source_start_ms, z.source_end_ms, z.disabled, {}, true});
    } else {
      add_source_item(m.zooms, layout, z, z.disabled);
    }
    labelled(m.zooms, z.id, blocks::zoom_label(&z));
  }
  m.camera_layouts.clear();
  for (const LayoutItem& l : p.camera_layouts) add_source_item(m.camera_layouts, layout, l, l.disabled);
  m.masks.clear();
  for (const Mask& mk : p.masks) {
    add_source_item(m.masks, layout, mk, mk.disabled);
    labelled(m.masks, mk.id, blocks::mask_label(&mk));
  }
  m.loupes.clear();
  for (const MagnifierItem& g : p.magnifiers) {
    add_source_item(m.loupes, layout, g, g.disabled);
    labelled(m.loupes, g.id, blocks::loupe_label(&g));
  }
  m.callouts.clear();
  for (const Callout& c : p.callouts) {
    auto span = Callout::output_span(c, layout);
    // Unlike the other items, a callout under 1 ms, even an empty one, is kept; only a reversed
    // span is dropped.
    if (!span || !std::isfinite(span->start) || !std::isfinite(span->end) || span->end < span->start) continue;
    m.callouts.push_back({c.id, span->start, span->end, c.source_start_ms, c.source_end_ms, c.disabled, {}});
    labelled(m.callouts, c.id, blocks::callout_label(&c));
  }
  for (auto* list : {&m.zooms, &m.camera_layouts, &m.masks, &m.loupes, &m.callouts}) by_start(*list);
  // The stamp starts as all ones while the slice stamp starts at 0, so the first pass builds the
  // list even when the project has no markers.
  if (m.markers_stamp != m.slice_stamp || m.markers_seen != p.markers) {
    m.markers.clear();
    for (const OutputMarker& om : markers::in_output_order(p.markers, layout))
      if (std::isfinite(om.output_ms)) m.markers.push_back({om.marker.id, om.marker.label, om.output_ms, om.marker.origin == MarkerOrigin::Recorded});
    m.markers_seen = p.markers;
    m.markers_stamp = m.slice_stamp;
  }
  if (m.narration_stamp != m.slice_stamp || m.narration_seen != p.narration) {
    m.narration.clear();
    // Narration is left empty during a slice preview. Starting or ending one changes the slice
    // stamp, which brings this block round again to clear or restore it.
    if (!m.previewing) m.narration = narration_spans(s, layout);
    m.narration_seen = p.narration;
    m.narration_stamp = m.slice_stamp;
    ++m.narration_version;
  }
}

// Rechunked only when the slices, the transcript, the narration or the
// caption settings changed.
void refresh_captions(TimelineModel& m, const EditorState& s) {
  const CaptionStyle& cs = s.style.captions;
  // Packs the settings without overlap: narration in bit 0, sound labels in bit 1, the word limit
  // above. Narration on, labels off and 6 words give 1 + 0 + 24 = 25.
  const std::uint64_t settings = (cs.narration ? 1u : 0u) | (cs.sound_labels ? 2u : 0u) | (std::uint64_t(cs.max_words) << 2);
  const std::uint64_t stamp =
      hash_mix(hash_mix(hash_mix(m.slice_stamp, s.transcript_revision), m.narration_version), settings);
  if (stamp != m.captions_stamp) {
    m.captions = m.previewing ? std::vector<CaptionPhrase>{} : caption_phrases(s, m.slices);
    m.captions_stamp = stamp;
  }
}

std::string joined(const CaptionCue& cue) {
  std::string out;
  for (const CueWord& w : cue.words) {
    if (!out.empty()) out += ' ';
    out += w.text;
  }
  return out;
}

}  // namespace

std::vector<NarrationSpan> narration_spans(const EditorState& state, const Layout& layout) {
  std::vector<NarrationSpan> out;
  for (const NarrationClip& c : state.project.narration) {
    const auto start = c.output_start_ms(layout);
    if (!start || !std::isfinite(*start)) continue;
    const double len = c.duration_ms();
    // A length that is negative or not finite becomes 0, so the line keeps its place and its end
    // never precedes its start.
    out.push_back({c.text, c.id, *start, *start + (std::isfinite(len) ? std::max(len, 0.0) : 0.0),
                   c.current_audio() != nullptr});
  }
  std::stable_sort(out.begin(), out.end(), [](const NarrationSpan& a, const NarrationSpan& b) { return a.start_ms < b.start_ms; });
  return out;
}

std::vector<CaptionPhrase> caption_phrases(const EditorState& state, const std::vector<Slice>& slices) {
  std::vector<CaptionPhrase> out;
  const CaptionStyle& cs = state.style.captions;
  if (state.transcript && !state.transcript->words.empty()) {
    const Layout layout(slices);
    for (const CaptionCue& cue : captions::cues_from_transcript(state.transcript->words, slices, cs.sound_labels, cs.max_words)) {
      if (!cue.anchor_ms || !std::isfinite(*cue.anchor_ms)) continue;
      // Word times are recording times: the phrase ends where its last word
      // is shown ending, or as long after its start as it was spoken.
      const double start = *cue.anchor_ms;
      const double spoken = cue.words.back().end_ms - cue.words.front().start_ms;
      // If the last word's end is cut, the spoken length is used: a phrase shown at 5000 with
      // words from 1200 to 2000 ends at 5800.
      double end = layout.try_source_to_output_ms(cue.words.back().end_ms).value_or(start + spoken);
      // Written as a negation so that an end that isn't a number is caught along with one before
      // the start, as when the last word is shown earlier than the first.
      if (!(end >= start)) end = start + (std::isfinite(spoken) ? std::max(spoken, 0.0) : 0.0);
      out.push_back({std::nullopt, joined(cue), start, end});
    }
  }
  if (cs.narration) {
    for (const NarrationClip& clip : state.project.narration) {
      if (!clip.current_audio()) continue;
      // Clips are passed one at a time so each resulting cue can carry its clip's id. Word times
      // here are used as output times directly, with no mapping.
      for (const CaptionCue& cue : captions::cues_from_narration(std::span(&clip, 1), slices, cs.max_words)) {
        const double a = cue.words.front().start_ms, b = cue.words.back().end_ms;
        if (!std::isfinite(a) || !std::isfinite(b) || !(b > a)) continue;
        out.push_back({clip.id, joined(cue), a, b});
      }
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const CaptionPhrase& a, const CaptionPhrase& b) { return a.start_ms < b.start_ms; });
  return out;
}

// A cheap test on the inputs, without building cues; it can be true while no phrase is shown, for
// instance when every transcribed word is cut.
bool has_captions_to_show(const EditorState& s) {
  if (s.transcript && !s.transcript->words.empty()) return true;
  if (s.style.captions.narration)
    for (const NarrationClip& c : s.project.narration)
      if (c.current_audio()) return true;
  return false;
}

bool refresh(TimelineModel& m, const EditorState& s) {
  // The address shows a preview starting or ending; comparing the slices catches one that changes
  // in place at the same address.
  const void* preview = s.slice_preview ? static_cast<const void*>(&*s.slice_preview) : nullptr;
  const bool preview_changed = preview != m.preview_seen ||
                               (s.slice_preview && m.previewing && s.slice_preview->slices != m.slices);
  // The add-a-slide panel's slide changes with its choices, which need not
  // be edits of the project: its placement is looked at every frame.
  std::optional<edits::PlacedSlideDraft> draft;
  // A slice preview takes precedence: no draft is computed while one is running.
  if (!s.slice_preview && s.slide_preview) draft = edits::placed_slide_draft(s);
  const bool draft_changed = draft ? !m.draft_slide || m.draft_index != draft->placed.index ||
                                         !(*m.draft_slide == draft->slide) || m.slices != draft->placed.slices
                                   : m.draft_slide.has_value();
  bool rebuilt = false;
  if (s.edit_revision != m.edit_revision_seen || s.session_number != m.session_seen || preview_changed || draft_changed) {
    // An edit that left the shown slices as they were (a block moved) keeps
    // the slice part and its stamp, so the caches keyed by it stay warm.
    const auto live = draft ? std::span<const Slice>(draft->placed.slices) : s.live_slices();
    const bool previewing = s.slice_preview.has_value();
    const bool same_slices = !preview_changed && !draft_changed && s.session_number == m.session_seen &&
                             previewing == m.previewing &&
                             std::equal(live.begin(), live.end(), m.slices.begin(), m.slices.end());
    if (draft) {
      // Only the slide is moved out. The live span may still point into the draft's slices, which
      // must stay intact until they are copied below.
      m.draft_slide = std::move(draft->slide);
      m.draft_index = draft->placed.index;
      m.draft_middle_ms = draft->middle_ms;
    } else {
      m.draft_slide.reset();
    }
    if (!same_slices) {
      m.slices.assign(live.begin(), live.end());
      m.placed = placed_slices(m.slices);
      m.total_ms = total_ms(m.slices);
      if (!std::isfinite(m.total_ms) || m.total_ms < 0) m.total_ms = 0;
      m.previewing = previewing;
      // The previous stamp is mixed in because preview slices can change many times under one edit
      // revision; each rebuild still gets a new value.
      m.slice_stamp = hash_mix(hash_mix(hash_mix(s.edit_revision, m.previewing), s.session_number), m.slice_stamp + 1);
      rebuilt = true;
    }
    m.edit_revision_seen = s.edit_revision;
    m.session_seen = s.session_number;
    m.preview_seen = preview;
    // Set even when the slices were kept, since the edit may have moved an item on them.
    m.items_stale = true;
  }
  if (m.items_stale || s.project_revision != m.project_revision_seen) {
    rebuild_items(m, s);
    m.project_revision_seen = s.project_revision;
    m.items_stale = false;
  }
  // Runs on every refresh, as a transcript or caption setting can change without the slices; it
  // must follow the item rebuild, which may raise the narration version.
  refresh_captions(m, s);
  return rebuilt;
}

}  // namespace palvoro::timeline
