/*
 * Reads a recording folder into one LoadedRecording. The sessions are laid end to end first, and
 * input events, key presses, orientation and cameras are then shifted onto source time using the
 * starts and lengths found there, so that step must run before the others. The picture and input
 * sizes must also be set before events are mapped and geometry is compared. meta.sessions,
 * rec.sessions and rec.cameras share one index. A failed read of events, geometry, orientation or
 * cursors fails the whole load, while unreadable click elements count as none.
 */
#include "compositor/src/scene/recording.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "compositor/src/audio/key_presses.h"
#include "compositor/src/scene/camera_faces.h"
#include "recording-format/src/capture_geometry.h"
#include "recording-format/src/click_elements.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/input_events.h"

namespace fs = std::filesystem;

namespace palvoro {

namespace {

// Positions further out than this are not a real desktop; keeping them
// bounded keeps every later computation finite.
constexpr double kMaxCoordinate = 1e9;

// A NaN passes through std::clamp unchanged, so callers test for finite values before calling
// this.
double bounded(double v) { return std::clamp(v, -kMaxCoordinate, kMaxCoordinate); }

// The number of video segment files of a session folder; a folder that does
// not exist holds none.
Result<std::size_t> count_segments(const fs::path& folder) {
  // The error_code overloads report trouble through ec instead of throwing, which lets a missing
  // folder count as zero segments while another listing error reaches the caller.
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return std::size_t{0};
    return fail(fmt::format("listing {}: {}", folder.string(), ec.message()));
  }
  std::size_t n = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(fmt::format("listing {}: {}", folder.string(), ec.message()));
    if (it->path().extension() == ".m4s") ++n;
  }
  return n;
}

// Text of whitespace alone gives an empty string, which add_input_events relies on to tell whether
// a label is worth keeping. For two spaces, "Save" and a newline, a is 2 and b is 5, so substr(2,
// 4) gives "Save".
std::string trimmed(std::string_view s) {
  const auto ws = " \t\r\n\v\f";
  const auto a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  const auto b = s.find_last_not_of(ws);
  return std::string(s.substr(a, b - a + 1));
}

}  // namespace

