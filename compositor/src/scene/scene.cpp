/*
 * Builds a Scene from a recording, a style and a project, and answers what shows at a given output
 * time. build_base maps facts from source time to output time through the layout made from the
 * slices, and from_project then adds the project's own items. The layout works in milliseconds
 * while scene fields and most query arguments are in seconds, hence the many factors of 1000.
 * Queries go the other way, from output time through eased_source_time to a source moment and its
 * session's view. The slices must be set before anything is mapped, and the sessions, sizes and
 * pointer before the zoom track is made.
 */
#include "compositor/src/scene/scene.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/scene/camera_faces.h"
#include "compositor/src/scene/levels.h"

namespace palvoro {

bool HeldItems::holds_callout(std::uint64_t id) const {
  return std::find(callouts.begin(), callouts.end(), id) != callouts.end();
}
bool HeldItems::holds_slide(std::uint64_t id) const {
  return std::find(slides.begin(), slides.end(), id) != slides.end();
}

// Keeps the slices and what is derived from them in one object, so they cannot drift apart. layout
// is built from the member and not from the argument, and members initialise in declaration order,
// so slices must stay declared before layout and any_transition.
struct Scene::Timeline {
  explicit Timeline(std::span<const Slice> s)
      : slices(s.begin(), s.end()),
        layout(slices),
        any_transition(std::any_of(slices.begin(), slices.end(),
                                   [](const Slice& x) { return x.transition.has_value(); })) {}
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;
  std::vector<Slice> slices;
  timeline::Layout layout;
  bool any_transition = false;
};

// A new scene gets an empty timeline, so the accessors below can follow the pointer without a null
// check.
Scene::Scene() : timeline_(std::make_shared<Timeline>(std::span<const Slice>{})) {}

std::span<const Slice> Scene::slices() const { return timeline_->slices; }
const timeline::Layout& Scene::layout() const { return timeline_->layout; }
bool Scene::slices_have_transitions() const { return timeline_->any_transition; }

// Takes output milliseconds. The result is empty both where no slide plays and where the one found
// is a hold; hold_slice_at is the counterpart that answers for holds only.
std::optional<SlideAt> Scene::slide_slice_at(double ms) const {
  auto r = layout().slide_ref_at(ms);
  if (r && r->ref.hold) return std::nullopt;
  return r;
}

std::optional<SlideAt> Scene::hold_slice_at(double ms) const {
  auto r = layout().slide_ref_at(ms);
  if (r && !r->ref.hold) return std::nullopt;
  return r;
}
// The timeline is replaced and not altered. Spans and references taken earlier from slices() and
// layout() may belong to the old one, so fetch them again after this call.
void Scene::set_slices(std::span<const Slice> slices) { timeline_ = std::make_shared<Timeline>(slices); }

namespace {

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Nothing comes back for a moment that was cut out, and callers drop the event in that case.
std::optional<double> to_output_s(const timeline::Layout& layout, double source_s) {
  if (!std::isfinite(source_s)) return std::nullopt;
  auto o = layout.try_source_to_output_ms(source_s * 1000);
  if (!o || !std::isfinite(*o)) return std::nullopt;
  return *o / 1000;
}

// The shake filter: a lone sample that jumps away and straight back is
// dropped. The sample before it and the two after it lie together, farther
// than the threshold from it. A sample the pointer only left from (the place
// a take began, before a jump to the first click) is kept: nothing came back
// to where it was before it.
std::vector<TimedPoint> without_shake(const std::vector<TimedPoint>& in, double threshold) {
  // A threshold of zero, below zero or NaN turns the filter off. Distance is the sum of the x and
  // y differences. With threshold 10 and x values 100, 200, 101, 102 on one row, 200 is dropped.
  if (!(threshold > 0) || in.size() < 3) return in;
  auto far = [&](const TimedPoint& a, const TimedPoint& b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) > threshold;
  };
  std::vector<TimedPoint> out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // The first sample and the last two lack the neighbours this needs and are kept. Neighbours
    // are read from the input and not from the result, so dropping one sample does not change the
    // verdict on the next.
    if (i > 0 && i + 2 < in.size() && far(in[i], in[i + 1]) && far(in[i], in[i + 2]) && !far(in[i + 1], in[i + 2]) &&
        far(in[i - 1], in[i]) && !far(in[i - 1], in[i + 1])) {
      continue;
    }
    out.push_back(in[i]);
  }
  return out;
}

// Slices of 0 to 5000 and 5000 to 8000 ms continue, while a second slice from 5200 is a cut. The
// tolerance absorbs rounding only. A slide on either side breaks the run.
bool continues(const Slice& prev, const Slice& next) {
  return !prev.is_slide() && !next.is_slide() && std::abs(next.source_start_ms - prev.source_end_ms) <= 1e-6;
}

// Output starts where the recording does not continue smoothly.
std::vector<double> cut_points_s(const timeline::Layout& layout) {
  // The first slice has none before it, so its start is in the list whenever there are slices.
  std::vector<double> out;
  auto slices = layout.slices();
  for (std::size_t i = 0; i < slices.size(); ++i) {
    if (i > 0 && continues(slices[i - 1], slices[i])) continue;
    out.push_back(layout.start_of(i) / 1000);
  }
  return out;
}

