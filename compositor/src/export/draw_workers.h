#pragma once
// A video export's frames drawn by several workers at once. On a device that
// shades on the processor one frame's draw leaves cores idle between its
// passes (each pass waits for the one before it), so each worker has its
// own device and compositor, and draws runs of a few frames in a row (so
// that the scene's per-thread memos of the frame before hold): whichever
// worker is free takes the next run, so a worker that draws slowly (its
// screen's threads behind other programs') draws fewer runs and never holds
// the others up. The recording and the camera are decoded once, on a thread
// of their own, and their pictures shared between the workers. The frames
// come out in frame order.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/channel.h"
#include "base/src/error.h"
#include "base/src/thread.h"
#include "compositor/src/export/export_plan.h"
#include "compositor/src/export/source_frames.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::exporting {

using WorkerFrameBuilder =
    std::function<Result<compositor::FrameBlocks>(compositor::Compositor&, const Scene&, double t)>;

struct DrawJob {
  std::uint32_t width = 0, height = 0, fps = 30;
  std::uint64_t first = 0, count = 0;  // frame indices first .. first + count
  unsigned workers = 1;
  // The export's cancel: a worker stops at its next frame, or in the middle
  // of waiting for one, once it is set.
  CancelFlag cancel;
  // Called by a worker as it starts each run of frames (the run's number,
  // from 0), before it draws it; a test holds a worker there.
  std::function<void(std::uint64_t run)> on_run;
};

// How many workers draw an export when the caller does not say: one per
// drawing screen of the process (gpu::drawing_screens) wherever two of them
// can run at once, else one. Workers on one screen draw one at a time, so
// more than one a screen only costs memory. A worker's passes each wait for
// the one before, which leaves cores idle between them even on two cores:
// a second screen fills them, so the frames come faster for a few per cent
// more processor time a frame (the export benchmark's figures on two, four
// and eight cores).
inline constexpr unsigned kCoresForEveryScreen = 2;
unsigned draw_workers_for(unsigned cores, unsigned screens);
unsigned default_draw_workers();
// The frames of one run at this size.
std::uint64_t chunk_frames(std::uint32_t width, std::uint32_t height);

class DrawWorkers {
 public:
  // Starts the workers. `scene` and `build` must outlive this object; the
  // builder is called on the workers' threads, each with its own compositor.
  // A worker stops when no run is left, when the job's cancel is set or
  // when this object stops it.
  DrawWorkers(const Scene& scene, const DrawJob& job, WorkerFrameBuilder build);
  DrawWorkers(const DrawWorkers&) = delete;
  DrawWorkers& operator=(const DrawWorkers&) = delete;
  ~DrawWorkers();

  // Waits until every worker has its compositor ready: the picture warnings
  // (once, from the first worker), or the first worker's failure.
  Result<std::vector<std::string>> ready();
  // The next frame's pixels, in frame order (none: the frame before it
  // again); a failure once.
  Result<std::vector<std::uint8_t>> next();
  // Takes back the bytes of a frame `next` gave, once they are used: a
  // worker reads a later frame into them (in place of a fresh frame's
  // worth of memory made and cleared for every frame).
  void recycle(std::vector<std::uint8_t> bytes);
  // Stops the workers and waits for them (the destructor does too).
  void stop();
  // Per frame over the frames drawn: decoding and upload, describing,
  // drawing, reading back (each worker's own time on its frames).
  ExportStageTimes stages() const;

  struct Worker;
  // What the workers share: the runs still to draw, handed out in order,
  // and which worker took each.
  struct Runs {
    std::mutex mutex;
    std::uint64_t next = 0, count = 0, length = 1;
    SharedDecode* shared = nullptr;
  };
  // Frames' bytes handed back, for the workers to read frames into.
  struct Spare {
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t most = 0;
    std::vector<std::uint8_t> take();
    void give(std::vector<std::uint8_t> bytes);
  };

 private:
  std::unique_ptr<Spare> spare_ = std::make_unique<Spare>();
  // Declared before the workers, so that they outlive their threads.
  std::unique_ptr<SharedDecode> shared_;
  std::unique_ptr<Runs> runs_ = std::make_unique<Runs>();
  // The worker of each run, in run order, as the workers take them.
  Receiver<unsigned> takers_;
  // Ends every worker's waits at once (stop).
  CancelFlag stopping_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::uint64_t next_ = 0, left_in_run_ = 0;
  unsigned drawing_ = 0;
  std::uint64_t count_ = 0;
  bool failed_ = false;
};

}  // namespace palvoro::exporting
