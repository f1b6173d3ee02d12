// Person mattes on OpenCV's DNN module, which reads ONNX networks and runs
// them on the processor.

#include <algorithm>
#include <cmath>
#include <exception>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/src/matte/person_matter.h"

namespace palvoro::platform::matte {
namespace {

// Pictures are fed as video-range BT.601 (what OpenCV's conversion knows);
// a full-range picture is brought to that range first so that the network
// sees the colours a camera shows.
cv::Mat rgb_of(const CameraPicture& p) {
  const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
  cv::Mat rgb;
  if (p.layout == CameraPicture::Layout::Bgra) {
    const cv::Mat bgra(h, w, CV_8UC4, const_cast<std::uint8_t*>(p.bytes.data()), p.stride);
    cv::cvtColor(bgra, rgb, cv::COLOR_BGRA2RGB);
    return rgb;
  }
  const cv::Mat y(h, w, CV_8UC1, const_cast<std::uint8_t*>(p.bytes.data()), p.stride);
  const cv::Mat uv(h / 2, w / 2, CV_8UC2, const_cast<std::uint8_t*>(p.bytes.data()) + p.stride * h, p.stride);
  if (p.full_range) {
    cv::Mat y2, uv2;
    y.convertTo(y2, CV_8U, 219.0 / 255.0, 16);
    uv.convertTo(uv2, CV_8U, 224.0 / 255.0, 128 - 128 * 224.0 / 255.0);
    cv::cvtColorTwoPlane(y2, uv2, rgb, cv::COLOR_YUV2RGB_NV12);
  } else {
    cv::cvtColorTwoPlane(y, uv, rgb, cv::COLOR_YUV2RGB_NV12);
  }
  return rgb;
}

class DnnMatter final : public PersonMatter {
 public:
  DnnMatter(cv::dnn::Net net, NetworkShape shape) : net_(std::move(net)), shape_(shape) {}

  Result<MattePixels> matte(const CameraPicture& p, std::uint32_t width, std::uint32_t height) override {
    if (p.width < 2 || p.height < 2 || width == 0 || height == 0) return fail("the camera picture is empty");
    const std::size_t rows = p.layout == CameraPicture::Layout::Nv12 ? std::size_t{p.height} + p.height / 2
                                                                      : std::size_t{p.height};
    const std::size_t row_bytes =
        p.layout == CameraPicture::Layout::Nv12 ? std::size_t{p.width} : std::size_t{p.width} * 4;
    if (p.stride < row_bytes || p.bytes.size() < p.stride * (rows - 1) + row_bytes) {
      return fail("the camera picture is smaller than its size says");
    }
    try {
      const cv::Mat rgb = rgb_of(p);
      const cv::Size in(static_cast<int>(shape_.input_width), static_cast<int>(shape_.input_height));
      cv::Mat blob = cv::dnn::blobFromImage(rgb, shape_.scale, in, cv::Scalar::all(shape_.mean), false, false);
      net_.setInput(blob);
      cv::Mat out = net_.forward();
      if (out.dims != 4 || out.size[0] < 1 || out.size[1] < 1 || out.type() != CV_32F) {
        return fail("the person matte network gave an answer of an unexpected shape");
      }
      const cv::Mat plane(out.size[2], out.size[3], CV_32F, out.ptr<float>(0, 0));
      cv::Mat prob;
      if (shape_.probabilities) {
        prob = plane;
      } else {
        cv::exp(-plane, prob);
        prob = 1.0 / (1.0 + prob);
      }
      cv::Mat scaled;
      cv::resize(prob, scaled, cv::Size(static_cast<int>(width), static_cast<int>(height)), 0, 0, cv::INTER_AREA);
      MattePixels m;
      m.width = width;
      m.height = height;
      m.pixels.resize(std::size_t{width} * height);
      cv::Mat bytes(static_cast<int>(height), static_cast<int>(width), CV_8UC1, m.pixels.data());
      scaled.convertTo(bytes, CV_8U, 255.0);  // saturates outside 0..1
      return m;
    } catch (const std::exception& e) {
      return fail(std::string("finding the person: ") + e.what());
    }
  }

 private:
  cv::dnn::Net net_;
  NetworkShape shape_;
};

}  // namespace

Result<std::unique_ptr<PersonMatter>> create_person_matter(const std::filesystem::path& model,
                                                           const NetworkShape& shape) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(model, ec)) {
    return fail(model.string() + " is missing", ErrorKind::NotFound);
  }
  if (shape.input_width == 0 || shape.input_height == 0 || shape.input_width > 4096 || shape.input_height > 4096) {
    return fail("a person matte network needs an input size between 1 and 4096 pixels", ErrorKind::InvalidInput);
  }
  try {
    cv::dnn::Net net = cv::dnn::readNetFromONNX(model.string());
    if (net.empty()) return fail(model.string() + " is not a network OpenCV can read", ErrorKind::InvalidData);
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    // Mattes are made in the background while the editor draws and plays on
    // the same processor: OpenCV's work takes at most half of its cores.
    cv::setNumThreads(std::max(1, cv::getNumberOfCPUs() / 2));
    return std::unique_ptr<PersonMatter>(new DnnMatter(std::move(net), shape));
  } catch (const std::exception& e) {
    return fail("loading " + model.string() + ": " + e.what(), ErrorKind::InvalidData);
  }
}

}  // namespace palvoro::platform::matte
