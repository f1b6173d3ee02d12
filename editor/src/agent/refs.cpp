// Timeline as read, time references and clip, part and word numbers.

#include "editor/src/agent/refs.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/src/unicode.h"
#include "editor/src/agent/replies.h"
#include "editor/src/state/editor_state.h"
#include "project/src/takes.h"

namespace palvoro::agents {

// Turns the times and numbers an edit call gives into places on the timeline as it stands now, in
// two steps that must keep their order. The capture is taken before the first operation;
// resolve_moment then reads only that copy, and place_moment reads only the live EditorState, so a
// resolved moment can be held while operations change the timeline. moment_to_ms chains the two
// steps and both range functions build on it. Clips and parts are followed by clip id instead of
// position. A failure travels up as the string side of Refd.
TimelineAsRead TimelineAsRead::capture(const EditorState& state) {
  TimelineAsRead read;
  const auto shown = state.live_slices();
  read.slices.assign(shown.begin(), shown.end());
  read.clicks.reserve(state.recording.clicks.size());
  // Click times are held in seconds and become milliseconds here. Cut clicks stay in the list,
  // because a click's number is its index; resolve_moment refuses them later.
  for (const auto& c : state.recording.clicks) read.clicks.push_back(c.t * 1000);
  if (state.transcript) {
    read.words.reserve(state.transcript->words.size());
    for (const Word& w : state.transcript->words) {
      // Whether the word plays is settled now, against the captured slices, so a later cut in the
      // same call doesn't change the answer.
      read.words.push_back({w.start_ms, w.end_ms, transcript::word_in_slices(read.slices, w)});
    }
  }
  for (const Marker& m : state.project.markers) {
    if (m.origin != MarkerOrigin::Removed) read.markers.push_back({m.id, m.source_ms, m.label});
  }
  read.clip_ids = state.clips.ids;
  for (const auto& run : takes::slice_runs(state.project.slices, state.take_spans())) read.parts.push_back(run.first);
  read.total_ms = timeline::total_ms(read.slices);
  read.playhead_ms = state.playhead_ms;
  return read;
}

const timeline::Layout& TimelineAsRead::layout() const {
  // Built from slices once and not rebuilt when they change, so slices must be final before the
  // first call.
  if (!cache_.layout) cache_.layout = std::make_unique<timeline::Layout>(slices);
  return *cache_.layout;
}

// Lays out the slices on each call; a caller that already holds a layout should use the other
// overload.
std::optional<double> end_side_source_ms(std::span<const Slice> slices, double t) {
  return end_side_source_ms(timeline::Layout(slices), t);
}

std::optional<double> end_side_source_ms(const timeline::Layout& layout, double t) {
  const auto slices = layout.slices();
  // At a cut, t belongs to two slices: it ends one and starts the next. With a cut at 5000 ms,
  // probing 4999.5 picks the slice that ends there, while the mapping below still uses 5000 and so
  // reaches that slice's very end.
  const auto index = layout.slice_index_at(std::max(t - 0.5, 0.0));
  if (!index) return layout.output_to_source_ms(t);
  const Slice& s = slices[*index];
  // A slide or hold has no recording time of its own, so the caller gets nothing and words its own
  // refusal.
  if (!s.is_source()) return std::nullopt;
  const double into = std::clamp(t - layout.start_of(*index), 0.0, s.output_len_ms());
  // Output time is recording time multiplied by time_scale, so going back divides: at scale 2, 600
  // ms into the slice is 300 ms of recording. A scale of zero or less counts as 1, which avoids
  // dividing by zero.
  const double scale = s.time_scale > 0 ? s.time_scale : 1.0;
  return std::min(s.source_start_ms + into / scale, s.source_end_ms);
}

// Tries a slide or hold first, then the recording, and falls back to an edge of the video only
// when neither answers. The result holds no output time, since that would go stale with the next
// edit.
Refd<ResolvedMoment> moment_at_output_ms(const TimelineAsRead& read, double t, bool as_end) {
  // One millisecond of slack on both sides absorbs rounding in times the agent sends back; the
  // clamp below then pulls them inside, so -0.4 ms becomes 0.
  if (!std::isfinite(t) || t < -1 || t > read.total_ms + 1) {
    return fmt::format("{:.3f} s is outside the video (it runs from 0 to {:.3f} s)", t / 1000, read.total_ms / 1000);
  }
  const double c = std::clamp(t, 0.0, read.total_ms);
  const double probe = as_end ? std::max(c - 0.5, 0.0) : c;
  const timeline::Layout& layout = read.layout();
  const auto piece = layout.slide_ref_at(probe);
  ResolvedMoment out;
  out.as_end = as_end;
  if (piece) {
    out.kind = ResolvedMoment::Kind::Piece;
    out.piece = piece->ref.id;
    // Measured from c, not from the probe. For a slide from 3000 to 5000 ms, an end at 5000 finds
    // it by probing 4999.5 and gives the full 2000 ms.
    out.into_ms = c - piece->start;
    return out;
  }
  const auto source = as_end ? end_side_source_ms(layout, c) : layout.output_to_source_ms(c);
  if (source) {
    out.kind = ResolvedMoment::Kind::Recording;
    out.value = *source;
    return out;
  }
  if (c >= read.total_ms - 0.5) {
    out.kind = ResolvedMoment::Kind::End;
    return out;
  }
  if (c <= 0.5) {
    out.kind = ResolvedMoment::Kind::Start;
    return out;
  }
  return fmt::format("nothing plays at {:.3f} s", c / 1000);
}

namespace {

// The offset is kept apart from the recording time because it counts in output time; one that
// isn't finite counts as none.
ResolvedMoment read_recording_at(double ms, double offset_s, bool as_end) {
  ResolvedMoment out;
  out.kind = ResolvedMoment::Kind::Recording;
  out.value = ms;
  out.extra_ms = std::isfinite(offset_s) ? offset_s * 1000 : 0.0;
  out.as_end = as_end;
  return out;
}

// Spaces at the ends and ASCII case don't matter, so " Intro " matches "intro".
bool read_label_matches(std::string_view a, std::string_view b) {
  return unicode::equal_ignoring_ascii_case(unicode::trim(a), unicode::trim(b));
}

}  // namespace

Refd<ResolvedMoment> resolve_moment(const TimelineAsRead& read, const Moment& moment, bool as_end) {
  struct Visit {
    const TimelineAsRead& read;
    bool as_end;

    Refd<ResolvedMoment> operator()(double seconds) const { return moment_at_output_ms(read, seconds * 1000, as_end); }
    Refd<ResolvedMoment> operator()(Named n) const {
      // The playhead as captured, not the live one, put through the same range check as a time in
      // seconds.
      if (n == Named::Playhead) return moment_at_output_ms(read, read.playhead_ms, as_end);
      ResolvedMoment out;
      out.kind = n == Named::Start ? ResolvedMoment::Kind::Start : ResolvedMoment::Kind::End;
      out.as_end = as_end;
      return out;
    }
    Refd<ResolvedMoment> operator()(const Moment::Click& c) const {
      if (c.click >= read.clicks.size()) {
        return fmt::format("there is no click {} (the recording has {}; get_timeline lists them)", c.click,
                           read.clicks.size());
      }
      const double at = read.clicks[c.click];
      // The mapping serves only as a test of whether the click still plays; its value is dropped,
      // because the result must stay in recording time.
      if (!read.layout().try_source_to_output_ms(at)) return fmt::format("click {} was cut out of the video", c.click);
      return read_recording_at(at, c.offset, as_end);
    }
    Refd<ResolvedMoment> operator()(const Moment::Word& w) const {
      if (read.words.empty()) return std::string("the project isn't transcribed yet (call transcribe)");
      if (w.word >= read.words.size()) {
        return fmt::format("there is no word {} (the transcript has {})", w.word, read.words.size());
      }
      const auto& word = read.words[w.word];
      if (!word.in_video) return fmt::format("word {} was cut out of the video", w.word);
      return read_recording_at(as_end ? word.end_ms : word.start_ms, w.offset, as_end);
    }
    Refd<ResolvedMoment> operator()(const Moment::Marker& m) const {
      const auto* id = std::get_if<std::uint64_t>(&m.marker.ref);
      for (const auto& marker : read.markers) {
        // The first match in marker order wins, which decides between markers that share a label.
        const bool hit = id ? marker.id == *id : read_label_matches(marker.label, std::get<std::string>(m.marker.ref));
        if (hit) return read_recording_at(marker.source_ms, m.offset, as_end);
      }
      const std::string named = id ? std::to_string(*id) : std::get<std::string>(m.marker.ref);
      std::vector<std::string> labels;
      for (const auto& marker : read.markers) {
        if (!marker.label.empty()) labels.push_back(marker.label);
      }
      if (labels.empty()) return fmt::format("there is no marker {}", named);
      return fmt::format("there is no marker {} (labels: {})", named, fmt::join(labels, ", "));
    }
    Refd<ResolvedMoment> operator()(const Moment::Slide& s) const {
      const auto span = read.layout().slide_ref_span(s.slide);
      if (!span) return fmt::format("there is no slide or hold {} in the video", s.slide);
      ResolvedMoment out;
      out.kind = ResolvedMoment::Kind::Piece;
      out.piece = s.slide;
      const double len = std::max(span->end - span->start, 0.0);
      // The offset is held inside the piece and extra_ms stays 0, unlike for clicks, words and
      // markers. On a 4 s slide, an offset of 6 gives 4000 ms, its end.
      out.into_ms = std::isfinite(s.offset) ? std::clamp(s.offset * 1000, 0.0, len) : 0.0;
      out.as_end = as_end;
      return out;
    }
  };
  return std::visit(Visit{read, as_end}, moment.at);
}

// Uses the slices as they are at this point of the call, so the same resolved moment can give
// another time after each operation.
Refd<double> place_moment(const EditorState& state, const ResolvedMoment& moment) {
  const auto slices = state.live_slices();
  // One layout of the timeline now serves both the mapping and its length.
  std::optional<timeline::Layout> layout;
  // The switch below dereferences the layout for exactly these two kinds; a new kind that needs it
  // must be added here too.
  if (moment.kind == ResolvedMoment::Kind::Recording || moment.kind == ResolvedMoment::Kind::Piece) layout.emplace(slices);
  const double total = layout ? layout->total_ms() : timeline::total_ms(slices);
  double at = 0;
  switch (moment.kind) {
    case ResolvedMoment::Kind::Start: at = 0; break;
    case ResolvedMoment::Kind::End: at = total; break;
    case ResolvedMoment::Kind::Recording:
      at = moment.as_end ? layout->source_to_output_ms(moment.value) : layout->source_to_output_ms_or_next(moment.value);
      break;
    case ResolvedMoment::Kind::Piece: {
      const auto span = layout->slide_ref_span(moment.piece);
      if (!span) {
        return fmt::format("slide or hold {} is gone (an earlier operation in this edit removed it)", moment.piece);
      }
      // An earlier operation may have shortened the piece since it was read, so the place is
      // capped at its present end.
      at = std::min(span->start + moment.into_ms, span->end);
      break;
    }
  }
  // Added after the mapping, so the offset runs in playback time: a click placed at 5000 ms with
  // an offset of 1.5 s lands at 6500, whatever plays in between.
  at += moment.extra_ms;
  // This must come before the clamp, which would pass a NaN through unchanged.
  if (!std::isfinite(at)) at = 0;
  return std::clamp(at, 0.0, std::max(total, 0.0));
}

Refd<double> moment_to_ms(const TimelineAsRead& read, const EditorState& state, const Moment& moment, bool as_end) {
  auto resolved = resolve_moment(read, moment, as_end);
  if (auto* why = std::get_if<std::string>(&resolved)) return std::move(*why);
  return place_moment(state, std::get<ResolvedMoment>(resolved));
}

Refd<std::pair<double, double>> moment_range_ms(const TimelineAsRead& read, const EditorState& state, const Moment& from,
                                               const Moment& to) {
  auto a = moment_to_ms(read, state, from, false);
  if (auto* why = std::get_if<std::string>(&a)) return std::move(*why);
  auto b = moment_to_ms(read, state, to, true);
  if (auto* why = std::get_if<std::string>(&b)) return std::move(*why);
  const double f = std::get<double>(a);
  const double t = std::get<double>(b);
  // Both times are already clamped to the video, so two moments past its end can meet there and
  // are refused here.
  if (t - f < 1) return fmt::format("`to` ({}) must come after `from` ({})", format_clock_tenths(t), format_clock_tenths(f));
  return std::pair{f, t};
}

// Goes by way of the current output timeline: each given side is placed there, then mapped back to
// the recording. A default is already recording time and skips both steps.
Refd<std::pair<double, double>> recording_range_ms(const TimelineAsRead& read, const EditorState& state,
                                                  const std::optional<Moment>& from, const std::optional<Moment>& to,
                                                  double default_from, double default_to) {
  const auto slices = state.live_slices();
  double f = default_from;
  double t = default_to;
  if (from) {
    auto at = moment_to_ms(read, state, *from, false);
    if (auto* why = std::get_if<std::string>(&at)) return std::move(*why);
    const double ms = std::get<double>(at);
    const auto shown = timeline::shows_recording_at(slices, ms);
    if (!shown) return fmt::format("a slide plays at {}; this only covers the recording", format_clock_tenths(ms));
    f = *shown;
  }
  if (to) {
    auto at = moment_to_ms(read, state, *to, true);
    if (auto* why = std::get_if<std::string>(&at)) return std::move(*why);
    const double ms = std::get<double>(at);
    // The end side needs its own mapping: an end on a cut must give where the earlier slice stops,
    // not where the next one begins in the recording.
    const auto shown = end_side_source_ms(slices, ms);
    if (!shown) return fmt::format("nothing plays at {}", format_clock_tenths(ms));
    t = *shown;
  }
  // Also checks a given side against the other's default. Written as a negation so that a NaN
  // fails as well.
  if (!(f < t)) return std::string("`to` must come after `from`");
  return std::pair{f, t};
}

// With read ids 7, 9 and 12 and the first clip since removed, number 2 still means id 12, which is
// now at index 1.
Refd<std::size_t> clip_index_now(const std::vector<std::uint64_t>& read_ids, const EditorState& state, std::uint64_t n) {
  if (n >= read_ids.size()) {
    return fmt::format("there is no clip {} (the video has {} clips, numbered from 0)", n, read_ids.size());
  }
  const auto now = state.clips.index_of(read_ids[n]);
  if (!now) return fmt::format("clip {} was removed by an earlier operation in this edit", n);
  return *now;
}

// A part has no id here, so it is followed by the id of its first clip. The runs are computed
// afresh, and the one that now holds that clip is the answer: if part 1 began at clip 3 and clip 0
// was removed, the clip is found at index 2 and its run gives the number.
Refd<std::size_t> part_index_now(const TimelineAsRead& read, const EditorState& state, std::uint64_t n) {
  if (n >= read.parts.size()) {
    return fmt::format("there is no part {} (the video has {} parts, numbered from 0)", n, read.parts.size());
  }
  const std::string gone = fmt::format("part {} was removed by an earlier operation in this edit", n);
  const std::size_t k = read.parts[n];
  // The parts come from the project's slices and the ids from the clip list, so the index is
  // checked against the second list as well.
  if (k >= read.clip_ids.size()) return gone;
  const auto i = state.clips.index_of(read.clip_ids[k]);
  if (!i) return gone;
  const auto runs = takes::slice_runs(state.project.slices, state.take_spans());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (*i >= runs[r].first && *i < runs[r].first + runs[r].count) return r;
  }
  return gone;
}

Refd<std::vector<std::size_t>> word_range(std::size_t count, std::uint64_t first, std::uint64_t last) {
  if (count == 0) return std::string("the project isn't transcribed yet (call transcribe)");
  // Once this has passed, last - first + 1 can't wrap around and the loop is bounded by the word
  // count. For 10 words, 3 to 5 gives 3, 4, 5.
  if (first > last || last >= count) {
    return fmt::format("words {}\u2013{} aren't a range of the transcript's {} words", first, last, count);
  }
  std::vector<std::size_t> out;
  out.reserve(last - first + 1);
  for (std::uint64_t i = first; i <= last; ++i) out.push_back(static_cast<std::size_t>(i));
  return out;
}

}  // namespace palvoro::agents
