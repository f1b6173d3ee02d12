#pragma once
// The built-in songs the program carries, their files in the music folder,
// whether a song path can be played, and the ordered song list of a music
// setting (main song first, then the queue).

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/src/error.h"

namespace palvoro {
struct MusicSettings;
}

namespace palvoro::music {

enum class SongMood : std::uint8_t { Upbeat, Chill, Focus, Cinematic, Ambient };

// "Upbeat", "Chill", "Focus", "Cinematic", "Ambient".
std::string_view mood_label(SongMood mood);

struct BuiltinSong {
  std::string_view id;  // the song's key and file stem
  std::string_view title;
  float seconds = 0;
  SongMood mood = SongMood::Upbeat;
  std::size_t index = 0;  // position in the table

  // The song's M4A file (AAC, stereo, 22050 Hz, movie header first).
  std::span<const std::uint8_t> file() const;
  // The song's file in the music folder: <id>.m4a.
  std::filesystem::path path() const;
  // Writes the file unless one of the right length is there already.
  // Errors: "creating the music folder", "writing <part file>", "installing
  // <path>", each wrapping the system error.
  Result<std::filesystem::path> install() const;
};

inline constexpr std::array<BuiltinSong, 20> BUILTIN_SONGS = {{
    {"bright-start", "Bright Start", 161.8f, SongMood::Upbeat, 0},
    {"sunny-loop", "Sunny Loop", 174.0f, SongMood::Upbeat, 1},
    {"momentum", "Momentum", 174.0f, SongMood::Upbeat, 2},
    {"good-news", "Good News", 173.8f, SongMood::Upbeat, 3},
    {"lofi-desk", "Lo-fi Desk", 178.8f, SongMood::Chill, 4},
    {"late-coffee", "Late Coffee", 181.0f, SongMood::Chill, 5},
    {"soft-focus", "Soft Focus", 154.2f, SongMood::Chill, 6},
    {"drift", "Drift", 156.3f, SongMood::Chill, 7},
    {"clean-lines", "Clean Lines", 171.4f, SongMood::Focus, 8},
    {"blueprint", "Blueprint", 176.3f, SongMood::Focus, 9},
    {"workflow", "Workflow", 177.0f, SongMood::Focus, 10},
    {"deep-work", "Deep Work", 178.5f, SongMood::Focus, 11},
    {"horizon", "Horizon", 157.8f, SongMood::Cinematic, 12},
    {"first-light", "First Light", 179.9f, SongMood::Cinematic, 13},
    {"big-idea", "Big Idea", 160.6f, SongMood::Cinematic, 14},
    {"wonder", "Wonder", 166.7f, SongMood::Cinematic, 15},
    {"still-air", "Still Air", 182.9f, SongMood::Ambient, 16},
    {"glass-garden", "Glass Garden", 180.2f, SongMood::Ambient, 17},
    {"night-drive", "Night Drive", 166.6f, SongMood::Ambient, 18},
    {"open-space", "Open Space", 123.2f, SongMood::Ambient, 19},
}};

// The per-user data folder's "Music".
std::filesystem::path music_folder();

// The entry whose id equals `id` exactly (case-sensitive).
const BuiltinSong* builtin_song(std::string_view id);

// The built-in song a path names: a file "<id>.m4a" directly in the music
// folder.
const BuiltinSong* builtin_song_for_path(const std::filesystem::path& path);
// The same, or a project's own copy of a built-in song: a file "<id>.m4a"
// elsewhere holding exactly as many bytes as that song's file.
const BuiltinSong* builtin_song_or_copy(const std::filesystem::path& path);

// True for an existing regular file, or a built-in song whose file could be
// written now.
bool song_file_ready(const std::filesystem::path& path);

std::optional<std::uint64_t> file_size(const std::filesystem::path& path);

// The song list of a music setting: `path` when set, then the queue's paths.
std::vector<std::filesystem::path> songs(const MusicSettings& settings);
std::vector<std::filesystem::path*> songs_mut(MusicSettings& settings);
// The first entry becomes `path`, the rest the queue; an empty list clears both.
void set_songs(MusicSettings& settings, std::vector<std::filesystem::path> list);
// Replaces the entry at `position`, or appends when it is past the end.
void set_song(MusicSettings& settings, std::size_t position, std::filesystem::path path);
void remove_song(MusicSettings& settings, std::size_t position);

}  // namespace palvoro::music
