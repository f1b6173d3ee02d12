// A person matte network the person puts in the data folder: fed at its own
// input size and range, or refused with what is wrong with it, told as the
// Camera tab tells it. The networks are tiny ones written here, which answer
// only a picture of their own input size.

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/camera/person_matte.h"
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
  EXPECT_NE(problem->find("b-grey.onnx"), std::string::npos) << *problem;
  EXPECT_NE(problem->find("its input has 1 channel"), std::string::npos) << *problem;
  EXPECT_NE(problem->find("remove it to use the default network"), std::string::npos) << *problem;

  // Without a network of the person's own and without the hub, the problem
  // says what to do.
  fs::remove(grey);
  webcam::forget_matte_failure();
  ASSERT_FALSE(webcam::default_matter()());
  const auto offline = webcam::matte_network_problem();
  ASSERT_TRUE(offline);
  EXPECT_NE(offline->find("none could be had"), std::string::npos) << *offline;
  EXPECT_NE(offline->find("Connect this computer to the internet"), std::string::npos) << *offline;
  EXPECT_NE(offline->find(webcam::own_matte_model_dir().string()), std::string::npos) << *offline;
}

}  // namespace
}  // namespace palvoro
