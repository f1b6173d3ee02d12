#include "app/src/native/tour_player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "app/src/native/camera_preview.h"
#include "base/src/cancel.h"
#include "base/src/condition.h"
#include "base/src/log.h"
#include "base/src/window_jobs.h"
#include "platform/src/video_window/video_window.h"
#include "ui-kit/src/host/picture.h"
#include "media/src/audio_output.h"

namespace palvoro {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFramesAhead = 6;
constexpr double kSoundAhead = 1.0;  // seconds of decoded sound kept ahead
constexpr int kSoundRate = 48000;
constexpr double kRestartMargin = 0.25;

struct VideoFrame {
  double time = 0;
  std::uint64_t serial = 0;
  std::uint32_t width = 0, height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;
};

struct SoundChunk {
  double time = 0;           // media time of the first frame
  std::vector<float> samples;  // stereo, interleaved
  std::size_t used = 0;        // frames already played
};

std::string av_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

}  // namespace

// Shared by the UI thread, the decode thread, the sound thread and the tour
// window's thread; everything under `mutex`.
struct TourPlayer::Core {
  std::string url;
  mutable std::mutex mutex;
  Condition changed{"tour player: changed"};
  CancelFlag stop;  // the player is gone
  // The quit's stop of each loop's job, taken as the loop begins and read
  // on its thread only.
  CancelFlag decode_quit, sound_quit;
  bool decode_stopped() const { return stop.is_cancelled() || decode_quit.is_cancelled(); }
  bool sound_stopped() const { return stop.is_cancelled() || sound_quit.is_cancelled(); }
  // FFmpeg's interrupt check: a blocking read ends once the decoding stops.
  static int interrupted(void* core) { return static_cast<const Core*>(core)->decode_stopped() ? 1 : 0; }

  // What the source says.
  bool opened = false;
  bool failed = false;
  bool has_video = false, has_audio = false;
  double duration = 0;  // 0 when unknown

  // The clock: position = base + (now - since) × rate while running.
  double base = 0;
  Clock::time_point since = Clock::now();
  bool paused = true;
  float rate = 1;

  // Seeking: the decoder takes the request and drops what lies before it.
  std::optional<double> seek_to;
  std::uint64_t serial = 0;  // bumped by every seek
  bool seeking = false;

  // Decoded, not yet shown.
  std::deque<VideoFrame> frames;
  std::deque<SoundChunk> sound;
  bool decoded_all = false;  // the decoder reached the end of the source
  double last_time = 0;      // latest decoded time (for sources without a duration)

  TourFrame shown;  // the frame last taken for showing
  std::uint64_t shown_serial = ~std::uint64_t(0);
  // The frame last uploaded as the GUI's picture.
  double uploaded_time = -1;
  std::uint64_t uploaded_serial = ~std::uint64_t(0);

  std::function<void()> wake;

  // The tour window, made on first use; owned here so that its thread can
  // reach the player.
  std::unique_ptr<platform::video_window::Window> window;


  double end_time() const { return duration > 0 ? duration : (decoded_all ? last_time : INFINITY); }
  double position_locked(Clock::time_point now) const {
    double p = base;
    if (!paused) p += std::chrono::duration<double>(now - since).count() * rate;
    return std::clamp(p, 0.0, end_time());
  }
  bool ended_locked(Clock::time_point now) const {
    double end = end_time();
    return std::isfinite(end) && position_locked(now) >= end;
  }
  void set_position_locked(double p) {
    base = p;
    since = Clock::now();
  }
  void notify_gui() {
    std::function<void()> w;
    {
      // `wake` is only replaced under the lock; the copy is called outside it.
      std::lock_guard lock(mutex);
      w = wake;
    }
    if (w) w();
  }

