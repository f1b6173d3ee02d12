#include "ai/src/heygen/audio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace palvoro::heygen {
namespace {

std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8));
}
std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}

Result<DecodedAudio> read_wav(std::string_view b) {
  if (b.size() < 12 || b.substr(8, 4) != "WAVE") return fail("HeyGen returned audio that is not a WAV file");
  std::size_t offset = 12;
  bool have_format = false;
  std::uint16_t tag = 0, channels = 1, bits = 0;
  std::uint32_t rate = 0;
  for (;;) {
    if (b.size() - offset < 8) return fail("HeyGen returned a WAV file without audio");
    const std::string_view id = b.substr(offset, 4);
    const std::uint64_t size = u32(b, offset + 4);
    const std::size_t data = offset + 8;
    if (id == "fmt " && size >= 16) {
      // A format chunk that claims more than the file holds is not read past the end.
      if (b.size() - data < 16) return fail("HeyGen returned audio that is not 16-bit PCM");
      tag = u16(b, data);
      channels = u16(b, data + 2);
      if (channels == 0) channels = 1;
      rate = u32(b, data + 4);
      bits = u16(b, data + 14);
      have_format = true;
    } else if (id == "data") {
      if (!have_format || tag != 1 || bits != 16) return fail("HeyGen returned audio that is not 16-bit PCM");
      const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(b.size(), data + size));
      std::vector<std::int16_t> samples((end - data) / 2);
      for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(u16(b, data + 2 * i));
      return DecodedAudio{rate, downmix_to_mono(samples, channels)};
    }
    const std::uint64_t next = static_cast<std::uint64_t>(data) + size + (size & 1);
    if (next >= b.size()) return fail("HeyGen returned a WAV file without audio");
    offset = static_cast<std::size_t>(next);
  }
}

std::string av_text(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

struct Memory {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
};

int read_memory(void* opaque, std::uint8_t* buf, int buf_size) {
  auto& m = *static_cast<Memory*>(opaque);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(buf_size), m.size - m.pos);
  if (n == 0) return AVERROR_EOF;
  std::memcpy(buf, m.data + m.pos, n);
  m.pos += n;
  return static_cast<int>(n);
}

std::int64_t seek_memory(void* opaque, std::int64_t offset, int whence) {
  auto& m = *static_cast<Memory*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(m.size);
  std::int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = static_cast<std::int64_t>(m.pos);
      break;
    case SEEK_END:
      base = static_cast<std::int64_t>(m.size);
      break;
    default:
      return -1;
  }
  const std::int64_t to = base + offset;
  if (to < 0 || to > static_cast<std::int64_t>(m.size)) return -1;
  m.pos = static_cast<std::size_t>(to);
  return to;
}

