// Handlers of the operations on clips, parts, holds, zooms, masks, lenses
// and markers.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/src/unicode.h"
#include "editor/src/agent/batch.h"
#include "editor/src/agent/op_words.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/block_edits.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/edits/timeline_edits.h"
#include "editor/src/state/edits/transition_edits.h"
#include "editor/src/state/edits/zoom_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/takes/takes_strip.h"
#include "project/src/slice_edits.h"
#include "project/src/takes.h"
#include "editor/src/state/edits/part_edits.h"

namespace palvoro::agents::ops {

namespace {

using report::format_time;

template <class T>
std::string* ref_failed(Refd<T>& r) {
  // Gives the refusal's text, or null when the value is there. Callers move the text out, so the
  // result must not be read again after a refusal.
  return std::get_if<std::string>(&r);
}

// Where a range operation lands, or why it does not.
Refd<std::pair<double, double>> range_of(const EditBatch& b, const EditorState& s, const Moment& from, const Moment& to) {
  return moment_range_ms(b.read, s, from, to);
}

// An end at least `min_ms` after the start.
double at_least_after(double from, double to, double min_ms) {
  // With a start of 1000 and a minimum of 500, an end of 1200, 900 or NaN becomes 1500, while an
  // end of 2000 stays.
  if (!std::isfinite(to)) return from + min_ms;
  return std::max(to, from + min_ms);
}

// A range as read that lasts at least `min_ms` on the timeline now.
Refd<std::pair<double, double>> range_lasting(const EditBatch& b, const EditorState& s, const Moment& from,
                                             const Moment& to, double min_ms) {
  auto range = range_of(b, s, from, to);
  // A refusal passes through untouched, because get_if gives null for it and only a real range is
  // lengthened.
  if (auto* r = std::get_if<std::pair<double, double>>(&range)) r->second = at_least_after(r->first, r->second, min_ms);
  return range;
}

// The list comes in by value: one item of the copy is changed, and the copy is committed through
// `make`. Callers pass the project's present list, so it has to be read after any earlier edit or
// that edit would be undone. An id not in the list commits nothing.
template <class Item, class F>
void edit_listed(EditorState& s, const std::string& label, std::vector<Item> list, std::uint64_t id, F change,
                 ProjectChange (*make)(const Project&, std::vector<Item>)) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Item& i) { return i.id == id; });
  if (it == list.end()) return;
  change(*it);
  edits::commit(s, label, make(s.project, std::move(list)));
}

// A zoom level clamped to 1..8, with a note when it had to be.
double zoom_level_in_range(EditBatch& b, double level) {
  const double used = std::isfinite(level) ? std::clamp(level, 1.0, 8.0) : 1.0;
  // Written as a negated test so that a NaN level also earns the note: its difference is NaN and
  // the comparison false. Level 12 becomes 8 with a note, NaN becomes 1 with a note, and 2.5
  // passes quietly.
  if (!(std::abs(used - level) <= 1e-9)) {
    report::add_note(b, fmt::format("Zoom level {} is out of range; used {} ({}\u2013{}).", level, used, 1, 8));
  }
  return used;
}

// A target aims the zoom; else following the pointer (never on a slide);
// else the mode stays.
std::optional<ZoomMode> zoom_mode_from(const std::optional<Op::Point>& target, bool follow) {
  if (target) {
    // Each coordinate is mended on its own, so a target of {1.2, NaN} aims at (1, 0.5).
    const auto c = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5; };
    return ZoomManual{{c((*target)[0]), c((*target)[1])}};
  }
  if (follow) return ZoomFollowMouse{};
  return std::nullopt;
}

// The pointer leads into the project's zooms and holds only until an edit changes them;
// update_zoom searches again for that reason.
const ZoomItem* find_zoom(const EditorState& s, std::uint64_t id) {
  for (const auto& z : s.project.zooms) {
    if (z.id == id) return &z;
  }
  return nullptr;
}

}  // namespace

OpResult cut(EditBatch& b, EditorState& s, const Op::Cut& op) {
  auto range = range_of(b, s, op.from, op.to);
  if (auto* why = ref_failed(range)) return std::move(*why);
  // The first alternative holds the range and the other the refusal, so this may be read only
  // after ref_failed has given null.
  const auto [from, to] = std::get<0>(range);
  if (!edits::cut_range(s, from, to)) return std::string("that would cut the whole video");
  return std::nullopt;
}

