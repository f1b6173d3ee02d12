// The media files a project refers to: the paths of a look and of slides, how
// they are checked, rewritten, made relative and copied along on Save As.

#include "editor/src/state/media.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "base/src/fsutil.h"
#include "compositor/src/audio/music_library.h"
#include "compositor/src/audio/style_paths.h"
#include "editor/src/state/role_words.h"
#include "editor/src/state/editor_state.h"

namespace palvoro {

namespace fs = std::filesystem;

// Walks the file paths held by a look or a slide and hands each to a callback by reference, so
// that one walk serves listing, rewriting, making relative and copying. The kind passed with a
// look's path is half of the key in a `journal::PathMap`, so a file can be remapped for one use
// and left alone for another. The path helpers tell whether a file lies under a folder, and the
// copying code uses that answer to keep the file's place or bring it into "assets/slides".
template <class F>
void for_each_media(Style& style, F&& f) {
  for (auto& element : style.slide_branding.on_every_slide) {
    if (auto* picture = std::get_if<ElementPicture>(&element.kind)) f(picture->path, MediaKind::BrandingElement);
  }
  if (style.slide_branding.logo) f(style.slide_branding.logo->path, MediaKind::BrandingLogo);
  if (auto* image = std::get_if<Background::Image>(&style.background.choice)) f(image->path, MediaKind::Background);
  if (auto* image = std::get_if<CameraBackground::Image>(&style.camera.background.choice)) {
    f(image->path, MediaKind::CameraBackground);
  }
  if (style.camera.lut) {
    if (auto* file = std::get_if<LutRef::File>(&style.camera.lut->choice)) f(file->path, MediaKind::CameraLook);
  }
  for (auto* song : music::songs_mut(style.audio.music)) f(*song, MediaKind::Song);
  auto& custom = style.audio.clicks.custom;
  // Each sound is an optional path, hence the double dereference. A sound missing from this list
  // would be passed over by listing, rewriting and copying alike.
  for (auto* p : {&custom.click, &custom.right_click, &custom.double_click, &custom.drag, &custom.scroll,
                  &custom.hover, &custom.whoosh}) {
    if (*p) f(**p, MediaKind::ClickSound);
  }
}

void for_each_slide_picture(SlideItem& slide, const std::function<void(fs::path&)>& f) {
  if (slide.image) f(*slide.image);
  if (slide.after_image) f(*slide.after_image);
  for (auto& element : slide.elements) {
    if (auto* picture = std::get_if<ElementPicture>(&element.kind)) f(picture->path);
  }
  // A logo path kept under another mode is not visited, so a rewrite leaves it as it is.
  if (slide.logo.mode == SlideLogoMode::Custom) f(slide.logo.logo.path);
}

void rewrite_slide_pictures(std::vector<SlideItem>& slides, const journal::PathMap& map) {
  if (map.empty()) return;
  for (auto& slide : slides) {
    for_each_slide_picture(slide, [&](fs::path& p) {
      auto it = map.find({p.string(), MediaKind::SlidePicture});
      if (it != map.end()) p = it->second;
    });
  }
}

namespace media_check {

// True for a regular file with at least one byte that opens for reading. The file is opened only
// when its path is new to the cache or its size or modification time changed; otherwise the
// earlier answer is returned. The kind plays no part, so two uses of one path share an entry.
bool usable(MediaCheckCache& cache, const fs::path& path, MediaKind) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) {
    // Forgotten here, so that a file that comes back is opened again even with its old size and
    // time.
    cache.entries.erase(path.string());
    return false;
  }
  const auto size = fs::file_size(path, ec);
  const auto mtime = fs::last_write_time(path, ec);
  if (ec) return false;
  auto [it, fresh] = cache.entries.try_emplace(path.string());
  if (fresh || it->second.size != size || it->second.mtime != mtime) {
    std::ifstream in(path, std::ios::binary);
    it->second = {size, mtime, in.good() && size > 0};
  }
  return it->second.usable;
}

}  // namespace media_check

