// The camera recorded with a take, in the editor: analysed in the background
// from the project's opening on, its person mattes used by the frame export,
// the Camera tab's word when no matte network can be had, and Cancel export
// while the camera is analysed. The person matte network is a tiny one
// written by the test (it takes the red of a picture as the person) in the
// data folder, where a person puts a network of their own.

#include <gtest/gtest.h>

#include <chrono>

#include "compositor/src/camera/person_matte.h"
#include "compositor/testing/tiny_matte_network.h"
#include "editor/src/commands/guard.h"
#include "editor/tests/camera/recorded_camera.h"
#include "editor/tests/sheets/sheet_fixture.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class RecordedCamera : public SheetFixture {
 protected:
  // No model hub here: the default network can never be had.
  ScopedEnv env_hub{"HF_ENDPOINT", "http://127.0.0.1:9"};
  ScopedEnv env_appdata{"APPDATA", std::nullopt};

  // The tiny network as the person's own; false without python3-onnx.
  bool put_network() {
    return write_tiny_matte_network(webcam::own_matte_model_dir() / "tiny.onnx", TinyMatteNetwork{3, 48, 64, {}});
  }

  // A project over a recording of `seconds` whose session has its camera,
  // opened as the home screen opens one.
  void open_with_camera(double seconds, std::uint32_t camera_fps) {
    const fs::path rec = dir / "Demo recording";
    write_recording_with_camera(rec, seconds, camera_fps);
    auto opened = EditorState::open(rec);
    ASSERT_TRUE(opened) << opened.error().to_string();
    opened->style.width = 320;
    opened->style.height = 180;
    opened->style.fps = 10;
    opened->style.background.choice = Background::Solid{};
    auto saved = opened->save_to(dir / "Demo");
    ASSERT_TRUE(saved) << saved.error().to_string();
    project_folder = *saved;
    editor.project.emplace(std::move(*opened));
  }

  std::shared_ptr<webcam::CameraAnalysis> analysis() {
    auto& cams = editor.project->recording.cameras;
    return !cams.empty() && cams[0] ? cams[0]->analysis : nullptr;
  }

  // Waits for the editor's background analysis to end on its own.
  void wait_for_background_analysis() {
    ASSERT_TRUE(editor.project->recording_camera_analysis) << "no analysis was started";
    editor.project->recording_camera_analysis->join();
  }

  void command(CommandTag tag) { workflow::guard_command(editor, script.host, EditorCommand::of(tag)); }

  // The share of blue (the camera's room) among the pixels of a PNG file.
  double blue_share(const fs::path& png) {
    const std::string rgb = run_command("ffmpeg -v error -i '" + png.string() + "' -f rawvideo -pix_fmt rgb24 -");
    if (rgb.size() < 3) return -1;
    std::size_t blue = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
      const int r = static_cast<unsigned char>(rgb[i]), b = static_cast<unsigned char>(rgb[i + 2]);
      if (b > 150 && r < 80) ++blue;
    }
    return double(blue) / double(rgb.size() / 3);
  }
};

TEST_F(RecordedCamera, ItIsAnalysedInTheBackgroundFromTheProjectsOpeningOn) {
  if (!put_network()) GTEST_SKIP() << "python3-onnx is not installed";
  open_with_camera(2.0, 10);
  ASSERT_TRUE(analysis());
  EXPECT_FALSE(analysis()->missing_blocks(true).empty());
  frame();  // the first frame starts the background analysis
  wait_for_background_analysis();
  auto a = analysis();
  EXPECT_TRUE(a->missing_blocks(true).empty());
  ASSERT_TRUE(a->has_mattes_at(1.0)) << "the block was analysed without mattes";
  auto matte = a->matte_at(1.0);
  ASSERT_TRUE(matte);
  // The disc is the person, the room around it is not.
  EXPECT_GT(matte->pixels[std::size_t{matte->height / 2} * matte->width + matte->width / 2], 150);
  EXPECT_LT(matte->pixels[2], 60);
  EXPECT_FALSE(webcam::matte_network_problem());
  // The preview hears of the new results.
  const std::uint64_t before = editor.project->edit_revision;
  frame();
  EXPECT_GT(editor.project->edit_revision, before);
}

