// The export's recorded sound: tracks without processing in one pass, tracks
// with a clean-up preset or a volume line rendered alone and added.

#include "compositor/src/soundtrack/export_mix.h"
#include "compositor/src/soundtrack/mix_layers.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "recording-format/src/folder.h"

namespace palvoro::audio {
namespace {

using playback::TrackMix;

class ExportMix : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    cache_ = std::make_unique<test::ScopedEnv>("PALVORO_CACHE_DIR", (dir() / "cache").string());
    Metadata m;
    Session s;
    s.dir = "session-0";
    s.end_process_ms = 3000;
    s.audio_tracks = {track(AudioKind::Microphone, "audio-mic", 330, 0.3f),
                      track(AudioKind::System, "audio-system", 550, 0.2f)};
    m.sessions.push_back(s);
    EXPECT_TRUE(m.write(path("rec")));
    const double lengths[] = {3.0};
    audio_ = *RecordingAudio::load(path("rec"), lengths);
  }
  // Three seconds of a mono tone.
  AudioTrackInfo track(AudioKind kind, const std::string& name, double hz, float amplitude) {
    AudioTrackInfo t;
    t.kind = kind;
    t.dir = "session-0/" + name;
    t.sample_rate = 48000;
    t.channels = 1;
    std::filesystem::create_directories(path("rec") / t.dir);
    std::string bytes(3 * 48000 * 4, '\0');
    for (std::size_t i = 0; i < 3 * 48000; ++i) {
      const float v = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(i) / 48000));
      std::memcpy(&bytes[4 * i], &v, 4);
    }
    test::write_text(path("rec") / t.dir / audio_chunk_file_name(0), bytes);
    return t;
  }

  std::unique_ptr<test::ScopedEnv> cache_;
  RecordingAudio audio_;
  // Two slices with a jump and different microphone volumes.
  std::vector<Slice> slices_ = [] {
    Slice a = Slice::source(0, 1500);
    Slice b = Slice::source(1600, 3000);
    b.volume = 0.5;
    return std::vector<Slice>{a, b};
  }();
};

TEST_F(ExportMix, UnprocessedTracksAreOneRender) {
  const std::vector<std::vector<TrackMix>> settings = {
      {},
      {{0.7, TrackPreset::None, AudioKind::Microphone, false}},
      // Muted or silent tracks with a preset are not processed: they stay silent.
      {{1.0, TrackPreset::Voice, AudioKind::Microphone, true}},
      {{0.0, TrackPreset::Podcast, AudioKind::Microphone, false}, {0.5, TrackPreset::None, AudioKind::System, false}},
  };
  for (std::size_t i = 0; i < settings.size(); ++i) {
    auto mixed = export_mix(audio_, slices_, settings[i], std::nullopt, {});
    auto plain = playback::render_tracks(audio_, slices_, settings[i], 0, timeline_frames(slices_), true);
    PV_ASSERT_OK(mixed);
    PV_ASSERT_OK(plain);
    EXPECT_EQ(*mixed, *plain) << i;
  }
}

TEST_F(ExportMix, VolumeLineTrackIsRenderedAloneAndAddedWithItsVolume) {
  const std::vector<TrackMix> tracks{{0.8, TrackPreset::None, AudioKind::Microphone, false}};
  const VolumePoint points[] = {{0, 1.0}, {1000, 1.0}, {1200, 0.0}, {3000, 0.0}};
  const std::vector<volume::OutputVolumeLine> lines{
      {VolumeTrack::Microphone, {points, points + 4}, *PlacedVolumeLine::make(points, slices_, 48000)}};
  auto whole = export_mix(audio_, slices_, tracks, std::nullopt, lines);
  PV_ASSERT_OK(whole);
  ASSERT_EQ(whole->size(), 2 * timeline_frames(slices_));

  // What it should be: the system track as it is, plus the microphone alone
  // with its slice volumes, its line and its volume.
  std::vector<TrackMix> system_only{{1.0, TrackPreset::None, AudioKind::Microphone, true}};
  auto rest = playback::render_tracks(audio_, slices_, system_only, 0, whole->size() / 2, true);
  std::vector<TrackMix> mic_only{{1.0, TrackPreset::None, AudioKind::Microphone, false},
                                 {1.0, TrackPreset::None, AudioKind::System, true}};
  auto mic = playback::render_tracks(audio_, slices_, mic_only, 0, whole->size() / 2, true);
  PV_ASSERT_OK(rest);
  PV_ASSERT_OK(mic);
  for (std::size_t f = 0; f < whole->size() / 2; f += 97) {
    const float want = (*rest)[2 * f] + (*mic)[2 * f] * lines[0].line.gain_at_frame(f) * 0.8f;
    ASSERT_NEAR((*whole)[2 * f], want, 1e-5) << f;
  }
  // Past the line's fall only the system sound is left.
  EXPECT_NEAR((*whole)[2 * 60000], (*rest)[2 * 60000], 1e-6);

  // A window reads the line at its own output time.
  const MixWindow window{50000, 20000};
  auto part = export_mix(audio_, slices_, tracks, window, lines);
  PV_ASSERT_OK(part);
  ASSERT_EQ(part->size(), 40000u);
  for (std::size_t f = 0; f < 20000; ++f) ASSERT_NEAR((*part)[2 * f], (*whole)[2 * (50000 + f)], 1e-6) << f;
}

TEST_F(ExportMix, PresetTrackIsCleanedUpAndTheOthersStay) {
  const std::vector<TrackMix> tracks{{1.0, TrackPreset::Voice, AudioKind::Microphone, false},
                                     {1.0, TrackPreset::None, AudioKind::System, false}};
  auto mixed = export_mix(audio_, slices_, tracks, std::nullopt, {});
  auto plain = playback::render_tracks(audio_, slices_, tracks, 0, timeline_frames(slices_), true);
  PV_ASSERT_OK(mixed);
  PV_ASSERT_OK(plain);
  ASSERT_EQ(mixed->size(), plain->size());
  double diff = 0;
  for (std::size_t i = 0; i < mixed->size(); ++i) {
    ASSERT_TRUE(std::isfinite((*mixed)[i]));
    diff += std::fabs((*mixed)[i] - (*plain)[i]);
  }
  EXPECT_GT(diff / static_cast<double>(mixed->size()), 1e-3);  // the chain changed the microphone
  // The system tone (550 Hz) is still there at its level.
  std::vector<TrackMix> mic_off{{1.0, TrackPreset::Voice, AudioKind::Microphone, true}};
  auto system = playback::render_tracks(audio_, slices_, mic_off, 0, timeline_frames(slices_), true);
  PV_ASSERT_OK(system);
  std::vector<float> residual(mixed->size());
  for (std::size_t i = 0; i < residual.size(); ++i) residual[i] = (*mixed)[i];
  double dot = 0, norm = 0;
  for (std::size_t i = 0; i < residual.size(); ++i) {
    dot += static_cast<double>(residual[i]) * (*system)[i];
    norm += static_cast<double>((*system)[i]) * (*system)[i];
  }
  EXPECT_NEAR(dot / norm, 1.0, 0.05);
}

}  // namespace
}  // namespace palvoro::audio
