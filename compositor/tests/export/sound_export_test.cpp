// The soundtrack alone as an M4A file, judged by ffprobe and ffmpeg.

#include "compositor/src/export/sound_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/tests/soundtrack/click_scene.h"
#include "compositor/testing/export_fixture.h"
#include "project/src/wav.h"

namespace palvoro::exporting {
namespace {

// Works in the temporary folder of TempDirTest: path() names files in it and dir() lists them.
// Each test builds a scene, runs export_sound and judges what lands there.
class SoundExport : public test::TempDirTest {
 protected:
  Scene scene_with_voice(double seconds) {
    Scene sc = audio_test::click_scene(seconds);
    // Normalising, music and clicks are off, so the voice clip added below is the sound under
    // test, at its own level.
    sc.style.audio.normalize = false;
    sc.style.audio.music.path.reset();
    sc.style.audio.clicks.enabled = false;
    // 96000 mono samples at 48 kHz last 2 s, which matches length_ms below. In a 3 s scene the
    // last second therefore has no voice, yet the file must still run the full 3 s.
    std::vector<std::int16_t> pcm(48000 * 2, 8000);
    EXPECT_TRUE(narration::write_wav(path("voice.wav"), 48000, pcm));
    AudioClip c;
    c.file = path("voice.wav");
    c.output_start_ms = 0;
    c.length_ms = 2000;
    sc.audio_clips.push_back(c);
    return sc;
  }
};

TEST_F(SoundExport, SoundtrackBecomesAnM4a) {
  Scene sc = scene_with_voice(3);
  const auto file = path("sound.m4a");
  std::vector<std::uint64_t> seconds;
  auto outcome = export_sound(sc, file, std::nullopt, [&](std::uint64_t d, std::uint64_t t) {
    seconds.push_back(d);
    EXPECT_EQ(t, 3u);
  }, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<ExportSummary>(outcome))
      << (std::holds_alternative<Error>(outcome) ? std::get<Error>(outcome).to_string() : "cancelled");
  // Progress is reported in whole seconds done, beginning at 0. With a total of 3 the last report
  // is 2, so a listener must not wait for 3 of 3.
  EXPECT_EQ(seconds, (std::vector<std::uint64_t>{0, 1, 2}));
  const std::string q = "'" + file.string() + "'";
  // ffprobe prints the fields in its own order, not the order asked for, hence the codec name
  // first. It gives one line per stream, so this text also rules out a video stream.
  EXPECT_EQ(test::run_command("ffprobe -v error -show_entries stream=codec_type,codec_name,sample_rate,channels -of "
                              "csv=p=0 " + q),
            "aac,audio,48000,2\n");
  const double duration =
      std::stod(test::run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 " + q));
  // An AAC frame holds 1024 samples, about 21 ms at 48 kHz, so 0.05 s leaves room for two frames
  // of padding.
  EXPECT_NEAR(duration, 3.0, 0.05);
  // The null output makes ffmpeg decode the whole file, and 2>&1 brings its error messages into
  // the compared text. Empty means that nothing failed to decode.
  EXPECT_EQ(test::run_command("ffmpeg -v error -i " + q + " -f null - 2>&1"), "");

  // A stretch: one second of it.
  auto part = export_sound(sc, path("part.m4a"), std::pair(1.0, 2.0), nullptr, CancelFlag{});
  // The pair is start and end in seconds: 1.0 to 2.0 gives 1 s. Read as start and length it would
  // give 2 s and fail below.
  ASSERT_TRUE(std::holds_alternative<ExportSummary>(part));
  EXPECT_NEAR(std::stod(test::run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                          path("part.m4a").string() + "'")),
              1.0, 0.05);
}

TEST_F(SoundExport, SilenceAndCancelWriteNothing) {
  Scene silent = audio_test::click_scene(2);
  silent.style.audio.music.path.reset();
  silent.style.audio.clicks.enabled = false;
  auto none = export_sound(silent, path("none.m4a"), std::nullopt, nullptr, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<Error>(none));
  EXPECT_EQ(std::get<Error>(none).to_string(), "the project has no sound to export");

  CancelFlag cancel;
  // The first progress report sets the flag, so the export is stopped while under way rather than
  // before it begins.
  auto outcome = export_sound(scene_with_voice(3), path("cut.m4a"), std::nullopt,
                              [&](std::uint64_t, std::uint64_t) { cancel.cancel(); }, cancel);
  EXPECT_TRUE(std::holds_alternative<ExportCancelled>(outcome));
  // Only the fixture's voice.wav may remain: neither target file, nor any temporary file beside
  // them.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"voice.wav"});
}

// The integrated loudness of a written file as FFmpeg's ebur128 filter
// measures it, in LUFS.
double measured_lufs(const std::filesystem::path& file) {
  const std::string out =
      test::run_command("ffmpeg -nostdin -nostats -v info -i '" + file.string() + "' -af ebur128 -f null - 2>&1");
  // ebur128 also logs running values marked "I:" while it works. Starting from the last
  // "Integrated loudness:" heading skips those and reads the final figure.
  const auto summary = out.rfind("Integrated loudness:");
  // NaN fails any EXPECT_NEAR, so unreadable output cannot pass as a measurement.
  if (summary == std::string::npos) return std::nan("");
  const auto at = out.find("I:", summary);
  return at == std::string::npos ? std::nan("") : std::atof(out.c_str() + at + 2);
}

// A talk with music under it: what is written is as loud as the target
// names, whatever the music's level and whether it gives way to the voice.
TEST_F(SoundExport, WithMusicTheExportMeetsTheLoudnessTarget) {
  constexpr double kSeconds = 20;
  constexpr int kRate = 48000;
  // Speech-like sound: a voiced tone in syllables for 2.5 s, then 2.5 s of
  // quiet, over and over.
  std::vector<std::int16_t> voice(static_cast<std::size_t>(kSeconds * kRate));
  for (std::size_t i = 0; i < voice.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (std::fmod(t, 5.0) >= 2.5) continue;
    // Rises from 0 to 1 and back four times a second: 0 at t = 0, 1 at t = 0.125. Each 2.5 s burst
    // holds ten syllables.
    const double syllables = 0.5 - 0.5 * std::cos(2 * M_PI * 4 * t);
    voice[i] = static_cast<std::int16_t>(6000 * syllables * std::sin(2 * M_PI * 180 * t));
  }
  ASSERT_TRUE(narration::write_wav(path("talk.wav"), kRate, voice));
  // The song: a steady chord.
  std::vector<std::int16_t> song(static_cast<std::size_t>(kSeconds * kRate));
  for (std::size_t i = 0; i < song.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The two sines add up to at most 6000, well inside the 16-bit range.
    song[i] = static_cast<std::int16_t>(3000 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277 * t)));
  }
  ASSERT_TRUE(narration::write_wav(path("song.wav"), kRate, song));

