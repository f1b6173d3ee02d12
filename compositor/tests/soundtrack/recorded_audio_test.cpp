// The recorded sound through the slices: chunk files read as far as they
// go, channel counts and rates brought to 48 kHz stereo, slice volumes with
// their ramps, dips at cuts, and sped-up parts that keep their pitch.

#include <cmath>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/soundtrack/live_mix.h"
#include "compositor/src/soundtrack/mix_layers.h"
#include "compositor/tests/audio/signals.h"
#include "recording-format/src/folder.h"

namespace palvoro::playback {
namespace {

using audio_test::frequency_left;
using audio_test::rms_left;

struct TrackFile {
  AudioKind kind = AudioKind::Microphone;
  std::uint32_t rate = 48000;
  std::uint32_t channels = 1;
  std::vector<std::string> chunks;  // raw bytes of each chunk file
};

// A sine of `hz` at `amplitude` on channel 0 (and -amplitude on channel 1,
// 0.1 on any further channel), as chunk files of `per_chunk` frames.
TrackFile tone_track(double hz, float amplitude, std::size_t frames, std::uint32_t rate, std::uint32_t channels,
                     std::size_t per_chunk) {
  TrackFile t;
  t.rate = rate;
  t.channels = channels;
  for (std::size_t at = 0; at < frames; at += per_chunk) {
    const std::size_t n = std::min(per_chunk, frames - at);
    std::string bytes(n * channels * 4, '\0');
    for (std::size_t i = 0; i < n; ++i) {
      const float v = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(at + i) / rate));
      for (std::uint32_t c = 0; c < channels; ++c) {
        const float x = c == 0 ? v : c == 1 ? -v : 0.1f;
        std::memcpy(&bytes[4 * (i * channels + c)], &x, 4);
      }
    }
    t.chunks.push_back(std::move(bytes));
  }
  return t;
}

class RecordedAudio : public test::TempDirTest {
 protected:
  // One session of `seconds` with the given tracks.
  RecordingAudio recording(std::vector<TrackFile> tracks, double seconds) {
    Metadata m;
    Session s;
    s.dir = "session-0";
    s.end_process_ms = seconds * 1000;
    for (std::size_t k = 0; k < tracks.size(); ++k) {
      AudioTrackInfo t;
      t.kind = tracks[k].kind;
      t.dir = "session-0/audio-" + std::to_string(k);
      t.sample_rate = tracks[k].rate;
      t.channels = tracks[k].channels;
      std::filesystem::create_directories(path("rec") / t.dir);
      for (std::size_t c = 0; c < tracks[k].chunks.size(); ++c) {
        if (!tracks[k].chunks[c].empty())
          test::write_text(path("rec") / t.dir / audio_chunk_file_name(c), tracks[k].chunks[c]);
      }
      s.audio_tracks.push_back(t);
    }
    m.sessions.push_back(s);
    EXPECT_TRUE(m.write(path("rec")));
    const double lengths[] = {seconds};
    return *RecordingAudio::load(path("rec"), lengths);
  }

  std::vector<float> render(const RecordingAudio& audio, std::span<const Slice> slices, std::uint64_t first,
                            std::size_t frames, bool gains = true, std::vector<TrackMix> tracks = {}) {
    auto r = render_tracks(audio, slices, tracks, first, frames, gains);
    EXPECT_TRUE(r) << r.error().to_string();
    return r ? *r : std::vector<float>{};
  }
};

