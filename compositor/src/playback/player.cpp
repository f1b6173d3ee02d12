#include "compositor/src/playback/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "compositor/src/export/source_frames.h"
#include "compositor/src/playback/recording_producer.h"

namespace palvoro::player {
namespace {

std::vector<VideoSource> to_video_sources(const std::vector<feed::FeedSource>& in) {
  std::vector<VideoSource> out;
  out.reserve(in.size());
  for (const auto& s : in) {
    VideoSource v;
    v.switch_time = s.choose_from;
    v.folder = s.folder;
    v.start = s.start;
    v.rate = s.speed;
    out.push_back(std::move(v));
  }
  return out;
}

std::uint32_t preview_cap(const Scene& scene) { return std::max<std::uint32_t>(scene.style.motion_blur.preview_samples, 1); }

Result<std::unique_ptr<PlaybackDecoder>> start_camera(const Scene& scene, const compositor::Compositor& c) {
  return playback::start_recording_decoder(camera_video_sources(scene), exporting::decode_mode(c),
                                           playback::kCameraFrameCacheBytes, playback::kCameraReadAhead);
}

}  // namespace

std::vector<VideoSource> screen_video_sources(const Scene& scene) {
  return to_video_sources(exporting::screen_sources(scene));
}
std::vector<VideoSource> camera_video_sources(const Scene& scene) {
  return to_video_sources(exporting::camera_sources(scene));
}

Result<PlayerSources> PlayerSources::open(const Scene& scene, std::unique_ptr<compositor::Compositor> compositor) {
  if (!compositor) return fail("the preview has no compositor");
  PlayerSources out;
  const auto budget = playback::frame_cache_budget();
  const auto mode = exporting::decode_mode(*compositor);
  auto screen = playback::start_recording_decoder(screen_video_sources(scene), mode, budget.bytes, budget.read_ahead);
  if (!screen) return fail(std::move(screen.error()));
  out.screen = std::move(*screen);
  if (!camera_video_sources(scene).empty()) {
    PV_TRY_ASSIGN(out.camera, start_camera(scene, *compositor));
  }
  out.compositor = std::move(compositor);
  return out;
}

Player::Player(Scene scene, PlayerSources sources, PlayClock::Now now)
    : scene_(std::move(scene)), sources_(std::move(sources)), clock_(std::move(now)) {
  screen_sources_ = screen_video_sources(scene_);
  camera_sources_ = camera_video_sources(scene_);
  samples_ = preview_cap(scene_);
}

void Player::set_on_frame(std::function<void()> callback) {
  on_frame_ = callback ? std::make_shared<std::function<void()>>(std::move(callback)) : nullptr;
  auto forward = [cb = on_frame_] {
    if (cb) (*cb)();
  };
  if (sources_.screen) sources_.screen->set_on_frame(forward);
  if (sources_.camera) sources_.camera->set_on_frame(forward);
}

void Player::set_scene(Scene scene) {
  update_sound(scene);
  auto cameras = camera_video_sources(scene);
  if (!playback::video_sources_equal(cameras, camera_sources_)) {
    sources_.camera.reset();
    slots_[1].reset();
    if (!cameras.empty()) {
      auto d = start_camera(scene, *sources_.compositor);
      if (!d) {
        std::fprintf(stderr, "player: camera: %s\n", d.error().to_string().c_str());
      } else {
        sources_.camera = std::move(*d);
        if (on_frame_) sources_.camera->set_on_frame([cb = on_frame_] { (*cb)(); });
      }
    }
    camera_sources_ = std::move(cameras);
  }
  scene_ = std::move(scene);
  samples_ = std::min(samples_, preview_cap(scene_));
}

Result<std::optional<SharedFrame>> Player::find(PlaybackDecoder& d, double time, bool playing,
                                                std::chrono::milliseconds wait, bool& exact) {
  using playback::LookupKind;
  if (!playing) {
    PV_TRY_ASSIGN(SharedFrame f, d.wait_frame(time, wait));
    if (f) return std::optional<SharedFrame>(f);
    exact = false;
    auto l = d.frame_at(time, true);
    if (l.kind == LookupKind::Failed) return fail(std::move(*l.error));
    if (l.frame) return std::optional<SharedFrame>(l.frame);
    return std::optional<SharedFrame>();
  }
  if (wait.count() <= 0) {
    auto l = d.frame_at(time, true);
    if (l.kind == LookupKind::Failed) return fail(std::move(*l.error));
    if (l.kind != LookupKind::Exact) exact = false;
    if (l.frame) return std::optional<SharedFrame>(l.frame);
    return std::optional<SharedFrame>();
  }
  auto l = d.frame_at(time, false);
  if (l.kind == LookupKind::Failed) return fail(std::move(*l.error));
  if (l.frame) return std::optional<SharedFrame>(l.frame);
  PV_TRY_ASSIGN(SharedFrame f, d.wait_frame(time, wait));
  if (!f) exact = false;
  if (f) return std::optional<SharedFrame>(f);
  return std::optional<SharedFrame>();
}

Status Player::upload(std::size_t slot, const SharedFrame& frame) {
  feed::RecordingFrame r;
  r.data = frame->pixels;
  r.width = frame->width;
  r.height = frame->height;
  r.kr = frame->kr;
  r.kb = frame->kb;
  for (int i = 0; i < 4; ++i) r.format[i] = static_cast<char>(frame->fourcc >> (24 - 8 * i));
  r.time = frame->pts;
  const compositor::VideoFrame v = exporting::video_frame(r);
  return sources_.compositor->upload_frame(slot == 0 ? compositor::FrameSlot::Screen : compositor::FrameSlot::Camera,
                                           v);
}

Result<Composed> Player::compose_frame(double t, bool playing, std::chrono::milliseconds wait,
                                       std::uint32_t samples) {
  const double screen_time = scene_.source_time_at(t);
  const double camera_time = scene_.camera_time_at(t);
  ComingCut cut;
  if (playing) cut = coming_cut(scene_.layout().placed(), t);

  bool exact = true;
  struct Track {
    PlaybackDecoder* decoder;
    double time;
    std::optional<double> cut_time;
  };
  const Track tracks[2] = {
      {sources_.screen.get(), screen_time, cut.at ? std::optional(scene_.source_time_at(*cut.at)) : std::nullopt},
      {sources_.camera.get(), camera_time, cut.at ? std::optional(scene_.camera_time_at(*cut.at)) : std::nullopt},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    PlaybackDecoder* d = tracks[i].decoder;
    if (!d) continue;
    d->set_upcoming(tracks[i].cut_time, cut.rate);
    d->request(tracks[i].time, playing);
    bool track_exact = true;
    PV_TRY_ASSIGN(auto found, find(*d, tracks[i].time, playing, wait, track_exact));
    if (i == 0 && !track_exact) exact = false;
    if (!found || *found == slots_[i]) continue;
    PV_TRY(upload(i, *found));
    slots_[i] = *found;
    if (i == 0) {
      // The start of the session that holds the screen time, plus the
      // picture's time in it.
      double start = screen_sources_.empty() ? 0 : screen_sources_.front().start;
      for (auto it = screen_sources_.rbegin(); it != screen_sources_.rend(); ++it) {
        if (it->effective_start() <= screen_time + 1e-9) {
          start = it->start;
          break;
        }
      }
      shown_source_time_ = start + (*found)->pts;
    }
  }
  if (!slots_[0]) return Composed{0, false};
  sources_.compositor->set_motion_blur_samples(std::max<std::uint32_t>(samples, 1));
  return Composed{std::max<std::uint32_t>(samples, 1), exact};
}

Result<Composed> Player::render(double t, const gpu::TextureView& target, std::chrono::milliseconds wait) {
  const bool playing = clock_.playing();
  const std::uint32_t samples = frame_samples(samples_, preview_cap(scene_), playing, gpu_frame_ns_);
  PV_TRY_ASSIGN(Composed c, compose_frame(t, playing, wait, samples));
  if (c.samples == 0) return c;
  compositor::Compositor& comp = *sources_.compositor;
  gpu::CommandEncoder encoder = comp.device().create_command_encoder("preview frame");
  PV_TRY_ASSIGN(bool drawn, comp.draw_frame(scene_, t, encoder, target));
  if (drawn) PV_TRY(comp.device().queue().submit(encoder));
  return c;
}

Result<std::pair<Composed, std::vector<std::uint8_t>>> Player::render_to_bytes(double t,
                                                                               std::chrono::milliseconds wait) {
  const bool playing = clock_.playing();
  const std::uint32_t samples = frame_samples(samples_, preview_cap(scene_), playing, gpu_frame_ns_);
  PV_TRY_ASSIGN(Composed c, compose_frame(t, playing, wait, samples));
  std::vector<std::uint8_t> bytes;
  if (c.samples == 0) return std::pair(c, std::move(bytes));
  PV_TRY_ASSIGN(auto blocks, sources_.compositor->prepare_frame(scene_, t));
  PV_TRY_ASSIGN(bytes, sources_.compositor->render_to_bytes(blocks));
  return std::pair(c, std::move(bytes));
}

}  // namespace palvoro::player
