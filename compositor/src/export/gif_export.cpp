#include "compositor/src/export/gif_export.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <unordered_map>

#include "base/src/fsutil.h"
#include "compositor/src/export/output_temps.h"
#include "compositor/src/export/render_context.h"
#include "compositor/src/export/source_frames.h"

namespace palvoro::exporting {

namespace {

std::int64_t hundredths(std::uint64_t k, double fps) {
  const double v = std::round(double(k) * 100.0 / fps);
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::uint64_t frame_count(double seconds, double fps) {
  const double v = std::round(seconds * fps);
  if (!(v >= 1)) return 1;
  if (v >= 1.8e19) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

std::uint32_t gif_side(double v) {
  if (!(v > 2)) return 2;
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::vector<std::uint16_t> frame_delays(std::uint64_t n, double fps) {
  std::vector<std::uint16_t> out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, 1u << 20)));
  std::int64_t before = 0;
  for (std::uint64_t k = 1; k <= n; ++k) {
    const std::int64_t now = hundredths(k, fps);
    const std::int64_t d = std::max<std::int64_t>(now - before, 1);
    out.push_back(static_cast<std::uint16_t>(std::min<std::int64_t>(d, 65535)));
    before = now;
  }
  return out;
}

int gif_speed(std::uint8_t quality) {
  const int q = std::clamp<int>(quality, 1, 100);
  return 30 - (29 * q) / 100;
}

GifFrame whole_frame(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height, int speed) {
  const std::size_t count = std::size_t(width) * height;
  GifFrame frame;
  frame.width = width;
  frame.height = height;
  frame.indices.resize(count);
  auto rgb = [&](std::size_t i) {
    return std::uint32_t(rgba[i * 4]) << 16 | std::uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
  };
  std::vector<std::uint32_t> colours;
  bool few = true;
  {
    std::unordered_map<std::uint32_t, bool> seen;
    for (std::size_t i = 0; i < count && few; ++i) {
      if (seen.emplace(rgb(i), true).second) {
        colours.push_back(rgb(i));
        few = colours.size() <= 256;
      }
    }
  }
  if (few) {
    std::sort(colours.begin(), colours.end());
    if (colours.empty()) colours.push_back(0);
    std::unordered_map<std::uint32_t, std::uint8_t> index;
    for (std::size_t k = 0; k < colours.size(); ++k) {
      index.emplace(colours[k], static_cast<std::uint8_t>(k));
      frame.palette.insert(frame.palette.end(), {std::uint8_t(colours[k] >> 16), std::uint8_t(colours[k] >> 8),
                                                 std::uint8_t(colours[k])});
    }
    for (std::size_t i = 0; i < count; ++i) frame.indices[i] = index.at(rgb(i));
    return frame;
  }
  NeuQuant quant(rgba.first(count * 4), 256, speed);
  frame.palette = quant.palette();
  std::unordered_map<std::uint32_t, std::uint8_t> nearest;
  for (std::size_t i = 0; i < count; ++i) {
    auto [it, added] = nearest.try_emplace(rgb(i), 0);
    if (added) it->second = quant.nearest(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]);
    frame.indices[i] = it->second;
  }
  return frame;
}

// ---- the file ---------------------------------------------------------------

struct GifWriter::Impl {
  std::FILE* file = nullptr;
  GifFileType* gif = nullptr;
  std::filesystem::path path;
  int write_error = 0;
  std::uint64_t written = 0;

  static int output(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* self = static_cast<Impl*>(gif->UserData);
    self->written += static_cast<std::uint64_t>(std::max(length, 0));
    if (!self->file) return length;
    const auto n = std::fwrite(bytes, 1, static_cast<std::size_t>(length), self->file);
    if (n != static_cast<std::size_t>(length)) {
      self->write_error = errno ? errno : EIO;
      return 0;
    }
    return length;
  }

  Error failure(const char* what, int code) const {
    if (write_error) return Error::system(write_error, fmt::format("writing {}", path.string()));
    return Error(fmt::format("{}: {}", what, GifErrorString(code) ? GifErrorString(code) : "unknown GIF error"));
  }

  ~Impl() {
    if (gif) {
      int e = 0;
      EGifCloseFile(gif, &e);
    }
    if (file) std::fclose(file);
  }
};

GifWriter::GifWriter(GifWriter&&) noexcept = default;
GifWriter& GifWriter::operator=(GifWriter&&) noexcept = default;
GifWriter::~GifWriter() = default;

Result<GifWriter> GifWriter::create(const std::filesystem::path& path, std::uint16_t width, std::uint16_t height,
                                    std::optional<std::uint16_t> repeat) {
  GifWriter w;
  w.impl_ = std::make_unique<Impl>();
  Impl& m = *w.impl_;
  m.path = path;
  // Owner-only, as every file of a person's data.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, fsutil::kPrivateFileMode);
  m.file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!m.file) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    return fail(Error::system(err).context("creating " + path.string()));
  }
  std::setvbuf(m.file, nullptr, _IOFBF, 8192);
  if (auto started = w.start(width, height, repeat); !started) return fail(std::move(started.error()));
  return w;
}

