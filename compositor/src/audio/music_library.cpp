/*
 * Finds the built-in songs, writes their files to the music folder when needed, and edits the song
 * list of a music setting. Lookups go from a path's stem to the table entry and then check that
 * the path really is that song's file; song_file_ready builds on this and may write the file. The
 * list functions treat the main path and the queue as one ordered list, and each edit reads it
 * with songs and stores it again with set_songs.
 */
#include "compositor/src/audio/music_library.h"
#include "base/src/fsutil.h"

#include <fstream>
#include <system_error>

#include "base/src/dirs.h"
#include "compositor/src/audio/builtin_song_data.h"
#include "compositor/src/style/audio.h"

namespace palvoro::music {
std::string_view mood_label(SongMood mood) {
  switch (mood) {
    case SongMood::Upbeat: return "Upbeat";
    case SongMood::Chill: return "Chill";
    case SongMood::Focus: return "Focus";
    case SongMood::Cinematic: return "Cinematic";
    case SongMood::Ambient: return "Ambient";
  }
  // Reached only by a value outside the enumerators, such as one cast from a bad number.
  return "Upbeat";
}

std::span<const std::uint8_t> BuiltinSong::file() const { return builtin_song_bytes(index); }

std::filesystem::path BuiltinSong::path() const {
  return music_folder() / (std::string(id) + ".m4a");
}

Result<std::filesystem::path> BuiltinSong::install() const {
  const auto p = path();
  const auto bytes = file();
  std::error_code ec;
  // The error_code form makes a missing file an ordinary case instead of an exception. Only the
  // length is compared, so a file of equal length with other contents is kept.
  const auto size = std::filesystem::file_size(p, ec);
  if (!ec && size == bytes.size()) return p;

  if (auto made = fsutil::create_private_dirs(music_folder()); !made) {
    return fail(std::move(made.error()).context("creating the music folder"));
  }
  // Through a hidden temporary sibling: a process killed while writing
  // leaves no half song in the person's music folder.
  if (auto written = fsutil::write_atomic(p, bytes); !written) {
    return fail(std::move(written.error()).context("installing " + p.string()));
  }
  return p;
}

std::filesystem::path music_folder() { return app_data_dir() / "Music"; }

const BuiltinSong* builtin_song(std::string_view id) {
  for (const auto& s : BUILTIN_SONGS) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

const BuiltinSong* builtin_song_for_path(const std::filesystem::path& path) {
  // A bare file name is refused because it names no folder to compare. The extension match is
  // case-sensitive.
  if (!path.has_parent_path() || path.extension() != ".m4a") return nullptr;
  const BuiltinSong* song = builtin_song(path.stem().string());
  if (!song) return nullptr;
  const std::filesystem::path parent = path.parent_path().lexically_normal();
  const std::filesystem::path folder = music_folder().lexically_normal();
  // Comparing the text first needs no disk access and works before the folder exists, which
  // song_file_ready needs in order to install a song there.
  if (parent == folder) return song;
  // The same folder reached another way (a saved project's relative path
  // resolved through a link).
  std::error_code ec;
  // An error, such as a missing folder, gives false and so no song.
  return std::filesystem::equivalent(parent, folder, ec) ? song : nullptr;
}

const BuiltinSong* builtin_song_or_copy(const std::filesystem::path& path) {
  if (const BuiltinSong* song = builtin_song_for_path(path)) return song;
  if (path.extension() != ".m4a") return nullptr;
  const BuiltinSong* song = builtin_song(path.stem().string());
  if (!song) return nullptr;
  // The qualified name keeps argument-dependent lookup from also finding
  // std::filesystem::file_size, which would make the call ambiguous.
  const auto size = music::file_size(path);
  return size && *size == song->file().size() ? song : nullptr;
}

bool song_file_ready(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) return true;
  // This check can write to disk; an install error is reduced to false.
  if (const auto* s = builtin_song_for_path(path)) return s->install().has_value();
  return false;
}

std::optional<std::uint64_t> file_size(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

std::vector<std::filesystem::path> songs(const MusicSettings& settings) {
  std::vector<std::filesystem::path> out;
  if (settings.path) out.push_back(*settings.path);
  for (const auto& q : settings.queue) out.push_back(q.path);
  return out;
}

// The pointers lead into the settings object itself, so they end with it, and set_songs leaves
// those into the queue dangling.
std::vector<std::filesystem::path*> songs_mut(MusicSettings& settings) {
  std::vector<std::filesystem::path*> out;
  if (settings.path) out.push_back(&*settings.path);
  for (auto& q : settings.queue) out.push_back(&q.path);
  return out;
}

// The list is passed by value, so clearing the queue cannot touch the paths about to be stored.
// Queue entries are rebuilt from their paths alone.
void set_songs(MusicSettings& settings, std::vector<std::filesystem::path> list) {
  settings.queue.clear();
  if (list.empty()) {
    settings.path.reset();
    return;
  }
  settings.path = std::move(list[0]);
  for (std::size_t i = 1; i < list.size(); ++i) settings.queue.push_back(QueuedSong{std::move(list[i])});
}

void set_song(MusicSettings& settings, std::size_t position, std::filesystem::path path) {
  auto list = songs(settings);
  if (position >= list.size()) {
    list.push_back(std::move(path));
  } else {
    list[position] = std::move(path);
  }
  set_songs(settings, std::move(list));
}

// Removing position 0 promotes the next song: main a with queue b, c becomes main b with queue c.
// A position past the end removes nothing.
void remove_song(MusicSettings& settings, std::size_t position) {
  auto list = songs(settings);
  if (position < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
  set_songs(settings, std::move(list));
}

}  // namespace palvoro::music