// Dwell groups: runs of samples whose bounding box stays within `limit`,
// each reduced to its first time and its time-weighted mean position.
std::vector<TimedPoint> dwell_groups(std::span<const TimedPoint> w, Vec2 limit, double end) {
  std::vector<TimedPoint> out;
  std::size_t i = 0;
  while (i < w.size()) {
    double minx = w[i].x, maxx = w[i].x, miny = w[i].y, maxy = w[i].y;
    std::size_t j = i + 1;
    while (j < w.size()) {
      const double nminx = std::min(minx, w[j].x), nmaxx = std::max(maxx, w[j].x);
      const double nminy = std::min(miny, w[j].y), nmaxy = std::max(maxy, w[j].y);
      // The box is tested with the new sample included, and the sample that would stretch it too
      // far opens the next group. A group therefore holds at least one sample, and the outer loop
      // moves on each time.
      if (nmaxx - nminx > limit.x || nmaxy - nminy > limit.y) break;
      minx = nminx, maxx = nmaxx, miny = nminy, maxy = nmaxy;
      ++j;
    }
    double sw = 0, sx = 0, sy = 0;
    for (std::size_t k = i; k < j; ++k) {
      // A sample weighs as long as the pointer rested there, up to the next sample or to the end
      // for the last one. The lower limit keeps the sum above zero when times coincide, and the
      // upper one stops a long pause from outweighing the rest. 0.2 held for 1 s and 0.4 for 3 s
      // give (0.2 + 1.2) / 4 = 0.35.
      const double next = k + 1 < w.size() ? w[k + 1].t : end;
      const double weight = std::clamp(finite_or(next - w[k].t, 0.001), 0.001, 3.0);
      sw += weight;
      sx += weight * w[k].x;
      sy += weight * w[k].y;
    }
    out.push_back({w[i].t, sx / sw, sy / sw});
    i = j;
  }
  return out;
}

// The follow path: the view centre moves only when the pointer leaves the
// free middle of the zoomed view.
std::vector<TimedPoint> follow_path(std::span<const TimedPoint> w, Vec2 visible, double padding) {
  std::vector<TimedPoint> out;
  if (w.empty()) return out;
  // f is half the visible share, the nearest the centre may come to an edge before the view would
  // leave the picture. r is how far the pointer may stray from the centre before the view moves.
  const Vec2 f{std::min(visible.x / 2, 0.5), std::min(visible.y / 2, 0.5)};
  // Padding of at most 0.45 per side leaves a tenth of the view as the free middle.
  const double m = std::clamp(finite_or(padding, 0.0), 0.0, 0.45);
  const Vec2 r{visible.x / 2 * (1 - 2 * m), visible.y / 2 * (1 - 2 * m)};
  auto clampv = [](double v, double lo) { return std::clamp(v, lo, std::max(lo, 1 - lo)); };
  Vec2 c{clampv(w[0].x, f.x), clampv(w[0].y, f.y)};
  out.push_back({w[0].t, c.x, c.y});
  for (std::size_t i = 1; i < w.size(); ++i) {
    // The centre moves just far enough to put the pointer back on the border of the free middle.
    // With visible 0.5 and padding 0.2, r is 0.25 * 0.6 = 0.15, so a pointer going to 0.7 moves a
    // centre of 0.5 to 0.55.
    Vec2 n = c;
    if (w[i].x - n.x > r.x) n.x = w[i].x - r.x;
    if (w[i].x - n.x < -r.x) n.x = w[i].x + r.x;
    if (w[i].y - n.y > r.y) n.y = w[i].y - r.y;
    if (w[i].y - n.y < -r.y) n.y = w[i].y + r.y;
    n = {clampv(n.x, f.x), clampv(n.y, f.y)};
    // Points are added only when the centre really moves, so a gap between two points means the
    // view stood still.
    if (std::abs(n.x - c.x) > 1e-9 || std::abs(n.y - c.y) > 1e-9) {
      c = n;
      out.push_back({w[i].t, c.x, c.y});
    }
  }
  return out;
}

}  // namespace

namespace scene {

// A track with an unknown kind is left out, so the result may be shorter than the input and
// positions need not match.
std::vector<TrackSetting> audio_track_settings(std::span<const AudioTrackSettings> tracks) {
  std::vector<TrackSetting> out;
  for (const AudioTrackSettings& t : tracks) {
    std::optional<AudioKind> kind;
    if (t.kind == "microphone") kind = AudioKind::Microphone;
    if (t.kind == "system") kind = AudioKind::System;
    if (t.kind == "externalDevice") kind = AudioKind::ExternalDevice;
    if (kind) out.push_back({*kind, t.volume, t.muted, t.preset});
  }
  return out;
}

// Takes source milliseconds and gives output seconds. One source range may come back as several
// spans when slices divide it, or as none when it was cut out.
std::vector<Span> output_ranges_s(const timeline::Layout& layout, double from_ms, double to_ms) {
  std::vector<Span> out;
  if (std::isnan(from_ms) || std::isnan(to_ms)) return out;
  for (const TimeRange& r : layout.output_ranges(from_ms, to_ms)) out.push_back({r.start / 1000, r.end / 1000});
  return out;
}

}  // namespace scene

