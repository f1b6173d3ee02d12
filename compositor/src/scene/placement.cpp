// Where the recorded screen and the person's camera sit in the output frame
// at a time: the plain screen geometry, the smoothed zoom framing, the camera
// layer's springs, the motion of the timeline part, and the mappings from a
// point of the recording to output pixels.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "compositor/src/scene/framing.h"
#include "compositor/src/cards/motion.h"
#include "compositor/src/scene/frame_rects.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/scene/spring.h"
#include "project/src/motion/motion.h"

namespace palvoro {
namespace {

bool in_spans(std::span<const Span> list, double t) { return spans::contains(list, t); }

bool slide_shown(const Scene& s, double t) { return s.slide_slice_at(t * 1000).has_value(); }

std::vector<double> session_starts(const Scene& s) {
  std::vector<double> out;
  out.reserve(s.sessions.size());
  for (const SessionSpan& span : s.sessions) out.push_back(span.start);
  return out;
}

}  // namespace

// Checks each neighbouring pair from slice a up to b, so a cut anywhere on the way counts, not
// just one beside a or b. With a at or past b there is no pair and the answer is false.
bool scene::cut_in(const timeline::Layout& l, std::size_t a, std::size_t b) {
  const auto sl = l.slices();
  for (std::size_t i = a; i < b && i + 1 < sl.size(); ++i) {
    const PlacedSlice x{i, l.start_of(i), sl[i]}, y{i + 1, l.start_of(i + 1), sl[i + 1]};
    if (timeline::is_cut_between(x, y)) return true;
  }
  return false;
}

namespace {

// The screen's zoom framing reads the scene through this view of it.
class SceneFraming final : public camera::FramingScene {
 public:
  // `around`: only the zoom segments that can matter within the replay
  // window of a framing at that time are looked at.
  explicit SceneFraming(const Scene& s, std::optional<double> around = std::nullopt)
      : s_(s), starts_(session_starts(s)) {
    const MotionStyle& m = s.style.motion;
    auto cut_or_none = [](const std::optional<Transition>& tr) { return !tr || tr->move == Move::Cut; };
    // An absent transition and a plain Cut both count as no motion. Without any moving join,
    // join_start_at returns early and skips the layout lookup.
    joins_ = motion::joins_feel(m) != Feel::Off &&
             (m.opening != Entrance::None || m.ending != Entrance::None || m.between != Move::Cut ||
              !cut_or_none(m.slides) || !cut_or_none(m.cuts) || m.smooth_cuts || m.camera_pop ||
              s.slices_have_transitions());
    if (around && std::isfinite(*around)) {
      // The replay goes back at most the spring's settle time (capped at
      // 5 s) and two seconds more; early starts look 0.35 s ahead.
      const double from = *around - 8, to = *around + 1;
      // For a framing at 20 s the window is 12 to 21 s. With the margins, a segment that ended at
      // 11.95 s or one that starts at 21.4 s is still included.
      for (const ZoomSegment& z : s.zoom_track) {
        if (z.end + 0.1 >= from && z.start - 0.5 <= to) window_.push_back(z);
      }
      // A time that is not finite leaves this false, and the whole zoom track is used.
      windowed_ = true;
    }
  }

