#include "compositor/src/export/clipboard_exports.h"

#include <string>

#include "base/src/dirs.h"
#include "base/src/unicode.h"

namespace palvoro::clipboard {
namespace fs = std::filesystem;
namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

Result<fs::path> exports_folder() {
  if (!home_dir()) return fail("the home folder is not set");
  return app_data_dir() / "Clipboard Exports";
}

std::string export_file_name(const fs::path& recording_folder, std::int64_t unix_seconds,
                             exporting::ExportFormat format) {
  std::string stem = unicode::to_utf8_lossy(recording_folder.filename().empty() ? recording_folder.parent_path().stem().string()
                                                                      : recording_folder.stem().string());
  if (stem.empty()) stem = "export";
  return stem + "-" + std::to_string(unix_seconds < 0 ? 0 : unix_seconds) +
         (format == exporting::ExportFormat::Gif ? ".gif" : ".mp4");
}

std::vector<std::uint8_t> file_drop_block(std::span<const fs::path> paths) {
  std::vector<std::uint8_t> out;
  put_u32(out, 20);  // offset of the file list
  put_u32(out, 0);   // drop point
  put_u32(out, 0);
  put_u32(out, 0);  // not in the non-client area
  put_u32(out, 1);  // wide characters
  for (const auto& p : paths) {
    for (char32_t c : unicode::code_points(unicode::to_utf8_lossy(p.string()))) {
      if (c >= 0x10000) {
        put_u16(out, 0xD800 + ((c - 0x10000) >> 10));
        put_u16(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        put_u16(out, c);
      }
    }
    put_u16(out, 0);
  }
  put_u16(out, 0);
  return out;
}

}  // namespace palvoro::clipboard