namespace {

// The device frame that "auto" stands for: the recorded device's own, or
// the one its screen's shape suggests.
DeviceFrame auto_device_frame(const LoadedRecording& rec) {
  // An unset device kind equals none of the values below, so a recording without a device keeps no
  // frame. Only the kind Other is judged by the size of its picture.
  DeviceFrame f = DeviceFrame::None;
  if (rec.device_kind == DeviceKind::IPhone) f = DeviceFrame::Phone;
  if (rec.device_kind == DeviceKind::IPad) f = DeviceFrame::Tablet;
  if (rec.device_kind == DeviceKind::Other) {
    auto c = device::classify_screen(rec.video_width, rec.video_height);
    f = c == DeviceClass::Phone ? DeviceFrame::Phone : c == DeviceClass::Tablet ? DeviceFrame::Tablet
                                                                                 : DeviceFrame::None;
  }
  return f;
}

// Pointer facts onto the output timeline, visible ones only, with the
// style's stop or loop before the end.
void map_pointer(Scene& sc, const LoadedRecording& rec) {
  const timeline::Layout& lay = sc.layout();
  const PointerTrack& src = rec.pointer;
  PointerTrack& p = sc.pointer;
  auto map_points = [&](const std::vector<TimedPoint>& in, std::vector<TimedPoint>& out) {
    for (const TimedPoint& e : in) {
      if (auto o = to_output_s(lay, e.t)) out.push_back({*o, e.x, e.y});
    }
  };
  auto map_times = [&](const std::vector<double>& in, std::vector<double>& out) {
    for (double t : in) {
      if (auto o = to_output_s(lay, t)) out.push_back(*o);
    }
  };
  // Filtered in source time, before mapping, so that a sample's neighbours are the ones recorded
  // next to it and not ones a cut brought together.
  const std::vector<TimedPoint> steady = without_shake(src.samples, sc.style.cursor.remove_shake_threshold);
  map_points(steady, p.samples);
  // Each stretch of recording that does not continue the one before (the
  // video's start among them) begins with the pointer where the recording
  // has it at that moment. Without it the pointer would stand there where
  // the stretch's first later event puts it, or where the stretch before
  // left it.
  for (std::size_t i = 0; i < lay.size(); ++i) {
    const Slice& s = lay.slices()[i];
    if (!s.is_source() || (i > 0 && continues(lay.slices()[i - 1], s))) continue;
    const double at = s.source_start_ms / 1000;
    // upper_bound finds the first sample after the stretch's start, so the one before it holds the
    // pointer's place. For a stretch from source second 12 with samples at 10 and 13, the place
    // from 10 is used. If nothing was recorded by then, no opening sample is added.
    auto it = std::upper_bound(steady.begin(), steady.end(), at,
                               [](double x, const TimedPoint& e) { return x < e.t; });
    const double out = lay.start_of(i) / 1000;
    if (it == steady.begin() || !std::isfinite(out)) continue;
    p.samples.push_back({out, (it - 1)->x, (it - 1)->y});
    p.entries.push_back(out);
  }
  map_points(src.presses, p.presses);
  map_times(src.releases, p.releases);
  map_times(src.secondary_presses, p.secondary_presses);
  map_times(src.multi_presses, p.multi_presses);
  map_points(src.scrolls, p.scrolls);
  map_times(src.keystrokes, p.keystrokes);
  for (const ClickTarget& c : src.click_targets) {
    if (auto o = to_output_s(lay, c.t)) {
      ClickTarget m = c;
      m.t = *o;
      p.click_targets.push_back(std::move(m));
    }
  }
  p.jumps = cut_points_s(lay);
  for (const ShapeChange& s : src.shapes) {
    if (!std::isfinite(s.t)) continue;
    // A shape stays in force until the next change, so a change inside a removed part moves to the
    // next kept moment. Dropping it, as is done with clicks, would leave the old shape showing
    // after the cut.
    if (auto o = to_output_s(lay, s.t)) {
      p.shapes.push_back({*o, s.cursor_id});
    } else {
      const double next = lay.source_to_output_ms_or_next(s.t * 1000) / 1000;
      if (std::isfinite(next)) p.shapes.push_back({next, s.cursor_id});
    }
  }
  // A session whose pictures hold the pointer already gets none drawn over
  // it, wherever its stretches play.
  for (const SessionSpan& s : rec.sessions) {
    if (!s.pointer_in_pictures) continue;
    for (const Span& out : scene::output_ranges_s(lay, s.start * 1000, (s.start + s.length) * 1000)) {
      p.hidden_spans.push_back(out);
    }
  }
  for (std::size_t i = 0; i < lay.size(); ++i) {
    const Slice& s = lay.slices()[i];
    const Span span{lay.start_of(i) / 1000, lay.end_of(i) / 1000};
    if (s.hide_cursor) p.hidden_spans.push_back(span);
    if (s.disable_cursor_smoothing) p.raw_spans.push_back(span);
    if (s.cursor_style && static_cast<int>(*s.cursor_style) <= 14) {
      p.style_spans.push_back({span.start, span.end, cursor_theme(*s.cursor_style)});
    }
  }
  // The opening samples were appended behind the mapped ones, so the lists are sorted before the
  // stop and loop are applied.
  p.sort();
  const CursorSettings& cs = sc.style.cursor;
  // Counted back from the output's end, so duration_s must already be set: 1500 ms on a 20 s video
  // stops at 18.5. Negative or non-finite values count as 0.
  if (cs.stop_before_end_ms) p.stop_at(sc.duration_s - std::max(finite_or(*cs.stop_before_end_ms, 0.0), 0.0) / 1000);
  if (cs.loop_before_end_ms) {
    p.loop_back_at(sc.duration_s - std::max(finite_or(*cs.loop_before_end_ms, 0.0), 0.0) / 1000);
  }
}

// Cuts where the recorded view changes (between slices, and at session
// starts inside a slice) make the pointer jump instead of gliding.
void add_view_jumps(Scene& sc) {
  const timeline::Layout& lay = sc.layout();
  PointerTrack& p = sc.pointer;
  auto sl = lay.slices();
  for (std::size_t i = 1; i < sl.size(); ++i) {
    if (sl[i - 1].is_slide() || sl[i].is_slide()) continue;
    // Slices can join smoothly in source time and still show different views when a new session
    // begins at the join, which cut_points_s does not notice.
    if (sc.view_changes(sl[i - 1].source_start_ms, sl[i - 1].source_end_ms, sl[i].source_start_ms)) {
      p.jumps.push_back(lay.start_of(i) / 1000);
    }
  }
  for (std::size_t i = 0; i < sl.size(); ++i) {
    if (!sl[i].is_source()) continue;
    for (std::size_t k = 1; k < sc.sessions.size(); ++k) {
      const double ms = sc.sessions[k].start * 1000;
      // Only a session start strictly inside the slice matters here, since one at its edge falls
      // under the check between slices above.
      if (ms - sl[i].source_start_ms > 1e-6 && sl[i].source_end_ms - ms > 1e-6) {
        // The view is sampled 1 ms before the session start, but no earlier than the slice itself.
        const double before = std::max(ms - 1, sl[i].source_start_ms) / 1000;
        if (sc.view_at_source(before) != sc.view_at_source(ms / 1000)) {
          // time_scale is output time per source time. For a slice at output 2000 ms and source
          // 1000 ms with scale 0.5, a session starting at 5000 ms gives (2000 + 4000 * 0.5) / 1000
          // = 4 s.
          p.jumps.push_back((lay.start_of(i) + (ms - sl[i].source_start_ms) * sl[i].time_scale) / 1000);
        }
      }
    }
  }
  // The cuts put in by map_pointer may name the same moments. std::unique removes only adjacent
  // equals, so the sort must come first.
  std::sort(p.jumps.begin(), p.jumps.end(), timeline::total_less);
  p.jumps.erase(std::unique(p.jumps.begin(), p.jumps.end()), p.jumps.end());
}

// The recorded camera: its sources by session, where there is none, its
// faces, and where it steps aside while the speaker is silent.
CameraTrack recorded_camera(const Scene& sc, const LoadedRecording& rec) {
  const timeline::Layout& lay = sc.layout();
  CameraTrack cam;
  for (std::size_t i = 0; i < rec.cameras.size() && i < sc.sessions.size(); ++i) {
    if (rec.cameras[i]) {
      cam.sources.push_back(*rec.cameras[i]);
      // The first camera with a width above zero gives the size for the whole track, even if later
      // sessions used another one.
      if (cam.picture_size.x == 0) cam.picture_size = {rec.cameras[i]->width, rec.cameras[i]->height};
    } else {
      const SessionSpan& s = sc.sessions[i];
      // Sessions without a camera are noted in output time, so that these stretches can be told
      // apart from ones with a camera.
      auto r = scene::output_ranges_s(lay, s.start * 1000, (s.start + s.length) * 1000);
      cam.no_camera_spans.insert(cam.no_camera_spans.end(), r.begin(), r.end());
    }
  }
  if (!cam.sources.empty()) {
    cam.faces = camera_analysis::faces(cam.sources, lay, {});
    // The camera steps aside while the speaker is silent.
    if (const auto& min_ms = sc.style.camera.hide_during_silence_ms) {
      // levels() gives null without a readable microphone track, and the camera then stays on
      // screen.
      if (const auto levels = rec.levels()) {
        // Silence is measured in source time, so the minimum length applies before any change of
        // speed. A quiet stretch divided by cuts gives several spans.
        for (const Span& quiet : audio::silence_spans(*levels, levels::kStep, sc.style.audio.silence, *min_ms)) {
          auto r = scene::output_ranges_s(lay, quiet.start * 1000, quiet.end * 1000);
          cam.hide_spans.insert(cam.hide_spans.end(), r.begin(), r.end());
        }
        // The spans were found in source order, which differs from output order if slices play the
        // source out of sequence.
        std::stable_sort(cam.hide_spans.begin(), cam.hide_spans.end(),
                         [](const Span& a, const Span& b) { return timeline::total_less(a.start, b.start); });
      }
    }
  }
  return cam;
}

// The pointer's dwell points in frame coordinates: samples that moved at
// least 10 pixels of the visible picture from the last one kept.
std::vector<TimedPoint> pointer_dwell(const Scene& sc) {
  const PointerTrack& p = sc.pointer;
  const Rect01 crop = sc.style.output.crop.clamped();
  const double vis_w = std::max(sc.video_size.x * crop.width, 1e-9);
  // The width to height ratio of the visible picture. Dividing a height fraction by it gives a
  // width fraction, so both directions share one pixel threshold: at 1920 by 1080, 18 pixels down
  // is 0.01667 / 1.778 = 0.0094, which equals 18 / 1920.
  const double a = std::max(vis_w / (sc.video_size.y * crop.height), 1e-9);
  std::vector<TimedPoint> dwell;
  for (const TimedPoint& s : p.samples) {
    const Vec2 f = sc.frame_point_at(s.t, s.x, s.y);
    if (!dwell.empty()) {
      const double dx = f.x - dwell.back().x;
      const double dy = (f.y - dwell.back().y) / a;
      // Distance is taken from the last point kept, so a slow drift counts once it adds up to 10
      // pixels. The negated test also drops a point whose distance is NaN.
      if (!(std::sqrt(dx * dx + dy * dy) >= 10 / vis_w)) continue;
    }
    dwell.push_back({s.t, f.x, f.y});
  }
  return dwell;
}

// The zoom track: each zoom item as segments on the output timeline, with
// the clicks and dwell path that steer it.
void add_zoom_track(Scene& sc, const LoadedRecording& rec, std::span<const ZoomItem> zooms) {
  const timeline::Layout& lay = sc.layout();
  const ScreenFit base = sc.base_screen_fit();
  const std::vector<TimedPoint> dwell = pointer_dwell(sc);
  for (const ZoomItem& z : zooms) {
    // A level of 1 or less would not enlarge anything, and the negated comparison skips NaN as
    // well.
    if (z.disabled || !(z.level > 1.000000001)) continue;
    // A zoom on a slide has no source range. Its span comes from the slices in output time, and it
    // holds one fixed target, the middle unless set by hand.
    if (z.slide) {
      if (auto span = ZoomItem::slide_span(z, lay.slices())) {
        ZoomSegment seg;
        seg.fixed = true;
        seg.target = {0.5, 0.5};
        if (auto* m = std::get_if<ZoomManual>(&z.mode)) seg.target = {m->target[0], m->target[1]};
        seg.start = span->start / 1000;
        seg.end = span->end / 1000;
        seg.level = z.level;
        seg.instant = z.instant;
        seg.on_slide = true;
        sc.zoom_track.push_back(std::move(seg));
      }
      continue;
    }
    std::vector<TimedPoint> clicks;
    for (const NormalizedClick& c : rec.clicks) {
      // The end is excluded, so a click on the border of two adjoining zooms counts for the later
      // one only.
      if (!(z.source_start_ms <= 1000 * c.t && 1000 * c.t < z.source_end_ms)) continue;
      auto o = to_output_s(lay, c.t);
      if (!o) continue;
      // Clicks are stored as fractions of the whole input and become fractions of the visible
      // crop. With a crop from 0.2 and 0.5 wide, a click at 0.45 lands at 0.5.
      const Rect01 vc = sc.view_at_source(c.t).crop.clamped();
      clicks.push_back({*o, (c.x - vc.x) / vc.width, (c.y - vc.y) / vc.height});
    }
    ScreenFit fit = base;
    // With differing sessions the fit follows the view at the zoom's start and is kept for the
    // whole item. The tiny offset places the lookup just inside the range.
    if (!sc.session_geometry.empty()) {
      Vec2 ac, as;
      screen_fit::canvas_area(sc.style, ac, as);
      fit = screen_fit::device(sc.style, sc.view_at_source(z.source_start_ms / 1000 + 1e-9), ac, as, {});
    }
    // The share of the picture still in view at this zoom level, at most all of it. A screen as
    // wide as its area at level 2 leaves 0.5.
    const Vec2 visible{std::min(1.0, fit.area_size.x / (std::max(z.level, 1.0) * fit.screen_size.x)),
                       std::min(1.0, fit.area_size.y / (std::max(z.level, 1.0) * fit.screen_size.y))};
    // Each output stretch becomes a segment of its own, so a zoom divided by a cut zooms
    // separately on either side with only the clicks and path points that belong there.
    for (const Span& r : scene::output_ranges_s(lay, z.source_start_ms, z.source_end_ms)) {
      ZoomSegment seg;
      for (const TimedPoint& c : clicks) {
        if (r.start <= c.t && c.t < r.end) seg.clicks.push_back(c);
      }
      auto lo = std::lower_bound(dwell.begin(), dwell.end(), r.start,
                                 [](const TimedPoint& d, double x) { return d.t < x; });
      // One point further back tells where the pointer stood as the segment began; without it the
      // path would start at the first later movement.
      if (lo != dwell.begin()) --lo;
      auto hi = std::lower_bound(dwell.begin(), dwell.end(), r.end,
                                 [](const TimedPoint& d, double x) { return d.t < x; });
      std::span<const TimedPoint> window(lo, std::max(lo, hi));
      if (std::holds_alternative<ZoomAuto>(z.mode)) {
        // The group box is a share of the visible view, so stronger zooms get smaller groups. With
        // group_size 0.5 and a visible share of 0.4 the limit is 0.2 of the picture.
        const double g = std::clamp(finite_or(sc.style.zoom.group_size, 0.05), 0.05, 1.0);
        seg.path = dwell_groups(window, {g * visible.x, g * visible.y}, r.end);
      } else if (std::holds_alternative<ZoomFollowMouse>(z.mode)) {
        seg.path = follow_path(window, visible, sc.style.zoom.padding);
      }
      if (auto* m = std::get_if<ZoomManual>(&z.mode)) {
        seg.fixed = true;
        seg.target = {m->target[0], m->target[1]};
      }
      seg.level = z.level;
      seg.instant = z.instant;
      seg.start = r.start;
      seg.end = r.end;
      sc.zoom_track.push_back(std::move(seg));
    }
  }
  // Items are handled one at a time and slide zooms are mixed in, so the order by start is made
  // here. Equal starts keep the order of the items.
  std::stable_sort(sc.zoom_track.begin(), sc.zoom_track.end(),
                   [](const ZoomSegment& x, const ZoomSegment& y) { return timeline::total_less(x.start, y.start); });
}

}  // namespace

