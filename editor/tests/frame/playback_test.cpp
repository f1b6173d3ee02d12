// The playback clock with and without a player. The player here is a
// scripted one whose time the test sets, since the compositor's player
// needs a GPU device to run.
#include "editor/src/frame/playback.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/src/retire.h"
#include "base/src/waits.h"
#include "editor/tests/frame/frame_fixture.h"

// Every trim of this program passes here first, so that a test can tell on
// which thread the heap was given back; the allocator's own trim follows.
namespace {
std::mutex g_trims_mutex;
std::vector<bool> g_trims_on_window;  // one entry a trim: whether the window thread trimmed
}  // namespace

extern "C" int malloc_trim(size_t pad) noexcept {
  {
    std::lock_guard lock(g_trims_mutex);
    g_trims_on_window.push_back(palvoro::waits::on_window_thread());
  }
  using Trim = int (*)(size_t);
  static const Trim real = reinterpret_cast<Trim>(::dlsym(RTLD_NEXT, "malloc_trim"));
  return real ? real(pad) : 0;
}

namespace palvoro::test {
namespace {

class ScriptedPlayer : public ClockPlayer {
 public:
  void play_from(double s) override {
    playing_ = true;
    time = s;
    ++starts;
    last_start = s;
  }
  void pause() override { playing_ = false; }
  bool playing() const override { return playing_; }
  std::optional<double> current_seconds() const override {
    return playing_ ? std::optional<double>(time) : std::nullopt;
  }
  double time = 0;
  int starts = 0;
  double last_start = -1;

