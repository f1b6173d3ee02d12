#include "compositor/src/camera/camera_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <mutex>
#include <thread>

#include "base/src/log.h"
#include "base/testing/testing.h"
#include "compositor/testing/camera_recording.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using webcam::CameraAnalysis;
using webcam::Face;

constexpr double kInf = std::numeric_limits<double>::infinity();

class CameraStore : public test::TempDirTest {
 protected:
  void write_block(std::uint32_t i, std::vector<Face> faces) {
    fs::create_directories(dir() / "analysis-v2");
    PV_ASSERT_OK(webcam::write_block_file(webcam::analysis_block_path(dir(), i), faces, {}));
  }
  void write_light(std::uint32_t i, std::uint32_t version, std::vector<double> times) {
    fs::create_directories(dir() / "analysis-v2");
    analysis::LightFile f;
    f.version = version;
    for (double t : times) f.light.push_back(analysis::LightSample{.time = t});
    PV_ASSERT_OK(webcam::write_light_file(webcam::light_file_path(dir(), i), f));
  }
};

TEST_F(CameraStore, BlockGeometry) {
  struct Case {
    double duration;
    std::uint32_t blocks;
  };
  for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{std::nan(""), 1}, Case{30, 1}, Case{30.5, 2}, Case{95, 4},
                       Case{1e300, 4294967295u}}) {
    EXPECT_EQ(webcam::block_count(c.duration), c.blocks) << c.duration;
  }
  auto a = CameraAnalysis::open(dir(), 95);
  EXPECT_EQ(a->block_end(2), 90);
  EXPECT_EQ(a->block_end(3), kInf);
  EXPECT_EQ(a->missing_blocks(false), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(CameraAnalysis::open(dir(), 0)->missing_blocks(true), (std::vector<std::uint32_t>{0}));
}

