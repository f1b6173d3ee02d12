#include "compositor/src/playback/program_rehearsal.h"

#include "compositor/src/playback/rehearsal_shared.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "base/src/heap.h"
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/src/cores.h"
#include "base/src/held_frames.h"
#include "base/src/window_first.h"
#include "compositor/src/export/render_context.h"
#include "compositor/src/export/source_frames.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/playback/play_clock.h"
#include "gpu/src/gpu.h"
#include "gpu/src/program_counts.h"
#include "base/src/log_print.h"


namespace palvoro::player {

namespace rehearsal {

void lower_priority() { (void)setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10); }

PauseGate& play_gate() {
  static PauseGate gate;
  return gate;
}

namespace {

struct PlayPosition {
  std::mutex mutex;
  Condition moved{"a preview's playhead"};
  std::optional<double> from;  // none: no play
  std::chrono::steady_clock::time_point since;
  bool held = false;
  // Preparations waiting for a play past its first seconds to end.
  std::uint32_t set_aside = 0;
};

PlayPosition& play_position() {
  static PlayPosition p;
  return p;
}

void set_play_position(std::optional<double> from, bool held,
                       std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now()) {
  PlayPosition& p = play_position();
  {
    std::lock_guard lock(p.mutex);
    p.from = from;
    p.since = since;
    p.held = held;
  }
  p.moved.notify_all();
}

// How soon a stop set without a wake is seen.
constexpr std::chrono::milliseconds kStopLook{50};
// How often work set aside for a play looks again whether it goes on: the
// play's end, a new start and a stop wake it at once; this only bounds a
// wake that never came.
constexpr std::chrono::milliseconds kSetAsideLook{1000};

// Under the position's mutex. A player let go of while playing says the
// play ended; one whose gate opened otherwise plays no more either.
bool goes_on(const PlayPosition& p, std::chrono::steady_clock::time_point now) {
  return p.from && !p.held && play_gate().is_shut() &&
         std::chrono::duration<double>(now - p.since).count() >= kPlaysFirstSeconds;
}

}  // namespace

void play_moves_from(double t, std::chrono::steady_clock::time_point since) { set_play_position(t, false, since); }
void play_held_at(double t) { set_play_position(t, true); }
void play_ended() { set_play_position(std::nullopt, false); }

bool play_goes_on() {
  PlayPosition& p = play_position();
  std::lock_guard lock(p.mutex);
  return goes_on(p, std::chrono::steady_clock::now());
}

bool wait_while_the_play_goes_on(const CancelFlag& stop) {
  PlayPosition& p = play_position();
  std::unique_lock lock(p.mutex);
  bool counted = false;
  while (!stop.is_cancelled() && goes_on(p, std::chrono::steady_clock::now())) {
    if (!counted) {
      counted = true;
      ++p.set_aside;
    }
    p.moved.wait_for(lock, kSetAsideLook);
  }
  if (counted) --p.set_aside;
  return !stop.is_cancelled();
}

bool wait_for_playhead(double t, double ahead, const CancelFlag& stop) {
  PlayPosition& p = play_position();
  std::unique_lock lock(p.mutex);
  for (;;) {
    if (stop.is_cancelled()) return false;
    // A player let go of while playing holds the gate no more.
    if (!p.from || !play_gate().is_shut()) return true;
    const auto now = std::chrono::steady_clock::now();
    const double playhead = *p.from + (p.held ? 0.0 : std::chrono::duration<double>(now - p.since).count());
    const double early = t - ahead - playhead;
    if (early <= 0) return true;
    // Held, the playhead moves only when told.
    const auto until = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(p.held ? 1.0 : early));
    p.moved.wait_for(lock, std::min<std::chrono::steady_clock::duration>(until, kStopLook));
  }
}

void wake_for_stop() {
  PlayPosition& p = play_position();
  { std::lock_guard lock(p.mutex); }
  p.moved.notify_all();
}

}  // namespace rehearsal

using rehearsal::lower_priority;
using rehearsal::play_gate;