 private:
  bool playing_ = false;
};

class Playback : public FrameFixture {
 protected:
  ScriptedPlayer* attach() {
    auto p = std::make_unique<ScriptedPlayer>();
    ScriptedPlayer* raw = p.get();
    editor.player = std::move(p);
    return raw;
  }
  void tick(double dt = 0.05) {
    ui_kit::FrameInput in;
    host.begin_frame(in);
    frame::run_playback_clock(editor, host, dt);
    host.end_frame();
  }
};

TEST_F(Playback, WithoutAPlayerTheClockMovesAndStopsAtTheEnd) {
  open_project(1000);
  editor.playing = true;
  tick(0.5);  // clamped to 0.1 s
  EXPECT_DOUBLE_EQ(editor.project->playhead_ms, 100);
  for (int i = 0; i < 20; ++i) tick(0.1);
  EXPECT_DOUBLE_EQ(editor.project->playhead_ms, 1000);
  EXPECT_FALSE(editor.playing);
}

TEST_F(Playback, APlayedRangeReturnsAndStops) {
  open_project(10000);
  editor.playing = true;
  editor.project->playhead_ms = 1000;
  editor.stop_at = {{1150, 500}};
  tick(0.1);
  EXPECT_TRUE(editor.playing);
  tick(0.1);
  EXPECT_DOUBLE_EQ(editor.project->playhead_ms, 500);
  EXPECT_FALSE(editor.playing);
  EXPECT_FALSE(editor.stop_at);
}

TEST_F(Playback, ShuttlingBackwardsWithLoopContinuesFromTheEnd) {
  open_project(1000);
  ScriptedPlayer* p = attach();
  editor.loop = true;
  editor.shuttle_speed = -2;
  editor.project->playhead_ms = 100;
  tick(0.1);
  EXPECT_DOUBLE_EQ(editor.project->playhead_ms, 1000);
  EXPECT_FALSE(p->playing());
  editor.loop = false;
  editor.project->playhead_ms = 100;
  tick(0.1);
  EXPECT_DOUBLE_EQ(editor.project->playhead_ms, 0);
  EXPECT_EQ(editor.shuttle_speed, 0);
}

// The clock's last frame may stand a fraction of a millisecond before the
// end (within the half millisecond taken as the end): the play stops there
// and the playhead rests on the end itself, so the time reads the end.
TEST_F(Playback, APlayThatReachesTheEndRestsOnTheEnd) {
  open_project(1000);
  for (const double last : {0.9995, 0.9999, 1.0, 1.02}) {
    ScriptedPlayer* p = attach();
    editor.playing = true;
    editor.project->playhead_ms = 0;
    tick();
    p->time = last;
    tick();
    EXPECT_FALSE(editor.playing) << last;
    EXPECT_FALSE(p->playing()) << last;
    EXPECT_DOUBLE_EQ(editor.project->playhead_ms, 1000) << last;
  }
}

TEST_F(Playback, MovingThePlayheadWhilePlayingRestartsThePlayerThere) {
  open_project(10000);
  ScriptedPlayer* p = attach();
  editor.playing = true;
  tick();
  EXPECT_EQ(p->starts, 1);
  p->time = 0.5;
  tick();
  EXPECT_DOUBLE_EQ(editor.project->playhead_ms, 500);
  editor.project->playhead_ms = 4000;  // a click on the timeline
  tick();
  EXPECT_EQ(p->starts, 2);
  EXPECT_DOUBLE_EQ(p->last_start, 4.0);
}

TEST_F(Playback, EnergySaverPacesRepaintsAtAboutThirtyAFrame) {
  open_project(10000);
  ScriptedPlayer* p = attach();
  editor.playing = true;
  editor.prefs.energy_mode = editor::EnergyMode::EnergySaver;
  const std::pair<std::uint32_t, double> cases[] = {{60, 1.0 / 30}, {25, 1.0 / 25}};
  for (const auto& [fps, delay] : cases) {
    editor.project->style.fps = fps;
    p->time = 2.0;
    ui_kit::FrameInput in;
    host.begin_frame(in);
    frame::run_playback_clock(editor, host, 0.01);
    EXPECT_FALSE(host.repaint_requested());
    ASSERT_TRUE(host.repaint_after());
    EXPECT_NEAR(*host.repaint_after(), delay, 1e-6) << fps;
    host.end_frame();
  }
  // Paused: no repaint at all.
  editor.playing = false;
  ui_kit::FrameInput in;
  host.begin_frame(in);
  frame::run_playback_clock(editor, host, 0.01);
  EXPECT_FALSE(host.repaint_requested());
  EXPECT_FALSE(host.repaint_after());
  host.end_frame();
}

TEST(NextFrameDelay, WaitsForTheFollowingFrameNearABoundaryAndNeverLessThanAMillisecond) {
  struct Case {
    double t_ms;
    std::uint32_t rate;
    double delay_s;
  } cases[] = {
      {999.9999, 30, 1.0 / 30},            // a hair before a boundary counts as on it
      {1000, 30, 1.0 / 30},
      {1010, 30, (1033.3333333 - 1010) / 1000},
      {33.0, 30, (33.3333333 - 33.0) / 1000},  // 0.33 ms away: the floor of 1 ms
      {0, 0, 1.0},                          // no rate counts as one a second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t_ms);
    EXPECT_NEAR(frame::next_frame_delay(c.t_ms, c.rate), std::max(c.delay_s, 0.001), 1e-6);
  }
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// The heap is given back once a second after the last busy frame, once per
// rest: never while busy, never twice in one rest, again after new work.
TEST(HeapRest, GivesTheHeapBackOnceASecondIntoEachRest) {
  using frame::HeapRest;
  const HeapRest::Clock::time_point t0{};
  auto at = [&](double s) { return t0 + std::chrono::duration_cast<HeapRest::Clock::duration>(std::chrono::duration<double>(s)); };
  HeapRest rest;
  struct Step {
    double at;
    bool busy;
    bool due;
  };
  const Step steps[] = {
      {0.0, false, false},  // nothing happened yet: no rest is owed
      {5.0, false, false},
      {6.0, true, false},   // playing
      {6.5, true, false},
      {7.0, false, false},  // stopped: the wait runs from the last busy frame
      {7.4, false, false},
      {7.6, false, true},   // a second after it
      {9.0, false, false},  // once per rest
      {20.0, true, false},  // a scrub
      {20.9, false, false},
      {21.0, false, true},
  };
  for (const Step& s : steps) EXPECT_EQ(frame::heap_due(rest, s.busy, at(s.at)), s.due) << "at " << s.at;
}

// The trim at rest takes every heap arena's lock in turn: it runs behind the
// window, never on the thread that builds the frames.
TEST_F(Playback, TheHeapIsGivenBackAtRestBehindTheWindow) {
  open_project(1000);
  {
    std::lock_guard lock(g_trims_mutex);
    g_trims_on_window.clear();
  }
  auto trims = [] {
    std::lock_guard lock(g_trims_mutex);
    return g_trims_on_window;
  };
  // The rest's first trim comes a second after the last busy frame.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (trims().empty() && std::chrono::steady_clock::now() < until) {
    host.begin_frame(ui_kit::FrameInput{});
    frame::give_back_heap_at_rest(editor, host);
    host.end_frame();
    retire::process().drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::vector<bool> seen = trims();
  ASSERT_FALSE(seen.empty()) << "no trim at rest";
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 0) << "the window thread trimmed the heap itself";
}

// With the program's heap policy a worker thread's heap gives back a
// frame-sized block once it is freed, also after earlier ones came and went
// (the allocator's own rule keeps up to twice the largest block freed at
// the top of each thread's heap, where a trim cannot reach it).
TEST(HeapPolicy, AFreedFrameLeavesNoSpaceInAWorkerThreadsHeap) {
  frame::set_heap_policy();
  constexpr std::size_t kFrame = 1920 * 1080 * 3 / 2;  // a decoded 1080p frame
  static void* volatile keep = nullptr;
  std::size_t before = 0, after = 0;
  std::thread worker([&] {
    keep = std::malloc(64);  // the thread's heap
    std::free(keep);
    before = ::mallinfo2().arena;
    for (int i = 0; i < 3; ++i) {
      keep = std::malloc(kFrame);
      std::memset(keep, 1, kFrame);
      std::free(keep);
    }
    after = ::mallinfo2().arena;
  });
  worker.join();
  EXPECT_LE(after, before + frame::kHeapKeepsAtTop);
}

}  // namespace
}  // namespace palvoro::test
