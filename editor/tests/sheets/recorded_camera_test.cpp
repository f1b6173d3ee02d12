// The camera recorded with a take, in the editor: analysed in the background
// from the project's opening on, its person mattes used by the frame export,
// the Camera tab's word when no matte network can be had, and Cancel export
// while the camera is analysed. The person matte network is a tiny one
// written by the test (it takes the red of a picture as the person) in the
// data folder, where a person puts a network of their own.

#include <gtest/gtest.h>

#include "base/src/retire.h"

#include <httplib.h>

#include <chrono>
#include <thread>

#include "compositor/src/camera/person_matte.h"
#include "compositor/testing/tiny_matte_network.h"
#include "editor/src/commands/guard.h"
#include "compositor/testing/recorded_camera.h"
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
  void open_with_camera(double seconds, std::uint32_t camera_fps, const std::string& name = "Demo") {
    const fs::path rec = dir / (name + " recording");
    write_recording_with_camera(rec, seconds, camera_fps);
    auto opened = EditorState::open(rec);
    ASSERT_TRUE(opened) << opened.error().to_string();
    opened->style.width = 320;
    opened->style.height = 180;
    opened->style.fps = 10;
    opened->style.background.choice = Background::Solid{};
    auto saved = opened->save_to(dir / name);
    ASSERT_TRUE(saved) << saved.error().to_string();
    project_folder = *saved;
    editor.project.emplace(std::move(*opened));
  }

  // The saved project opened again, as the home screen opens it.
  void open_again() {
    editor.project.reset();
    auto opened = EditorState::open(project_folder);
    ASSERT_TRUE(opened) << opened.error().to_string();
    editor.project.emplace(std::move(*opened));
  }

  // The access record whose label is `label`, or none.
  const ui_kit::AccessNode* node_labelled(const std::string& label) {
    for (const auto& n : script.host.access_nodes())
      if (n.label == label) return &n;
    return nullptr;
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
  // The preview hears of the new results, as results that are not the
  // person's edit (the paused stage does not hold the window for them); the
  // edit itself did not change, so nothing kept by it (the timeline) is
  // made again.
  const std::uint64_t edit_before = editor.project->edit_revision;
  const std::uint64_t scene_before = editor.project->scene_revision();
  frame();
  EXPECT_EQ(editor.project->edit_revision, edit_before);
  EXPECT_GT(editor.project->scene_revision(), scene_before);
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
    if (n.label == problem->text()) note = &n;
  ASSERT_TRUE(note) << "no note in the Camera tab";
  EXPECT_NE(problem->what_to_do.find("Connect this computer to the internet"), std::string::npos) << problem->what_to_do;
  EXPECT_TRUE(has_text("Cutout and the Blur, Dim, Colour and Image backgrounds"));
  picture("camera-tab-no-matte-network");

  command(CommandTag::ExportFrame);
  frames_while([&] { return !exporting().frame_jobs.empty(); });
  const fs::path png = dir / "Demo frame 0m00.000s.png";
  ASSERT_TRUE(fs::exists(png));
  EXPECT_GT(blue_share(png), 0.01) << "the whole camera picture, room and all";
}

