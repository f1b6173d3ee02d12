#pragma once
// Crop mode: while the editor holds a crop draft the stage shows a still
// frame of the recording with the draft's rectangle over it (dragged by its
// body, edges and corners), and a toolbar with the aspect preset, typed size
// and position, reset, Done and Discard. The still frame is read on the
// "crop-frame" thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/src/window_jobs.h"
#include "compositor/src/frames/recording_feed.h"
#include "compositor/src/pictures/picture.h"
#include "editor/src/session/editor.h"
#include "editor/src/stage/crop_geometry.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::crop_mode {

// Which still frame: the recording and a 100 ms bucket of source time.
struct CropFrameKey {
  std::filesystem::path folder;
  std::int64_t bucket = 0;
  bool operator==(const CropFrameKey&) const = default;
};
// floor(ms / 100), a value that is not a number as 0, saturating.
std::int64_t bucket_of(double ms);

// The still frame read behind the window; its answer is taken at the next
// frame of crop mode.
struct FrameRead {
  explicit FrameRead(std::function<void()> wake) : jobs(std::move(wake)) {}
  WindowJobs jobs;
  WindowJob job;
  std::optional<std::shared_ptr<const RgbaPicture>> got;  // once read; null: the frame could not be read
};

struct CropModeState {
  crop_geometry::SnapGuides guides;
  bool have_picture = false;
  std::optional<CropFrameKey> requested;
  std::shared_ptr<FrameRead> pending;
  std::optional<CropFrameKey> shown;
  std::optional<crop_geometry::CropDragStart> drag;  // none while no handle is held
  std::optional<ui_kit::Vec2> press;                 // where the current press began
  bool was_down = false;
  CropModeState() = default;
  CropModeState(CropModeState&&) = default;
  CropModeState& operator=(CropModeState&&) = default;
};

// The picture's rectangle for a source of W × H in the stage's rectangle.
ui_kit::Rect picture_rect(ui_kit::Rect stage, double W, double H);
// The handle a press at `p` takes on the crop `c` (screen points), or none
// outside the crop grown by 12.
std::optional<crop_geometry::CropHandle> handle_at(ui_kit::Rect c, ui_kit::Vec2 p);
// The still frame's source time under the playhead: the playhead's own when
// its session shows the whole recording at the source size, else the middle
// of the nearest session that does.
double crop_frame_ms(const EditorState& editor);
// Reads one frame at `seconds` of the recording, as straight RGBA, its longer
// side at most `max_side`; none when it cannot be read.
std::optional<RgbaPicture> read_frame(const std::vector<feed::FeedSource>& sources, double seconds,
                                      std::uint32_t max_side);

// A preset for the draft: its aspect refits the rectangle.
void set_crop_preset(EditorState& editor, crop_geometry::CropPreset preset);

// One frame of crop mode over the stage's rectangle.
void show(CropModeState& state, ui_kit::Ui& ui, EditorState& editor, ui_kit::Rect stage,
          std::vector<EditorEffect>& out);

}  // namespace palvoro::crop_mode
