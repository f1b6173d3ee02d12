#pragma once
// The preview's programs made before it plays. A rehearsal records the
// scene's frames, as a playing preview would draw them, on a compositor and
// device of its own and throws the recorded work away unsubmitted: nothing
// is shaded, but every program a frame asks for is linked, into the
// process-wide store of linked programs (gpu::programs_linked), from which
// the preview's own device loads them when it gets there. The same frames
// recorded again on the preview's device (`RehearsalRun` with `draw`)
// make the driver's code for each state they draw in there.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/src/owned_thread.h"
#include "base/src/condition.h"
#include "base/src/cancel.h"
#include "base/src/error.h"
#include "base/src/pause_gate.h"
#include "base/src/thread.h"
#include "compositor/src/gpu/frame_upload.h"
#include "compositor/src/scene/scene.h"
#include "gpu/src/gpu.h"

namespace palvoro::player {

struct RehearsalOptions {
  // The preview's output size.
  std::uint32_t width = 0, height = 0;
  // The form of the screen's decoded pictures.
  compositor::PixelFormat screen_format = compositor::PixelFormat::Yuv420Video;
  // Where playing starts (output seconds): frames from there to the end
  // come first, then those before it.
  double from_s = 0;
  // Only the frames this far from the playhead (seconds; 0: every frame).
  double span_s = 0;
  // A run that draws shares the states it draws in out with the other
  // runs given the same set (gpu::CommandEncoder::draw_shared).
  std::optional<gpu::SharedStates> shared_states = std::nullopt;
};

// What a rehearsal did.
struct RehearsalReport {
  std::uint64_t frames = 0;  // frames recorded
  std::uint64_t drawn = 0;   // of them, frames drawn for a draw in a state new to the device
  std::uint64_t linked = 0;  // programs it linked (the process's count grew by this much meanwhile at most)
  // Of the frames, playing frames recorded a second time in the same place,
  // reading the backdrop layer the first one left out.
  std::uint64_t backdrops_kept = 0;
  bool cancelled = false;
  double seconds = 0;  // from start to end, on the clock
};


// A rehearsal's frames recorded one at a time, on the device it is started
// on, with a compositor of its own. With `draw`, a frame with a draw in a
// state the device has not drawn in is drawn, each draw shading a corner
// of its target only: a driver that shades on the processor makes each
// state's code in the context that draws, at its first draw, so that one
// made on the preview's own device draws its frames without making any.
class RehearsalRun {
 public:
  static Result<std::unique_ptr<RehearsalRun>> start(const gpu::Device& device, const Scene& scene,
                                                     const RehearsalOptions& options, bool draw);
  ~RehearsalRun();
  RehearsalRun(const RehearsalRun&) = delete;
  RehearsalRun& operator=(const RehearsalRun&) = delete;

  // Makes what the first step's frames draw from (the paused frame at the
  // playhead: its pictures, cards and levels) without recording anything,
  // so that the first step does not make them: for a run begun before
  // whatever it must give way to can come.
  Status prepare_first();
  // Records the next frame (the first step: the three frames Play on the
  // paused frame draws first, together), on the device's thread; whether
  // frames are left. Once none are, its compositor and targets are gone.
  Result<bool> step();
  // Once `cancel` is set, a frame being drawn stops between two draws.
  void stop_when(const CancelFlag& cancel);
  // `fn` runs after each frame recorded, on the stepping thread.
  void after_each_frame(std::function<void()> fn);
  // Once `flag` is set, the step gives way: a frame being drawn stops
  // between two draws, and it is recorded again (and counted) at the next
  // step, as is one not begun; the three frames Play on the paused frame
  // draws first are recorded again together, from what the compositor
  // made for them.
  void give_way_when(const CancelFlag& flag);
  // The last step left its frame at a draw whose program was not made yet,
  // on a thread where no link may be made (gpu::NoLinksHere): that frame
  // is recorded again at the next step.
  bool waits_for_programs() const;
  // The first seconds' playing frames are recorded.
  bool first_seconds_done() const;
  bool done() const;
  // Past the frames near the playhead.
  bool far_from_playhead() const;
  // The output time of the frame the next step records (none once done).
  std::optional<double> next_time() const;
  const RehearsalReport& report() const { return report_; }

