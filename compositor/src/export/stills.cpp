/*
 * Draws frames of a scene away from the screen and returns them as RGBA memory or writes them as
 * PNG. Every path first sets up a compositor with its recorded sources, then for each time
 * supplies the sources and only after that draws, because a draw composes whatever the compositor
 * holds at that moment. The one-file functions build this setup for a single frame, while a set of
 * times or a picture run reuses one setup across many. Failures and cancellation come back as
 * values, so callers must look at the outcome.
 */
#include "compositor/src/export/stills.h"

#include <png.h>

#include <algorithm>
#include <compare>
#include <csetjmp>
#include <numeric>

#include "base/src/fsutil.h"
#include "compositor/src/export/output_temps.h"
#include "compositor/src/export/render_context.h"
#include "compositor/src/export/source_frames.h"
#include "compositor/src/pictures/images.h"

namespace palvoro::exporting {

OutputSize still_size(std::uint32_t short_side, std::uint32_t width, std::uint32_t height) {
  // The same rule as a video's picture.
  return output_size(short_side, width, height);
}

namespace {

// libpng hands over the encoded stream in pieces; each is appended to the vector registered with
// png_set_write_fn, so the order of the calls is the order of the file.
void to_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Memory needs no flush, but a null callback would make libpng fall back to its default, which
// treats the io pointer as a FILE.
void flush_nothing(png_structp) {}

// BGRA rows into RGBA in place.
void swap_red_blue(std::vector<std::uint8_t>& px) {
  // The bound stops at whole pixels: with 10 bytes, k takes 0 and 4, and the last two bytes stay
  // as they are.
  for (std::size_t k = 0; k + 3 < px.size(); k += 4) std::swap(px[k], px[k + 2]);
}

// One device, compositor and source frames for a run of pictures.
struct StillRender {
  compositor::Compositor comp;
  std::vector<std::string> warnings;
  // Optional because it can only be built once the compositor exists. Declared after the
  // compositor, it is also destroyed before it.
  std::optional<SourceFrames> sources;
};

Result<StillRender> start_render(const Scene& scene) {
  StillRender r;
  PV_TRY_ASSIGN(r.comp, compositor_with_own_device(scene.style.width, scene.style.height));
  PV_TRY_ASSIGN(r.warnings, prepare_compositor(r.comp, scene));
  // A style asking for 0 samples still gets one.
  r.comp.set_motion_blur_samples(std::max<std::uint32_t>(scene.style.motion_blur.export_samples, 1));
  r.sources.emplace(scene, decode_mode(r.comp));
  // A still at a sped-up moment is the export's frame there: the mean of
  // the pictures that pass during it, not the one picture at its time.
  r.sources->set_blend(true);
  return r;
}

// The caller must have supplied the sources for t first. The builder turns the scene into
// parameter blocks, and the readback arrives as BGRA, hence the swap before returning.
Result<std::vector<std::uint8_t>> draw(StillRender& r, const Scene& scene, double t, const FrameBuilder& build) {
  PV_TRY_ASSIGN(compositor::FrameBlocks blocks, build(r.comp, scene, t));
  PV_TRY_ASSIGN(std::vector<std::uint8_t> bytes, r.comp.render_to_bytes(blocks, scene.style.output.supersample));
  // Only a short readback fails; a longer one passes, and callers that keep the pixels trim it.
  // The cast widens the product beyond 32 bits.
  if (bytes.size() < std::size_t(scene.style.width) * scene.style.height * 4) return fail("frame size mismatch");
  swap_red_blue(bytes);
  return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height) {
  // Checked before any row pointer is formed, since each row is read at a stride of width * 4. A
  // longer buffer is accepted and its surplus ignored.
  if (width == 0 || height == 0 || rgba.size() < std::size_t(width) * height * 4) {
    return fail("a picture of the wrong size", ErrorKind::InvalidInput);
  }
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return fail("no memory to encode the picture");
  }
  // Both vectors are constructed before setjmp, so a jump back from libpng skips neither
  // constructor and the error return still frees them.
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows[y] = const_cast<png_bytep>(rgba.data() + std::size_t(y) * width * 4);
  }
  // With no error handler given, libpng reports failure by jumping back here, where setjmp then
  // returns nonzero. The calls that write must therefore come after this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail("encoding the picture as PNG failed");
  }
  png_set_write_fn(png, &out, to_png_bytes, flush_nothing);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void remove_partial(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// Cancellation is looked at before the setup and again after drawing; past that second look the
// file is written regardless.
StillOutcome render_to_file(const Scene& scene, double t, const std::filesystem::path& path,
                            const CancelFlag& cancel, const FrameBuilder& build) {
  // Declared first, so it is destroyed last, after the render, the pixels and the PNG bytes have
  // been released.
  const HeapBackAfterRender give_back;
  if (cancel.is_cancelled()) return ExportCancelled{};
  if (!images::has_extension(path, "png")) {
    return Error("stills are written as PNG files: " + path.string(), ErrorKind::InvalidInput);
  }
  auto render = start_render(scene);
  if (!render) return std::move(render.error());
  auto supplied = render->sources->supply(render->comp, scene, t);
  if (!supplied) return std::move(supplied.error());
  // A still without any recorded picture is an error here, whereas render_frames and
  // PictureRun::draw go on and draw.
  if (!*supplied) return Error("no video frame at that time");
  auto rgba = draw(*render, scene, t, build);
  if (!rgba) return std::move(rgba.error());
  if (cancel.is_cancelled()) return ExportCancelled{};
  auto png = encode_png(*rgba, scene.style.width, scene.style.height);
  if (!png) return std::move(png.error());
  // Written under a hidden sibling name and renamed into place, so a failed
  // save leaves nothing half written; what killed exports left goes first.
  sweep_output_folder(path.parent_path());
  if (auto w = fsutil::write_atomic(path, std::span<const std::uint8_t>(*png)); !w) {
    return std::move(w.error());
  }
  return std::move(render->warnings);
}

ExportOutcome render_still(const Scene& scene, double t, std::uint32_t short_side, const std::filesystem::path& path,
                           const CancelFlag& cancel, const FrameBuilder& build) {
  const OutputSize size = still_size(short_side, scene.style.width, scene.style.height);
  Scene copy = scene;
  copy.style.width = size.width;
  copy.style.height = size.height;
  // Replaces the scene's own frame rate, so the still does not depend on it. The caller's scene
  // stays untouched because only the copy changes.
  copy.style.fps = 60;
  StillOutcome done = render_to_file(copy, t, path, cancel, build);
  if (auto* e = std::get_if<Error>(&done)) return std::move(*e);
  if (std::holds_alternative<ExportCancelled>(done)) return ExportCancelled{};
  ExportSummary summary;
  summary.notes = std::move(std::get<std::vector<std::string>>(done));
  summary.files = {path};
  summary.frames = 1;
  summary.width = size.width;
  summary.height = size.height;
  return summary;
}

// Only an error is reported; the render's warnings are dropped.
Status render_frame_image(const Scene& scene, double t, const std::filesystem::path& path,
                          const FrameBuilder& build) {
  StillOutcome done = render_to_file(scene, t, path, CancelFlag{}, build);
  if (auto* e = std::get_if<Error>(&done)) return fail(std::move(*e));
  return ok();
}

FramesOutcome render_frames(const Scene& scene, std::span<const double> times, std::uint32_t short_side,
                            const CancelFlag& cancel, const FrameBuilder& build) {
  const OutputSize size = still_size(short_side, scene.style.width, scene.style.height);
  Scene copy = scene;
  copy.style.width = size.width;
  copy.style.height = size.height;
  copy.style.fps = 60;
  auto render = start_render(copy);
  if (!render) return std::move(render.error());
  // Ascending time lets the decoders run forward; equal times keep their order.
  std::vector<std::size_t> order(times.size());
  // Sorts indices rather than times, so each picture can return to the slot it was asked for.
  // Times {5, 1, 1} give the order {1, 2, 0}.
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // A plain < is no valid ordering once a NaN is among the times; strong_order ranks every
    // double.
    return std::strong_order(times[a], times[b]) < 0;
  });
  // Keeps the upper bound from falling below 0, which std::clamp requires. With a 10 s scene, -1
  // becomes 0 and 12 becomes 10.
  const double duration = std::max(copy.duration_s, 0.0);
  std::vector<Picture> pictures(times.size());
  for (std::size_t k : order) {
    if (cancel.is_cancelled()) return ExportCancelled{};
    const double t = std::clamp(times[k], 0.0, duration);
    // A time without a new screen picture draws what the compositor holds.
    if (auto s = render->sources->supply(render->comp, copy, t); !s) return std::move(s.error());
    auto rgba = draw(*render, copy, t, build);
    if (!rgba) return std::move(rgba.error());
    // Drops surplus bytes so the buffer is exactly width * height * 4. It never grows, as draw has
    // already refused a short one.
    rgba->resize(std::size_t(size.width) * size.height * 4);
    pictures[k] = Picture{std::move(*rgba), size.width, size.height};
  }
  return pictures;
}

