// Face detection on a real photograph: the astronaut portrait (a NASA photo,
// in the public domain) that Debian's python3-skimage package ships as
// skimage/data/astronaut.png. A drawn face does not work for a cascade
// detector, so without the photograph these tests skip.

#include <png.h>

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/testing.h"
#include "compositor/src/camera/camera_analysis.h"
#include "compositor/testing/camera_recording.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// Decodes a photograph to RGB, crops it to an even size and puts it before the face detector by
// two routes: directly as a grey picture, and as NV12 frames of a camera recording that
// CameraAnalysis opens and analyses. The fixture fills photo_ before each test, and both tests
// take pixels and size from it. Expected positions are fractions of the picture, so they hold at
// whatever resolution the photograph has.
const fs::path kPhoto = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// Rows are packed, three bytes per pixel with no padding. Width and height are even once
// load_photo has filled them, which the halved chroma loops of to_nv12 rely on.
struct Rgb {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0, height = 0;
};

std::optional<Rgb> load_photo() {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, kPhoto.c_str())) return std::nullopt;
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from it; libpng then
  // converts the file's own pixel format to three bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  Rgb out;
  // Clearing the lowest bit rounds down, 513 to 512, since one 4:2:0 chroma sample covers 2 × 2
  // pixels.
  out.width = image.width & ~1u;
  out.height = image.height & ~1u;
  std::vector<std::uint8_t> full(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, full.data(), 0, nullptr)) return std::nullopt;
  out.pixels.resize(std::size_t{out.width} * out.height * 3);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    // The source row steps by the uncropped image.width and the target row by the cropped one, so
    // an odd last column is dropped without skewing the picture.
    std::copy_n(full.begin() + std::ptrdiff_t{y} * image.width * 3, out.width * 3,
                out.pixels.begin() + std::ptrdiff_t{y} * out.width * 3);
  }
  return out;
}

// BT.601 video-range NV12 of an RGB picture.
void to_nv12(const Rgb& rgb, std::vector<std::uint8_t>& nv12) {
  // nv12 must already hold w * h * 3 / 2 bytes: everything below writes by index and nothing
  // resizes it.
  const std::uint32_t w = rgb.width, h = rgb.height;
  auto px = [&](std::uint32_t x, std::uint32_t y, int c) { return rgb.pixels[(std::size_t{y} * w + x) * 3 + c] / 255.0; };
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const double l = 0.299 * px(x, y, 0) + 0.587 * px(x, y, 1) + 0.114 * px(x, y, 2);
      // Black (l = 0) gives 16 and white (l = 1) gives 235.
      nv12[std::size_t{y} * w + x] = static_cast<std::uint8_t>(std::lround(16 + 219 * l));
    }
  }
  std::uint8_t* chroma = nv12.data() + std::size_t{w} * h;
  for (std::uint32_t y = 0; y < h / 2; ++y) {
    for (std::uint32_t x = 0; x < w / 2; ++x) {
      // Chroma comes from the top left pixel of each 2 × 2 block, not from an average of the four.
      const double r = px(2 * x, 2 * y, 0), g = px(2 * x, 2 * y, 1), b = px(2 * x, 2 * y, 2);
      const double l = 0.299 * r + 0.587 * g + 0.114 * b;
      // For pure blue b - l is 0.886, and 0.886 / 1.772 = 0.5 gives 128 + 112 = 240, the top of
      // the chroma range.
      chroma[std::size_t{y} * w + 2 * x] = static_cast<std::uint8_t>(std::lround(128 + 224 * (b - l) / 1.772));
      chroma[std::size_t{y} * w + 2 * x + 1] = static_cast<std::uint8_t>(std::lround(128 + 224 * (r - l) / 1.402));
    }
  }
}

class FaceDetection : public test::TempDirTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kPhoto)) GTEST_SKIP() << kPhoto << " is missing (the python3-skimage package ships it)";
    // This detector is thrown away; creating it only shows whether the model can be loaded. A
    // missing photo or model skips the test, while a photo that exists but does not decode fails
    // it.
    if (!platform::faces::create_face_detector()) {
      GTEST_SKIP() << platform::faces::default_face_model() << " is missing (the opencv-data package ships it)";
    }
    auto photo = load_photo();
    ASSERT_TRUE(photo) << "cannot decode " << kPhoto;
    photo_ = std::move(*photo);
  }
  Rgb photo_;
};

TEST_F(FaceDetection, FindsTheFaceInAPhotograph) {
  auto detector = platform::faces::create_face_detector();
  ASSERT_TRUE(detector);
  std::vector<std::uint8_t> grey(std::size_t{photo_.width} * photo_.height);
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const auto* p = &photo_.pixels[i * 3];
    // The weights add up to 1000, so white stays 255 and the sum fits easily in an int.
    grey[i] = static_cast<std::uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
  }
  auto faces = (*detector)->detect(grey, photo_.width, photo_.height);
  ASSERT_TRUE(faces) << faces.error().to_string();
  ASSERT_GE(faces->size(), 1u);
  const auto& f = faces->front();
  // The astronaut's face: left of the middle, in the upper third.
  const double cx = (f.x + f.width / 2.0) / photo_.width, cy = (f.y + f.height / 2.0) / photo_.height;
  EXPECT_GT(cx, 0.3);
  EXPECT_LT(cx, 0.55);
  EXPECT_GT(cy, 0.1);
  EXPECT_LT(cy, 0.4);
}

TEST_F(FaceDetection, ABlockOfTheRecordedPhotographHasItsFaceAndSkin) {
  const fs::path camera = dir() / "camera";
  // The callback ignores its first argument, so every frame it fills holds the same picture.
  test::write_camera_recording(camera, photo_.width, photo_.height, 10, 10,
                               [&](double, std::vector<std::uint8_t>& nv12) { to_nv12(photo_, nv12); });
  auto a = webcam::CameraAnalysis::open(camera, 1.0);
  PV_ASSERT_OK(a->analyze_missing(true));
  const auto faces = a->faces_by_time();
  EXPECT_GE(faces.size(), 8u);
  for (const auto& f : faces) {
    EXPECT_GT(f.center[0], 0.3);
    EXPECT_LT(f.center[0], 0.55);
    EXPECT_GT(f.size[0], 0.08);
  }
  const auto light = a->light_for_block(0);
  ASSERT_NE(light, nullptr);
  ASSERT_EQ(light->light.size(), 10u);
  // A face was measured: skin samples were found and are skin-coloured.
  const auto& s = light->light[0];
  EXPECT_GT(s.skin_share, 0.2f);
  EXPECT_GT(s.skin[0], s.skin[2]);
}

}  // namespace
}  // namespace palvoro
