// Frames drawn by several workers at once come out in frame order and match
// the frames one worker draws alone within 1/255 per channel (a worker's
// first frame draws its backdrop straight, as every export's first frame
// does, where later frames read the kept backdrop layer), over a project whose
// frames depend on what the source frames kept from the frame before (a
// sped-up part that blends the passed pictures, a join that holds the
// picture from before it).

#include "compositor/src/export/draw_workers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "base/src/thread.h"
#include "base/testing/testing.h"
#include "compositor/src/export/render_context.h"
#include "compositor/src/export/source_frames.h"
#include "compositor/src/export/video_export.h"
#include "compositor/testing/camera_recording.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/tests/device_fixture.h"
#include "gpu/src/device_wait.h"

namespace palvoro::exporting {
namespace {

using test::kFps;
using test::kFrames;
using test::kH;
using test::kW;

// The largest difference of one channel between two frames of one size.
int most_apart(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

class DrawWorkersTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    test::DeviceTest::SetUp();
    if (!ready()) return;
    auto sc = test::write_scene_recording(dir_.path(), kW, kH, kFps, kFrames);
    ASSERT_TRUE(sc) << sc.error().to_string();
    auto rec = LoadedRecording::load(dir_.path());
    ASSERT_TRUE(rec) << rec.error().to_string();
    // Twice the speed, then a dissolve into a later part.
    Project p;
    Slice fast = Slice::source(0, 1200);
    fast.time_scale = 0.5;
    p.slices.push_back(fast);
    Slice next = Slice::source(1500, 2500);
    next.transition = Transition{Move::Fade, 400};
    p.slices.push_back(next);
    ConstructionInputs in;
    in.recording = &*rec;
    in.project = &p;
    scene_ = Scene::from_project(in, sc->style);
  }

  static DrawJob job_of(unsigned workers, std::uint64_t first, std::uint64_t count) {
    DrawJob job;
    job.width = kW;
    job.height = kH;
    job.fps = kFps;
    job.first = first;
    job.count = count;
    job.workers = workers;
    return job;
  }

  std::vector<std::vector<std::uint8_t>> draw(unsigned workers, std::uint64_t count) {
    DrawWorkers w(scene_, job_of(workers, 3, count), scene_frame);
    auto warnings = w.ready();
    EXPECT_TRUE(warnings) << warnings.error().to_string();
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::uint64_t i = 0; i < count; ++i) {
      auto f = w.next();
      EXPECT_TRUE(f) << f.error().to_string();
      if (!f) break;
      frames.push_back(std::move(*f));
    }
    return frames;
  }

  test::TempDir dir_;
  Scene scene_;
};

// Every screen draws wherever two workers can run at once; one core, one
// screen or nothing known gives one worker.
TEST(DrawWorkerCount, EveryScreenWhereTwoCanRunAtOnce) {
  struct Case {
    const char* name;
    unsigned cores, screens, want;
  };
  const Case cases[] = {
      {"one core", 1, 2, 1},       {"two cores", 2, 2, 2},   {"four cores", 4, 2, 2},
      {"eight cores", 8, 2, 2},    {"one screen", 15, 1, 1}, {"no core known", 0, 2, 1},
      {"nothing known", 0, 0, 1},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(draw_workers_for(c.cores, c.screens), c.want); });
}

