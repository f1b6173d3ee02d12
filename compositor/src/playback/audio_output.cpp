/*
 * Runs the sound output around a ring of samples: the feed thread fills it, the output thread
 * empties it into the device, and the caller's thread only changes shared state under short locks.
 * Each write that takes from the ring records which frames it held and when they start to sound;
 * the playing position is worked out from that record. Nothing is taken from the ring until the
 * first seek sets the playing flag. Closing joins both threads before the preparation worker goes.
 */
#include "compositor/src/playback/audio_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "compositor/src/soundtrack/mix_layers.h"
#include "media/src/audio_output.h"
#include "media/src/media_clock.h"
#include "media/src/runtime.h"

namespace palvoro::playback {
namespace {

using namespace std::chrono_literals;

// Nearest output frame, so 1.5 s is frame 72000. Negative times and NaN give 0.
std::uint64_t frame_at(double t) {
  const double f = std::round(std::max(t, 0.0) * kOutputRate);
  if (!(f > 0)) return 0;
  // As a double this limit is 2 to the 64th; converting a value that large to an integer would be
  // undefined.
  if (f >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(f);
}

double end_of(const live::AudioPlan& plan) {
  return static_cast<double>(audio::timeline_frames(plan.slices)) / kOutputRate;
}

}  // namespace

Result<std::unique_ptr<AudioOutput>> AudioOutput::start(const RecordingAudio& audio, live::AudioPlan plan) {
  std::unique_ptr<AudioOutput> out(new AudioOutput());
  out->audio_ = audio;
  auto prep = live::LivePrep::start(audio);
  if (!prep) return fail(std::move(prep.error()));
  out->prep_ = std::move(*prep);
  out->prep_->submit(plan);
  // Both the end and the submission need the plan, so they come before it is moved away. The end
  // is the later of the stated duration and the length of the slices.
  out->feed_.end = std::max(plan.output_duration, end_of(plan));
  out->feed_.plan = std::make_shared<const live::AudioPlan>(std::move(plan));

  // The threads keep this raw pointer; it stays valid because the object is on the heap and
  // closing joins them before any member is destroyed.
  AudioOutput* self = out.get();
  auto feed = Thread::spawn("audio feed", [self] {
    const live::LivePrep* prep = self->prep_.get();
    audio_feed_thread(self->audio_, self->feed_, self->ring_, [prep] { return prep->snapshot(); });
  });
  if (!feed) return fail(std::move(feed.error()));
  out->feed_thread_ = std::move(*feed);
  auto render = OwnedThread::spawn("audio out", [self](const CancelFlag& quit) { self->render_loop(quit); });
  if (!render) return fail(std::move(render.error()));  // the destructor ends the feed
  out->out_thread_ = std::move(*render);
  return out;
}

AudioOutput::~AudioOutput() { close(); }

// The flag makes the destructor's call do nothing after an explicit close. The worker is released
// last because the feed reads its snapshots through a plain pointer.
void AudioOutput::close() {
  if (closed_) return;
  closed_ = true;
  out_thread_.ask_to_stop();
  {
    std::lock_guard lock(feed_.lock);
    feed_.quit = true;
  }
  feed_.wake.notify_all();
  feed_thread_.join();
  out_thread_.end();
  prep_.reset();
}

// Works both from a stop and as a seek during playback. The ring is moved before the feed's
// position, and a block still being mixed for the old position fails the feed's comparison and is
// dropped.
void AudioOutput::start_at(double t) {
  const std::uint64_t f = frame_at(t);
  {
    std::lock_guard lock(ring_.lock);
    ring_.samples.clear();
    ring_.next_frame = f;
  }
  floor_ = f;
  {
    std::lock_guard lock(clock_lock_);
    // A zero stamp leaves the clock without a reading until the next write from the ring.
    clock_ = OutputClock{f, 0, 0};
  }
  {
    std::lock_guard lock(feed_.lock);
    feed_.position = f;
    feed_.active = true;
  }
  feed_.wake.notify_all();
  const auto deadline = std::chrono::steady_clock::now() + 100ms;
  for (;;) {
    {
      std::lock_guard lock(ring_.lock);
      // True from 4800 samples on, which is one whole block.
      if (ring_.samples.size() > 2 * kFeedBlockFrames - 1) break;
    }
    // If the feed is slow, playback starts anyway and the gap is filled with silence.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(2ms);
  }
  playing_ = true;
}

// Queued samples stay in the ring until the next start clears them.
void AudioOutput::stop() {
  playing_ = false;
  std::lock_guard lock(feed_.lock);
  feed_.active = false;
}

// Position and ring are left alone, so the feed takes up the new plan with the next block it
// begins.
void AudioOutput::set_plan(live::AudioPlan plan) {
  if (prep_) prep_->submit(plan);
  auto shared = std::make_shared<const live::AudioPlan>(std::move(plan));
  const double end = std::max(shared->output_duration, end_of(*shared));
  std::lock_guard lock(feed_.lock);
  feed_.plan = std::move(shared);
  feed_.end = end;
}

player::AudioClock AudioOutput::clock() const {
  player::AudioClock c;
  OutputClock o;
  {
    std::lock_guard lock(clock_lock_);
    // Copied whole under the lock, so frame number, stamp and length belong to the same write.
    o = clock_;
  }
  if (o.stamp != 0) c.stamp = o.stamp;
  c.now = media_clock_now();
  c.device_active = device_.active.load();
  c.base_frames = static_cast<double>(o.base);
  c.written_frames = static_cast<double>(o.written);
  c.latency_seconds = device_.latency.load();
  c.floor_frames = static_cast<double>(floor_.load());
  return c;
}

std::optional<double> AudioOutput::position() const { return player::audio_clock_time(clock()); }

OutputStats AudioOutput::stats() const {
  std::lock_guard lock(stats_lock_);
  return stats_;
}

// The outer loop opens a device and the inner one feeds it. A changed default device or a failed
// call leaves the inner loop, and the device is stopped and opened anew.
void AudioOutput::render_loop(const CancelFlag& quit) {
  if (auto st = media_runtime::ensure_started(); !st) {
    fmt::print(stderr, "audio: {}\n", st.error().to_string());
    return;
  }
  bool logged = false;
  while (!quit.is_cancelled()) {
    auto opened = ::palvoro::AudioOutput::open();
    Status started = opened ? opened->start() : Status(tl::unexpected(opened.error()));
    if (!started) {
      // Reported once per run of failures, since the attempt repeats every half second.
      if (!logged) fmt::print(stderr, "audio: {}\n", started.error().to_string());
      logged = true;
      device_.active = false;
      // Waits in short steps so that a request to stop is noticed within about 50 ms.
      for (int i = 0; i < 10 && !quit.is_cancelled(); ++i) std::this_thread::sleep_for(50ms);
      continue;
    }
    ::palvoro::AudioOutput& dev = *opened;
    device_.latency = dev.latency_seconds();
    device_.active = true;
    logged = false;
    while (!quit.is_cancelled()) {
      if (dev.default_device_changed()) break;
      (void)dev.wait(50);
      auto padding = dev.padding();
      if (!padding) {
        fmt::print(stderr, "audio: output stopped ({}); reopening\n", padding.error().to_string());
        break;
      }
      const std::uint32_t size = dev.buffer_frames();
      // Capped so that the subtraction below cannot wrap around.
      const std::uint32_t queued = std::min(*padding, size);
      const std::uint32_t available = size - queued;
      if (available == 0) continue;
      auto buffer = dev.render_client().get_buffer(available);
      if (!buffer) {
        fmt::print(stderr, "audio: output stopped ({}); reopening\n", buffer.error().to_string());
        break;
      }
      auto* out = reinterpret_cast<float*>(*buffer);
      // Silence is the default; only a write that carries samples from the ring clears the flag.
      std::uint32_t flags = platform::audio::kPacketSilent;
      bool busy = false;
      std::uint64_t w = 0;
      if (playing_) {
        // The device thread does not wait for the feed. If the ring is held, this write is silent
        // and the frame number stays, so sound is delayed, not skipped.
        std::unique_lock lock(ring_.lock, std::try_to_lock);
        if (lock.owns_lock()) {
          w = std::min<std::uint64_t>(available, ring_.samples.size() / 2);
          std::copy_n(ring_.samples.begin(), 2 * w, out);
          ring_.samples.erase(ring_.samples.begin(), ring_.samples.begin() + static_cast<std::ptrdiff_t>(2 * w));
          const std::uint64_t base = ring_.next_frame;
          ring_.next_frame += w;
          lock.unlock();
          std::fill(out + 2 * w, out + 2 * static_cast<std::size_t>(available), 0.0f);
          // The new frames sound after those already queued: 480 queued frames add 100,000 units,
          // or 10 ms. Device latency is left out here and handed to the clock separately.
          const std::int64_t stamp = media_clock_now() + static_cast<std::int64_t>(queued) * 10'000'000 / kOutputRate;
          {
            std::lock_guard clock_lock(clock_lock_);
            // At least 1, because 0 means that no stamp exists.
            clock_ = OutputClock{base, std::max<std::int64_t>(stamp, 1), w};
          }
          if (w > 0) flags = 0;
        } else {
          busy = true;
        }
        std::lock_guard stats_lock(stats_lock_);
        ++stats_.writes;
        stats_.played_frames += w;
        if (busy) {
          ++stats_.busy_writes;
        } else {
          stats_.starved_frames += available - w;
        }
      }
      if (auto st = dev.render_client().release_buffer(available, flags); !st) {
        fmt::print(stderr, "audio: output stopped ({}); reopening\n", st.error().to_string());
        break;
      }
    }
    device_.active = false;
    dev.stop();
    logged = false;
    for (int i = 0; i < 2 && !quit.is_cancelled(); ++i) std::this_thread::sleep_for(50ms);
  }
  device_.active = false;
}

}  // namespace palvoro::playback