// Keeping a range is done as two cuts, the part after it first. For 2000 to 6000 out of 10000,
// cutting 6000 to 10000 leaves the start where it was; cutting the front first would shift the
// range to 0 to 4000 and make `to` wrong.
OpResult keep(EditBatch& b, EditorState& s, const Op::Keep& op) {
  auto range = range_of(b, s, op.from, op.to);
  if (auto* why = ref_failed(range)) return std::move(*why);
  const auto [from, to] = std::get<0>(range);
  const double total = timeline::total_ms(s.project.slices);
  // A rest of 1 ms or less at either end is not cut, which keeps rounding from asking for a cut of
  // next to nothing.
  if (total - 1 > to && !edits::cut_range(s, to, total)) return std::string("that would keep nothing");
  if (from > 1 && !edits::cut_range(s, 0, from)) return std::string("that would keep nothing");
  return std::nullopt;
}

OpResult split(EditBatch& b, EditorState& s, const Op::Split& op) {
  auto at = moment_to_ms(b.read, s, op.at, false);
  if (auto* why = ref_failed(at)) return std::move(*why);
  const double t = std::get<double>(at);
  auto next = timeline::split_at(s.project.slices, t);
  // split_at says nothing about failing; an unchanged number of slices is the sign that no split
  // was made. The 50 below only fills in the message and decides nothing.
  if (next.size() == s.project.slices.size()) {
    return fmt::format("can't split at {}: it's at (or within {} ms of) a clip's edge, or on a slide", format_time(t), 50);
  }
  edits::commit(s, "Split clip", ProjectChange::slices(s.project, std::move(next)));
  return std::nullopt;
}

// The range is first split at both ends, so that clips reaching over an edge change only inside
// it, and the new speed then goes on the recording clips that lie within.
OpResult speed(EditBatch& b, EditorState& s, const Op::Speed& op) {
  // The negated test refuses NaN along with speeds outside the limits.
  if (!(op.speed >= 0.1 && op.speed <= 24)) return fmt::format("speed must be 0.1\u201324\u00d7 ({} was given)", op.speed);
  auto range = range_of(b, s, op.from, op.to);
  if (auto* why = ref_failed(range)) return std::move(*why);
  const auto [from, to] = std::get<0>(range);
  auto next = timeline::split_at(s.project.slices, from);
  next = timeline::split_at(next, to);
  const auto placed = timeline::placed_slices(next);
  bool changed = false;
  for (const auto& p : placed) {
    // Slices that don't come from the recording keep their length, so a range with nothing else in
    // it counts as no change and is refused below.
    if (!p.slice.is_source()) continue;
    // The margin of 51 ms covers a split that was not made because an edge lay too near. For a
    // range from 1000 to 5000, a clip from 960 to 5000 is still taken, since 960 is not below 949.
    if (p.start_ms >= from - 51 && p.end_ms() <= to + 51) {
      // The scale stretches time, so it is the inverse of speed: 2 gives 0.5, and four seconds of
      // recording play in two. It is set and not multiplied, so giving the same speed twice
      // changes nothing more.
      next[p.index].time_scale = 1.0 / op.speed;
      changed = true;
    }
  }
  if (!changed) return fmt::format("no recording plays between {} and {}", format_time(from), format_time(to));
  edits::commit(s, "Speed", ProjectChange::slices(s.project, std::move(next)));
  return std::nullopt;
}

OpResult delete_clip(EditBatch& b, EditorState& s, const Op::DeleteClip& op) {
  auto index = clip_index_now(b.read.clip_ids, s, op.clip);
  if (auto* why = ref_failed(index)) return std::move(*why);
  // The edit gives back how many clips went; 0 means it declined to leave the video empty.
  if (edits::delete_clips(s, {std::get<std::size_t>(index)}) == 0) {
    return fmt::format("clip {} is the only one left; the video can't be empty", op.clip);
  }
  return std::nullopt;
}