Scene Scene::build_base(const LoadedRecording& rec, const Style& style_in, std::span<const Slice> slices,
                        std::span<const ZoomItem> zooms) {
  Scene sc;
  sc.style = style_in;
  // Resolved in the scene's own copy of the style, so later code meets a concrete frame and the
  // caller's style keeps Auto.
  if (sc.style.device.frame == DeviceFrame::Auto) sc.style.device.frame = auto_device_frame(rec);
  // Nearly everything below reads the layout, and the pointer's stop and loop read the duration,
  // so these are set before map_pointer.
  sc.set_slices(slices);
  const timeline::Layout& lay = sc.layout();
  sc.duration_s = finite_or(lay.total_ms() / 1000, 0.0);

  map_pointer(sc, rec);

  sc.recording_folder = rec.folder;
  // view_at_source reads the sessions, their geometry and the video size, so these must be in
  // place before view jumps, camera and zooms are worked out.
  sc.sessions = rec.sessions;
  sc.session_geometry = rec.session_geometry;
  sc.video_size = {rec.video_width, rec.video_height};
  sc.input_size = {rec.input_width, rec.input_height};
  sc.cursor_folder = rec.cursor_folder;
  sc.cursor_images = rec.cursor_images;

  sc.orientation = orientation::track(rec.orientation, sc.sessions, lay);

  if (!sc.session_geometry.empty()) add_view_jumps(sc);
  // Without a single source the scene's camera stays unset, which other code tests to learn
  // whether there is one.
  if (CameraTrack cam = recorded_camera(sc, rec); !cam.sources.empty()) sc.camera = std::move(cam);
  // Runs after map_pointer because the dwell points are read from the pointer already mapped to
  // output time.
  add_zoom_track(sc, rec, zooms);
  return sc;
}