  struct Case {
    double target, volume;
    bool ducking;
  };
  for (const Case& c : {Case{-16, 0.35, true}, Case{-16, 0.8, false}, Case{-23, 0.2, true}}) {
    SCOPED_TRACE(::testing::Message() << "target " << c.target << ", music at " << c.volume
                                      << (c.ducking ? ", ducking" : ""));
    Scene sc = audio_test::click_scene(kSeconds);
    sc.style.audio.clicks.enabled = false;
    sc.style.audio.normalize = true;
    sc.style.audio.target_lufs = c.target;
    sc.style.audio.true_peak_db = -1;
    sc.style.audio.music.path = path("song.wav");
    sc.style.audio.music.muted = false;
    sc.style.audio.music.volume = c.volume;
    sc.style.audio.music.ducking = c.ducking;
    AudioClip talk;
    talk.file = path("talk.wav");
    talk.length_ms = kSeconds * 1000;
    sc.audio_clips.push_back(talk);
    const auto file = path("talk.m4a");
    auto outcome = export_sound(sc, file, std::nullopt, nullptr, CancelFlag{});
    ASSERT_TRUE(std::holds_alternative<ExportSummary>(outcome))
        << (std::holds_alternative<Error>(outcome) ? std::get<Error>(outcome).to_string() : "cancelled");
    // For a target of -16 this accepts -16.5 to -15.5. The targets lie 7 apart, so a fixed output
    // loudness could not satisfy all cases.
    EXPECT_NEAR(measured_lufs(file), c.target, 0.5);
  }
}

}  // namespace
}  // namespace palvoro::exporting