// A target beyond the end is brought back to the last place: with four clips, 9 means 3.
// move_part, by contrast, refuses one.
OpResult move_clip(EditBatch& b, EditorState& s, const Op::MoveClip& op) {
  auto index = clip_index_now(b.read.clip_ids, s, op.clip);
  if (auto* why = ref_failed(index)) return std::move(*why);
  const std::size_t count = s.project.slices.size();
  // The test for 0 keeps the unsigned count from wrapping round.
  const std::size_t last = count == 0 ? 0 : count - 1;
  // The smaller value is taken in 64 bits before the cast, so a huge target can't be cut down to
  // some other valid index.
  s.move_clip(std::get<std::size_t>(index), static_cast<std::size_t>(std::min<std::uint64_t>(op.to, last)));
  return std::nullopt;
}

OpResult move_part(EditBatch& b, EditorState& s, const Op::MovePart& op) {
  auto index = part_index_now(b.read, s, op.part);
  if (auto* why = ref_failed(index)) return std::move(*why);
  // Parts are runs of slices worked out from the take spans and not stored here, so the bound is
  // counted from the present slices.
  const std::size_t count = takes::slice_runs(s.project.slices, s.take_spans()).size();
  if (op.to >= count) {
    return fmt::format("to must be a position among the {} parts (0 to {})", count, count == 0 ? 0 : count - 1);
  }
  s.move_part(std::get<std::size_t>(index), static_cast<std::size_t>(op.to));
  return std::nullopt;
}

OpResult remove_part(EditBatch& b, EditorState& s, const Op::RemovePart& op) {
  auto index = part_index_now(b.read, s, op.part);
  if (auto* why = ref_failed(index)) return std::move(*why);
  // The count is tested first, so with fewer than two parts the removal is not even tried; the
  // edit's own refusal gives the same answer.
  if (takes::slice_runs(s.project.slices, s.take_spans()).size() < 2 ||
      !parts::remove_part(s, std::get<std::size_t>(index))) {
    return std::string("that's the only part: something has to play");
  }
  return std::nullopt;
}

// The take is found by the label worked out for it, compared without regard to case or to blanks
// around the given name.
OpResult add_take(EditBatch&, EditorState& s, const Op::AddTake& op) {
  const std::string wanted = unicode::to_lower(unicode::trim(op.take));
  const auto spans = s.take_spans();
  for (const TakeSpan& t : parts::takes_not_in_video(s)) {
    const std::string label = edits::part_label(s.project, spans, s.placeholder_sessions, t.id);
    if (unicode::to_lower(label) != wanted) continue;
    // A take that matches by name but is already present gets its own message, which points to
    // moving it.
    if (edits::take_presence(s, t.id) != 0) return fmt::format("{} is in the video already (move_part moves it)", label);
    if (!parts::add_part(s, t.id)) break;
    return std::nullopt;
  }
  return fmt::format("there is no take named {} (get_timeline lists unused_takes)", json::Value(op.take).dump());
}

// A look may come with reset, reset alone spreads the present look, and seconds work with either
// or alone. With none of the three the operation is refused.
OpResult transitions(EditBatch& b, EditorState& s, const Op::Transitions& op) {
  if (op.look) {
    static constexpr std::pair<std::string_view, TransitionLook> kLooks[] = {
        {"smart", TransitionLook::Smart}, {"gentle", TransitionLook::Gentle},
        {"lively", TransitionLook::Lively}, {"cuts", TransitionLook::Cuts}};
    const std::string word = catalog::camel_case_word(*op.look);
    const auto it = std::find_if(std::begin(kLooks), std::end(kLooks), [&](const auto& k) { return k.first == word; });
    if (it == std::end(kLooks)) return words::not_one_of("look", *op.look, "smart, gentle, lively, cuts");
    // The reset flag goes along with the look, which is why the separate reset branch below is
    // only for calls without a look.
    edits::set_transitions(s, it->second, op.reset);
  } else if (!op.seconds && !op.reset) {
    return std::string("transitions takes a look, seconds or reset");
  } else if (op.reset) {
    edits::use_look_everywhere(s);
  }
  if (op.seconds) {
    // Asked after the look has been changed, so a look set in the same call counts. It only adds a
    // note: the speed is stored either way.
    if (!edits::any_transition_plays(s)) {
      report::add_note(b, "Every join is a straight cut, so no transition plays at that speed until a look (or a "
                          "clip's transition) has one.");
    }
    edits::set_transition_speed(s, *op.seconds * 1000);
  }
  return std::nullopt;
}

