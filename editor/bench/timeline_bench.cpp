// The timeline of a 2-hour project with 2,000 items over the clips, zooms,
// narration and marker lanes and the three audio lanes' waveforms, 1920 px
// wide and 300 tall, built and tessellated headless: at fit, and at 20×
// zoom scrolled a screen per frame. The anchor is the kit's painter drawing
// 2,000 labelled rectangles in the same run. Below it, a zoom dragged
// across a lane of 1,000 zooms against the same lane held still, and the
// clips lane of a one-hour recording scrolled while its pictures decode.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "base/testing/testing.h"
#include "compositor/testing/scene_recording.h"
#include "editor/src/timeline/thumbs.h"
#include "editor/src/timeline/view.h"
#include "project/src/document.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro {
namespace {

constexpr ui_kit::Vec2 kTimelineScreen{1920, 300};
constexpr double kTwoHours = 2 * 3600 * 1000.0;

struct BusySession {
  test::TempDir dir{"timeline-bench"};
  EditorState state;
  explicit BusySession(int zooms = 500) {
    Project p = Project::create("/nonexistent/recording", kTwoHours, {});
    p.slices.clear();
    for (int i = 0; i < 500; ++i) p.slices.push_back(Slice::source(kTwoHours / 500 * i, kTwoHours / 500 * (i + 1) - 10));
    for (int i = 0; i < 500; ++i) {
      ZoomItem z;
      z.id = 1000 + static_cast<std::uint64_t>(i);
      z.source_start_ms = kTwoHours / 500 * i + 1000;
      z.source_end_ms = z.source_start_ms + 5000;
      z.level = 2;
      p.zooms.push_back(z);
      if (zooms > 500) {  // a second zoom over each stretch, overlapping the first
        z.id += 10000;
        z.source_start_ms += 2500;
        z.source_end_ms += 2500;
        p.zooms.push_back(z);
      }
      Marker m;
      m.id = 3000 + static_cast<std::uint64_t>(i);
      m.source_ms = kTwoHours / 500 * i + 7000;
      m.label = "Marker " + std::to_string(i);
      p.markers.push_back(m);
      NarrationClip n;
      n.id = 5000 + static_cast<std::uint64_t>(i);
      n.text = "Here we open the settings and turn the feature on";
      n.anchor_source_ms = kTwoHours / 500 * i + 2000;
      p.narration.push_back(n);
    }
    LoadedRecording recording;
    recording.duration_s = kTwoHours / 1000;
    state = EditorState::make(std::move(p), std::move(recording), Style::defaults(), dir / "b.palvoro");
    state.wait_for_waveform();
    state.poll_background_work();
    std::vector<levels::TrackLevels> tracks(3);
    for (int k = 0; k < 3; ++k) {
      tracks[k].kind = static_cast<AudioKind>(k);
      tracks[k].peaks.resize(static_cast<std::size_t>(kTwoHours / 10));
      for (std::size_t i = 0; i < tracks[k].peaks.size(); ++i)
        tracks[k].peaks[i] = 0.3f + 0.3f * std::sin(static_cast<float>(i) * 0.01f * static_cast<float>(k + 1));
    }
    state.waveform = WaveformLevels{std::move(tracks), state.waveform.generation + 1};
  }
};

// A timeline drawn headless over a session, one frame at a time.
struct TimelineRig {
  explicit TimelineRig(EditorState& state) : state(state) {
    view.all_tracks = true;
    ui_kit::install(host);
    in.screen = kTimelineScreen;
  }
  void frame() {
    in.time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(in);
    timeline::TimelineFrameInput fi{state, actions, 0, false, std::nullopt, std::nullopt};
    timeline::draw(view, ui, fi);
    host.end_frame();
    actions.clear();
  }
  EditorState& state;
  timeline::TimelineView view;
  std::vector<EditorEffect> actions;
  ui_kit::Host host;
  ui_kit::FrameInput in;
};

void run_timeline(benchmark::State& st, double zoom) {
  BusySession b;
  TimelineRig rig(b.state);
  timeline::TimelineView& view = rig.view;
  auto frame = [&] { rig.frame(); };
  frame();
  if (zoom > 1) view.vp.zoom_by_at_once(view.vp.fit_scale() * zoom / view.vp.px_per_ms, view.vp.left);
  frame();
  for (auto _ : st) {
    if (zoom > 1) {
      if (view.vp.start_ms >= view.vp.max_start(view.vp.px_per_ms)) view.vp.edge_scroll(-view.vp.start_ms * view.vp.px_per_ms);
      else view.vp.edge_scroll(view.vp.width);
    }
    frame();
  }
  st.counters["items"] = 2000;
  st.counters["vertices"] = static_cast<double>(rig.host.vertex_count());
}

void BM_TimelineAtFit(benchmark::State& st) { run_timeline(st, 1); }
BENCHMARK(BM_TimelineAtFit)->Unit(benchmark::kMicrosecond);

void BM_TimelineAt20xScrolled(benchmark::State& st) { run_timeline(st, 20); }
BENCHMARK(BM_TimelineAt20xScrolled)->Unit(benchmark::kMicrosecond);

// The anchor: 2,000 labelled rectangles through the kit's painter.
void BM_Painter2000LabelledRects(benchmark::State& st) {
  ui_kit::Host host;
  ui_kit::install(host);
  ui_kit::FrameInput in;
  in.screen = kTimelineScreen;
  std::vector<std::string> labels;
  for (int i = 0; i < 2000; ++i) labels.push_back("Item " + std::to_string(i));
  for (auto _ : st) {
    in.time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(in);
    const ui_kit::Palette p = ui_kit::theme(ui);
    for (int i = 0; i < 2000; ++i) {
      const float x = static_cast<float>(i % 40) * 48, y = static_cast<float>(i / 40) * 6;
      const ui_kit::Rect r{{x, y}, {x + 46, y + 20}};
      ui.fill_rect(r, 5, p.surface);
      ui.stroke_rect(r, 5, 1, p.border);
      ui_kit::paint_text(ui, labels[static_cast<std::size_t>(i)], ui_kit::FontChoice{ui_kit::FontFamily::Medium, 11}, p.text,
                         x + 4, y + 10, 0);
    }
    host.end_frame();
  }
}
BENCHMARK(BM_Painter2000LabelledRects)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

// A zoom dragged across the zoom lane of 1,000 zooms (two rows) at 20×
// zoom: stacking, snapping to the clip edges and markers, the commit and
// the journal's merge every frame. The anchor is the same timeline with the
// pointer held still over the lane and no drag, in the same run.
void run_zoom_drag(benchmark::State& st, bool dragging) {
  BusySession b(1000);
  TimelineRig rig(b.state);
  timeline::TimelineView& view = rig.view;
  ui_kit::FrameInput& in = rig.in;
  auto frame = [&] { rig.frame(); };
  frame();
  view.vp.zoom_by_at_once(view.vp.fit_scale() * 20 / view.vp.px_per_ms, view.vp.left);
  view.vp.edge_scroll((kTwoHours / 500 * 3 - view.vp.width * 0.5 / view.vp.px_per_ms - view.vp.start_ms) * view.vp.px_per_ms);
  frame();
  frame();
  ui_kit::Rect grab;
  for (const auto& h : view.hits)
    if (h.key.kind == SelectionKind::Zoom && h.rect.width() > 20 && h.rect.min.x > view.vp.left + 200) {
      grab = h.rect;
      break;
    }
  in.pointer = grab.center();
  frame();
  if (dragging) {
    in.primary_down = true;
    frame();
  }
  float dx = 3;
  for (auto _ : st) {
    if (dragging) {
      in.pointer.x += dx;
      if (in.pointer.x > view.vp.left + view.vp.width - 100 || in.pointer.x < view.vp.left + 100) dx = -dx;
    }
    frame();
  }
  if (dragging && view.drag.idle()) st.SkipWithError("the zoom drag ended");
  st.counters["zooms"] = static_cast<double>(b.state.project.zooms.size());
  st.counters["undo_steps"] = static_cast<double>(b.state.journal.entries.size());
}

void BM_ZoomLaneDragAcross1000(benchmark::State& st) { run_zoom_drag(st, true); }
BENCHMARK(BM_ZoomLaneDragAcross1000)->Unit(benchmark::kMicrosecond);

void BM_ZoomLaneStill1000(benchmark::State& st) { run_zoom_drag(st, false); }
BENCHMARK(BM_ZoomLaneStill1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

// The clips lane of a one-hour recording (small pictures, two a second)
// scrolled end to end at 20× zoom, a quarter screen a frame and a frame
// every 16 ms, while the "thumbnails" thread decodes what comes into view.
// Counters: the worst frame and frames over 33 ms, the pictures cached at
// most (bound 480) and those on screen once the last screen's have come in. The anchor is the same
// scroll over the same recording without its sessions, so no picture is
// asked for, in the same run.
struct HourRecording {
  test::TempDir dir{"thumbs-bench"};
  bool ok = false;
  HourRecording() { ok = test::write_scene_recording(dir.path(), 320, 180, 2, 7200).has_value(); }
};

HourRecording& hour_recording() {
  static HourRecording r;
  return r;
}

void run_thumbnail_scroll(benchmark::State& st, bool pictures) {
  HourRecording& rec = hour_recording();
  if (!rec.ok) {
    st.SkipWithError("the recording could not be written");
    return;
  }
  double worst = 0, over = 0, frames = 0;
  std::size_t most_cached = 0, shown = 0;
  for (auto _ : st) {
    auto opened = EditorState::open(rec.dir.path());
    if (!opened) {
      st.SkipWithError("the recording does not open");
      return;
    }
    EditorState state = std::move(*opened);
    // Without sessions to read the timeline makes no picture service.
    if (!pictures) state.recording.sessions.clear();
    TimelineRig rig(state);
    timeline::TimelineView& view = rig.view;
    rig.frame();
    view.vp.zoom_by_at_once(view.vp.fit_scale() * 20 / view.vp.px_per_ms, view.vp.left);
    rig.frame();
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    while (true) {
      const auto t0 = Clock::now();
      rig.frame();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      worst = std::max(worst, ms);
      over += ms > 33 ? 1 : 0;
      ++frames;
      if (view.thumbs) most_cached = std::max(most_cached, view.thumbs->cached());
      if (view.vp.start_ms >= view.vp.max_start(view.vp.px_per_ms) - 1) break;
      view.vp.edge_scroll(view.vp.width / 4);
      next += std::chrono::milliseconds(16);
      std::this_thread::sleep_until(next);
    }
    // At the end the last screen's pictures come in (up to 3 s).
    auto count_shown = [&] {
      std::size_t n = 0;
      for (const ui_kit::Shape& s : rig.host.shapes()) n += s.kind == ui_kit::ShapeKind::Picture;
      return n;
    };
    for (int i = 0; i < 180 && pictures && count_shown() < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      rig.frame();
    }
    shown = count_shown();
  }
  st.counters["worst_frame_ms"] = worst;
  st.counters["frames_over_33ms"] = over;
  st.counters["frames"] = frames / static_cast<double>(st.iterations());
  st.counters["most_cached"] = static_cast<double>(most_cached);
  st.counters["pictures_shown_at_end"] = static_cast<double>(shown);
}

void BM_ClipsLaneHourScrollWithThumbnails(benchmark::State& st) { run_thumbnail_scroll(st, true); }
BENCHMARK(BM_ClipsLaneHourScrollWithThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ClipsLaneHourScrollWithoutThumbnails(benchmark::State& st) { run_thumbnail_scroll(st, false); }
BENCHMARK(BM_ClipsLaneHourScrollWithoutThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace palvoro
