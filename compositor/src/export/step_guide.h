#pragma once
// The step guide: an edited recording as a folder holding a small web page
// and a Markdown walk through it, one picture per click or slide with the
// click marked, and optionally a video that plays from step to step and
// waits at each (with the music as a file of its own that keeps playing
// while the video waits). The folder is built beside its destination and
// put in its place in one move at the end.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "compositor/src/export/export_plan.h"
#include "compositor/src/export/stills.h"
#include "compositor/src/scene/scene.h"
#include "project/src/demo_settings.h"
#include "project/src/interactive_demo/page_model.h"

namespace palvoro::launch {

// The demo as the editor outlined it.
struct StepGuideDemo {
  std::vector<DemoStep> steps;  // output_ms is the step's moment; x, y in recording pixels
  std::optional<std::string> description;
  std::optional<std::string> closing;
  DemoFeel feel = DemoFeel::Calm;
};

struct StepGuideOptions {
  std::string title;
  std::optional<CallToAction> call_to_action;
  std::uint32_t picture_size = 1920;  // the longer side of every picture
  bool single_file = false;           // pictures inside the page, no video
  bool jpeg = false;
  bool with_video = true;
  bool show_camera = true;
  Rgb8 accent = kDefaultAccent;
};

// One picture per kept step: RGBA, the click point in picture pixels and
// the marker's radius (0 for a slide).
struct StepPicture {
  exporting::Picture picture;
  double x = 0;
  double y = 0;
  double radius = 0;
};

struct GuideVideo {
  std::string file = "video.mp4";
  std::optional<std::string> music;  // "music.mp4" when it was written
  double music_gain = 1;
  bool has_sound = false;
};

struct StepGuideResult {
  std::filesystem::path folder;
  std::filesystem::path page;  // the folder's index.html
  std::vector<std::string> warnings;
  DemoPage guide;
  std::size_t steps = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool video = false;
};

struct GuideCancelled {};
using StepGuideOutcome = std::variant<StepGuideResult, GuideCancelled, Error>;

// Whether a guide may be written into the folder: it does not exist, or
// holds only what an earlier guide wrote.
bool folder_takes_guide(const std::filesystem::path& folder);

// Whether the scene makes any sound: extra clips, music, click sounds with
// clicks, or a recorded track (an unreadable recording counts as silent).
bool has_sound(const Scene& scene);

// The steps that can be shown: every slide; a click only when it lies in the
// visible frame at its moment and the camera does not fill the frame then.
std::vector<DemoStep> shown_steps(std::span<const DemoStep> steps, const Scene& scene);

// The moment, in seconds, whose frame a step's picture shows: just before
// its click, or the last moment of its slide (never the first frame of
// what follows).
double picture_moment(const DemoStep& step);

// A copy of the scene at the picture size (its longer side `size`, sides
// even), without burnt-in captions and motion blur, and with the pointer
// held at each click step's place from its picture's moment (at least the
// 50 ms before the click) to the click.
Scene picture_scene(const Scene& scene, std::span<const DemoStep> steps, std::uint32_t size);

// "Screenshot 2 of 5", "Rendering the video… 25%", then the page.
std::string guide_progress_text(std::uint64_t done, std::uint64_t pictures, bool with_video);

// PNG (RGBA) or JPEG at `quality` (alpha dropped).
Result<std::vector<std::uint8_t>> encode_step_picture(const exporting::Picture& picture, bool jpeg, int quality = 90);

// The music alone as a movie of two black 64 × 36 frames a second apart
// around the sound (48 kHz stereo samples).
Status write_music_movie(const std::filesystem::path& path, std::vector<float> samples);

// Where the video waits at each step: a step inside speech waits until 0.12 s
// after the next quiet stretch begins, but no later than the next step, 12 s
// after its own moment or the end of the sound.
std::vector<double> pauses_out_of_speech(std::span<const float> samples, std::span<const double> times);

// The whole export; progress is (done, total) with one unit per picture,
// 40 for the video and one for the page.
StepGuideOutcome export_step_guide(const Scene& scene, const StepGuideDemo& demo,
                                   const std::filesystem::path& folder, const StepGuideOptions& options,
                                   const exporting::Progress& progress, const CancelFlag& cancel);

}  // namespace palvoro::launch
