// A person matte network the person puts in the data folder: fed at its own
// input size and range, or refused with what is wrong with it, told as the
// Camera tab tells it. The networks are tiny ones written here, which answer
// only a picture of their own input size.

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/camera/camera_analysis.h"
#include "compositor/src/camera/person_matte.h"
#include "compositor/testing/camera_recording.h"
#include "compositor/testing/tiny_matte_network.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using platform::matte::NetworkShape;

class OwnNetwork : public test::TempDirTest {
 protected:
  void SetUp() override {
    data_.emplace("XDG_DATA_HOME", (dir() / "data").string());
    app_.emplace("APPDATA", std::nullopt);
    // No hub here: a default network is never downloaded by these tests.
    hub_.emplace("HF_ENDPOINT", "http://127.0.0.1:9");
  }
  // The tiny network as the person's own, or a skip without python3-onnx.
  fs::path put(const std::string& name, const test::TinyMatteNetwork& n) {
    const fs::path file = webcam::own_matte_model_dir() / name;
    if (!test::write_tiny_matte_network(file, n)) return {};
    return file;
  }

  std::optional<test::ScopedEnv> data_, app_, hub_;
};

// A 320 × 180 picture, red 128 on the left half and 255 on the right.
std::vector<std::uint8_t> two_reds(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> bgra(std::size_t{w} * h * 4, 0);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) bgra[(std::size_t{y} * w + x) * 4 + 2] = x < w / 2 ? 128 : 255;
  return bgra;
}

TEST_F(OwnNetwork, ItsInputSizeAndRangeAreReadFromTheFile) {
  struct Case {
    const char* what;
    test::TinyMatteNetwork network;
    std::uint32_t width, height;
    float mean, scale;
    bool probabilities;
  };
  const Case cases[] = {
      {"no metadata: the default range", {3, 48, 64, {}}, 64, 48, 127.5f, 1 / 127.5f, true},
      {"0..1", {3, 40, 72, {{"input_range", "0..1"}}}, 72, 40, 0, 1 / 255.0f, true},
      {"0..255 and logits", {3, 32, 32, {{"input_range", "0..255"}, {"output", "logits"}}}, 32, 32, 0, 1, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path file = dir() / ("net" + std::to_string(n++) + ".onnx");
    if (!test::write_tiny_matte_network(file, c.network)) GTEST_SKIP() << "python3-onnx is not installed";
    auto shape = webcam::own_network_shape(file, webcam::default_matte_model().shape);
    ASSERT_TRUE(shape) << c.what << ": " << shape.error().to_string();
    EXPECT_EQ(shape->input_width, c.width) << c.what;
    EXPECT_EQ(shape->input_height, c.height) << c.what;
    EXPECT_FLOAT_EQ(shape->mean, c.mean) << c.what;
    EXPECT_FLOAT_EQ(shape->scale, c.scale) << c.what;
    EXPECT_EQ(shape->probabilities, c.probabilities) << c.what;
  }
}

TEST_F(OwnNetwork, ANetworkItCannotFeedIsRefusedSayingWhy) {
  struct Case {
    const char* what;
    test::TinyMatteNetwork network;
    const char* says;
  };
  const Case cases[] = {
      {"one channel", {1, 48, 64, {}}, "its input has 1 channel,"},
      {"a range not understood", {3, 48, 64, {{"input_range", "0..2"}}}, "input range \"0..2\""},
      {"too large", {3, 5000, 64, {}}, "larger than the 4096 × 4096"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path file = dir() / ("bad" + std::to_string(n++) + ".onnx");
    if (!test::write_tiny_matte_network(file, c.network)) GTEST_SKIP() << "python3-onnx is not installed";
    auto shape = webcam::own_network_shape(file, webcam::default_matte_model().shape);
    ASSERT_FALSE(shape) << c.what;
    EXPECT_NE(shape.error().to_string().find(c.says), std::string::npos) << c.what << ": " << shape.error().to_string();
  }
  test::write_text(dir() / "text.onnx", "not a network at all");
  auto text = webcam::own_network_shape(dir() / "text.onnx", webcam::default_matte_model().shape);
  ASSERT_FALSE(text);
  EXPECT_NE(text.error().to_string().find("is not an ONNX network"), std::string::npos) << text.error().to_string();
}

// The road of the analyses: the person's network is fed at its own size
// (the default's 512 × 288 would not reshape) and range, and a network it
// can't use is refused with a message for the person.
TEST_F(OwnNetwork, TheAnalysesFeedItAtItsSizeOrTellThePersonWhyNot) {
  const fs::path good = put("a-matte.onnx", {3, 48, 64, {{"input_range", "0..1"}}});
  if (good.empty()) GTEST_SKIP() << "python3-onnx is not installed";
  auto matter = webcam::default_matter()();
  ASSERT_TRUE(matter) << matter.error().to_string();
  EXPECT_FALSE(webcam::matte_network_problem());
  const auto bgra = two_reds(320, 180);
  platform::matte::CameraPicture p;
  p.layout = platform::matte::CameraPicture::Layout::Bgra;
  p.bytes = bgra;
  p.width = 320;
  p.height = 180;
  p.stride = 320 * 4;
  auto m = (*matter)->matte(p, 80, 45);
  ASSERT_TRUE(m) << m.error().to_string();
  // Red in 0..1 passed through: half on the left, all on the right.
  EXPECT_NEAR(m->pixels[20 * 80 + 10], 128, 2);
  EXPECT_NEAR(m->pixels[20 * 80 + 70], 255, 1);

  fs::remove(good);
  const fs::path grey = put("b-grey.onnx", {1, 48, 64, {}});
  ASSERT_FALSE(grey.empty());
  auto refused = webcam::default_matter()();
  ASSERT_FALSE(refused);
  const auto problem = webcam::matte_network_problem();
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->kind, webcam::MatteProblem::Kind::Unusable);
  EXPECT_NE(problem->cause.find("b-grey.onnx isn\u2019t a network this program can use: its input has 1 channel"),
            std::string::npos)
      << problem->cause;
  EXPECT_EQ(problem->cause.find(webcam::own_matte_model_dir().string()), std::string::npos) << problem->cause;
  EXPECT_NE(problem->what_to_do.find("remove it to use the default network"), std::string::npos) << problem->what_to_do;
  EXPECT_EQ(problem->folder, webcam::own_matte_model_dir());

  // Without a network of the person's own and without the hub, the problem
  // says what to do.
  fs::remove(grey);
  webcam::forget_matte_failure();
  ASSERT_FALSE(webcam::default_matter()());
  const auto offline = webcam::matte_network_problem();
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->kind, webcam::MatteProblem::Kind::Offline);
  EXPECT_NE(offline->cause.find("this computer is offline"), std::string::npos) << offline->cause;
  EXPECT_NE(offline->what_to_do.find("Connect this computer to the internet"), std::string::npos) << offline->what_to_do;
  // The transport's words stay in the log.
  EXPECT_EQ(offline->text().find("127.0.0.1"), std::string::npos) << offline->text();
  EXPECT_EQ(offline->folder, webcam::own_matte_model_dir());
}

