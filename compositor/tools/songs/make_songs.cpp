// Makes the program's twenty built-in songs: simple synthesised pieces (pads,
// bass, plucked arpeggios, bells and drums from sine and noise generators)
// in the length and mood of each entry of the song table, encoded as AAC
// stereo at 22050 Hz in M4A files with the movie header first.
//
// Usage: make_songs <output folder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "compositor/src/audio/music_library.h"

namespace {

using palvoro::music::SongMood;
constexpr int kRate = 22050;
constexpr double kTwoPi = 2 * std::numbers::pi;

struct Rng {
  std::uint64_t s;
  double next() {  // -1..1
    s += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits divided by 2^52 span 0 to just under 2, so after the subtraction the result
    // reaches -1 but stays below 1.
    return static_cast<double>(z >> 11) / 4503599627370496.0 - 1.0;
  }
};

double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

struct Style {
  double bpm;
  bool kick, hats, arpeggio, bells, bass;
  double pad_level;
};

Style style_of(SongMood mood, std::size_t index) {
  // Adds 0, 3, 6 or 9 beats per minute, so neighbouring songs of one mood differ in tempo: an
  // Upbeat song at index 6 runs at 122.
  const double wobble = static_cast<double>(index % 4) * 3.0;
  switch (mood) {
    case SongMood::Upbeat: return {116 + wobble, true, true, true, false, true, 0.18};
    case SongMood::Chill: return {80 + wobble, true, false, false, true, true, 0.22};
    case SongMood::Focus: return {100 + wobble, true, false, true, false, true, 0.16};
    case SongMood::Cinematic: return {70 + wobble, false, false, false, true, true, 0.3};
    case SongMood::Ambient: return {62 + wobble, false, false, false, true, false, 0.32};
  }
  return {100, false, false, false, false, false, 0.2};
}

// Four-chord progressions as scale degrees of a major key (semitones of the root).
constexpr int kProgressions[4][4] = {{0, 7, 9, 5}, {9, 5, 0, 7}, {0, 5, 9, 7}, {2, 7, 0, 5}};

std::vector<int> chord(int root, int degree) {
  // Minor triads on the sixth and second degrees, major elsewhere.
  const bool minor = degree == 9 || degree == 2 || degree == 4;
  const int base = root + degree;
  return {base, base + (minor ? 3 : 4), base + 7};
}

// Stereo interleaved samples of one song.
std::vector<float> synthesise(const palvoro::music::BuiltinSong& song) {
  const Style st = style_of(song.mood, song.index);
  const std::size_t frames = static_cast<std::size_t>(std::llround(static_cast<double>(song.seconds) * kRate));
  std::vector<float> out(2 * frames, 0.0f);
  Rng rng{0x5EED0000ull + song.index};
  // Five and twelve share no factor, so twelve successive indices give twelve different roots from
  // 57 to 68: index 1 gives 62, index 2 gives 67 and index 3 gives 60.
  const int root = 57 + static_cast<int>((song.index * 5) % 12);  // A3 and around
  const auto& prog = kProgressions[song.index % 4];
  const double beat = 60.0 / st.bpm;
  const double bar = 4 * beat;

  // Pad phases are carried from sample to sample, counted in cycles. Computing them from t instead
  // would make the waveform jump whenever a chord change alters the frequency.
  double pad_phase[3] = {0, 0, 0};
  double lp_l = 0, lp_r = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const auto bar_index = static_cast<std::size_t>(t / bar);
    const auto notes = chord(root, prog[bar_index % 4]);
    const double in_beat = std::fmod(t, beat);
    const auto beat_index = static_cast<std::size_t>(t / beat);
    double l = 0, r = 0;

    // Pad: the chord an octave down, slowly breathing.
    const double breathe = 0.75 + 0.25 * std::sin(kTwoPi * t / (2 * bar));
    for (int k = 0; k < 3; ++k) {
      pad_phase[k] += note_hz(notes[k] - 12) / kRate;
      const double p = kTwoPi * pad_phase[k];
      const double v = std::sin(p) + 0.3 * std::sin(2 * p) + 0.12 * std::sin(3 * p);
      l += st.pad_level * breathe * v * (k == 0 ? 0.6 : 0.4);
      r += st.pad_level * breathe * v * (k == 2 ? 0.6 : 0.4);
    }
    // Bass on every beat.
    if (st.bass) {
      // The second factor starts at 0 and climbs with a time constant of 5 ms, so a note begins
      // without a click while the first factor makes it decay. The sine runs on in_beat, so its
      // phase also restarts at 0 on the beat.
      const double env = std::exp(-in_beat * 3.0) * (1 - std::exp(-in_beat * 200));
      const double v = 0.28 * env * std::sin(kTwoPi * note_hz(notes[0] - 24) * in_beat);
      l += v;
      r += v;
    }
    // Plucked arpeggio on eighth notes.
    if (st.arpeggio) {
      const double eighth = beat / 2;
      const auto step = static_cast<std::size_t>(t / eighth);
      const double in_step = std::fmod(t, eighth);
      // Steps 0 to 2 play the chord upward and steps 3 to 5 repeat it an octave higher. This
      // six-step cycle runs across the eight eighths of a bar, so step 8, which opens the second
      // bar, plays the fifth of the new chord, not its root.
      const int note = notes[step % 3] + 12 * static_cast<int>((step / 3) % 2);
      const double env = std::exp(-in_step * 9.0) * (1 - std::exp(-in_step * 400));
      const double v = 0.12 * env * std::sin(kTwoPi * note_hz(note) * in_step);
      const double pan = (step % 2) ? 0.35 : 0.65;
      l += v * (1 - pan) * 2;
      r += v * pan * 2;
    }
    // Bells on the first beat of every other bar.
    if (st.bells && bar_index % 2 == 0) {
      const double since = t - static_cast<double>(bar_index) * bar;
      const double env = std::exp(-since * 1.6) * (1 - std::exp(-since * 300));
      // Only even bars get here, so bar_index % 3 runs 0, 2, 1 over bars 0, 2 and 4, and each
      // chord tone gets its turn.
      const double f = note_hz(notes[bar_index % 3] + 12);
      const double v = 0.1 * env * (std::sin(kTwoPi * f * since) + 0.4 * std::sin(kTwoPi * 2.76 * f * since));
      l += v * 1.2;
      r += v * 0.8;
    }
    // Kick on every beat, hats between beats.
    if (st.kick) {
      const double env = std::exp(-in_beat * 14.0);
      const double sweep = 50 + 90 * std::exp(-in_beat * 30);
      const double v = 0.35 * env * std::sin(kTwoPi * sweep * in_beat);
      l += v;
      r += v;
    }
    if (st.hats) {
      // Shifting by half a beat makes off reach 0 midway between beats: with a beat of 0.5 s, t =
      // 0.25 gives 0, and the burst is loudest there.
      const double off = std::fmod(t + beat / 2, beat);
      const double noise = rng.next();
      const double v = 0.05 * std::exp(-off * 60.0) * noise;
      l += v * 0.8;
      r += v * 1.2;
    } else {
      (void)beat_index;
    }
    // A gentle low-pass to round off the edges.
    lp_l += 0.45 * (l - lp_l);
    lp_r += 0.45 * (r - lp_r);
    // Fade in and out over two seconds.
    const double end_t = static_cast<double>(frames - i) / kRate;
    // The factor is 0 at t = 0 and 0.5 after one second. end_t counts the samples still left, so
    // the tail sinks almost to 0. A song shorter than four seconds does not reach the full level.
    const double fade = std::min({1.0, t / 2.0, end_t / 2.0});
    out[2 * i] = static_cast<float>(lp_l * fade);
    out[2 * i + 1] = static_cast<float>(lp_r * fade);
  }
  // The small floor keeps the division defined when the samples are all zero or there are none.
  // Both channels share one scale, which preserves the stereo balance: a peak of 0.5 gives 1.6 and
  // lands at 0.8.
  float peak = 1e-6f;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  const float scale = 0.8f / peak;
  for (float& v : out) v *= scale;
  return out;
}