Scene Scene::from_project(const ConstructionInputs& inputs, const Style& style) {
  // Static empty objects stand in for absent inputs, so the references stay valid and the same
  // steps run without a recording or a project.
  static const LoadedRecording kEmpty;
  static const Project kNoProject;
  const LoadedRecording& rec = inputs.recording ? *inputs.recording : kEmpty;
  const Project& project = inputs.project ? *inputs.project : kNoProject;
  Scene sc = build_base(rec, style, project.slices, project.zooms);
  sc.track_settings = scene::audio_track_settings(project.audio_tracks);
  sc.project_folder = inputs.project_folder;
  if (inputs.presenter) sc.set_presenter(project.narration);
  sc.set_narration(project.narration);
  sc.add_audio_clips(project.voiceovers);
  sc.add_camera_takes(project.camera_takes);
  // This does nothing while the scene has no camera, so whatever supplies one has to come first.
  sc.set_camera_layouts(project.camera_layouts);
  sc.volume_lines = project.volume_lines;
  if (inputs.transcript) sc.set_transcript_captions(*inputs.transcript);
  // Key presses are taken from inputs.keys and not from the recording, so a caller that leaves
  // them empty gets none on screen.
  PlacedMasks placed = place_masks(project.masks, project.magnifiers, inputs.keys, sc.slices());
  sc.masks = std::move(placed.masks);
  sc.magnifiers = std::move(placed.magnifiers);
  sc.key_presses = std::move(placed.key_presses);
  // With the times at which slide points and cued elements come in as the
  // narration and the takes say them.
  sc.set_callouts(callout_layer(project, sc.style, inputs.project_folder));
  return sc;
}