namespace {

// The rehearsal has linked a program: the shares of the driver's code begin
// at once, one frame behind it.
void say_linked(RehearsalProgress* progress) {
  if (!progress || progress->linked) return;
  {
    std::lock_guard lock(progress->mutex);
    progress->linked = true;
  }
  progress->changed.notify_all();
}

void say_first_seconds_done(RehearsalProgress* progress) {
  if (!progress) return;
  {
    std::lock_guard lock(progress->mutex);
    progress->first_seconds_done = true;
  }
  progress->changed.notify_all();
}

}  // namespace

namespace {

// How far ahead of a play's playhead the rehearsal following it goes: the
// programs of the next frames are made before they are needed, and no
// more of them while the play's own frames need the processors.
constexpr double kFollowAhead = 2;
// How far from where it began the rehearsal follows such a play.
constexpr double kFollowSeconds = 4;

Status rehearse_on(const gpu::Device& device, const Scene& scene, const RehearsalOptions& options,
                   const CancelFlag& cancel, RehearsalReport& report, RehearsalProgress* progress) {
  const std::uint64_t linked_before = gpu::programs_linked();
  PV_TRY_ASSIGN(std::unique_ptr<RehearsalRun> run, RehearsalRun::start(device, scene, options, false));
  auto note_links = [&] {
    if (progress && !progress->linked && gpu::programs_linked() != linked_before) say_linked(progress);
  };
  note_links();
  // Said as soon as a frame linked anything, not after the whole step (the
  // first step records several frames).
  run->after_each_frame(note_links);
  bool lowered = false, told = false, behind = false, following = false;
  // The programs a play begun at once meets new come in its first seconds
  // (its first frames from rest, the pans and clicks beginning): followed
  // that far, the rest of the way it finds what the rehearsal made behind
  // the frames.
  auto past_the_follow = [&] {
    const auto t = run->next_time();
    return !t || *t >= options.from_s + kFollowSeconds || *t < options.from_s;
  };
  for (;;) {
    if (cancel.is_cancelled()) {
      report = run->report();
      report.cancelled = true;
      return ok();
    }
    // The frames near the playhead race the preview to their programs;
    // those far off give way to it, and so do all past the first seconds
    // where those linked none (every program kept from an earlier run: the
    // rest most likely are too, and there is no link to race).
    const bool kept = run->first_seconds_done() && gpu::programs_linked() == linked_before;
    if (!lowered && (run->far_from_playhead() || kept)) {
      lower_priority();
      lowered = true;
    }
    // Its frames far from the playhead (past the first round over the
    // frames near it) wait for a play to end: the frames shown go first,
    // and the programs those next meet are linked before they get there.
    if (run->far_from_playhead() && !play_gate().wait_open(cancel)) continue;
    // Following a play, the frames just ahead of its playhead come at the
    // preview's priority, no further ahead than it needs them soon, over
    // the play's first seconds; once it ends or is past them, the rest goes
    // behind the frames shown.
    if (following && !lowered && (!a_preview_plays() || past_the_follow() || rehearsal::play_goes_on())) {
      following = false;
      prepare_behind_the_frames();
      behind = true;
    }
    if (following && !lowered) {
      if (auto t = run->next_time(); t && !rehearsal::wait_for_playhead(*t, kFollowAhead, cancel)) continue;
    } else if (run->first_seconds_done() && !rehearsal::wait_while_the_play_goes_on(cancel)) {
      // Past its first seconds a play takes what it meets from there as it
      // comes: the rest waits for its end.
      continue;
    }
    PV_TRY_ASSIGN(bool more, run->step());
    // The first seconds (the first step: what Play's own first frame draws
    // with) are linked at the priority of the preview that began the
    // rehearsal, ahead of anything made for later. Play pressed by then (as
    // the preview showed) has its next frames' programs made at that
    // priority too, just ahead of its playhead, rather than by those frames
    // themselves on the preview's device; otherwise the rest goes behind
    // the frames shown.
    if (!behind && !following && run->first_seconds_done()) {
      if (a_preview_plays()) {
        following = true;
      } else {
        prepare_behind_the_frames();
        behind = true;
      }
    }
    if (run->first_seconds_done() && progress && !told) {
      say_first_seconds_done(progress);
      told = true;
    }
    if (!more) break;
  }
  report = run->report();
  return ok();
}

Result<RehearsalReport> rehearse(const Scene& scene, const RehearsalOptions& options, const CancelFlag& cancel,
                                 RehearsalProgress* progress) {
  RehearsalReport report;
  const auto began = std::chrono::steady_clock::now();
  const std::uint64_t linked_before = gpu::programs_linked();
  // A device of its own, on a screen of its own: it works beside the preview
  // and the other preparations (gpu::DeviceOptions::own_screen).
  gpu::DeviceOptions device_options{"rehearsal"};
  device_options.own_screen = true;
  PV_TRY_ASSIGN(gpu::Device device, gpu::Device::request(device_options));
  Status done = rehearse_on(device, scene, options, cancel, report, progress);
  device.let_go();
  PV_TRY(std::move(done));
  report.linked = gpu::programs_linked() - linked_before;
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return report;
}

}  // namespace

