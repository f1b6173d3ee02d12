#include "editor/src/state/edits/style_field_edits.h"

#include <algorithm>

#include "base/src/fsutil.h"

#include "compositor/src/pictures/logos.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/look_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::edits {

std::size_t song_count(const MusicSettings& music) { return (music.path ? 1 : 0) + music.queue.size(); }

void set_song(MusicSettings& music, std::size_t index, QueuedSong song) {
  std::vector<QueuedSong> songs;
  if (music.path) songs.push_back(QueuedSong{*music.path});
  songs.insert(songs.end(), music.queue.begin(), music.queue.end());
  if (index >= songs.size()) {
    songs.push_back(std::move(song));
  } else {
    songs[index] = std::move(song);
  }
  music.path = songs.front().path;
  music.queue.assign(songs.begin() + 1, songs.end());
}

void pin_join_feel(MotionStyle& motion) {
  if (motion.joins_feel) return;
  if (motion.feel != Feel::Off) {
    motion.joins_feel = motion.feel;
    return;
  }
  const double slides_ms = motion.slides ? motion.slides->ms : motion.between_ms;
  motion.slides = Transition{Move::Cut, slides_ms};
  motion.cuts.reset();
  motion.smooth_cuts = false;
  motion.camera_pop = false;
  motion.opening = Entrance::None;
  motion.ending = Entrance::None;
  motion.between = Move::Cut;
  motion.joins_feel = Feel::Calm;
}

void set_camera_background(EditorState& s, const std::string& label, std::filesystem::path path) {
  Style next = s.style;
  next.camera.background.choice = CameraBackground::Image{std::move(path)};
  s.set_style(std::move(next), label);
}

void set_background_song(EditorState& s, const std::string& label, QueuedSong song, std::size_t index) {
  Style next = s.style;
  set_song(next.audio.music, index, std::move(song));
  s.set_style(std::move(next), label);
}

void set_background_image(EditorState& s, const std::string& label, std::filesystem::path path) {
  Style next = s.style;
  next.background.choice = Background::Image{std::move(path)};
  s.set_style(std::move(next), label);
}

void set_captions_shown(EditorState& s, const std::string& label, bool shown) {
  Style next = s.style;
  next.captions.enabled = shown;
  s.set_style(std::move(next), label);
}

Result<std::filesystem::path> readable_picture_path(const EditorState& s, const std::filesystem::path& path) {
  std::filesystem::path full = path;
  if (full.is_relative() && s.folder) full = *s.folder / full;
  auto loaded = logos::load_logo(logos::LogoFile{full, false}, 128);
  if (!loaded) return tl::unexpected(loaded.error());
  return full;
}

Result<std::filesystem::path> keep_logo_file(const EditorState& s, const std::filesystem::path& path) {
  // A plain relative path is the project's own already (an agent's batch may
  // still hold it in its stage).
  if (s.folder && fsutil::is_plain_relative(path)) return path;
  auto readable = readable_picture_path(s, path);
  if (!readable) return readable;
  if (s.folder || s.agent_stage) return picture_destination(s, *readable);
  // A project never saved keeps its logos in this user's private folder.
  auto folder = private_folder("logos");
  if (!folder) return tl::unexpected(folder.error());
  const std::filesystem::path dir = *folder / "assets" / "slides";
  auto name = copy_picture_into(dir, *readable);
  if (!name) return tl::unexpected(name.error());
  return dir / *name;
}

std::optional<std::string> set_project_logo(EditorState& s, std::optional<Logo> logo) {
  if (logo && !logo->path.empty()) {
    *logo = Logo::normalized(std::move(*logo));
    auto path = keep_logo_file(s, logo->path);
    if (!path) return path.error().to_string();
    logo->path = *path;
  }
  Style next = s.style;
  next.slide_branding.logo = std::move(logo);
  s.set_style(std::move(next), "Project logo");
  return std::nullopt;
}

}  // namespace palvoro::edits