OpResult hold(EditBatch& b, EditorState& s, const Op::Hold& op) {
  auto at = moment_to_ms(b.read, s, op.at, false);
  if (auto* why = ref_failed(at)) return std::move(*why);
  const double t = std::get<double>(at);
  const double len = timeline::hold_length(op.seconds * 1000);
  // Written ahead because two tests give the same answer: a slide playing at that moment, and the
  // insertion finding no place.
  const std::string refused =
      fmt::format("can't hold at {}: a slide plays there (a hold freezes the recording)", format_time(t));
  if (timeline::slide_at(s.project.slices, t)) return refused;
  // A hold takes its id from the slides' numbering.
  const std::uint64_t id = Project::next_slide_id(s.project);
  auto inserted = timeline::insert_hold(s.project.slices, t, id, len);
  if (!inserted) return refused;
  // Read before the slices are moved out of the result, which must not be used afterwards. The
  // index then finds the new hold in the committed list.
  const std::size_t index = inserted->index;
  edits::commit(s, "Hold frame", ProjectChange::slices(s.project, std::move(inserted->slices)));
  // Position and slide are both tested after the commit, so the id is read only from a slice that
  // has one.
  if (index < s.project.slices.size() && s.project.slices[index].slide) {
    report::add_created(b, "hold", "holds", s.project.slices[index].slide->id);
  }
  return std::nullopt;
}

OpResult hold_length(EditBatch&, EditorState& s, const Op::HoldLength& op) {
  const auto holds = timeline::hold_spans(s.project.slices);
  const bool found = std::any_of(holds.begin(), holds.end(), [&](const HoldSpan& h) { return h.id == op.id; });
  if (!found) return fmt::format("there is no hold {}", op.id);
  // The same hold_length function turns the asked milliseconds into a length as when a hold is
  // added, so both operations follow one rule.
  edits::set_hold_length(s, op.id, timeline::hold_length(op.seconds * 1000));
  return std::nullopt;
}

// The zoom is made first with the editor's own settings, and a second edit then puts on the level,
// aim and instant flag that were asked for.
OpResult add_zoom(EditBatch& b, EditorState& s, const Op::AddZoom& op) {
  auto range = range_of(b, s, op.from, op.to);
  if (auto* why = ref_failed(range)) return std::move(*why);
  const auto [from, to] = std::get<0>(range);
  const std::uint64_t id = edits::add_zoom_at(s, from, to);
  if (id == 0 || !find_zoom(s, id)) {
    return fmt::format("nothing plays between {} and {} to zoom into", format_time(from), format_time(to));
  }
  const std::optional<double> level = op.level ? std::optional(zoom_level_in_range(b, *op.level)) : std::nullopt;
  // Following the pointer is dropped for a zoom on a slide, so the mode it was created with stays
  // unless a target is given.
  const bool on_slide = find_zoom(s, id)->slide.has_value();
  const auto mode = zoom_mode_from(op.target, op.follow_pointer && !on_slide);
  // When nothing was asked beyond the range, the second edit is skipped.
  if (level || mode || op.instant) {
    edit_listed(
        s, "Add zoom", s.project.zooms.items(), id,
        [&](ZoomItem& z) {
          if (level) z.level = *level;
          if (mode) z.mode = *mode;
          z.instant = op.instant;
        },
        &ProjectChange::zooms);
  }
  report::add_created(b, "add_zoom", "zooms", id);
  return std::nullopt;
}

