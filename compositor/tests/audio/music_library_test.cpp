// The built-in songs, their files in the music folder and the song list of a
// music setting.

#include "compositor/src/audio/music_library.h"

#include <cmath>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/audio/song.h"
#include "compositor/src/style/audio.h"

namespace palvoro::music {
namespace {

// Points APPDATA at the test's own temporary folder, which is where music_folder() then resolves,
// so installing, cutting and deleting songs stays inside that folder.
class MusicLibrary : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    env_ = std::make_unique<test::ScopedEnv>("APPDATA", dir().string());
  }
  // Held by pointer because the value needs dir(), which is read only after the base SetUp has
  // run; the override lasts as long as the fixture.
  std::unique_ptr<test::ScopedEnv> env_;
};

TEST_F(MusicLibrary, TableAndPaths) {
  ASSERT_NE(builtin_song("bright-start"), nullptr);
  EXPECT_EQ(builtin_song("bright-start")->index, 0u);
  EXPECT_EQ(builtin_song("Bright-Start"), nullptr);
  EXPECT_EQ(music_folder(), dir() / "Palvoro" / "Music");
  EXPECT_EQ(BUILTIN_SONGS[0].path(), music_folder() / "bright-start.m4a");
  EXPECT_EQ(builtin_song_for_path(music_folder() / "drift.m4a"), builtin_song("drift"));
  // The match is exact: a different case in the extension, a subfolder or another parent folder
  // each give null, even when the file name is that of a built-in song.
  EXPECT_EQ(builtin_song_for_path(music_folder() / "drift.M4A"), nullptr);
  EXPECT_EQ(builtin_song_for_path(music_folder() / "sub" / "drift.m4a"), nullptr);
  EXPECT_EQ(builtin_song_for_path(dir() / "drift.m4a"), nullptr);
  EXPECT_EQ(mood_label(BUILTIN_SONGS[19].mood), "Ambient");
  for (const auto& s : BUILTIN_SONGS) EXPECT_GT(s.file().size(), 100000u) << s.id;
}

TEST_F(MusicLibrary, InstallWritesOnlyWhatIsMissingOrCut) {
  const auto& song = BUILTIN_SONGS[7];
  auto p = song.install();
  PV_ASSERT_OK(p);
  const auto bytes = song.file();
  EXPECT_EQ(test::read_text(*p), std::string(bytes.begin(), bytes.end()));
  EXPECT_FALSE(std::filesystem::exists(music_folder() / "drift.m4a.part"));

  // A cut file is written again; one of the right length is trusted.
  std::filesystem::resize_file(*p, bytes.size() / 2);
  PV_ASSERT_OK(song.install());
  EXPECT_EQ(std::filesystem::file_size(*p), bytes.size());
  // Same length but other content: the x bytes survive the second install, which shows that the
  // length decides and the content is not compared.
  test::write_text(*p, std::string(bytes.size(), 'x'));
  PV_ASSERT_OK(song.install());
  EXPECT_EQ(test::read_text(*p), std::string(bytes.size(), 'x'));
  EXPECT_EQ(music::file_size(*p), bytes.size());
  EXPECT_EQ(music::file_size(dir() / "nothing"), std::nullopt);

  // A music folder that cannot be made.
  test::write_text(dir() / "Palvoro2", "a file where the folder should be");
  // APPDATA now names a regular file, so no Palvoro/Music folder can be created below it.
  // music_folder() follows the change at once, so the readiness check further down also looks
  // under the blocked place.
  test::ScopedEnv blocked("APPDATA", (dir() / "Palvoro2").string());
  EXPECT_EQ(test::error_text(song.install()).rfind("creating the music folder: ", 0), 0u);
  EXPECT_FALSE(song_file_ready(music_folder() / "drift.m4a"));
}

TEST_F(MusicLibrary, DeletedBuiltinSongComesBackAndDecodes) {
  const auto& song = *builtin_song("open-space");
  // True although nothing in this test has installed the song: a built-in path counts as ready
  // because the file can be written when needed. The remove that follows accepts a file that isn't
  // there.
  EXPECT_TRUE(song_file_ready(song.path()));
  std::filesystem::remove(song.path());
  EXPECT_FALSE(song_file_ready(dir() / "other.m4a"));
  // Decoding is what puts the deleted file back, as the existence check after it shows.
  auto decoded = decode_song(song.path());
  PV_ASSERT_OK(decoded);
  EXPECT_TRUE(std::filesystem::exists(song.path()));
  // The encoder adds its priming and padding at the ends; the length stays
  // within a tenth of a second of the table's.
  EXPECT_NEAR(static_cast<double>(decoded->size() / 2) / 48000.0, song.seconds, 0.1);
  // A length check alone would pass for silence of the right duration, so the peak has to show
  // real sound.
  float peak = 0;
  for (float v : *decoded) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.3f);
}

// The list is seen as one sequence, s.path first and then s.queue, and the edits keep the two
// parts consistent.
TEST(SongList, Edits) {
  MusicSettings s;
  set_songs(s, {"a", "b", "c"});
  EXPECT_EQ(s.path, std::filesystem::path("a"));
  ASSERT_EQ(s.queue.size(), 2u);
  EXPECT_EQ(songs(s), (std::vector<std::filesystem::path>{"a", "b", "c"}));

  // An index past the end removes nothing.
  remove_song(s, 7);
  EXPECT_EQ(songs(s), (std::vector<std::filesystem::path>{"a", "b", "c"}));
  // Removing the first song moves the head of the queue into s.path, so a non-empty list never
  // lacks a main song.
  remove_song(s, 0);
  EXPECT_EQ(s.path, std::filesystem::path("b"));
  EXPECT_EQ(songs(s), (std::vector<std::filesystem::path>{"b", "c"}));
  // Index 5 lies past the two songs left, so the song is appended at position 2 instead of leaving
  // a gap.
  set_song(s, 5, "d");
  EXPECT_EQ(songs(s), (std::vector<std::filesystem::path>{"b", "c", "d"}));
  set_song(s, 1, "e");
  EXPECT_EQ(songs(s), (std::vector<std::filesystem::path>{"b", "e", "d"}));
  // songs_mut yields pointers into the settings themselves, so assigning through them changes both
  // the main path and the queued ones.
  for (auto* p : songs_mut(s)) *p = "x" / *p;
  EXPECT_EQ(songs(s)[2], std::filesystem::path("x/d"));
  // An empty list resets the optional path instead of storing an empty one.
  set_songs(s, {});
  EXPECT_FALSE(s.path);
  EXPECT_TRUE(s.queue.empty());
}

}  // namespace
}  // namespace palvoro::music
