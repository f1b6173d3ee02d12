#include "compositor/src/audio/voiceover.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>

namespace palvoro {

double VoiceoverInput::clock_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void VoiceoverInput::append_block(State& s, bool has_device_time, double device_time, double now, double rate,
                                  std::span<const float> stereo) {
  const std::size_t frames = stereo.size() / 2;
  std::vector<float> block(frames);
  float level = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    block[i] = (stereo[2 * i] + stereo[2 * i + 1]) / 2;
    level = std::max(level, std::abs(block[i]));
  }
  const double duration = double(frames) / rate;
  if (has_device_time) {
    if (!s.start) {
      s.start = device_time;
    } else if (s.previous_timed) {
      const double gap = device_time - s.previous_end;
      if (gap > 0.03) {
        const auto n = std::size_t(std::llround(std::min(gap, 60.0) * rate));
        s.samples.insert(s.samples.end(), n, 0.0f);
        s.filled += double(n) / rate;
      }
    }
    s.previous_timed = true;
    s.previous_end = device_time + duration;
  } else {
    if (!s.start) s.start = now - duration;
    s.previous_timed = false;
  }
  s.samples.insert(s.samples.end(), block.begin(), block.end());
  s.last_update = now;
  s.level = level;
}

Result<std::uint64_t> VoiceoverInput::read_packets(platform::audio::CaptureClient& client, Shared& shared, double rate) {
  std::uint64_t total = 0;
  std::vector<float> zeros;
  for (;;) {
    PV_TRY_ASSIGN(const std::uint32_t size, client.next_packet_size());
    if (size == 0) return total;
    PV_TRY_ASSIGN(const platform::audio::CapturePacket p, client.get_buffer());
    std::span<const float> block;
    if (!p.data || (p.flags & platform::audio::kPacketSilent)) {
      zeros.assign(std::size_t(p.frames) * 2, 0.0f);
      block = zeros;
    } else {
      block = {reinterpret_cast<const float*>(p.data), std::size_t(p.frames) * 2};
    }
    const double now = clock_now();
    {
      std::lock_guard lock(shared.mutex);
      append_block(shared.state, p.clock_position != 0, double(p.clock_position) * 0.0000001, now, rate, block);
    }
    PV_TRY(client.release_buffer(p.frames));
    total += p.frames;
  }
}

Result<std::unique_ptr<VoiceoverInput>> VoiceoverInput::start(const CaptureSource& source) {
  std::unique_ptr<VoiceoverInput> in(new VoiceoverInput());
  struct Started {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Status> result;
  };
  auto started = std::make_shared<Started>();
  auto report = [started](Status s) {
    std::lock_guard lock(started->m);
    started->result = std::move(s);
    started->cv.notify_all();
  };
  auto shared = in->shared_;
  auto stop = in->stop_;
  PV_TRY_ASSIGN(in->thread_, Thread::spawn("voiceover input", [shared, stop, report, source]() {
    auto capture = AudioCapture::open(source);
    if (!capture) {
      report(fail(std::move(capture.error()).context("starting the microphone")));
      return;
    }
    if (auto s = capture->start(); !s) {
      report(fail(std::move(s.error()).context("starting the microphone")));
      return;
    }
    report(ok());
    while (!stop->load()) {
      capture->wait(20);
      auto r = read_packets(capture->capture_client(), *shared, 48000);
      if (!r) {
        std::fprintf(stderr, "voiceover: microphone stopped (%s)\n", r.error().to_string().c_str());
        break;
      }
    }
    capture->stop();
  }));
  std::unique_lock lock(started->m);
  started->cv.wait(lock, [&] { return started->result.has_value(); });
  if (!*started->result) {
    Error e = started->result->error();
    lock.unlock();
    in->thread_.join();
    return fail(std::move(e));
  }
  return in;
}

VoiceoverInput::~VoiceoverInput() { stop(); }

void VoiceoverInput::stop() {
  stop_->store(true);
  thread_.join();
}

float VoiceoverInput::level() {
  std::lock_guard lock(shared_->mutex);
  return shared_->state.level;
}

double VoiceoverInput::seconds() {
  std::lock_guard lock(shared_->mutex);
  return double(shared_->state.samples.size()) / 48000;
}

std::vector<float> VoiceoverInput::samples() {
  std::lock_guard lock(shared_->mutex);
  return shared_->state.samples;
}

}  // namespace palvoro
