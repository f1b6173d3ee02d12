// The audio style: mix, music with its queue, click sounds and silence.

#include <gtest/gtest.h>

#include "compositor/src/style/style.h"
#include "compositor/testing/style_test_util.h"

namespace palvoro::style_test {
namespace {

TEST(StyleAudio, KeysFormsAndErrors) {
  // Null and absent differ: an absent key takes its default, while null is refused unless the
  // field is optional, as `path` is. The array form takes up to eight values in field order, so
  // the ninth value is the error in the long row. Messages here have no line or column.
  const Case cases[] = {
      {R"({})", "ok"},
      {R"([])", "ok"},
      {R"([0.5, false])", "ok"},
      {R"([1, true, -16, -1, 192000, {}, {}, {}, 0])", "invalid length 9, expected fewer elements in array"},
      {R"({"masterVolume": 1})", "ok"},
      {R"({"bitrate": 128000})", "ok"},
      {R"({"bitrate": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"music": null})", "invalid type: null, expected struct MusicSettings"},
      {R"({"clicks": null})", "invalid type: null, expected struct ClickSettings"},
      {R"({"silence": null})", "invalid type: null, expected struct SilenceSettings"},
      {R"({"music": {"path": null}})", "ok"},
      {R"({"music": {"path": 3}})", "invalid type: integer `3`, expected path string"},
      {R"({"music": {"queue": [{"path": "a.mp3"}, ["b.mp3"]]}})", "ok"},
      {R"({"music": {"queue": [{}]}})", "missing field `path`"},
      {R"({"music": {"queue": [[]]}})", "invalid length 0, expected struct QueuedSong with 1 element"},
      {R"({"music": {"queue": null}})", "invalid type: null, expected a sequence"},
      {R"({"clicks": {"sound": "Soft"}})",
       "unknown variant `Soft`, expected one of `soft`, `crisp`, `trackpad`, `studio`, `glass`, `mechanical`, `whisper`"},
      {R"({"clicks": {"moments": null}})", "invalid type: null, expected struct MomentLevels"},
      {R"({"clicks": {"custom": {"whoosh": "w.wav", "click": null}}})", "ok"},
      {R"({"clicks": {"custom": {"drag": 1}}})", "invalid type: integer `1`, expected path string"},
      {R"({"normalize": null})", "invalid type: null, expected a boolean"},
      {R"("loud")", R"(invalid type: string "loud", expected struct AudioStyle)"},
  };
  expect_cases<AudioStyle>(cases);

  AudioStyle d = read<AudioStyle>("{}");
  // Reading an empty object must agree with the defaults built in code. The literal checks below
  // pin the values themselves, so changing both sides together still fails the test.
  EXPECT_EQ(d, Style::defaults().audio);
  EXPECT_EQ(d.master_volume, 1.0);
  EXPECT_TRUE(d.normalize);
  EXPECT_EQ(d.target_lufs, -16.0);
  EXPECT_EQ(d.true_peak_db, -1.0);
  EXPECT_EQ(d.bitrate, 192000u);
  EXPECT_FALSE(d.music.path);
  EXPECT_TRUE(d.music.queue.empty());
  EXPECT_TRUE(d.music.repeat);
  EXPECT_EQ(d.music.volume, 0.35);
  EXPECT_EQ(d.music.duck_db, -10.0);
  EXPECT_FALSE(d.clicks.enabled);
  EXPECT_EQ(d.clicks.sound, ClickSound::Soft);
  EXPECT_EQ(d.clicks.moments, (MomentLevels{1.0, 1.0, 0.8, 0.5, 0.0, 0.0}));
  EXPECT_EQ(d.clicks.custom, CustomSounds{});
  EXPECT_EQ(d.silence, (SilenceSettings{0.1, 50, 500}));

  // An array may stop early: 0.5 and false fill the first two fields, and the bitrate after them
  // keeps 192000.
  AudioStyle arr = read<AudioStyle>("[0.5, false]");
  EXPECT_EQ(arr.master_volume, 0.5);
  EXPECT_FALSE(arr.normalize);
  EXPECT_EQ(arr.bitrate, 192000u);

  // The queue mixes both forms of a song, a keyed object and an array of one element; both must
  // yield a path.
  AudioStyle set = read<AudioStyle>(
      R"({"music": {"path": "first.mp3", "queue": [{"path": "a.mp3"}, ["b.mp3"]]},
          "clicks": {"enabled": true, "moments": {"click": 0.1, "hover": 0.7},
                     "custom": {"whoosh": "w.wav", "click": null}},
          "silence": {"threshold": 0.3}})");
  EXPECT_EQ(set.music.path, std::filesystem::path("first.mp3"));
  ASSERT_EQ(set.music.queue.size(), 2u);
  EXPECT_EQ(set.music.queue[1].path, std::filesystem::path("b.mp3"));
  EXPECT_TRUE(set.clicks.enabled);
  EXPECT_EQ(set.clicks.sound, ClickSound::Soft);
  // The expected levels are the defaults with one change, so the comparison also proves that the
  // unknown `click` key altered no other level.
  MomentLevels hover;
  hover.hover = 0.7;
  EXPECT_EQ(set.clicks.moments, hover);  // `click` is no key of the levels
  EXPECT_EQ(set.clicks.custom.whoosh, std::filesystem::path("w.wav"));
  // Here `click` is a real key, and null leaves it unset instead of failing.
  EXPECT_FALSE(set.clicks.custom.click);
  // A partly filled record keeps its other defaults: the threshold becomes 0.3 while 50 and 500
  // stay.
  EXPECT_EQ(set.silence, (SilenceSettings{0.3, 50, 500}));
}

}  // namespace
}  // namespace palvoro::style_test