  void play() {
    std::unique_lock lock(mutex);
    auto now = Clock::now();
    double p = position_locked(now);
    if (duration > 0 && p >= duration - kRestartMargin) seek_locked(0);
    else set_position_locked(p);
    paused = false;
    lock.unlock();
    changed.notify_all();
  }
  void pause() {
    std::lock_guard lock(mutex);
    set_position_locked(position_locked(Clock::now()));
    paused = true;
  }
  void seek_locked(double seconds) {
    if (!std::isfinite(seconds)) seconds = 0;
    seconds = std::max(seconds, 0.0);
    if (duration > 0) seconds = std::min(seconds, duration);
    set_position_locked(seconds);
    seek_to = seconds;
    seeking = true;
    ++serial;
    frames.clear();
    sound.clear();
    decoded_all = false;
  }
  void seek(double seconds) {
    {
      std::lock_guard lock(mutex);
      seek_locked(seconds);
    }
    changed.notify_all();
  }
  void set_rate(float r) {
    if (!std::isfinite(r) || r <= 0) return;
    std::lock_guard lock(mutex);
    set_position_locked(position_locked(Clock::now()));
    rate = std::clamp(r, 0.25f, 4.0f);
  }
  bool playing() const {
    std::lock_guard lock(mutex);
    return !paused && !ended_locked(Clock::now());
  }
  void toggle_play() {
    bool was_playing;
    {
      std::lock_guard lock(mutex);
      auto now = Clock::now();
      was_playing = !paused && !ended_locked(now);
      if (!was_playing && ended_locked(now)) seek_locked(0);
    }
    if (was_playing) pause();
    else play();
  }

  // The frame the clock has reached, if it is not the one shown.
  bool take_frame() {
    std::lock_guard lock(mutex);
    double p = position_locked(Clock::now());
    while (frames.size() > 1 && frames[1].time <= p + 1e-6) frames.pop_front();
    // Sound that nobody played (no sound output) goes once the clock passed it.
    while (!sound.empty() && sound.front().time + double(sound.front().samples.size() / 2) / kSoundRate < p - 0.1)
      sound.pop_front();
    if (frames.empty()) return false;
    const VideoFrame& f = frames.front();
    // After a seek the first frame shows at once, even while paused before it.
    if (shown_serial == f.serial && (f.time > p + 1e-6 || (shown.has_frame && f.time == shown.time))) return false;
    shown = {true, f.time, f.width, f.height, f.pixels};
    shown_serial = f.serial;
    changed.notify_all();  // room for the decoder
    return true;
  }

  void decode_loop();
  void sound_loop();

  // The decoding thread's steps: the source opened, waiting for room (or
  // a seek), the frames of a packet drained into the queues, and the end.
  struct Decoding;
  bool open_source(Decoding& s);
  enum class Next { Read, Wait, Stop };
  Next wait_for_room(Decoding& s);
  bool take_video(Decoding& s);
  void take_audio(Decoding& s);
  bool drain(Decoding& s, AVCodecContext* c, bool video);
  void source_ended(Decoding& s);
  void give_up(const std::string& why);
};

// ------------------------------------------------------------------ decoding

namespace {

struct Demux {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int video_index = -1, audio_index = -1;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  ~Demux() {
    sws_freeContext(sws);
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&fmt);
  }
};


AVCodecContext* open_decoder(AVStream* st) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c || avcodec_parameters_to_context(c, st->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    return nullptr;
  }
  c->pkt_timebase = st->time_base;
  return c;
}

}  // namespace

// What the decoding thread keeps: the source, the seek it decodes for (its
// serial, and the time before which pictures and sound are dropped), and
// whether the source ran out.
struct TourPlayer::Core::Decoding {
  Demux d;
  std::uint64_t my_serial = 0;
  double drop_before = 0;
  bool at_end = false;

  double seconds_of(AVStream* st, int64_t pts) const {
    if (pts == AV_NOPTS_VALUE) return -1.0;
    double start = d.fmt->start_time != AV_NOPTS_VALUE ? double(d.fmt->start_time) / AV_TIME_BASE : 0.0;
    return double(pts) * av_q2d(st->time_base) - start;
  }
};

void TourPlayer::Core::give_up(const std::string& why) {
  log::line("tour", "cannot play " + url + ": " + why);
  {
    std::lock_guard lock(mutex);
    failed = true;
  }
  notify_gui();
}

