#include "compositor/src/playback/program_rehearsal.h"

#include "compositor/src/playback/rehearsal_shared.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "base/src/owned_thread.h"
#include "base/src/heap.h"
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/src/cores.h"
#include "base/src/held_frames.h"
#include "base/src/retire.h"
#include "base/src/window_first.h"
#include "compositor/src/export/render_context.h"
#include "compositor/src/export/source_frames.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/playback/play_clock.h"
#include "gpu/src/gpu.h"
#include "gpu/src/program_counts.h"
#include "base/src/log_print.h"


namespace palvoro::player {

using rehearsal::kFirstSeconds;
using rehearsal::lower_priority;

namespace {

// How many devices draw a preview's first seconds at once: one for every
// few of the cores this process may use, the preview's own threads, the
// window and the decoders keeping the rest.
std::uint32_t code_shares() { return std::clamp<std::uint32_t>(usable_cores() / 3, 1, 4); }

}  // namespace

std::uint32_t code_preparation_devices() { return code_shares() + 1; }

namespace {

// Past the first second, how far from the playhead the shares draw.
constexpr double kSharedSeconds = 10;

}  // namespace

struct PreviewCodeShares::Progress {
  std::mutex mutex;
  Condition changed{"the preview's code shares' progress"};
  std::uint32_t left = 0;  // shares yet to draw the first seconds
  std::atomic<bool> drew{false};
  // Each share's frames recorded so far (0 before it draws); none once it
  // has ended, drawn or not.
  std::vector<std::optional<std::uint64_t>> frames;
  // The fewest frames any share still drawing has recorded (none: none
  // draws). Under the mutex.
  std::optional<std::uint64_t> covered() const {
    std::optional<std::uint64_t> least;
    for (const auto& f : frames)
      if (f && (!least || *f < *least)) least = f;
    return least;
  }
};

PreviewCodeShares& PreviewCodeShares::operator=(PreviewCodeShares&& other) noexcept {
  if (this != &other) {
    stop();
    cancel_ = other.cancel_;
    programs_ = std::move(other.programs_);
    progress_ = std::move(other.progress_);
    threads_ = std::move(other.threads_);
  }
  return *this;
}

bool PreviewCodeShares::start(const Scene& scene, const RehearsalOptions& options, const ProgramRehearsal& programs) {
  stop();
  if (!programs.progress()) return false;
  cancel_ = CancelFlag();
  programs_ = programs.progress();
  progress_ = std::make_shared<Progress>();
  // Each share's screen of its own wakes its threads for every pass where
  // the process opened none that shade on the drawing thread (a process
  // other than the program, or one without an X display): one share there.
  const std::uint32_t shares = gpu::own_screens_on_the_drawing_thread() > 0 ? code_shares() : 1;
  progress_->left = shares;
  progress_->frames.assign(shares, std::uint64_t{0});
  auto shared_scene = std::make_shared<const Scene>(scene);
  const gpu::SharedStates states;
  for (std::uint32_t k = 0; k < shares; ++k) {
    RehearsalOptions mine = options;
    mine.shared_states = states;
    mine.span_s = kFirstSeconds + kSharedSeconds;
    auto thread = OwnedThread::spawn_with(
        cancel_, "preview-code",
        [scene = shared_scene, mine, programs = programs_, progress = progress_, k](const CancelFlag& cancel) {
      prepare_behind_the_frames();
      bool told = false;
      auto say_done = [&] {
        if (told) return;
        told = true;
        {
          std::lock_guard lock(progress->mutex);
          --progress->left;
        }
        progress->changed.notify_all();
      };
      // Where it stands, for the preview's own device following it.
      auto say_frames = [&](std::optional<std::uint64_t> frames) {
        {
          std::lock_guard lock(progress->mutex);
          progress->frames[k] = frames;
        }
        progress->changed.notify_all();
      };
      // Begun as soon as the rehearsal links a program, each share asks for
      // a frame's programs just after it: the program store hands out the
      // link in progress rather than linking it again.
      {
        std::unique_lock lock(programs->mutex);
        programs->changed.wait(lock, [&] {
          return programs->first_seconds_done || programs->linked || cancel.is_cancelled();
        });
      }
      // With every program kept from an earlier run, the driver most likely
      // keeps their code too.
      if (cancel.is_cancelled() || !(programs->linked || driver_code_prepared_here())) {
        say_frames(std::nullopt);
        return say_done();
      }
      Status drawn = [&]() -> Status {
        gpu::DeviceOptions device_options{"preview-code"};
        device_options.own_screen = true;
        device_options.shades_corners_only = true;
        PV_TRY_ASSIGN(gpu::Device device, gpu::Device::request(device_options));
        Status done = [&]() -> Status {
          PV_TRY_ASSIGN(std::unique_ptr<RehearsalRun> run, RehearsalRun::start(device, *scene, mine, true));
          progress->drew = true;
          say_frames(0);
          run->stop_when(cancel);
          bool lowered = false;
          while (!cancel.is_cancelled()) {
            // Past its first seconds, the code of later frames waits for a
            // play past its own first seconds to end: those frames make
            // what they lack as they come.
            if (run->first_seconds_done() && !rehearsal::wait_while_the_play_goes_on(cancel)) break;
            PV_TRY_ASSIGN(bool more, run->step());
            say_frames(run->report().frames);
            if (run->first_seconds_done()) say_done();
            // The frames further on give way to the preview.
            if (!lowered && run->far_from_playhead()) {
              lower_priority();
              lowered = true;
            }
            if (!more) break;
          }
          return ok();
        }();
        device.let_go();
        return done;
      }();
      say_frames(std::nullopt);
      say_done();
      heap::give_back_here();
      if (!drawn) palvoro::log::print("player: preparing the preview's driver code: %s\n", drawn.error().to_string().c_str());
        },
        // A share waiting for the programs or for a play to end wakes to
        // the stop.
        [programs = programs_] {
          { std::lock_guard lock(programs->mutex); }
          programs->changed.notify_all();
          rehearsal::wake_for_stop();
        });
    if (!thread) {
      std::lock_guard lock(progress_->mutex);
      progress_->left -= shares - k;
      for (std::uint32_t j = k; j < shares; ++j) progress_->frames[j].reset();
      break;
    }
    threads_.push_back(std::move(*thread));
  }
  progress_->changed.notify_all();
  return !threads_.empty();
}

bool PreviewCodeShares::wait_first_seconds(std::chrono::milliseconds limit) {
  if (!progress_) return true;
  std::unique_lock lock(progress_->mutex);
  return progress_->changed.wait_for(lock, limit, [&] { return progress_->left == 0; });
}

bool PreviewCodeShares::drew() const { return progress_ && progress_->drew; }

bool PreviewCodeShares::wait_covers(std::uint64_t frames, std::chrono::milliseconds limit) {
  if (!progress_) return true;
  std::unique_lock lock(progress_->mutex);
  return progress_->changed.wait_for(lock, limit, [&] {
    const auto covered = progress_->covered();
    return !covered || *covered > frames;
  });
}

void PreviewCodeShares::stop() {
  // Every share is told before any is waited for.
  for (OwnedThread& t : threads_) t.ask_to_stop();
  threads_.clear();
}

}  // namespace palvoro::player
