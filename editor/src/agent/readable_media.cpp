// The readable media cache.

#include "editor/src/agent/readable_media.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "compositor/src/pictures/images.h"
#include "compositor/src/pictures/logos.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::readable_media {

namespace {

// What the file looked like when it was checked: none when it could not be
// read at all.
struct Stamp {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::int64_t size = 0;
  bool operator==(const Stamp&) const = default;
};

struct Entry {
  std::optional<Stamp> stamp;
  bool readable = false;
};

std::optional<Stamp> stamp_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Stamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size};
}

}  // namespace

bool media_is_readable(const std::optional<std::filesystem::path>& path, Check check) {
  if (!path) return false;
  static std::mutex lock;
  static std::map<std::pair<std::string, Check>, Entry> cache;
  const std::optional<Stamp> now = stamp_of(*path);
  std::lock_guard guard(lock);
  const auto key = std::pair{path->string(), check};
  if (auto it = cache.find(key); it != cache.end() && it->second.stamp == now) return it->second.readable;
  bool readable = false;
  if (now) {
    readable = check == Check::Logo ? logos::load_logo(logos::LogoFile{*path, false}, 128).has_value()
                                    : images::is_readable_picture(*path);
  }
  cache[key] = Entry{now, readable};
  return readable;
}

std::filesystem::path in_project(const EditorState& state, const std::filesystem::path& path) {
  if (path.empty() || path.is_absolute() || !state.folder) return path;
  return *state.folder / path;
}

namespace {

bool readable(const EditorState& s, const std::filesystem::path& path, Check check) {
  return media_is_readable(in_project(s, path), check);
}

// Songs are sound, not pictures: a song is there when its file is.
bool song_exists(const EditorState& s, const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(in_project(s, path), ec);
}

void add_once(std::vector<std::string>& out, std::string label) {
  if (std::find(out.begin(), out.end(), label) == out.end()) out.push_back(std::move(label));
}

bool shows_picture(SlideTemplate t) {
  return t == SlideTemplate::Image || t == SlideTemplate::TextImage || t == SlideTemplate::EndCard ||
         t == SlideTemplate::BeforeAfter || t == SlideTemplate::Page;
}

}  // namespace

std::vector<std::string> missing_style_media(const EditorState& s) {
  bool logo = false, background = false, camera = false, music = false;
  for (const MediaItem& m : style_media::of(s.style)) {
    if (m.path.empty()) continue;
    const std::filesystem::path path(m.path);
    switch (m.kind) {
      case MediaKind::BrandingLogo: logo = logo || !readable(s, path, Check::Logo); break;
      case MediaKind::Background: background = background || !readable(s, path, Check::Picture); break;
      case MediaKind::CameraBackground: camera = camera || !readable(s, path, Check::Picture); break;
      case MediaKind::Song: music = music || !song_exists(s, path); break;
      default: break;
    }
  }
  std::vector<std::string> out;
  if (logo) out.push_back("project logo");
  if (background) out.push_back("background image");
  if (camera) out.push_back("camera background image");
  if (music) out.push_back("music");
  return out;
}

std::vector<std::string> missing_media(const EditorState& s) {
  std::vector<std::string> out = missing_style_media(s);
  for (const SlideItem& slide : s.project.slides) {
    if (slide.logo.mode == SlideLogoMode::Custom && !slide.logo.logo.path.empty() &&
        !readable(s, slide.logo.logo.path, Check::Logo)) {
      add_once(out, "slide logo");
      break;
    }
  }
  const auto placed = [&](std::uint64_t id) {
    return std::any_of(s.project.slices.begin(), s.project.slices.end(),
                       [&](const Slice& c) { return c.is_slide() && c.slide->id == id; });
  };
  for (const SlideItem& slide : s.project.slides) {
    if (shows_picture(slide.template_) && slide.image && placed(slide.id) &&
        !readable(s, *slide.image, Check::Picture)) {
      add_once(out, "slide picture");
      break;
    }
  }
  for (const SlideItem& slide : s.project.slides) {
    if (slide.template_ == SlideTemplate::BeforeAfter && slide.after_image && placed(slide.id) &&
        !readable(s, *slide.after_image, Check::Picture)) {
      add_once(out, "After picture");
      break;
    }
  }
  return out;
}

std::vector<std::string> missing_media_warnings(const EditorState& s) {
  std::vector<std::string> out;
  for (const std::string& label : missing_media(s))
    out.push_back(fmt::format("The {} file is missing, so the export leaves it out", label));
  return out;
}

}  // namespace palvoro::readable_media