// The hub refused the default network (or was never reached) when the take
// was first opened; the person then puts a network in the folder and opens
// the project again: the export and the editor's background analysis make
// the mattes the take lacks, and the person is cut out.
TEST_F(RecordedCamera, ATakeAnalysedWithoutANetworkIsCutOutOnceOneIsPutThere) {
  open_with_camera(2.0, 10);
  frame();
  wait_for_background_analysis();
  ASSERT_FALSE(analysis()->has_mattes_at(1.0));
  ASSERT_TRUE(analysis()->missing_blocks(true).empty());
  if (!put_network()) GTEST_SKIP() << "python3-onnx is not installed";

  // The export alone: the background analysis is kept from starting.
  open_again();
  editor.project->recording_camera_inputs = std::vector<fs::path>{editor.project->recording.cameras[0]->folder};
  frame();
  ASSERT_FALSE(editor.project->recording_camera_analysis);
  editor.project->style.camera.default_layout = CameraLayout::Cutout;
  editor.project->set_playhead_clamped(1000);
  command(CommandTag::ExportFrame);
  frames_while([&] { return !exporting().frame_jobs.empty(); });
  const fs::path png = dir / "Demo frame 0m01.000s.png";
  ASSERT_TRUE(fs::exists(png));
  EXPECT_TRUE(analysis()->has_mattes_at(1.0)) << "the export made no mattes";
  EXPECT_LT(blue_share(png), 0.002) << "the camera's room shows";

  // The editor's background analysis, with another network put there.
  fs::remove(webcam::own_matte_model_dir() / "tiny.onnx");
  ASSERT_TRUE(write_tiny_matte_network(webcam::own_matte_model_dir() / "other.onnx",
                                       TinyMatteNetwork{3, 36, 64, {{"input_range", "0..1"}}}));
  open_again();
  EXPECT_FALSE(analysis()->missing_blocks(true).empty());
  frame();
  wait_for_background_analysis();
  EXPECT_TRUE(analysis()->missing_blocks(true).empty());
  ASSERT_TRUE(analysis()->has_mattes_at(1.0));
  EXPECT_EQ(analysis()->block_at(1.0)->matte_network, webcam::available_matte_network());
  EXPECT_FALSE(webcam::matte_network_problem());
}

// The Camera tab's note when no network can be had: the cause in a
// sentence, what to do in another, the folder on its own line with a button
// that opens it; the transport's words stay in the log.
TEST_F(RecordedCamera, TheCameraTabSaysWhyThereIsNoNetworkWhatToDoAndWhere) {
  httplib::Server hub;
  hub.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) { res.status = 403; });
  const int port = hub.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { hub.listen_after_bind(); });
  while (!hub.is_running()) std::this_thread::yield();
  struct Case {
    const char* name;
    std::string endpoint;
    bool grey_network;
    webcam::MatteProblem::Kind kind;
    const char* cause;
    const char* what_to_do;
  };
  const Case cases[] = {
      {"offline", "http://127.0.0.1:9", false, webcam::MatteProblem::Kind::Offline, "this computer is offline",
       "Connect this computer to the internet"},
      {"refused", fmt::format("http://127.0.0.1:{}", port), false, webcam::MatteProblem::Kind::Refused,
       "the model hub answered that it doesn\u2019t offer the default one", "Put a person matte network"},
      {"unusable", "http://127.0.0.1:9", true, webcam::MatteProblem::Kind::Unusable,
       "grey.onnx isn\u2019t a network this program can use", "remove it to use the default network"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv endpoint("HF_ENDPOINT", c.endpoint);
    fs::remove_all(webcam::own_matte_model_dir());
    if (c.grey_network && !write_tiny_matte_network(webcam::own_matte_model_dir() / "grey.onnx", {1, 48, 64, {}}))
      GTEST_SKIP() << "python3-onnx is not installed";
    open_with_camera(1.0, 10, c.name);
    frame();
    wait_for_background_analysis();
    const auto problem = webcam::matte_network_problem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind, c.kind);
    EXPECT_NE(problem->cause.find(c.cause), std::string::npos) << problem->cause;
    EXPECT_NE(problem->what_to_do.find(c.what_to_do), std::string::npos) << problem->what_to_do;
    for (const char* transport : {"127.0.0.1", "403", "server said", "Failed to connect"})
      EXPECT_EQ(problem->text().find(transport), std::string::npos) << transport << " in " << problem->text();
    EXPECT_EQ(problem->text().find(problem->folder.string()), std::string::npos) << "the folder is on its own line";

    editor.project->style.camera.default_layout = CameraLayout::Cutout;
    editor.tab = InspectorTab::Camera;
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_TRUE(node_labelled(problem->text())) << "no note in the Camera tab";
    EXPECT_TRUE(node_labelled(webcam::own_matte_model_dir().string())) << "no folder line";
    EXPECT_TRUE(node_labelled("Open folder")) << "no button that opens the folder";
    picture(std::string("camera-tab-matte-") + c.name);
  }
  hub.stop();
  serving.join();
}

