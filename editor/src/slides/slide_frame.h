#pragma once
// A recording frame as a slide's picture: the frame under the playhead is
// drawn on a "slide-recording-frame" thread into a staging folder inside the
// project, then, if the slide and its picture are still what they were when
// the capture started, it becomes that picture as one undo step ("Use
// recording frame") and moves to its place under "assets". A capture that
// fails or is abandoned leaves no file behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "base/src/window_jobs.h"
#include "compositor/src/scene/scene.h"
#include "editor/src/state/asset_stage.h"
#include "project/src/slides/slide.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

struct Editor;
struct EditorState;

namespace slide_frame {

// What a capture writes into, as it was when the capture started.
struct FrameCaptureTarget {
  std::optional<std::filesystem::path> picture;  // the side's picture then
  PictureFit fit = PictureFit::Fill;
  std::uint64_t stamp = 0;  // the open project's session
  std::uint64_t slide = 0;
  std::uint64_t part = 0;  // the clip key of the slide's first clip
  bool after = false;      // the After picture of a Before / After slide
};

// Whether a frame may go into that picture of that slide now.
Result<FrameCaptureTarget> check_target(const EditorState& s, std::uint64_t slide, bool after);
// Whether a finished capture may still land; the slide's id when it may.
Result<std::uint64_t> validate_target(const FrameCaptureTarget& target, const EditorState& s);

// The project's frame as a slide picture shows it: its crop and privacy
// masks, without the camera, the pointer, captions, key presses, callouts
// and loupes.
Scene capture_scene(EditorState& s);
// Draws the frame at `ms` into "recording-frame.png" in `folder` (made when
// missing); refused when that file is already there.
Result<std::filesystem::path> reserve_capture_path(const Scene& scene, double ms, const std::filesystem::path& folder,
                                                   const CancelFlag& cancel = {});

// What the worker hands back once.
struct CaptureResult {
  Result<std::filesystem::path> picture = fail("Frame capture stopped before finishing");
  std::optional<projects::AgentStage> stage;
};

// The one pending capture of the editor: its target, its job and its
// result once the job answered. Dropping it tells the job to stop (its stage
// is deleted) and drops the answer; the job ends behind the window.
struct PendingCapture {
  explicit PendingCapture(std::function<void()> wake) : jobs(std::move(wake)) {}
  FrameCaptureTarget target;
  WindowJobs jobs;
  WindowJob job;
  std::optional<CaptureResult> result;
};

// Starts the job for a stage already made; its result lands in `pending`
// at a later `answer_ready` of its set.
Result<std::shared_ptr<PendingCapture>> start_worker(std::shared_ptr<const Scene> scene, double ms,
                                                     projects::AgentStage stage, FrameCaptureTarget target,
                                                     std::function<void()> wake);

// Puts the captured picture on the slide as one step "Use recording frame"
// and publishes its stage; on any failure the editor state is as it was and
// the stage is deleted.
Status apply_frame_capture(EditorState& s, const FrameCaptureTarget& target, const std::filesystem::path& picture,
                           projects::AgentStage stage);

// The slide card's request: capture the frame at `ms` for that picture.
void start_capture(Editor& e, std::uint64_t slide, double ms, bool after);
// Once a frame: drops a capture of another project, and applies a finished
// one unless a pointer button is held.
void poll_capture(Editor& e, ui_kit::Host& host);
// The "Use current frame" button with its hint, for one picture of the
// selected slide.
void capture_row(ui_kit::Ui& ui, Editor& e, const SlideItem& slide, bool after);

}  // namespace slide_frame
}  // namespace palvoro
