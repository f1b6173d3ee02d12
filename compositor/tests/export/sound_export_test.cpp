// The soundtrack alone as an M4A file, judged by ffprobe and ffmpeg.

#include "compositor/src/export/sound_export.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/tests/soundtrack/click_scene.h"
#include "compositor/testing/export_fixture.h"
#include "project/src/wav.h"

namespace palvoro::exporting {
namespace {

class SoundExport : public test::TempDirTest {
 protected:
  Scene scene_with_voice(double seconds) {
    Scene sc = audio_test::click_scene(seconds);
    sc.style.audio.normalize = false;
    sc.style.audio.music.path.reset();
    sc.style.audio.clicks.enabled = false;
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
  EXPECT_EQ(seconds, (std::vector<std::uint64_t>{0, 1, 2}));
  const std::string q = "'" + file.string() + "'";
  EXPECT_EQ(test::run_command("ffprobe -v error -show_entries stream=codec_type,codec_name,sample_rate,channels -of "
                              "csv=p=0 " + q),
            "aac,audio,48000,2\n");
  const double duration =
      std::stod(test::run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 " + q));
  EXPECT_NEAR(duration, 3.0, 0.05);
  EXPECT_EQ(test::run_command("ffmpeg -v error -i " + q + " -f null - 2>&1"), "");

  // A stretch: one second of it.
  auto part = export_sound(sc, path("part.m4a"), std::pair(1.0, 2.0), nullptr, CancelFlag{});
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
  auto outcome = export_sound(scene_with_voice(3), path("cut.m4a"), std::nullopt,
                              [&](std::uint64_t, std::uint64_t) { cancel.cancel(); }, cancel);
  EXPECT_TRUE(std::holds_alternative<ExportCancelled>(outcome));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"voice.wav"});
}

}  // namespace
}  // namespace palvoro::exporting