bool TourPlayer::Core::open_source(Decoding& s) {
  Demux& d = s.d;
  d.fmt = avformat_alloc_context();
  d.fmt->interrupt_callback = {&Core::interrupted, this};
  AVDictionary* options = nullptr;
  av_dict_set(&options, "rw_timeout", "15000000", 0);  // a stalled download fails instead of hanging
  int rc = avformat_open_input(&d.fmt, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) {
    give_up(av_text(rc));
    return false;
  }
  if ((rc = avformat_find_stream_info(d.fmt, nullptr)) < 0) {
    give_up(av_text(rc));
    return false;
  }
  d.video_index = av_find_best_stream(d.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  d.audio_index = av_find_best_stream(d.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (d.video_index >= 0) d.video = open_decoder(d.fmt->streams[d.video_index]);
  if (d.audio_index >= 0) d.audio = open_decoder(d.fmt->streams[d.audio_index]);
  if (!d.video && !d.audio) {
    give_up("no stream that can be decoded");
    return false;
  }
  if (d.audio) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&d.swr, &stereo, AV_SAMPLE_FMT_FLT, kSoundRate, &d.audio->ch_layout,
                            d.audio->sample_fmt, d.audio->sample_rate, 0, nullptr) < 0 ||
        swr_init(d.swr) < 0) {
      avcodec_free_context(&d.audio);
    }
  }
  {
    std::lock_guard lock(mutex);
    opened = true;
    has_video = d.video != nullptr;
    has_audio = d.audio != nullptr;
    if (d.fmt->duration > 0) duration = double(d.fmt->duration) / AV_TIME_BASE;
  }
  notify_gui();
  return true;
}

bool TourPlayer::Core::take_video(Decoding& s) {
  Demux& d = s.d;
  AVFrame* f = d.frame;
  double t = s.seconds_of(d.fmt->streams[d.video_index], f->best_effort_timestamp);
  if (t < 0) t = 0;
  if (t + 0.04 < s.drop_before) return true;
  auto [w, h] = TourPlayer::frame_size(std::uint32_t(f->width), std::uint32_t(f->height));
  if (w == 0 || h == 0) return true;
  d.sws = sws_getCachedContext(d.sws, f->width, f->height, AVPixelFormat(f->format), int(w), int(h),
                               AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!d.sws) return false;
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(w) * h * 4);
  uint8_t* dst[4] = {pixels->data(), nullptr, nullptr, nullptr};
  int dst_stride[4] = {int(w * 4), 0, 0, 0};
  sws_scale(d.sws, f->data, f->linesize, 0, f->height, dst, dst_stride);
  std::unique_lock lock(mutex);
  if (serial != s.my_serial) return true;  // a seek came in meanwhile
  frames.push_back({t, s.my_serial, w, h, std::move(pixels)});
  last_time = std::max(last_time, t);
  if (seeking && (!has_audio || !sound.empty())) seeking = false;
  bool first = frames.size() == 1;
  lock.unlock();
  if (first) notify_gui();
  return true;
}

void TourPlayer::Core::take_audio(Decoding& s) {
  Demux& d = s.d;
  AVFrame* f = d.frame;
  double t = s.seconds_of(d.fmt->streams[d.audio_index], f->best_effort_timestamp);
  int out_max = swr_get_out_samples(d.swr, f->nb_samples);
  if (out_max <= 0) return;
  std::vector<float> out(std::size_t(out_max) * 2);
  uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data())};
  int n = swr_convert(d.swr, dst, out_max, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (n <= 0) return;
  out.resize(std::size_t(n) * 2);
  if (t < 0) t = 0;
  SoundChunk c{t, std::move(out), 0};
  // Sound before a seek's target is cut off.
  if (t < s.drop_before) {
    auto skip = std::size_t((s.drop_before - t) * kSoundRate);
    if (skip >= std::size_t(n)) return;
    c.used = skip;
  }
  std::lock_guard lock(mutex);
  if (serial != s.my_serial) return;
  sound.push_back(std::move(c));
  last_time = std::max(last_time, t + double(n) / kSoundRate);
  if (seeking && (!has_video || !frames.empty())) seeking = false;
}