  const Style& style() const override { return s_.style; }
  std::span<const ZoomSegment> zoom_segments() const override {
    return windowed_ ? std::span<const ZoomSegment>(window_) : std::span<const ZoomSegment>(s_.zoom_track);
  }
  bool has_camera() const override { return s_.camera.has_value(); }
  Vec2 camera_picture_size() const override { return s_.camera ? s_.camera->picture_size : Vec2{}; }
  std::span<const Span> camera_off_spans() const override {
    return s_.camera ? std::span<const Span>(s_.camera->no_camera_spans) : std::span<const Span>();
  }
  std::span<const Span> camera_slide_spans() const override { return s_.presenter_spans; }
  std::span<const Span> no_fullscreen_spans() const override {
    // The camera's hide spans serve as the stretches without full screen, in line with
    // camera_layout_target, which hides a full-screen camera inside them.
    return s_.camera ? std::span<const Span>(s_.camera->hide_spans) : std::span<const Span>();
  }
  CameraLayout camera_layout_at(double t) const override { return s_.camera_layout_at(t); }
  bool slide_shown_at(double t) const override { return slide_shown(s_, t); }
  Vec2 content_size_at(double t) const override { return s_.content_size_at(t); }
  camera::ScreenLayout screen_layout(double t) const override { return s_.screen_fit_at(t); }
  camera::ScreenLayout screen_layout_with_camera(double t, const zoom::Rect& cam) const override {
    // An empty camera rectangle means no camera to make room for, so the ordinary fit applies.
    if (cam.size.x <= 0 || cam.size.y <= 0) return s_.screen_fit_at(t);
    const Vec2 content = s_.content_size_at(t);
    const LayoutFrame lf = camera::layout_frame(s_.style, s_.camera_layout_at(t), false, content.x, content.y,
                                                camera_picture_size().x, camera_picture_size().y);
    return screen_fit::device(s_.style, s_.view_at(t), lf.screen_center, lf.screen_size, s_.orientation_at(t));
  }
  zoom::Rect camera_layer_rect(CameraLayout layout, bool zoomed, Vec2 content, Vec2 picture) const override {
    const LayoutFrame lf = camera::layout_frame(s_.style, layout, zoomed, content.x, content.y, picture.x, picture.y);
    // An invisible camera keeps its centre but has zero size, the form screen_layout_with_camera
    // takes as no camera.
    if (lf.visible <= 0) return {lf.camera_center, {0, 0}};
    return {lf.camera_center, lf.camera_size};
  }
  // The join transition in progress at t, found through the layout.
  std::optional<double> join_start_at(double t) const override {
    if (!joins_) return std::nullopt;
    const double t_ms = t * 1000;
    // Written as a negation so that NaN is turned away along with negative times.
    if (!(t_ms >= 0)) return std::nullopt;
    const timeline::Layout& l = s_.layout();
    const auto i = l.slice_index_at(t_ms);
    if (!i) return std::nullopt;
    const auto tr = motion::join_transition(s_.style.motion, starts_, s_.slices(), *i);
    if (!tr) return std::nullopt;
    const double start = l.start_of(*i), half = (l.end_of(*i) - start) / 2;
    // A transition may fill at most half of the part it leads into: 600 ms into an 800 ms part is
    // cut to 400 ms.
    const double ms = std::isnan(half) || tr->ms < half ? tr->ms : half;
    if (start + ms > t_ms) return start / 1000;
    return std::nullopt;
  }
  bool cut_between(double a, double b) const override {
    // Both times are resolved to slices first; two times within one slice have no cut between
    // them, and a start before 0 is lifted to 0.
    if (!(a < b)) return false;
    const timeline::Layout& l = s_.layout();
    const auto ia = l.slice_index_at(std::max(a, 0.0) * 1000);
    const auto ib = l.slice_index_at(b * 1000);
    if (!ia || !ib || *ia == *ib) return false;
    return scene::cut_in(l, *ia, *ib);
  }