struct PictureRun::Impl {
  // Points at the caller's scene rather than a copy, so a later change to that scene is seen by
  // the next picture.
  const Scene* scene = nullptr;
  FrameBuilder build;
  StillRender render;
  // Set once the sources have delivered a new picture, and never cleared.
  bool shown = false;
};

// Defaulted here because destroying the unique_ptr needs the complete Impl. A moved-from run has
// no Impl and may only be assigned to or destroyed.
PictureRun::PictureRun(PictureRun&&) noexcept = default;
PictureRun& PictureRun::operator=(PictureRun&&) noexcept = default;
PictureRun::~PictureRun() = default;

Result<PictureRun> PictureRun::start(const Scene& scene, const FrameBuilder& build) {
  PV_TRY_ASSIGN(StillRender render, start_render(scene));
  // Many pictures, drawn as the video export draws its frames.
  render.comp.composite_pass().compile_pan_counts(compositor::CompositePass::kEveryPanCount);
  PictureRun run;
  run.impl_ = std::make_unique<Impl>(Impl{&scene, build, std::move(render), false});
  return run;
}

const std::vector<std::string>& PictureRun::warnings() const { return impl_->render.warnings; }

void PictureRun::set_blend(bool on) { impl_->render.sources->set_blend(on); }

Result<std::optional<Picture>> PictureRun::take(double t) {
  Impl& m = *impl_;
  const Scene& scene = *m.scene;
  PV_TRY_ASSIGN(bool fresh, m.render.sources->supply(m.render.comp, scene, t));
  // Tells "nothing recorded yet" from "nothing new". If three calls find no, a new and no new
  // picture, they return none, a picture and a picture, the last drawn from what the compositor
  // holds.
  m.shown = m.shown || fresh;
  if (!m.shown) return std::optional<Picture>{};
  // Qualified because the member draw hides the free function of that name.
  PV_TRY_ASSIGN(std::vector<std::uint8_t> rgba, exporting::draw(m.render, scene, t, m.build));
  rgba.resize(std::size_t(scene.style.width) * scene.style.height * 4);
  return std::optional<Picture>(Picture{std::move(rgba), scene.style.width, scene.style.height});
}

Result<Picture> PictureRun::draw(double t) {
  Impl& m = *impl_;
  const Scene& scene = *m.scene;
  PV_TRY_ASSIGN(bool fresh, m.render.sources->supply(m.render.comp, scene, t));
  // Remembered here too, so a take after this call can return a picture even when its own time
  // brings nothing new.
  m.shown = m.shown || fresh;
  PV_TRY_ASSIGN(std::vector<std::uint8_t> rgba, exporting::draw(m.render, scene, t, m.build));
  rgba.resize(std::size_t(scene.style.width) * scene.style.height * 4);
  return Picture{std::move(rgba), scene.style.width, scene.style.height};
}

}  // namespace palvoro::exporting