TEST_F(DrawWorkersTest, SeveralWorkersDrawTheFramesOneWorkerDraws) {
  if (!ready()) return;
  const std::uint64_t count = std::uint64_t(scene_.duration_s * kFps) - 3;
  const auto alone = draw(1, count);
  ASSERT_EQ(alone.size(), count);
  // Neighbouring frames differ by more than the tolerance, so the order shows.
  std::size_t changes = 0;
  for (std::size_t i = 1; i < alone.size(); ++i) changes += most_apart(alone[i], alone[i - 1]) > 1;
  EXPECT_GT(changes, count / 2);
  for (unsigned workers : {2u, 3u}) {
    SCOPED_TRACE(workers);
    const auto together = draw(workers, count);
    ASSERT_EQ(together.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_LE(most_apart(together[i], alone[i]), 1) << "frame " << i;
  }
  // More workers than runs of frames: each frame still once.
  const auto few = draw(4, 8);
  ASSERT_EQ(few.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_LE(most_apart(few[i], alone[i]), 1) << "frame " << i;
}

// A recorded project as an export meets it: a detailed screen picture that
// holds still (typical) or moves every frame (worst), the pointer moving all
// the time, and clicks whose zooms move the screen over the frames (and blur
// it while they move). `background_blur` blurs the background around the
// screen (the style's share).
Result<Scene> recorded_project(const std::filesystem::path& folder, bool moving, float background_blur = 0) {
  const double seconds = double(kFrames) / kFps;
  test::RecordingFixture f = test::one_session_of_size(kW, kH, seconds);
  const double click_every = moving ? 500 : 1000;
  double next_click = 300;
  for (double ms = 0; ms < seconds * 1000; ms += 1000.0 / 60) {
    double x = kW / 2 + std::cos(ms / 700) * kW * 0.35, y = kH / 2 + std::sin(ms / 500) * kH * 0.35;
    f.move(1000 + ms, x, y);
    if (ms >= next_click) {
      if (moving) {
        const int k = int(next_click / click_every);
        x = (k % 2 ? 0.2 : 0.8) * kW;
        y = (k % 3 ? 0.25 : 0.75) * kH;
      }
      f.down(1000 + ms, x, y);
      f.up(1000 + ms + 80, x, y);
      next_click += click_every;
    }
  }
  f.write(folder);
  test::write_camera_recording(folder / "session-0", kW, kH, kFps, kFrames,
                               [moving](double t, std::vector<std::uint8_t>& nv12) {
                                 const auto shift = moving ? std::uint32_t(std::lround(t * kFps)) * 3 : 0u;
                                 for (std::uint32_t y = 0; y < kH; ++y) {
                                   for (std::uint32_t x = 0; x < kW; ++x) {
                                     nv12[std::size_t{y} * kW + x] = std::uint8_t(16 + (x * 7 + y * 13 + shift) % 220);
                                   }
                                 }
                               });
  Style style;
  style.width = kW;
  style.height = kH;
  style.fps = kFps;
  style.background_blur = background_blur;
  return Scene::for_recording(folder, style);
}

// The export's frames, whose screen pictures are converted only as far as
// the frames read them, match frames drawn one at a time from pictures
// converted whole as they arrive, over a typical and a worst-case project.
TEST_F(DrawWorkersTest, FramesMatchThoseOfPicturesConvertedWhole) {
  if (!ready()) return;
  for (bool moving : {false, true}) {
    SCOPED_TRACE(moving ? "worst" : "typical");
    test::TempDir dir;
    auto scene = recorded_project(dir.path(), moving);
    ASSERT_TRUE(scene) << scene.error().to_string();
    const std::uint64_t count = kFrames - 1;

    auto made = compositor_with_own_device(kW, kH, 0);
    ASSERT_TRUE(made) << made.error().to_string();
    compositor::Compositor& whole = *made;
    whole.set_partial_conversion(false);
    ASSERT_TRUE(prepare_compositor(whole, *scene));
    SourceFrames sources(*scene, decode_mode(whole));
    sources.set_blend(true);
    std::vector<std::vector<std::uint8_t>> reference;
    for (std::uint64_t i = 0; i < count; ++i) {
      const double t = double(i) / kFps;
      ASSERT_TRUE(sources.supply(whole, *scene, t));
      auto blocks = scene_frame(whole, *scene, t);
      ASSERT_TRUE(blocks) << blocks.error().to_string();
      auto px = whole.render_to_bytes(*blocks);
      ASSERT_TRUE(px) << px.error().to_string();
      reference.push_back(std::move(*px));
    }
    // The zooms move the screen over many of the frames.
    std::size_t changes = 0;
    for (std::size_t i = 1; i < reference.size(); ++i) changes += most_apart(reference[i], reference[i - 1]) > 1;
    EXPECT_GT(changes, count / 2);

    DrawWorkers w(*scene, job_of(1, 0, count), scene_frame);
    ASSERT_TRUE(w.ready());
    std::vector<std::uint8_t> last;
    for (std::uint64_t i = 0; i < count; ++i) {
      auto f = w.next();
      ASSERT_TRUE(f) << f.error().to_string();
      // No bytes: the frame before it again.
      if (!f->empty()) last = std::move(*f);
      EXPECT_LE(most_apart(last, reference[i]), 1) << "frame " << i;
    }
  }
}

// The export's frames, which read the blurred background from a picture of
// it kept while its look and scale hold and keep the pointer's shadow map
// while its tilt moves a hair, match frames that work out both afresh,
// over a typical and a worst-case project.
TEST_F(DrawWorkersTest, FramesMatchThoseThatKeepNoBackgroundOrShadowMap) {
  if (!ready()) return;
  for (bool moving : {false, true}) {
    SCOPED_TRACE(moving ? "worst" : "typical");
    test::TempDir dir;
    auto scene = recorded_project(dir.path(), moving, 1.0f);
    ASSERT_TRUE(scene) << scene.error().to_string();
    const std::uint64_t count = kFrames - 1;
    auto made_reference = compositor_with_own_device(kW, kH, 0);
    auto made = compositor_with_own_device(kW, kH, 0);
    ASSERT_TRUE(made_reference) << made_reference.error().to_string();
    ASSERT_TRUE(made) << made.error().to_string();
    compositor::Compositor& reference = *made_reference;
    compositor::Compositor& kept = *made;
    reference.composite_pass().keep_background(false);
    reference.composite_pass().keep_shadow_map(false);
    std::size_t kept_frames = 0;
    for (compositor::Compositor* c : {&reference, &kept}) ASSERT_TRUE(prepare_compositor(*c, *scene));
    SourceFrames reference_sources(*scene, decode_mode(reference)), sources(*scene, decode_mode(kept));
    for (std::uint64_t i = 0; i < count; ++i) {
      const double t = double(i) / kFps;
      std::vector<std::uint8_t> px[2];
      for (int k = 0; k < 2; ++k) {
        compositor::Compositor& c = k == 0 ? reference : kept;
        ASSERT_TRUE((k == 0 ? reference_sources : sources).supply(c, *scene, t));
        auto blocks = scene_frame(c, *scene, t);
        ASSERT_TRUE(blocks) << blocks.error().to_string();
        auto drawn = c.render_to_bytes(*blocks);
        ASSERT_TRUE(drawn) << drawn.error().to_string();
        px[k] = std::move(*drawn);
      }
      kept_frames += kept.composite_pass().used_kept_background();
      EXPECT_LE(most_apart(px[1], px[0]), 1) << "frame " << i;
    }
    EXPECT_EQ(reference.composite_pass().kept_background_draws(), 0u);
    // The zooms hold still long enough for the kept background to serve.
    EXPECT_GT(kept_frames, count / 8);
  }
}

// A recording at the export's usual size, where the pointer and its shadow
// span tens of pixels, over a still screen: the pointer drifts (a few
// pixels or ten a frame, resting a while every 0.8 s), turns into a hand,
// clicks and turns into a text beam.
Result<Scene> drifting_pointer_project(const std::filesystem::path& folder, std::uint32_t width,
                                       std::uint32_t height, double step) {
  const double seconds = double(kFrames) / kFps;
  test::RecordingFixture f = test::one_session_of_size(width, height, seconds);
  f.cursor(985, "arrow");
  double x = width * 0.3, y = height * 0.4;
  for (double ms = 0; ms < seconds * 1000; ms += 1000.0 / 60) {
    if (std::fmod(ms, 800) < 500) x += step, y += step * 0.4;
    f.move(1000 + ms, x, y);
  }
  f.cursor(1700, "hand");
  f.down(1750, x, y);
  f.up(1830, x, y);
  f.cursor(2400, "ibeam");
  f.write(folder);
  test::write_camera_recording(folder / "session-0", width, height, kFps, kFrames,
                               [width, height](double, std::vector<std::uint8_t>& nv12) {
                                 for (std::uint32_t r = 0; r < height; ++r) {
                                   for (std::uint32_t c = 0; c < width; ++c) {
                                     nv12[std::size_t{r} * width + c] = std::uint8_t(16 + (c * 7 + r * 13) % 220);
                                   }
                                 }
                               });
  Style style;
  style.width = width;
  style.height = height;
  style.fps = kFps;
  return Scene::for_recording(folder, style);
}

// A frame shows the same whatever the compositor drew before it: drawn
// after the frames before it (one worker), by whichever of two workers
// takes its run, or first of an export that starts at it or just before.
TEST_F(DrawWorkersTest, AFrameShowsTheSameWhateverWasDrawnBeforeIt) {
  if (!ready()) return;
  constexpr std::uint32_t kWide = 1280, kHigh = 720;
  const std::uint64_t count = kFrames - 1;
  struct Case {
    const char* name;
    double step;  // pixels the pointer moves a sixtieth of a second
  };
  const Case cases[] = {{"slow", 0.6}, {"steady", 3}, {"fast", 9}};
  test::for_each_case(cases, [&](const Case& c) {
    test::TempDir dir;
    auto scene = drifting_pointer_project(dir.path(), kWide, kHigh, c.step);
    ASSERT_TRUE(scene) << scene.error().to_string();
    auto draw_with = [&](unsigned workers, std::uint64_t first, std::uint64_t frames) {
      DrawJob job = job_of(workers, first, frames);
      job.width = kWide;
      job.height = kHigh;
      DrawWorkers w(*scene, job, scene_frame);
      EXPECT_TRUE(w.ready());
      std::vector<std::vector<std::uint8_t>> drawn;
      std::vector<std::uint8_t> last;
      for (std::uint64_t i = 0; i < frames; ++i) {
        auto f = w.next();
        EXPECT_TRUE(f) << f.error().to_string();
        if (!f) break;
        // No bytes: the frame before it again.
        if (!f->empty()) last = std::move(*f);
        drawn.push_back(last);
      }
      return drawn;
    };
    const auto alone = draw_with(1, 0, count);
    ASSERT_EQ(alone.size(), count);
    const auto together = draw_with(2, 0, count);
    ASSERT_EQ(together.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_LE(most_apart(together[i], alone[i]), 1) << "frame " << i;
    // Runs that start where the pointer moves, clicks and changes shape.
    const std::uint64_t run = chunk_frames(kWide, kHigh);
    for (std::uint64_t first : {run, 6 * run, 11 * run}) {
      const std::uint64_t frames = std::min<std::uint64_t>(run, count - first);
      const auto later = draw_with(1, first, frames);
      ASSERT_EQ(later.size(), frames);
      for (std::size_t i = 0; i < frames; ++i) {
        EXPECT_LE(most_apart(later[i], alone[first + i]), 1) << "frame " << first + i << " of a run from " << first;
      }
    }
  });
}

// One decoder serves two workers that draw runs in turn: each is handed the
// pictures its own compositor lacks, however the others' frames changed them
// in between (a decoder that hands a picture out only when it changes would
// leave the first worker showing its old pictures at its next run).
TEST_F(DrawWorkersTest, EachWorkerIsHandedThePicturesItLacks) {
  if (!ready()) return;
  auto picture = [](std::uint8_t luma) {
    return yuv420_picture(std::vector<std::uint8_t>(8 * 8 * 3 / 2, luma), 8, 8, false, YuvMatrix{}, 0);
  };
  const feed::RecordingFrame p1 = picture(40), p2 = picture(200), c1 = picture(60), c2 = picture(90),
                             held = picture(120);
  auto shown = [](feed::RecordingFrame screen, feed::RecordingFrame camera) {
    ShownPictures s;
    s.screen = {std::move(screen)};
    s.camera = std::move(camera);
    s.with_camera = true;
    return s;
  };
  auto given = [](const FramePictures& f) {
    std::vector<const void*> out;
    for (const auto& p : f.screen) out.push_back(p.data.get());
    out.push_back(f.camera ? f.camera->data.get() : nullptr);
    out.push_back(f.held ? f.held->data.get() : nullptr);
    return out;
  };
  using Given = std::vector<const void*>;
  const void* none = nullptr;
  PicturePicker a, b;
  EXPECT_EQ(given(a.pick(scene_, 0.0, shown(p1, c1))), (Given{p1.data.get(), c1.data.get(), none}));
  EXPECT_EQ(given(a.pick(scene_, 0.1, shown(p1, c1))), (Given{none, none}));
  EXPECT_EQ(given(b.pick(scene_, 0.2, shown(p1, c1))), (Given{p1.data.get(), c1.data.get(), none}));
  EXPECT_EQ(given(b.pick(scene_, 0.3, shown(p2, c2))), (Given{p2.data.get(), c2.data.get(), none}));
  // Back to the first worker: it still shows p1 and c1.
  EXPECT_EQ(given(a.pick(scene_, 0.4, shown(p2, c2))), (Given{p2.data.get(), c2.data.get(), none}));
  // A join's held picture once to each worker, at the first of its frames
  // that each draws.
  ShownPictures at_join = shown(p2, c2);
  at_join.held_from = 1.0;
  at_join.held = held;
  EXPECT_EQ(given(a.pick(scene_, 0.5, at_join)), (Given{none, held.data.get()}));
  EXPECT_EQ(given(a.pick(scene_, 0.6, at_join)), (Given{none, none}));
  EXPECT_EQ(given(b.pick(scene_, 0.7, at_join)), (Given{none, held.data.get()}));
  // A blend hands its passed pictures over. Its last picture, shown alone
  // after it, is not handed over again (the upload puts it back as the
  // plain picture); another one is.
  ShownPictures blend = shown(p1, c2);
  blend.screen.push_back(p2);
  blend.blended = true;
  EXPECT_EQ(given(a.pick(scene_, 0.8, blend)), (Given{p1.data.get(), p2.data.get(), none, none}));
  EXPECT_EQ(given(a.pick(scene_, 0.9, shown(p2, c2))), (Given{none, none}));
  EXPECT_EQ(given(a.pick(scene_, 1.0, shown(p1, c2))), (Given{p1.data.get(), none, none}));
}

// A recording that cannot be decoded fails the frame whose pictures it
// could not give, and every run after it.
TEST_F(DrawWorkersTest, ADecodingErrorReachesTheFrameThatNeededIt) {
  if (!ready()) return;
  Scene lost = scene_;
  for (SessionSpan& session : lost.sessions) session.folder = dir_.path() / "gone";
  SharedDecode shared(lost, 12, 6, [](std::uint64_t i) { return double(i) / kFps; });
  ASSERT_TRUE(shared.start(feed::VideoOutputMode::Nv12));
  // Another form of picture is not served by this decoder.
  EXPECT_FALSE(shared.start(feed::VideoOutputMode::Bgra));
  auto run = shared.take();
  ASSERT_TRUE(run) << run.error().to_string();
  EXPECT_EQ(run->index, 0u);
  EXPECT_EQ(run->count, 6u);
  auto first = run->frames.receive();
  ASSERT_TRUE(first);
  ASSERT_FALSE(*first);
  EXPECT_NE(first->error().to_string().find("gone"), std::string::npos) << first->error().to_string();
  EXPECT_FALSE(shared.take());
}

// Whichever worker is free takes the next run: with the worker of the first
// run held until another has started the third, that other draws the
// second and the third, and the frames still come out in order, as one
// worker alone draws them. (Runs dealt out in turn would leave the third
// to the held worker.)
TEST_F(DrawWorkersTest, AFreeWorkerTakesTheNextRun) {
  if (!ready()) return;
  const std::uint64_t count = 30;  // five runs of six
  ASSERT_EQ(chunk_frames(kW, kH), 6u);
  const auto alone = draw(1, count);
  ASSERT_EQ(alone.size(), count);

  std::mutex mutex;
  std::map<std::uint64_t, std::thread::id> drawn_by;
  auto [release_tx, release_rx] = bounded_channel<int>(1);
  bool released = false;
  DrawJob job = job_of(2, 3, count);
  job.on_run = [&, release = release_tx](std::uint64_t run) mutable {
    {
      std::lock_guard lock(mutex);
      drawn_by[run] = std::this_thread::get_id();
    }
    if (run == 2) (void)release.send(1);
    // A bound only so that a fault ends the test instead of holding it.
    if (run == 0) released = release_rx.receive_for(std::chrono::seconds(120)).has_value();
  };
  release_tx.reset();
  DrawWorkers w(scene_, job, scene_frame);
  ASSERT_TRUE(w.ready());
  std::vector<std::uint8_t> last;
  for (std::uint64_t i = 0; i < count; ++i) {
    auto f = w.next();
    ASSERT_TRUE(f) << f.error().to_string();
    ASSERT_FALSE(f->empty()) << "frame " << i;
    EXPECT_LE(most_apart(*f, alone[i]), 1) << "frame " << i;
  }
  w.stop();
  EXPECT_TRUE(released);
  ASSERT_EQ(drawn_by.size(), 5u);
  EXPECT_NE(drawn_by[1], drawn_by[0]);
  EXPECT_EQ(drawn_by[2], drawn_by[1]);
}

// Every worker shades at the priority the export runs at, whatever the
// process's first screen started at: the rasteriser threads that worked
// for an export run from a thread at a lower priority (a higher nice
// value, as the program's export job gives way to the window) all run at
// that priority. (Drawing screens shared with the rest of the program keep
// the priority of whoever started them: the first one the window's.)
TEST_F(DrawWorkersTest, EveryWorkerShadesAtTheExportsPriority) {
  if (!ready()) return;
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "an export's screens of their own need an X display";
  auto nice_of = [](int tid) {
    errno = 0;
    const int n = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return errno == 0 ? n : -100;
  };
  const int base = nice_of(static_cast<int>(::syscall(SYS_gettid)));
  // A nice value no other test of this process draws at, so that the
  // export's screens are its own.
  const int export_nice = std::min(base + 7, 19);
  if (export_nice == base) GTEST_SKIP() << "the tests run at nice " << base << ": no lower priority to give a thread";
  std::map<int, double> before;
  for (int tid : gpu::rasteriser_threads_now()) before[tid] = gpu::cpu_seconds_of({tid}).value_or(0);

  std::uint64_t drawn = 0;
  auto exporting = Thread::spawn("test export", [&] {
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), export_nice);
    DrawWorkers w(scene_, job_of(2, 0, 30), scene_frame);
    if (!w.ready()) return;
    for (int i = 0; i < 30 && w.next(); ++i) ++drawn;
  });
  ASSERT_TRUE(exporting) << exporting.error().to_string();
  exporting->join();
  ASSERT_EQ(drawn, 30u);

  std::size_t worked = 0;
  for (int tid : gpu::rasteriser_threads_now()) {
    const double cpu = gpu::cpu_seconds_of({tid}).value_or(0);
    auto it = before.find(tid);
    if (it != before.end() && cpu <= it->second) continue;
    if (it == before.end() && cpu <= 0) continue;
    ++worked;
    EXPECT_EQ(nice_of(tid), export_nice) << "rasteriser thread " << tid;
  }
  EXPECT_GT(worked, 0u);
}

// The export's cancel ends the frames while the frame loop waits for a
// worker: the worker stops where it is and the loop hears at once that no
// frame more comes from it.
TEST_F(DrawWorkersTest, CancelEndsTheFramesTheLoopWaitsFor) {
  if (!ready()) return;
  DrawJob job = job_of(2, 0, 30);
  job.on_run = [cancel = job.cancel](std::uint64_t run) {
    if (run == 0) cancel.cancel();
  };
  DrawWorkers w(scene_, job, scene_frame);
  ASSERT_TRUE(w.ready());
  EXPECT_FALSE(w.next());
  EXPECT_FALSE(w.next());
  w.stop();
}

TEST_F(DrawWorkersTest, AFailedFrameEndsTheFramesWithItsError) {
  if (!ready()) return;
  DrawWorkers w(scene_, job_of(3, 0, 40), [](compositor::Compositor& c, const Scene& s, double t) -> Result<compositor::FrameBlocks> {
    if (std::lround(t * kFps) == 14) return fail("frame 14 cannot be drawn");
    return scene_frame(c, s, t);
  });
  ASSERT_TRUE(w.ready());
  // Frame 14 lies in the third run of six frames, the third worker's first.
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(w.next()) << i;
  auto failed = w.next();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "frame 14 cannot be drawn");
  EXPECT_FALSE(w.next());
  // Stopping with frames still waiting in the other workers returns.
  w.stop();
}

}  // namespace
}  // namespace palvoro::exporting
