// The face detector on OpenCV's cascade classifier with the frontal-face
// model that Debian's opencv-data ships.

#include <algorithm>
#include <exception>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include "platform/src/faces/face_detector.h"

namespace palvoro::platform::faces {
namespace {

// Camera faces fill a good part of the picture; looking for tiny ones only
// costs time and finds false faces in the background.
constexpr double kScaleStep = 1.2;
constexpr int kMinNeighbours = 4;
constexpr std::uint32_t kMinFaceSide = 24;

class CascadeDetector final : public FaceDetector {
 public:
  explicit CascadeDetector(cv::CascadeClassifier classifier) : classifier_(std::move(classifier)) {}

  Result<std::vector<FaceBox>> detect(std::span<const std::uint8_t> grey, std::uint32_t width,
                                      std::uint32_t height) override {
    if (width == 0 || height == 0) return std::vector<FaceBox>{};
    if (grey.size() < std::size_t{width} * height) return fail("grey picture is smaller than its size says");
    try {
      const cv::Mat picture(static_cast<int>(height), static_cast<int>(width), CV_8UC1,
                            const_cast<std::uint8_t*>(grey.data()));
      const int min_side = static_cast<int>(std::max(kMinFaceSide, std::min(width, height) / 7));
      std::vector<cv::Rect> found;
      classifier_.detectMultiScale(picture, found, kScaleStep, kMinNeighbours, 0, cv::Size(min_side, min_side));
      std::vector<FaceBox> out;
      out.reserve(found.size());
      for (const cv::Rect& r : found) {
        if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0) continue;
        out.push_back({static_cast<std::uint32_t>(r.x), static_cast<std::uint32_t>(r.y),
                       static_cast<std::uint32_t>(r.width), static_cast<std::uint32_t>(r.height)});
      }
      return out;
    } catch (const std::exception& e) {
      return fail(std::string("detecting faces: ") + e.what());
    }
  }

 private:
  cv::CascadeClassifier classifier_;
};

}  // namespace

std::filesystem::path default_face_model() {
  return "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
}

Result<std::unique_ptr<FaceDetector>> create_face_detector(const std::filesystem::path& model) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(model, ec)) {
    return fail(model.string() + " is missing (install opencv-data)", ErrorKind::NotFound);
  }
  try {
    cv::CascadeClassifier classifier;
    if (!classifier.load(model.string()) || classifier.empty()) {
      return fail(model.string() + " is not a face model OpenCV can load", ErrorKind::InvalidData);
    }
    return std::unique_ptr<FaceDetector>(new CascadeDetector(std::move(classifier)));
  } catch (const std::exception& e) {
    return fail(std::string("loading ") + model.string() + ": " + e.what());
  }
}

}  // namespace palvoro::platform::faces