 private:
  struct Parts;
  RehearsalRun();
  // The steps of a step: one frame recorded (whether whole: not when it
  // gave way before all of it was drawn, or stopped at a program not made
  // yet), the three frames of Play pressed on the paused frame, a frame of
  // a playing phase (the rest's, when `last_phase`), a paused frame.
  bool record(double t);
  bool left_unlinked();
  void record_press_on_paused();
  Status record_playing(std::size_t from, std::size_t to, bool last_phase);
  // After a playing frame at `t` that left its backdrop out: the same frame
  // again, as a second frame in its place draws it (false: it gave way).
  bool record_backdrop_kept(double t);
  void record_paused();
  std::unique_ptr<Parts> parts_;
  RehearsalReport report_;
};

// How far a rehearsal on its thread got: `first_seconds_done` once the
// frames of its first seconds are recorded (or it ended).
struct RehearsalProgress {
  std::mutex mutex;
  Condition changed{"program rehearsal: changed"};
  bool first_seconds_done = false;
  // It has linked a program (set under the mutex, and `changed` told).
  std::atomic<bool> linked{false};
  std::atomic<bool> ended{false};
};

// A rehearsal on a thread of its own ("preview-programs"): cancelled when
// the object goes, and left to end on the retiring thread, so that dropping
// one (a preview's build let go of on the window thread) never waits.
class ProgramRehearsal {
 public:
  ProgramRehearsal() = default;
  ProgramRehearsal(ProgramRehearsal&& other) noexcept
      : cancel_(other.cancel_), report_(std::move(other.report_)), progress_(std::move(other.progress_)),
        thread_(std::move(other.thread_)) {}
  ProgramRehearsal& operator=(ProgramRehearsal&& other) noexcept;
  ~ProgramRehearsal() { let_end(); }

  // Starts rehearsing a copy of `scene` (an earlier rehearsal is stopped):
  // records the scene's output frames of the first seconds from the playhead
  // at its frame rate, as a playing preview draws them (its motion-blur
  // samples, a screen that stays and changes in part, the pictures reduced
  // while playing), then the frame at the playhead as a paused preview draws
  // it (with every motion-blur count it adapts through), then the rest of the
  // frames as playing, on a device of its own. Stopping it ends it between
  // two frames. False when no thread could start.
  bool start(const Scene& scene, const RehearsalOptions& options);
  // Waits, at most `limit`, until the frames of the first seconds are
  // recorded, their programs linked; at once when no rehearsal runs or it
  // got that far. Whether they are.
  bool wait_first_seconds(std::chrono::milliseconds limit);
  // It has ended; false when none was started.
  bool ended() const { return progress_ && progress_->ended; }
  // Waits for the rehearsal to end and returns what it did (none when none
  // ran or it failed).
  std::shared_ptr<const RehearsalReport> wait();
  void stop();
  // Tells it to stop and hands its thread to the retiring thread, which
  // joins it: for a side that must not wait for the frame being recorded
  // (a link can take a while), such as the preview's own drawing.
  void let_end();
  // How far it got (none when none was started).
  const std::shared_ptr<RehearsalProgress>& progress() const { return progress_; }

 private:
  CancelFlag cancel_;
  std::shared_ptr<std::shared_ptr<const RehearsalReport>> report_;
  std::shared_ptr<RehearsalProgress> progress_;
  OwnedThread thread_;
};

// The driver's code for the states a preview's first seconds draw in, made
// at once on a few devices and threads ("preview-code") of their own going
// over the same frames, each state drawn by the first of them to come to it
// (gpu::SharedStates), into the driver's cache on disk: the preview's device
// then finds each state's code there at its own first draw in it, instead
// of making them all one after another. Only on a run that
// links the preview's programs: it begins as soon as a `ProgramRehearsal`
// has linked one, each share asking for a frame's programs just after the
// rehearsal (the program store hands out a link in progress instead of
// linking it again), and ends without drawing where the rehearsal's first
// seconds linked none (the driver most likely keeps their code from the run
// that linked them). Each share's frames so far are told, so that the
// preview's own device can go over each frame once every share has.
// Cancelled and joined when the object goes.
class PreviewCodeShares {
 public:
  PreviewCodeShares() = default;
  PreviewCodeShares(PreviewCodeShares&& other) noexcept
      : cancel_(other.cancel_), programs_(std::move(other.programs_)), progress_(std::move(other.progress_)),
        threads_(std::move(other.threads_)) {}
  PreviewCodeShares& operator=(PreviewCodeShares&& other) noexcept;
  ~PreviewCodeShares() { stop(); }