void Scene::set_transcript_captions(const Transcript& transcript) {
  // Cues from an earlier transcript go and those from the narration stay, so calling this again
  // replaces captions and does not double them.
  std::erase_if(captions, [](const CaptionCue& c) { return !c.from_narration; });
  const std::vector<Slice> sl(slices().begin(), slices().end());
  auto cues = captions::cues_from_transcript(transcript.words, sl, style.captions.sound_labels, style.captions.max_words);
  // The new cues are put behind the narration's and are not merged by time here.
  captions.insert(captions.end(), cues.begin(), cues.end());
}

void Scene::set_camera_layouts(std::span<const LayoutItem> items) {
  if (!camera) return;
  const timeline::Layout& lay = layout();
  // Layout changes may snap to cuts and also to the starts of slices with a transition, even where
  // the recording itself runs on.
  std::vector<double> cuts = cut_points_s(lay);
  for (std::size_t i = 0; i < lay.size(); ++i) {
    if (lay.slices()[i].transition) cuts.push_back(lay.start_of(i) / 1000);
  }
  // Moves a time to the nearest cut within half a second: with cuts at 4.0 and 4.6, 4.2 becomes
  // 4.0. The found flag lets a cut exactly 0.5 away count, which the strict comparison alone would
  // refuse. Of two equally near cuts the first listed is kept.
  auto snap = [&](double v) {
    double best = v;
    double best_d = 0.5;
    bool found = false;
    for (double c : cuts) {
      const double d = std::abs(c - v);
      if (d <= 0.5 && (!found || d < best_d)) {
        best = c;
        best_d = d;
        found = true;
      }
    }
    return best;
  };
  camera->layout_spans.clear();
  for (const LayoutItem& item : items) {
    if (item.disabled) continue;
    for (const Span& r : scene::output_ranges_s(lay, item.source_start_ms, item.source_end_ms)) {
      const double s = snap(r.start);
      const double e = snap(r.end);
      // Both ends can snap to the same cut, as 4.1 and 4.3 do with a cut at 4.0, and a span left
      // with next to no length is dropped.
      if (e - s > 0.05) camera->layout_spans.push_back({s, e, item.layout});
    }
  }
}