TEST_F(CameraStore, OpensWhatTheCacheHolds) {
  write_block(3, {{92, {0.5, 0.5}, {0.2, 0.2}, 1}, {91, {0.4, 0.5}, {0.2, 0.2}, 1}});
  write_block(1, {{31, {0.5, 0.5}, {0.2, 0.2}, 1}});
  test::write_text(webcam::analysis_block_path(dir(), 2), "BLK1 damaged");
  write_light(0, 1, {1.0, 2.0, 29.5});
  write_light(1, 1, {31.0});
  write_light(2, 2, {61.0});  // another version: skipped

  auto a = CameraAnalysis::open(dir(), 100);
  EXPECT_NE(a->block_at(95), nullptr);
  EXPECT_NE(a->block_at(1e9), nullptr);  // the last block runs on
  EXPECT_EQ(a->block_at(10), nullptr);
  EXPECT_EQ(a->block_at(65), nullptr);
  EXPECT_EQ(a->missing_blocks(false), (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(a->missing_blocks(true), (std::vector<std::uint32_t>{0, 2, 3}));
  EXPECT_TRUE(a->has_light(0));
  EXPECT_FALSE(a->has_light(2));
  EXPECT_EQ(a->generation(), 0u);

  std::vector<double> times;
  for (const Face& f : a->faces_by_time()) times.push_back(f.time);
  EXPECT_EQ(times, (std::vector<double>{31, 91, 92}));

  auto near = a->light_near(0, 3, 30.0, 1.0);
  ASSERT_EQ(near.size(), 2u);
  EXPECT_EQ(near[0].time, 29.5);
  EXPECT_EQ(near[1].time, 31.0);
  EXPECT_EQ(a->light_near(0, 0, 1.5, 0.5).size(), 2u);  // |t - 1.5| <= 0.5 on both sides

  a->append_light(2, std::make_shared<analysis::LightFile>());
  EXPECT_EQ(a->generation(), 1u);
  EXPECT_TRUE(a->has_light(2));
}

TEST_F(CameraStore, TheLegacyCacheAnswersForEveryBlock) {
  test::write_text(dir() / "analysis-v1" / "faces.json", R"([[5, [0.5, 0.5], [0.2, 0.2], 1]])");
  test::write_text(dir() / "analysis-v1" / "mattes.bin", "MAT1");
  write_block(0, {});  // not read while the legacy cache loads
  auto a = CameraAnalysis::open(dir(), 75);
  EXPECT_TRUE(a->missing_blocks(false).empty());
  EXPECT_EQ(a->missing_blocks(true), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(a->faces_by_time().size(), 1u);
}

TEST(CameraFrames, GreyPictureReduction) {
  struct Case {
    std::uint32_t width, height;
    std::uint32_t grey_width, grey_height;
  };
  for (const Case c : {Case{1280, 720, 640, 360}, Case{1281, 720, 427, 240}, Case{640, 480, 640, 480},
                       Case{3, 2, 3, 2}}) {
    std::vector<std::uint8_t> plane(std::size_t{c.width} * c.height, 7);
    auto g = webcam::grey_picture(plane, c.width, c.height, c.width);
    EXPECT_EQ(g.width, c.grey_width) << c.width;
    EXPECT_EQ(g.height, c.grey_height) << c.width;
    EXPECT_EQ(g.pixels, std::vector<std::uint8_t>(std::size_t{c.grey_width} * c.grey_height, 7));
  }
  // Reduced by 3 (1281 wide): each grey byte is the mean of a 3 × 3 square,
  // rounded down (17 / 9 = 1).
  std::vector<std::uint8_t> plane(1281 * 3, 2);
  plane[0] = 1;
  auto g = webcam::grey_picture(plane, 1281, 3, 1281);
  ASSERT_EQ(g.pixels.size(), 427u);
  EXPECT_EQ(g.pixels[0], 1);
  EXPECT_EQ(g.pixels[1], 2);
}

TEST(CameraFrames, StoredFaceForALightOnlyFrame) {
  auto face = [](double t) { return Face{t, {0.5, 0.5}, {0.1, 0.1}, 1}; };
  struct Case {
    std::vector<double> faces;
    double t;
    std::optional<double> want;
  };
  const Case cases[] = {
      {{0.9, 1.05}, 1.0, 0.9},  // both within reach: the earlier
      {{0.86, 1.15}, 1.0, 0.86},
      {{0.86, 1.17}, 1.0, 0.86},  // only the earlier within reach
      {{0.7, 1.1}, 1.0, 1.1},     // only the later within reach
      {{0.8, 1.2}, 1.0, std::nullopt},
      {{1.0}, 1.0, 1.0},
      {{}, 1.0, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<Face> faces;
    for (double t : c.faces) faces.push_back(face(t));
    auto got = webcam::stored_face_near(faces, c.t);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << testing::PrintToString(c.faces);
    if (got) {
      EXPECT_EQ(got->time, *c.want);
    }
  }
}

// A fake detector: the boxes it is given, for every picture.
class FixedDetector : public platform::faces::FaceDetector {
 public:
  explicit FixedDetector(std::vector<platform::faces::FaceBox> boxes) : boxes_(std::move(boxes)) {}
  Result<std::vector<platform::faces::FaceBox>> detect(std::span<const std::uint8_t>, std::uint32_t,
                                                       std::uint32_t) override {
    return boxes_;
  }

 private:
  std::vector<platform::faces::FaceBox> boxes_;
};

webcam::DetectorFactory fixed(std::vector<platform::faces::FaceBox> boxes, int* made = nullptr) {
  return [boxes, made]() -> Result<std::unique_ptr<platform::faces::FaceDetector>> {
    if (made) ++*made;
    return std::unique_ptr<platform::faces::FaceDetector>(new FixedDetector(boxes));
  };
}

class BlockAnalysis : public test::TempDirTest {
 protected:
  fs::path camera() const { return dir() / "camera"; }
  // 2.5 s at 30 fps of 320 × 240 mid grey.
  void record() {
    test::write_camera_recording(camera(), 320, 240, 30, 75, [](double, std::vector<std::uint8_t>&) {});
  }
};

TEST_F(BlockAnalysis, FullPassSamplesTenFramesASecondAndPublishes) {
  record();
  auto a = CameraAnalysis::open(camera(), 2.5);
  // Two boxes of equal area: the later one is used.
  PV_ASSERT_OK(webcam::detect_faces(*a, 0, fixed({{10, 10, 40, 60}, {100, 50, 60, 40}})));

  auto block = a->block_at(0);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->faces.size(), 25u);
  for (std::size_t i = 0; i < block->faces.size(); ++i) EXPECT_NEAR(block->faces[i].time, i * 0.1, 1e-3) << i;
  EXPECT_EQ(block->faces[0].center, (std::array<double, 2>{130.0 / 320, 70.0 / 240}));
  EXPECT_EQ(block->faces[0].size, (std::array<double, 2>{60.0 / 320, 40.0 / 240}));
  EXPECT_EQ(block->faces[0].confidence, 1.0f);

  auto light = a->light_for_block(0);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->light.size(), 25u);
  EXPECT_NEAR(light->light[0].mean, 0.2, 0.05);  // mid grey in video range, linear
  EXPECT_EQ(a->generation(), 1u);

  // The cache holds the same, and a fresh store finds nothing missing.
  auto again = CameraAnalysis::open(camera(), 2.5);
  EXPECT_TRUE(again->missing_blocks(true).empty());
  EXPECT_EQ(again->block_at(1)->faces, block->faces);

  // An analysed block is not decoded again.
  fs::remove(camera() / "seg-00000.m4s");
  int made = 0;
  PV_ASSERT_OK(webcam::detect_faces(*a, 0, fixed({}, &made)));
  EXPECT_EQ(made, 0);
}

TEST_F(BlockAnalysis, FramesWithoutAFaceStillGetLight) {
  record();
  auto a = CameraAnalysis::open(camera(), 2.5);
  PV_ASSERT_OK(webcam::detect_faces(*a, 0, fixed({})));
  EXPECT_TRUE(a->block_at(0)->faces.empty());
  EXPECT_EQ(a->light_for_block(0)->light.size(), 25u);
  EXPECT_EQ(a->light_for_block(0)->light[3].skin_share, 0);
}

TEST_F(BlockAnalysis, LightOnlyPassUsesTheStoredFaces) {
  record();
  test::write_text(camera() / "analysis-v1" / "faces.json", R"([[0.5, [0.5, 0.5], [0.3, 0.5], 1]])");
  test::write_text(camera() / "analysis-v1" / "mattes.bin", "MAT1");
  auto a = CameraAnalysis::open(camera(), 2.5);
  int made = 0;
  PV_ASSERT_OK(webcam::detect_faces(*a, 0, fixed({}, &made)));
  EXPECT_EQ(made, 0);  // no detector needed
  EXPECT_FALSE(fs::exists(webcam::analysis_block_path(camera(), 0)));
  ASSERT_NE(a->light_for_block(0), nullptr);
  EXPECT_EQ(a->light_for_block(0)->light.size(), 25u);
  // Frames near the stored face are measured with it: less room than without.
  const auto& light = a->light_for_block(0)->light;
  EXPECT_LT(light[5].room_share, 1.0f);   // 0.5 s: the face
  EXPECT_EQ(light[10].room_share, 1.0f);  // 1.0 s: no face within reach
}

TEST_F(BlockAnalysis, Failures) {
  record();
  {
    auto a = CameraAnalysis::open(camera(), 2.5);
    auto r = webcam::detect_faces(*a, 0, [] () -> Result<std::unique_ptr<platform::faces::FaceDetector>> {
      return fail("no model");
    });
    EXPECT_EQ(test::error_text(r), "the face detector isn't available (no model)");
    EXPECT_FALSE(fs::exists(webcam::light_file_path(camera(), 0)));
  }
  {
    // A recording that cannot be decoded ends that block's analysis.
    test::write_text(camera() / "init.mp4", "not a movie");
    auto a = CameraAnalysis::open(camera(), 2.5);
    auto r = webcam::detect_faces(*a, 0, fixed({}));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().to_string().find("decoding " + camera().string()), std::string::npos) << r.error().to_string();
    EXPECT_EQ(a->block_at(0), nullptr);
    EXPECT_EQ(a->generation(), 0u);
  }
  {
    // The camera's folder moved away (its project renamed) after the
    // analysis was opened: the block fails, and nothing is made where the
    // folder was.
    fs::remove(camera() / "init.mp4");
    record();
    auto a = CameraAnalysis::open(camera(), 2.5);
    fs::rename(dir() / "camera", dir() / "moved");
    auto r = webcam::detect_faces(*a, 0, fixed({}));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().to_string().find("creating " + (camera() / "analysis-v2").string()), std::string::npos)
        << r.error().to_string();
    EXPECT_FALSE(fs::exists(camera()));
  }
}