 private:
  const Scene& s_;
  std::vector<double> starts_;
  bool joins_ = false;
  bool windowed_ = false;
  std::vector<ZoomSegment> window_;
};


// The feel's pop length at a join, ms.
double pop_length_ms(Feel feel) {
  switch (feel) {
    case Feel::Lively: return 405;
    case Feel::Crisp: return 270;
    default: return 450;
  }
}

// Tells placement_at whether part motion needs working out. A slides or cuts transition counts
// here even when its move is Cut, and transitions set on single slices are not looked at, so
// placement_at asks for those as well.
bool joins_active(const Style& st) {
  const MotionStyle& m = st.motion;
  if (motion::joins_feel(m) == Feel::Off) return false;
  return m.opening != Entrance::None || m.ending != Entrance::None || m.between != Move::Cut || m.slides ||
         m.smooth_cuts || m.cuts || m.camera_pop;
}

// The camera layer's layout frame as the eleven spring values.
std::array<double, 11> layout_values(const LayoutFrame& lf) {
  // The order is a contract: camera_layout_target zeroes entry 9 and camera_motion reads the
  // entries back by index. The screen is stored by its corner and size, and camera_motion rebuilds
  // the centre from them.
  return {lf.screen_center.x - lf.screen_size.x / 2,
          lf.screen_center.y - lf.screen_size.y / 2,
          lf.screen_size.x,
          lf.screen_size.y,
          lf.camera_center.x,
          lf.camera_center.y,
          lf.camera_size.x,
          lf.camera_size.y,
          lf.camera_radius,
          lf.visible,
          lf.cutout};
}

// Two views of the same face. framing is where the camera crop should look and falls back to the
// default point; centre and box keep the last known face, while presence says whether it is still
// current.
struct FaceTargets {
  Vec2 framing{0.5, 0.33};
  Vec2 centre{0.5, 0.33};
  Vec2 box;
  double presence = 0;
};

FaceTargets face_targets(const Scene& s, double tau) {
  FaceTargets out;
  if (!s.camera) return out;
  const auto& faces = s.camera->faces;
  // Finds the first face later than tau and steps back one, so the faces must be sorted by time.
  // The small tolerance lets a face placed exactly at tau count.
  auto it = std::upper_bound(faces.begin(), faces.end(), tau + 1e-9,
                             [](double x, const PlacedFace& f) { return x < f.t; });
  if (it == faces.begin()) return out;
  const PlacedFace& f = *std::prev(it);
  // With a face at 4.0 s, presence is 1 at 4.9 s and 0 at 5.2 s. The box and centre stay put after
  // that, but framing returns to its default.
  const bool fresh = tau - f.t < 1.0;
  if (fresh && s.style.camera.face_tracking) out.framing = f.center;
  if (f.size.x > 0 && f.size.y > 0) {
    out.box = f.size;
    out.centre = f.center;
    out.presence = fresh ? 1 : 0;
  }
  return out;
}

}  // namespace

ScreenGeometry Scene::plain_geometry_at(double t) const {
  const ScreenFit fit = screen_fit_at(t);
  return {fit.screen_center, fit.screen_size, fit.area_center, fit.area_size};
}

ZoomAt Scene::zoom_at(double t) const {
  if (zoom_track.empty()) return {};
  // Passing t limits the framing to the zoom segments near it. The results are then checked, so a
  // level that is not finite becomes 1 and such a focus becomes the default.
  const SceneFraming framing(*this, t);
  const camera::CameraMotion m = camera::motion_at(framing, t);
  ZoomAt out{m.scale_value(), m.offset()};
  if (!std::isfinite(out.level)) out.level = 1;
  if (!std::isfinite(out.focus.x) || !std::isfinite(out.focus.y)) out.focus = {};
  return out;
}

// The resting values the camera layer heads for at t, without any smoothing. The layout is settled
// first, because it shapes the whole frame; the visibility entry is overridden last. camera_motion
// samples this at its steps and lets the springs follow.
std::array<double, 11> Scene::camera_layout_target(double t, bool pop) const {
  const double a = t;
  CameraLayout layout = camera_layout_at(a);
  const bool slide = slide_shown(*this, a);
  const bool presenter = in_spans(presenter_spans, a);
  auto slide_rule = [&] {
    // Affects the side-by-side layout alone: on a slide without a presenter the camera's place is
    // given up and the layout becomes Hidden.
    if (layout != CameraLayout::SideBySide) return;
    if (slide && !presenter) layout = CameraLayout::Hidden;
  };
  if (camera) {
    if (in_spans(camera->no_camera_spans, a)) {
      layout = CameraLayout::Hidden;
    } else if (layout == CameraLayout::Fullscreen && in_spans(camera->hide_spans, a)) {
      layout = CameraLayout::Hidden;
    } else {
      slide_rule();
    }
  } else {
    slide_rule();
  }
  bool zoomed = false;
  if (!zoom_track.empty()) {
    double zt = a;
    const SceneFraming framing(*this);
    if (auto j = framing.join_start_at(t)) {
      auto z_t = zoom::state_at(zoom_track, style.zoom.start_animation_early, t);
      auto z_j = zoom::state_at(zoom_track, style.zoom.start_animation_early, *j);
      if (!(z_t && z_t->scale > 1.01) && !(z_j && z_j->scale > 1.01)) zt = *j;
    }
    auto z = zoom::state_at(zoom_track, style.zoom.start_animation_early, zt);
    // Scales up to 1.01 count as unzoomed, so a barely open zoom does not switch the camera to its
    // zoomed layout.
    zoomed = z && z->scale > 1.01;
  }
  const Vec2 content = content_size_at(a);
  const Vec2 pic = camera ? camera->picture_size : Vec2{};
  std::array<double, 11> v =
      layout_values(camera::layout_frame(style, layout, zoomed, content.x, content.y, pic.x, pic.y));
  // Zeroes the visibility and leaves position and size as they are, so a camera that hides fades
  // where it stands. With pop set, a slide does not zero it.
  if (camera && in_spans(camera->hide_spans, a)) v[9] = 0;
  if (slide && !presenter && !pop) v[9] = 0;
  return v;
}

// Keeps no spring state between calls. It starts at rest about two seconds before t and replays
// the frames up to it, so the result depends on the scene and t, not on which times were asked
// before, and seeking agrees with playing through.
std::optional<CameraMotion> Scene::camera_motion(double t) const {
  if (!camera || !style.camera.enabled) return std::nullopt;
  if (!std::isfinite(t)) t = 0;
  const double fps = std::max<double>(style.fps, 1);
  // At 30 frames per second and t = 10, k is 240 and the replay starts at 8 s, on the frame grid.
  // The 1e-6 keeps a product just below a whole number from falling back a frame.
  const double kf = std::floor((t - 2) * fps + 1e-6);
  double k = std::isnan(kf) ? 0 : std::clamp(kf, double(std::numeric_limits<std::int64_t>::min()),
                                             double(std::numeric_limits<std::int64_t>::max()));
  const double t0 = k / fps;
  const bool pop = style.motion.camera_pop && motion::joins_feel(style.motion) != Feel::Off;

  const std::array<double, 11> start = camera_layout_target(std::max(t0, 0.0), pop);
  std::array<Spring, 11> lay;
  for (std::size_t i = 0; i < 11; ++i) lay[i] = Spring::at_rest(start[i]);
  // framing starts from the unclamped time and the other face values from 0 or later. At t = 1 the
  // replay starts at −1, so with the first face at 0 framing glides in from its default point,
  // whereas centre and box begin on the face.
  const FaceTargets f0 = face_targets(*this, t0);
  const FaceTargets f0c = face_targets(*this, std::max(t0, 0.0));
  Spring frx = Spring::at_rest(f0.framing.x), fry = Spring::at_rest(f0.framing.y);
  Spring fcx = Spring::at_rest(f0c.centre.x), fcy = Spring::at_rest(f0c.centre.y);
  Spring fbw = Spring::at_rest(f0c.box.x), fbh = Spring::at_rest(f0c.box.y);
  Spring pres = Spring::at_rest(f0c.presence);

  const SpringConfig& cam_spring = style.camera.spring;
  const SpringConfig face = springs::face();
  double prev = std::max(t0, 0.0);
  if (std::abs(t0 - t) > 1e-9) {
    // Bounded: two seconds of frames plus one.
    for (int guard = 0; guard < int(2 * fps) + 4; ++guard) {
      k += 1;
      // Steps follow the frame grid, but the last one lands on t itself, so a time between two
      // frames gets a shorter final step.
      double st = std::min(k / fps, t);
      if (std::abs(st - t) <= 1e-9) st = t;
      // Grid times before 0 all become 0, which makes dt 0 and skips the step; the springs start
      // moving once the grid passes 0.
      st = std::max(st, 0.0);
      const double dt = st - prev;
      prev = st;
      if (dt > 0) {
        const std::array<double, 11> target = camera_layout_target(st, pop);
        // The first nine values are pixel lengths and may settle within 0.25. The last two are
        // weights from 0 to 1, where that tolerance would show as a jump.
        for (std::size_t i = 0; i < 11; ++i) lay[i].step(cam_spring, target[i], dt, i < 9 ? 0.25 : 0.001);
        const FaceTargets ft = face_targets(*this, st);
        frx.step(face, ft.framing.x, dt, face.precision);
        fry.step(face, ft.framing.y, dt, face.precision);
        fcx.step(face, ft.centre.x, dt, face.precision);
        fcy.step(face, ft.centre.y, dt, face.precision);
        fbw.step(face, ft.box.x, dt, face.precision);
        fbh.step(face, ft.box.y, dt, face.precision);
        pres.step(face, ft.presence, dt, face.precision);
      }
      if (!(st < t - 1e-9)) break;
    }
  }

  // The pop is worked out directly from t and multiplied in after the springs, so they do not
  // delay or smooth it.
  const auto [pop_progress, pop_scale] = camera_pop_at(t);
  CameraMotion m;
  m.face_centre = {fcx.position, fcy.position};
  m.face_box = {fbw.position, fbh.position};
  const Vec2 origin{lay[0].position, lay[1].position};
  // Keeps the screen at least 1 pixel wide and high, even where a spring swings past its target.
  const Vec2 size{std::max(lay[2].position, 1.0), std::max(lay[3].position, 1.0)};
  // The device is fitted into the frame the springs have reached, not into the target, so it moves
  // along with the layout.
  const ScreenFit fit = screen_fit::device(style, view_at(t), {origin.x + size.x / 2, origin.y + size.y / 2}, size,
                                           orientation_at(t));
  m.geometry = {fit.screen_center, fit.screen_size, fit.area_center, fit.area_size};
  m.camera_centre = {lay[4].position, lay[5].position};
  m.camera_size = {std::max(lay[6].position * pop_scale, 1.0), std::max(lay[7].position * pop_scale, 1.0)};
  m.framing_centre = {frx.position, fry.position};
  m.corner_radius = std::max(lay[8].position, 0.0) * pop_scale;
  // A spring can overshoot, so the weights are brought back into 0..1 after the pop is applied.
  m.weight = std::clamp(lay[9].position * pop_progress, 0.0, 1.0);
  m.second_weight = std::clamp(lay[10].position, 0.0, 1.0);
  m.face_presence = std::clamp(pres.position, 0.0, 1.0);
  return m;
}

ScreenPlacement Scene::screen_placement(double t) const { return memo::placement_at(*this, t); }

std::vector<TimelinePart> Scene::timeline_parts() const {
  const timeline::Layout& l = layout();
  const auto sl = slices();
  std::vector<PlacedPart> placed;
  placed.reserve(sl.size());
  for (std::size_t i = 0; i < sl.size(); ++i) placed.push_back({i, l.start_of(i)});
  const std::vector<double> starts = session_starts(*this);
  const bool on = motion::joins_feel(style.motion) != Feel::Off;
  const auto joins = motion::join_pairs(style.motion, starts, sl, placed);
  const std::vector<PartTiming> timings = motion::part_timings(sl, placed, joins, style.motion, on);
  std::vector<TimelinePart> out;
  out.reserve(timings.size());
  for (std::size_t k = 0; k < timings.size(); ++k) {
    const PartTiming& pt = timings[k];
    TimelinePart p;
    p.entrance_ms = pt.opening_ms;
    p.entrance = pt.opening;
    p.exit_ms = pt.ending_ms;
    p.exit = pt.ending;
    p.start_ms = pt.start_ms;
    p.end_ms = pt.end_ms;
    // camera_pop_at branches on these numbers: 1 is a slide part, 2 any other.
    p.kind = pt.slide ? 1 : 2;
    // The part's pop: the incoming side of the join transition into it.
    if (pt.in_move && *pt.in_move != Move::Cut && pt.in_ms > 0) {
      p.pop = TimelinePart::Pop{pt.in_ms, static_cast<std::uint8_t>(*pt.in_move)};
    }
    // The neighbours are counted in slices, whereas has_next_part is counted in parts.
    // camera_pop_at needs both to tell whether the camera carries on past the end.
    if (pt.index > 0) p.previous_slice = pt.index - 1;
    if (pt.index + 1 < sl.size()) p.next_slice = pt.index + 1;
    p.has_next_part = k + 1 < timings.size();
    out.push_back(p);
  }
  return out;
}

std::optional<PartMotion> Scene::part_motion_at(double t) const {
  const auto parts = memo::parts(*this);
  if (parts->empty()) return std::nullopt;
  const double tm = 1000 * t;
  const TimelinePart* hit = nullptr;
  for (const TimelinePart& p : *parts) {
    if (p.start_ms <= tm && tm < p.end_ms) {
      hit = &p;
      break;
    }
  }
  // Times at or past the last part's end still belong to that part, so the closing frame keeps its
  // motion. A time before the first part finds nothing.
  if (!hit && tm >= parts->back().start_ms) hit = &parts->back();
  if (!hit) return std::nullopt;
  const Feel feel = motion::joins_feel(style.motion);
  // With the feel off, a part that was found gives a still motion, which differs from the empty
  // answer for no part at all.
  if (feel == Feel::Off) return PartMotion{};
  return part::motion(*hit, feel, tm);
}

PartMotion Scene::part_transform_at(double t) const {
  PartMotion m = part_motion_at(t).value_or(PartMotion{});
  m.progress = 1;
  return m;
}

// Returns the factors for the camera's weight and size. Each branch finds a progress r from 0
// (gone) to 1 (fully there); where a pop in and a pop out overlap in a short part, the smaller r
// wins, so the camera turns back before it is fully in.
std::pair<double, double> Scene::camera_pop_at(double t) const {
  const Feel feel = motion::joins_feel(style.motion);
  if (feel == Feel::Off || !style.motion.camera_pop) return {1, 1};
  const auto parts = memo::parts(*this);
  const double tm = 1000 * t;
  const TimelinePart* part = nullptr;
  for (const TimelinePart& p : *parts) {
    if (p.start_ms <= tm && tm < p.end_ms) {
      part = &p;
      break;
    }
  }
  if (!part && !parts->empty() && tm >= parts->back().start_ms) part = &parts->back();
  if (!part) return {1, 1};
  const auto sl = slices();
  const double S = part->start_ms, E = part->end_ms, En = part->entrance_ms, X = part->exit_ms;
  const double P = part->pop ? part->pop->length_ms : 0;
  const double H = pop_length_ms(feel);
  auto is_slide = [&](std::optional<std::size_t> i) { return i && *i < sl.size() && sl[*i].slide.has_value(); };
  // Looks 1 ms before the part. If the previous slice was a slide or a presenter span reached that
  // far, the camera is treated as carried over and does not pop in again.
  const bool came_in =
      part->previous_slice && (is_slide(part->previous_slice) || in_spans(presenter_spans, (S - 1) / 1000));
  bool goes_out = (!part->next_slice ||
                   (!is_slide(part->next_slice) && !in_spans(presenter_spans, (E + 1) / 1000))) &&
                  !part->has_next_part;
  auto result = [&](double r) -> std::pair<double, double> {
    if (r >= 1) return {1, 1};
    // The weight rises faster than the size: at r = 0.5 it is 0.8, and it is full from r = 0.625
    // while the camera still grows from 0.6 towards 1.
    return {std::min(1.6 * r, 1.0), std::max(0.6 + 0.4 * ease_progress(r, feel), 0.0)};
  };
  const bool in_presenter = in_spans(presenter_spans, t);
  if (part->kind == 0 || (part->kind == 1 && in_presenter)) {
    const auto span = presenter_span_at(t);
    if (span) {
      const Span& ab = presenter_spans[*span];
      double u = 1000 * ab.start;
      bool pop_in = false;
      // A span that begins with the part waits for the part's own entrance: with a 500 ms entrance
      // and a 400 ms transition, the pop starts 300 ms in. A span that begins later pops in at its
      // own start.
      if (!(u > S + 1) && !came_in) {
        u = S + 0.6 * std::max(En, P);
        pop_in = true;
      }
      if (u > S + 1) pop_in = true;
      double o = 1000 * ab.end;
      bool pop_out = false;
      // A span ending more than 1 ms before the part pops out towards its own end. Otherwise the
      // camera leaves with the part, gone by 0.4 of the exit before the end: for an end at 10000
      // ms and a 500 ms exit, at 9800 ms.
      if (E - 1 > o) {
        pop_out = true;
      } else if (goes_out) {
        pop_out = true;
        o = E - 0.4 * X;
      }
      if (!pop_in && !pop_out) return {1, 1};
      double r = pop_in ? std::clamp((tm - u) / H, 0.0, 1.0) : 1.0;
      if (pop_out) r = std::min(r, std::clamp((o - tm) / H, 0.0, 1.0));
      return result(r);
    }
    if (part->pop && came_in) {
      // Here the pop runs backwards, from r = 1 at the part's start to 0. With H = 270 and a 600
      // ms transition it takes 270 ms; 135 ms in, r is 0.5 and the weight 0.8, and afterwards the
      // weight stays 0.
      const double h2 = std::min(H, P);
      const double r = 1 - std::clamp((tm - S) / std::max(h2, 1.0), 0.0, 1.0);
      if (r > 0) return {std::min(1.6 * r, 1.0), std::max(0.6 + 0.4 * ease_progress(r, feel), 0.0)};
      return {0, 1};
    }
    return {1, 1};
  }
  // A part that reaches the end of the scene pops out whatever its neighbours say.
  if (std::abs(E - 1000 * duration_s) <= 1e-6) goes_out = true;
  double r;
  // A part at time 0 pops in regardless of came_in. A later part that took the camera over starts
  // at full size and at most pops out.
  if (S > 1e-6 && came_in) {
    if (!goes_out) return {1, 1};
    r = 1;
  } else {
    // At time 0 with a 500 ms entrance, no transition and the crisp feel, r leaves 0 at 300 ms and
    // reaches 1 at 570 ms.
    r = std::clamp((tm - (S + 0.6 * std::max(En, P))) / H, 0.0, 1.0);
  }
  if (goes_out) r = std::min(r, std::clamp((E - 0.4 * X - tm) / H, 0.0, 1.0));
  return result(r);
}

ScreenContent Scene::screen_content_at(double t) const {
  const ScreenPlacement p = screen_placement(t);
  ScreenContent out{p.view_centre, p.view_size, {}};
  const double s = std::min<double>(style.width, style.height) / 1080.0;
  // The inset is measured for a short side of 1080 pixels and grows with the output and the zoom:
  // 20 on a 2160-pixel short side at zoom 1.5 is 20 × 1.5 × 2 = 60 pixels on every side.
  const double m = std::max<double>(style.inset.size, 0) * p.view_size.x / std::max(p.screen.size.x, 1e-9) * s;
  if (m > 0) {
    out.size = {std::max(out.size.x - 2 * m, 2.0), std::max(out.size.y - 2 * m, 2.0)};
    // The origin shifts the smaller content by at most the margin, so at −1 or 1 it touches the
    // edge of the view without passing it, as long as the 2-pixel minimum is not in play.
    out.centre.x += m * std::clamp<double>(style.inset.origin[0], -1, 1);
    out.centre.y += m * std::clamp<double>(style.inset.origin[1], -1, 1);
  }
  if (!orientation.turns.empty()) out.rotation = orientation_at(t);
  return out;
}

// Maps a point given as fractions of the picture to output pixels. The order matters: crop first,
// in the unrotated picture, then whole quarter turns, then the content box, then the animated
// angle. A point outside the crop is not clamped and lands outside the box.
Vec2 Scene::output_point_at(double t, double x, double y) const {
  const Rect01 c = crop_at(t).clamped();
  Vec2 p{(x - c.x) / std::max(c.width, 1e-9), (y - c.y) / std::max(c.height, 1e-9)};
  const ScreenContent content = screen_content_at(t);
  // One quarter sends the top left corner (0, 0) to (1, 0), the top right.
  switch (((content.rotation.quarters % 4) + 4) % 4) {
    case 1: p = {1 - p.y, p.x}; break;
    case 2: p = {1 - p.x, 1 - p.y}; break;
    case 3: p = {p.y, 1 - p.x}; break;
    default: break;
  }
  Vec2 o{content.centre.x - content.size.x / 2 + p.x * content.size.x,
         content.centre.y - content.size.y / 2 + p.y * content.size.y};
  const double a = content.rotation.angle;
  if (a != 0) {
    // Rotated in pixels about the content's centre; in fractions, unequal width and height would
    // skew the picture.
    const double dx = o.x - content.centre.x, dy = o.y - content.centre.y;
    o = {content.centre.x + dx * std::cos(a) - dy * std::sin(a), content.centre.y + dx * std::sin(a) + dy * std::cos(a)};
  }
  return o;
}

Vec2 Scene::output_point_of_pixel(double t, Vec2 p) const {
  const View v = view_at(t);
  return output_point_at(t, p.x / std::max(v.picture_size.x, 1.0), p.y / std::max(v.picture_size.y, 1.0));
}

// Recovers zoom and focus from the finished placement, so part motion is included. On a
// 1000-pixel-wide screen, a 2000-pixel view centred 250 pixels to the right gives zoom 2 and x =
// 0.5 − 0.25 / 2 = 0.375, the share of the view found at the screen's centre.
ViewFocus Scene::view_focus_at(double t) const {
  const ScreenPlacement p = screen_placement(t);
  ViewFocus f;
  f.zoom = p.view_size.x / std::max(p.screen.size.x, 1e-9);
  const double z = f.zoom != 0 ? f.zoom : 1;
  f.x = 0.5 - (p.view_centre.x - p.screen.centre.x) / std::max(p.screen.size.x, 1.0) / z;
  f.y = 0.5 - (p.view_centre.y - p.screen.centre.y) / std::max(p.screen.size.y, 1.0) / z;
  return f;
}

std::optional<CameraRect> Scene::camera_rect_at(double t) const {
  const auto m = memo::motion_at(*this, t);
  // A camera that is less than half visible is reported as absent; from 0.5 up, its rectangle is
  // returned by its top left corner.
  if (!m || m->weight < 0.5) return std::nullopt;
  return CameraRect{float(m->camera_centre.x - m->camera_size.x / 2), float(m->camera_centre.y - m->camera_size.y / 2),
                    float(m->camera_size.x), float(m->camera_size.y)};
}

namespace memo {

std::optional<CameraMotion> motion_at(const Scene& scene, double t) {
  return motion_at(t, [&] { return scene.camera_motion(t); });
}

ScreenPlacement placement_at(const Scene& scene, double t) {
  return placement_at(t, [&] {
    ScreenPlacement p;
    const auto cam = motion_at(scene, t);
    // With a camera the screen follows the layout springs; with none, or with it switched off, the
    // plain fit is used.
    p.screen = cam ? cam->geometry : scene.plain_geometry_at(t);
    p.view_centre = p.screen.centre;
    p.view_size = p.screen.size;

    bool zoom = true;
    if (auto slide = scene.slide_slice_at(t * 1000)) {
      const double a = slide->start / 1000, b = slide->end / 1000;
      // On a slide, zooming applies if some slide zoom overlaps the slide's slice. The comparisons
      // are strict, so for a slide from 5 to 8 s a segment ending at exactly 5 does not count.
      zoom = std::any_of(scene.zoom_track.begin(), scene.zoom_track.end(),
                         [&](const ZoomSegment& z) { return z.on_slide && z.end > a && z.start < b; });
    }
    if (zoom) {
      const ZoomAt z = scene.zoom_at(t);
      const double level = std::max(z.level, 0.001);
      // The focus is an offset in screen sizes, so 0 leaves the view centred. The floor on the
      // level keeps the view's size from reaching zero.
      p.view_centre = {p.screen.centre.x + z.focus.x * p.screen.size.x,
                       p.screen.centre.y + z.focus.y * p.screen.size.y};
      p.view_size = {level * p.screen.size.x, level * p.screen.size.y};
    }

    PartMotion m;
    if (joins_active(scene.style) || scene.slices_have_transitions()) m = scene.part_transform_at(t);
    // Opacity is applied on its own below.
    if (!placement::is_identity({m.offset.x, m.offset.y, m.scale, 1.0})) {
      const Vec2 c = p.screen.centre;
      // Part motion comes after the zoom and scales about the screen's centre, while its offset is
      // a fraction of the output. A view centre 100 pixels to the right, scaled by 1.2 and moved
      // by 0.1 of a 1920-pixel output, ends 120 + 192 = 312 pixels to the right. The screen
      // geometry itself does not move.
      p.view_centre = {(p.view_centre.x - c.x) * m.scale + c.x + scene.style.width * m.offset.x,
                       (p.view_centre.y - c.y) * m.scale + c.y + scene.style.height * m.offset.y};
      p.view_size = {p.view_size.x * m.scale, p.view_size.y * m.scale};
    }
    // An opacity that is not finite shows the part fully instead of losing it.
    p.opacity = std::isfinite(m.opacity) ? std::clamp(m.opacity, 0.0, 1.0) : 1.0;
    return p;
  });
}

std::shared_ptr<const std::vector<TimelinePart>> parts(const Scene& scene) {
  return parts([&] { return scene.timeline_parts(); });
}

}  // namespace memo
}  // namespace palvoro