Result<GifWriter> GifWriter::counting(std::uint16_t width, std::uint16_t height,
                                      std::optional<std::uint16_t> repeat) {
  GifWriter w;
  w.impl_ = std::make_unique<Impl>();
  if (auto started = w.start(width, height, repeat); !started) return fail(std::move(started.error()));
  return w;
}

std::uint64_t GifWriter::written() const { return impl_->written; }

Status GifWriter::start(std::uint16_t width, std::uint16_t height, std::optional<std::uint16_t> repeat) {
  Impl& m = *impl_;
  int e = 0;
  m.gif = EGifOpen(&m, &Impl::output, &e);
  if (!m.gif) return fail(m.failure("starting the GIF", e));
  EGifSetGifVersion(m.gif, true);
  if (EGifPutScreenDesc(m.gif, width, height, 8, 0, nullptr) == GIF_ERROR) {
    return fail(m.failure("writing the GIF header", m.gif->Error));
  }
  if (!repeat || *repeat != 0) {
    const std::uint16_t count = repeat.value_or(0);
    const GifByteType loop[3] = {1, GifByteType(count & 0xff), GifByteType(count >> 8)};
    if (EGifPutExtensionLeader(m.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(m.gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(m.gif, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(m.gif) == GIF_ERROR) {
      return fail(m.failure("writing the looping extension", m.gif->Error));
    }
  }
  return ok();
}

Status GifWriter::write(const GifFrame& frame) {
  Impl& m = *impl_;
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = frame.delay;
  gcb.TransparentColor = frame.transparent ? int(*frame.transparent) : NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  const size_t len = EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(m.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_ERROR) {
    return fail(m.failure("writing a GIF frame", m.gif->Error));
  }
  // The colour table holds a power of two of entries; the rest stay black.
  const int colours = std::max<int>(static_cast<int>(frame.palette.size() / 3), 1);
  int size = 2;
  while (size < colours) size *= 2;
  std::vector<GifColorType> table(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
  for (std::size_t k = 0; k * 3 + 2 < frame.palette.size(); ++k) {
    table[k] = GifColorType{frame.palette[k * 3], frame.palette[k * 3 + 1], frame.palette[k * 3 + 2]};
  }
  ColorMapObject* map = GifMakeMapObject(size, table.data());
  if (!map) return fail("no memory for a GIF colour table");
  const int put = EGifPutImageDesc(m.gif, frame.left, frame.top, frame.width, frame.height, false, map);
  GifFreeMapObject(map);
  if (put == GIF_ERROR) return fail(m.failure("writing a GIF frame", m.gif->Error));
  std::vector<GifPixelType> row(frame.width);
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    std::copy_n(&frame.indices[std::size_t(y) * frame.width], frame.width, row.data());
    if (EGifPutLine(m.gif, row.data(), frame.width) == GIF_ERROR) {
      return fail(m.failure("writing a GIF frame", m.gif->Error));
    }
  }
  return ok();
}

Status GifWriter::finish() {
  Impl& m = *impl_;
  int e = 0;
  GifFileType* gif = std::exchange(m.gif, nullptr);
  if (EGifCloseFile(gif, &e) == GIF_ERROR) return fail(m.failure("finishing the GIF", e));
  if (!m.file) return ok();
  if (std::fflush(m.file) != 0 || ::fsync(::fileno(m.file)) != 0) {
    return fail(Error::system(errno).context("writing " + m.path.string()));
  }
  std::FILE* f = std::exchange(m.file, nullptr);
  if (std::fclose(f) != 0) return fail(Error::system(errno).context("writing " + m.path.string()));
  return ok();
}

// ---- the export -----------------------------------------------------------------

ExportOutcome export_gif(const Scene& scene, const std::filesystem::path& path, const GifRequest& request,
                         const Progress& progress, const CancelFlag& cancel, const FrameBuilder& build) {
  const HeapBackAfterRender give_back;
  const double duration = std::max(scene.duration_s, 0.0);
  const double fps = request.fps;
  double start = 0, end = duration;
  if (request.range) {
    start = request.range->first;
    end = request.range->second;
  }
  start = std::clamp(start, 0.0, duration);
  end = std::clamp(end, 0.0, duration);
  if (!(fps > 0) || end - start < 1 / fps) return Error("GIF range is empty");
  if (cancel.is_cancelled()) return ExportCancelled{};

  const double s = std::min(double(request.width) / std::max(double(scene.style.width), 1.0), 1.0);
  const std::uint32_t width = gif_side(std::trunc(scene.style.width * s));
  const std::uint32_t height = gif_side(std::trunc(scene.style.height * s));
  if (width > 65535 || height > 65535) return Error(fmt::format("a GIF cannot be {} × {} pixels", width, height));
  Scene copy = scene;
  copy.style.width = width;
  copy.style.height = height;

  auto made = compositor_with_own_device(width, height);
  if (!made) return std::move(made.error());
  compositor::Compositor& comp = *made;
  auto warnings = prepare_compositor(comp, copy);
  if (!warnings) return std::move(warnings.error());
  comp.set_motion_blur_samples(std::max<std::uint32_t>(copy.style.motion_blur.export_samples, 1));
  SourceFrames sources(copy, decode_mode(comp));

  const std::uint64_t n = frame_count(end - start, fps);
  const std::vector<std::uint16_t> delays = frame_delays(n, fps);

  // Written under a hidden sibling name and put in place only when complete,
  // so a person's earlier file stays until then; what killed exports left
  // beside it goes first.
  sweep_output_folder(path.parent_path());
  const std::filesystem::path temp = fsutil::temp_path(path);
  auto discard = [&] {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
  };
  std::optional<GifWriter> writer;
  if (auto made_writer = GifWriter::create(temp, static_cast<std::uint16_t>(width),
                                           static_cast<std::uint16_t>(height), request.repeat)) {
    writer.emplace(std::move(*made_writer));
  } else {
    discard();
    return std::move(made_writer.error());
  }
  const int speed = gif_speed(request.quality);
  std::optional<GifOptimizer> optimizer;
  if (request.optimize) {
    optimizer.emplace(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), request.quality,
                      request.lossy);
  }

  // Decoding runs ahead on its own thread.
  DecodeAhead ahead(sources, copy, n, [start, fps](std::uint64_t i) { return start + double(i) / fps; });
  std::optional<Error> failure;
  std::exception_ptr progress_failure;
  bool cancelled = false;
  const std::size_t frame_bytes = std::size_t(width) * height * 4;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (cancel.is_cancelled()) {
      cancelled = true;
      break;
    }
    const double t = start + double(i) / fps;
    auto pictures = ahead.next();
    if (!pictures) {
      failure = std::move(pictures.error());
      break;
    }
    if (auto up = sources.upload(comp, std::move(*pictures)); !up) {
      failure = std::move(up.error());
      break;
    }
    auto blocks = build(comp, copy, t);
    if (!blocks) {
      failure = std::move(blocks.error());
      break;
    }
    auto bytes = comp.render_to_bytes(*blocks, copy.style.output.supersample);
    if (!bytes) {
      failure = std::move(bytes.error());
      break;
    }
    if (bytes->size() < frame_bytes) {
      failure = Error("frame size mismatch");
      break;
    }
    std::vector<std::uint8_t>& rgba = *bytes;
    for (std::size_t k = 0; k < frame_bytes; k += 4) std::swap(rgba[k], rgba[k + 2]);
    std::optional<GifFrame> frame;
    if (optimizer) {
      frame = optimizer->push(std::span(rgba).first(frame_bytes), delays[i]);
    } else {
      frame = whole_frame(rgba, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), speed);
      frame->delay = delays[i];
    }
    if (frame) {
      if (auto w = writer->write(*frame); !w) {
        failure = std::move(w.error());
        break;
      }
    }
    if (progress) {
      try {
        progress(i, n);
      } catch (...) {
        progress_failure = std::current_exception();
        break;
      }
    }
  }
  std::uint64_t repeated = 0;
  if (!failure && !progress_failure && !cancelled) {
    if (optimizer) {
      if (auto last = optimizer->finish()) {
        if (auto w = writer->write(*last); !w) failure = std::move(w.error());
      }
      repeated = optimizer->merged();
    }
    if (!failure) {
      if (auto f = writer->finish(); !f) failure = std::move(f.error());
    }
  }
  writer.reset();  // closes the file before it is removed or renamed
  if (failure || progress_failure || cancelled || cancel.is_cancelled()) {
    discard();
    if (progress_failure) std::rethrow_exception(progress_failure);
    if (failure) return std::move(*failure);
    return ExportCancelled{};
  }
  if (auto r = fsutil::rename_with_retry(temp, path); !r) {
    discard();
    return std::move(r.error());
  }
  ExportSummary summary;
  summary.notes = std::move(*warnings);
  summary.files = {path};
  summary.frames = n;
  summary.width = width;
  summary.height = height;
  summary.repeated = repeated;
  return summary;
}

}  // namespace palvoro::exporting