namespace {

// The sessions laid end to end on one source timeline; gives its length.
Result<double> lay_sessions(LoadedRecording& rec, const fs::path& folder, const Metadata& meta, double segment_secs) {
  // The running total is both the start of the next session and, at the end, the length of the
  // whole recording. Sessions of 4 s and 3 s start at 0 and 4, and the second one's range is 4000
  // to 7000 ms.
  double total = 0;
  for (const Session& s : meta.sessions) {
    auto path = session_path(folder, s);
    double length = 0;
    // A session with a recorded end knows its own duration. One that never ended is measured by
    // its segment files instead: 7 files of 1 s each make 7 s. With neither an end nor a usable
    // path its length stays 0.
    if (s.end_process_ms) {
      length = s.duration_ms() / 1000;
    } else if (path) {
      PV_TRY_ASSIGN(std::size_t segments, count_segments(*path));
      length = static_cast<double>(segments) * segment_secs;
    }
    // A NaN or negative length would spoil the start of each later session, so it counts as empty.
    if (!std::isfinite(length) || length < 0) length = 0;
    // A session of length 0 still gets its span, because other code looks up rec.sessions with the
    // index from meta.sessions.
    SessionSpan span;
    span.folder = path ? *path : fs::path();
    span.start = total;
    span.length = length;
    span.pointer_in_pictures = s.pointer_in_pictures;
    rec.sessions.push_back(span);
    rec.session_ranges.push_back({s.index, total * 1000, (total + length) * 1000, s.retake_of});
    total += length;
  }

  return total;
}

// Input events onto the source timeline as pointer lists, click targets,
// normalised clicks and key presses, each list sorted by time.
void add_input_events(LoadedRecording& rec, const Metadata& meta, const std::vector<InputEvent>& events,
                      const GeometryLog& geometry, const std::vector<ClickElement>& click_elements) {
  PointerTrack& track = rec.pointer;
  for (const InputEvent& e : events) {
    if (!std::isfinite(e.process_ms)) continue;
    std::optional<std::size_t> si;
    // The window is measured with the laid-out length, so it also works for a session without a
    // recorded end. Both ends are included and the first match wins. An event outside every window
    // is left out of the lists, though the opening positions further down may still use it.
    for (std::size_t i = 0; i < meta.sessions.size(); ++i) {
      const double a = meta.sessions[i].start_process_ms;
      if (a <= e.process_ms && e.process_ms <= a + rec.sessions[i].length * 1000) {
        si = i;
        break;
      }
    }
    if (!si) continue;
    const Session& session = meta.sessions[*si];
    // From process milliseconds to source seconds: for a session that began at process time 50000
    // and lies at source second 4, an event at 51500 lands at 4 + 1.5 = 5.5.
    const double t = rec.sessions[*si].start + (e.process_ms - session.start_process_ms) / 1000;
    // map_point's result is scaled by the input size, so stored positions are in input units and
    // not fractions. Positions that come out non-finite are refused here, before bounded sees
    // them.
    auto mapped = [&](double x, double y) -> std::optional<std::pair<double, double>> {
      auto [fx, fy] = map_point(&geometry, session, e.process_ms, x, y);
      const double px = fx * rec.input_width;
      const double py = fy * rec.input_height;
      if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
      return std::pair{bounded(px), bounded(py)};
    };
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          // All four kinds carry a position, so presses, releases and scrolls add to the pointer's
          // path as well as to their own lists.
          if constexpr (std::is_same_v<K, input::MouseMove> || std::is_same_v<K, input::MouseUp> ||
                        std::is_same_v<K, input::Scroll> || std::is_same_v<K, input::MouseDown>) {
            auto p = mapped(k.x, k.y);
            // This leaves the visitor only, and the event adds nothing at all: a press without a
            // usable position is missing from presses and clicks alike.
            if (!p) return;
            const TimedPoint tp{t, p->first, p->second};
            track.samples.push_back(tp);
            if constexpr (std::is_same_v<K, input::MouseUp>) track.releases.push_back(t);
            if constexpr (std::is_same_v<K, input::Scroll>) track.scrolls.push_back(tp);
            if constexpr (std::is_same_v<K, input::MouseDown>) {
              track.presses.push_back(tp);
              if (k.button != MouseButton::Left) track.secondary_presses.push_back(t);
              if (k.click_count > 1) track.multi_presses.push_back(t);
              // Click elements are logged apart from the presses and paired by time alone. The
              // first element in log order that lies within the limit is taken, even if a later
              // one is nearer.
              auto el = std::find_if(click_elements.begin(), click_elements.end(), [&](const ClickElement& c) {
                return std::abs(c.process_ms - e.process_ms) < kElementMatchMs;
              });
              // A press on a secure field leaves its time here and gets no click target, so
              // neither the field's label nor its rectangle is kept.
              if (el != click_elements.end() && el->secure) rec.secure_presses.push_back(t);
              if (el != click_elements.end() && !el->secure) {
                ClickTarget target;
                target.t = t;
                target.label = trimmed(el->name);
                target.role = el->role;
                target.subrole = el->subrole;
                // Two opposite corners are mapped and the size is taken from their difference, so
                // the rectangle is scaled like the pointer positions. If either corner cannot be
                // mapped the target has no rectangle.
                if (el->frame) {
                  auto a = mapped(el->frame->x, el->frame->y);
                  auto b = mapped(el->frame->x + el->frame->width, el->frame->y + el->frame->height);
                  if (a && b) {
                    target.has_rect = true;
                    target.x = a->first;
                    target.y = a->second;
                    target.width = b->first - a->first;
                    target.height = b->second - a->second;
                  }
                }
                // A target with neither text nor a rectangle tells nothing about what was clicked.
                if (!target.label.empty() || target.has_rect) track.click_targets.push_back(std::move(target));
              }
              // An input size of 0 gives -1, which fails the range test below, so nothing is
              // divided by zero. A press at 960 of 1920 gives 0.5. Presses outside 0..1 stay in
              // track.presses but are left out of rec.clicks.
              const double nx = rec.input_width > 0 ? p->first / rec.input_width : -1;
              const double ny = rec.input_height > 0 ? p->second / rec.input_height : -1;
              if (nx >= 0 && nx <= 1 && ny >= 0 && ny <= 1) rec.clicks.push_back({nx, ny, t});
            }
          } else if constexpr (std::is_same_v<K, input::KeyDown>) {
            if (!k.is_repeat) track.keystrokes.push_back(t);
          } else if constexpr (std::is_same_v<K, input::CursorChanged>) {
            track.shapes.push_back({t, k.cursor_id});
          }
        },
        e.kind);
  }
  // Where the pointer was as each session began: the last place recorded
  // before its first picture (the recorder notes the pointer as a take
  // starts, a moment before that picture). Without it the pointer would
  // stand from the session's start where its first later event puts it,
  // often the first click.
  // The pointer's shape likewise: the recorder notes it as a take begins,
  // often a moment before the first picture, and a take whose pointer keeps
  // its shape notes no other; without it the session would show the first
  // shape noted later in the take from its very start.
  for (std::size_t i = 0; i < meta.sessions.size() && i < rec.sessions.size(); ++i) {
    const Session& session = meta.sessions[i];
    const double start = session.start_process_ms;
    const InputEvent* last = nullptr;
    const InputEvent* shape = nullptr;
    for (const InputEvent& e : events) {
      // An event exactly at the start belongs to the session itself and is skipped. The search
      // goes back through the whole log, so the place may come from an earlier session or from the
      // gap between two.
      if (!std::isfinite(e.process_ms) || !(e.process_ms < start)) continue;
      const bool placed = std::holds_alternative<input::MouseMove>(e.kind) ||
                          std::holds_alternative<input::MouseDown>(e.kind) ||
                          std::holds_alternative<input::MouseUp>(e.kind) || std::holds_alternative<input::Scroll>(e.kind);
      // With >= the later entry in the log wins when two events share a time.
      if (placed && (!last || e.process_ms >= last->process_ms)) last = &e;
      if (std::holds_alternative<input::CursorChanged>(e.kind) && (!shape || e.process_ms >= shape->process_ms))
        shape = &e;
    }
    // First among the shapes at that time, as the position below.
    if (shape)
      track.shapes.insert(track.shapes.begin(),
                          ShapeChange{rec.sessions[i].start, std::get<input::CursorChanged>(shape->kind).cursor_id});
    if (!last) continue;
    // last is one of the four placed kinds, so the NaN branch exists only because the visitor must
    // accept every kind. Were it reached, the finite test below would drop the point.
    const auto [x, y] = std::visit(
        [](const auto& k) -> std::pair<double, double> {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, input::MouseMove> || std::is_same_v<K, input::MouseUp> ||
                        std::is_same_v<K, input::Scroll> || std::is_same_v<K, input::MouseDown>)
            return {k.x, k.y};
          else
            return {std::nan(""), std::nan("")};
        },
        last->kind);
    // Mapped with the session's start time and not the event's own, so the position fits the
    // capture geometry in force at the first picture.
    auto [fx, fy] = map_point(&geometry, session, start, x, y);
    const double px = fx * rec.input_width, py = fy * rec.input_height;
    // First among the samples at that time: an event of the session itself
    // at its very start comes after it.
    if (std::isfinite(px) && std::isfinite(py))
      track.samples.insert(track.samples.begin(), TimedPoint{rec.sessions[i].start, bounded(px), bounded(py)});
  }
  // The opening samples and shapes were put at the front session by session, which leaves later
  // sessions ahead of earlier ones, so sorting has to come after that loop.
  track.sort();
  std::stable_sort(rec.clicks.begin(), rec.clicks.end(),
                   [](const NormalizedClick& a, const NormalizedClick& b) { return a.t < b.t; });

}

