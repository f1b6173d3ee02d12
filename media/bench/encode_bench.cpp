// Encoding throughput: the movie writer against bare libx264 with the same
// settings, and the processor-side pixel conversions at 1080p.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "platform/src/media/ffmpeg_encoder.h"
#include "media/src/movie_writer.h"
#include "media/src/pixels.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace palvoro {
namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t kFps = 60;
// At 60 frames a second this is five seconds of movie for each iteration.
constexpr int kFrames = 300;
// The default export: 1080p at 60 frames a second, "social" quality, H.264
// at a mean bit rate of w × h × fps × 0.05.
constexpr std::uint64_t kBitrate = std::uint64_t{kWidth} * kHeight * kFps / 20;
// The encoders cycle through these pictures with i % kDistinct, so 300 frames need 12 pictures in
// memory, about 8.3 MB each as BGRA. Every twelfth step returns to picture 0, where the block
// jumps back to its start.
constexpr int kDistinct = 12;

// A screen-like picture: flat panels, text-like stripes and a moving block.
std::vector<std::uint8_t> screen_frame(int t) {
  std::vector<std::uint8_t> px(std::size_t{kWidth} * kHeight * 4);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &px[(std::size_t{y} * kWidth + x) * 4];
      const bool panel = x > 200 && x < 1700 && y > 120 && y < 960;
      // Six rows out of every 24 carry a stripe, since y / 6 counts bands of six rows. Adding t
      // shifts the gaps along the row, so the stripes differ between pictures too.
      const bool text = panel && (y / 6) % 4 == 0 && ((x * 7 + y * 3 + t) / 5) % 3 != 0;
      // The block moves 23 pixels a picture: its left edge is at 300 for t = 0 and at 553 for t =
      // 11, which keeps it inside the panel.
      const bool block = x >= 300u + t * 23 && x < 500u + t * 23 && y >= 300 && y < 500;
      // The background is a slow gradient from 40 to 114, as (1919 + 1079) / 40 is 74, so the sum
      // fits a byte.
      const std::uint8_t base = panel ? 240 : static_cast<std::uint8_t>(40 + (x + y) / 40);
      p[0] = block ? 30 : text ? 20 : base;
      p[1] = block ? 140 : text ? 20 : base;
      // Outside the panel red is 20 below the other channels; base is at least 40 there, so this
      // cannot wrap below zero.
      p[2] = block ? 250 : text ? 20 : static_cast<std::uint8_t>(base - (panel ? 0 : 20));
      p[3] = 255;
    }
  }
  return px;
}

const std::vector<std::vector<std::uint8_t>>& bgra_frames() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid and later calls cost nothing.
  static const auto frames = [] {
    std::vector<std::vector<std::uint8_t>> f;
    for (int i = 0; i < kDistinct; ++i) f.push_back(screen_frame(i));
    return f;
  }();
  return frames;
}

const std::vector<std::vector<std::uint8_t>>& nv12_frames() {
  static const auto frames = [] {
    std::vector<std::vector<std::uint8_t>> f;
    const std::size_t luma = std::size_t{kWidth} * kHeight;
    for (const auto& bgra : bgra_frames()) {
      // NV12 holds one byte of luma per pixel, then interleaved chroma at half the rows with the
      // same stride: 2,073,600 + 1,036,800 bytes here.
      std::vector<std::uint8_t> nv12(luma * 3 / 2);
      (void)yuv::bgra_to_nv12(bgra, kWidth * 4, kWidth, kHeight, std::span(nv12).first(luma), kWidth,
                              std::span(nv12).subspan(luma), kWidth);
      f.push_back(std::move(nv12));
    }
    return f;
  }();
  return frames;
}