// The two kinds of zoom keep their time differently. One on a slide is changed in timeline time by
// an edit of its own, right away; one on the recording has start and end in recording time, which
// wait in `span` for the shared edit at the end.
OpResult update_zoom(EditBatch& b, EditorState& s, const Op::UpdateZoom& op) {
  const ZoomItem* zoom = find_zoom(s, op.id);
  if (!zoom) return fmt::format("there is no zoom {}", op.id);
  const bool on_slide = zoom->slide.has_value();
  std::optional<std::pair<double, double>> span;
  if (op.from || op.to) {
    if (on_slide) {
      const auto now = ZoomItem::slide_span(*zoom, s.live_slices());
      if (!now) return fmt::format("zoom {}'s slide is gone", op.id);
      double start = now->start;
      double end = now->end;
      if (op.from) {
        auto at = moment_to_ms(b.read, s, *op.from, false);
        if (auto* why = ref_failed(at)) return std::move(*why);
        start = std::get<double>(at);
      }
      if (op.to) {
        auto at = moment_to_ms(b.read, s, *op.to, true);
        if (auto* why = ref_failed(at)) return std::move(*why);
        end = std::get<double>(at);
      }
      // Lengths within half a millisecond count as equal, which makes the change a move and not a
      // resize. From 1000 to 3000, new times of 2000 and 4000 only move it; a new start of 1500
      // alone leaves the end at 3000 and shortens it, unlike a callout, which would keep its
      // length.
      const bool same_length = std::abs((end - start) - (now->end - now->start)) < 0.5;
      edits::set_zoom_span(s, op.id, start, end, !same_length);
      // The span edit may have replaced the list, so the old pointer must not be used past this
      // point.
      zoom = find_zoom(s, op.id);
      if (!zoom) return fmt::format("there is no zoom {}", op.id);
    } else {
      auto range = recording_range_ms(b.read, s, op.from, op.to, zoom->source_start_ms, zoom->source_end_ms);
      if (auto* why = ref_failed(range)) return std::move(*why);
      const auto [f, t] = std::get<0>(range);
      // A zoom on the recording lasts at least 100 ms in recording time: 5000 to 5040 becomes 5000
      // to 5100.
      span = std::pair{f, at_least_after(f, t, 100)};
    }
  }
  const std::optional<double> level = op.level ? std::optional(zoom_level_in_range(b, *op.level)) : std::nullopt;
  // follow_pointer given as false is treated like one left out, so it never changes the mode by
  // itself.
  const auto mode = zoom_mode_from(op.target, op.follow_pointer.value_or(false) && !on_slide);
  // The list is read here, after the span edit, so new times on a slide are kept. Inside the
  // change a field is written only when the operation gave it.
  edit_listed(
      s, "Zoom", s.project.zooms.items(), op.id,
      [&](ZoomItem& z) {
        if (span) {
          z.source_start_ms = span->first;
          z.source_end_ms = span->second;
        }
        if (level) z.level = *level;
        if (mode) z.mode = *mode;
        if (op.instant) z.instant = *op.instant;
        if (op.disabled) z.disabled = *op.disabled;
      },
      &ProjectChange::zooms);
  return std::nullopt;
}

OpResult remove_all_zooms(EditBatch&, EditorState& s, const Op::RemoveAllZooms&) {
  edits::remove_all_zooms(s);
  return std::nullopt;
}

OpResult restore_auto_zooms(EditBatch& b, EditorState& s, const Op::RestoreAutoZooms&) {
  const std::size_t n = edits::restore_auto_zooms(s);
  // The note is written for a count of 0 as well, so the caller always learns how many there are.
  report::add_note(b, fmt::format("{} automatic zoom{} now.", n, report::plural(n)));
  return std::nullopt;
}

OpResult tidy_up(EditBatch& b, EditorState& s, const Op::TidyUp&) {
  const TidyResult done = edits::tidy_up(s);
  report::add_note(b, fmt::format("Tidy up: {} camera flip{} and {} short zoom{} went.", done.layouts_removed,
                                  report::plural(done.layouts_removed), done.zooms_removed,
                                  report::plural(done.zooms_removed)));
  return std::nullopt;
}

