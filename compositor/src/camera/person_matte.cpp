#include "compositor/src/camera/person_matte.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/src/dirs.h"
#include "base/src/log.h"

namespace palvoro::webcam {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kMatteWidth = 320;
// How long a failed model stays failed for the process.
constexpr auto kRetryAfter = std::chrono::minutes(5);

struct Memo {
  std::mutex mutex;
  std::optional<Error> failure;
  std::chrono::steady_clock::time_point failed_at;
};
Memo& memo() {
  static Memo m;
  return m;
}

}  // namespace

const MatteModel& default_matte_model() {
  static const MatteModel model = [] {
    MatteModel m;
    m.file.repo = "Xenova/modnet";
    m.file.path = "onnx/model.onnx";
    m.file.what = "the person matte model";
    // MODNet takes any size that is a multiple of 32 and normalises each
    // sample to −1..1; 512 × 288 keeps a 16:9 camera's shape.
    m.shape.input_width = 512;
    m.shape.input_height = 288;
    m.shape.mean = 127.5f;
    m.shape.scale = 1.0f / 127.5f;
    m.shape.probabilities = true;
    return m;
  }();
  return model;
}

fs::path matte_models_dir() { return cache_dir() / "models"; }

fs::path own_matte_model_dir() { return app_data_dir() / "models" / "person-matte"; }

MatterFactory hub_matter(MatteModel model, CancelFlag cancel) {
  return [model = std::move(model), cancel]() -> Result<std::unique_ptr<platform::matte::PersonMatter>> {
    PV_TRY_ASSIGN(fs::path cache, open_cache_dir());
    auto file = net::hub_download(net::hub_endpoint(), model.file, cache / "models", cancel);
    if (!file) return fail(std::move(file.error()).context("getting " + model.file.what));
    return platform::matte::create_person_matter(*file, model.shape);
  };
}

Result<fs::path> onnx_file_in(const fs::path& p) {
  std::error_code ec;
  if (fs::is_regular_file(p, ec)) return p;
  if (!fs::is_directory(p, ec)) return fail(p.string() + " is neither a model file nor a folder", ErrorKind::NotFound);
  std::vector<fs::path> found;
  for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".onnx" && it->is_regular_file(ec)) found.push_back(it->path());
  }
  if (ec) return fail(Error::from_code(ec).context("reading " + p.string()));
  if (found.empty()) return fail(p.string() + " holds no .onnx model file", ErrorKind::NotFound);
  return *std::min_element(found.begin(), found.end());
}

MatterFactory file_matter(fs::path file_or_folder, platform::matte::NetworkShape shape) {
  return [path = std::move(file_or_folder), shape]() -> Result<std::unique_ptr<platform::matte::PersonMatter>> {
    PV_TRY_ASSIGN(fs::path file, onnx_file_in(path));
    return platform::matte::create_person_matter(file, shape);
  };
}

MatterFactory default_matter(CancelFlag cancel) {
  return [cancel]() -> Result<std::unique_ptr<platform::matte::PersonMatter>> {
    Memo& m = memo();
    {
      std::lock_guard lock(m.mutex);
      if (m.failure && std::chrono::steady_clock::now() - m.failed_at < kRetryAfter) return fail(*m.failure);
    }
    std::error_code ec;
    const fs::path own = own_matte_model_dir();
    auto made = fs::is_directory(own, ec) && onnx_file_in(own)
                    ? file_matter(own, default_matte_model().shape)()
                    : hub_matter(default_matte_model(), cancel)();
    if (!made && !cancel.is_cancelled()) {
      std::lock_guard lock(m.mutex);
      m.failure = made.error();
      m.failed_at = std::chrono::steady_clock::now();
      log::line("camera analysis", "no person mattes: " + made.error().to_string());
    }
    return made;
  };
}

std::pair<std::uint32_t, std::uint32_t> matte_size(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {0, 0};
  const std::uint32_t w = std::min(width, kMatteWidth);
  const auto h = static_cast<std::uint32_t>(
      std::max<double>(1.0, std::round(static_cast<double>(height) * w / static_cast<double>(width))));
  return {w, h};
}

}  // namespace palvoro::webcam