// Open folder where nothing can open a folder (no file manager on the bus,
// no program for folders) says so in the tab, with the path to copy; the
// note stands above the layouts, whole, at the editor's first size.
TEST_F(RecordedCamera, OpenFolderWithoutAFileManagerSaysSoAndOffersThePath) {
  open_with_camera(1.0, 10);
  frame();
  wait_for_background_analysis();
  ASSERT_TRUE(webcam::matte_network_problem());
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
  ScopedEnv data_dirs("XDG_DATA_DIRS", (dir / "no-data").string());
  editor.project->style.camera.default_layout = CameraLayout::Cutout;
  editor.tab = InspectorTab::Camera;
  for (int i = 0; i < 4; ++i) frame();
  const std::string said = "No file manager could open the folder. Copy its path and open it yourself.";
  EXPECT_FALSE(node_labelled(said));
  // The note and its button are in sight above the timeline.
  const ui_kit::AccessNode* note = node_labelled(webcam::matte_network_problem()->text());
  const ui_kit::AccessNode* size = node_labelled("Size");
  const ui_kit::AccessNode* timeline = node_labelled("Clips");
  ASSERT_TRUE(note && size);
  EXPECT_LT(note->rect.min.y, size->rect.min.y);
  const ui_kit::AccessNode* open = nullptr;
  for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::Button))
    if (n->label == "Open folder") open = n;
  ASSERT_TRUE(open);
  if (timeline) {
    EXPECT_LT(open->rect.max.y, timeline->rect.min.y) << "the button is under the timeline";
  }
  count_editor_wakes();
  ASSERT_TRUE(click_button("Open folder"));
  frames_while([&] { return !node_labelled(said); }, std::chrono::seconds(30));
  ASSERT_TRUE(node_labelled(said));
  ASSERT_TRUE(click_button("Copy path"));
  EXPECT_EQ(script.host.clipboard(), webcam::own_matte_model_dir().string());
  picture("camera-tab-no-file-manager");
}

// While the camera is being cut out the Camera tab says so and
// how far, and the person goes on working; when it is done they say nothing.
TEST_F(RecordedCamera, TheCameraTabAndTheStageShowHowFarTheCutoutIs) {
  if (!put_network()) GTEST_SKIP() << "python3-onnx is not installed";
  open_with_camera(60.0, 5);
  editor.project->style.camera.default_layout = CameraLayout::Cutout;
  editor.tab = InspectorTab::Camera;
  frame();  // starts the background analysis
  auto cutting = [&] {
    const auto work = editor.project->camera_work();
    return work && work->text.rfind("Cutting out the camera: ", 0) == 0;
  };
  frames_while([&] { return !cutting() && editor.project->camera_work().has_value(); }, std::chrono::seconds(30));
  if (!cutting()) GTEST_SKIP() << "the analysis ended before a frame saw it";
  frame();
  const std::string text = editor.project->camera_work()->text;
  bool in_tab = false;
  for (const auto& n : script.host.access_nodes())
    if (n.label.rfind("Cutting out the camera: ", 0) == 0 && n.label.find(" %") != std::string::npos &&
        n.rect.min.x > 900)
      in_tab = true;
  EXPECT_TRUE(in_tab) << "the Camera tab does not say " << text;
  // (This sheet's frames draw no stage, so what the stage says is not
  // looked at here: a label with no box once passed for it.)
  picture("camera-tab-cutting-out");
  wait_for_background_analysis();
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(editor.project->camera_work());
  for (const auto& n : script.host.access_nodes())
    EXPECT_EQ(n.label.find("Cutting out the camera"), std::string::npos) << "still said when done";
  picture("camera-tab-cut-out");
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
  retire::process().drain();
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
  EXPECT_EQ(run.stage->rfind("Cutting out the camera: ", 0), 0u) << *run.stage;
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
