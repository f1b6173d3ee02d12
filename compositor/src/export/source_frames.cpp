#include "compositor/src/export/source_frames.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "compositor/src/gpu/picture_upload.h"
#include "compositor/src/scene/frame_memo.h"
#include "compositor/src/scene/joins.h"

namespace palvoro::exporting {

feed::VideoOutputMode decode_mode(const compositor::Compositor& compositor) {
  if (!compositor.converts_on_gpu()) return feed::VideoOutputMode::Bgra;
  return compositor.device().has_norm16() ? feed::VideoOutputMode::PreferP010 : feed::VideoOutputMode::Nv12;
}

std::vector<feed::FeedSource> screen_sources(const Scene& scene) {
  std::vector<feed::FeedSource> out;
  for (const SessionSpan& s : scene.sessions) {
    if (s.folder.empty()) continue;
    out.push_back(feed::FeedSource{std::nullopt, scene.recording_folder / s.folder, s.start, s.speed});
  }
  return out;
}

std::vector<feed::FeedSource> camera_sources(const Scene& scene) {
  std::vector<feed::FeedSource> out;
  if (!scene.camera) return out;
  for (const CameraSource& c : scene.camera->sources) {
    out.push_back(feed::FeedSource{c.from, c.folder, c.start, c.speed});
  }
  return out;
}

bool source_jumps_between(const Scene& scene, double a, double b) {
  const timeline::Layout& layout = scene.layout();
  auto ia = layout.slice_index_at(a * 1000);
  auto ib = layout.slice_index_at(b * 1000);
  if (!ia || !ib) return ia != ib;
  const auto slices = layout.slices();
  const std::size_t lo = std::min(*ia, *ib), hi = std::max(*ia, *ib);
  for (std::size_t i = lo; i <= hi; ++i) {
    if (slices[i].slide) return true;
    // A cut whose parts do not continue one another within a millisecond.
    if (i > lo && std::abs(slices[i].source_start_ms - slices[i - 1].source_end_ms) > 1) return true;
  }
  return false;
}

std::optional<BlendSpan> blended_source_span(const Scene& scene, double t) {
  if (!scene.style.motion_blur.enabled) return std::nullopt;
  const double fps = std::max<double>(scene.style.fps, 1);
  const double p = t - 1 / fps;
  if (p < 0 || source_jumps_between(scene, p, t)) return std::nullopt;
  const BlendSpan span{scene.source_time_at(p), scene.source_time_at(t)};
  if (span.to - span.from < 2 / fps - 1e-9) return std::nullopt;
  return span;
}

namespace {

// How far a decoded screen picture may lie from the one shown at t and still
// count as the same.
compositor::PictureTolerance refinement_tolerance(const Scene& scene, double t, const palvoro::Picture& picture) {
  // Texels of the picture per output pixel across the screen, as the frame
  // works them out (without the inset band, which only makes them more).
  const ScreenPlacement at = memo::placement_at(scene, t);
  const Rect01 crop = scene.crop_at(t).clamped();
  const bool turned = scene.orientation_at(t).quarters % 2 != 0;
  const double texels = turned ? picture.height * crop.height : picture.width * crop.width;
  const double scale = scene.style.output.supersample ? 2 : 1;
  const double per_pixel = texels / std::max((turned ? at.view_size.y : at.view_size.x) * scale, 1e-9);
  return compositor::refinement_tolerance(per_pixel, scene.style.output.downscale == Downscale::High);
}

}  // namespace

PictureDecoder::PictureDecoder(const Scene& scene, feed::VideoOutputMode mode) : mode_(mode) {
  if (auto s = screen_sources(scene); !s.empty()) screen_.emplace(std::move(s), mode);
  if (auto c = camera_sources(scene); !c.empty()) camera_.emplace(std::move(c), mode);
}

Result<ShownPictures> PictureDecoder::shown_at(const Scene& scene, double t) {
  ShownPictures out;
  if (screen_) {
    const auto span = blend_ ? blended_source_span(scene, t) : std::nullopt;
    std::vector<feed::RecordingFrame> passed;
    if (span) {
      PV_TRY_ASSIGN(passed, screen_->frames_between(span->from, span->to));
    }
    if (!passed.empty()) {
      screen_now_ = passed.back();
      out.screen = std::move(passed);
      out.blended = true;
    } else {
      if (!span) {
        PV_TRY_ASSIGN(auto one, screen_->frame_at(scene.source_time_at(t)));
        if (one) screen_now_ = std::move(*one);
      }
      if (screen_now_) out.screen.push_back(*screen_now_);
    }
  }
  if (camera_ && scene.camera) {
    const double c = scene.camera_time_at(t);
    PV_TRY_ASSIGN(auto picture, camera_->frame_at(c));
    if (picture) camera_now_ = std::move(*picture);
    out.camera = camera_now_;
    out.with_camera = true;
    out.matte = compositor::camera_matte_at(scene, c);
  }
  if (auto h = motion::held_source_at(scene, t); h && !h->slide) {
    if (h->from != held_from_) {
      if (!held_feed_) {
        if (auto sources = screen_sources(scene); !sources.empty()) held_feed_.emplace(std::move(sources), mode_);
      }
      if (held_feed_) {
        PV_TRY_ASSIGN(auto picture, held_feed_->frame_at(h->source_time));
        if (picture) held_now_ = std::move(*picture);
        held_from_ = h->from;
      }
    }
    if (held_from_ == h->from && held_now_) {
      out.held_from = h->from;
      out.held = held_now_;
    }
  }
  return out;
}

FramePictures PicturePicker::pick(const Scene& scene, double t, ShownPictures shown) {
  FramePictures out;
  if (shown.blended) {
    // The blend's last picture is the one the upload keeps to show again
    // once the source stops advancing.
    seen_screen_ = shown.screen.back();
    given_screen_.reset();
    out.screen = std::move(shown.screen);
  } else if (!shown.screen.empty() && (!seen_screen_ || seen_screen_->data != shown.screen[0].data)) {
    feed::RecordingFrame& one = shown.screen[0];
    seen_screen_ = one;
    // A still screen is recorded as the same picture frame after frame
    // (after a change, the decoder refines it for a while by a step or
    // two): the compositor keeps the one it has, and with it everything
    // drawn from it.
    const bool kept = given_screen_ &&
                      compositor::nearly_same_pixels(one, *given_screen_, refinement_tolerance(scene, t, one));
    if (!kept) {
      given_screen_ = one;
      out.screen.push_back(std::move(one));
    }
  }
  if (shown.camera && shown.camera->data != given_camera_) {
    given_camera_ = shown.camera->data;
    out.camera = std::move(shown.camera);
  }
  out.with_camera = shown.with_camera;
  out.matte = std::move(shown.matte);
  if (shown.held_from && shown.held_from != given_held_from_) {
    given_held_from_ = shown.held_from;
    // A join that holds the picture this compositor holds already needs
    // no upload.
    if (shown.held && shown.held->data != given_held_) {
      given_held_ = shown.held->data;
      out.held = std::move(shown.held);
    }
  }
  return out;
}

SourceFrames::SourceFrames(const Scene& scene, feed::VideoOutputMode mode) : decoder_(scene, mode) {}

Result<bool> SourceFrames::supply(compositor::Compositor& compositor, const Scene& scene, double t) {
  PV_TRY_ASSIGN(FramePictures pictures, decode(scene, t));
  return upload(compositor, std::move(pictures));
}

Result<FramePictures> SourceFrames::decode(const Scene& scene, double t) {
  PV_TRY_ASSIGN(ShownPictures shown, decoder_.shown_at(scene, t));
  return picker_.pick(scene, t, std::move(shown));
}

Result<bool> SourceFrames::upload(compositor::Compositor& compositor, FramePictures pictures) {
  std::vector<feed::RecordingFrame>& screen = pictures.screen;
  const std::size_t n = screen.size();
  if (n == 1) {
    PV_TRY(compositor.upload_frame(compositor::FrameSlot::Screen, compositor::upload_view(screen[0])));
  } else if (n > 1) {
    std::vector<compositor::VideoFrame> frames;
    frames.reserve(n);
    for (const auto& f : screen) frames.push_back(compositor::upload_view(f));
    PV_TRY(compositor.upload_blended_frames(frames));
  }
  if (n >= 1) {
    blended_ = n > 1;
    if (blend_) kept_ = std::move(screen.back());
  } else if (blended_ && kept_) {
    // A blend never stays on screen once the source stops advancing.
    PV_TRY(compositor.upload_frame(compositor::FrameSlot::Screen, compositor::upload_view(*kept_)));
    blended_ = false;
  }
  if (pictures.camera) {
    PV_TRY(compositor.upload_frame(compositor::FrameSlot::Camera, compositor::upload_view(*pictures.camera)));
  }
  // The camera is cut out with the matte of its own time.
  if (pictures.with_camera) PV_TRY(mattes_.show(compositor, pictures.matte));
  if (pictures.held) PV_TRY(compositor.upload_frame(compositor::FrameSlot::Held, compositor::upload_view(*pictures.held)));
  return n >= 1;
}

DecodeAhead::DecodeAhead(SourceFrames& sources, const Scene& scene, std::uint64_t count,
                         std::function<double(std::uint64_t)> time_of, std::size_t depth) {
  auto [tx, rx] = bounded_channel<Result<FramePictures>>(depth);
  pictures_ = std::move(rx);
  // Without a clock there is nothing to decode ahead: the channel closes
  // at once and the reader sees the end.
  if (!time_of) return;
  // Without a thread the channel closes at once: the reader hears that the
  // decoder stopped before the last frame.
  auto started = OwnedThread::spawn("export-decode", [&sources, &scene, count, time_of = std::move(time_of),
                                                      tx = std::move(tx)](const CancelFlag& stop) mutable {
    for (std::uint64_t i = 0; i < count && !stop.is_cancelled(); ++i) {
      auto pictures = sources.decode(scene, time_of(i));
      const bool failed = !pictures;
      // A closed channel: the render stopped.
      if (!tx.send(std::move(pictures)) || failed) return;
    }
  });
  if (started) worker_ = std::move(*started);
}

DecodeAhead::~DecodeAhead() {
  // A decoder held by a full channel hears that nobody reads any more.
  pictures_.reset();
  worker_.end();
}

SharedDecode::SharedDecode(const Scene& scene, std::uint64_t count, std::uint64_t run,
                           std::function<double(std::uint64_t)> time_of)
    : scene_(scene), count_(count), run_(std::max<std::uint64_t>(run, 1)), time_of_(std::move(time_of)) {
  // One run waits decoded for the next consumer that asks.
  auto [tx, rx] = bounded_channel<Run>(1);
  runs_tx_ = std::move(tx);
  runs_ = std::move(rx);
}

bool SharedDecode::start(feed::VideoOutputMode mode) {
  std::lock_guard lock(mutex_);
  if (mode_) return *mode_ == mode;
  mode_ = mode;
  // Without a thread the runs' channel closes: every consumer hears that
  // the decoder stopped.
  auto started = OwnedThread::spawn("export-shared-decode", [this, mode, runs = std::move(runs_tx_)](
                                                               const CancelFlag& stop) mutable {
    PictureDecoder decoder(scene_, mode);
    decoder.set_blend(true);
    for (std::uint64_t first = 0, index = 0; first < count_ && !stop.is_cancelled(); first += run_, ++index) {
      const std::uint64_t n = std::min(run_, count_ - first);
      // The whole run fits, so that the decoder never waits for its consumer.
      auto [tx, rx] = bounded_channel<Result<ShownPictures>>(n);
      if (!runs.send(Run{index, first, n, std::move(rx)})) return;
      for (std::uint64_t i = first; i < first + n && !stop.is_cancelled(); ++i) {
        auto shown = decoder.shown_at(scene_, time_of_(i));
        const bool failed = !shown;
        // The frame fails in its consumer's place; the runs after it are
        // not handed out, so each later consumer fails at its next run.
        // A consumer that left takes none of the rest of its run.
        if (!tx.send(std::move(shown)) && !failed) break;
        if (failed) return;
      }
    }
  });
  if (started) worker_ = std::move(*started);
  return true;
}

Result<SharedDecode::Run> SharedDecode::take() {
  auto got = runs_.receive();
  if (!got) return fail("the decoder stopped before the last frame");
  return std::move(*got);
}

SharedDecode::~SharedDecode() {
  // A decoder held by a full channel hears that nobody takes runs any more.
  runs_.reset();
  worker_.end();
}

Result<FramePictures> DecodeAhead::next() {
  auto got = pictures_.receive();
  if (!got) return fail("the decoder stopped before the last frame");
  return std::move(*got);
}

}  // namespace palvoro::exporting