struct Decoder {
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwrContext* swr = nullptr;
  ~Decoder() {
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) avformat_close_input(&format);
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

// Appends the frame as interleaved 16-bit samples folded to mono.
Status append_frame(Decoder& d, DecodedAudio& out) {
  AVFrame* f = d.frame;
  if (f->sample_rate > 0) out.sample_rate = static_cast<std::uint32_t>(f->sample_rate);
  const int channels = std::max(1, f->ch_layout.nb_channels);
  AVChannelLayout layout;
  if (f->ch_layout.nb_channels > 0) {
    av_channel_layout_copy(&layout, &f->ch_layout);
  } else {
    av_channel_layout_default(&layout, 1);
  }
  swr_free(&d.swr);
  int rc = swr_alloc_set_opts2(&d.swr, &layout, AV_SAMPLE_FMT_S16, f->sample_rate, &layout,
                               static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&layout);
  if (rc < 0 || swr_init(d.swr) < 0) return fail("HeyGen returned audio Palvoro can't decode: " + av_text(rc));
  std::vector<std::int16_t> buf(static_cast<std::size_t>(f->nb_samples) * static_cast<std::size_t>(channels) + 64);
  std::uint8_t* outp = reinterpret_cast<std::uint8_t*>(buf.data());
  const int got = swr_convert(d.swr, &outp, f->nb_samples, const_cast<const std::uint8_t**>(f->extended_data),
                              f->nb_samples);
  if (got < 0) return fail("HeyGen returned audio Palvoro can't decode: " + av_text(got));
  append_downmixed(out.samples,
                   std::span<const std::int16_t>(buf.data(), static_cast<std::size_t>(got) * static_cast<std::size_t>(channels)),
                   static_cast<std::uint32_t>(channels));
  return ok();
}

void drain(Decoder& d, DecodedAudio& out) {
  while (avcodec_receive_frame(d.codec, d.frame) == 0) {
    (void)append_frame(d, out);
    av_frame_unref(d.frame);
  }
}

Result<DecodedAudio> decode_other(std::string_view bytes) {
  Memory mem{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  Decoder d;
  if (!d.packet || !d.frame) return fail("HeyGen returned audio Palvoro can't read: out of memory");
  constexpr int kBuf = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBuf));
  d.io = avio_alloc_context(buffer, kBuf, 0, &mem, &read_memory, nullptr, &seek_memory);
  d.format = avformat_alloc_context();
  if (!d.io || !d.format) return fail("HeyGen returned audio Palvoro can't read: out of memory");
  d.format->pb = d.io;
  d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  int rc = avformat_open_input(&d.format, nullptr, nullptr, nullptr);
  if (rc < 0) {
    d.format = nullptr;  // freed by the failed open
    return fail("HeyGen returned audio Palvoro can't read: " + av_text(rc));
  }
  rc = avformat_find_stream_info(d.format, nullptr);
  if (rc < 0) return fail("HeyGen returned audio Palvoro can't read: " + av_text(rc));
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream == AVERROR_STREAM_NOT_FOUND) return fail("HeyGen returned audio without a track");
  if (stream < 0 || !codec) return fail("HeyGen returned audio Palvoro can't decode: " + av_text(stream));
  d.codec = avcodec_alloc_context3(codec);
  if (!d.codec) return fail("HeyGen returned audio Palvoro can't decode: out of memory");
  rc = avcodec_parameters_to_context(d.codec, d.format->streams[stream]->codecpar);
  if (rc >= 0) rc = avcodec_open2(d.codec, codec, nullptr);
  if (rc < 0) return fail("HeyGen returned audio Palvoro can't decode: " + av_text(rc));

  DecodedAudio out;
  out.sample_rate = static_cast<std::uint32_t>(std::max(0, d.format->streams[stream]->codecpar->sample_rate));
  while (av_read_frame(d.format, d.packet) >= 0) {
    if (d.packet->stream_index == stream && avcodec_send_packet(d.codec, d.packet) >= 0) drain(d, out);
    av_packet_unref(d.packet);
  }
  if (avcodec_send_packet(d.codec, nullptr) >= 0) drain(d, out);
  if (out.samples.empty() || out.sample_rate == 0) return fail("HeyGen returned no audio");
  return out;
}

}  // namespace

Result<DecodedAudio> decode_audio(std::string_view bytes) {
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "RIFF") return read_wav(bytes);
  return decode_other(bytes);
}

std::vector<std::int16_t> downmix_to_mono(std::span<const std::int16_t> samples, std::uint32_t channels) {
  std::vector<std::int16_t> out;
  append_downmixed(out, samples, channels);
  out.shrink_to_fit();
  return out;
}

void append_downmixed(std::vector<std::int16_t>& mono, std::span<const std::int16_t> samples, std::uint32_t channels) {
  if (channels == 0) channels = 1;
  if (samples.empty()) return;
  const std::size_t frames = (samples.size() + channels - 1) / channels;
  mono.reserve(mono.size() + frames);
  if (channels == 1) {
    mono.insert(mono.end(), samples.begin(), samples.end());
    return;
  }
  for (std::size_t i = 0; i < samples.size(); i += channels) {
    const std::size_t n = std::min<std::size_t>(channels, samples.size() - i);
    std::int32_t sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += samples[i + k];
    mono.push_back(static_cast<std::int16_t>(sum / static_cast<std::int32_t>(n)));
  }
}

}  // namespace palvoro::heygen