namespace paths {

// Inode numbers are unique only within one device, so both are compared. `stat` follows symbolic
// links, and a path it cannot read equals nothing, not even itself.
bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool same_folder(const fs::path& a, const fs::path& b) {
  // The textual test also works for folders that do not exist yet. "/p/a" and "/p/a/" stay
  // different when normalised, so they are left to the inode test.
  if (a.lexically_normal() == b.lexically_normal()) return true;
  return same_file(a, b);
}

fs::path relative_to(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  auto p = fs::weakly_canonical(path, ec);
  if (ec) p = path.lexically_normal();
  auto f = fs::weakly_canonical(folder, ec);
  if (ec) f = folder.lexically_normal();
  auto rel = p.lexically_relative(f);
  // Empty when no relative form exists, for instance between an absolute and a relative path; the
  // caller then gets `path` back unchanged, possibly absolute. From "/p", "/p/pics/a.png" gives
  // "pics/a.png" and "/x/a.png" gives "../x/a.png".
  return rel.empty() ? path : rel;
}

bool climbs_out(const fs::path& relative) {
  int depth = 0;
  for (const auto& part : relative.lexically_normal()) {
    if (part == "..") {
      // "a/../../b" normalises to "../b", whose first part takes the depth to -1. An absolute path
      // does not count as climbing, so callers test for that themselves.
      if (--depth < 0) return true;
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  return false;
}

}  // namespace paths

namespace style_media {

std::vector<MediaItem> of(const Style& style) {
  std::vector<MediaItem> out;
  // The cast lets the mutable walk serve a const look; the callback takes each path as const and
  // only reads it.
  for_each_media(const_cast<Style&>(style), [&](const fs::path& p, MediaKind kind) {
    if (!p.empty()) out.push_back({p.string(), kind});
  });
  return out;
}

void rewrite(Style& style, const journal::PathMap& map) {
  if (map.empty()) return;
  for_each_media(style, [&](fs::path& p, MediaKind kind) {
    auto it = map.find({p.string(), kind});
    if (it != map.end()) p = it->second;
  });
}

void resolve_media_paths(Style& style, const std::optional<fs::path>& base) {
  if (base) audio::resolve_media_paths(style, *base);
}

// Checks the background, the camera background and the songs only; logos, branding pictures, the
// camera look and click sounds keep their paths even when the file is gone.
void drop_missing_media(Style& style, MediaCheckCache& cache) {
  if (auto* image = std::get_if<Background::Image>(&style.background.choice)) {
    if (!media_check::usable(cache, image->path, MediaKind::Background)) style.background = Style::defaults().background;
  }
  if (auto* image = std::get_if<CameraBackground::Image>(&style.camera.background.choice)) {
    if (!media_check::usable(cache, image->path, MediaKind::CameraBackground)) {
      style.camera.background = CameraBackground{};
    }
  }
  auto& songs = style.audio.music;
  // The songs that pass are copied out, in order, before `set_songs` replaces the list the
  // pointers came from.
  std::vector<fs::path> kept;
  for (auto* song : music::songs_mut(songs)) {
    if (media_check::usable(cache, *song, MediaKind::Song)) kept.push_back(*song);
  }
  music::set_songs(songs, std::move(kept));
}

std::vector<fs::path> song_files(const Style& style, const std::optional<fs::path>& folder) {
  std::vector<fs::path> out = music::songs(style.audio.music);
  if (!folder) return out;
  for (fs::path& p : out)
    if (!p.empty() && p.is_relative()) p = (*folder / p).lexically_normal();
  return out;
}

void make_relative(Style& style, const fs::path& folder) {
  for_each_media(style, [&](fs::path& p, MediaKind) {
    if (!p.empty() && p.is_absolute()) p = paths::relative_to(p, folder);
  });
}

Status copy_media_to(Style& style, const fs::path& from, const fs::path& to) {
  Status status;
  for_each_media(style, [&](fs::path& p, MediaKind) {
    // The walk cannot be stopped early, so after the first failure the remaining calls return at
    // once and that error is the one reported. Absolute paths need no copy, as they mean the same
    // file from either folder.
    if (!status || p.empty() || p.is_absolute()) return;
    const fs::path source = from / p;
    std::error_code ec;
    // A missing source is no error: its path stays as it was and the rest is still copied.
    if (!fs::exists(source, ec)) return;
    if (paths::climbs_out(p)) {
      // A file outside the old folder: bring it into the new one instead of
      // writing beside it.
      auto copied = assets::copy_fresh(source, to / "assets" / "slides", assets::picture_copy_name(p));
      if (!copied) {
        status = tl::unexpected(copied.error());
        return;
      }
      p = copied->lexically_relative(to);
      return;
    }
    const fs::path destination = to / p;
    // Whatever stands there already is kept, so a file used in two places is copied once.
    if (fs::exists(destination, ec)) return;
    fsutil::create_private_dirs(destination.parent_path(), ec);
    if (ec || !fs::copy_file(source, destination, ec)) {
      status = fail("copying " + source.string() + " to " + destination.string() + ": " + ec.message());
    }
  });
  return status;
}

}  // namespace style_media

namespace assets {

bool same_bytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // The second call resets `ec`, but a failure of the first alone still shows: it returns the
  // largest value, which differs from the other size. When both fail, `ec` is set.
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::ifstream fa(a, std::ios::binary);
  std::ifstream fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

Result<fs::path> copy_fresh(const fs::path& source, const fs::path& folder, const std::string& wanted) {
  std::error_code ec;
  fsutil::create_private_dirs(folder, ec);
  if (ec) return fail("creating " + folder.string() + ": " + ec.message());
  const fs::path name = wanted.empty() ? fs::path("picture.png") : fs::path(wanted);
  const auto stem = name.stem().string();
  const auto ext = name.extension().string();
  for (std::uint32_t n = 1; n < 100000; ++n) {
    // With "logo.png" wanted, the names tried are "logo.png", "logo 2.png", "logo 3.png" and so
    // on, up to 99999. A candidate with the source's bytes is returned as it is, so adding one
    // picture repeatedly leaves a single copy.
    const fs::path candidate = folder / (n == 1 ? name.string() : stem + " " + std::to_string(n) + ext);
    if (fs::exists(candidate, ec)) {
      if (same_bytes(source, candidate)) return candidate;
      continue;
    }
    if (!fs::copy_file(source, candidate, ec)) {
      return fail("copying " + source.string() + " to " + candidate.string() + ": " + ec.message());
    }
    return candidate;
  }
  return fail("no free name for " + name.string() + " in " + folder.string());
}

Result<fs::path> slide_picture_path(const fs::path& picture, const fs::path& folder) {
  const auto rel = paths::relative_to(picture, folder);
  // The absolute test is needed because `relative_to` may hand the picture's path back unchanged,
  // which `climbs_out` would let through.
  if (!rel.is_absolute() && !paths::climbs_out(rel)) return rel;
  auto copied = copy_fresh(picture, folder / "assets" / "slides", picture_copy_name(picture));
  if (!copied) return tl::unexpected(copied.error());
  return copied->lexically_relative(folder);
}

}  // namespace assets
}  // namespace palvoro
