#include <gtest/gtest.h>

#include "compositor/src/audio/music_library.h"
#include "compositor/src/style/audio.h"
#include "editor/src/sidebar/audio_tab.h"

namespace palvoro {
namespace {

TEST(SoundTabSongs, CaptionsNameBuiltInSongsByTitleAndMoodOtherFilesByName) {
  const auto lofi = music::builtin_song("lofi-desk");
  ASSERT_TRUE(lofi);
  EXPECT_EQ(audio_tab::song_caption(lofi->path()), "Lo-fi Desk · Chill");
  EXPECT_EQ(audio_tab::song_caption("/home/me/tunes/theme.mp3"), "theme.mp3");
  // A file that only looks like a built-in song outside the music folder is
  // named as a file.
  EXPECT_EQ(audio_tab::song_caption("/tmp/lofi-desk.m4a"), "lofi-desk.m4a");
}

TEST(SoundTabSongs, RemovingNamesTheStepAfterHowManySongsThereWere) {
  MusicSettings m;
  music::set_songs(m, {"/a.mp3", "/b.mp3", "/c.mp3"});
  EXPECT_EQ(audio_tab::remove_song(m, 0), "Remove song");
  EXPECT_EQ(music::songs(m), (std::vector<std::filesystem::path>{"/b.mp3", "/c.mp3"}));
  EXPECT_EQ(audio_tab::remove_song(m, 1), "Remove song");
  EXPECT_EQ(audio_tab::remove_song(m, 0), "Remove music");
  EXPECT_TRUE(music::songs(m).empty());
}

}  // namespace
}  // namespace palvoro