bool check(int rc, const char* what) {
  if (rc >= 0) return true;
  char text[256];
  av_strerror(rc, text, sizeof text);
  std::fprintf(stderr, "make_songs: %s: %s\n", what, text);
  return false;
}

// Runs after each send, since the encoder refuses new frames while its output waits to be
// collected. EAGAIN means it needs more input and EOF that the flush is complete; both end the
// loop as success.
bool drain(AVCodecContext* enc, AVFormatContext* fmt, AVStream* stream, AVPacket* pkt) {
  for (;;) {
    const int rc = avcodec_receive_packet(enc, pkt);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (!check(rc, "encoding")) return false;
    // The muxer may replace the stream's time base when the header is written, so timestamps are
    // converted from the encoder's units instead of being passed on as they are.
    av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
    pkt->stream_index = stream->index;
    if (!check(av_interleaved_write_frame(fmt, pkt), "writing")) return false;
  }
}

bool encode(const std::vector<float>& samples, const std::filesystem::path& path) {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (!codec) {
    std::fprintf(stderr, "make_songs: no AAC encoder\n");
    return false;
  }
  AVFormatContext* fmt = nullptr;
  if (!check(avformat_alloc_output_context2(&fmt, nullptr, "ipod", path.c_str()), "creating the container")) return false;
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  enc->sample_rate = kRate;
  av_channel_layout_default(&enc->ch_layout, 2);
  enc->bit_rate = 40000;
  enc->time_base = AVRational{1, kRate};
  // Containers that keep codec data in their header need this flag, and it has to be set before
  // the encoder is opened.
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  bool ok = check(avcodec_open2(enc, codec, nullptr), "opening the encoder");
  AVStream* stream = ok ? avformat_new_stream(fmt, nullptr) : nullptr;
  ok = ok && stream && check(avcodec_parameters_from_context(stream->codecpar, enc), "stream parameters");
  if (ok) stream->time_base = AVRational{1, kRate};
  ok = ok && check(avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE), "opening the file");
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "movflags", "+faststart", 0);
  ok = ok && check(avformat_write_header(fmt, &opts), "writing the header");
  av_dict_free(&opts);

  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  const std::size_t total = samples.size() / 2;
  std::int64_t pts = 0;
  for (std::size_t pos = 0; ok && pos < total;) {
    // Only the last frame may be shorter than frame_size: with 1024, a total of 2500 goes out as
    // 1024, 1024 and 452.
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(enc->frame_size), total - pos));
    // The encoder may still hold a reference to the previous buffer, so each round gets a new one.
    // Unreferencing also clears the frame's fields, hence they are all set again.
    av_frame_unref(frame);
    frame->nb_samples = n;
    frame->format = enc->sample_fmt;
    frame->sample_rate = kRate;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    ok = check(av_frame_get_buffer(frame, 0), "frame buffer");
    if (!ok) break;
    auto* left = reinterpret_cast<float*>(frame->data[0]);
    auto* right = reinterpret_cast<float*>(frame->data[1]);
    for (int j = 0; j < n; ++j) {
      left[j] = samples[2 * (pos + static_cast<std::size_t>(j))];
      right[j] = samples[2 * (pos + static_cast<std::size_t>(j)) + 1];
    }
    frame->pts = pts;
    pts += n;
    pos += static_cast<std::size_t>(n);
    ok = check(avcodec_send_frame(enc, frame), "encoding") && drain(enc, fmt, stream, pkt);
  }
  // A null frame starts draining; without it the samples the encoder still holds back would be
  // missing from the end of the song.
  ok = ok && check(avcodec_send_frame(enc, nullptr), "flushing") && drain(enc, fmt, stream, pkt);
  // Has to come before the output is closed: with faststart, this is where the movie header is
  // moved ahead of the sound.
  ok = ok && check(av_write_trailer(fmt), "finishing the file");
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  if (fmt->pb) avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_songs <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  av_log_set_level(AV_LOG_ERROR);
  // A few songs at a time: the build shares the machine.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    // next++ hands each index to exactly one thread. A failure in one thread stops the others
    // before their next song, not in the middle of one.
    for (std::size_t i; (i = next++) < palvoro::music::BUILTIN_SONGS.size() && !failed;) {
      const auto& song = palvoro::music::BUILTIN_SONGS[i];
      const auto target = folder / (std::string(song.id) + ".m4a");
      // Encoding goes to a temporary name in the same folder, renamed once complete, so a failed
      // encode does not leave a broken file under the final name.
      const auto part = folder / (std::string(song.id) + ".part.m4a");
      std::error_code rename_error;
      if (!encode(synthesise(song), part)) {
        failed = true;
        return;
      }
      std::filesystem::rename(part, target, rename_error);
      if (rename_error) {
        std::fprintf(stderr, "make_songs: renaming %s: %s\n", part.c_str(), rename_error.message().c_str());
        failed = true;
      }
    }
  };
  std::vector<std::thread> threads;
  // hardware_concurrency may return 0 when the count is unknown; the clamp still gives one thread.
  const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 3u);
  for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  return failed ? 1 : 0;
}