OpResult add_mask(EditBatch& b, EditorState& s, const Op::AddMask& op) {
  MaskKind kind = MaskKind::Blur;
  if (op.kind) {
    // "spotlight" is taken as another word for highlight and caught before read_word, whose list
    // of choices does not have it.
    if (catalog::camel_case_word(*op.kind) == "spotlight") {
      kind = MaskKind::Highlight;
    } else {
      auto read = words::read_word<MaskKind>("mask kind", "blur, pixelate, redact, highlight", *op.kind);
      if (auto* why = ref_failed(read)) return std::move(*why);
      kind = std::get<MaskKind>(read);
    }
  }
  // Masks and lenses last at least 500 ms, so a shorter or reversed range is lengthened from its
  // start: 3000 to 3100 becomes 3000 to 3500.
  auto range = range_lasting(b, s, op.from, op.to, 500);
  if (auto* why = ref_failed(range)) return std::move(*why);
  const auto [from, to] = std::get<0>(range);
  const std::uint64_t id = edits::add_mask(s, from, to);
  if (id == 0) return fmt::format("no recording plays between {} and {} to mask", format_time(from), format_time(to));
  // add_mask takes only the range, so kind and rect are put on in a second edit. Without a rect
  // the mask keeps the place it was made with, and the note below says so.
  edit_listed(
      s, "Add mask", s.project.masks, id,
      [&](Mask& m) {
        m.kind = kind;
        if (op.rect) m.rect = MaskRect::make((*op.rect)[0], (*op.rect)[1], (*op.rect)[2], (*op.rect)[3]);
      },
      &ProjectChange::masks);
  if (!op.rect) {
    report::add_note(b, fmt::format("Mask {} covers the middle of the screen; give it a rect [x, y, w, h] (0..1 of the "
                                    "recorded screen) to place it.",
                                    id));
  }
  report::add_created(b, "add_mask", "masks", id);
  return std::nullopt;
}

OpResult add_lens(EditBatch& b, EditorState& s, const Op::AddLens& op) {
  auto range = range_lasting(b, s, op.from, op.to, 500);
  if (auto* why = ref_failed(range)) return std::move(*why);
  const auto [from, to] = std::get<0>(range);
  const std::uint64_t id = edits::add_loupe(s, from, to);
  if (id == 0) return fmt::format("no recording plays between {} and {}", format_time(from), format_time(to));
  if (op.magnification || op.radius) {
    // What is not finite falls to the lower limit here, not to the middle as for a point. A
    // magnification of 10 becomes 6, and a radius of 0.01 becomes 0.05.
    const auto fit = [](double v, double lo, double hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; };
    edit_listed(
        s, "Add loupe", s.project.magnifiers, id,
        [&](MagnifierItem& l) {
          if (op.magnification) l.magnification = fit(*op.magnification, 1.25, 6);
          if (op.radius) l.radius = fit(*op.radius, 0.05, 0.45);
        },
        &ProjectChange::magnifiers);
  }
  report::add_created(b, "add_lens", "lenses", id);
  return std::nullopt;
}

// A marker is stored in recording time, so the moment on the timeline is translated first and the
// test for a marker already there compares recording times.
OpResult add_marker(EditBatch& b, EditorState& s, const Op::AddMarker& op) {
  auto at = moment_to_ms(b.read, s, op.at, false);
  if (auto* why = ref_failed(at)) return std::move(*why);
  const double t = std::get<double>(at);
  const auto slices = s.live_slices();
  auto source = timeline::shows_recording_at(slices, t);
  // At a moment that shows no recording, such as on a slide, the nearest recorded time is used.
  // The refusal below is left for a video where that finds nothing either.
  if (!source) source = timeline::source_ms_near(slices, t);
  if (!source) return std::string("the video has no recording to mark");
  for (const Marker& m : s.project.markers)
    if (m.origin != MarkerOrigin::Removed && std::fabs(m.source_ms - *source) < edits::kSameMarkerSpotMs)
      return "a marker (\u201c" + m.label + "\u201d) already stands at that time";
  // Removed markers are left out of the number used for the default label: with three in the list
  // and one removed, the new one counts as the third.
  const auto shown = static_cast<std::size_t>(std::count_if(s.project.markers.begin(), s.project.markers.end(),
                                                            [](const Marker& m) { return m.origin != MarkerOrigin::Removed; }));
  Marker marker;
  // Markers draw their ids from the zooms' counter. It is moved on before the commit, which is
  // built from the same project.
  marker.id = s.project.next_zoom_id++;
  marker.source_ms = *source;
  marker.label = report::default_marker_label(op.label, shown + 1);
  marker.origin = MarkerOrigin::User;
  edits::commit(s, "Add marker", ProjectChange::markers(s.project, markers::upsert(s.project.markers, marker)));
  report::add_created(b, "add_marker", "markers", marker.id);
  return std::nullopt;
}

}  // namespace palvoro::agents::ops