// The key presses on the source timeline: every key pressed (repeats left
// out) and every press of modifiers alone, in time order.
void add_key_presses(LoadedRecording& rec, const Metadata& meta, std::span<const InputEvent> events) {
  // The spans carry start and length, not start and end, in source seconds, while the times that
  // come back are kept in milliseconds.
  std::vector<std::pair<double, double>> spans;
  for (const SessionSpan& s : rec.sessions) spans.emplace_back(s.start, s.length);
  for (shortcuts::KeyPress& p : shortcuts::key_presses(meta, events, spans)) {
    KeyPress k{std::move(p.characters), p.time_ms, p.key_code, {}};
    // The names are added in a fixed order, so the same combination gives the same list whichever
    // key went down first.
    if (p.modifiers.command) k.modifiers.push_back("command");
    if (p.modifiers.control) k.modifiers.push_back("control");
    if (p.modifiers.option) k.modifiers.push_back("option");
    if (p.modifiers.shift) k.modifiers.push_back("shift");
    rec.keys.push_back(std::move(k));
  }
}

// The camera recording of each session, with its shared analysis.
void add_cameras(LoadedRecording& rec, const fs::path& folder, const Metadata& meta) {
  // An entry is pushed for a session without a camera too, so rec.cameras[i] belongs to
  // rec.sessions[i].
  for (std::size_t i = 0; i < meta.sessions.size(); ++i) {
    const Session& s = meta.sessions[i];
    std::optional<CameraSource> cam;
    if (s.camera) {
      if (auto path = camera_path(folder, *s.camera)) {
        // The values follow the field order of CameraSource, so moving a field there changes their
        // meaning here without a compile error. start and from are equal because a recorded camera
        // begins showing where its file begins.
        cam = CameraSource{*path, rec.sessions[i].start, rec.sessions[i].length, static_cast<double>(s.camera->width),
                           static_cast<double>(s.camera->height), 1.0, rec.sessions[i].start, nullptr};
        cam->analysis = camera_analysis::shared(*path, cam->length);
      }
    }
    rec.cameras.push_back(std::move(cam));
  }

}