PlacedMasks Scene::place_masks(std::span<const Mask> masks, std::span<const MagnifierItem> magnifiers,
                               std::span<const KeyPress> keys, std::span<const Slice> slices) {
  PlacedMasks out;
  // Works from the slices passed in and not from a scene's own timeline, so it can place items for
  // any set of slices.
  const timeline::Layout lay(slices);
  for (const Mask& m : masks) {
    if (m.disabled) continue;
    const auto rects = Mask::rects(m);
    for (const Span& r : scene::output_ranges_s(lay, m.source_start_ms, m.source_end_ms)) {
      // The bound is inclusive: the mask's first rectangle plus up to kCapacity more. Each becomes
      // a placed mask of its own, and rect_index tells them apart under the shared id.
      for (std::size_t k = 0; k < rects.size() && k <= MoreRects::kCapacity; ++k) {
        MaskRect rect = rects[k];
        for (double* v : {&rect.x, &rect.y, &rect.width, &rect.height}) {
          // Cleared before normalising so that no NaN or infinity enters that calculation.
          if (!std::isfinite(*v)) *v = 0;
        }
        PlacedMask pm;
        pm.id = m.id;
        pm.start = r.start;
        pm.end = r.end;
        pm.rect = MaskRect::normalized(rect);
        pm.blur = std::isfinite(m.blur) && m.blur > 0 ? m.blur : 0;
        pm.highlight_opacity = std::clamp(std::isfinite(m.highlight_opacity) ? m.highlight_opacity : 0.5, 0.0, 1.0);
        pm.rect_index = k;
        pm.kind = m.kind;
        out.masks.push_back(pm);
      }
    }
  }
  std::stable_sort(out.masks.begin(), out.masks.end(),
                   [](const PlacedMask& a, const PlacedMask& b) { return a.start < b.start; });
  for (const MagnifierItem& m : magnifiers) {
    if (m.disabled) continue;
    for (const Span& r : scene::output_ranges_s(lay, m.source_start_ms, m.source_end_ms)) {
      PlacedMagnifier pm;
      pm.start = r.start;
      pm.end = r.end;
      // Unusable values fall back to 2 times and then to the allowed range, so 40 becomes 16 and
      // 0.5 becomes 1.
      pm.magnification = std::clamp(std::isfinite(m.magnification) ? m.magnification : 2.0, 1.0, 16.0);
      pm.radius = std::clamp(std::isfinite(m.radius) ? m.radius : 0.15, 0.02, 0.5);
      out.magnifiers.push_back(pm);
    }
  }
  std::stable_sort(out.magnifiers.begin(), out.magnifiers.end(),
                   [](const PlacedMagnifier& a, const PlacedMagnifier& b) { return a.start < b.start; });
  for (const KeyPress& k : keys) {
    if (!std::isfinite(k.time_ms)) continue;
    // A key pressed in a removed part is dropped. The copied press keeps its source milliseconds,
    // while the placed time beside it is in output seconds.
    if (auto o = lay.try_source_to_output_ms(k.time_ms)) out.key_presses.push_back({k, *o / 1000});
  }
  std::stable_sort(out.key_presses.begin(), out.key_presses.end(),
                   [](const PlacedKeyPress& a, const PlacedKeyPress& b) { return a.t < b.t; });
  return out;
}

double Scene::eased_source_time(double t, bool ease) const {
  // Maps output seconds to source seconds. With ease set, a change of speed between two slices
  // that continue each other is spread over a short window around the join instead of happening at
  // once.
  const double T = std::isfinite(t) ? 1000 * t : 0;
  auto sl = slices();
  if (ease && sl.size() >= 2) {
    double E = 0;
    for (std::size_t i = 0; i + 1 < sl.size(); ++i) {
      const Slice& a = sl[i];
      const Slice& b = sl[i + 1];
      // E is now the output time of the join between slices i and i + 1. Later joins lie further
      // on, so the search can stop once T is more than 200 ms before this one.
      E += a.output_len_ms();
      if (T < E - 200) break;
      if (!a.is_source()) continue;
      // Easing needs two source slices that meet at the same source moment without a transition
      // and differ in speed. Elsewhere the blend would show material that was cut out or blur an
      // intended jump.
      if (T <= E + 200 && b.is_source() && !b.transition &&
          std::abs(b.source_start_ms - a.source_end_ms) < 1e-6 && std::abs(a.time_scale - b.time_scale) > 1e-9) {
        const double w1 = a.time_scale;
        const double w2 = b.time_scale;
        const double v = a.source_end_ms;
        // Half the window's width, at most half of either slice, so the windows at a slice's two
        // ends cannot overlap.
        const double m = std::min({200.0, a.output_len_ms() / 2, b.output_len_ms() / 2});
        if (m >= 1 && std::abs(T - E) <= m && w1 > 0 && w2 > 0) {
          const double I = T - (E - m);
          const double J = I / (2 * m);
          // Speed goes from 1/w1 to 1/w2 along 3J² - 2J³, whose integral is J³ - J⁴/2, so position
          // and speed meet the plain mapping at both ends. With v 5000, w1 1, w2 0.5 and m 200,
          // the window runs from 4800 through 5037.5 at the join to 5400, which is v + m / w2.
          const double ms = v - m / w1 + I / w1 + 2 * m * (1 / w2 - 1 / w1) * (J * J * J - J * J * J * J / 2);
          if (std::isfinite(ms)) return ms / 1000;
        }
      }
    }
  }
  // Outside a window the layout answers directly. Where it has no answer the last slice's source
  // end is used, and 0 when there are no slices.
  if (auto s = layout().source_ms_near(T)) return finite_or(*s / 1000, 0.0);
  if (!sl.empty()) return finite_or(sl.back().source_end_ms / 1000, 0.0);
  return 0;
}

double Scene::source_time_at(double t) const { return eased_source_time(t, true); }