TEST_F(RecordedAudio, ChunkFilesChannelsAndRates) {
  // Chunk 1 missing: the track ends with chunk 0 and chunk 2 is never read.
  auto gap = tone_track(300, 0.5f, 3 * 4800, 48000, 1, 4800);
  gap.chunks[1].clear();
  // A chunk with half a frame at its end: only the whole frames count.
  auto partial = tone_track(300, 0.5f, 4800, 48000, 2, 4800);
  partial.kind = AudioKind::System;
  partial.chunks[0] += std::string(4, '\x7f');
  const auto audio = recording({gap, partial}, 1.0);
  const std::vector<Slice> one{Slice::source(0, 1000)};
  std::vector<TrackMix> mic_only{{1, TrackPreset::None, AudioKind::System, true}};
  auto mic = render(audio, one, 0, 48000, true, mic_only);
  EXPECT_GT(rms_left(mic, 0, 4800), 0.3);
  EXPECT_EQ(rms_left(mic, 4800, 48000), 0.0);
  // Mono on both sides.
  for (std::size_t i = 0; i < 4800; i += 61) ASSERT_EQ(mic[2 * i], mic[2 * i + 1]);

  std::vector<TrackMix> system_only{{1, TrackPreset::None, AudioKind::Microphone, true}};
  auto system = render(audio, one, 0, 48000, true, system_only);
  EXPECT_GT(rms_left(system, 0, 4800), 0.3);
  EXPECT_EQ(rms_left(system, 4800, 48000), 0.0);  // the half frame is not a frame
  for (std::size_t i = 0; i < 4800; i += 61) ASSERT_EQ(system[2 * i], -system[2 * i + 1]);

  // Six channels play their first two; a 44.1 kHz track keeps its pitch.
  const auto six = recording({tone_track(441, 0.5f, 44100, 44100, 6, 44100)}, 1.0);
  auto out = render(six, one, 0, 48000);
  for (std::size_t i = 1000; i < 47000; i += 61) ASSERT_NEAR(out[2 * i], -out[2 * i + 1], 1e-6);
  EXPECT_NEAR(frequency_left(out, 1000, 47000), 441.0, 0.5);
  EXPECT_NEAR(rms_left(out, 1000, 47000), 0.5 / std::sqrt(2.0), 0.01);

  // Windows before the recording or past its end are silent.
  const std::vector<Slice> outside{Slice::source(5000, 6000)};
  EXPECT_EQ(rms_left(render(six, outside, 0, 48000), 0, 48000), 0.0);
}

TEST_F(RecordedAudio, TracksAreReadOnlyFromInsideTheRecordingFolder) {
  // A folder from someone else may name track folders outside itself, by a
  // ".." step, a root or a link: it does not open, and nothing outside is read.
  auto track = tone_track(300, 0.5f, 4800, 48000, 1, 4800);
  test::write_text(path("elsewhere") / audio_chunk_file_name(0), track.chunks[0]);
  std::filesystem::create_directories(path("rec") / "session-0");
  std::filesystem::create_symlink(path("elsewhere"), path("rec") / "session-0" / "linked");
  const std::vector<std::string> dirs{"../elsewhere", path("elsewhere").string(), "session-0/linked"};
  for (const auto& dir : dirs) {
    Metadata m;
    Session s;
    s.dir = "session-0";
    s.end_process_ms = 100;
    AudioTrackInfo t;
    t.dir = dir;
    t.sample_rate = 48000;
    t.channels = 1;
    s.audio_tracks.push_back(t);
    m.sessions.push_back(s);
    ASSERT_TRUE(m.write(path("rec")));
    const double lengths[] = {0.1};
    auto audio = RecordingAudio::load(path("rec"), lengths);
    ASSERT_FALSE(audio) << dir;
    EXPECT_NE(audio.error().to_string().find("is not a path inside the recording folder"), std::string::npos)
        << audio.error().to_string();
  }
}

TEST_F(RecordedAudio, ChunkListIsTakenWhenTheRecordingOpens) {
  auto track = tone_track(300, 0.5f, 2 * 4800, 48000, 1, 4800);
  const auto audio = recording({track}, 1.0);
  const std::vector<Slice> one{Slice::source(0, 1000)};
  const auto folder = path("rec") / "session-0/audio-0";
  // A chunk file written after opening is not seen.
  test::write_text(folder / audio_chunk_file_name(2), track.chunks[0]);
  auto out = render(audio, one, 0, 48000);
  EXPECT_GT(rms_left(out, 0, 9600), 0.3);
  EXPECT_EQ(rms_left(out, 9600, 48000), 0.0);
  // Reading the same chunk again, and from copies of the recording on other
  // threads, gives the same sound.
  const RecordingAudio copy = audio;
  std::vector<float> other;
  std::thread t([&] { other = render(copy, one, 0, 48000); });
  t.join();
  EXPECT_EQ(other, out);
  // A chunk file gone since: the read fails and names it.
  std::filesystem::remove(folder / audio_chunk_file_name(1));
  const RecordingAudio fresh = recording({tone_track(300, 0.5f, 2 * 4800, 48000, 1, 4800)}, 1.0);
  std::filesystem::remove(folder / audio_chunk_file_name(0));
  auto gone = render_tracks(fresh, one, {}, 0, 48000, true);
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().to_string().find("opening " + (folder / audio_chunk_file_name(0)).string()),
            std::string::npos)
      << gone.error().to_string();
}