// A take first analysed without a network gets its mattes once a network is
// put in the folder and the recording opened again; a network put there
// later still makes them anew, and mattes of a cache that doesn't say whose
// they are stay.
TEST_F(OwnNetwork, ABlockAnalysedWithoutANetworkGetsItsMattesWhenOneComes) {
  const fs::path camera = dir() / "camera";
  // A red disc (the person, to the tiny network) on a dark room.
  test::write_camera_recording(camera, 320, 180, 10, 10, [](double, std::vector<std::uint8_t>& nv12) {
    for (int y = 0; y < 180; ++y)
      for (int x = 0; x < 320; ++x) nv12[std::size_t(y * 320 + x)] = (x - 160) * (x - 160) + (y - 90) * (y - 90) < 3600 ? 90 : 30;
    for (std::size_t i = 320 * 180; i < nv12.size(); i += 2) {
      const std::size_t c = (i - 320 * 180) / 2, x = (c % 160) * 2, y = (c / 160) * 2;
      const bool disc = (x - 160.0) * (x - 160.0) + (y - 90.0) * (y - 90.0) < 3600;
      nv12[i] = disc ? 90 : 128;
      nv12[i + 1] = disc ? 240 : 128;
    }
  });
  auto analyse = [&](webcam::CameraAnalysis& a) {
    return webcam::detect_faces(a, 0, [] { return platform::faces::create_face_detector(); },
                                webcam::default_matter());
  };
  {
    auto a = webcam::CameraAnalysis::open(camera, 1.0);
    auto done = analyse(*a);
    if (!done && done.error().to_string().find("face detector") != std::string::npos)
      GTEST_SKIP() << done.error().to_string();
    PV_ASSERT_OK(done);
    EXPECT_FALSE(a->has_mattes_at(0.5));
    EXPECT_TRUE(a->missing_blocks(true).empty());
    EXPECT_EQ(webcam::read_matte_network(camera, 0), std::string()) << "the block was analysed without a network";
  }
  const fs::path first = put("first.onnx", {3, 48, 64, {}});
  if (first.empty()) GTEST_SKIP() << "python3-onnx is not installed";
  webcam::forget_matte_failure();
  const std::string first_id = webcam::available_matte_network();
  ASSERT_EQ(first_id.rfind("sha256:", 0), 0u) << first_id;
  {
    auto a = webcam::CameraAnalysis::open(camera, 1.0);
    EXPECT_EQ(a->missing_blocks(true), std::vector<std::uint32_t>{0}) << "the block lacks the new network's mattes";
    const auto faces_before = a->faces_by_time().size();
    const auto generation = a->generation();
    PV_ASSERT_OK(analyse(*a));
    ASSERT_TRUE(a->has_mattes_at(0.5));
    auto matte = a->matte_at(0.5);
    ASSERT_TRUE(matte);
    EXPECT_GT(matte->pixels[std::size_t{matte->height / 2} * matte->width + matte->width / 2], 150);
    EXPECT_LT(matte->pixels[2], 100);
    EXPECT_EQ(a->faces_by_time().size(), faces_before) << "the faces stay";
    EXPECT_GT(a->generation(), generation) << "the light was measured again with the mattes";
    EXPECT_TRUE(a->missing_blocks(true).empty());
  }
  {
    auto a = webcam::CameraAnalysis::open(camera, 1.0);
    EXPECT_TRUE(a->missing_blocks(true).empty());
    EXPECT_TRUE(a->has_mattes_at(0.5));
    EXPECT_EQ(a->block_at(0)->matte_network, first_id);
  }
  // Another network in its place: its mattes are made too.
  fs::remove(first);
  ASSERT_FALSE(put("second.onnx", {3, 36, 64, {{"input_range", "0..1"}}}).empty());
  EXPECT_NE(webcam::available_matte_network(), first_id);
  {
    auto a = webcam::CameraAnalysis::open(camera, 1.0);
    EXPECT_EQ(a->missing_blocks(true), std::vector<std::uint32_t>{0});
    PV_ASSERT_OK(analyse(*a));
    EXPECT_EQ(a->block_at(0)->matte_network, webcam::available_matte_network());
    EXPECT_TRUE(a->has_mattes_at(0.5));
  }
  // A cache that doesn't name its mattes' network: they are kept.
  fs::remove(webcam::matte_network_path(camera, 0));
  EXPECT_TRUE(webcam::CameraAnalysis::open(camera, 1.0)->missing_blocks(true).empty());
}