namespace palvoro::agents {

namespace transitions {

namespace {
constexpr std::string_view kMoveChoices = "cut, dissolve, float, push, zoom (or null for the look's)";
}  // namespace

// There are three outcomes: a refusal, a move, or an empty optional. The last means that no move
// of its own was chosen and the look's applies, so it must not be taken for a failure.
Refd<std::optional<Move>> read_move_word(std::string_view word) {
  const std::string normal = catalog::camel_case_word(word);
  if (normal.empty() || normal == "none" || normal == "default") return std::optional<Move>{};
  auto move = json::from_value<Move>(json::Value(normal));
  if (!move) return words::not_one_of("transition", word, kMoveChoices);
  return std::optional<Move>(*move);
}

// Accepts null, a word or an object. "dissolve" gives that move with 600 ms, {"move": "push",
// "seconds": 0.8} gives push with 800 ms, and null gives no transition of its own.
Refd<std::optional<Transition>> read_transition(const json::Value& value) {
  using Out = std::optional<Transition>;
  if (value.is_null()) return Out{};
  if (value.is_string()) {
    auto move = read_move_word(value.get_ref<const std::string&>());
    if (auto* why = std::get_if<std::string>(&move)) return std::move(*why);
    const auto m = std::get<std::optional<Move>>(move);
    if (!m) return Out{};
    return Out(Transition::make(*m, 600));
  }
  if (value.is_object()) {
    const std::string names = fmt::format("a transition names its move: {{\"move\": \u2026}} with one of {}", kMoveChoices);
    const json::Value* word = nullptr;
    // The first of these keys that holds text wins; one holding anything else is passed over, so a
    // number under "move" still lets "kind" count.
    for (const char* key : {"move", "kind", "type"}) {
      auto it = value.find(key);
      if (it != value.end() && it->is_string()) {
        word = &*it;
        break;
      }
    }
    if (!word) return names;
    double ms = 600;
    // "ms" goes before "seconds" when both are numbers, and with neither the length stays 600 ms.
    // "ms" with a value that is not a number is passed over in the same way.
    if (auto it = value.find("ms"); it != value.end() && it->is_number()) {
      ms = it->get<double>();
    } else if (auto sec = value.find("seconds"); sec != value.end() && sec->is_number()) {
      ms = sec->get<double>() * 1000;
    }
    auto move = read_move_word(word->get_ref<const std::string&>());
    if (auto* why = std::get_if<std::string>(&move)) return std::move(*why);
    const auto m = std::get<std::optional<Move>>(move);
    if (!m) return Out{};
    return Out(Transition::make(*m, ms));
  }
  return fmt::format("transition must be one of {}", kMoveChoices);
}

}  // namespace transitions

// Sets the transition at the join before the named clip. The position is settled first, then the
// value is read, so both refusals come before anything changes.
OpResult ops::transition(EditBatch& b, EditorState& s, const Op::Transition& op) {
  auto index = clip_index_now(b.read.clip_ids, s, op.clip);
  if (auto* why = std::get_if<std::string>(&index)) return std::move(*why);
  const std::size_t i = std::get<std::size_t>(index);
  auto read = transitions::read_transition(op.transition);
  if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
  const auto t = std::get<std::optional<Transition>>(read);
  if (t) {
    const auto placed = timeline::placed_slices(s.project.slices);
    // The first clip has no join before it, and i > 0 also keeps i - 1 from wrapping. A join that
    // doesn't show earns a note while the transition is stored all the same.
    const bool shows = i > 0 && i < placed.size() && timeline::is_cut_between(placed[i - 1], placed[i]);
    if (!shows) {
      report::add_note(b, fmt::format("Clip {} continues the clip before it, so its transition only shows once something "
                                      "changes at that join (a cut, a slide, another take).",
                                      op.clip));
    }
  }
  // Without a transition no move is passed, and the 600 only fills the length argument.
  edits::set_join_transition(s, i, t ? t->ms : 600, t ? std::optional(t->move) : std::nullopt);
  return std::nullopt;
}

}  // namespace palvoro::agents
