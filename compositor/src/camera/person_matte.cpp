#include "compositor/src/camera/person_matte.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/src/dirs.h"
#include "base/src/log.h"
#include "net/src/download.h"
#include "platform/src/matte/onnx_inputs.h"

namespace palvoro::webcam {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kMatteWidth = 320;
// How long a failed model stays failed for the process.
constexpr auto kRetryAfter = std::chrono::minutes(5);

struct Memo {
  std::mutex mutex;
  std::optional<Error> failure;
  std::string failed_source;  // the network file, or empty for the hub's
  std::chrono::steady_clock::time_point failed_at;
  std::optional<MatteProblem> problem;  // what the person is told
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

fs::path own_matte_model_dir() { return app_data_dir() / "models" / "person-matte"; }

Result<std::string> matte_network_id(const fs::path& file) {
  struct Seen {
    fs::path path;
    std::uintmax_t size = 0;
    fs::file_time_type time;
    std::string id;
  };
  static std::mutex mutex;
  static std::vector<Seen> seen;
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return fail(Error::from_code(ec).context("reading " + file.string()));
  const auto time = fs::last_write_time(file, ec);
  if (ec) return fail(Error::from_code(ec).context("reading " + file.string()));
  {
    std::lock_guard lock(mutex);
    for (const Seen& s : seen) {
      if (s.path == file && s.size == size && s.time == time) return s.id;
    }
  }
  PV_TRY_ASSIGN(const std::string digest, net::sha256_file(file));
  std::string id = "sha256:" + digest;
  std::lock_guard lock(mutex);
  std::erase_if(seen, [&](const Seen& s) { return s.path == file; });
  seen.push_back({file, size, time, id});
  return id;
}

namespace {

std::optional<fs::path> own_network_file() {
  std::error_code ec;
  const fs::path own_dir = own_matte_model_dir();
  if (!fs::is_directory(own_dir, ec)) return std::nullopt;
  auto file = onnx_file_in(own_dir);
  return file ? std::optional<fs::path>(*file) : std::nullopt;
}

}  // namespace

namespace {

// The file the analyses would use now: the person's own, else the default
// network's downloaded copy.
std::optional<fs::path> network_file_now() {
  std::optional<fs::path> file = own_network_file();
  if (!file) {
    auto cached = net::hub_cache_path(cache_dir() / "models", default_matte_model().file);
    std::error_code ec;
    if (cached && fs::is_regular_file(*cached, ec)) file = *cached;
  }
  return file;
}

}  // namespace

std::string available_matte_network() {
  std::optional<fs::path> file = network_file_now();
  if (!file) return {};
  auto id = matte_network_id(*file);
  return id ? *id : std::string();
}

std::string matte_network_stamp() {
  std::optional<fs::path> file = network_file_now();
  if (!file) return {};
  std::error_code ec;
  const auto size = fs::file_size(*file, ec);
  const auto time = fs::last_write_time(*file, ec);
  return fmt::format("{}\n{}\n{}", file->string(), ec ? 0 : size,
                     ec ? 0 : static_cast<long long>(time.time_since_epoch().count()));
}

MatterFactory hub_matter(MatteModel model, CancelFlag cancel) {
  return [model = std::move(model), cancel]() -> Result<std::unique_ptr<platform::matte::PersonMatter>> {
    PV_TRY_ASSIGN(fs::path cache, open_cache_dir());
    auto file = net::hub_download(net::hub_endpoint(), model.file, cache / "models", cancel);
    if (!file) return fail(std::move(file.error()).context("getting " + model.file.what));
    PV_TRY_ASSIGN(auto matter, platform::matte::create_person_matter(*file, model.shape));
    if (auto id = matte_network_id(*file)) matter->network = *id;
    return matter;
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
    PV_TRY_ASSIGN(auto matter, platform::matte::create_person_matter(file, shape));
    if (auto id = matte_network_id(file)) matter->network = *id;
    return matter;
  };
}

Result<platform::matte::NetworkShape> own_network_shape(const fs::path& model,
                                                        const platform::matte::NetworkShape& fallback) {
  PV_TRY_ASSIGN(const platform::matte::OnnxSummary summary, platform::matte::read_onnx_summary(model));
  platform::matte::NetworkShape shape = fallback;
  if (summary.inputs.size() != 1) {
    return fail(fmt::format("it takes {} inputs, and a person matte network takes one picture", summary.inputs.size()),
                ErrorKind::InvalidInput);
  }
  const platform::matte::OnnxValue& in = summary.inputs.front();
  if (in.has_shape) {
    if (in.dims.size() != 4) {
      return fail(fmt::format("its input has {} dimensions, and a person matte network takes a picture as "
                              "batch × 3 colours × height × width",
                              in.dims.size()),
                  ErrorKind::InvalidInput);
    }
    if (in.dims[1] && *in.dims[1] != 3) {
      return fail(fmt::format("its input has {} channel{}, and a person matte network takes a picture as "
                              "batch × 3 colours × height × width",
                              *in.dims[1], *in.dims[1] == 1 ? "" : "s"),
                  ErrorKind::InvalidInput);
    }
    if (in.dims[2]) shape.input_height = static_cast<std::uint32_t>(std::min<std::int64_t>(*in.dims[2], 1 << 30));
    if (in.dims[3]) shape.input_width = static_cast<std::uint32_t>(std::min<std::int64_t>(*in.dims[3], 1 << 30));
    if (shape.input_width > 4096 || shape.input_height > 4096) {
      return fail(fmt::format("its input picture is {} × {}, larger than the 4096 × 4096 this computer can feed",
                              shape.input_width, shape.input_height),
                  ErrorKind::InvalidInput);
    }
  }
  if (!summary.outputs.empty() && summary.outputs.front().has_shape && summary.outputs.front().dims.size() != 4) {
    return fail(fmt::format("its answer has {} dimensions, and a person matte is batch × 1 × height × width",
                            summary.outputs.front().dims.size()),
                ErrorKind::InvalidInput);
  }
  for (const auto& [key, value] : summary.metadata) {
    if (key == "input_range") {
      if (value == "-1..1") {
        shape.mean = 127.5f;
        shape.scale = 1.0f / 127.5f;
      } else if (value == "0..1") {
        shape.mean = 0;
        shape.scale = 1.0f / 255;
      } else if (value == "0..255") {
        shape.mean = 0;
        shape.scale = 1;
      } else {
        return fail("its metadata gives the input range \"" + value + "\", and the ranges understood are -1..1, 0..1 "
                    "and 0..255", ErrorKind::InvalidInput);
      }
    } else if (key == "output") {
      if (value == "probabilities") shape.probabilities = true;
      else if (value == "logits") shape.probabilities = false;
      else
        return fail("its metadata gives the output \"" + value + "\", and the outputs understood are probabilities "
                    "and logits", ErrorKind::InvalidInput);
    }
  }
  return shape;
}

namespace {

constexpr char kNeed[] = "Cutout and the Blur, Dim, Colour and Image backgrounds need a person matte network";

MatteProblem own_network_problem(const fs::path& file, const Error& why) {
  MatteProblem p;
  p.kind = MatteProblem::Kind::Unusable;
  // The innermost cause says what is wrong with the file; the contexts only
  // repeat its path.
  p.cause = fmt::format("{}, and {} isn\u2019t a network this program can use: {}.", kNeed, file.filename().string(),
                        why.cause());
  p.what_to_do = "Put one that works in this folder, or remove it to use the default network:";
  p.folder = file.parent_path();
  return p;
}

MatteProblem hub_problem(const Error& why) {
  MatteProblem p;
  p.folder = own_matte_model_dir();
  if (why.kind() == ErrorKind::NotFound || why.kind() == ErrorKind::PermissionDenied) {
    p.kind = MatteProblem::Kind::Refused;
    p.cause = fmt::format("{}, and the model hub answered that it doesn\u2019t offer the default one.", kNeed);
    p.what_to_do = "Put a person matte network (an .onnx file) in this folder: Palvoro picks it up at once.";
  } else if (why.cause().rfind("the model hub can't be reached", 0) == 0) {
    p.kind = MatteProblem::Kind::Offline;
    p.cause = fmt::format("{}, and this computer is offline: the model hub can\u2019t be reached.", kNeed);
    p.what_to_do = "Connect this computer to the internet and open the project again, or put a person matte network (an "
             ".onnx file) in this folder: Palvoro picks it up at once.";
  } else {
    p.kind = MatteProblem::Kind::Download;
    p.cause = fmt::format("{}, and the default one couldn\u2019t be downloaded.", kNeed);
    p.what_to_do = "Open the project again to try once more, or put a person matte network (an .onnx file) in this "
                   "folder: Palvoro picks it up at once.";
  }
  return p;
}

}  // namespace

MatterFactory default_matter(CancelFlag cancel) {
  return [cancel]() -> Result<std::unique_ptr<platform::matte::PersonMatter>> {
    Memo& m = memo();
    const std::optional<fs::path> own = own_network_file();
    const std::string source = own ? own->string() : std::string();
    {
      std::lock_guard lock(m.mutex);
      if (m.failure && m.failed_source == source && std::chrono::steady_clock::now() - m.failed_at < kRetryAfter)
        return fail(*m.failure);
    }
    Result<std::unique_ptr<platform::matte::PersonMatter>> made = fail("no person matte network");
    std::optional<MatteProblem> problem;
    if (own) {
      auto shape = own_network_shape(*own, default_matte_model().shape);
      made = shape ? platform::matte::create_person_matter(*own, *shape) : fail(std::move(shape.error()));
      if (made) {
        if (auto id = matte_network_id(*own)) (*made)->network = *id;
      } else {
        problem = own_network_problem(*own, made.error());
        made = fail(std::move(made.error()).context("using " + own->string()));
      }
    } else {
      made = hub_matter(default_matte_model(), cancel)();
      if (!made) problem = hub_problem(made.error());
    }
    std::lock_guard lock(m.mutex);
    if (made) {
      m.failure.reset();
      m.problem.reset();
    } else if (!cancel.is_cancelled()) {
      m.failure = made.error();
      m.failed_source = source;
      m.failed_at = std::chrono::steady_clock::now();
      m.problem = std::move(problem);
      log::line("camera analysis", "no person mattes: " + made.error().to_string());
    }
    return made;
  };
}

std::optional<MatteProblem> matte_network_problem() {
  Memo& m = memo();
  std::lock_guard lock(m.mutex);
  return m.problem;
}

void note_matte_failure() {
  Memo& m = memo();
  std::lock_guard lock(m.mutex);
  MatteProblem p;
  p.kind = MatteProblem::Kind::Failed;
  p.cause = "The person matte network failed on the camera picture, so Cutout and the Blur, Dim, Colour and Image "
            "backgrounds show the whole camera picture.";
  p.what_to_do = own_network_file() ? "Put a network that works in this folder, or remove the one there to use the default "
                                 "network:"
                               : "Put a person matte network (an .onnx file) that works in this folder:";
  p.folder = own_matte_model_dir();
  m.problem = std::move(p);
}

void forget_matte_failure() {
  Memo& m = memo();
  std::lock_guard lock(m.mutex);
  m.failure.reset();
}

std::pair<std::uint32_t, std::uint32_t> matte_size(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {0, 0};
  const std::uint32_t w = std::min(width, kMatteWidth);
  const auto h = static_cast<std::uint32_t>(
      std::max<double>(1.0, std::round(static_cast<double>(height) * w / static_cast<double>(width))));
  return {w, h};
}

}  // namespace palvoro::webcam