TEST_F(RecordedAudio, SliceVolumesRampsAndCuts) {
  const auto audio = recording({tone_track(200, 0.5f, 4 * 48000, 48000, 1, 48000)}, 4.0);

  // All volumes 1: slice gains leave the samples bit-identical.
  const std::vector<Slice> plain{Slice::source(0, 2000)};
  EXPECT_EQ(render(audio, plain, 0, 48000, true), render(audio, plain, 0, 48000, false));

  // Continuing slices have no dip at their join; a cut dips to silence.
  const std::vector<Slice> continuing{Slice::source(0, 1000), Slice::source(1000, 2000)};
  const std::vector<Slice> cut{Slice::source(0, 1000), Slice::source(1500, 2500)};
  auto a = render(audio, continuing, 0, 96000);
  auto b = render(audio, cut, 0, 96000);
  EXPECT_NEAR(rms_left(a, 48000 - 192, 48000 + 192), 0.5 / std::sqrt(2.0), 0.05);
  EXPECT_EQ(b[2 * 48000], 0.0f);
  EXPECT_LT(std::fabs(b[2 * (48000 + 10)]), 0.5f * 10.0f / 192.0f + 1e-6f);
  EXPECT_LT(rms_left(b, 48000 - 192, 48000 + 192), 0.25);

  // A quieter second slice ramps down over its first 480 frames.
  Slice quiet = Slice::source(1000, 2000);
  quiet.volume = 0.5;
  const std::vector<Slice> ramped{Slice::source(0, 1000), quiet};
  auto r = render(audio, ramped, 48000, 48000);
  EXPECT_NEAR(rms_left(r, 480, 48000), 0.25 / std::sqrt(2.0), 0.01);
  EXPECT_GT(rms_left(r, 0, 240), 0.28);

  // Faster than twice the speed: a fifth of the volume; exactly twice: not.
  struct Case {
    double scale;
    double level;
  };
  for (const Case c : {Case{0.4, 0.2}, Case{0.5, 1.0}}) {
    Slice fast = Slice::source(0, 4000);
    fast.time_scale = c.scale;
    const std::vector<Slice> one{fast};
    auto out = render(audio, one, 0, 48000);
    EXPECT_NEAR(rms_left(out, 4800, 43200) / (0.5 / std::sqrt(2.0)), c.level, 0.1) << c.scale;
  }
}

TEST_F(RecordedAudio, SpedUpPartsKeepTheirPitch) {
  const auto audio = recording({tone_track(440, 0.5f, 6 * 48000, 48000, 1, 48000)}, 6.0);
  for (const double scale : {0.5, 0.8, 1.5}) {
    SCOPED_TRACE(scale);
    Slice s = Slice::source(500, 5000);
    s.time_scale = scale;
    const std::vector<Slice> one{s};
    const std::size_t frames = audio::timeline_frames(one);
    // A block in the middle, as the preview renders it.
    auto out = render(audio, one, frames / 3, 9600);
    // The pitch stays (read faster or slower it would be 880, 550 or 293 Hz);
    // the fades between stretched tiles move the zero crossings a little.
    EXPECT_NEAR(frequency_left(out, 0, 9600), 440.0, 6.6);
    EXPECT_GT(rms_left(out, 0, 9600), 0.2);
    // Rendered in the preview's 50 ms blocks, the sound is the same as in
    // one piece: no seam every block.
    std::vector<float> blocks;
    for (std::uint64_t b = 0; b < 20; ++b) {
      auto part = render(audio, one, 24000 + b * 2400, 2400);
      blocks.insert(blocks.end(), part.begin(), part.end());
    }
    EXPECT_EQ(blocks, render(audio, one, 24000, 48000));
    float step = 0;
    for (std::size_t i = 1; i < blocks.size() / 2; ++i) step = std::max(step, std::fabs(blocks[2 * i] - blocks[2 * i - 2]));
    EXPECT_LT(step, 0.1f);  // a 440 Hz tone at 0.5 moves at most 0.03 per frame
  }
}

}  // namespace
}  // namespace palvoro::playback
