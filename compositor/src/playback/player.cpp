#include "compositor/src/playback/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "compositor/src/export/source_frames.h"
#include "base/src/retire.h"
#include "compositor/src/gpu/picture_upload.h"
#include "compositor/src/playback/recording_producer.h"
#include "compositor/src/playback/rehearsal_shared.h"
#include "compositor/src/scene/joins.h"
#include "base/src/log_print.h"

namespace palvoro::player {
namespace {

// How far from the playhead the rehearsal's frames are recorded again on
// the preview's device: beyond, a state new to the driver is made when
// first drawn, as on a run whose driver cache holds it already.
constexpr double kAheadSeconds = 60;
// How long the scene rests after an edit before its frames are rehearsed
// again: an agent's run of edits, or a slider dragged, rehearses once.
constexpr double kEditRestSeconds = 0.4;

// Every program the process has made so far came from those an earlier run
// kept, none linked here: the preview's first seconds most likely link none
// either (their code is in the driver's cache too), so its own device
// records them at once, without waiting for the rehearsal elsewhere to have
// gone over them first.
bool nothing_linked_yet() { return gpu::programs_linked() == 0; }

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

// Hands a decoded picture to the compositor's screen or camera slot;
// `changed`: where a screen picture differs from the one uploaded before.
Status upload_picture(compositor::Compositor& c, compositor::FrameSlot slot, const SharedFrame& frame,
                      std::optional<compositor::TexelRect> changed = std::nullopt) {
  return c.upload_frame(slot, compositor::upload_view(*frame), changed);
}

Status upload_picture(compositor::Compositor& c, std::size_t slot, const SharedFrame& frame,
                      std::optional<compositor::TexelRect> changed = std::nullopt) {
  return upload_picture(c, slot == 0 ? compositor::FrameSlot::Screen : compositor::FrameSlot::Camera, frame, changed);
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
  // Fonts, slide pictures and keycaps get ready while the decoders start.
  compositor->warm_up(scene);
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

Status PlayerSources::warm_up(const Scene& scene, double t, std::chrono::milliseconds wait, bool rehearse_from_t) {
  if (!compositor || !screen) return fail("the preview has no sources");
  const double s = scene.source_time_at(t);
  screen->request(s, false);
  PV_TRY_ASSIGN(SharedFrame picture, screen->wait_frame(s, wait));
  if (!picture) return ok();
  screen_format = compositor::upload_view(*picture).format;
  // The pictures' form is all the rehearsal needs from here: it links
  // beside the warm-up frame (the program store makes each program once,
  // for whichever asks first), and the first seconds' code is made that
  // much sooner.
  if (rehearse_from_t) rehearse(scene, t);
  PV_TRY(upload_picture(*compositor, 0, picture));
  if (camera) {
    const double c = scene.camera_time_at(t);
    camera->request(c, false);
    PV_TRY_ASSIGN(SharedFrame cam, camera->wait_frame(c, wait));
    if (cam) PV_TRY(upload_picture(*compositor, 1, cam));
  }
  PV_TRY_ASSIGN(gpu::GpuTexture target,
                gpu::create_texture(compositor->device(), "warm-up frame",
                                    std::max<std::uint32_t>(compositor->output_width(), 1),
                                    std::max<std::uint32_t>(compositor->output_height(), 1),
                                    gpu::TextureFormat::Bgra8UnormSrgb,
                                    gpu::texture_usage::kRenderAttachment | gpu::texture_usage::kTextureBinding));
  gpu::CommandEncoder encoder = compositor->device().create_command_encoder("warm-up frame");
  PV_TRY_ASSIGN(bool drawn, compositor->draw_frame(scene, t, encoder, target.view));
  if (!drawn) return ok();
  PV_TRY(compositor->device().queue().submit(encoder));
  return compositor->device().wait_idle();
}

RehearsalOptions PlayerSources::rehearsal_options(double t) const {
  RehearsalOptions options;
  options.width = compositor->output_width();
  options.height = compositor->output_height();
  // Before a picture is decoded: the form the decoders are asked for.
  options.screen_format = screen_format.value_or(exporting::decode_mode(*compositor) == feed::VideoOutputMode::Bgra
                                                     ? compositor::PixelFormat::Bgra
                                                     : compositor::PixelFormat::Yuv420Video);
  options.from_s = t;
  return options;
}

Status PlayerSources::start_ahead(const Scene& scene) {
  if (!compositor || !rehearsed) return ok();
  // Its compositor's pipelines are made when first drawn, from what the
  // rehearsal links.
  gpu::NoLinksHere no_links;
  RehearsalOptions options = *rehearsed;
  options.span_s = kAheadSeconds;
  auto run = RehearsalRun::start(compositor->device(), scene, options, true);
  if (!run) return fail(std::move(run.error()).context("preparing the preview's programs on its device"));
  // Its first frame's pictures, cards and levels too: made in its first
  // step, they held a press for 0.2-0.4 s on a busy two-core machine.
  if (auto first = (*run)->prepare_first(); !first)
    return fail(std::move(first.error()).context("preparing the preview's programs on its device"));
  ahead = std::move(*run);
  return ok();
}

void PlayerSources::rehearse(const Scene& scene, double t) {
  if (!compositor) return;
  const RehearsalOptions options = rehearsal_options(t);
  if (!programs.start(scene, options)) {
    palvoro::log::print("player: the preview's programs are made as it plays\n");
    return;
  }
  rehearsed = options;
  if (!code.start(scene, options, programs))
    palvoro::log::print("player: the driver's code for the first seconds is made on the preview's device\n");
  prepare_opened_project(scene, options);
}

Player::Player(Scene scene, PlayerSources sources, PlayClock::Now now)
    : scene_(std::move(scene)), sources_(std::move(sources)), clock_(std::move(now)) {
  screen_sources_ = screen_video_sources(scene_);
  camera_sources_ = camera_video_sources(scene_);
  samples_ = preview_cap(scene_);
  // Nothing new starts when the sources were opened over this scene.
  if (sources_.compositor) sources_.compositor->warm_up(scene_);
}

Player::~Player() {
  if (plays_.holds()) rehearsal::play_ended();
}

void Player::set_on_frame(std::function<void()> callback) {
  on_frame_ = callback ? std::make_shared<std::function<void()>>(std::move(callback)) : nullptr;
  auto forward = [cb = on_frame_] {
    if (cb) (*cb)();
  };
  if (sources_.screen) sources_.screen->set_on_frame(forward);
  if (sources_.camera) sources_.camera->set_on_frame(forward);
}

bool Player::set_held(HeldItems held) {
  if (held == scene_.held) return false;
  scene_.held = std::move(held);
  return true;
}

void Player::set_scene(Scene scene) {
  if (sources_.compositor) sources_.compositor->warm_up(scene);
  update_sound(scene);
  restart_screen(scene);
  auto cameras = camera_video_sources(scene);
  if (!playback::video_sources_equal(cameras, camera_sources_)) {
    // As the screen's: the old camera decoder's thread ends behind.
    EndedBehind<PlaybackDecoder> old_camera(std::move(sources_.camera));
    old_camera.reset();
    slots_[1].reset();
    mattes_.forget();
    if (!cameras.empty()) {
      auto d = start_camera(scene, *sources_.compositor);
      if (!d) {
        palvoro::log::print("player: camera: %s\n", d.error().to_string().c_str());
      } else {
        sources_.camera = std::move(*d);
        if (on_frame_) sources_.camera->set_on_frame([cb = on_frame_] { (*cb)(); });
      }
    }
    camera_sources_ = std::move(cameras);
  }
  // What the stage holds stays held over the edit.
  scene.held = std::move(scene_.held);
  scene_ = std::move(scene);
  samples_ = std::min(samples_, preview_cap(scene_));
}

void Player::restart_screen(const Scene& scene) {
  // A new take's session (a part recorded into the project) or one gone: the
  // decoder addresses its pictures by session, so it starts again over the
  // new list, else a new session's times would show the last picture of
  // the session before it.
  auto screens = screen_video_sources(scene);
  if (playback::video_sources_equal(screens, screen_sources_) || !sources_.compositor) return;
  // The old decoder's thread ends behind the caller, which does not wait.
  EndedBehind<PlaybackDecoder> old_screen(std::move(sources_.screen));
  old_screen.reset();
  slots_[0].reset();
  slots_[2].reset();
  shown_blend_.clear();
  shown_source_time_.reset();
  screen_sources_ = std::move(screens);
  screen_error_.reset();
  const auto budget = playback::frame_cache_budget();
  auto d = playback::start_recording_decoder(screen_sources_, exporting::decode_mode(*sources_.compositor),
                                             budget.bytes, budget.read_ahead);
  if (!d) {
    palvoro::log::print("player: screen: %s\n", d.error().to_string().c_str());
    screen_error_ = std::move(d.error());
    return;
  }
  sources_.screen = std::move(*d);
  if (on_frame_) sources_.screen->set_on_frame([cb = on_frame_] { (*cb)(); });
}

void Player::rehearse_after_edit() {
  if (!sources_.rehearsed) return;
  const double now = clock_.now();
  // The first edit of a run is rehearsed at the next step ahead, so that a
  // play begun soon after it finds its programs linked or being linked;
  // those that follow it closely (an agent's run of edits, a slider
  // dragged) wait for the run to rest.
  edit_at_once_ = !(last_edit_ && now - *last_edit_ < kEditRestSeconds);
  last_edit_ = now;
  edited_at_ = now;
}

bool Player::ahead_at_once() {
  if (!at_once_) at_once_ = nothing_linked_yet();
  return *at_once_ && !rehearsed_again_;
}

bool Player::ahead_while_playing() const {
  return prepared_playing_ && clock_.playing() && !ahead_over_ &&
         !(ahead_ && ahead_->first_seconds_done());
}

bool Player::follows_code_shares(bool at_once) const {
  // The shares drew the scene the preview opened on: an edited one's
  // frames wait for its own rehearsal instead.
  return !at_once && !rehearsed_again_ && sources_.code.drew();
}

void Player::rehearse_again(double t) {
  edited_at_.reset();
  edit_at_once_ = false;
  rehearsed_again_ = true;
  if (!sources_.compositor) return;
  RehearsalOptions options = sources_.rehearsal_options(t);
  // The rehearsal of the scene before, near its end or far from it, asks
  // for programs the edit may have made needless: it goes without a wait,
  // and so do its frames recorded here.
  sources_.programs.let_end();
  ahead_.reset();
  sources_.ahead.reset();
  if (!sources_.programs.start(scene_, options)) {
    palvoro::log::print("player: the edited preview's programs are made as it plays\n");
    sources_.rehearsed.reset();
    return;
  }
  sources_.rehearsed = options;
  // Its frames recorded again here.
  ahead_over_ = false;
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

Result<std::vector<SharedFrame>> Player::blend_pictures(PlaybackDecoder& d, std::span<const double> times,
                                                        const SharedFrame& newest, bool playing,
                                                        std::chrono::milliseconds wait, bool& exact) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + wait;
  std::vector<SharedFrame> out;
  out.reserve(times.size());
  // The last time is the playhead's own picture, found already.
  for (std::size_t j = 0; j + 1 < times.size(); ++j) {
    auto l = d.frame_at(times[j], false);
    if (l.kind == playback::LookupKind::Failed) return fail(std::move(*l.error));
    SharedFrame f = l.frame;
    // Paused, or given a wait: the pictures come out of the playhead's pass.
    if (!f && (!playing || wait.count() > 0)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      PV_TRY_ASSIGN(f, d.wait_frame(times[j], std::max(left, std::chrono::milliseconds(0))));
    }
    // Not decoded in time: the mean of those that are, and the frame is not
    // the exact one.
    if (!f) {
      exact = false;
      continue;
    }
    if (out.empty() || out.back() != f) out.push_back(std::move(f));
  }
  if (out.empty() || out.back() != newest) out.push_back(newest);
  return out;
}

Status Player::upload(std::size_t slot, const SharedFrame& frame, std::optional<compositor::TexelRect> changed) {
  return upload_picture(*sources_.compositor, slot, frame, changed);
}

Status Player::show_camera_matte(double c) {
  if (!scene_.camera || scene_.camera->sources.empty()) return ok();
  PV_TRY(mattes_.show(*sources_.compositor, compositor::camera_matte_at(scene_, c)));
  return ok();
}

Result<Composed> Player::compose_frame(double t, bool playing, std::chrono::milliseconds wait,
                                       std::uint32_t samples) {
  // The screen's video could not be opened for the scene: said on every
  // frame rather than drawn without it.
  if (screen_error_) return fail(Error(*screen_error_));
  const double screen_time = scene_.source_time_at(t);
  const double camera_time = scene_.camera_time_at(t);
  ComingCut cut;
  if (playing) cut = coming_cut(scene_.layout().placed(), t);

  // The outgoing picture of a join, unless the slide it leaves shows on
  // its own theme (no recorded picture under it).
  std::optional<double> held_time;
  if (auto h = motion::held_source_at(scene_, t)) {
    const SlideItem* slide = scene_.slide_shown_at(h->output_time);
    if (!(slide && slide->backdrop == SlideBackdrop::Theme)) held_time = h->source_time;
  }
  if (sources_.screen) sources_.screen->set_held(held_time);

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
  // Where the timeline runs the recording fast, the screen picture is the
  // mean of the pictures that pass during the frame, as the export makes it.
  std::vector<double> blend_times;
  if (sources_.screen) {
    if (auto span = exporting::blended_source_span(scene_, t))
      blend_times = sources_.screen->frame_times_between(span->from, span->to);
    if (blend_times.size() < 2) blend_times.clear();
  }
  for (std::size_t i = 0; i < 2; ++i) {
    PlaybackDecoder* d = tracks[i].decoder;
    if (!d) continue;
    d->set_upcoming(tracks[i].cut_time, cut.rate);
    d->request(tracks[i].time, playing, i == 0 ? blend_times : std::vector<double>{});
    bool track_exact = true;
    PV_TRY_ASSIGN(auto found, find(*d, tracks[i].time, playing, wait, track_exact));
    std::vector<SharedFrame> blend;
    if (i == 0 && found && !blend_times.empty()) {
      PV_TRY_ASSIGN(blend, blend_pictures(*d, blend_times, *found, playing, wait, track_exact));
    }
    if (i == 0 && !track_exact) exact = false;
    if (!found) continue;
    if (blend.size() >= 2) {
      // The same pictures make the same mean: uploaded once.
      if (blend != shown_blend_) {
        std::vector<compositor::VideoFrame> frames;
        frames.reserve(blend.size());
        for (const SharedFrame& f : blend) frames.push_back(compositor::upload_view(*f));
        PV_TRY(sources_.compositor->upload_blended_frames(frames));
        shown_blend_ = std::move(blend);
      }
    } else if (!shown_blend_.empty()) {
      // After a mean, a single picture is uploaded whole.
      PV_TRY(upload(i, *found, std::nullopt));
      shown_blend_.clear();
    } else {
      if (*found == slots_[i]) continue;
      // A still screen decodes to the same picture again and again: the one
      // uploaded stays, and so does everything drawn from it. A screen that
      // changed in part has only that part of its levels made again.
      std::optional<compositor::TexelRect> changed;
      if (i == 0 && slots_[i]) changed = compositor::changed_texels(*slots_[i], **found);
      if (!changed || !changed->empty()) PV_TRY(upload(i, *found, changed));
    }
    slots_[i] = *found;
    if (i == 0) {
      // The start of the session that holds the screen time, plus the
      // picture's time in it (the newest picture of a mean).
      double start = screen_sources_.empty() ? 0 : screen_sources_.front().start;
      for (auto it = screen_sources_.rbegin(); it != screen_sources_.rend(); ++it) {
        if (it->effective_start() <= screen_time + 1e-9) {
          start = it->start;
          break;
        }
      }
      shown_source_time_ = start + (*found)->time;
    }
  }
  if (!slots_[0]) return Composed{0, false, false, t};

  bool held_missing = false;
  if (!held_time) {
    slots_[2].reset();
  } else {
    PlaybackDecoder& d = *sources_.screen;
    auto l = d.frame_at(*held_time, false);
    if (l.kind == playback::LookupKind::Failed) return fail(std::move(*l.error));
    SharedFrame held = l.frame;
    if (!held && (!playing || wait.count() > 0)) {
      PV_TRY_ASSIGN(held, d.wait_frame(*held_time, wait));
    }
    if (held) {
      if (held != slots_[2]) {
        PV_TRY(upload_picture(*sources_.compositor, compositor::FrameSlot::Held, held));
        slots_[2] = held;
      }
    } else {
      slots_[2].reset();
      held_missing = true;
      exact = false;
    }
  }
  PV_TRY(show_camera_matte(camera_time));
  sources_.compositor->set_motion_blur_samples(std::max<std::uint32_t>(samples, 1));
  // A device frame turns with the picture actually on screen: while that
  // picture is of another orientation than t's, draw at the picture's time.
  double time = t;
  if (!scene_.orientation.turns.empty() && shown_source_time_) {
    const auto shown = orientation::turn_index_at(scene_.orientation, scene_.sessions, *shown_source_time_);
    const auto wanted = orientation::turn_index_at(scene_.orientation, scene_.sessions, screen_time);
    if (shown != wanted) {
      if (auto ms = timeline::try_source_to_output_ms(scene_.slices(), *shown_source_time_ * 1000)) time = *ms / 1000;
    }
  }
  return Composed{std::max<std::uint32_t>(samples, 1), exact, held_missing, time};
}

void Player::release_at_rest() {
  sources_.compositor->release_at_rest();
  // What the compositor let go of is the driver's until another draw
  // replaces the last frame's textures and target.
  if (auto released = gpu::release_last_draw(sources_.compositor->device()); !released)
    palvoro::log::print("player: giving the last frame's textures back: %s\n", released.error().to_string().c_str());
  // The compositor let go of the screen and held frames: the next frame
  // uploads its pictures again.
  slots_[0].reset();
  slots_[2].reset();
  shown_blend_.clear();
  if (sources_.screen) sources_.screen->release_idle();
  if (sources_.camera) sources_.camera->release_idle();
}

Result<compositor::HeldParams> Player::held_params(double t, const Composed& c) {
  if (c.held_missing) return compositor::HeldParams{};
  return sources_.compositor->prepare_held_picture(scene_, t);
}

Result<PreparedFrame> Player::prepare(double t, std::chrono::milliseconds wait) {
  const bool playing = clock_.playing();
  using Clock = std::chrono::steady_clock;
  PrepareSteps steps;
  steps.began = Clock::now();
  // A play's first frame waits for nothing made elsewhere: what it draws
  // with that the rehearsal, the shares of the driver's code or the
  // recording ahead on this device have not made yet, it makes itself here,
  // at the window's priority (a program another thread is linking behind
  // it in priority is linked here again rather than waited for), and the
  // code for the frames after it comes after it. The first frame a player
  // plays draws the whole picture as playing draws it, and the caches
  // playing keeps, from nothing, and so does the first after an edit
  // rehearsed again: until that frame is drawn and shown the playhead holds
  // at it and the sound waits, and playing goes on from there, sound and
  // picture together (`go_on_if_held`, from whoever shows it). The rest of
  // the first seconds is recorded on this device between the playing
  // frames, a step at a time, each giving way to the next frame asked
  // (`ahead_while_playing`).
  const bool starts = playing && !prepared_playing_;
  prepared_playing_ = playing;
  const bool edited = starts && edited_at_;
  if (edited) rehearse_again(t);
  if (playing && (!first_played_ || edited)) {
    first_played_ = true;
    hold_at(t);
    steps.held = true;
  }
  const std::uint32_t samples = frame_samples(samples_, preview_cap(scene_), playing, gpu_frame_ns_);
  PreparedFrame f;
  PV_TRY_ASSIGN(f.composed, compose_frame(t, playing, wait, samples));
  steps.composed = steps.blocks = Clock::now();
  if (playing) steps_ = steps;
  if (f.composed.samples == 0) return f;
  PV_TRY_ASSIGN(f.held, held_params(f.composed.time, f.composed));
  compositor::Compositor& comp = *sources_.compositor;
  // A screen that changes all over while playing is drawn at the stage's
  // size straight from its picture; at rest from its levels.
  comp.set_playing_preview(playing);
  // Playing, a pan's few counts are compiled in (the rehearsal made their
  // programs); at rest each count is drawn a frame or two as it climbs,
  // which would not repay its link.
  comp.composite_pass().compile_pan_counts(playing ? kPlayingSamples : 0);
  PV_TRY_ASSIGN(f.blocks, comp.prepare_frame(scene_, f.composed.time, f.held));
  f.key = comp.key_of(f.blocks);
  f.still_key = comp.still_key_of(f.blocks);
  if (playing) steps_.blocks = Clock::now();
  return f;
}

double Player::picture_rate() const {
  double rate = sources_.screen ? sources_.screen->frame_rate() : 0;
  if (sources_.camera) rate = std::max(rate, sources_.camera->frame_rate());
  double speed = 1;
  for (const Slice& s : scene_.slices())
    if (!s.slide && s.time_scale > 0) speed = std::max(speed, 1 / s.time_scale);
  return rate * speed;
}

Result<bool> Player::prepare_ahead(std::chrono::milliseconds behind_wait, const CancelFlag* give_way) {
  if (edited_at_) {
    // Not while playing (a play begun before the edit links what it meets
    // itself), and for an edit that follows another closely, not until
    // the run rests.
    if (clock_.playing() || (!edit_at_once_ && clock_.now() - *edited_at_ < kEditRestSeconds)) return true;
    rehearse_again(clock_.current_time().seconds);
  }
  if (ahead_over_ || !sources_.rehearsed || !sources_.compositor) return false;
  ahead_behind_ = false;
  ahead_waits_ = false;
  // Nothing recorded here links: a link cannot be cut short, and Play's
  // first frame, asked meanwhile, would wait for it. A frame that needs a
  // program not made yet waits for the rehearsal, which goes over the same
  // frames first, to make it; once the rehearsal has ended, nobody else
  // will.
  std::optional<gpu::NoLinksHere> no_links;
  if (!sources_.programs.ended()) no_links.emplace();
  const bool at_once = ahead_at_once();
  // The shares of the first seconds' code draw: each frame here comes once
  // every share has gone past it, and finds its states' code in the
  // driver's cache.
  const bool follows = follows_code_shares(at_once);
  if (!ahead_) {
    // Begun earlier, it would link those programs here, unless the process
    // has linked none so far or the shares ahead of it have.
    if (!at_once && !follows && !sources_.programs.wait_first_seconds(std::chrono::milliseconds(0))) return true;
    // With every program kept from an earlier run of the program, the
    // driver's code for them most likely is kept too (in its own cache):
    // the frames recorded here then load each state's code from there
    // before Play, rather than the first playing frames one state at a time.
    // The first seconds' code made elsewhere at once is found here in the
    // driver's cache rather than made on this device one state at a time.
    if (!at_once && !follows && !sources_.code.wait_first_seconds(std::chrono::milliseconds(0))) return true;
    if (!sources_.ahead) {
      if (auto made = sources_.start_ahead(scene_); !made) {
        ahead_over_ = true;
        return fail(std::move(made.error()));
      }
    }
    ahead_ = std::move(sources_.ahead);
  }
  if (follows && !sources_.code.wait_covers(ahead_frames(), behind_wait)) {
    ahead_behind_ = true;
    return true;
  }
  // Without a flag (the first playing frame's own wait), nothing it does
  // gives way.
  ahead_->give_way_when(give_way ? *give_way : CancelFlag());
  auto more = ahead_->step();
  if (!more || !*more) {
    ahead_.reset();
    ahead_over_ = true;
    if (!more) return fail(std::move(more.error()).context("preparing the preview's programs on its device"));
    return false;
  }
  ahead_waits_ = ahead_->waits_for_programs();
  return true;
}

Status Player::draw_prepared(const PreparedFrame& frame, const gpu::TextureView& target) {
  if (frame.composed.samples == 0) return ok();
  compositor::Compositor& comp = *sources_.compositor;
  gpu::CommandEncoder encoder = comp.device().create_command_encoder("preview frame");
  PV_TRY_ASSIGN(bool drawn, comp.draw_prepared(frame.blocks, frame.held, encoder, target));
  if (drawn) PV_TRY(comp.device().queue().submit(encoder));
  return ok();
}

void Player::go_on_if_held() {
  if (clock_.held()) play_from(clock_.current_time().seconds);
}

Result<Composed> Player::render(double t, const gpu::TextureView& target, std::chrono::milliseconds wait) {
  GoOnWhenDrawn go_on{*this};
  PV_TRY_ASSIGN(PreparedFrame f, prepare(t, wait));
  PV_TRY(draw_prepared(f, target));
  return f.composed;
}

Result<std::pair<Composed, std::vector<std::uint8_t>>> Player::render_to_bytes(double t,
                                                                               std::chrono::milliseconds wait) {
  GoOnWhenDrawn go_on{*this};
  PV_TRY_ASSIGN(PreparedFrame f, prepare(t, wait));
  PV_TRY_ASSIGN(auto bytes, render_prepared_to_bytes(f));
  return std::pair(f.composed, std::move(bytes));
}

Result<std::vector<std::uint8_t>> Player::render_prepared_to_bytes(const PreparedFrame& frame) {
  if (frame.composed.samples == 0) return std::vector<std::uint8_t>();
  return sources_.compositor->render_to_bytes(frame.blocks);
}

Result<bool> Player::render_prepared_into(const PreparedFrame& frame, std::span<std::uint8_t> out) {
  if (frame.composed.samples == 0) return false;
  PV_TRY(sources_.compositor->render_into(frame.blocks, out));
  return true;
}

}  // namespace palvoro::player