void BM_MovieWriterH264(benchmark::State& state) {
  // The process id keeps benchmarks running at the same time from writing to one file.
  const auto path = std::filesystem::temp_directory_path() / ("palvoro-bench-" + std::to_string(::getpid()) + ".mp4");
  (void)bgra_frames();
  // The pictures were made before this loop, so their cost is not in the first iteration's time.
  for (auto _ : state) {
    MovieSettings s;
    s.path = path;
    s.rate = RateControl::mean_bitrate(kBitrate);
    s.width = kWidth;
    s.height = kHeight;
    s.frame_rate = kFps;
    s.codec = VideoCodec::H264;
    auto writer = MovieWriter::start(s);
    if (!writer) {
      state.SkipWithError(writer.error().to_string().c_str());
      return;
    }
    for (int i = 0; i < kFrames; ++i) {
      if (!writer->push_frame(bgra_frames()[i % kDistinct])) {
        state.SkipWithError("push failed");
        return;
      }
    }
    // Finishing is part of the measured time, so frames still queued in the encoder are counted.
    if (auto r = writer->finish(); !r) {
      state.SkipWithError(r.error().to_string().c_str());
      return;
    }
  }
  // The total of frames is divided by elapsed time, which UseRealTime makes wall time; processor
  // time would mislead with encoder threads at work.
  state.counters["fps"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
  std::filesystem::remove(path);
}
BENCHMARK(BM_MovieWriterH264)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// libx264 through libavcodec with what the movie writer's encoder sets: NV12
// in, the same preset, rate, key-frame interval, profile and colour; with
// argument 0 the zero-latency tune of recordings (sliced threads), with 1
// the frame threads of exports.
void BM_BareLibx264(benchmark::State& state) {
  (void)nv12_frames();
  for (auto _ : state) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = kWidth;
    ctx->height = kHeight;
    ctx->pix_fmt = AV_PIX_FMT_NV12;
    // Timestamps are in units of 100 ns, so frame 1 is at 166,666 and frame 3 at 500,000.
    ctx->time_base = AVRational{1, 10'000'000};
    ctx->framerate = AVRational{int(kFps), 1};
    // A key frame every 120 frames, or two seconds. With scenecut=0 below, x264 adds none at
    // picture changes, so the block's jump back does not alter the pattern.
    ctx->gop_size = 2 * kFps;
    ctx->max_b_frames = 0;
    ctx->thread_count = 0;
    ctx->bit_rate = static_cast<std::int64_t>(kBitrate);
    ctx->color_range = AVCOL_RANGE_MPEG;
    ctx->colorspace = AVCOL_SPC_BT709;
    ctx->color_primaries = AVCOL_PRI_BT709;
    ctx->color_trc = AVCOL_TRC_BT709;
    av_opt_set(ctx->priv_data, "preset", platform::media::kX264Preset, 0);
    if (state.range(0) == 0) av_opt_set(ctx->priv_data, "tune", platform::media::kLowLatencyTune, 0);
    av_opt_set_int(ctx->priv_data, "forced-idr", 1, 0);
    av_opt_set(ctx->priv_data, "profile", "high", 0);
    av_opt_set(ctx->priv_data, "x264-params", "scenecut=0", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
      state.SkipWithError("libx264 did not open");
      return;
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::size_t bytes = 0;
    // Takes packets until the encoder wants more input or has ended. Running it after each send
    // keeps the output queue from filling and refusing the next frame.
    auto drain = [&] {
      while (avcodec_receive_packet(ctx, packet) == 0) {
        bytes += packet->size;
        av_packet_unref(packet);
      }
    };
    for (int i = 0; i < kFrames; ++i) {
      auto& nv12 = nv12_frames()[i % kDistinct];
      frame->format = AV_PIX_FMT_NV12;
      frame->width = kWidth;
      frame->height = kHeight;
      // The frame has no reference-counted buffer, so libavcodec copies the pixels on sending and
      // the shared pictures stay unchanged despite the cast.
      frame->data[0] = const_cast<std::uint8_t*>(nv12.data());
      frame->data[1] = frame->data[0] + std::size_t{kWidth} * kHeight;
      frame->linesize[0] = frame->linesize[1] = kWidth;
      frame->pts = std::int64_t{i} * 10'000'000 / kFps;
      frame->pict_type = i == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
      avcodec_send_frame(ctx, frame);
      drain();
    }
    // A null frame starts the flush; the drain after it collects the packets that frame threads
    // still hold.
    avcodec_send_frame(ctx, nullptr);
    drain();
    benchmark::DoNotOptimize(bytes);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
  state.counters["fps"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareLibx264)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_BgraToNv12_1080p(benchmark::State& state) {
  const auto& bgra = bgra_frames()[0];
  const std::size_t luma = std::size_t{kWidth} * kHeight;
  // Allocated once outside the loop, so the time is that of the conversion alone.
  std::vector<std::uint8_t> nv12(luma * 3 / 2);
  for (auto _ : state) {
    (void)yuv::bgra_to_nv12(bgra, kWidth * 4, kWidth, kHeight, std::span(nv12).first(luma), kWidth,
                            std::span(nv12).subspan(luma), kWidth);
    benchmark::DoNotOptimize(nv12.data());
  }
}
BENCHMARK(BM_BgraToNv12_1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Nv12ToBgra_1080p(benchmark::State& state) {
  const auto& nv12 = nv12_frames()[0];
  const std::size_t luma = std::size_t{kWidth} * kHeight;
  for (auto _ : state) {
    // This conversion returns a new result each time, so making that result is part of what is
    // measured.
    auto out = yuv::nv12_to_bgra(yuv::SampleWidth::Nv12, std::span(nv12).first(luma), kWidth,
                                 std::span(nv12).subspan(luma), kWidth, kWidth, kHeight, YuvMatrix::bt709());
    benchmark::DoNotOptimize(out->data());
  }
}
BENCHMARK(BM_Nv12ToBgra_1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ScaleBgra_720To1080(benchmark::State& state) {
  const std::uint32_t sw = 1280, sh = 720;
  // A flat grey source, enlarged 1.5 times in each direction to fill the whole target.
  std::vector<std::uint8_t> src(std::size_t{sw} * sh * 4, 90);
  std::vector<std::uint8_t> dst(std::size_t{kWidth} * kHeight * 4);
  for (auto _ : state) {
    (void)yuv::scale_bgra_into(src, sw, sh, dst, kWidth * 4, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_ScaleBgra_720To1080)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace palvoro