TEST_F(BlockAnalysis, TheBackgroundThreadGoesNearestThePlayheadFirstAndStopsOnAFailure) {
  const fs::path one = dir() / "one", two = dir() / "two";
  test::write_camera_recording(one, 160, 120, 10, 10, [](double, std::vector<std::uint8_t>&) {});
  test::write_camera_recording(two, 160, 120, 10, 10, [](double, std::vector<std::uint8_t>&) {});
  auto a = CameraAnalysis::open(one, 1), b = CameraAnalysis::open(two, 1);

  // The playhead at 100 s lies nearer the second recording (starting at 90 s);
  // the detectors of the next block (a block makes two) stop the thread once
  // the first block is done.
  CancelFlag cancel;
  auto position = std::make_shared<std::atomic<double>>(100.0);
  auto made = std::make_shared<int>(0);
  webcam::DetectorFactory stop_after_one = [cancel, made]() -> Result<std::unique_ptr<platform::faces::FaceDetector>> {
    if (++*made > 2) cancel.cancel();
    return std::unique_ptr<platform::faces::FaceDetector>(new FixedDetector({}));
  };
  webcam::camera_analysis_thread({{0, a}, {90, b}}, cancel, position, stop_after_one);
  EXPECT_FALSE(a->has_light(0));
  EXPECT_TRUE(b->has_light(0));

  // A failing block is logged and ends the thread; the rest stays missing.
  test::write_text(one / "init.mp4", "broken");
  std::vector<std::string> lines;
  std::mutex m;
  log::set_hook([&](std::string_view area, std::string_view message) {
    std::lock_guard lock(m);
    lines.push_back(std::string(area) + ": " + std::string(message));
  });
  auto c = CameraAnalysis::open(dir() / "three", 1);  // no recording at all
  auto thread = webcam::AnalysisThread::start({{0, a}, {50, c}}, fixed({}));
  thread.join();
  log::set_hook({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("camera analysis: ", 0), 0u) << lines[0];
  EXPECT_FALSE(a->has_light(0));
  EXPECT_FALSE(c->has_light(0));
}

// An analysis handed to the thread unread (the window does not read a long
// camera's cache) has what the cache holds once the thread has read it,
// and nothing stored is analysed again.
TEST_F(BlockAnalysis, AnUnreadAnalysisIsReadByItsThreadBeforeItLooksForWork) {
  record();
  CancelFlag cancel;
  auto position = std::make_shared<std::atomic<double>>(0.0);
  int made = 0;
  webcam::camera_analysis_thread({{0, CameraAnalysis::open(camera(), 2.5)}}, cancel, position, fixed({}, &made));
  ASSERT_GT(made, 0);

  auto unread = CameraAnalysis::unread(camera(), 2.5);
  EXPECT_EQ(unread->block_at(1), nullptr);
  EXPECT_EQ(unread->generation(), 0u);
  made = 0;
  webcam::camera_analysis_thread({{0, unread, true}}, cancel, position, fixed({}, &made));
  EXPECT_EQ(made, 0) << "a stored block was analysed again";
  EXPECT_NE(unread->block_at(1), nullptr);
  EXPECT_TRUE(unread->has_light(0));
  EXPECT_GT(unread->generation(), 0u) << "those holding it are not told";
  EXPECT_TRUE(unread->missing_blocks(true).empty());
}

// A matter that writes the frame's time (in tenths of a second) into every
// byte of its matte; `gate`, when set, holds the first matte until opened.
struct Gate {
  std::promise<void> started;
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::once_flag once;
};

class StampMatter : public platform::matte::PersonMatter {
 public:
  explicit StampMatter(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  Result<platform::matte::MattePixels> matte(const platform::matte::CameraPicture& p, std::uint32_t width,
                                             std::uint32_t height) override {
    if (gate_) {
      std::call_once(gate_->once, [&] { gate_->started.set_value(); });
      gate_->opened.wait();
    }
    EXPECT_EQ(p.layout, platform::matte::CameraPicture::Layout::Nv12);
    platform::matte::MattePixels m;
    m.width = width;
    m.height = height;
    m.pixels.assign(std::size_t{width} * height, static_cast<std::uint8_t>(++calls_));
    return m;
  }

 private:
  std::shared_ptr<Gate> gate_;
  int calls_ = 0;
};

webcam::MatterFactory stamps(std::shared_ptr<Gate> gate = nullptr) {
  return [gate]() -> Result<std::unique_ptr<platform::matte::PersonMatter>> {
    return std::unique_ptr<platform::matte::PersonMatter>(new StampMatter(gate));
  };
}

TEST_F(BlockAnalysis, MattesOfEveryThirdAnalysedFrameGoIntoTheBlockFile) {
  record();
  auto a = CameraAnalysis::open(camera(), 2.5);
  PV_ASSERT_OK(webcam::detect_faces(*a, 0, fixed({}), stamps()));
  // Read back from the file, as the editor does.
  auto block = CameraAnalysis::open(camera(), 2.5)->block_at(0);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->mattes.size(), 9u);  // 0, 0.3, ... 2.4 s
  for (std::size_t i = 0; i < block->mattes.size(); ++i) {
    EXPECT_NEAR(block->mattes[i].time, 0.3 * i, 0.02) << i;
    EXPECT_EQ(block->mattes[i].width, 320u);
    EXPECT_EQ(block->mattes[i].height, 240u);
    auto m = block->matte_at(block->mattes[i].time + 0.1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pixels[0], i + 1) << "the mattes keep their frames' order";
  }
  EXPECT_EQ(webcam::matte_size(1280, 720), (std::pair<std::uint32_t, std::uint32_t>{320, 180}));
}

TEST_F(BlockAnalysis, CancellingGivesUpABlockThatMakesMattesAtOnce) {
  record();
  auto a = CameraAnalysis::open(camera(), 2.5);
  auto gate = std::make_shared<Gate>();
  CancelFlag cancel;
  auto position = std::make_shared<std::atomic<double>>(0.0);
  std::thread analysis([&] { webcam::camera_analysis_thread({{0, a}}, cancel, position, fixed({}), stamps(gate)); });
  gate->started.get_future().wait();  // the first matte is being made
  cancel.cancel();
  gate->open.set_value();
  analysis.join();
  // The block was given up without being written: it is still to be done.
  EXPECT_EQ(a->block_at(0), nullptr);
  EXPECT_FALSE(fs::exists(webcam::analysis_block_path(camera(), 0)));
  EXPECT_EQ(a->missing_blocks(true), (std::vector<std::uint32_t>{0}));
}

// A detector that holds its first picture until the gate opens.
class GatedDetector : public platform::faces::FaceDetector {
 public:
  explicit GatedDetector(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  Result<std::vector<platform::faces::FaceBox>> detect(std::span<const std::uint8_t>, std::uint32_t,
                                                       std::uint32_t) override {
    std::call_once(gate_->once, [&] { gate_->started.set_value(); });
    gate_->opened.wait();
    return std::vector<platform::faces::FaceBox>{};
  }

 private:
  std::shared_ptr<Gate> gate_;
};

// Cancelling stops a block between two frames whether it makes mattes or
// only finds faces: the thread that cancels waits for the frame under way,
// not for the block.
TEST_F(BlockAnalysis, CancellingGivesUpABlockBetweenTwoFramesWithOrWithoutMattes) {
  record();
  for (const bool mattes : {false, true}) {
    auto a = CameraAnalysis::open(camera(), 2.5);
    auto gate = std::make_shared<Gate>();
    webcam::DetectorFactory gated = [gate]() -> Result<std::unique_ptr<platform::faces::FaceDetector>> {
      return std::unique_ptr<platform::faces::FaceDetector>(new GatedDetector(gate));
    };
    CancelFlag cancel;
    std::vector<double> shares;
    std::thread analysis([&] {
      auto done = webcam::detect_faces(*a, 0, gated, mattes ? stamps() : webcam::MatterFactory(), cancel,
                                       [&](double share) { shares.push_back(share); });
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().kind(), ErrorKind::Interrupted);
    });
    gate->started.get_future().wait();  // the first face is being looked for
    cancel.cancel();
    gate->open.set_value();
    analysis.join();
    EXPECT_EQ(a->block_at(0), nullptr) << (mattes ? "with mattes" : "faces only");
    EXPECT_FALSE(fs::exists(webcam::analysis_block_path(camera(), 0)));
    EXPECT_LE(shares.size(), 3u) << "the block went on after the cancel";
  }
}

// The share of the block done rises frame by frame to the last frame's.
TEST_F(BlockAnalysis, TheShareOfTheBlockDoneRisesWithTheFrames) {
  record();
  auto a = CameraAnalysis::open(camera(), 2.5);
  std::vector<double> shares;
  PV_ASSERT_OK(webcam::detect_faces(*a, 0, fixed({}), {}, {}, [&](double s) { shares.push_back(s); }));
  ASSERT_EQ(shares.size(), 25u);
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_NEAR(shares.front(), 0, 1e-9);
  EXPECT_NEAR(shares.back(), 2.4 / 2.5, 0.01);
}

// Two analysers of one block (the editor's and an export's): the second
// waits for the first and finds its results instead of analysing the block
// again; a cancelled wait ends at once.
TEST_F(BlockAnalysis, ASecondAnalyserOfABlockWaitsForTheFirstsResults) {
  record();
  auto a = CameraAnalysis::open(camera(), 2.5);
  auto gate = std::make_shared<Gate>();
  webcam::DetectorFactory gated = [gate]() -> Result<std::unique_ptr<platform::faces::FaceDetector>> {
    return std::unique_ptr<platform::faces::FaceDetector>(new GatedDetector(gate));
  };
  std::thread first([&] { PV_EXPECT_OK(webcam::detect_faces(*a, 0, gated)); });
  gate->started.get_future().wait();  // the first analyser holds the block

  CancelFlag given_up;
  given_up.cancel();
  auto waited = webcam::detect_faces(*a, 0, fixed({}), {}, given_up);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().kind(), ErrorKind::Interrupted);

  int made = 0;
  std::thread second([&] { PV_EXPECT_OK(webcam::detect_faces(*a, 0, fixed({}, &made))); });
  gate->open.set_value();
  first.join();
  second.join();
  EXPECT_EQ(made, 0) << "the block was analysed twice";
  ASSERT_NE(a->block_at(0), nullptr);
  EXPECT_EQ(a->generation(), 1u);
}

