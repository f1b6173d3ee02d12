#include "app/src/app/open_target.h"

#include <string>

#include "project/src/document.h"

namespace palvoro::app {

namespace fs = std::filesystem;

namespace {
std::string lower_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}
bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}
}  // namespace

bool is_video_path(const fs::path& path) {
  const auto ext = lower_extension(path);
  return ext == "mp4" || ext == "mov" || ext == "m4v";
}

bool is_pdf_path(const fs::path& path) { return lower_extension(path) == "pdf"; }

bool is_preset_package_path(const fs::path& path) {
  const auto ext = lower_extension(path);
  return ext == "hbrspreset" || ext == "palvoropreset";
}

std::optional<OpenTarget> open_target::classify(const fs::path& path) {
  using Kind = OpenTarget::Kind;
  if (is_preset_package_path(path)) return OpenTarget{Kind::PresetPackage, path};
  if (document::is_project_extension(lower_extension(path))) return OpenTarget{Kind::Project, path};
  if (is_file(path / "project.json") || is_file(path / "metadata.json")) return OpenTarget{Kind::Project, path};
  if (is_video_path(path)) return OpenTarget{Kind::Video, path};
  if (is_file(path) && is_pdf_path(path)) return OpenTarget{Kind::Pdf, path};
  return std::nullopt;
}

}  // namespace palvoro::app