bool TourPlayer::Core::drain(Decoding& s, AVCodecContext* c, bool video) {
  while (true) {
    int r = avcodec_receive_frame(c, s.d.frame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return true;  // a broken frame is skipped
    bool ok = video ? take_video(s) : (take_audio(s), true);
    av_frame_unref(s.d.frame);
    if (!ok) return false;
  }
}

TourPlayer::Core::Next TourPlayer::Core::wait_for_room(Decoding& s) {
  std::unique_lock lock(mutex);
  auto full = [&] {
    double ahead = 0;
    for (const SoundChunk& c : sound) ahead += double(c.samples.size() / 2 - c.used) / kSoundRate;
    bool video_full = !has_video || frames.size() >= kFramesAhead;
    bool sound_full = !has_audio || ahead >= kSoundAhead;
    return video_full && sound_full;
  };
  changed.wait_for(lock, std::chrono::milliseconds(20),
                   [&] { return decode_stopped() || seek_to || (!s.at_end && !full()); });
  if (decode_stopped()) return Next::Stop;
  if (seek_to) {
    double target = *seek_to;
    seek_to.reset();
    s.my_serial = serial;
    s.drop_before = target;
    lock.unlock();
    int64_t ts = int64_t(target * AV_TIME_BASE);
    if (s.d.fmt->start_time != AV_NOPTS_VALUE) ts += s.d.fmt->start_time;
    avformat_seek_file(s.d.fmt, -1, INT64_MIN, ts, ts, 0);
    if (s.d.video) avcodec_flush_buffers(s.d.video);
    if (s.d.audio) avcodec_flush_buffers(s.d.audio);
    s.at_end = false;
    return Next::Wait;
  }
  if (s.at_end || full()) return Next::Wait;
  return Next::Read;
}

void TourPlayer::Core::source_ended(Decoding& s) {
  // What the decoders still hold is shown, then the tour ends where the
  // pictures ran out.
  Demux& d = s.d;
  if (d.video) {
    avcodec_send_packet(d.video, nullptr);
    drain(s, d.video, true);
    avcodec_flush_buffers(d.video);
  }
  if (d.audio) {
    avcodec_send_packet(d.audio, nullptr);
    drain(s, d.audio, false);
    avcodec_flush_buffers(d.audio);
  }
  {
    std::lock_guard lock(mutex);
    if (serial == s.my_serial) {
      decoded_all = true;
      seeking = false;
      // A source shorter than it claims ends where its data ends.
      if (duration > 0 && last_time + 0.5 < duration) duration = last_time;
      if (frames.empty() && sound.empty() && last_time <= 0 && !shown.has_frame) {
        failed = true;
      }
    }
  }
  s.at_end = true;
  notify_gui();
}

void TourPlayer::Core::decode_loop() {
  Decoding s;
  if (!open_source(s)) return;
  Demux& d = s.d;
  while (!decode_stopped()) {
    const Next next = wait_for_room(s);
    if (next == Next::Stop) break;
    if (next == Next::Wait) continue;
    int r = av_read_frame(d.fmt, d.packet);
    if (r < 0) {
      if (r == AVERROR_EXIT) break;
      // The end, or a cut file.
      if (r != AVERROR_EOF && !(d.fmt->pb && avio_feof(d.fmt->pb))) {
        log::line("tour", "reading " + url + " failed: " + av_text(r));
      }
      source_ended(s);
      continue;
    }
    bool ok = true;
    if (d.packet->stream_index == d.video_index && d.video) {
      avcodec_send_packet(d.video, d.packet);
      ok = drain(s, d.video, true);
    } else if (d.packet->stream_index == d.audio_index && d.audio) {
      avcodec_send_packet(d.audio, d.packet);
      drain(s, d.audio, false);
    }
    av_packet_unref(d.packet);
    if (!ok) return give_up("the pictures cannot be converted");
  }
}

// ------------------------------------------------------------------ sound

void TourPlayer::Core::sound_loop() {
  auto out = AudioOutput::open();
  if (!out) {
    log::line("tour", "no sound output: " + out.error().to_string());
    return;
  }
  if (auto st = out->start(); !st) {
    log::line("tour", "no sound output: " + st.error().to_string());
    return;
  }
  const std::uint32_t capacity = out->buffer_frames();
  double next = -1;  // media time of the next frame written
  while (!sound_stopped()) {
    out->wait(20);
    if (sound_stopped()) break;
    auto padding = out->padding();
    if (!padding) break;
    std::uint32_t room = capacity > *padding ? capacity - *padding : 0;
    if (room == 0) continue;
    auto buffer = out->render_client().get_buffer(room);
    if (!buffer) continue;
    float* dst = reinterpret_cast<float*>(*buffer);
    std::fill(dst, dst + std::size_t(room) * 2, 0.0f);
    bool silent = true;
    {
      std::lock_guard lock(mutex);
      auto now = Clock::now();
      bool running = !paused && !ended_locked(now) && !seeking;
      // Pictures nobody took in time (no view shows them) make room for more.
      double at = position_locked(now);
      while (frames.size() > 1 && frames[1].time <= at) frames.pop_front();
      if (running && has_audio) {
        // What is queued in the device plays before this write.
        double heard_at = position_locked(now) + double(*padding) / kSoundRate * rate;
        if (next < 0 || std::abs(next - heard_at) > 0.08) next = heard_at;
        double step = double(rate) / kSoundRate;
        for (std::uint32_t i = 0; i < room; ++i) {
          // Chunks wholly before `next` are gone; the sample at `next` is
          // taken from the chunk that holds it.
          while (!sound.empty()) {
            SoundChunk& c = sound.front();
            std::size_t frames_in = c.samples.size() / 2;
            double t_end = c.time + double(frames_in) / kSoundRate;
            if (t_end <= next) {
              sound.pop_front();
              continue;
            }
            break;
          }
          if (sound.empty()) break;
          SoundChunk& c = sound.front();
          if (next >= c.time) {
            // Linear between the two neighbouring frames of the chunk.
            double at = (next - c.time) * kSoundRate;
            std::size_t last = c.samples.size() / 2 - 1;
            auto k = std::min(std::size_t(at), last);
            std::size_t k1 = std::min(k + 1, last);
            auto f = float(std::clamp(at - double(k), 0.0, 1.0));
            dst[2 * i] = c.samples[2 * k] + (c.samples[2 * k1] - c.samples[2 * k]) * f;
            dst[2 * i + 1] = c.samples[2 * k + 1] + (c.samples[2 * k1 + 1] - c.samples[2 * k + 1]) * f;
            silent = false;
          }
          next += step;
        }
        changed.notify_all();
      } else {
        next = -1;
      }
    }
    out->render_client().release_buffer(room, silent ? platform::audio::kPacketSilent : 0);
  }
  out->stop();
}

// ------------------------------------------------------------------ player

std::pair<std::uint32_t, std::uint32_t> TourPlayer::frame_size(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {0, 0};
  if (width > 1920) {
    height = std::uint32_t(std::uint64_t(height) * 1920 / width) & ~1u;
    width = 1920;
  }
  return {width, height};
}

TourPlayer::TourPlayer(TourPlayer&&) noexcept = default;
TourPlayer& TourPlayer::operator=(TourPlayer&&) noexcept = default;

TourPlayer::~TourPlayer() {
  if (!core_) return;
  core_->pause();
  core_->window.reset();
  core_->stop.cancel();
  core_->changed.notify_all();
  // The loops see it within 20 ms and end by themselves; they hold the core.
}

namespace {

// The players' loops answer nobody: they hand their pictures and sound over
// through their core. Never destroyed, as a loop may still be ending while
// the program's statics go.
WindowJobs& tour_jobs() {
  static WindowJobs* jobs = new WindowJobs();
  return *jobs;
}

}  // namespace

Result<TourPlayer> TourPlayer::open(const std::string& url) {
  TourPlayer p;
  p.core_ = std::make_shared<Core>();
  p.core_->url = url;
  // A read of the source is interrupted by the stop, so the quit ends
  // both loops at their next step.
  const bool decoding = tour_jobs().run("tour-decode", AtQuit::Stop, [core = p.core_](const CancelFlag& quit) {
    core->decode_quit = quit;
    core->decode_loop();
  });
  if (!decoding) return fail(Error("no thread could be started for the tour video").context("opening the tour video"));
  const bool sounding = tour_jobs().run("tour-sound", AtQuit::Stop, [core = p.core_](const CancelFlag& quit) {
    core->sound_quit = quit;
    core->sound_loop();
  });
  if (!sounding) log::line("tour", "no sound: no thread could be started for it");
  return p;
}

void TourPlayer::play() { core_->play(); }
void TourPlayer::pause() { core_->pause(); }
void TourPlayer::seek(double seconds) { core_->seek(seconds); }
void TourPlayer::set_rate(float rate) { core_->set_rate(rate); }

void TourPlayer::set_wake(std::function<void()> wake) {
  std::lock_guard lock(core_->mutex);
  core_->wake = std::move(wake);
}

TourStatus TourPlayer::status() const {
  TourStatus s;
  bool window_visible = core_->window && core_->window->visible();
  std::lock_guard lock(core_->mutex);
  auto now = Clock::now();
  s.has_duration = core_->duration > 0 && std::isfinite(core_->duration);
  s.duration = core_->duration;
  s.position = std::max(0.0, core_->position_locked(now));
  s.rate = core_->rate;
  s.playing = !core_->paused && !core_->ended_locked(now);
  bool have_data = core_->shown.has_frame || !core_->frames.empty() || !core_->sound.empty() ||
                   core_->decoded_all;
  s.buffering = s.playing && (core_->seeking || (core_->has_video && core_->frames.empty() && !core_->decoded_all));
  s.window_visible = window_visible;
  s.load_state = core_->failed ? 2 : (core_->opened && have_data) ? 1 : 0;
  return s;
}

Result<bool> TourPlayer::grab_frame() { return core_->take_frame(); }

const TourFrame& TourPlayer::frame() const { return core_->shown; }

void TourPlayer::draw(ui_kit::Ui& ui, ui_kit::Rect rect) {
  if (core_->window && core_->window->visible()) return;
  core_->take_frame();
  const TourFrame& f = core_->shown;
  ui_kit::Id id = ui_kit::picture_id("tour-video");
  if (f.has_frame && f.pixels &&
      (f.time != core_->uploaded_time || core_->shown_serial != core_->uploaded_serial ||
       !ui_kit::find_picture(ui.host(), id))) {
    if (camera_preview::upload(ui.host(), "tour-video", f.width, f.height, *f.pixels)) {
      core_->uploaded_time = f.time;
      core_->uploaded_serial = core_->shown_serial;
    }
  }
  TourStatus s = status();
  if (s.load_state == 1 && ui_kit::find_picture(ui.host(), id)) {
    camera_preview::draw_texture(ui, id, rect, {12, 12, 0, 0}, false);
  }
  if (s.playing) ui.host().request_repaint();
}

void TourPlayer::show_window(bool full_screen) {
  if (!core_->window) {
    Core* core = core_.get();
    platform::video_window::Window::Callbacks cb;
    cb.take_frame = [core](platform::video_window::Picture& out) {
      if (!core->take_frame()) return false;
      std::lock_guard lock(core->mutex);
      out = {core->shown.width, core->shown.height, core->shown.pixels};
      return true;
    };
    cb.toggle_play = [core] { core->toggle_play(); };
    auto w = platform::video_window::Window::open("Palvoro tour", "tour-window", std::move(cb));
    if (!w) {
      log::line("tour", "no tour window: " + w.error().to_string());
      play();
      return;
    }
    core_->window = std::move(*w);
  }
  core_->window->show(full_screen);
  play();
}

void TourPlayer::hide_window() {
  if (core_->window) core_->window->hide();
  core_->notify_gui();
}

}  // namespace palvoro