ProgramRehearsal& ProgramRehearsal::operator=(ProgramRehearsal&& other) noexcept {
  if (this != &other) {
    let_end();
    cancel_ = other.cancel_;
    report_ = std::move(other.report_);
    progress_ = std::move(other.progress_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

bool ProgramRehearsal::start(const Scene& scene, const RehearsalOptions& options) {
  stop();
  cancel_ = CancelFlag();
  report_ = std::make_shared<std::shared_ptr<const RehearsalReport>>();
  progress_ = std::make_shared<RehearsalProgress>();
  auto thread = OwnedThread::spawn_with(cancel_, "preview-programs", [scene, options, out = report_,
                                                   progress = progress_](const CancelFlag& cancel) {
    held_frames::hold_step("preview-programs");  // a test hook, off unless set
    auto r = rehearse(scene, options, cancel, progress.get());
    // However it ended, nobody waits for its first seconds any more.
    say_first_seconds_done(progress.get());
    progress->ended = true;
    // Its device, textures and recorded frames are freed by now, most often
    // after the editor's trim at rest, and no trim comes while the preview
    // plays: their pages are given back here, or they stay resident in this
    // thread's heap for as long as the process runs.
    heap::give_back_here();
    if (r) {
      *out = std::make_shared<const RehearsalReport>(*r);
    } else {
      palvoro::log::print("player: preparing the preview's programs: %s\n", r.error().to_string().c_str());
    }
  }, [] {
    // A wait at the play's gate or for the playhead sees the stop at once.
    play_gate().wake_all();
    rehearsal::wake_for_stop();
  });
  if (!thread) {
    progress_.reset();
    return false;
  }
  thread_ = std::move(*thread);
  return true;
}

bool ProgramRehearsal::wait_first_seconds(std::chrono::milliseconds limit) {
  if (thread_.finished() || !progress_) return true;
  std::unique_lock lock(progress_->mutex);
  return progress_->changed.wait_for(lock, limit, [&] { return progress_->first_seconds_done; });
}

std::shared_ptr<const RehearsalReport> ProgramRehearsal::wait() {
  thread_.finish();
  return report_ ? *report_ : nullptr;
}

// Only the holder of the thread cancels: one moved from shares the flag,
// and its thread is gone.
void ProgramRehearsal::stop() { thread_.end(); }

void ProgramRehearsal::let_end() { thread_.let_end(); }

PauseHold preview_plays() { return PauseHold(play_gate()); }

bool a_preview_plays() { return play_gate().is_shut(); }

std::uint32_t rehearsals_waiting_for_the_play() {
  rehearsal::PlayPosition& p = rehearsal::play_position();
  std::lock_guard lock(p.mutex);
  return play_gate().waiting() + p.set_aside;
}

bool wait_for_rehearsals_waiting(std::uint32_t count, std::chrono::milliseconds limit) {
  rehearsal::PlayPosition& p = rehearsal::play_position();
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::uint32_t aside = 0;
    {
      std::lock_guard lock(p.mutex);
      aside = p.set_aside;
    }
    if (aside >= count) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return false;
    // The rest at the gate, counted there; those set aside are looked at
    // again shortly.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
    if (play_gate().wait_for_waiters(count - aside, std::min(left, rehearsal::kStopLook))) return true;
  }
}

}  // namespace palvoro::player
