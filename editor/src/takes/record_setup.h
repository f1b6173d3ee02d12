#pragma once
// What recording yourself is set up with before it starts, and two pieces of
// its setup sheet: the camera preview that runs while the sheet is open
// (the chosen camera, else the default one), and the summary row that says
// what will be recorded, with a "Change" button that opens the caller's
// menu of choices.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/error.h"
#include "editor/src/takes/record_scope.h"
#include "recorder/src/camera.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

// The camera as recording yourself uses it: a live picture while the sheet
// is open, then the take's video written into a folder.
class LiveCamera {
 public:
  virtual ~LiveCamera() = default;
  virtual std::shared_ptr<const CameraPreviewFrame> latest_preview() = 0;
  // Creates the folder and writes the camera into it from the next frame on.
  virtual Status record_to(const std::filesystem::path& folder) = 0;
  // The capture clock (s) of the first frame written, once there is one.
  virtual std::optional<double> first_frame_clock() = 0;
  // Why the camera stopped, when it failed.
  virtual std::optional<std::string> error_text() = 0;
  struct Written {
    double start_clock = 0;  // s, the capture clock of the first frame
    double duration_ms = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };
  // Stops the camera and finishes the video; nothing when no frame was written.
  virtual Result<std::optional<Written>> stop() = 0;
};
// Opens a camera (the system's default one for none) at most `lines` high.
using CameraStarter =
    std::function<Result<std::unique_ptr<LiveCamera>>(const std::optional<std::string>& id, std::uint32_t lines)>;
// The system's cameras, through the recorder's camera take.
CameraStarter system_camera();

struct RecordSetup {
  record_scope::RecordScope scope = record_scope::scope::WholeVideo{};
  // The deck presented, with the output range (ms) it was given for.
  std::optional<std::string> deck_name;
  std::optional<std::pair<double, double>> deck_range;
  // Shown in the sheet in place of the camera picture.
  std::optional<std::string> inline_error;
  // The running camera that feeds the live view before and during recording.
  std::unique_ptr<LiveCamera> camera_preview;
  bool use_microphone = true;
  bool voice_only = false;
  // Opens the preview's camera; the system's when empty.
  CameraStarter open_camera;

  // Starts the preview when none runs: on the saved camera, else on the
  // system's default one, at most 1080 lines. When both fail the inline
  // error says why.
  void start_camera();
  void start_camera(const std::optional<std::string>& saved_camera);
  // Stops the preview when one runs; what it recorded is dropped.
  void stop_camera();
};

namespace record_setup {

// The row's text block: the title in semibold 13, then "first · second" in
// regular 12, two points apart.
void summary_text(ui_kit::Ui& ui, std::string_view title, std::string_view first, std::string_view second,
                  ui_kit::Color title_color, ui_kit::Color detail_color);
// "Change" with a caret; a press opens a menu under it whose contents
// `menu` draws (answering true closes it).
void change_button(ui_kit::Ui& ui, const std::function<bool(ui_kit::Ui&)>& menu);

}  // namespace record_setup
}  // namespace palvoro