  // Starts drawing the first seconds from `options.from_s` of a copy of
  // `scene` once `programs` (started over the same scene) has linked a
  // program. False when no thread could start.
  bool start(const Scene& scene, const RehearsalOptions& options, const ProgramRehearsal& programs);
  // Waits, at most `limit`, until every share has drawn the first seconds
  // or ended; at once when none runs. Whether they have.
  bool wait_first_seconds(std::chrono::milliseconds limit);
  // A share has drawn frames (programs were linked on this run).
  bool drew() const;
  // Waits, at most `limit`, until every share still drawing has recorded
  // more than `frames` frames (the same frames in the same order as any
  // other run over the same scene and start): the code of the states those
  // draw in is made, and another device going over them finds it in the
  // driver's cache. Whether they have; true at once once none draws.
  bool wait_covers(std::uint64_t frames, std::chrono::milliseconds limit);
  void stop();

 private:
  struct Progress;
  CancelFlag cancel_;
  std::shared_ptr<RehearsalProgress> programs_;
  std::shared_ptr<Progress> progress_;
  std::vector<OwnedThread> threads_;
};

// The driver's code for the states a take's preview draws, made before any
// project opens, on a device and a thread ("driver-code") of its own that
// runs on what every other thread leaves. A driver that shades on the
// processor keeps the code it makes for each state in its cache on disk, where a preview's device finds
// it at its first draw in that state instead of making it there. The take
// is made up (a screen recording with the pointer moving over it, the zoom
// following the pointer in and out of it, a camera, captions and a
// callout, the default look), so no file is read for it. Only on a run that links those programs: with every one of them
// kept from an earlier run, the driver most likely keeps their code too,
// and the run ends after its first second. Cancelled and joined when the
// object goes, unless it was let end.
class DriverCodePreparation {
 public:
  DriverCodePreparation() = default;
  DriverCodePreparation(const DriverCodePreparation&) = delete;
  DriverCodePreparation& operator=(const DriverCodePreparation&) = delete;
  ~DriverCodePreparation() { stop(); }

  // False when no thread could start. On a run that makes the code, the
  // first seconds of `recent_projects` (the person's most recent first)
  // are drawn before the made-up take; one that cannot be read is passed
  // over.
  bool start(std::vector<std::filesystem::path> recent_projects = {});
  // Waits for it to end and returns what it did (none when it did not run
  // or failed).
  std::shared_ptr<const RehearsalReport> wait();
  // Tells it to stop and waits for its thread.
  void stop();
  // Tells it to stop at its next step (the frame being drawn is not waited
  // for); never waits.
  void cancel();
  // Tells it to stop and hands its thread to the retiring thread, which
  // joins it: for a side that must not wait, such as the window.
  void let_end();

 private:
  CancelFlag cancel_;
  std::shared_ptr<std::shared_ptr<const RehearsalReport>> report_;
  OwnedThread thread_;
};

// The most devices the driver's code is made on at once, each shading
// corners only on a screen of its own (gpu::DeviceOptions::own_screen): the
// start's driver-code preparation and a preview's first seconds' shares
// (`PreviewCodeShares`).
std::uint32_t code_preparation_devices();

// Whether a `DriverCodePreparation` drew in this process (it runs now or
// ran to its end): its programs were then linked there, not by a preview's
// own rehearsal, so a preview still prepares its own device as on a run
// that links them.
bool driver_code_prepared_here();

// A preview opened over `scene` while a `DriverCodePreparation` runs: that
// preparation draws the scene's frames from a second past the preview's
// playhead next (the preview's own preparation does the first ones), so
// that their code is in the driver's cache before the preview plays them.
// Nothing when no preparation runs.
void prepare_opened_project(const Scene& scene, const RehearsalOptions& preview);

// A preview plays: what is shown goes first. A rehearsal's frames far from
// the playhead (past its first round over the frames near it) wait until
// the play ends, and then it goes on where it was. The player holds this
// from Play to the pause, while its first frame waits for the first
// seconds' programs and code too: that frame waits for nothing the far
// frames would make. Past the play's first seconds every preparation here
// (the rehearsal, the shares and the start's driver code, each past its own
// first seconds) waits for it to end.
PauseHold preview_plays();
bool a_preview_plays();
// How many rehearsals and preparations of the driver's code wait for a
// play to end now (its far frames at the gate, or past its first seconds).
std::uint32_t rehearsals_waiting_for_the_play();
// Waits, at most `limit`, until at least `count` of them wait for the play
// to end; whether they do.
bool wait_for_rehearsals_waiting(std::uint32_t count, std::chrono::milliseconds limit);

}  // namespace palvoro::player