// While a slow network works, the thread says that the camera is being cut
// out and how far, and wakes the window; when it is done, it says nothing.
TEST_F(BlockAnalysis, TheBackgroundAnalysisTellsHowFarTheCutoutIsAndWhenItIsDone) {
  record();
  auto a = CameraAnalysis::open(camera(), 2.5);
  auto gate = std::make_shared<Gate>();
  std::atomic<int> wakes{0};
  auto job = webcam::AnalysisThread::start({{0, a}}, fixed({}), stamps(gate), [&] { ++wakes; });
  gate->started.get_future().wait();  // the first matte is being made
  EXPECT_TRUE(job.progress().working.load());
  EXPECT_TRUE(job.progress().cutting.load());
  EXPECT_LT(job.progress().share.load(), 0.5);
  gate->open.set_value();
  job.join();
  EXPECT_FALSE(job.progress().working.load());
  EXPECT_FALSE(job.progress().cutting.load());
  EXPECT_GE(wakes.load(), 1) << "the window never heard of the mattes";
  EXPECT_TRUE(a->has_mattes_at(1.0));
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

// An analyser waiting for a block another one holds hears how far that one
// has come (an export's bar waiting on the editor's analysis moves with
// it), and gets the block once it is let go.
TEST_F(CameraStore, AWaitForAClaimedBlockHearsTheHoldersProgress) {
  auto a = webcam::CameraAnalysis::open(dir(), 95);
  auto held = a->claim(1, CancelFlag());
  ASSERT_TRUE(held.has_value());
  a->note_block_share(1, 0.4);
  std::promise<double> heard;
  std::atomic<bool> told{false};
  auto waiter = std::async(std::launch::async, [&] {
    return a->claim(1, CancelFlag(), [&](double share) {
      if (!told.exchange(true)) heard.set_value(share);
    });
  });
  EXPECT_DOUBLE_EQ(heard.get_future().get(), 0.4);
  // Another block is not held: it is claimed at once, with nothing to hear.
  bool other_heard = false;
  EXPECT_TRUE(a->claim(2, CancelFlag(), [&](double) { other_heard = true; }).has_value());
  EXPECT_FALSE(other_heard);
  { auto let_go = std::move(*held); }
  auto claimed = waiter.get();
  EXPECT_TRUE(claimed.has_value());
}

}  // namespace
}  // namespace palvoro