// A network that can't be used marks the blocks as tried with it, so that
// the analysis does not go round them again and again.
TEST_F(OwnNetwork, ABlockTriedWithANetworkThatCantBeUsedIsNotTriedAgain) {
  const fs::path camera = dir() / "camera";
  test::write_camera_recording(camera, 160, 90, 10, 5, [](double, std::vector<std::uint8_t>&) {});
  auto a = webcam::CameraAnalysis::open(camera, 0.5);
  auto done = webcam::detect_faces(*a, 0, [] { return platform::faces::create_face_detector(); },
                                   webcam::default_matter());
  if (!done && done.error().to_string().find("face detector") != std::string::npos)
    GTEST_SKIP() << done.error().to_string();
  PV_ASSERT_OK(done);
  test::write_text(webcam::own_matte_model_dir() / "broken.onnx", "not a network");
  webcam::forget_matte_failure();
  ASSERT_EQ(a->missing_blocks(true), std::vector<std::uint32_t>{0});
  PV_ASSERT_OK(webcam::detect_faces(*a, 0, [] { return platform::faces::create_face_detector(); },
                                    webcam::default_matter()));
  EXPECT_TRUE(a->missing_blocks(true).empty());
  EXPECT_TRUE(webcam::CameraAnalysis::open(camera, 0.5)->missing_blocks(true).empty());
  EXPECT_FALSE(a->has_mattes_at(0.2));
}

}  // namespace
}  // namespace palvoro