// The picture of a frame analyses what the camera still needs first, as the
// movie does, and the mattes cut the person out of the room.
TEST_F(RecordedCamera, TheFrameExportAnalysesTheCameraAndCutsThePersonOut) {
  if (!put_network()) GTEST_SKIP() << "python3-onnx is not installed";
  open_with_camera(2.0, 10);
  // The background analysis is kept from starting: the export alone
  // analyses.
  editor.project->recording_camera_inputs = std::vector<fs::path>{editor.project->recording.cameras[0]->folder};
  frame();
  ASSERT_FALSE(editor.project->recording_camera_analysis);
  ASSERT_FALSE(analysis()->has_mattes_at(1.0));
  editor.project->style.camera.default_layout = CameraLayout::Cutout;
  editor.project->set_playhead_clamped(1000);
  command(CommandTag::ExportFrame);
  frames_while([&] { return !exporting().frame_jobs.empty(); });
  const fs::path png = dir / "Demo frame 0m01.000s.png";
  ASSERT_TRUE(fs::exists(png));
  EXPECT_TRUE(analysis()->has_mattes_at(1.0));
  EXPECT_LT(blue_share(png), 0.002) << "the camera's room shows";
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  fs::copy_file(png, (gallery ? fs::path(gallery) : dir.path()) / "recorded-camera-cutout-frame.png",
                fs::copy_options::overwrite_existing);
}

// Without a matte network the frame shows the whole camera picture, and the
// Camera tab says so where Cutout and the backgrounds are picked.
TEST_F(RecordedCamera, WithoutAMatteNetworkTheCameraTabSaysSoAndWhatToDo) {
  open_with_camera(2.0, 10);
  frame();
  wait_for_background_analysis();
  ASSERT_TRUE(analysis());
  EXPECT_FALSE(analysis()->has_mattes_at(1.0));
  const auto problem = webcam::matte_network_problem();
  ASSERT_TRUE(problem);

  editor.project->style.camera.default_layout = CameraLayout::Cutout;
  editor.tab = InspectorTab::Camera;
  for (int i = 0; i < 4; ++i) frame();
  const ui_kit::AccessNode* note = nullptr;
  for (const auto& n : script.host.access_nodes())
    if (n.label == *problem) note = &n;
  ASSERT_TRUE(note) << "no note in the Camera tab";
  EXPECT_NE(problem->find("Connect this computer to the internet"), std::string::npos) << *problem;
  EXPECT_NE(problem->find(webcam::own_matte_model_dir().string()), std::string::npos) << *problem;
  EXPECT_TRUE(has_text("Cutout and the Blur, Dim, Colour and Image backgrounds"));
  picture("camera-tab-no-matte-network");

  command(CommandTag::ExportFrame);
  frames_while([&] { return !exporting().frame_jobs.empty(); });
  const fs::path png = dir / "Demo frame 0m00.000s.png";
  ASSERT_TRUE(fs::exists(png));
  EXPECT_GT(blue_share(png), 0.01) << "the whole camera picture, room and all";
}

// Cancel while the camera is analysed: the export ends within a second,
// with the camera's blocks still to be analysed, and the bar moved before
// the first frame.
TEST_F(RecordedCamera, CancelExportEndsWithinASecondWhileTheCameraIsAnalysed) {
  if (!put_network()) GTEST_SKIP() << "python3-onnx is not installed";
  open_with_camera(60.0, 5);
  frame();
  // The editor's own analysis would race the export's: it is stopped, and
  // stays stopped while the recording's cameras are the same.
  editor.project->recording_camera_analysis.reset();
  frame();
  exporting().mp4.height = 720;
  exporting().mp4.fps = 10;
  command(CommandTag::Export);
  frame();
  script.press(ui_kit::Key::Enter);
  frame();
  ASSERT_TRUE(exporting().busy());
  // Until a share of the analysis came.
  run_export_while([&] { return !std::get<export_sheet::RunRecord>(exporting().phase).stage_share; },
                   std::chrono::seconds(60));
  ASSERT_TRUE(exporting().busy());
  const auto& run = std::get<export_sheet::RunRecord>(exporting().phase);
  EXPECT_EQ(run.frames_done, 0u);
  ASSERT_TRUE(run.stage);
  EXPECT_EQ(run.stage->rfind("Analyzing the camera\u2026", 0), 0u) << *run.stage;
  EXPECT_TRUE(has_text("% done"));
  ASSERT_TRUE(click_button("Cancel export"));
  const auto cancelled_at = Clock::now();
  run_until_export_ends();
  const auto took = Clock::now() - cancelled_at;
  EXPECT_LT(took, std::chrono::seconds(1)) << std::chrono::duration<double>(took).count() << " s";
  EXPECT_TRUE(std::holds_alternative<export_sheet::phase::Closed>(exporting().phase));
  ASSERT_TRUE(analysis());
  EXPECT_FALSE(analysis()->missing_blocks(false).empty()) << "the analysis ran to its end";
  EXPECT_FALSE(fs::exists(dir / "Demo.mp4"));
}

}  // namespace
}  // namespace palvoro::test