// Per-session geometry, kept only when some session's picture differs from
// the first one's.
void add_session_geometry(LoadedRecording& rec, const Metadata& meta) {
  // The comparison is with the first session's size, already stored in rec. A content rectangle on
  // any session, the first included, is enough on its own, while a size difference under half a
  // pixel counts as none.
  bool differs = false;
  for (const Session& s : meta.sessions) {
    if (s.content_rect || std::abs(double(s.video_width) - rec.video_width) >= 0.5 ||
        std::abs(double(s.video_height) - rec.video_height) >= 0.5) {
      differs = true;
    }
  }
  if (differs) {
    // Once one session differs, each gets an entry, so the list can be indexed by session. An
    // empty list tells Scene::view_at_source to use the style's crop throughout.
    for (const Session& s : meta.sessions) {
      SessionGeometry g;
      g.has_content_rect = s.content_rect.has_value();
      if (s.content_rect) g.content_rect = *s.content_rect;
      g.width = s.video_width;
      g.height = s.video_height;
      rec.session_geometry.push_back(g);
    }
  }

}

}  // namespace

Result<LoadedRecording> LoadedRecording::load(const fs::path& folder, const LoadOptions& options) {
  sweep_recording_temps(folder);
  PV_TRY_ASSIGN(Metadata meta, Metadata::read(folder));
  // The first session supplies the picture and input sizes below, so at least one must exist.
  if (meta.sessions.empty()) return fail(folder.string() + " has no recorded sessions");

  LoadedRecording rec;
  rec.folder = folder;
  // A zero, negative or non-finite setting falls back to one second per segment.
  const double segment_secs = std::isfinite(options.segment_duration_secs) && options.segment_duration_secs > 0
                                  ? options.segment_duration_secs
                                  : 1.0;

  PV_TRY_ASSIGN(const double total, lay_sessions(rec, folder, meta, segment_secs));
  const Session& first = meta.sessions.front();
  rec.video_width = first.video_width;
  rec.video_height = first.video_height;
  // The captured area is preferred over the whole display, since it is the area the recorded
  // positions are scaled to.
  const Rect& input = first.capture_bounds ? *first.capture_bounds : first.display.bounds;
  rec.input_width = std::isfinite(input.width) ? input.width : 0;
  rec.input_height = std::isfinite(input.height) ? input.height : 0;

  auto events = read_input_events(folder);
  if (!events) return fail(std::move(events.error()).context("loading input events"));
  auto elements = read_click_elements(folder);
  // Without elements the presses are still loaded; they merely have no click targets or secure
  // marks.
  std::vector<ClickElement> click_elements = elements ? std::move(*elements) : std::vector<ClickElement>{};
  PV_TRY_ASSIGN(GeometryLog geometry, read_capture_geometry(folder));

  add_input_events(rec, meta, *events, geometry, click_elements);
  add_key_presses(rec, meta, *events);
  std::vector<fs::path> session_folders;
  for (const SessionSpan& span : rec.sessions) session_folders.push_back(span.folder);
  auto turns = orientation::load(folder, meta, session_folders);
  if (!turns) return fail(std::move(turns.error()).context("loading device orientation"));
  rec.orientation = std::move(*turns);

  PV_TRY_ASSIGN(auto cursors, read_cursors_info(folder, meta));
  // A recording without cursor information still loads, with no images and an empty folder path.
  if (cursors) {
    auto images = recording_path(folder, meta.cursor_folder(), "cursorImagesFolder");
    if (images) rec.cursor_folder = *images;
    rec.cursor_images = std::move(cursors->cursors);
  }

  add_cameras(rec, folder, meta);
  add_session_geometry(rec, meta);
  rec.duration_s = total;
  if (meta.external_device) rec.device_kind = meta.external_device->kind;
  return rec;
}

// Sessions without a camera are skipped, so a position in the result is not a session index:
// entries A, none, B give two pairs with B second. The analysis in each pair is the same shared
// object as in the source.
std::vector<std::pair<CameraSource, std::shared_ptr<webcam::CameraAnalysis>>> LoadedRecording::camera_pairs() const {
  std::vector<std::pair<CameraSource, std::shared_ptr<webcam::CameraAnalysis>>> out;
  for (const std::optional<CameraSource>& cam : cameras) {
    if (cam) out.emplace_back(*cam, cam->analysis);
  }
  return out;
}

}  // namespace palvoro