double Scene::camera_time_at(double t) const {
  // Takes laid directly on the output use camera times from 1,000,000 up, which keeps them apart
  // from source seconds: output second 12 becomes 1000012.
  if (spans::contains(direct_spans, t)) return t + 1'000'000;
  const double T = std::isfinite(t) ? t * 1000 : 0;
  if (auto h = hold_slice_at(T)) {
    // The screen is frozen on the hold's moment; the camera keeps running.
    double s = eased_source_time(t, false);
    // The hold's own source moment is the base, and the time since it began is added below. A hold
    // on source second 8 that starts at output second 10 gives 9.5 at output 11.5.
    if (auto i = layout().slice_index_at(T); i && layout().slices()[*i].is_hold()) {
      s = finite_or(layout().slices()[*i].source_start_ms / 1000, s);
    }
    return s + std::max(finite_or(t, 0.0) - h->start / 1000, 0.0);
  }
  // The camera follows the plain mapping without easing, so near a change of speed it can differ
  // slightly from source_time_at.
  return eased_source_time(t, false);
}

View Scene::view_at_source(double s) const {
  const View def{style.output.crop, video_size};
  if (session_geometry.empty()) return def;
  std::optional<std::size_t> idx;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    // There is no break, so the last session that has started wins, and a session of length 0
    // gives way to the next one at the same start. The tolerance covers rounding right at a start.
    if (sessions[i].start <= s + 1e-9) idx = i;
  }
  if (!idx || *idx >= session_geometry.size()) return def;
  const SessionGeometry& g = session_geometry[*idx];
  // A session's own content rectangle replaces the style's crop. A session that differs in size
  // only is shown whole, since the style's crop is tied to the default picture size.
  if (g.has_content_rect) {
    return {Rect01{g.content_rect.x, g.content_rect.y, g.content_rect.width, g.content_rect.height},
            {g.width, g.height}};
  }
  if (std::abs(g.width - video_size.x) >= 0.5 || std::abs(g.height - video_size.y) >= 0.5) {
    return {Rect01{}, {g.width, g.height}};
  }
  return def;
}

// Goes from input units to a fraction of the input and then of the visible crop: x 500 of 1000
// with a crop from 0.25 and 0.5 wide gives 0.5. Results lie outside 0..1 when the pointer is
// outside the crop. The small minimum prevents division by an input size of 0.
Vec2 Scene::frame_point_at(double t, double x, double y) const {
  const Rect01 c = view_at(t).crop.clamped();
  const double u = x / std::max(input_size.x, 1e-9);
  const double v = y / std::max(input_size.y, 1e-9);
  return {(u - c.x) / c.width, (v - c.y) / c.height};
}

// Compares the view 1 ms before the end of the stretch from a to b with the view at c. Looking
// exactly at b could already find the next session. A stretch shorter than 1 ms is sampled at its
// start.
bool Scene::view_changes(double a_ms, double b_ms, double c_ms) const {
  if (session_geometry.empty()) return false;
  return view_at_source(std::max(b_ms - 1, a_ms) / 1000) != view_at_source(c_ms / 1000);
}

std::vector<double> Scene::session_lengths() const {
  std::vector<double> out;
  for (const SessionSpan& s : sessions) out.push_back(s.length);
  return out;
}

// The fit for the style's crop and the first session's size, without any device turn. Zooms use it
// when no session has geometry of its own.
ScreenFit Scene::base_screen_fit() const {
  Vec2 center, size;
  screen_fit::canvas_area(style, center, size);
  return screen_fit::device(style, View{style.output.crop, video_size}, center, size, {});
}

ScreenFit Scene::screen_fit_at(double t) const {
  Vec2 center, size;
  screen_fit::canvas_area(style, center, size);
  // While a slide picture shows, its size decides the fit, and neither the session's view nor the
  // device's orientation plays a part.
  if (const auto picture = slide_picture_size_at(t)) return screen_fit::flat(style, *picture, center, size);
  return screen_fit::device(style, view_at(t), center, size, orientation_at(t));
}

CameraLayout Scene::camera_layout_at(double t) const {
  // A slide shown while a presenter is on screen may ask for its own layout.
  if (callouts && presenter_span_at(t)) {
    if (auto at = slide_slice_at(t * 1000)) {
      if (const SlideItem* slide = callouts->slides.find(at->ref.id)) {
        const bool card = slide->template_ == SlideTemplate::Title || slide->template_ == SlideTemplate::EndCard;
        // A layout set on the slide comes before the template's fullscreen default. Other slides
        // fall through to the layout spans and finally to the style.
        if (slide->camera) return *slide->camera;
        if (card) return CameraLayout::Fullscreen;
      }
    }
  }
  if (camera) {
    // Searched from the back, so where spans overlap the one added last wins. The end is excluded,
    // so at a shared border the span that begins there applies.
    for (auto it = camera->layout_spans.rbegin(); it != camera->layout_spans.rend(); ++it) {
      if (it->start <= t && t < it->end) return it->layout;
    }
  }
  return style.camera.default_layout;
}

std::uint64_t Scene::bit_rate() const {
  // Starting with a double keeps the product below from overflowing as integers. 1920 by 1080 at
  // 60 gives about 4.98 million and is used as it is, while 1280 by 720 at 30 gives 1.1 million
  // and is raised to 2 million.
  const double fps = std::max<double>(style.fps, 1);
  const double rate = fps * style.width * style.height * 0.04;
  return static_cast<std::uint64_t>(std::clamp(rate, 2'000'000.0, 6'000'000.0));
}

}  // namespace palvoro
